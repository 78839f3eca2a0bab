// What a blast and a breaking crate leave on the board for the eye: made only where something is
// drawn, drawn in one batch, gone when their time is up.
#include "engine/render/Camera.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/RenderLayer.h"
#include "game/actors/BlastMarks.h"
#include "game/actors/CrateBurst.h"
#include "game/actors/FxBatch.h"
#include "game/world/ActorMgr.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace
{
// Runs in the runnable folder (its data/ holds fx_batch.mat), with an actor list and, when asked,
// a render device: what the game has when it draws.
struct LooksFixture
{
    explicit LooksFixture(bool drawing)
    {
        EXPECT_TRUE(getcwd(previous, sizeof previous));
        EXPECT_EQ(chdir(ZARNOK_RUN_DIR), 0);
        CreateActorMgr();
        if (drawing)
            Vantor::CreateRenderDevice();
    }
    ~LooksFixture()
    {
        DestroyActorMgr();
        Vantor::DestroyRenderDevice();
        EXPECT_EQ(chdir(previous), 0);
    }
    char previous[4096] = {};
};
} // namespace

TEST(BlastLooks, NothingIsMadeWhereNothingIsDrawn)
{
    LooksFixture headless(false);
    EXPECT_EQ(BlastMarks::Create(), nullptr);
    EXPECT_EQ(CrateBurst::Create(Vantor::Vector3()), nullptr);
    EXPECT_EQ(GetActorMgr()->Layer(ActorMgr::kEffects).count, 0);
}

TEST(BlastLooks, MarksAndSplintersLiveTheirTimeInTheEffectsLayer)
{
    GLTestContext ctx;
    REQUIRE_GL(ctx);
    LooksFixture drawing(true);
    BlastMarks* marks = BlastMarks::Create();
    ASSERT_NE(marks, nullptr);
    marks->AddTile(Vantor::Vector3(2.54f, 0, 0));
    ASSERT_NE(CrateBurst::Create(Vantor::Vector3()), nullptr);
    Array<Actor*>& effects = GetActorMgr()->Layer(ActorMgr::kEffects);
    EXPECT_EQ(effects.count, 2);
    for (int tick = 1; tick <= BlastMarks::kLifeTicks + 1; ++tick)
    {
        GetActorMgr()->Update();
        // The splinters settle and go well before the scorch has faded.
        const int expected =
            (tick <= CrateBurst::kLifeTicks ? 1 : 0) + (tick <= BlastMarks::kLifeTicks ? 1 : 0);
        ASSERT_EQ(effects.count, expected) << "tick " << tick;
    }
}

// A scorch (black with alpha) darkens the floor and a spark (light without alpha) brightens it,
// both in the same draw; what lies outside them is left as it was.
TEST(BlastLooks, OneDrawDarkensUnderTheScorchAndLightsUnderTheSpark)
{
    GLTestContext ctx(64, 64);
    REQUIRE_GL(ctx);
    LooksFixture drawing(true);
    FxBatch batch;
    ASSERT_TRUE(batch.Active());
    batch.Begin();
    batch.Disc(Vantor::Vector3(0, 0, 0), 1.5f, {0, 0, 0, 0.8f}, {0, 0, 0, 0.8f}, {0, 0, 0, 0.8f});
    batch.Chip(Vantor::Vector3(3, 0, 0), 1.5f, 1.5f, 0.0f, {0.5f, 0.4f, 0.1f, 0.0f});
    ASSERT_TRUE(batch.End());

    Vantor::Camera camera;
    camera.SetFreeFlight(false);
    camera.LookAt({0, 20, -0.01f}, {0, 0, 0});
    camera.SetPerspective(40, 1, 100, 1);
    camera.Update();
    Vantor::RenderLayer layer(&camera);
    glClearColor(0.5f, 0.5f, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    layer.Add(batch.GetMesh());
    layer.Draw();
    layer.Remove(batch.GetMesh());

    int dark = 0, lit = 0, grey = 0;
    for (int y = 0; y < ctx.h; ++y)
        for (int x = 0; x < ctx.w; ++x)
        {
            std::vector<uint8_t> p = ctx.Pixel(x, y);
            dark += p[0] < 40 && p[1] < 40 && p[2] < 40;
            lit += p[0] > 230 && p[1] > 200 && p[2] > 120 && p[2] < 170;
            grey += p[0] >= 125 && p[0] <= 130 && p[0] == p[2];
        }
    const std::vector<uint8_t> middle = ctx.Pixel(32, 32);
    EXPECT_LT(middle[0], 40);
    EXPECT_GT(dark, 40);
    EXPECT_GT(lit, 20);
    EXPECT_GT(grey, ctx.w * ctx.h / 3);
}
