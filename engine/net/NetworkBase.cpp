/*
 * Finds this machine's own IPv4 address in two independent ways, by resolving the host name or by
 * asking the kernel which source address it would use towards a given peer; both fold their
 * failures into kNoAddress.
 */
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
    // One byte less than the zeroed array, so a name that is cut off still ends in a null.
    if (gethostname(name, sizeof name - 1) != 0)
        return kNoAddress;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found)
        return kNoAddress;
    // Copied out before freeaddrinfo releases the address; the AF_INET hint makes the cast valid.
    uint32_t address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return address;
}

uint32_t NetworkBase::AddressTowards(const sockaddr_in& peer)
{
    if (peer.sin_family != AF_INET || peer.sin_addr.s_addr == htonl(INADDR_ANY))
        return kNoAddress;
    // Connecting a datagram socket sends nothing; it only picks the route and its source.
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0)
        return kNoAddress;
    sockaddr_in local{};
    socklen_t len = sizeof local;
    uint32_t address = kNoAddress;
    if (connect(s, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&local), &len) == 0 &&
        local.sin_addr.s_addr != htonl(INADDR_ANY))
        address = local.sin_addr.s_addr;
    close(s);
    return address;
}
} // namespace Vantor
