#pragma once
#include "core/DefaultPorts.h"

#include <cstdint>
#include <netinet/in.h>

namespace Vantor
{
// Common base of the server and client transport halves.
class NetworkBase
{
public:
    // An IPv4 address that could not be found.
    static constexpr uint32_t kNoAddress = 0xFFFFFFFFu;
    // The UDP ports a match uses unless told otherwise: the host's, and a joining client's own.
    static constexpr uint16_t kDefaultHostPort = DefaultPorts::kHost;
    static constexpr uint16_t kDefaultClientPort = DefaultPorts::kClient;

    virtual ~NetworkBase() = default;
    virtual bool Init() { return true; }
    virtual void Close() {}
    // The local host's first IPv4 address, in network byte order, or kNoAddress (-1).
    virtual uint32_t GetLocalAddress() = 0;

protected:
    // Resolves the local host name (an empty name) to its first IPv4 address.
    static uint32_t LookUpLocalAddress();
    // The local address of the route to `peer` (network byte order): the address that peer can
    // reach this machine at. kNoAddress when there is no route (or no peer).
    static uint32_t AddressTowards(const sockaddr_in& peer);
};
} // namespace Vantor
