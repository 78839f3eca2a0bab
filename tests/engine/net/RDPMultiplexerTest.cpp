#include "RDPTestSupport.h"
#include "engine/net/RDPState.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace rdptest;

namespace
{
// Waits (really) for a condition the network thread brings about; generous, as a loaded
// machine may hold that thread back for a while, and it ends as soon as the condition holds.
template <typename F> bool Eventually(F condition)
{
    for (int i = 0; i < 5000; ++i)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}
} // namespace

TEST(RDPMultiplexerTest, ConnectionsOnOneAddressShareOneSocketAndTheThreadFollowsThem)
{
    RDPMultiplexer& mux = RDPMultiplexer::Instance();
    ASSERT_EQ(mux.StreamCount(), 0u) << "a connection of another test is still alive";
    auto first = std::make_unique<RDPConnection>();
    EXPECT_TRUE(mux.IsThreadRunning());
    ASSERT_TRUE(first->Bind(Loopback()));
    auto second = std::make_unique<RDPConnection>();
    ASSERT_TRUE(second->Bind(first->GetLocalAddress()));
    UDPStream* shared = first->GetStream();
    EXPECT_EQ(second->GetStream(), shared);
    EXPECT_EQ(mux.StreamUsers(shared), 2);
    EXPECT_EQ(mux.StreamCount(), 1u);

    first.reset();
    EXPECT_EQ(mux.StreamUsers(shared), 1);
    EXPECT_TRUE(mux.IsThreadRunning());
    second.reset();
    EXPECT_EQ(mux.StreamCount(), 0u);
    EXPECT_TRUE(Eventually([&] { return !mux.IsThreadRunning(); }));

    RDPConnection again;
    EXPECT_TRUE(mux.IsThreadRunning());
}

TEST(RDPMultiplexerTest, AConnectionBoundAfterTheLastStreamWentIsStillServed)
{
    RDPMultiplexer& mux = RDPMultiplexer::Instance();
    ASSERT_EQ(mux.StreamCount(), 0u) << "a connection of another test is still alive";
    // As a client replacing its connection: the new one exists before the old one goes, and the
    // old one takes the last stream with it.
    RDPConnection kept;
    {
        RDPConnection gone;
        ASSERT_TRUE(gone.Bind(Loopback()));
    }
    ASSERT_TRUE(kept.Bind(Loopback()));
    ASSERT_TRUE(kept.Listen());
    RawPeer peer;
    peer.SendTo(kept.GetLocalAddress(), Datagram(rdp::SYN, -1, 0));
    auto* listen = static_cast<RDPListen*>(kept.GetState());
    EXPECT_TRUE(Eventually([&] { return listen->HalfOpenCount() == 1; }));
    EXPECT_TRUE(mux.IsThreadRunning());
}

TEST(RDPMultiplexerTest, UnknownSendersGoToTheListenerOfTheirSocketOnly)
{
    RDPConnection listener, plain;
    ASSERT_TRUE(listener.Bind(Loopback()));
    ASSERT_TRUE(listener.Listen());
    ASSERT_TRUE(plain.Bind(Loopback()));
    RawPeer stranger;
    stranger.SendTo(plain.GetLocalAddress(), Datagram(rdp::SYN, -1, 0));
    stranger.SendTo(listener.GetLocalAddress(), Datagram(rdp::SYN, -1, 0));
    auto* listen = static_cast<RDPListen*>(listener.GetState());
    EXPECT_TRUE(Eventually([&] { return listen->HalfOpenCount() == 1; }));
    EXPECT_EQ(plain.GetKind(), RDPKindClosed);
    // The half-open connection's one answer comes from the listener's socket.
    ASSERT_TRUE(Eventually([&] { return !stranger.Drain().empty(); }));
}

TEST(RDPMultiplexerTest, ThreadedHandshakeOfTwoClientsOfOneServer)
{
    RDPConnection listener, a, b, serverA, serverB;
    ASSERT_TRUE(listener.Bind(Loopback()));
    ASSERT_TRUE(listener.Listen());
    ASSERT_TRUE(a.Bind(Loopback()));
    ASSERT_TRUE(b.Bind(Loopback()));
    // Both clients talk to the same server address; each datagram must reach its own socket's one.
    ASSERT_TRUE(a.Connect(listener.GetLocalAddress(), true));
    ASSERT_TRUE(b.Connect(listener.GetLocalAddress(), true));
    ASSERT_TRUE(Eventually([&] { return listener.Accept(serverA); }));
    ASSERT_TRUE(Eventually([&] { return listener.Accept(serverB); }));
    for (RDPConnection* c : {&a, &b, &serverA, &serverB})
        c->AddChannel(RDPReliableOrdered);
    serverA.Send(RDPPacket("to a", 4), 0);
    serverB.Send(RDPPacket("to b", 4), 0);
    ASSERT_TRUE(Eventually([&] { return a.Available(0) && b.Available(0); }));
    RDPPacket pa, pb;
    a.Receive(pa, 0);
    b.Receive(pb, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pa.Data()), pa.Length()), "to a");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pb.Data()), pb.Length()), "to b");
}

TEST(RDPMultiplexerTest, AReleasedSocketIsClosedBeforeTheReleaseReturns)
{
    // The network thread waits in poll() on every socket; a port let go must be free to bind
    // again at once (a client connecting a second time from its port).
    RDPConnection keeper;
    ASSERT_TRUE(keeper.Bind(Loopback()));
    sockaddr_in address;
    {
        RDPConnection first;
        ASSERT_TRUE(first.Bind(Loopback()));
        address = first.GetLocalAddress();
    }
    int bound = 0;
    for (int i = 0; i < 100; ++i)
    {
        RDPConnection again;
        bound += again.Bind(address) ? 1 : 0;
        // Long enough for the thread to be back in poll() with this socket in its set.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_EQ(bound, 100);
}

TEST(RDPMultiplexerTest, WaitAvailableWakesOnArrivalAndTimesOut)
{
    RDPConnection listener, client, server;
    ASSERT_TRUE(listener.Bind(Loopback()));
    ASSERT_TRUE(listener.Listen());
    ASSERT_TRUE(client.Bind(Loopback()));
    ASSERT_TRUE(client.Connect(listener.GetLocalAddress(), true));
    ASSERT_TRUE(Eventually([&] { return listener.Accept(server); }));
    client.AddChannel(RDPReliableOrdered);
    server.AddChannel(RDPReliableOrdered);

    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.WaitAvailable(0, 50));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(50));

    // Messages both ways while each side waits in WaitAvailable: an echo.
    std::thread echo(
        [&]
        {
            for (int i = 0; i < 20; ++i)
            {
                if (!server.WaitAvailable(0, 10000))
                    return;
                RDPPacket p;
                server.Receive(p, 0);
                server.Send(p, 0);
            }
        });
    int back = 0;
    for (int i = 0; i < 20; ++i)
    {
        client.Send(RDPPacket("ping", 4), 0);
        if (!client.WaitAvailable(0, 10000))
            break;
        RDPPacket p;
        client.Receive(p, 0);
        back += std::string(reinterpret_cast<const char*>(p.Data()), p.Length()) == "ping";
    }
    echo.join();
    EXPECT_EQ(back, 20);
}
