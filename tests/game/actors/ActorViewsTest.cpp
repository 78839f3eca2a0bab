// The bombs, flames, effects and pickups keep their game state themselves; their models and
// sounds are their views', made only where the match is shown.
#include "ActorTestBoard.h"
#include "core/LoadCounts.h"
#include "game/actors/Explosion.h"
#include "game/actors/TeleportEffect.h"
#include "game/actors/TileFlash.h"
#include "game/world/Presentation.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Runs in the runnable folder, whose data/ holds the real models, and leaves presentation on.
class InRunFolder
{
public:
    InRunFolder()
    {
        EXPECT_TRUE(getcwd(previous, sizeof previous));
        EXPECT_EQ(chdir(ZARNOK_RUN_DIR), 0);
    }
    ~InRunFolder()
    {
        SetPresentationOn(true);
        EXPECT_EQ(chdir(previous), 0);
    }

private:
    char previous[4096] = {};
};

struct Played
{
    std::vector<std::string> trace;
    int meshLoads = 0;
    bool viewsMade = false;
    bool viewsMissing = true;
};

// A chain of two bombs on a crate's row, a pickup in the flames and one beside them, a death
// column and a teleport: each tick, what stands where and how far each thing has run.
Played Play(bool shown)
{
    SetPresentationOn(shown);
    std::srand(3);
    Played out;
    const int meshesBefore = LoadCount(LoadKind::kMesh);
    {
        ActorTestBoard board({".....d", "......"});
        EXPECT_TRUE(board.loaded);
        Bomb* first = board.AddBomb(1, 0, 2, 3);
        board.AddBomb(3, 0, 2, 40);
        ZarnokPickup* burnt = ZarnokPickup::Create(kPickupBomb, board.At(1, 1));
        ZarnokPickup* kept = ZarnokPickup::Create(kPickupFire, board.At(4, 1));
        const float red[3] = {1, 0, 0}, blue[3] = {0, 0, 1};
        auto* death = GetActorMgr()->Make<DeathEffect>(ActorMgr::kEffects, board.At(2, 1), red);
        auto* teleport = new TeleportEffect(board.At(0, 1), board.At(5, 1), red, blue);
        GetActorMgr()->Add(teleport, ActorMgr::kEffects);
        const bool made = first->View() && burnt->View() && kept->View() && death->View() && teleport->View();
        const bool missing =
            !first->View() && !burnt->View() && !kept->View() && !death->View() && !teleport->View();
        out.viewsMade = made;
        out.viewsMissing = missing;
        for (int tick = 0; tick < 60; ++tick)
        {
            board.Step();
            std::string line = std::to_string(board.Count(ActorMgr::kBombs)) + " bombs " +
                               std::to_string(board.Count(ActorMgr::kEffects)) + " effects " +
                               std::to_string(board.Count(ActorMgr::kPickups)) + " pickups";
            for (Actor* a : GetActorMgr()->Layer(ActorMgr::kEffects))
                if (auto* e = dynamic_cast<Explosion*>(a))
                {
                    line += " blast " + std::to_string(e->TicksLeft()) + "/" +
                            std::to_string(e->FlameAlpha()) + "/" + std::to_string(e->RingScale()) + "/" +
                            std::to_string(e->Pieces().count);
                    if (e->View() == nullptr && shown)
                        out.viewsMade = false;
                    if (e->View() != nullptr && !shown)
                        out.viewsMissing = false;
                }
            for (Actor* a : GetActorMgr()->Layer(ActorMgr::kPickups))
                line += " pickup " + std::to_string(static_cast<ZarnokPickup*>(a)->Scale());
            out.trace.push_back(line);
        }
        out.trace.push_back("next random " + std::to_string(std::rand()));
    }
    out.meshLoads = LoadCount(LoadKind::kMesh) - meshesBefore;
    return out;
}
} // namespace

// Shown or not, the same ticks: the flames grow and fade alike, the pickups pop alike, every
// effect lives as long, and the game's random numbers run the same. Only where the match is
// shown are views made, and only there are models read.
TEST(ActorViews, TheGameRunsTheSameShownOrNot)
{
    InRunFolder in;
    ResetLoadCounts();
    const Played hidden = Play(false);
    const Played shown = Play(true);

    EXPECT_TRUE(hidden.viewsMissing);
    EXPECT_EQ(hidden.meshLoads, 0);
    EXPECT_TRUE(shown.viewsMade);
    EXPECT_GT(shown.meshLoads, 0);
    ASSERT_EQ(hidden.trace.size(), shown.trace.size());
    for (size_t i = 0; i < shown.trace.size(); ++i)
        EXPECT_EQ(hidden.trace[i], shown.trace[i]) << "tick " << i;
    // The chain went off and burnt the pickup in its flames; the effects ran out.
    EXPECT_NE(shown.trace[5].find("0 bombs"), std::string::npos) << shown.trace[5];
    EXPECT_NE(shown.trace[5].find(" blast "), std::string::npos) << shown.trace[5];
    EXPECT_NE(shown.trace[5].find(" pickup 1.0"), std::string::npos) << shown.trace[5];
    EXPECT_NE(shown.trace[58].find("1 pickups"), std::string::npos) << shown.trace[58];
}
