#pragma once
// Shared pieces of the protocol tests: a controllable network clock with the multiplexer driven
// by hand, a raw UDP peer on loopback, and datagram builders.
#include "engine/net/RDPConnection.h"
#include "engine/net/RDPMultiplexer.h"
#include "engine/net/RDPPacket.h"
#include "engine/net/RDPWire.h"
#include "engine/net/SocketSystem.h"
#include "engine/net/UDPStream.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace rdptest
{
using namespace Vantor;

inline sockaddr_in Loopback(uint16_t port = 0)
{
    return SocketSystem::Instance().MakeAddress("127.0.0.1", port);
}

inline std::vector<uint8_t> Datagram(uint8_t kind, int32_t channel, uint32_t sequence,
                                     const std::string& payload = "")
{
    std::vector<uint8_t> d(rdp::kHeaderSize);
    rdp::WriteHeader(d.data(), {kind, channel, sequence});
    d.insert(d.end(), payload.begin(), payload.end());
    return d;
}

inline std::unique_ptr<RDPPacket> Packet(const std::vector<uint8_t>& bytes, const sockaddr_in& from)
{
    auto p = std::make_unique<RDPPacket>(bytes.data(), static_cast<uint32_t>(bytes.size()));
    p->SetAddress(from);
    return p;
}

// A plain UDP socket on 127.0.0.1 standing in for a peer.
class RawPeer
{
public:
    RawPeer()
    {
        handle = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = Loopback();
        bind(handle, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t len = sizeof(address);
        getsockname(handle, reinterpret_cast<sockaddr*>(&address), &len);
    }
    ~RawPeer() { close(handle); }
    void SendTo(const sockaddr_in& to, const std::vector<uint8_t>& bytes)
    {
        sendto(handle, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    }
    // Every datagram waiting now.
    std::vector<std::vector<uint8_t>> Drain()
    {
        std::vector<std::vector<uint8_t>> out;
        uint8_t buffer[4096];
        for (;;)
        {
            ssize_t n = recv(handle, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (n < 0)
                break;
            out.emplace_back(buffer, buffer + n);
        }
        return out;
    }
    sockaddr_in address{};
    int handle = -1;
};

inline rdp::Header HeaderOf(const std::vector<uint8_t>& d)
{
    rdp::Header h;
    rdp::ReadHeader(d.data(), static_cast<uint32_t>(d.size()), h);
    return h;
}

// Fake network clock; the multiplexer runs only when the test pumps it, and a blocking connect's
// sleeps advance the clock and pump on the caller's thread.
class ManualNetwork
{
public:
    ManualNetwork()
    {
        RDPMultiplexer::Instance().SetThreadEnabled(false);
        SetNetworkClock([this] { return now.load(); }, [this](uint32_t ms) { Advance(ms, ms); });
    }
    ~ManualNetwork()
    {
        UDPStream::SetSendFilter(nullptr);
        SetNetworkClock(nullptr);
        RDPMultiplexer::Instance().SetThreadEnabled(true);
    }
    // Runs passes until the sockets are quiet (loopback delivers within the sending call).
    void Pump()
    {
        int quiet = 0;
        for (int i = 0; i < 1000 && quiet < 2; ++i)
            quiet = RDPMultiplexer::Instance().RunPass(0) == 0 ? quiet + 1 : 0;
    }
    // Moves the clock forward in steps, pumping after each.
    void Advance(uint32_t ms, uint32_t step = 10)
    {
        for (uint32_t done = 0; done < ms; done += step)
        {
            now += step < ms - done ? step : ms - done;
            Pump();
        }
    }
    std::atomic<uint32_t> now{1000000};
};
} // namespace rdptest
