#include "engine/net/NetworkBase.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Vantor
{
uint32_t NetworkBase::LookUpLocalAddress()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return kNoAddress;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found)
        return kNoAddress;
    uint32_t address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return address;
}
} // namespace Vantor
