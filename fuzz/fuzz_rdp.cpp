// Arbitrary datagrams fed to a connection in each state. Input: one byte picking the state, then
// records of [length][flags][bytes]; flags bit 0 sends from a stranger instead of the peer,
// bit 1 runs a network pass afterwards, the rest advance the clock in 50 ms steps.
#include "engine/net/RDPConnection.h"
#include "engine/net/RDPMultiplexer.h"
#include "engine/net/RDPState.h"
#include "engine/net/SocketSystem.h"
#include "engine/net/UDPStream.h"

#include <atomic>
#include <cstdint>
#include <cstring>

using namespace Vantor;

namespace
{
std::atomic<uint32_t> now{5000};

bool Setup()
{
    RDPMultiplexer::Instance().SetThreadEnabled(false);
    SetNetworkClock([] { return now.load(); }, [](uint32_t ms) { now += ms; });
    // Nothing leaves the process.
    UDPStream::SetSendFilter([](const sockaddr_in&, const sockaddr_in&, const uint8_t*, uint32_t)
                             { return false; });
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = Setup();
    (void)ready;
    if (size < 1)
        return 0;
    SocketSystem& sockets = SocketSystem::Instance();
    const sockaddr_in peer = sockets.MakeAddress("127.0.0.1", 9);
    RDPConnection conn;
    if (!conn.Bind(sockets.MakeAddress("127.0.0.1", 0)))
        return 0;
    conn.SetRemoteAddress(peer);
    switch (data[0] % 6)
    {
    case 1:
        conn.Listen();
        break;
    case 2:
        conn.Connect(peer, false);
        break;
    case 3:
        conn.SetPendingState(std::make_unique<RDPSyncReceived>(&conn, peer));
        conn.ApplyPendingState();
        break;
    case 4:
    case 5:
        conn.SetPendingState(std::make_unique<RDPOpen>(&conn));
        conn.ApplyPendingState();
        for (int type = 0; type < 4; ++type)
            conn.AddChannel(type);
        if (data[0] % 6 == 5)
            conn.Close();
        break;
    default:
        break;
    }

    size_t at = 1;
    while (at + 2 <= size)
    {
        size_t n = data[at];
        uint8_t flags = data[at + 1];
        at += 2;
        if (n > size - at)
            n = size - at;
        auto packet = std::make_unique<RDPPacket>(data + at, static_cast<uint32_t>(n));
        at += n;
        packet->SetAddress((flags & 1)
                               ? sockets.MakeAddress("127.0.0.1", static_cast<uint16_t>(1000 + (flags >> 2)))
                               : peer);
        conn.PacketArrived(std::move(packet));
        now += 50u * (flags >> 2);
        if (flags & 2)
            RDPMultiplexer::Instance().RunPass(0);
        for (int32_t id = -1; id < 4; ++id)
            while (conn.Available(id))
            {
                RDPPacket out;
                conn.Receive(out, id);
            }
    }
    now += 60000;
    RDPMultiplexer::Instance().RunPass(0);
    return 0;
}
