/*
 * Runs whole connections against each other over loopback sockets, on a clock that the tests move
 * by hand. A typical test opens a listener and a client, accepts the server side, then advances
 * time and checks states, messages and socket users. A send filter sees each outgoing datagram,
 * records its time and kind, and can lose it, which is how retry spacing, silence limits and
 * resets are measured to the millisecond. Other tests hand datagrams or states directly to a
 * connection to reach cases that a normal exchange would not produce.
 */
#include "RDPTestSupport.h"
#include "core/Log.h"
#include "engine/net/RDPState.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>
#include <mutex>

using namespace rdptest;

namespace
{
// Records (time, kind) of every datagram leaving `from`, optionally dropping some.
struct SendLog
{
    struct Entry
    {
        uint32_t time;
        uint8_t kind;
    };
    std::mutex mutex;
    std::vector<Entry> entries;
    std::vector<uint32_t> Times(uint8_t kind)
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<uint32_t> t;
        for (auto& e : entries)
            if (e.kind == kind)
                t.push_back(e.time);
        return t;
    }
};

std::string Payload(RDPConnection& c, int32_t channel)
{
    RDPPacket b;
    c.Receive(b, channel);
    return std::string(reinterpret_cast<const char*>(b.Data()), b.Length());
}
} // namespace

class RDPConnectionTest : public ::testing::Test
{
protected:
    // A failed ASSERT leaves only this helper; the calling test carries on after it.
    void Listen()
    {
        ASSERT_TRUE(listener.Bind(Loopback()));
        ASSERT_TRUE(listener.Listen());
        ASSERT_TRUE(listener.IsListening());
        ASSERT_TRUE(client.Bind(Loopback()));
    }
    // A blocking connect, then the server takes the connection.
    void Open(bool channels = true)
    {
        Listen();
        ASSERT_TRUE(client.Connect(listener.GetLocalAddress(), true));
        EXPECT_TRUE(client.IsOpen());
        // Connect returns once the client is open; the listener needs this time to take the
        // client's last handshake packet before it can offer the connection.
        net.Advance(30);
        ASSERT_TRUE(listener.Available(-1));
        ASSERT_TRUE(listener.Accept(server));
        EXPECT_FALSE(listener.Available(-1));
        EXPECT_TRUE(server.IsOpen());
        // The channel number travels in each header, so both ends add the same types in the same
        // order to make 0 and 1 mean the same on each side.
        if (channels)
            for (RDPConnection* c : {&client, &server})
            {
                EXPECT_EQ(c->AddChannel(RDPReliableOrdered), 0);
                EXPECT_EQ(c->AddChannel(RDPUnreliableOrdered), 1);
            }
        net.Pump();
    }
    // Logs sends from `from`; drops those the predicate picks.
    void Watch(const sockaddr_in& from, std::function<bool(uint8_t kind)> drop = nullptr)
    {
        // The filter is static and sees the sends of all streams, hence the comparison with the
        // sender's address. Returning true lets a datagram go, false loses it. Empty datagrams
        // pass unlogged because they have no first byte to read as the kind. Setting another
        // filter replaces this one.
        UDPStream::SetSendFilter(
            [this, from, drop](const sockaddr_in& f, const sockaddr_in&, const uint8_t* b, uint32_t n)
            {
                if (!SocketSystem::Instance().SameAddress(f, from) || n == 0)
                    return true;
                std::lock_guard<std::mutex> lock(log.mutex);
                // Logged before the drop decision, so lost datagrams appear in Times as well.
                log.entries.push_back({net.now.load(), b[0]});
                return !(drop && drop(b[0]));
            });
    }

    // Members are destroyed in reverse order: the connections go first, while the log that the
    // filter writes to and the network still exist.
    ManualNetwork net;
    SendLog log;
    RDPConnection listener, client, server;
};

TEST_F(RDPConnectionTest, BlockingHandshakeCarriesMessagesBothWays)
{
    Open();
    EXPECT_GT(client.Send(RDPPacket("ping", 4), 0), 0);
    EXPECT_GT(server.Send(RDPPacket("state", 5), 1), 0);
    net.Pump();
    ASSERT_TRUE(server.Available(0));
    EXPECT_EQ(Payload(server, 0), "ping");
    ASSERT_TRUE(client.Available(1));
    EXPECT_EQ(Payload(client, 1), "state");
    // A payload the peer's receive buffer could not hold is refused, not repeated forever.
    std::string big(rdp::kMaxPayload + 1, 'x');
    EXPECT_EQ(client.Send(RDPPacket(big.data(), static_cast<uint32_t>(big.size())), 0), 0);
}

TEST_F(RDPConnectionTest, LostFirstSynIsSentAgain100msLater)
{
    Listen();
    bool dropped = false;
    Watch(client.GetLocalAddress(),
          [&](uint8_t kind)
          {
              if (kind != rdp::SYN || dropped)
                  return false;
              dropped = true;
              return true;
          });
    ASSERT_TRUE(client.Connect(listener.GetLocalAddress(), true));
    // The lost SYN is in the log too, so syns[0] is the dropped one and syns[1] its first repeat.
    auto syns = log.Times(rdp::SYN);
    ASSERT_GE(syns.size(), 2u);
    EXPECT_EQ(syns[1] - syns[0], 100u);
}

TEST_F(RDPConnectionTest, NonBlockingConnectRetriesSpacedAndGivesUpAfter30s)
{
    RawPeer silent;
    ASSERT_TRUE(client.Bind(Loopback()));
    Watch(client.GetLocalAddress());
    uint32_t start = net.now;
    ASSERT_TRUE(client.Connect(silent.address, false));
    net.Advance(29900);
    EXPECT_EQ(client.GetKind(), RDPKindSyncSent);
    auto syns = log.Times(rdp::SYN);
    // The first SYN leaves at once, so more than 100 in 29,900 ms means gaps averaging at most 299
    // ms, while the loop below requires each to exceed 200.
    ASSERT_GT(syns.size(), 100u);
    EXPECT_EQ(syns[0], start);
    for (size_t i = 1; i < syns.size(); ++i)
        ASSERT_GT(syns[i] - syns[i - 1], 200u) << i;
    net.Advance(200);
    EXPECT_EQ(client.GetKind(), RDPKindClosed);
}

TEST_F(RDPConnectionTest, BlockingConnectToASilentPeerFailsAfter30s)
{
    RawPeer silent;
    ASSERT_TRUE(client.Bind(Loopback()));
    Watch(client.GetLocalAddress());
    uint32_t start = net.now;
    // The blocking call moves the test clock itself while it waits. Sends at 0, 100, up to 29,900
    // ms make the 300 SYNs expected below.
    EXPECT_FALSE(client.Connect(silent.address, true));
    EXPECT_GE(net.now - start, 30000u);
    EXPECT_LE(net.now - start, 30100u);
    EXPECT_EQ(client.GetKind(), RDPKindClosed);
    // One SYN every 100 ms.
    EXPECT_EQ(log.Times(rdp::SYN).size(), 300u);
}

TEST_F(RDPConnectionTest, NonBlockingConnectToAListenerOpens)
{
    Listen();
    ASSERT_TRUE(client.Connect(listener.GetLocalAddress(), false));
    // The answer to the first SYN is taken at the second attempt, 200 ms on.
    net.Advance(190);
    EXPECT_EQ(client.GetKind(), RDPKindSyncSent);
    net.Advance(30);
    EXPECT_TRUE(client.IsOpen());
    // The client is open, but the listener still has to receive its completing packet before
    // Accept can succeed.
    net.Advance(30);
    ASSERT_TRUE(listener.Accept(server));
    EXPECT_TRUE(server.IsOpen());
}

TEST_F(RDPConnectionTest, SilentPeerIsProbedFrom4sAndDroppedAt8s)
{
    Open();
    bool serverGone = false;
    // Everything the server says is lost while serverGone; the client's sends are logged.
    UDPStream::SetSendFilter(
        [&, clientAddr = client.GetLocalAddress(), serverAddr = server.GetLocalAddress()](
            const sockaddr_in& f, const sockaddr_in& to, const uint8_t* b, uint32_t n)
        {
            SocketSystem& s = SocketSystem::Instance();
            if (s.SameAddress(f, clientAddr) && n)
            {
                std::lock_guard<std::mutex> lock(log.mutex);
                log.entries.push_back({net.now.load(), b[0]});
            }
            // Loses only what goes from server to client, so the client's probes still reach the
            // server and can be answered once the flag is cleared.
            return !(serverGone && s.SameAddress(f, serverAddr) && s.SameAddress(to, clientAddr));
        });
    // A message that arrives restarts the client's silence clock, which fixes the moment the
    // limits are measured from.
    server.Send(RDPPacket("last", 4), 1);
    net.Pump();
    serverGone = true;
    uint32_t heard = net.now;
    net.Advance(3990);
    EXPECT_TRUE(log.Times(rdp::SYN).empty());
    net.Advance(200);
    auto probes = log.Times(rdp::SYN);
    // Probes may start after 4,000 ms and the clock now stands at 4,190. Fifteen or more in that
    // span means about one per 10 ms update, not the 200 ms spacing of a connect.
    ASSERT_GE(probes.size(), 15u);
    EXPECT_GT(probes[0] - heard, 4000u);

    // An answer resets the silence clock.
    serverGone = false;
    // This ends 8,190 ms after the first `heard`, past the 8 s limit, so the client can only be
    // open if an answer restarted its clock.
    net.Advance(4000);
    EXPECT_TRUE(client.IsOpen()) << net.now - heard;

    server.Send(RDPPacket("last", 4), 1);
    net.Pump();
    serverGone = true;
    heard = net.now;
    // 7,980 ms is just inside the limit; the 40 ms that follow bring it to 8,020.
    net.Advance(7980);
    EXPECT_TRUE(client.IsOpen());
    net.Advance(40);
    EXPECT_EQ(client.GetKind(), RDPKindClosed);
    EXPECT_EQ(client.GetStream(), nullptr);
}

TEST_F(RDPConnectionTest, ResetClosesAtOnceAndDisconnectOnClosedDoesNothing)
{
    Open();
    server.Close();
    EXPECT_EQ(server.GetKind(), RDPKindClosed);
    net.Advance(10);
    EXPECT_EQ(client.GetKind(), RDPKindClosed);

    RDPConnection idle;
    ASSERT_TRUE(idle.Bind(Loopback()));
    UDPStream* stream = idle.GetStream();
    idle.Disconnect();
    EXPECT_EQ(idle.GetStream(), stream);
    // The one user is the idle connection itself: disconnecting while closed must not give up its
    // bound socket.
    EXPECT_EQ(RDPMultiplexer::Instance().StreamUsers(stream), 1);
}

TEST_F(RDPConnectionTest, CloseResetsThePeerOnEveryUpdateFor10sThenLetsTheSocketGo)
{
    Open();
    Watch(server.GetLocalAddress());
    UDPStream* shared = server.GetStream();
    uint32_t closed = net.now;
    server.Close();
    net.Advance(10000);
    auto resets = log.Times(rdp::RST);
    // One reset per 10 ms update: 10,000 / 10 is 1,000, the first 10 ms after closing and the last
    // exactly at 10 s. The socket has to stay with the closed connection that long, or the resets
    // could not be sent.
    ASSERT_EQ(resets.size(), 1000u);
    EXPECT_EQ(resets.front(), closed + 10);
    EXPECT_EQ(resets.back(), closed + 10000);
    EXPECT_EQ(client.GetKind(), RDPKindClosed);
    EXPECT_EQ(server.GetStream(), shared);
    net.Advance(20);
    EXPECT_EQ(log.Times(rdp::RST).size(), 1000u);
    EXPECT_EQ(server.GetKind(), RDPKindClosed);
    EXPECT_EQ(server.GetStream(), nullptr);
    // The listener still holds the socket the two shared.
    EXPECT_EQ(RDPMultiplexer::Instance().StreamUsers(shared), 1);
}

TEST_F(RDPConnectionTest, OnlyClosedOrOpenConnectionsAreTakenOver)
{
    Listen();
    {
        // Hides the fixture's send log inside this block; the capture ends with the block.
        LogCapture log;
        server.CopyFrom(listener);
        EXPECT_EQ(log.lines, std::vector<std::string>{"shouldnt be here!\n"});
    }
    EXPECT_TRUE(listener.IsListening());
    EXPECT_NE(listener.GetStream(), nullptr);
    EXPECT_EQ(server.GetKind(), RDPKindClosed);
    EXPECT_EQ(server.GetStream(), nullptr);

    // A closed one hands over nothing that lasts: the copy ends closed without a socket.
    RDPConnection target;
    target.CopyFrom(client);
    EXPECT_EQ(target.GetKind(), RDPKindClosed);
    EXPECT_EQ(target.GetStream(), nullptr);
}

TEST_F(RDPConnectionTest, DataForAChannelNotYetAddedIsDeliveredWhenItIs)
{
    Open(false);
    EXPECT_EQ(client.AddChannel(RDPReliableOrdered), 0);
    EXPECT_EQ(client.AddChannel(RDPUnreliableOrdered), 1);
    // This goes on the unreliable channel, which does not repeat, so its later delivery shows that
    // the server kept the early datagram. The message on channel 0 would be repeated anyway.
    client.Send(RDPPacket("fast", 4), 1);
    client.Send(RDPPacket("sure", 4), 0);
    net.Pump();
    EXPECT_FALSE(server.Available(1));
    EXPECT_EQ(server.AddChannel(RDPReliableOrdered), 0);
    EXPECT_EQ(server.AddChannel(RDPUnreliableOrdered), 1);
    ASSERT_TRUE(server.Available(1));
    EXPECT_EQ(Payload(server, 1), "fast");
    ASSERT_TRUE(server.Available(0));
    EXPECT_EQ(Payload(server, 0), "sure");
}

TEST_F(RDPConnectionTest, PunchThroughAttemptGivesWayToThePeersSyn)
{
    Listen();
    ASSERT_TRUE(listener.Connect(client.GetLocalAddress(), false));
    // The cast holds only while the listener is listening; the pointer is used again after the
    // handshake, so the state object must stay the same.
    auto* listen = static_cast<RDPListen*>(listener.GetState());
    EXPECT_EQ(listen->PunchThroughCount(), 1u);
    // While listening, only the non-blocking form may start an attempt.
    EXPECT_FALSE(listener.Connect(client.GetLocalAddress(), true));
    net.Advance(50);
    // The client's own SYN reaches the attempt first and replaces it by a half-open connection.
    ASSERT_TRUE(client.Connect(listener.GetLocalAddress(), true));
    net.Advance(50);
    EXPECT_EQ(listen->PunchThroughCount(), 0u);
    ASSERT_TRUE(listener.Accept(server));
    EXPECT_TRUE(server.IsOpen());
}

TEST_F(RDPConnectionTest, PunchThroughToASilentPeerSendsFromTheListenersSocketAndEndsAfter30s)
{
    Listen();
    RawPeer silent;
    UDPStream* shared = listener.GetStream();
    Watch(listener.GetLocalAddress());
    ASSERT_TRUE(listener.Connect(silent.address, false));
    auto* listen = static_cast<RDPListen*>(listener.GetState());
    // The listener and its attempt share one socket, so the peer sees the listener's own port as
    // the source.
    EXPECT_EQ(RDPMultiplexer::Instance().StreamUsers(shared), 2);
    net.Advance(1000);
    auto syns = log.Times(rdp::SYN);
    ASSERT_GE(syns.size(), 4u);
    for (size_t i = 1; i < syns.size(); ++i)
        EXPECT_GT(syns[i] - syns[i - 1], 200u) << i;
    EXPECT_EQ(silent.Drain().size(), syns.size());
    // Brings the total to 30,100 ms, just past the 30 s limit, in coarser steps of 100 ms.
    net.Advance(29100, 100);
    EXPECT_EQ(listen->PunchThroughCount(), 0u);
    EXPECT_TRUE(listener.IsListening());
    EXPECT_EQ(listener.GetStream(), shared);
    EXPECT_EQ(RDPMultiplexer::Instance().StreamUsers(shared), 1);
}

TEST_F(RDPConnectionTest, MalformedDatagramsLeaveTheConnectionWorking)
{
    Open();
    const sockaddr_in from = server.GetLocalAddress();
    // In order: nothing at all, a lone kind byte, 11 bytes where a header needs 12, an unknown
    // kind, a number far outside the receive window, an acknowledgement of messages never sent,
    // data on the control channel, and data for a channel that does not exist.
    std::vector<std::vector<uint8_t>> junk = {
        {},
        {rdp::SYN},
        {rdp::DATA, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0},
        Datagram(0x10, 0, 1, "unknown kind"),
        Datagram(rdp::DATA, 0, 0x7FFFFFFF, "far ahead"),
        Datagram(rdp::DACK, 0, 1000),
        Datagram(rdp::DATA, -1, 1, "control"),
        Datagram(rdp::DATA, 99, 1, "no such channel"),
    };
    // Channel 50 is never added, so these compete for the store of early datagrams, whose size
    // must stay within kMaxHeld.
    for (int i = 0; i < 600; ++i)
        junk.push_back(Datagram(rdp::DATA, 50, static_cast<uint32_t>(i), "held"));
    for (auto& d : junk)
        client.PacketArrived(Packet(d, from));
    auto* open = static_cast<RDPOpen*>(client.GetState());
    EXPECT_LE(open->HeldCount(), RDPOpen::kMaxHeld);
    EXPECT_FALSE(client.Available(0));
    EXPECT_TRUE(client.IsOpen());

    // Fresh messages in both directions show that the junk moved neither the receive count nor the
    // send state of channel 0.
    server.Send(RDPPacket("after", 5), 0);
    client.Send(RDPPacket("back", 4), 0);
    net.Advance(30);
    ASSERT_TRUE(client.Available(0));
    EXPECT_EQ(Payload(client, 0), "after");
    ASSERT_TRUE(server.Available(0));
    EXPECT_EQ(Payload(server, 0), "back");
}

TEST_F(RDPConnectionTest, CrossingSynAcksAreAnsweredTwiceThenOnceIgnored)
{
    RawPeer peer;
    ASSERT_TRUE(client.Bind(Loopback()));
    client.SetRemoteAddress(peer.address);
    // Puts the client straight into the open state without a handshake; the new state takes effect
    // only when the pending one is applied.
    client.SetPendingState(std::make_unique<RDPOpen>(&client));
    client.ApplyPendingState();
    std::string answered;
    for (uint8_t kind :
         {rdp::SYN_ACK, rdp::SYN_ACK, rdp::SYN_ACK, rdp::SYN_ACK, rdp::SYN, rdp::SYN_ACK, rdp::SYN_ACK})
    {
        client.PacketArrived(Packet(Datagram(kind, -1, 0), peer.address));
        auto out = peer.Drain();
        // 'A' is exactly one bare SYN+ACK, '-' is silence and '?' is anything else, so a wrong
        // answer shows up in the string.
        answered +=
            out.empty() ? '-' : (out.size() == 1 && out[0] == Datagram(rdp::SYN_ACK, -1, 0) ? 'A' : '?');
    }
    // Two SYN+ACKs are answered and the third is ignored, then the cycle restarts. The SYN in
    // fifth place is answered without counting: the SYN+ACKs around it are the first and second of
    // the new cycle, and the last is the third. Without the skipped answer, two open ends could
    // reply to each other's SYN+ACKs endlessly.
    EXPECT_EQ(answered, "AA-AAA-");
}
