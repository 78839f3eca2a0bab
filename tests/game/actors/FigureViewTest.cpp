// What shows and sounds a figure follows it; the figure itself loads nothing, and a match takes
// the same random draws whether its figures are shown or not.
#include "game/actors/FigureView.h"

#include "ActorTestBoard.h"
#include "engine/audio/Sound.h"
#include "engine/audio/SoundSystem.h"
#include "engine/render/Animation.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/RenderLayer.h"
#include "engine/render/Skeleton.h"
#include "game/Scene.h"
#include "tests/engine/audio/AudioFixtures.h"
#include "tests/support/GLTestContext.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace
{
// Runs in the runnable folder, whose data/ holds the figure's models, skeleton and cycles.
struct InRunFolder
{
    InRunFolder()
    {
        EXPECT_TRUE(getcwd(previous, sizeof previous));
        EXPECT_EQ(chdir(ZARNOK_RUN_DIR), 0);
    }
    ~InRunFolder() { EXPECT_EQ(chdir(previous), 0); }
    char previous[4096] = {};
};

FigureView* ViewOf(ZarnokCharacter* f)
{
    return static_cast<FigureView*>(f->View());
}

int MeshesShown()
{
    Vantor::RenderLayer* layer = ZarnokEnvironment::GetLayer();
    return layer ? layer->MeshCount() : -1;
}
} // namespace

// A round of a figure (walking, a team marker, a pickup, out and back) reads nothing from the
// data folder; the same round with a view reads the model, skeleton and cycles once.
TEST(FigureView, OnlyTheViewLoadsWhatShowsAFigure)
{
    GLTestContext ctx;
    REQUIRE_GL(ctx);
    for (bool shown : {false, true})
    {
        SCOPED_TRACE(shown ? "with a view" : "without a view");
        InRunFolder folder;
        Vantor::CreateRenderDevice();
        {
            ActorTestBoard board({"+...+"});
            ASSERT_TRUE(board.loaded);
            ZarnokCharacter* f = board.AddFigure(0, 0);
            if (shown)
                f->SetView(std::make_unique<FigureView>(*f));
            f->teamTag.SetEnabled(true);
            board.Control(0).Hold(2);
            board.Step(20);
            f->OnPickup(nullptr);
            f->Detach();
            f->Respawn();
            board.Step(5);
            EXPECT_EQ(Vantor::CachedMeshCount() > 0, shown);
            EXPECT_EQ(Vantor::SkeletonCache().Count() > 0, shown);
            EXPECT_EQ(Vantor::AnimationCache().Count(), shown ? 2 : 0);
        }
        Vantor::DestroyRenderDevice();
        Vantor::ReleaseAllMeshes();
        Vantor::SkeletonCache().ReleaseAll();
        Vantor::AnimationCache().ReleaseAll();
    }
}

// The model, its shadow and the team marker are on the board's layer exactly while the figure
// is in the round (the marker only while the tag is enabled), and stand where the figure stands.
TEST(FigureView, ItsModelsShowWhileTheFigureIsInTheRoundAndFollowIt)
{
    GLTestContext ctx;
    REQUIRE_GL(ctx);
    InRunFolder folder;
    Vantor::CreateRenderDevice();
    // The board's render layer is the scene's.
    CreateScene();
    {
        ActorTestBoard board({"+...+"});
        ASSERT_TRUE(board.loaded);
        const int empty = MeshesShown();
        ASSERT_GE(empty, 0);
        ZarnokCharacter* f = board.AddFigure(0, 0, 2);
        f->SetView(std::make_unique<FigureView>(*f));
        FigureView* view = ViewOf(f);
        ASSERT_NE(view->Model(), nullptr);
        ASSERT_NE(view->Shadow(), nullptr);
        ASSERT_NE(view->Marker(), nullptr);
        EXPECT_EQ(MeshesShown(), empty + 2);
        f->teamTag.SetEnabled(true);
        EXPECT_EQ(MeshesShown(), empty + 3);

        board.Control(0).Hold(2);
        board.Step(10);
        ASSERT_GT(f->Position().x, board.At(0, 0)->position.x);
        const float* m = view->Model()->World().m;
        const float* t = f->Transform().m;
        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ(m[i], t[i]) << i;
        for (Vantor::Mesh* above : {view->Shadow(), view->Marker()})
        {
            EXPECT_FLOAT_EQ(above->World().m[12], f->Position().x);
            EXPECT_FLOAT_EQ(above->World().m[14], f->Position().z);
        }

        EXPECT_TRUE(f->Hit(nullptr));
        // The column where it was hit is an effect of its own.
        GetActorMgr()->DeleteLayer(ActorMgr::kEffects);
        EXPECT_EQ(MeshesShown(), empty);
        f->Respawn();
        EXPECT_EQ(MeshesShown(), empty + 3);
        f->teamTag.SetEnabled(false);
        EXPECT_EQ(MeshesShown(), empty + 2);
        board.figures.clear();
        EXPECT_EQ(MeshesShown(), empty);
    }
    DestroyScene();
    Vantor::DestroyRenderDevice();
}

// The laugh is rolled by the figure when a hit takes it out and heard through its view; shown or
// not, the figure takes the same draws from the game's random stream, so a seeded match plays
// the same with and without a window.
TEST(FigureView, TheLaughHeardIsTheOneTheFigureRolledAndAViewDrawsNothing)
{
    audiotest::WaveBackend backend;
    mkdir("data", 0755);
    const char* const laughs[] = {"Voice_InsaneLaugh.wav", "Voice_EvilLaugh.wav"};
    for (const char* name : laughs)
        audiotest::WriteFile(std::string("data/") + name,
                             audiotest::WavImage(audiotest::Blast(2205), 1, 22050));
    Vantor::CreateSoundSystem();
    int heard[3] = {};
    for (unsigned seed = 1; seed <= 12; ++seed)
    {
        SCOPED_TRACE(seed);
        int next[2] = {};
        for (bool shown : {false, true})
        {
            ActorTestBoard board({"+.+"});
            std::srand(seed);
            ZarnokCharacter* f = board.AddFigure(0, 0);
            if (shown)
                f->SetView(std::make_unique<FigureView>(*f));
            // The roll the hit will make: the next draw.
            const int state = std::rand();
            std::srand(seed);
            board.figures.clear();
            f = board.AddFigure(0, 0);
            if (shown)
                f->SetView(std::make_unique<FigureView>(*f));
            ASSERT_TRUE(f->Hit(nullptr));
            next[shown] = std::rand();
            if (!shown)
                continue;
            const int voice = state % 3;
            ++heard[voice];
            const Vantor::Sound* laugh = ViewOf(f)->Voice();
            if (voice == 2)
            {
                EXPECT_EQ(laugh, nullptr);
                continue;
            }
            ASSERT_NE(laugh, nullptr);
            Vantor::Sound* expected = Vantor::CreateSound(laughs[voice]);
            ASSERT_NE(expected, nullptr);
            EXPECT_EQ(laugh->buffer, expected->buffer);
            Vantor::DeleteSound(expected);
            f->Respawn();
            EXPECT_EQ(ViewOf(f)->Voice(), nullptr) << "a respawn stops the laugh";
        }
        EXPECT_EQ(next[0], next[1]);
    }
    for (int voice = 0; voice < 3; ++voice)
        EXPECT_GT(heard[voice], 0) << "voice " << voice << " never rolled";
    Vantor::DestroySoundSystem();
}
