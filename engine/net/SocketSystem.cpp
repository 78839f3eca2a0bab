/*
 * Builds, compares and prints IPv4 socket addresses, and supplies the clock and sleep that the
 * protocol's timing runs on. The time functions share one Clock behind a mutex. SetNetworkClock
 * swaps its functions, and NetworkTime and NetworkSleep fall back to a Timer and a real sleep when
 * none is set.
 */
#include "engine/net/SocketSystem.h"

#include "core/Timer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <netdb.h>
#include <sys/socket.h>
#include <thread>

namespace Vantor
{
SocketSystem& SocketSystem::Instance()
{
    static SocketSystem system;
    return system;
}

// POSIX sockets need no start-up; the object stays for the calls and their contract.
SocketSystem::SocketSystem() = default;

sockaddr_in SocketSystem::MakeAddress(const std::string& host, uint16_t port) const
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    in_addr parsed{};
    // A dotted quad is settled here, without the name lookup below, which can block.
    if (inet_pton(AF_INET, host.c_str(), &parsed) == 1)
    {
        a.sin_addr = parsed;
        return a;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (!host.empty() && getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0 && found)
    {
        // The hints ask for AF_INET only, so the result can be read as a sockaddr_in.
        a.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
        return a;
    }
    if (found)
        freeaddrinfo(found);
    a.sin_addr.s_addr = INADDR_NONE;
    return a;
}

sockaddr_in SocketSystem::MakeAnyAddress(uint16_t port) const
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    return a;
}

void SocketSystem::ClearAddress(sockaddr_in& address) const
{
    std::memset(&address, 0, sizeof(address));
}

bool SocketSystem::SameAddress(const sockaddr_in& a, const sockaddr_in& b) const
{
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

int SocketSystem::LastError() const
{
    return errno;
}

std::string SocketSystem::ToString(const sockaddr_in& address)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text));
    return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

namespace
{
struct Clock
{
    std::mutex mutex;
    std::unique_ptr<Timer> timer;
    std::function<uint32_t()> custom;
    std::function<void(uint32_t)> sleep;
};

Clock& TheClock()
{
    // Never destroyed: the network thread may still read it while statics go away at exit.
    static Clock* clock = new Clock;
    return *clock;
}
} // namespace

uint32_t NetworkTime()
{
    Clock& c = TheClock();
    std::lock_guard<std::mutex> lock(c.mutex);
    // The custom clock runs with the mutex held, so it must not call NetworkTime or
    // SetNetworkClock itself: the mutex is not recursive.
    if (c.custom)
        return c.custom();
    if (!c.timer)
        c.timer = std::make_unique<Timer>();
    // The low 32 bits wrap after about 49.7 days; an unsigned difference of two readings stays
    // right across the wrap.
    return static_cast<uint32_t>(c.timer->ElapsedMs());
}

void NetworkSleep(uint32_t milliseconds)
{
    // Copied out under the lock and called after it is released; otherwise each sleep would hold
    // up other threads reading the clock.
    std::function<void(uint32_t)> sleep;
    {
        Clock& c = TheClock();
        std::lock_guard<std::mutex> lock(c.mutex);
        sleep = c.sleep;
    }
    if (sleep)
        sleep(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void SetNetworkClock(std::function<uint32_t()> clock, std::function<void(uint32_t)> sleep)
{
    Clock& c = TheClock();
    std::lock_guard<std::mutex> lock(c.mutex);
    // A null function leaves the member empty. The Timer is kept, so real time goes on from its
    // first start, not from zero.
    c.custom = std::move(clock);
    c.sleep = std::move(sleep);
}
} // namespace Vantor
