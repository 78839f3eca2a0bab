#include "ActorTestBoard.h"
#include "game/actors/Modifier.h"
#include "game/actors/PickUps.h"
#include "game/actors/TeleportEffect.h"
#include "game/actors/TileFlash.h"
#include "game/net/NetClient.h"

#include <cstdlib>
#include <functional>

namespace
{
int Effects(int kindOfEffect)
{
    int n = 0;
    for (Actor* a : GetActorMgr()->Layer(ActorMgr::kEffects))
    {
        if (kindOfEffect == 0 && dynamic_cast<PickUpEffect*>(a))
            ++n;
        if (kindOfEffect == 1 && dynamic_cast<TeleportEffect*>(a))
            ++n;
    }
    return n;
}

int HasModifier(ZarnokCharacter* f, int kind)
{
    Modifier* m = f->FindModifier(kind);
    return m ? 1 : 0;
}

// The seed after which the first rand() % n is `want`.
unsigned SeedFor(int n, int want)
{
    for (unsigned s = 1;; ++s)
    {
        std::srand(s);
        if (std::rand() % n == want)
            return s;
    }
}
} // namespace

// Every pickup as one row: what taking it changes, whether it counts, how long a modifier lasts
// and what its end leaves. The figure stands still while the time runs.
TEST(Pickup, EachKindChangesTheFigureAsItShould)
{
    struct Case
    {
        int kind;
        const char* what;
        bool counted;
        std::function<void(ZarnokCharacter*)> check;
        // Ticks until a timed modifier ends (0: none), and what the figure looks like then.
        int ticks;
        std::function<void(ZarnokCharacter*)> after;
    };
    const Case cases[] = {
        {kPickupFire, "fire", true, [](ZarnokCharacter* f) { EXPECT_EQ(f->flameRange, 2); }, 0, nullptr},
        {kPickupBomb, "bomb", true, [](ZarnokCharacter* f) { EXPECT_EQ(f->maxBombs, 2); }, 0, nullptr},
        {kPickupSnail, "snail", true, [](ZarnokCharacter* f) { EXPECT_FLOAT_EQ(f->speed, 0.25f); }, 300,
         [](ZarnokCharacter* f) { EXPECT_NEAR(f->speed, 0.4f, 1e-6f); }},
        {kPickupShield, "shield", true, [](ZarnokCharacter* f) { EXPECT_EQ(HasModifier(f, 1), 1); }, 1000,
         nullptr},
        {kPickupKick, "kick", false, [](ZarnokCharacter* f) { EXPECT_TRUE(f->canKick); }, 0, nullptr},
        {kPickupSpeed, "speed", true, [](ZarnokCharacter* f) { EXPECT_FLOAT_EQ(f->speed, 0.55f); }, 300,
         [](ZarnokCharacter* f) { EXPECT_NEAR(f->speed, 0.4f, 1e-6f); }},
        {kPickupReverse, "reverse", true, [](ZarnokCharacter* f) { EXPECT_TRUE(f->reversed); }, 200,
         [](ZarnokCharacter* f) { EXPECT_FALSE(f->reversed); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ActorTestBoard board({"...", "...", "..."});
        ZarnokCharacter* f = board.AddFigure(0, 0);
        ASSERT_NE(ZarnokPickup::Create(c.kind, board.At(1, 0)), nullptr);
        EXPECT_EQ(board.Count(ActorMgr::kPickups), 1);
        // Walked onto, not handed over.
        board.Control(0).Hold(2);
        board.Step(4);
        board.Control(0).Release();
        ASSERT_EQ(f->GetTile(), board.At(1, 0));
        EXPECT_EQ(board.CountOn(1, 0, kKindPickup), 0);
        EXPECT_EQ(board.Count(ActorMgr::kPickups), 0);
        EXPECT_EQ(Effects(0), 1);
        EXPECT_EQ(f->Collected()[c.kind], c.counted ? 1 : 0);
        EXPECT_EQ(f->pickupsCollected, c.counted ? 1 : 0);
        c.check(f);
        if (c.ticks == 0)
            continue;
        const int modifierKind = f->Modifiers().count == 1 ? f->Modifiers()[0]->Kind() : -1;
        ASSERT_NE(modifierKind, -1);
        // Taken in the fourth tick and advanced in it: the rest of the time runs out now.
        board.Step(c.ticks - 2);
        EXPECT_NE(f->FindModifier(modifierKind), nullptr);
        board.Step();
        EXPECT_EQ(f->FindModifier(modifierKind), nullptr);
        if (c.after)
            c.after(f);
    }
}

// Caps and repeats: a full range takes the pickup away without counting it; a second modifier
// of a kind restarts the first one's time instead of stacking; snail and speed offset each other.
TEST(Pickup, RepeatsRestartAndCapsHold)
{
    ActorTestBoard board({"...."});
    ZarnokCharacter* f = board.AddFigure(0, 0);
    ZarnokEnvironmentMgr* env = ZarnokEnvironmentMgr::Get();
    Tile* t = board.At(0, 0);

    f->flameRange = ZarnokCharacter::kMaxFlameRange;
    ZarnokPickup::Create(kPickupFire, t);
    env->CollectPickup(t, f);
    EXPECT_EQ(f->flameRange, ZarnokCharacter::kMaxFlameRange);
    EXPECT_EQ(f->pickupsCollected, 0);
    EXPECT_EQ(board.CountOn(0, 0, kKindPickup), 0);
    EXPECT_EQ(Effects(0), 1);

    ZarnokPickup::Create(kPickupSnail, t);
    env->CollectPickup(t, f);
    board.Step(100);
    ZarnokPickup::Create(kPickupSnail, t);
    env->CollectPickup(t, f);
    EXPECT_FLOAT_EQ(f->speed, 0.25f);
    EXPECT_EQ(f->Modifiers().count, 1);
    // 300 ticks from the second one.
    board.Step(299);
    EXPECT_FLOAT_EQ(f->speed, 0.25f);
    board.Step();
    EXPECT_NEAR(f->speed, 0.4f, 1e-6f);

    ZarnokPickup::Create(kPickupSpeed, t);
    env->CollectPickup(t, f);
    ZarnokPickup::Create(kPickupSpeed, t);
    env->CollectPickup(t, f);
    EXPECT_FLOAT_EQ(f->speed, 0.55f);
    ZarnokPickup::Create(kPickupSnail, t);
    env->CollectPickup(t, f);
    EXPECT_NEAR(f->speed, 0.4f, 1e-6f);
    EXPECT_EQ(f->Modifiers().count, 2);
}

// A pickup pops up over its first ticks: 0.2 when made, then 0.4, 0.8 and 1.
TEST(Pickup, PopsUpOverFourTicks)
{
    ActorTestBoard board({".."});
    ZarnokPickup* p = ZarnokPickup::Create(kPickupBomb, board.At(1, 0));
    const float sizes[] = {0.2f, 0.4f, 0.8f, 1.0f, 1.0f};
    for (float s : sizes)
    {
        EXPECT_FLOAT_EQ(p->Scale(), s);
        board.Step();
    }
    EXPECT_EQ(ZarnokPickup::Create(kPickupRandom + 3, board.At(1, 0)), nullptr);
    EXPECT_EQ(ZarnokPickup::Create(kPickupNone, board.At(1, 0)), nullptr);
    EXPECT_EQ(ZarnokPickup::Create(kPickupBomb, nullptr), nullptr);
}

// A diseased figure drops a bomb whenever it may, whatever its player does.
TEST(Pickup, DiseaseDropsBombs)
{
    ActorTestBoard board({"......"});
    ZarnokCharacter* f = board.AddFigure(0, 0);
    f->maxBombs = 2;
    ZarnokPickup::Create(kPickupDisease, board.At(0, 0));
    ZarnokEnvironmentMgr::Get()->CollectPickup(board.At(0, 0), f);
    EXPECT_EQ(f->Collected()[kPickupDisease], 1);
    board.Step();
    EXPECT_EQ(board.Count(ActorMgr::kBombs), 1);
    board.Step();
    EXPECT_EQ(board.Count(ActorMgr::kBombs), 1);
    board.Control(0).Hold(2);
    board.Step(8);
    EXPECT_EQ(board.Count(ActorMgr::kBombs), 2);
    board.Step(8);
    // Out of bombs now.
    EXPECT_EQ(board.Count(ActorMgr::kBombs), 2);
}

// The random pickup becomes one of the nine others at once and counts as that one.
TEST(Pickup, RandomTurnsIntoAnother)
{
    int seen[kPickupKindCount] = {};
    for (int r = 0; r < 9; ++r)
        ++seen[RandomPickUp::Outcome(r)];
    for (int k = 0; k < kPickupKindCount; ++k)
        EXPECT_EQ(seen[k], k == kPickupRandom ? 0 : 1) << k;

    ActorTestBoard board({"..."});
    ZarnokCharacter* f = board.AddFigure(0, 0);
    Tile* t = board.At(0, 0);
    ZarnokPickup::Create(kPickupRandom, t);
    std::srand(SeedFor(9, 1));
    ZarnokEnvironmentMgr::Get()->CollectPickup(t, f);
    EXPECT_EQ(f->maxBombs, 2);
    EXPECT_EQ(f->Collected()[kPickupBomb], 1);
    EXPECT_EQ(f->Collected()[kPickupRandom], 0);
    EXPECT_EQ(f->pickupsCollected, 1);
    EXPECT_EQ(board.CountOn(0, 0, kKindPickup), 0);
    EXPECT_EQ(board.Count(ActorMgr::kPickups), 0);
    EXPECT_EQ(Effects(0), 2);
}

// Teleport: the collector swaps tiles with the figure drawn (the pickups on both tiles go), or,
// having drawn itself, only shows one column.
TEST(Pickup, TeleportSwapsWithTheFigureDrawn)
{
    {
        ActorTestBoard board({".....", "....."});
        ZarnokCharacter* a = board.AddFigure(0, 0, 0);
        ZarnokCharacter* b = board.AddFigure(4, 1, 1);
        ZarnokPickup::Create(kPickupBomb, board.At(4, 1));
        ZarnokPickup::Create(kPickupTeleport, board.At(0, 0));
        std::srand(SeedFor(2, 1));
        ZarnokEnvironmentMgr::Get()->CollectPickup(board.At(0, 0), a);
        EXPECT_EQ(a->GetTile(), board.At(4, 1));
        EXPECT_EQ(b->GetTile(), board.At(0, 0));
        EXPECT_EQ(a->Position(), board.At(4, 1)->position);
        EXPECT_EQ(b->Position(), board.At(0, 0)->position);
        EXPECT_EQ(board.Count(ActorMgr::kPickups), 0);
        EXPECT_EQ(a->pickupsCollected, 0);
        EXPECT_EQ(Effects(1), 1);
    }
    ActorTestBoard alone({"..."});
    ZarnokCharacter* only = alone.AddFigure(1, 0);
    ZarnokPickup::Create(kPickupTeleport, alone.At(1, 0));
    alone.Control(0).Release();
    ZarnokEnvironmentMgr::Get()->CollectPickup(alone.At(1, 0), only);
    EXPECT_EQ(only->GetTile(), alone.At(1, 0));
    ASSERT_EQ(Effects(1), 1);
    for (Actor* e : GetActorMgr()->Layer(ActorMgr::kEffects))
        if (TeleportEffect* fx = dynamic_cast<TeleportEffect*>(e))
        {
            EXPECT_EQ(fx->TileA(), alone.At(1, 0));
            EXPECT_EQ(fx->TileB(), nullptr);
        }
}

// On a peer that does not move the collector, a teleport taken there swaps nobody: the swap
// comes from the collector's own peer, in its teleport message.
TEST(Pickup, TeleportIsDrawnWhereTheCollectorMoves)
{
    NetClient client;
    ActorTestBoard board({"....."});
    ZarnokCharacter* a = board.AddFigure(0, 0, 0);
    ZarnokCharacter* b = board.AddFigure(4, 0, 1);
    ASSERT_FALSE(a->RunsLogic());
    ZarnokPickup::Create(kPickupTeleport, board.At(0, 0));
    std::srand(SeedFor(2, 1));
    ZarnokEnvironmentMgr::Get()->CollectPickup(board.At(0, 0), a);
    EXPECT_EQ(a->GetTile(), board.At(0, 0));
    EXPECT_EQ(b->GetTile(), board.At(4, 0));
    EXPECT_EQ(board.Count(ActorMgr::kPickups), 0);
    EXPECT_EQ(Effects(1), 0);
}
