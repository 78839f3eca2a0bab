/*
 * Runs a Scene in a GL context with a clock the test sets by hand. The timer and the log sink
 * installed in SetUp both use fixture members, so TearDown removes them before those members go.
 * Tests set ms, call Update and then Render, and check layer time, the text queue, a drawn pixel
 * or the polygon count.
 */
#include "game/Scene.h"

#include "core/Log.h"
#include "core/Timer.h"
#include "engine/render/Font.h"
#include "engine/render/RenderLayer.h"
#include "engine/render/Texture.h"
#include "game/GameBase.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/TestDir.h"
#include "tests/support/TinyFont.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace
{
class SceneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_GL(ctx);
        SetTimer(new Timer([this] { return ms; }, 1000));
        SetLogSink([this](const std::string& line) { log += line; });
    }
    void TearDown() override
    {
        SetLogSink(nullptr);
        SetTimer(nullptr);
        Vantor::ReleaseFonts();
        Vantor::ReleaseTextures();
    }

    // Declared before the context, so it is destroyed after it.
    ScopedTestDir testDir;
    GLTestContext ctx{800, 600};
    int64_t ms = 0;
    std::string log;
};
} // namespace

TEST_F(SceneTest, PausedTimeStandsStillWhileQueuedTextIsDrawn)
{
    ASSERT_TRUE(tinyfont::Write("arial"));
    Scene scene;
    ASSERT_NE(scene.GetFont(), nullptr) << log;
    scene.GetCamera().SetFreeFlight(false);
    int index = scene.AddLayer(&scene.GetCamera());
    EXPECT_EQ(index, 0);
    Vantor::RenderLayer* layer = scene.Layer(index);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->GetCamera(), &scene.GetCamera());

    ms = 1500;
    scene.Update();
    EXPECT_FLOAT_EQ(layer->Time(), 1.5f);

    scene.SetPaused(true);
    ms = 4000;
    scene.Update();
    EXPECT_FLOAT_EQ(layer->Time(), 1.5f);
    // Queued after Update, because the next Update would empty the queue before Render could draw
    // it.
    scene.GetFont()->QueueText(100, 100, 1, "A");
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene.Render();
    EXPECT_EQ(scene.PolygonCount(), 0);
    // Text is placed from the top, GL reads from the bottom, so row 104 is read at 599 - 104 =
    // 495.
    std::vector<uint8_t> p = ctx.Pixel(104, 599 - 104);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 255);

    // Each update starts a fresh queue, and time moves again once unpaused.
    scene.SetPaused(false);
    scene.Update();
    EXPECT_EQ(scene.GetFont()->Queue().count, 0);
    // The pause is not subtracted: time jumps from 1.5 to the clock's 4.0.
    EXPECT_FLOAT_EQ(layer->Time(), 4.0f);
}

TEST_F(SceneTest, WithoutItsFontTheSceneStillRunsAndDrawsNoText)
{
    // Without these files the constructor leaves the font null, which Update and Render must both
    // accept.
    std::remove("data/arial.fnt");
    std::remove("data/arial.tga");
    Scene scene;
    EXPECT_EQ(scene.GetFont(), nullptr);
    EXPECT_NE(log.find("arial"), std::string::npos) << log;
    scene.AddLayer(&scene.GetCamera());
    scene.Update();
    scene.Render();
    EXPECT_EQ(scene.PolygonCount(), 0);
}
