// Server and client transport over real loopback sockets, one process. Ports are chosen by the
// system (port 0), so several servers and clients never collide.
#include "RDPTestSupport.h"
#include "engine/net/ClientBase.h"
#include "engine/net/RDPConnection.h"
#include "engine/net/RDPPacket.h"
#include "engine/net/RDPState.h"
#include "engine/net/ServerBase.h"
#include "engine/net/SocketSystem.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackJoin.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace Vantor;

namespace
{
// Polls until the condition holds or ten seconds of wall time have passed (a loaded machine
// stretches every sleep; the peers' own silence time-out is 8 s).
template <typename F> bool WaitFor(F condition)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

bool Join(ServerBase& server, ClientBase& client)
{
    return JoinOverLoopback(client, server.GetPort(), [&] { server.AcceptClients(); });
}

// Starts on a port of the system's choice and lets go of the LAN port at once, so parallel
// test processes neither hold it nor answer each other's LAN queries.
bool StartQuietly(ServerBase& server, const std::string& name = std::string())
{
    bool ok = server.Start(0, name);
    server.Close();
    return ok;
}

std::string Payload(RDPPacket& p)
{
    return std::string(p.Data(), p.Data() + p.Length());
}

// A UDP port nobody holds right now.
uint16_t FreePort()
{
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}
} // namespace

TEST(ServerClient, IdsGoOutInOrderAndDeadClientsAreRemoved)
{
    ServerBase server;
    ASSERT_TRUE(StartQuietly(server, "test"));
    ASSERT_NE(server.GetPort(), 0);

    auto a = std::make_unique<ClientBase>();
    ClientBase b;
    ASSERT_TRUE(Join(server, *a));
    ASSERT_TRUE(Join(server, b));
    EXPECT_EQ(a->GetOwnId(), 2);
    EXPECT_EQ(b.GetOwnId(), 4);
    ASSERT_EQ(server.GetClientCount(), 2);
    // The id was the first reliable payload and nothing else is waiting.
    EXPECT_FALSE(a->IsAvailable(0));

    // a's connection dies (it resets): the next AcceptClients drops its record and b moves down.
    a->GetConnection()->Close();
    ASSERT_TRUE(WaitFor([&] { return !server.GetClient(0)->IsOpen(); }));
    server.AcceptClients();
    ASSERT_EQ(server.GetClientCount(), 1);
    EXPECT_EQ(server.GetClient(0)->clientId, 4);
    a.reset();

    // Joining again gives a new id.
    ClientBase again;
    ASSERT_TRUE(Join(server, again));
    EXPECT_EQ(again.GetOwnId(), 6);
    EXPECT_EQ(server.FindClient(6), 1);
}

TEST(ServerClient, BothChannelsCarryPayloadsBothWays)
{
    ServerBase server;
    ASSERT_TRUE(StartQuietly(server));
    ClientBase a, b;
    ASSERT_TRUE(Join(server, a));
    ASSERT_TRUE(Join(server, b));

    EXPECT_TRUE(a.SendBytes("rel", 3, 0));
    EXPECT_TRUE(a.SendBytes("unrel", 5, 1));
    ASSERT_TRUE(WaitFor([&] { return server.IsClientAvailable(0, 0) && server.IsClientAvailable(0, 1); }));
    RDPPacket r, u;
    server.ReceiveFromClient(0, 0, r);
    server.ReceiveFromClient(0, 1, u);
    EXPECT_EQ(Payload(r), "rel");
    EXPECT_EQ(Payload(u), "unrel");
    EXPECT_FALSE(server.IsClientAvailable(1, 0));

    EXPECT_TRUE(server.SendBytesToAll("all", 3, 0));
    EXPECT_TRUE(server.SendBytesToClient(1, "only b", 6, 1));
    EXPECT_FALSE(server.SendBytesToClient(2, "nobody", 6, 0));
    ASSERT_TRUE(WaitFor([&] { return a.IsAvailable(0) && b.IsAvailable(0) && b.IsAvailable(1); }));
    char buffer[8] = {};
    EXPECT_EQ(a.ReceiveBytes(buffer, 2, 0), 2u); // at most the size asked for
    EXPECT_EQ(std::string(buffer, 2), "al");
    EXPECT_EQ(b.ReceiveBytes(buffer, sizeof buffer, 0), 3u);
    EXPECT_EQ(b.ReceiveBytes(buffer, sizeof buffer, 1), 6u);
    EXPECT_EQ(std::string(buffer, 6), "only b");
    EXPECT_FALSE(a.IsAvailable(1));
    EXPECT_EQ(a.ReceiveBytes(buffer, sizeof buffer, 1), 0u);

    // Draining empties the unreliable channel only.
    a.SendBytes("keep", 4, 0);
    a.SendBytes("drop", 4, 1);
    b.SendBytes("drop", 4, 1);
    ASSERT_TRUE(WaitFor(
        [&]
        {
            return server.IsClientAvailable(0, 0) && server.IsClientAvailable(0, 1) &&
                   server.IsClientAvailable(1, 1);
        }));
    server.DrainUnreliable();
    EXPECT_FALSE(server.IsClientAvailable(0, 1));
    EXPECT_FALSE(server.IsClientAvailable(1, 1));
    EXPECT_TRUE(server.IsClientAvailable(0, 0));

    server.SendBytesToClient(0, "x", 1, 1);
    server.SendBytesToClient(0, "y", 1, 0);
    ASSERT_TRUE(WaitFor([&] { return a.IsAvailable(0) && a.IsAvailable(1); }));
    a.DrainUnreliable();
    EXPECT_FALSE(a.IsAvailable(1));
    EXPECT_TRUE(a.IsAvailable(0));

    // A length too large for a datagram is refused whole, never cut to what fits 32 bits.
    const size_t huge = (size_t(1) << 32) + 1;
    EXPECT_FALSE(a.SendBytes("z", huge, 0));
    EXPECT_FALSE(server.SendBytesToClient(0, "z", huge, 0));
    EXPECT_FALSE(server.SendBytesToClient(0, "z", rdp::kMaxPayload + 1, 1));
}

TEST(ServerClient, StartAndConnectFailWhenTheirPortIsTaken)
{
    // A port held by a socket outside the protocol (another program).
    int taken = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    socklen_t len = sizeof any;
    getsockname(taken, reinterpret_cast<sockaddr*>(&any), &len);
    uint16_t port = ntohs(any.sin_port);

    ServerBase blocked;
    EXPECT_FALSE(blocked.Start(port));
    blocked.AcceptClients(); // a server that never started accepts nobody, safely
    EXPECT_EQ(blocked.GetClientCount(), 0);

    ServerBase server;
    ASSERT_TRUE(StartQuietly(server));
    ClientBase client;
    EXPECT_FALSE(client.Connect("127.0.0.1", server.GetPort(), port, 1));
    EXPECT_EQ(client.GetOwnId(), -1);
    EXPECT_FALSE(client.IsConnected());
    close(taken);
}

TEST(ServerClient, NoWaitConnectLeavesTheIdForLater)
{
    ServerBase server;
    ASSERT_TRUE(StartQuietly(server));
    ClientBase client;
    bool ok = false;
    std::thread t([&] { ok = client.Connect("127.0.0.1", server.GetPort(), 0, ClientBase::kConnectNoWait); });
    ASSERT_TRUE(WaitFor(
        [&]
        {
            server.AcceptClients();
            return server.GetClientCount() == 1;
        }));
    t.join();
    ASSERT_TRUE(ok);
    EXPECT_EQ(client.GetOwnId(), -1);
    ASSERT_TRUE(WaitFor([&] { return client.IsAvailable(0); }));
    client.OnConnected(0);
    EXPECT_EQ(client.GetOwnId(), 2);
}

TEST(ServerClient, ConnectFailsWhenTheConnectionClosesBeforeTheId)
{
    // A listener that completes the handshake but hands out no id, then resets the connection.
    RDPConnection listener;
    ASSERT_TRUE(listener.Bind(SocketSystem::Instance().MakeAddress("127.0.0.1", 0)));
    ASSERT_TRUE(listener.Listen());
    ClientBase client;
    std::atomic<bool> done{false};
    bool ok = true;
    std::thread t(
        [&]
        {
            ok = client.Connect("127.0.0.1", ntohs(listener.GetLocalAddress().sin_port), 0, 1);
            done = true;
        });
    RDPConnection accepted;
    bool taken = WaitFor([&] { return listener.Available(-1) && listener.Accept(accepted); });
    // The client is waiting for its id now (or gave up); only the reset can end that wait.
    if (taken)
        WaitFor([&] { return accepted.IsOpen() && client.GetConnection() && client.IsConnected(); });
    accepted.Close();
    t.join();
    ASSERT_TRUE(taken);
    EXPECT_FALSE(ok);
    EXPECT_EQ(client.GetOwnId(), -1);
}

TEST(ServerClient, ConnectGivesUpAfterThirtySecondsOfSilence)
{
    // A peer that never answers, and a network clock that moves only when the protocol sleeps.
    int silent = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    socklen_t len = sizeof any;
    getsockname(silent, reinterpret_cast<sockaddr*>(&any), &len);

    std::atomic<uint32_t> now{1000};
    SetNetworkClock([&] { return now.load(); }, [&](uint32_t ms) { now += ms; });
    ClientBase client;
    bool ok = client.Connect("127.0.0.1", ntohs(any.sin_port), 0, 1);
    uint32_t waited = now.load() - 1000;
    client.GetConnection()->Disconnect();
    SetNetworkClock(nullptr);
    close(silent);

    EXPECT_FALSE(ok);
    EXPECT_GE(waited, 30000u);
    EXPECT_LT(waited, 31000u);
    EXPECT_EQ(client.GetOwnId(), -1);
}

TEST(ServerClient, AClientJoiningAgainFromItsPortGetsANewRecordAndId)
{
    ServerBase server;
    ASSERT_TRUE(StartQuietly(server));
    const uint16_t port = FreePort();
    auto first = std::make_unique<ClientBase>();
    ASSERT_TRUE(JoinOverLoopback(
        *first, server.GetPort(), [&] { server.AcceptClients(); }, port));
    EXPECT_EQ(first->GetOwnId(), 2);
    // Gone without a word (a crash) while the server still holds the record open.
    first.reset();
    ClientBase again;
    ASSERT_TRUE(JoinOverLoopback(
        again, server.GetPort(), [&] { server.AcceptClients(); }, port));
    EXPECT_EQ(again.GetOwnId(), 4);
    ASSERT_TRUE(WaitFor(
        [&]
        {
            server.AcceptClients();
            return server.GetClientCount() == 1;
        }));
    EXPECT_EQ(server.GetClient(0)->clientId, 4);
}

TEST(ServerClient, AcceptTakesEveryoneReadyUpToTheLimitAndRefusesTheRest)
{
    struct SmallServer : ServerBase
    {
        SmallServer() { maxClients = 2; }
    } server;
    ASSERT_TRUE(StartQuietly(server));
    ClientBase a, b, c;
    for (ClientBase* client : {&a, &b, &c})
        ASSERT_TRUE(client->Connect("127.0.0.1", server.GetPort(), 0, ClientBase::kConnectNoWait));
    auto* listen = static_cast<RDPListen*>(server.GetListener()->GetState());
    ASSERT_TRUE(WaitFor([&] { return listen->ReadyCount() == 3; }));
    {
        LogCapture log;
        server.AcceptClients();
        EXPECT_EQ(server.GetClientCount(), 2);
        EXPECT_TRUE(log.Contains("clients connected already; refusing"));
    }
    // The one refused is told at once; the others get their ids.
    EXPECT_TRUE(WaitFor([&] { return !c.IsConnected(); }));
    ASSERT_TRUE(WaitFor([&] { return a.IsAvailable(0) && b.IsAvailable(0); }));
    a.OnConnected(0);
    b.OnConnected(0);
    EXPECT_EQ(a.GetOwnId() + b.GetOwnId(), 6);
}

TEST(ServerClient, TheWaitForTheIdIsBounded)
{
    // A peer that completes the handshake and keeps the conversation alive but never sends an
    // id; the network clock is the test's.
    rdptest::ManualNetwork net;
    RDPConnection listener;
    ASSERT_TRUE(listener.Bind(rdptest::Loopback()));
    ASSERT_TRUE(listener.Listen());
    ClientBase client;
    LogCapture log;
    uint32_t start = net.now;
    EXPECT_FALSE(client.Connect("127.0.0.1", ntohs(listener.GetLocalAddress().sin_port), 0, 1));
    uint32_t waited = net.now - start;
    EXPECT_GE(waited, ClientBase::kIdTimeout);
    EXPECT_LT(waited, ClientBase::kIdTimeout + 1000);
    EXPECT_TRUE(log.Contains("no id from 127.0.0.1"));
    EXPECT_EQ(client.GetOwnId(), -1);
}
