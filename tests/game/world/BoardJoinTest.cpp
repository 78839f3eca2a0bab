// A client joining a hosted board over real loopback sockets.
#include "game/net/NetClient.h"
#include "game/net/NetServer.h"
#include "game/world/Tile.h"
#include "game/world/ZarnokEnvironmentMgr.h"
#include "tests/game/world/BoardSupport.h"
#include "tests/support/LoopbackJoin.h"
#include "tests/support/TempFolder.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace
{
// Records the kind of every message it is handed before following it.
class RecordingBoard : public ZarnokEnvironment
{
public:
    // The kind is stored before the base class acts, so a message the board goes on to drop still
    // shows in the recorded order.
    void HandleMessage(const uint8_t* bytes, size_t length, int32_t audience) override
    {
        // The kind is a four-byte field with its low byte first, so bytes[0] is enough for small
        // kinds and a shorter message has no whole kind to record.
        if (length >= 4)
            kinds.push_back(bytes[0]);
        ZarnokEnvironment::HandleMessage(bytes, length, audience);
    }
    std::vector<int> kinds;
};
} // namespace

TEST(BoardJoin, AJoiningClientGetsTheMapThenEveryLyingPickupThenTheSpawnList)
{
    TempFolder folder("join");
    // The three "d" cells always hold a block, and 100 percent with fire as the sole pickup makes
    // each burst crate leave one.
    ASSERT_TRUE(folder.Write("arena.ini", LevelText(5, 3, "+rrr+\nrdddr\n+rrr+\n", 100)));

    NetServerSession server;
    server.Configure(99, NetServerSession::kFirstObjectId, "");
    ASSERT_TRUE(server.Start(0, "board"));
    server.Close();

    ZarnokEnvironment host;
    host.SetLevelRoot(folder.Path());
    host.SetPickupMaker(&FakePickup::Make);
    host.RegisterWith(&server);
    std::srand(3);
    ASSERT_TRUE(host.Load("arena"));
    // Two crates burst on the host and each leaves a fire pickup.
    for (int col = 1; col <= 2; ++col)
    {
        // Cells (1,1) and (2,1) are "d" in the middle line, so a block is there to be killed
        // whatever the seed.
        Tile* t = host.GetTile(col, 1);
        host.KillDynamicTile(t, t->FirstOfKind(kKindBlock));
    }

    // The client comes after the board was built, as a player joining a running match does.
    NetClientSession peer;
    // The callback keeps the server running while the joining side waits, as both live on this one
    // thread.
    ASSERT_TRUE(JoinOverLoopback(peer, server.GetPort(), [&] { server.Update(); }));
    RecordingBoard client;
    client.SetLevelRoot(folder.Path());
    client.SetPickupMaker(&FakePickup::Make);
    client.RegisterWith(&peer);
    host.SendMapTo(0);

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Bytes move only while both ends are updated. The deadline turns a lost message into a failed
    // comparison below instead of an endless loop.
    while (client.kinds.size() < 4 && std::chrono::steady_clock::now() < deadline)
    {
        server.Update();
        peer.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Comparing whole vectors checks number and order together. The map has to lead, since a
    // client without one ignores pickup messages.
    EXPECT_EQ(client.kinds,
              (std::vector<int>{ZarnokEnvironment::kMessageMap, ZarnokEnvironment::kMessageBlockDestroyed,
                                ZarnokEnvironment::kMessageBlockDestroyed,
                                ZarnokEnvironment::kMessageSpawnPoints}));
    ASSERT_TRUE(client.IsLoaded());
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 5; ++col)
        {
            Tile* h = host.GetTile(col, row);
            Tile* c = client.GetTile(col, row);
            // Both must agree on missing tiles before either pointer is used.
            ASSERT_EQ(h == nullptr, c == nullptr);
            if (!h)
                continue;
            // The "r" cells were rolled on the host, so they match only if the client took its
            // cells from the message.
            EXPECT_EQ(h->Holds(kKindBlock), c->Holds(kKindBlock)) << col << "," << row;
            EXPECT_EQ(h->Holds(kKindPickup), c->Holds(kKindPickup)) << col << "," << row;
        }
    // The loop below indexes the client's list by the host's count, so a mismatch must end the
    // test here.
    ASSERT_EQ(client.SpawnCount(), host.SpawnCount());
    for (int i = 0; i < host.SpawnCount(); ++i)
    {
        // Coordinates are compared in list order, because each board has its own tiles and the
        // host's order is shuffled.
        EXPECT_EQ(client.GetSpawnTile(i)->col, host.GetSpawnTile(i)->col);
        EXPECT_EQ(client.GetSpawnTile(i)->row, host.GetSpawnTile(i)->row);
    }
    client.Unload(false);
    host.Unload(false);
}
