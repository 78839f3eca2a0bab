#pragma once
#include <cstdint>
#include <functional>
#include <netinet/in.h>
#include <string>

namespace Vantor
{
// Starts the socket layer and builds and compares IPv4 addresses. Created on first use by
// Instance, lives until process exit. Addresses hold port and address in network byte order.
class SocketSystem
{
public:
    static SocketSystem& Instance();

    // The host as a dotted quad, else the first address a name lookup gives, else
    // 255.255.255.255 (what an unresolvable host yields). `port` is in host byte order.
    sockaddr_in MakeAddress(const std::string& host, uint16_t port) const;
    sockaddr_in MakeAnyAddress(uint16_t port) const;
    void ClearAddress(sockaddr_in& address) const;
    // Equal 32-bit address and port; the other bytes are not compared.
    bool SameAddress(const sockaddr_in& a, const sockaddr_in& b) const;
    // errno of the last failed socket call on this thread.
    int LastError() const;

    // "a.b.c.d:port", for log lines.
    static std::string ToString(const sockaddr_in& address);

private:
    SocketSystem();
};

// The network clock: milliseconds from a Timer of its own, created by whichever thread reads it
// first, low 32 bits, compared unsigned. Every time-out of the protocol reads it.
uint32_t NetworkTime();

// Sleeps the calling thread on behalf of the protocol (the blocking connect's 100 ms steps).
void NetworkSleep(uint32_t milliseconds);

// Test seam: a clock (and optionally a sleep) of the caller's. Null restores the real ones.
// Set it before any connection exists or while the network is quiet.
void SetNetworkClock(std::function<uint32_t()> clock, std::function<void(uint32_t)> sleep = nullptr);
} // namespace Vantor
