#include "ActorTestBoard.h"
#include "game/actors/TimedModifiers.h"

#include <cmath>

namespace
{
const float tileStep = 2.54f;

float X(ZarnokCharacter* f)
{
    return f->Position().x;
}
float Z(ZarnokCharacter* f)
{
    return f->Position().z;
}
} // namespace

// Walking along a row: 0.4 a tick, listed on the next tile once nearer to it, and held up at the
// centre line of the last free tile before a block, a bomb, an empty cell or the board's edge.
TEST(FigureMove, WalksTileToTileAndStopsAtObstacles)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> map;
        bool bombAhead;
    };
    const Case cases[] = {
        {"block", {"...d"}, false},
        {"empty cell", {"...0."}, false},
        {"board edge", {"..."}, false},
        {"bomb", {"...."}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ActorTestBoard board(c.map);
        ASSERT_TRUE(board.loaded);
        ZarnokCharacter* f = board.AddFigure(0, 0);
        if (c.bombAhead)
            board.AddBomb(3, 0, 1, 1000);
        const float x0 = X(f);
        board.Control(0).Hold(2);

        board.Step();
        EXPECT_FLOAT_EQ(X(f), x0 + 0.4f);
        EXPECT_TRUE(f->Moved());
        EXPECT_EQ(f->GetTile(), board.At(0, 0));
        EXPECT_EQ(f->NextTile(), board.At(1, 0));
        EXPECT_EQ(f->Facing(), 2);

        // Nearer to (1, 0) than to (0, 0) after four steps (1.6 of 2.54).
        board.Step(2);
        EXPECT_EQ(f->GetTile(), board.At(0, 0));
        board.Step();
        EXPECT_EQ(f->GetTile(), board.At(1, 0));
        EXPECT_EQ(board.CountOn(0, 0, kKindCharacter), 0);
        EXPECT_EQ(board.CountOn(1, 0, kKindCharacter), 1);

        board.Step(30);
        EXPECT_EQ(f->GetTile(), board.At(2, 0));
        EXPECT_EQ(f->NextTile(), nullptr);
        EXPECT_FALSE(f->Moved());
        // The last step may carry it just past the centre line, never half a tile.
        EXPECT_NEAR(X(f), board.At(2, 0)->position.x, 0.4f);
        const float stopped = X(f);
        board.Step(5);
        EXPECT_FLOAT_EQ(X(f), stopped);
    }
}

// The figure turns towards its way a little each tick and ends facing it.
TEST(FigureMove, TurnsToFaceItsWay)
{
    ActorTestBoard board({"...", "...", "..."});
    ZarnokCharacter* f = board.AddFigure(1, 1);
    const Vantor::Quaternion start = f->Orientation();
    board.Control(0).Hold(3);
    board.Step();
    const Vantor::Quaternion target =
        Vantor::Quaternion::FromAxisAngle(0.0f, 1.0f, 0.0f, ZarnokCharacter::FacingYaw(3));
    EXPECT_EQ(f->Facing(), 3);
    // Part of the way only.
    EXPECT_LT(std::fabs(f->Orientation().Dot(target)), 0.9999f);
    EXPECT_FALSE(f->Orientation() == start);
    board.Control(0).Release();
    board.Step(30);
    EXPECT_NEAR(std::fabs(f->Orientation().Normalised().Dot(target)), 1.0f, 1e-4f);
}

// Turning into a side passage: a small offset snaps onto its centre line at once, a large one
// slides sideways by one step a tick without advancing.
TEST(FigureMove, LinesUpWithASidePassage)
{
    struct Case
    {
        float offset;
        float expectX;
        float expectZAdvance;
    };
    const Case cases[] = {{0.3f, 0.0f, 0.4f}, {1.0f, 0.6f, 0.0f}, {-1.0f, -0.6f, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.offset);
        ActorTestBoard board({"...", "..."});
        ZarnokCharacter* f = board.AddFigure(1, 0);
        const Vantor::Vector3 centre = board.At(1, 0)->position;
        f->SetPosition(centre + Vantor::Vector3(c.offset, 0.0f, 0.0f));
        board.Control(0).Hold(0);
        board.Step();
        EXPECT_NEAR(X(f) - centre.x, c.expectX, 1e-5f);
        EXPECT_NEAR(Z(f) - centre.z, c.expectZAdvance, 1e-5f);
    }
}

// Which held direction is tried: from rest with two keys only the lowest; while walking, a newly
// held side direction is tried first and the lowest held one becomes the main direction.
TEST(FigureMove, ChoosesBetweenHeldDirections)
{
    {
        ActorTestBoard board({"....", "....", "...."});
        ZarnokCharacter* f = board.AddFigure(1, 1);
        const Vantor::Vector3 start = f->Position();
        board.Control(0).held[0] = true;
        board.Control(0).held[2] = true;
        board.Step();
        EXPECT_EQ(f->MoveDir(), 0);
        EXPECT_FLOAT_EQ(Z(f), start.z + 0.4f);
        EXPECT_FLOAT_EQ(X(f), start.x);
    }
    // Walking +x, then +z is added: +x is tried first, and +z becomes the main direction.
    ActorTestBoard open({"....", "....", "...."});
    ZarnokCharacter* g = open.AddFigure(0, 1);
    open.Control(0).Hold(2);
    open.Step();
    EXPECT_EQ(g->MoveDir(), 2);
    open.Control(0).held[0] = true;
    open.Step();
    EXPECT_EQ(g->MoveDir(), 0);
    EXPECT_EQ(g->Facing(), 2);
}

// Reversed controls swap a person's directions; a computer player walks as it wishes.
TEST(FigureMove, ReverseSparesComputerPlayers)
{
    for (bool human : {true, false})
    {
        SCOPED_TRACE(human);
        ActorTestBoard board({"...", "...", "..."});
        ZarnokCharacter* f = board.AddFigure(1, 1);
        board.Control(0).human = human;
        new ReverseModifier(f);
        const float z0 = Z(f);
        board.Control(0).Hold(0);
        board.Step();
        EXPECT_FLOAT_EQ(Z(f), human ? z0 - 0.4f : z0 + 0.4f);
    }
}

// The walk and idle tracks blend over 8 ticks: walking fades the idle cycle out, standing (also
// against a block) fades it back in.
TEST(FigureMove, BlendsWalkAndIdleCycles)
{
    {
        ActorTestBoard board({"..........d"});
        ZarnokCharacter* f = board.AddFigure(0, 0);
        board.Step();
        EXPECT_FLOAT_EQ(f->IdleWeight(), 1.0f);
        EXPECT_FLOAT_EQ(f->WalkWeight(), 0.0f);
        board.Control(0).Hold(2);
        board.Step();
        EXPECT_FLOAT_EQ(f->WalkWeight(), 1.0f / 8.0f);
        EXPECT_FLOAT_EQ(f->IdleWeight(), 7.0f / 8.0f);
        board.Step(7);
        EXPECT_FLOAT_EQ(f->WalkWeight(), 1.0f);
        EXPECT_FLOAT_EQ(f->IdleWeight(), 0.0f);
        board.Control(0).Release();
        board.Step(3);
        EXPECT_FLOAT_EQ(f->IdleWeight(), 3.0f / 8.0f);
        board.Step(10);
        EXPECT_FLOAT_EQ(f->IdleWeight(), 1.0f);
    }
    // Pressing against a block from a tile centre is standing still.
    ActorTestBoard blocked({".d"});
    ZarnokCharacter* g = blocked.AddFigure(0, 0);
    const Vantor::Vector3 p = g->Position();
    blocked.Control(0).Hold(2);
    blocked.Step(5);
    EXPECT_FALSE(g->Moved());
    EXPECT_EQ(g->Position(), p);
    EXPECT_FLOAT_EQ(g->IdleWeight(), 1.0f);
}
