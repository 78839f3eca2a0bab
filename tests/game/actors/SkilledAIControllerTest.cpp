// The skilled computer player on small boards, one rule per fixture: it gets out of a bomb's
// reach, drops bombs only where it can get away, reads chain reactions, takes the pickups it
// wants and leaves the ones it does not, traps opponents and spares team mates.
#include "game/actors/SkilledAIController.h"

#include "ActorTestBoard.h"
#include "game/actors/TimedModifiers.h"

#include <cstdlib>

namespace
{
class SkilledBoard : public ActorTestBoard
{
public:
    explicit SkilledBoard(const std::vector<std::string>& map) : ActorTestBoard(map) { std::srand(3); }
    ~SkilledBoard()
    {
        if (ActorMgr* actors = GetActorMgr())
            actors->ClearLayer(ActorMgr::kCharacters);
        skilledFigures.clear();
        skilled.clear();
    }

    ZarnokCharacter* AddSkilled(int col, int row, int team)
    {
        skilled.push_back(std::make_unique<SkilledAIController>());
        skilledFigures.push_back(std::make_unique<ZarnokCharacter>(
            team, skilled.back().get(), 10 + static_cast<int>(skilledFigures.size())));
        ZarnokCharacter* f = skilledFigures.back().get();
        f->SetTile(At(col, row), false);
        f->teamTag.SetTeam(team);
        GetActorMgr()->Add(f, ActorMgr::kCharacters);
        return f;
    }
    // A figure that stands where it is put, on the given team.
    ZarnokCharacter* AddStill(int col, int row, int team)
    {
        ZarnokCharacter* f = AddFigure(col, row, team);
        f->teamTag.SetTeam(team);
        return f;
    }
    // Steps until the predicate holds (true) or the ticks run out (false).
    template <typename F> bool StepUntil(int ticks, F done)
    {
        for (int i = 0; i < ticks; ++i)
        {
            if (done())
                return true;
            Step();
        }
        return done();
    }

    std::vector<std::unique_ptr<SkilledAIController>> skilled;
    std::vector<std::unique_ptr<ZarnokCharacter>> skilledFigures;
};

bool On(const ZarnokCharacter* f, int col, int row)
{
    return f->GetTile() && f->GetTile()->col == col && f->GetTile()->row == row;
}
} // namespace

// A bomb at the closed end of a corridor, the figure beside it: it runs the length of the
// corridor and round the corner before the flames come, also when they come soon.
TEST(SkilledAI, LeavesADeadEndBeforeItsBombGoesOff)
{
    for (int fuse : {50, 32})
    {
        SkilledBoard board({".....", "0000.", "0000."});
        ASSERT_TRUE(board.loaded);
        ZarnokCharacter* me = board.AddSkilled(1, 0, 0);
        board.AddBomb(0, 0, 4, fuse);
        board.Step(fuse + 5);
        EXPECT_FALSE(me->IsDead()) << "fuse " << fuse;
        EXPECT_TRUE(On(me, 4, 1) || On(me, 4, 2))
            << "fuse " << fuse << " at " << me->GetTile()->col << "," << me->GetTile()->row;
    }
}

// It drops a bomb by a crate only where it can still get away: boxed in by crates it never does;
// with a corridor beside it, it does, gets out of reach and the crate burns.
TEST(SkilledAI, DropsABombOnlyWithAWayOut)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> map;
        bool drops;
    } cases[] = {
        {"boxed in", {"d.d", ".d."}, false},
        {"corridor beside", {"d...", "...."}, true},
    };
    for (const Case& c : cases)
    {
        SkilledBoard board(c.map);
        ASSERT_TRUE(board.loaded) << c.name;
        ZarnokCharacter* me = board.AddSkilled(1, 0, 0);
        bool dropped = board.StepUntil(30, [&] { return board.Count(ActorMgr::kBombs) > 0; });
        EXPECT_EQ(dropped, c.drops) << c.name;
        board.Step(60);
        EXPECT_FALSE(me->IsDead()) << c.name;
        EXPECT_EQ(board.CountOn(0, 0, kKindBlock), c.drops ? 0 : 1) << c.name;
    }
}

// A bomb with a long fuse is set off early by another one's flames: the tiles of its cross are
// deadly at the first bomb's tick, and the figure does not go for the pickup lying there until
// then. Without the first bomb it takes the pickup.
TEST(SkilledAI, ReadsAChainReaction)
{
    for (bool chained : {true, false})
    {
        SkilledBoard board({".....", ".....", ".....", ".....", "....."});
        ASSERT_TRUE(board.loaded);
        if (chained)
            board.AddBomb(0, 0, 2, 14);
        board.AddBomb(2, 0, 4, 200);
        ZarnokPickup::Create(kPickupFire, board.At(2, 3));
        ZarnokCharacter* me = board.AddSkilled(3, 3, 0);
        bool inCross = false;
        for (int t = 1; t <= 40; ++t)
        {
            board.Step();
            if (t == 14 && me->GetTile() && me->GetTile()->col == 2)
                inCross = true;
        }
        EXPECT_FALSE(me->IsDead()) << "chained " << chained;
        EXPECT_FALSE(inCross) << "chained " << chained;
        EXPECT_EQ(me->flameRange, chained ? 1 : 2) << "chained " << chained;
    }
}

// A fire pickup at the end of a corridor with a snail in the way: it walks round the block to
// the fire and leaves the snail lying.
TEST(SkilledAI, TakesTheFireAndGoesRoundTheSnail)
{
    SkilledBoard board({".....", ".000.", "....."});
    ASSERT_TRUE(board.loaded);
    ZarnokPickup::Create(kPickupSnail, board.At(2, 0));
    ZarnokPickup::Create(kPickupFire, board.At(4, 0));
    ZarnokCharacter* me = board.AddSkilled(0, 0, 0);
    EXPECT_TRUE(board.StepUntil(150, [&] { return me->flameRange == 2; }));
    EXPECT_EQ(me->FindModifier(SnailModifier::kKind), nullptr);
    EXPECT_EQ(board.CountOn(2, 0, kKindPickup), 1);
    EXPECT_FLOAT_EQ(me->speed, 0.4f);
}

// A figure standing at the closed end of a corridor, with a crate the bomb spot also reaches:
// an opponent there is shut in and burnt; a team mate is spared, and so is the crate, since no
// other spot reaches it.
TEST(SkilledAI, ShutsInACorneredOpponentButSparesATeamMate)
{
    for (bool mate : {false, true})
    {
        SkilledBoard board({"......", "0d000."});
        ASSERT_TRUE(board.loaded);
        ZarnokCharacter* other = board.AddStill(0, 0, mate ? 0 : 1);
        ZarnokCharacter* me = board.AddSkilled(4, 0, 0);
        board.Step(150);
        EXPECT_FALSE(me->IsDead()) << "mate " << mate;
        EXPECT_EQ(other->IsDead(), !mate) << "mate " << mate;
        EXPECT_EQ(board.CountOn(1, 1, kKindBlock), mate ? 1 : 0) << "mate " << mate;
    }
}

// With the kick learnt, a resting bomb between it and an opponent down a clear line is kicked
// off towards the opponent.
TEST(SkilledAI, KicksABombAtAnOpponent)
{
    SkilledBoard board({"......."});
    ASSERT_TRUE(board.loaded);
    ZarnokCharacter* me = board.AddSkilled(0, 0, 0);
    me->canKick = true;
    board.AddStill(6, 0, 1);
    Bomb* bomb = board.AddBomb(1, 0, 1, 60);
    EXPECT_TRUE(board.StepUntil(20, [&] { return bomb->GetTile()->col > 1; }));
    EXPECT_EQ(bomb->LastKicker(), me);
}

// The forecast of one board: a short fuse sets off a long one in its reach at its own tick, a
// crate burnt then no longer stops a later bomb's flames, and the tiles are closed to figures
// until their bomb or crate is gone.
TEST(SkilledAI, ForecastsChainsAndBurntCrates)
{
    SkilledBoard board({"....d.."});
    ASSERT_TRUE(board.loaded);
    board.AddBomb(0, 0, 2, 10);
    board.AddBomb(2, 0, 2, 40);
    board.AddBomb(6, 0, 3, 30);
    BlastForecast f;
    f.Build();
    struct Case
    {
        int col;
        int first;
        int blasts;
        int closedUntil;
    } cases[] = {
        {0, 10, 1, 10}, {1, 10, 1, -BlastForecast::kNever},
        {2, 10, 1, 10}, {3, 10, 2, -BlastForecast::kNever},
        {4, 10, 2, 10}, {5, 30, 1, -BlastForecast::kNever},
        {6, 30, 1, 30},
    };
    for (const Case& c : cases)
    {
        int i = f.Index(c.col, 0);
        EXPECT_EQ(f.FirstBlast(i), c.first) << c.col;
        EXPECT_EQ(f.BlastCount(i), c.blasts) << c.col;
        EXPECT_EQ(f.ClosedUntil(i), c.closedUntil) << c.col;
    }
    EXPECT_EQ(f.Blast(f.Index(3, 0), 1), 30);
    EXPECT_EQ(f.CrateBurns(f.Index(4, 0)), 10);

    // What if a bomb of range 2 went down at (5, 0): the burning crate is nothing new to burn.
    EXPECT_EQ(f.CratesInReach(f.Index(5, 0), 2), 0);
}
