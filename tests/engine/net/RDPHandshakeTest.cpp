// The handshake against what a real network and an attacker bring: lost third packets, forged
// SYNs and handshakes from addresses that never answer, a client joining again from its port.
// The clock is the test's; forged addresses (10.77.x.y) never see a datagram leave the process.
#include "RDPTestSupport.h"
#include "engine/net/RDPState.h"
#include "tests/support/LogCapture.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <mutex>

using namespace rdptest;

namespace
{
bool Forged(const sockaddr_in& a)
{
    return (ntohl(a.sin_addr.s_addr) >> 16) == ((10u << 8) | 77u);
}

sockaddr_in ForgedAddress(uint32_t i)
{
    sockaddr_in a = Loopback(static_cast<uint16_t>(1024 + i % 60000));
    a.sin_addr.s_addr = htonl((10u << 24) | (77u << 16) | ((i / 60000) & 0xFFFF));
    return a;
}

size_t ResidentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}
} // namespace

class RDPHandshakeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(listener.Bind(Loopback()));
        ASSERT_TRUE(listener.Listen());
        ASSERT_TRUE(client.Bind(Loopback()));
        listen = static_cast<RDPListen*>(listener.GetState());
        // Datagrams to forged addresses are counted and kept in; `dropClient` loses the
        // client's sends it picks.
        UDPStream::SetSendFilter(
            [this](const sockaddr_in& from, const sockaddr_in& to, const uint8_t* b, uint32_t n)
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (Forged(to))
                {
                    forgedOut += n;
                    return false;
                }
                if (dropClient && n && SocketSystem::Instance().SameAddress(from, clientAddress) &&
                    dropClient(b[0]))
                    return false;
                return true;
            });
        clientAddress = client.GetLocalAddress();
    }

    // As the network thread routes a datagram arriving on the listener's socket.
    void Arrive(const std::vector<uint8_t>& bytes, const sockaddr_in& from)
    {
        RDPMultiplexer& mux = RDPMultiplexer::Instance();
        mux.Lock();
        if (RDPConnection* c = mux.FindConnection(from, listener.GetLocalAddress()))
            c->PacketArrived(Packet(bytes, from));
        mux.Unlock();
        std::lock_guard<std::mutex> lock(mutex);
        if (Forged(from))
            forgedIn += bytes.size();
    }

    // Fake milliseconds until the listener offers a connection, at most `limit`.
    uint32_t UntilAcceptable(uint32_t limit)
    {
        uint32_t start = net.now;
        while (!listener.Available(-1) && net.now - start < limit)
            net.Advance(10);
        return net.now - start;
    }

    ManualNetwork net;
    RDPConnection listener, client, server;
    RDPListen* listen = nullptr;
    std::mutex mutex;
    sockaddr_in clientAddress{};
    std::function<bool(uint8_t kind)> dropClient;
    size_t forgedOut = 0, forgedIn = 0;
};

TEST_F(RDPHandshakeTest, LostThirdPacketCostsAQuarterSecondNotTheKeepAlive)
{
    bool lost = false;
    dropClient = [&](uint8_t kind)
    {
        if (kind != rdp::SYN_ACK || lost)
            return false;
        lost = true;
        return true;
    };
    ASSERT_TRUE(client.Connect(listener.GetLocalAddress(), true));
    ASSERT_TRUE(lost);
    // The client is open and says nothing (it waits for its id); the half-open side repeats
    // its answer, which the open client answers.
    uint32_t waited = UntilAcceptable(6000);
    EXPECT_LT(waited, 1000u);
    ASSERT_TRUE(listener.Accept(server));
    EXPECT_TRUE(server.IsOpen());
}

TEST_F(RDPHandshakeTest, ACompletingSynAckIsNeverCrowdedOut)
{
    RawPeer peer;
    peer.SendTo(listener.GetLocalAddress(), Datagram(rdp::SYN, -1, 0));
    net.Pump();
    ASSERT_EQ(listen->HalfOpenCount(), 1u);
    for (uint32_t i = 1; i <= 100; ++i)
        peer.SendTo(listener.GetLocalAddress(), Datagram(rdp::DATA, 0, i, "early"));
    peer.SendTo(listener.GetLocalAddress(), Datagram(rdp::SYN_ACK, -1, 0));
    net.Advance(30);
    EXPECT_EQ(listen->HalfOpenCount(), 0u);
    EXPECT_EQ(listen->AcceptQueueCount(), 1u);
}

TEST_F(RDPHandshakeTest, HalfOpenTableIsBoundedAndAnEntryAnswersAFewTimesOnly)
{
    for (uint32_t i = 0; i < RDPListen::kMaxHalfOpen + 6; ++i)
        Arrive(Datagram(rdp::SYN, -1, 0), ForgedAddress(i));
    EXPECT_EQ(listen->HalfOpenCount(), RDPListen::kMaxHalfOpen);

    // One answer to the SYN, then a few repeats spaced further and further apart; then
    // silence until the entry gives up.
    RawPeer peer;
    peer.SendTo(listener.GetLocalAddress(), Datagram(rdp::SYN, -1, 0));
    net.Pump();
    EXPECT_EQ(peer.Drain().size(), 1u);
    net.Advance(3000, 50);
    auto repeats = peer.Drain();
    EXPECT_EQ(repeats.size(), static_cast<size_t>(RDPSyncReceived::kMaxRepeats));
    for (const auto& d : repeats)
        EXPECT_EQ(d, Datagram(rdp::SYN_ACK, -1, 0));
    net.Advance(27300, 100);
    EXPECT_TRUE(peer.Drain().empty());
    EXPECT_EQ(listen->HalfOpenCount(), 0u);
    EXPECT_FALSE(listener.Available(-1));
}

TEST_F(RDPHandshakeTest, ForgedHandshakesNeverReachAcceptHoldLittleAndReflectLittle)
{
    size_t residentBefore = ResidentBytes();
    std::string big(rdp::kMaxPayload, 'd');
    // SYN then SYN+ACK from 1,000 addresses that never answer; the first 100 also send
    // full-size data in between, as if to fill the server's queues.
    const uint32_t withData = 100;
    for (uint32_t i = 0; i < 1000; ++i)
    {
        Arrive(Datagram(rdp::SYN, -1, 0), ForgedAddress(i));
        if (i < withData)
            for (uint32_t n = 1; n <= 40; ++n)
                Arrive(Datagram(rdp::DATA, 0, n, big), ForgedAddress(i));
        Arrive(Datagram(rdp::SYN_ACK, -1, 0), ForgedAddress(i));
        if (i == withData - 1)
        {
            net.Advance(10);
            std::lock_guard<std::mutex> lock(mutex);
            forgedOut = forgedIn = 0;
        }
        if (i % 10 == 9)
            net.Advance(10);
    }
    EXPECT_LE(listen->AcceptQueueCount(), RDPListen::kMaxAcceptQueue);
    EXPECT_FALSE(listener.Available(-1)) << "a forged handshake was offered to the server";
    EXPECT_LT(RDPMultiplexer::Instance().ConnectionCount(), RDPListen::kMaxAcceptQueue + 100);

    // A real client still joins at once.
    ASSERT_TRUE(client.Connect(listener.GetLocalAddress(), true));
    EXPECT_LT(UntilAcceptable(5000), 100u);
    ASSERT_TRUE(listener.Accept(server));
    EXPECT_TRUE(SocketSystem::Instance().SameAddress(server.GetRemoteAddress(), clientAddress));

    // Everything the forged addresses ever get, until their connections give up.
    net.Advance(10000, 50);
    EXPECT_EQ(listen->AcceptQueueCount(), 0u);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(forgedIn, 900u * 2 * rdp::kHeaderSize);
    EXPECT_LE(forgedOut, 4 * forgedIn) << forgedOut << " bytes out for " << forgedIn << " in";
    EXPECT_LT(ResidentBytes(), residentBefore + 16 * 1024 * 1024);
}

TEST_F(RDPHandshakeTest, ClientJoiningAgainFromItsPortResetsItsOldConversation)
{
    ASSERT_TRUE(client.Connect(listener.GetLocalAddress(), true));
    UntilAcceptable(1000);
    ASSERT_TRUE(listener.Accept(server));
    // The client goes away without a word (a crash) and comes back on the same port while
    // the server still holds its record open.
    client.Disconnect();
    RDPConnection again;
    ASSERT_TRUE(again.Bind(clientAddress));
    ASSERT_TRUE(again.Connect(listener.GetLocalAddress(), true));
    EXPECT_EQ(server.GetKind(), RDPKindClosed);
    EXPECT_LT(UntilAcceptable(5000), 1000u);
    RDPConnection fresh;
    ASSERT_TRUE(listener.Accept(fresh));
    EXPECT_TRUE(fresh.IsOpen());
}

TEST_F(RDPHandshakeTest, RealClientJoinsThroughASynFlood)
{
    struct Case
    {
        uint32_t perSecond, withinMs;
    } cases[] = {{1000, 1000}, {10000, 5000}};
    uint32_t forged = 0;
    for (const Case& c : cases)
    {
        // Forged SYNs keep arriving, spread over every millisecond, while the client's blocking
        // connect sleeps and after it.
        uint32_t carry = 0;
        auto flood = [&](uint32_t ms)
        {
            for (uint32_t t = 0; t < ms; ++t)
            {
                carry += c.perSecond;
                for (; carry >= 1000; carry -= 1000)
                    Arrive(Datagram(rdp::SYN, -1, 0), ForgedAddress(forged++));
                net.Advance(1, 1);
            }
        };
        SetNetworkClock([this] { return net.now.load(); }, flood);
        RDPConnection joiner;
        ASSERT_TRUE(joiner.Bind(Loopback()));
        uint32_t start = net.now;
        ASSERT_TRUE(joiner.Connect(listener.GetLocalAddress(), true)) << c.perSecond;
        while (!listener.Available(-1) && net.now - start < c.withinMs + 1000)
            flood(10);
        uint32_t joined = net.now - start;
        EXPECT_LT(joined, c.withinMs) << c.perSecond << " SYN/s";
        RDPConnection taken;
        EXPECT_TRUE(listener.Accept(taken));
    }
}

TEST_F(RDPHandshakeTest, APeerTheListenerHasLetGoIsResetNotTakenInAgain)
{
    const int32_t channel = client.AddChannel(RDPReliableOrdered);
    ASSERT_TRUE(client.Connect(listener.GetLocalAddress(), true));
    UntilAcceptable(1000);
    ASSERT_TRUE(listener.Accept(server));
    server.AddChannel(RDPReliableOrdered);

    // The client is stopped: nothing it sends leaves, while it still hears the server's
    // keep-alive probes, so its own side stays open. The server drops it at the silence limit
    // and lets the record go, as the server layer does.
    dropClient = [](uint8_t) { return true; };
    net.Advance(RDPOpen::kSilenceLimit + 200, 50);
    ASSERT_EQ(server.GetKind(), RDPKindClosed);
    server.Disconnect();
    ASSERT_TRUE(client.IsOpen());

    // Resumed, it speaks as the old conversation; the answer ends it at once, and nothing it
    // sends afterwards (its keep-alive SYNs included) makes a new peer of it.
    dropClient = nullptr;
    LogCapture log;
    RDPPacket payload(reinterpret_cast<const uint8_t*>("move"), 4);
    client.Send(payload, channel);
    net.Advance(100);
    EXPECT_FALSE(client.IsOpen());
    EXPECT_EQ(client.GetEndReason(), RDPConnection::EndReason::Reset);
    EXPECT_EQ(Occurrences(log.text, "has no conversation here; answering with a reset"), 1);
    net.Advance(RDPOpen::kSilenceLimit + 2000, 50);
    EXPECT_FALSE(listener.Available(-1));
    EXPECT_EQ(listen->HalfOpenCount() + listen->AcceptQueueCount(), 0u);
}

TEST_F(RDPHandshakeTest, StrangersGetFewResetsAndAResetGetsNone)
{
    struct Case
    {
        uint8_t kind;
        int32_t channel;
        size_t resets;
    } cases[] = {
        {rdp::DATA, 0, 1}, {rdp::POLL, 0, 1}, {rdp::DACK, 0, 1}, {rdp::SYN_ACK, -1, 1}, {rdp::RST, -1, 0},
    };
    for (const Case& c : cases)
    {
        RawPeer peer;
        // A burst within one answer's interval draws one answer, however long it is.
        for (uint32_t i = 1; i <= 50; ++i)
            peer.SendTo(listener.GetLocalAddress(), Datagram(c.kind, c.channel, i, "x"));
        net.Advance(10);
        size_t resets = 0;
        for (const auto& d : peer.Drain())
        {
            EXPECT_EQ(d.size(), rdp::kHeaderSize);
            resets += HeaderOf(d).kind == rdp::RST ? 1 : 0;
        }
        EXPECT_EQ(resets, c.resets) << "kind " << int(c.kind);
        EXPECT_EQ(listen->HalfOpenCount(), 0u);
    }

    // One line each time a stale peer turns up: not for every answer, again after a while.
    RawPeer stale;
    LogCapture log;
    auto burst = [&]
    {
        for (uint32_t i = 1; i <= 5; ++i)
        {
            stale.SendTo(listener.GetLocalAddress(), Datagram(rdp::DATA, 0, i, "x"));
            net.Advance(30);
        }
    };
    burst();
    EXPECT_EQ(Occurrences(log.text, "has no conversation here"), 1);
    EXPECT_EQ(stale.Drain().size(), 5u);
    net.Advance(RDPListen::kForgetAfter + 100, 100);
    burst();
    EXPECT_EQ(Occurrences(log.text, "has no conversation here"), 2);
}

TEST_F(RDPHandshakeTest, AnEndThatDidNotRunPastTheSilenceLimitKnowsItWasLetGo)
{
    ASSERT_TRUE(client.Connect(listener.GetLocalAddress(), true));
    UntilAcceptable(1000);
    ASSERT_TRUE(listener.Accept(server));
    server.AddChannel(RDPReliableOrdered);
    client.AddChannel(RDPReliableOrdered);
    net.Advance(100);

    // The whole process stops (no updates anywhere) while data from the peer waits in the
    // socket; on waking that data is read before anything else runs.
    RDPPacket payload(reinterpret_cast<const uint8_t*>("late"), 4);
    server.Send(payload, 0);
    net.now += RDPOpen::kSilenceLimit + 5000;
    net.Pump();
    EXPECT_FALSE(client.IsOpen());
    EXPECT_EQ(client.GetEndReason(), RDPConnection::EndReason::Stalled);
    EXPECT_FALSE(server.IsOpen());
    net.Advance(RDPOpen::kSilenceLimit + 2000, 50);
    EXPECT_FALSE(listener.Available(-1));
    EXPECT_EQ(listen->HalfOpenCount() + listen->AcceptQueueCount(), 0u);
}

TEST_F(RDPHandshakeTest, AJoiningClientsOwnLateHandshakePacketsLeaveItJoined)
{
    // On a network that delays and reorders, the resets and open requests a joining client
    // sends until it hears the answer may arrive after its completing SYN+ACK: once the
    // listener offers the connection, or after the server took it.
    struct Case
    {
        const char* name;
        bool afterAccept;
        uint32_t lateMs;
        std::vector<uint8_t> kinds;
    } cases[] = {
        {"reset before accept", false, 0, {rdp::RST}},
        {"reset and SYN after accept", true, 50, {rdp::RST, rdp::SYN}},
        {"SYN then reset, later", true, 400, {rdp::SYN, rdp::RST, rdp::RST}},
    };
    for (const Case& c : cases)
    {
        RDPConnection joiner, taken;
        const int32_t channel = joiner.AddChannel(RDPReliableOrdered);
        ASSERT_TRUE(joiner.Bind(Loopback()));
        const sockaddr_in joinerAddress = joiner.GetLocalAddress();
        // Every reset and the first SYN are held back; the second SYN gets through.
        bool synHeld = false;
        UDPStream::SetSendFilter(
            [&](const sockaddr_in& from, const sockaddr_in&, const uint8_t* b, uint32_t n)
            {
                if (!n || !SocketSystem::Instance().SameAddress(from, joinerAddress))
                    return true;
                if (b[0] == rdp::RST)
                    return false;
                if (b[0] == rdp::SYN && !synHeld)
                    return !(synHeld = true);
                return true;
            });
        LogCapture log;
        ASSERT_TRUE(joiner.Connect(listener.GetLocalAddress(), true)) << c.name;
        ASSERT_LT(UntilAcceptable(1000), 1000u) << c.name;
        if (c.afterAccept)
        {
            ASSERT_TRUE(listener.Accept(taken)) << c.name;
            taken.AddChannel(RDPReliableOrdered);
        }
        net.Advance(c.lateMs);
        for (uint8_t kind : c.kinds)
            Arrive(Datagram(kind, -1, 0), joinerAddress);
        net.Advance(20);
        if (!c.afterAccept)
        {
            ASSERT_TRUE(listener.Accept(taken)) << c.name;
            taken.AddChannel(RDPReliableOrdered);
        }
        joiner.Send(RDPPacket(reinterpret_cast<const uint8_t*>("hello"), 5), channel);
        net.Advance(500);
        EXPECT_TRUE(taken.IsOpen()) << c.name;
        EXPECT_TRUE(joiner.IsOpen()) << c.name;
        EXPECT_TRUE(taken.Available(0)) << c.name;
        EXPECT_EQ(Occurrences(log.text, "has no conversation here"), 0) << c.name;
        UDPStream::SetSendFilter(nullptr);
    }
}
