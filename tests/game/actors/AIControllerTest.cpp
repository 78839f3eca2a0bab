#include "ActorTestBoard.h"
#include "game/ZarnokGame.h"
#include "game/actors/ZarnokAIController.h"

#include <cstdlib>

namespace
{
// A board whose figures are driven by computer players, listed in the game's roster as a match
// lists them.
class AIBoard : public ActorTestBoard
{
public:
    explicit AIBoard(const std::vector<std::string>& map) : ActorTestBoard(map) {}
    ~AIBoard()
    {
        game.GetCharacters().count = 0;
        if (ActorMgr* actors = GetActorMgr())
            actors->ClearLayer(ActorMgr::kCharacters);
        aiFigures.clear();
        ais.clear();
    }

    ZarnokCharacter* AddAI(int col, int row, int team)
    {
        ais.push_back(std::make_unique<ZarnokAIController>());
        aiFigures.push_back(
            std::make_unique<ZarnokCharacter>(0, ais.back().get(), static_cast<int>(aiFigures.size())));
        ZarnokCharacter* f = aiFigures.back().get();
        f->SetTile(At(col, row), false);
        f->teamTag.SetTeam(team);
        GetActorMgr()->Add(f, ActorMgr::kCharacters);
        game.GetCharacters().Push(f);
        return f;
    }
    ZarnokAIController& AI(int i) { return *ais[i]; }
    ZarnokCharacter* AIFigure(int i) { return aiFigures[i].get(); }

    // The player leaves: the game takes the figure off its lists and deletes it.
    void Leave(int i)
    {
        ZarnokCharacter* f = aiFigures[i].get();
        game.GetCharacters().Remove(f);
        GetActorMgr()->Remove(f, ActorMgr::kCharacters, true);
        aiFigures[i].reset();
    }

    ZarnokGame game;
    std::vector<std::unique_ptr<ZarnokAIController>> ais;
    std::vector<std::unique_ptr<ZarnokCharacter>> aiFigures;
};

int WishedDirection(const ZarnokAIController& ai)
{
    for (int d = 0; d < 4; ++d)
        if (ai.Wish(d))
            return d;
    return -1;
}
} // namespace

// What lies on a tile, from the first actor that matters; the figure itself does not count.
TEST(AIController, ClassifiesTilesAndReadsBombLines)
{
    AIBoard board({".d..", "....", ".0.."});
    ASSERT_TRUE(board.loaded);
    ZarnokCharacter* self = board.AddAI(0, 0, 0);
    ZarnokCharacter* other = board.AddAI(3, 1, 1);
    ZarnokAIController& ai = board.AI(0);
    board.AddBomb(2, 0, 2);
    ZarnokPickup::Create(kPickupFire, board.At(0, 1));

    struct Case
    {
        int col, row, expected;
    } cases[] = {
        {0, 0, ZarnokAIController::kFree},    {1, 0, ZarnokAIController::kBlock},
        {2, 0, ZarnokAIController::kBomb},    {3, 1, ZarnokAIController::kFigure},
        {0, 1, ZarnokAIController::kPickup},  {1, 2, ZarnokAIController::kNothing},
        {9, 9, ZarnokAIController::kNothing},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ai.ClassifyTile(board.At(c.col, c.row), self), c.expected) << c.col << "," << c.row;
    (void)other;

    // Bomb at (2, 0) with range 2: its own tile, (3, 0), and the column up to (2, 2); the
    // block at (1, 0) shields (0, 0); the empty cell... (1, 2) is not in its line at all.
    struct Danger
    {
        int col, row;
        bool dangerous;
    } dangers[] = {{2, 0, true}, {3, 0, true}, {2, 1, true}, {2, 2, true}, {0, 0, false}, {3, 1, false}};
    for (const Danger& d : dangers)
        EXPECT_EQ(ai.IsTileDangerous(self, board.At(d.col, d.row)), d.dangerous) << d.col << "," << d.row;
}

// The first bomb in line decides: a shielded line answers "safe" even when a later bomb would
// reach the tile.
TEST(AIController, FirstBombInLineDecides)
{
    {
        AIBoard board({"....", "....", "...."});
        ASSERT_TRUE(board.loaded);
        ZarnokCharacter* self = board.AddAI(0, 0, 0);
        board.AddBomb(2, 0, 2);
        EXPECT_TRUE(board.AI(0).IsTileDangerous(self, board.At(0, 0)));
    }
    // One board at a time: the actor list and the board are process-wide.
    AIBoard shielded({".d..", "....", "...."});
    ZarnokCharacter* me = shielded.AddAI(0, 0, 0);
    shielded.AddBomb(2, 0, 2);
    shielded.AddBomb(0, 2, 2);
    EXPECT_FALSE(shielded.AI(0).IsTileDangerous(me, shielded.At(0, 0)));
}

// Fleeing from a tile in a bomb's line: the first open and safe direction in the order
// +z, -z, +x, -x.
TEST(AIController, FleesToTheFirstSafeOpenDirection)
{
    // Bomb two tiles to the +x side of (1, 1); +z (1, 2) is free and out of its line.
    {
        AIBoard board({"....", "....", "...."});
        ASSERT_TRUE(board.loaded);
        ZarnokCharacter* f = board.AddAI(1, 1, 0);
        board.AddBomb(3, 1, 2);
        ZarnokAIController& ai = board.AI(0);
        ai.SetMode(ZarnokAIController::kFlee);
        ai.Decide(f);
        EXPECT_EQ(WishedDirection(ai), 0);
        EXPECT_FALSE(ai.Wish(4));
    }

    // Safe where it stands: it waits (mode 1) and wishes nothing, except for the one roll in 50.
    AIBoard calm({"....", "....", "...."});
    ZarnokCharacter* g = calm.AddAI(0, 0, 0);
    int waited = 0;
    for (int i = 0; i < 200; ++i)
    {
        calm.AI(0).SetMode(ZarnokAIController::kFlee);
        calm.AI(0).Decide(g);
        waited += calm.AI(0).GetMode() == ZarnokAIController::kWait ? 1 : 0;
    }
    EXPECT_GT(waited, 180);
}

// A block beside a resting figure gives it one chance in two per decision to wish a bomb; on its
// own bomb it never wishes another, and with all four sides closed it wishes no direction.
TEST(AIController, WishesBombsBesideBlocks)
{
    std::srand(7);
    AIBoard board({"d.d", "ddd", "ddd"});
    ASSERT_TRUE(board.loaded);
    ZarnokCharacter* f = board.AddAI(1, 0, 0);
    ZarnokAIController& ai = board.AI(0);
    int bombs = 0;
    const int decisions = 400;
    for (int i = 0; i < decisions; ++i)
    {
        ai.Decide(f);
        bombs += ai.Wish(4) ? 1 : 0;
        EXPECT_EQ(WishedDirection(ai), -1);
    }
    EXPECT_GT(bombs, decisions * 4 / 10);
    EXPECT_LT(bombs, decisions * 6 / 10);

    board.AddBomb(1, 0, 1, 1000);
    for (int i = 0; i < 100; ++i)
    {
        ai.SetMode(ZarnokAIController::kRoam);
        ai.Decide(f);
        EXPECT_FALSE(ai.Wish(4));
    }
}

// Roaming along a corridor the figure keeps its wish; blocked at the end it stands at the tile's
// centre, decides again and turns into the only open way.
TEST(AIController, BlockedFigureTurns)
{
    std::srand(3);
    // Row 0 is a corridor ending in a block at (4, 0); (3, 1) opens upwards.
    AIBoard board({"....d", "ddd.d", "ddd.d"});
    ASSERT_TRUE(board.loaded);
    ZarnokCharacter* f = board.AddAI(0, 0, 0);
    ZarnokAIController& ai = board.AI(0);
    ai.SetWish(2, true);
    // No bomb is ever dropped, so no tile gets dangerous and the figure only roams.
    f->maxBombs = 0;
    for (int i = 0; i < 300 && f->GetTile() != board.At(3, 1); ++i)
    {
        ai.SetCalm(0);
        board.Step();
    }
    EXPECT_EQ(f->GetTile(), board.At(3, 1));
    EXPECT_EQ(f->Facing(), 0);
}

// The coin is drawn again every 101 ticks; calm climbs by rand() % 3 and, past 100, sends a
// waiting or fleeing figure back to roaming.
TEST(AIController, CoinAndCalmCounters)
{
    AIBoard board({"ddd", "d.d", "ddd"});
    ASSERT_TRUE(board.loaded);
    ZarnokCharacter* f = board.AddAI(1, 1, 0);
    ZarnokAIController& ai = board.AI(0);
    for (int i = 0; i < 100; ++i)
        ai.Update(f);
    EXPECT_EQ(ai.CoinTimer(), 100);
    ai.Update(f);
    EXPECT_EQ(ai.CoinTimer(), 0);

    ai.SetMode(ZarnokAIController::kWait);
    ai.SetCalm(101);
    ai.Update(f);
    EXPECT_EQ(ai.GetMode(), ZarnokAIController::kRoam);
    EXPECT_EQ(ai.Calm(), 0);

    ai.SetMode(ZarnokAIController::kWait);
    ai.SetCalm(10);
    ai.Update(f);
    EXPECT_GE(ai.Calm(), 10);
    EXPECT_LE(ai.Calm(), 12);
}

// The nearest opponent, the earlier of equals; a kept target stays even when another comes
// nearer; team-mates and the dead are never chosen.
TEST(AIController, FindTargetKeepsItsTargetAndPicksNearestByListOrder)
{
    AIBoard board({".......", "......."});
    ASSERT_TRUE(board.loaded);
    ZarnokCharacter* me = board.AddAI(3, 0, 0);
    ZarnokCharacter* mate = board.AddAI(4, 0, 0);
    ZarnokCharacter* west = board.AddAI(1, 0, 1);
    ZarnokCharacter* east = board.AddAI(5, 0, 2);
    ZarnokAIController& ai = board.AI(0);
    (void)mate;
    EXPECT_EQ(ai.FindTarget(me), west);

    ai.SetTarget(west);
    ZarnokCharacter* near = board.AddAI(3, 1, 3);
    EXPECT_EQ(ai.FindTarget(me), west);
    (void)near;

    west->Hit(nullptr);
    ai.SetTarget(west);
    EXPECT_EQ(ai.FindTarget(me), near);
    (void)east;
}

// A target whose player leaves in the middle of a round is never followed again: the computer
// player picks a new one.
TEST(AIController, DepartedTargetIsDropped)
{
    AIBoard board({".....", "....."});
    ASSERT_TRUE(board.loaded);
    ZarnokCharacter* me = board.AddAI(0, 0, 0);
    board.AddAI(2, 0, 1);
    ZarnokCharacter* far = board.AddAI(4, 1, 2);
    ZarnokAIController& ai = board.AI(0);
    board.Step(3);
    ASSERT_EQ(ai.Target(), board.AIFigure(1));
    board.Leave(1);
    for (int i = 0; i < 30; ++i)
        board.Step();
    EXPECT_EQ(ai.Target(), far);
    (void)me;
}

// Opponents in line count only nearer than the flame range; the escape route takes the longest
// run with coin 0 and the second longest (when longer than 2) with coin 1.
TEST(AIController, EnemyInLineAndEscapeDirection)
{
    {
        AIBoard board({"......."});
        ASSERT_TRUE(board.loaded);
        ZarnokCharacter* me = board.AddAI(0, 0, 0);
        ZarnokCharacter* other = board.AddAI(3, 0, 1);
        me->flameRange = 3;
        EXPECT_FALSE(board.AI(0).EnemyInLine(me));
        other->SetTile(board.At(2, 0), false);
        EXPECT_TRUE(board.AI(0).EnemyInLine(me));
    }

    // From (1, 3): +x runs 5 (four free tiles, then the edge), -x 1 (a block), +z 3, -z 2.
    AIBoard runs({
        "......", // row 0
        ".d....", // row 1: -z stops here
        "......", // row 2
        "d.....", // row 3: the figure at (1, 3)
        "......", // row 4
        "......", // row 5
        ".d....", // row 6: +z stops here
    });
    ASSERT_TRUE(runs.loaded);
    ZarnokCharacter* f = runs.AddAI(1, 3, 0);
    ZarnokAIController& ai = runs.AI(0);
    ai.SetCoin(0);
    EXPECT_EQ(ai.EscapeDirection(f->GetTile(), f), 2);
    ai.SetCoin(1);
    EXPECT_EQ(ai.EscapeDirection(f->GetTile(), f), 0);
}
