// The board: what stands on its tiles, blocks turning into pickups, rebuilding, and its
// messages as a client receives them.
#include "game/net/NetClient.h"
#include "game/world/Tile.h"
#include "game/world/ZarnokEnvironmentMgr.h"
#include "tests/game/world/BoardSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace
{
// Packs each value as four bytes, low byte first, the layout the board's messages use. The cast to
// unsigned comes before the shift so that negative values give their two's complement bytes: 3
// becomes 03 00 00 00 and -7 becomes F9 FF FF FF.
std::vector<uint8_t> Fields(std::initializer_list<int32_t> values)
{
    std::vector<uint8_t> bytes;
    for (int32_t v : values)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> shift));
    return bytes;
}

// Lays out a map message: the kind field, the level name, a zero that ends the name, then one byte
// per cell, row by row from cell (0,0). Nothing is checked here, so tests can build messages with
// a wrong cell count or name.
std::vector<uint8_t> MapMessage(const std::string& name, const std::vector<uint8_t>& kinds)
{
    std::vector<uint8_t> bytes = Fields({ZarnokEnvironment::kMessageMap});
    bytes.insert(bytes.end(), name.begin(), name.end());
    bytes.push_back(0);
    bytes.insert(bytes.end(), kinds.begin(), kinds.end());
    return bytes;
}

// The pattern of blocks over the whole board, one character per cell.
std::string Blocks(ZarnokEnvironment& board)
{
    // Cell (col, row) lands at index row * Width + col, the same order as the cells of a map
    // message.
    std::string pattern;
    for (int row = 0; row < board.Length(); ++row)
        for (int col = 0; col < board.Width(); ++col)
        {
            Tile* t = board.GetTile(col, row);
            pattern += !t ? '0' : t->Holds(kKindBlock) ? 'b' : '.';
        }
    return pattern;
}

// The pointers belong to the board and are good only until it is rebuilt or unloaded.
std::vector<Tile*> Spawns(ZarnokEnvironment& board)
{
    std::vector<Tile*> list;
    for (int i = 0; i < board.SpawnCount(); ++i)
        list.push_back(board.GetSpawnTile(i));
    return list;
}

// Gives each test a loaded 4 by 3 board with four spawn corners, one certain block and one missing
// tile. Pickups are FakePickup objects, so their deletion can be counted.
class Board : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.Ok());
        // Lines are read right to left, so in "r0dr" the "d" is cell (1,1) and the "0" is cell
        // (2,1). The six "r" cells are rolled at each load.
        ASSERT_TRUE(folder.Write("small.ini", LevelText(4, 3, "+rr+\nr0dr\n+rr+\n", 100)));
        board.SetLevelRoot(folder.Path());
        board.SetPickupMaker(&FakePickup::Make);
        std::srand(7);
        ASSERT_TRUE(board.Load("small"));
    }
    void TearDown() override { board.Unload(false); }

    TempFolder folder{"board"};
    ZarnokEnvironment board;
};
} // namespace

TEST_F(Board, GetTileIsNullOffTheBoardOnEmptyCellsAndWhileUnloaded)
{
    EXPECT_NE(board.GetTile(0, 0), nullptr);
    EXPECT_NE(board.GetTile(3, 2), nullptr);
    EXPECT_EQ(board.GetTile(4, 0), nullptr);
    EXPECT_EQ(board.GetTile(0, -1), nullptr);
    EXPECT_EQ(board.GetTile(-1, 0), nullptr);
    EXPECT_EQ(board.GetTile(0, 3), nullptr);
    // On the board, but a "0" in the grid, so there is no tile.
    EXPECT_EQ(board.GetTile(2, 1), nullptr);
    // Four "+" corners give indices 0 to 3, so 4 is the first one past the end.
    EXPECT_EQ(board.GetSpawnTile(4), nullptr);
    EXPECT_EQ(board.GetSpawnTile(-1), nullptr);
    board.MarkStale();
    // A stale board hides even a cell that had a tile a moment ago.
    EXPECT_EQ(board.GetTile(0, 0), nullptr);
}

// Ownership is the point here: blocks and pickups belong to the board, while figures and bombs are
// only listed on a tile. The two bystanders live on the stack, so a board that deleted them would
// corrupt the test.
TEST_F(Board, UnloadDeletesBlocksAndPickupsButOnlyTakesFiguresAndBombsOff)
{
    Tile* tile = board.GetTile(1, 1);
    ASSERT_TRUE(tile->Holds(kKindBlock));
    Bystander figure(kKindCharacter), bomb(kKindBomb);
    tile->actors.Push(&figure);
    // The constructor pushes the pickup onto the tile, which hands it to the board; it sits
    // between the two bystanders so that a mixed list is walked.
    new FakePickup(kPickupBomb, tile);
    tile->actors.Push(&bomb);
    // The counter is shared by all fake pickups, so tests compare it with a starting value and not
    // with zero.
    int before = FakePickup::alive;
    board.Unload(false);
    EXPECT_EQ(FakePickup::alive, before - 1);
    EXPECT_FALSE(board.IsLoaded());
    EXPECT_EQ(board.SpawnCount(), 0);
    // The figure and the bomb are still here to be used (they live on the stack).
    EXPECT_EQ(figure.Kind(), kKindCharacter);
    EXPECT_EQ(bomb.Kind(), kKindBomb);
}

// One rebuild may by chance repeat the first layout or order, so up to eight are tried. Each flag
// stays set once a difference is seen, and the two need not come from the same rebuild.
TEST_F(Board, RebuildingReRollsTheCratesAndReshufflesTheSpawnPoints)
{
    std::string first = Blocks(board);
    std::vector<Tile*> spawns = Spawns(board);
    // Coordinates are copied out because the tile pointers must not be used after a rebuild.
    std::vector<std::pair<int, int>> firstOrder;
    for (Tile* t : spawns)
        firstOrder.push_back({t->col, t->row});
    // "d" always holds a block, "0" never a tile.
    EXPECT_EQ(first[1 * 4 + 1], 'b');
    // Row 1, column 2 on a board four wide is index 6.
    EXPECT_EQ(first[1 * 4 + 2], '0');

    bool differs = false;
    bool reshuffled = false;
    for (int i = 0; i < 8 && !(differs && reshuffled); ++i)
    {
        // Load without a name builds the level that was loaded last.
        ASSERT_TRUE(board.Load());
        EXPECT_EQ(board.LevelName(), "small");
        differs = differs || Blocks(board) != first;
        std::vector<std::pair<int, int>> order;
        for (Tile* t : Spawns(board))
            order.push_back({t->col, t->row});
        reshuffled = reshuffled || order != firstOrder;
        EXPECT_EQ(board.SpawnCount(), 4);
    }
    EXPECT_TRUE(differs);
    EXPECT_TRUE(reshuffled);
}

TEST_F(Board, DestroyedCratesLeaveTheRolledPickupAndCollectingTakesOne)
{
    // pickuppcnt 100 and fire covering every roll: every crate leaves a fire pickup.
    Tile* tile = board.GetTile(1, 1);
    int before = FakePickup::alive;
    board.KillDynamicTile(tile, tile->FirstOfKind(kKindBlock));
    EXPECT_FALSE(tile->Holds(kKindBlock));
    ASSERT_EQ(FakePickup::alive, before + 1);
    // The cast holds because the fixture's maker produces FakePickup objects and nothing else.
    auto* pickup = static_cast<FakePickup*>(tile->FirstOfKind(kKindPickup));
    ASSERT_NE(pickup, nullptr);
    EXPECT_EQ(pickup->kind, kPickupFire);

    // A refused pickup stays; a taken one goes; only one per call.
    new FakePickup(kPickupKick, tile);
    pickup->takeable = false;
    // The kick pickup beside it would accept, yet both are still alive afterwards: the call stops
    // at the first pickup even when that one refuses. The null character is fine here because
    // FakePickup ignores it.
    board.CollectPickup(tile, nullptr);
    EXPECT_EQ(pickup->offers, 1);
    EXPECT_EQ(FakePickup::alive, before + 2);
    pickup->takeable = true;
    board.CollectPickup(tile, nullptr);
    EXPECT_EQ(FakePickup::alive, before + 1);

    // Two pickups side by side both go.
    new FakePickup(kPickupBomb, tile);
    // The kick pickup left from above and the new bomb pickup are neighbours in the list, so
    // removing one while walking must not skip the next.
    board.RemovePickups(tile);
    EXPECT_EQ(FakePickup::alive, before);
    EXPECT_EQ(tile->actors.count, 0);

    // A null tile must be ignored by all three calls.
    board.KillDynamicTile(nullptr, nullptr);
    board.RemovePickups(nullptr);
    board.CollectPickup(nullptr, nullptr);
}

TEST_F(Board, ClearingLeavesOnlyTheBlocks)
{
    // Two tiles are filled, one with a block and one without, to show that the whole board is
    // cleared and not just one cell.
    Tile* tile = board.GetTile(1, 1);
    Bystander figure(kKindCharacter), bomb(kKindBomb);
    tile->actors.Push(&figure);
    tile->actors.Push(&bomb);
    board.GetTile(0, 0)->actors.Push(&figure);
    board.ClearNonBlockActors();
    EXPECT_EQ(tile->actors.count, 1);
    EXPECT_TRUE(tile->Holds(kKindBlock));
    EXPECT_EQ(board.GetTile(0, 0)->actors.count, 0);
}

// Registering with a client session makes this board a follower: it takes cells, pickups and spawn
// order from messages. The test feeds it good messages first, then damaged ones that must change
// nothing, and last maps it must refuse.
TEST_F(Board, ClientFollowsTheHostsMessagesAndDropsTheMalformed)
{
    NetClientSession peer;
    ZarnokEnvironment client;
    client.SetLevelRoot(folder.Path());
    client.SetPickupMaker(&FakePickup::Make);
    client.RegisterWith(&peer);
    int refused = 0;
    client.SetMapRefusedHandler([&] { ++refused; });

    // Before a map, nothing applies.
    client.HandleMessage(Fields({0, 1, 1, kPickupFire}).data(), 16, 2);
    // The message is well formed, with kind 0, column 1, row 1 and a pickup, so only the missing
    // map keeps it from applying.
    EXPECT_FALSE(client.IsLoaded());

    // Twelve cells for the 4 by 3 level, indexed as row * 4 + col.
    std::vector<uint8_t> kinds(12, ZarnokEnvironment::kCellFloor);
    kinds[1 * 4 + 1] = ZarnokEnvironment::kCellBlock;
    kinds[1 * 4 + 3] = ZarnokEnvironment::kCellBlock;
    kinds[1 * 4 + 2] = ZarnokEnvironment::kCellEmpty;
    std::vector<uint8_t> map = MapMessage("small", kinds);
    client.HandleMessage(map.data(), map.size(), 2);
    ASSERT_TRUE(client.IsLoaded());
    // Indices 5 and 7 are the blocks and 6 is the gap. The file's "r" cells are not rolled here,
    // since the message decides what each cell holds.
    EXPECT_EQ(Blocks(client), ".....b0b....");
    // The message carries no spawn points, so these four come from the client's own copy of the
    // level.
    EXPECT_EQ(client.SpawnCount(), 4);
    EXPECT_EQ(refused, 0);

    // A crate the client destroys itself leaves nothing until the host says what appeared.
    Tile* crate = client.GetTile(1, 1);
    int before = FakePickup::alive;
    // On a host this level would always leave a pickup, as its chance is 100.
    client.KillDynamicTile(crate, crate->FirstOfKind(kKindBlock));
    EXPECT_EQ(FakePickup::alive, before);
    // A pickup field of -1 means the block goes and nothing takes its place.
    client.HandleMessage(Fields({0, 3, 1, -1}).data(), 16, 2);
    EXPECT_FALSE(client.GetTile(3, 1)->Holds(kKindBlock));
    EXPECT_EQ(FakePickup::alive, before);
    // The block at (1,1) is already gone, and the pickup must still appear.
    client.HandleMessage(Fields({0, 1, 1, kPickupShield}).data(), 16, 2);
    ASSERT_EQ(FakePickup::alive, before + 1);
    // Kind 1 carries only a column and a row, and removes the pickups lying there.
    client.HandleMessage(Fields({1, 1, 1}).data(), 12, 2);
    EXPECT_EQ(FakePickup::alive, before);

    // The spawn list: a longer one is cut, entries follow the host's order.
    client.HandleMessage(Fields({3, 3, 2, 0, 2, 3, 0, 0, 0, 1, 1, 2, 2}).data(), 52, 2);
    // After the kind come six column and row pairs, but the level has four spawn points, so (1,1)
    // and (2,2) are dropped. The first pair is (3,2) and the fourth (0,0).
    ASSERT_EQ(client.SpawnCount(), 4);
    EXPECT_EQ(client.GetSpawnTile(0), client.GetTile(3, 2));
    EXPECT_EQ(client.GetSpawnTile(3), client.GetTile(0, 0));

    LogCapture log;
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } bad[] = {
        {"empty", {}},
        {"half a kind", {0, 0}},
        {"crate message cut short", Fields({0, 1, 1})},
        {"pickups message cut short", Fields({1, 1})},
        {"unknown kind", Fields({9, 1, 1})},
        {"cells off the board", Fields({0, 99, -7, kPickupFire})},
        {"kind out of range", Fields({0, 0, 0, 1000})},
        {"pickups off the board", Fields({1, -1, 400})},
        {"spawn cells off the board", Fields({3, 50, 50, -1, -1})},
        {"odd spawn bytes", {3, 0, 0, 0, 1, 0, 0}},
    };
    // The map stays loaded throughout, so each message is judged on its own faults and not dropped
    // for want of a map.
    for (const auto& b : bad)
    {
        SCOPED_TRACE(b.what);
        client.HandleMessage(b.bytes.data(), b.bytes.size(), 2);
        EXPECT_TRUE(client.IsLoaded());
    }
    // Neither a cut message nor one with bad cells or kinds may have made a pickup.
    EXPECT_EQ(FakePickup::alive, before);

    // Maps that cannot be followed are refused and reported once each; nothing is left loaded.
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } maps[] = {
        {"no terminating zero", {2, 0, 0, 0, 's', 'm'}},
        {"too few cells", MapMessage("small", std::vector<uint8_t>(11, 1))},
        {"too many cells", MapMessage("small", std::vector<uint8_t>(13, 1))},
        {"a path for a name", MapMessage("../small", kinds)},
        {"a level we lack", MapMessage("elsewhere", kinds)},
    };
    // The cell counts 11 and 13 lie on either side of the right 12, and the two bad names come
    // with correct cells, so each map has a single fault. The first refusal already unloads the
    // board; the later ones must still be reported.
    for (const auto& m : maps)
    {
        SCOPED_TRACE(m.what);
        int was = refused;
        client.HandleMessage(m.bytes.data(), m.bytes.size(), 2);
        EXPECT_EQ(refused, was + 1);
        EXPECT_FALSE(client.IsLoaded());
    }
    client.Unload(false);
}
