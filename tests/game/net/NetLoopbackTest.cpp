// One server and two clients in one process over real loopback sockets.
#include "engine/net/RDPConnection.h"
#include "tests/game/net/NetTestSupport.h"
#include "tests/support/LoopbackJoin.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace
{
class Recorder : public NetServer::Callback
{
public:
    void OnClientConnected(int index, Vantor::RemoteClient* record) override
    {
        joined.push_back({index, record->clientId});
    }
    void OnClientDisconnected(int index, Vantor::RemoteClient* record) override
    {
        left.push_back({index, record->clientId});
    }
    std::vector<std::pair<int, int32_t>> joined, left;
};

class NetLoopback : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.Configure(99, NetServer::kFirstObjectId, "");
        server.SetCallback(&recorder);
        ASSERT_TRUE(server.Start(0, "loopback"));
        // The LAN port is not needed here; parallel test processes must not share it.
        server.Close();
        ASSERT_TRUE(Join(a));
        ASSERT_TRUE(Join(b));
        ASSERT_EQ(a.GetOwnId(), 2);
        ASSERT_EQ(b.GetOwnId(), 4);
    }

    bool Join(NetClientSession& client)
    {
        return JoinOverLoopback(client, server.GetPort(), [&] { server.Update(); });
    }

    // Runs every peer's Update until the condition holds, for at most `limit` of wall time (a
    // loaded machine stretches every sleep; the peers' own silence time-out is 8 s).
    template <typename F> bool Settle(F condition, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline)
        {
            server.Update();
            a.Update();
            b.Update();
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Lets late deliveries arrive (what must not come has had its chance).
    void Linger()
    {
        Settle([] { return false; }, std::chrono::milliseconds(100));
    }

    Recorder recorder;
    NetServer server;
    NetClientSession a, b;
};
} // namespace

TEST_F(NetLoopback, ClientMessagesGoThroughTheServerToEveryOtherClient)
{
    EXPECT_EQ(recorder.joined, (std::vector<std::pair<int, int32_t>>{{0, 2}, {1, 4}}));

    std::vector<std::string> events;
    Probe onServer(5), onA(5), onB(5);
    for (Probe* p : {&onServer, &onA, &onB})
        p->honourAudience = true;
    onServer.onMessage = [&](Probe* p) { events.push_back("server " + p->got.back().payload); };
    onB.onMessage = [&](Probe* p) { events.push_back("b " + p->got.back().payload); };
    server.Register(&onServer, false, false);
    a.Register(&onA, false, false);
    b.Register(&onB, false, false);

    onA.SendToAll("to all", 6, kAudienceEveryone, 0);
    onA.SendToAll("fast", 4, kAudienceEveryone, 1);
    ASSERT_TRUE(Settle([&] { return onB.got.size() == 2; }));
    // The two channels may overtake each other; each message reaches the server before b.
    auto at = [&](const std::string& e)
    { return std::find(events.begin(), events.end(), e) - events.begin(); };
    for (const char* m : {"to all", "fast"})
    {
        SCOPED_TRACE(m);
        ASSERT_LT(at(std::string("b ") + m), static_cast<long>(events.size()));
        EXPECT_LT(at(std::string("server ") + m), at(std::string("b ") + m));
    }
    EXPECT_EQ(onServer.got.size(), 2u);

    // Audience 0: the server acts, b's handler ignores it and b can still send afterwards.
    onServer.acted = onB.acted = 0;
    onA.SendToAll("server only", 11, kAudienceServer, 0);
    ASSERT_TRUE(Settle([&] { return onB.got.size() == 3; }));
    EXPECT_EQ(onServer.acted, 1);
    EXPECT_EQ(onB.acted, 0);
    onB.SendToAll("from b", 6, kAudienceEveryone, 0);
    ASSERT_TRUE(Settle([&] { return onA.got.size() == 1; }));
    EXPECT_EQ(onA.got[0].payload, "from b");

    // A spoofed sender is corrected: the message still reaches b and never returns to a.
    Bytes spoof = BuildObjectMessage(4, 5, kAudienceEveryone, "spoof", 5);
    a.SendBytes(spoof.data(), spoof.size(), 0);
    ASSERT_TRUE(Settle([&] { return onB.got.size() == 4; }));
    Linger();
    EXPECT_EQ(onB.got.back().payload, "spoof");
    EXPECT_EQ(onA.got.size(), 1u);
    EXPECT_EQ(onB.got.size(), 4u);
    EXPECT_EQ(onServer.got.size(), 5u);
}

TEST_F(NetLoopback, AnnouncedObjectsGetTheirIdsFromTheServer)
{
    Probe bombA, bombB, hostBomb;
    a.Register(&bombA, false, true);
    ASSERT_TRUE(Settle([&] { return bombA.netId != -1; }));
    b.Register(&bombB, false, true);
    ASSERT_TRUE(Settle([&] { return bombB.netId != -1; }));
    EXPECT_EQ(bombA.netId, 101);
    EXPECT_EQ(bombA.owner, 2);
    EXPECT_EQ(bombB.netId, 102);
    EXPECT_EQ(bombB.owner, 4);

    server.Register(&hostBomb, false, true);
    EXPECT_EQ(hostBomb.netId, 103);

    // Now published, the client's bomb reaches its copies.
    Probe copyOnServer(101), copyOnB(101);
    server.Register(&copyOnServer, false, false);
    b.Register(&copyOnB, false, false);
    bombA.SendToAll("tick", 4, kAudienceEveryone, 0);
    ASSERT_TRUE(Settle([&] { return copyOnB.got.size() == 1; }));
    EXPECT_EQ(copyOnServer.got.size(), 1u);
}

TEST_F(NetLoopback, ALeavingClientIsRemovedAndIdsStay)
{
    a.GetConnection()->Close();
    ASSERT_TRUE(Settle([&] { return server.GetClientCount() == 1; }));
    EXPECT_EQ(recorder.left, (std::vector<std::pair<int, int32_t>>{{0, 2}}));
    EXPECT_EQ(server.GetClient(0)->clientId, 4);

    // The session goes on for b.
    Probe onServer(0), onB(0);
    server.Register(&onServer, false, false);
    b.Register(&onB, false, false);
    onServer.SendToAll("still here", 10, kAudienceEveryone, 0);
    ASSERT_TRUE(Settle([&] { return onB.got.size() == 1; }));

    NetClientSession c;
    ASSERT_TRUE(Join(c));
    EXPECT_EQ(c.GetOwnId(), 6);
}
