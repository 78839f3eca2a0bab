// Arbitrary datagrams, routed as the network thread routes them, to a connection in each state or
// to a server whose listener accepts. Input: one byte picking the set-up, then records of
// [length, 16-bit little-endian, at most one datagram][flags][bytes]. Flags bits 1-3 pick one of
// eight peer addresses, bit 0 runs a network pass (and, for the server, AcceptClients and the
// receive loop) afterwards, bits 4-7 advance the clock in 50 ms steps.
#include "engine/net/RDPConnection.h"
#include "engine/net/RDPMultiplexer.h"
#include "engine/net/RDPState.h"
#include "engine/net/RDPWire.h"
#include "engine/net/ServerBase.h"
#include "engine/net/SocketSystem.h"
#include "engine/net/UDPStream.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>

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

void DrainAll(RDPConnection& c)
{
    // A listener's "available" is a connection to accept, taken over as the server would.
    while (c.IsListening() && c.Available(-1))
    {
        RDPConnection taken;
        if (!c.Accept(taken))
            return;
        taken.AddChannel(RDPReliableOrdered);
        taken.AddChannel(RDPUnreliableOrdered);
    }
    if (c.IsListening())
        return;
    for (int32_t id = -1; id < 4; ++id)
        while (c.Available(id))
        {
            RDPPacket out;
            c.Receive(out, id);
        }
}

void ServeAll(ServerBase& server)
{
    server.AcceptClients();
    for (int i = 0; i < server.GetClientCount(); ++i)
        for (int channel = 0; channel < 2; ++channel)
            while (server.IsClientAvailable(i, channel))
            {
                RDPPacket out;
                server.ReceiveFromClient(i, channel, out);
            }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = Setup();
    (void)ready;
    if (size < 1)
        return 0;
    SocketSystem& sockets = SocketSystem::Instance();
    RDPMultiplexer& mux = RDPMultiplexer::Instance();
    auto peerAddress = [&](int i) { return sockets.MakeAddress("127.0.0.1", static_cast<uint16_t>(9 + i)); };

    const int mode = data[0] % 7;
    std::unique_ptr<ServerBase> server;
    RDPConnection conn;
    sockaddr_in local{};
    if (mode == 6)
    {
        server = std::make_unique<ServerBase>();
        if (!server->Start(0))
            return 0;
        // Only the game port is wanted here.
        server->Close();
        local = server->GetListener()->GetLocalAddress();
    }
    else
    {
        if (!conn.Bind(sockets.MakeAddress("127.0.0.1", 0)))
            return 0;
        conn.SetRemoteAddress(peerAddress(0));
        local = conn.GetLocalAddress();
        switch (mode)
        {
        case 1:
            conn.Listen();
            // A punch-through attempt towards the second peer, whose packets reach the listener.
            conn.Connect(peerAddress(1), false);
            break;
        case 2:
            conn.Connect(peerAddress(0), false);
            break;
        case 3:
            conn.SetPendingState(std::make_unique<RDPSyncReceived>(&conn, peerAddress(0)));
            conn.ApplyPendingState();
            break;
        case 4:
        case 5:
            conn.SetPendingState(std::make_unique<RDPOpen>(&conn));
            conn.ApplyPendingState();
            for (int type = 0; type < 4; ++type)
                conn.AddChannel(type);
            if (mode == 5)
                conn.Close();
            break;
        default:
            break;
        }
    }

    size_t at = 1;
    while (at + 3 <= size)
    {
        size_t n = (data[at] | (size_t(data[at + 1]) << 8)) % (rdp::kMaxDatagram + 1);
        uint8_t flags = data[at + 2];
        at += 3;
        if (n > size - at)
            n = size - at;
        auto packet = std::make_unique<RDPPacket>(data + at, static_cast<uint32_t>(n));
        at += n;
        const sockaddr_in from = peerAddress((flags >> 1) & 7);
        packet->SetAddress(from);
        mux.Lock();
        if (RDPConnection* c = mux.FindConnection(from, local))
            c->PacketArrived(std::move(packet));
        mux.Unlock();
        now += 50u * (flags >> 4);
        if (flags & 1)
        {
            mux.RunPass(0);
            if (server)
                ServeAll(*server);
        }
        if (!server)
            DrainAll(conn);
    }
    now += 60000;
    mux.RunPass(0);
    if (server)
        ServeAll(*server);
    return 0;
}
