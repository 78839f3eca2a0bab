// What the match shows after a step (the clock, the frame counter, the shaken camera) and the
// shake's course, which draws from the game's random numbers and so must run the same shown or
// not.
#include "game/MatchHud.h"

#include "engine/render/Camera.h"
#include "engine/render/Font.h"
#include "game/CameraShake.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
float Draw()
{
    return static_cast<float>(std::rand() % 1000) / 1000.0f;
}
} // namespace

// Three random numbers per step while steps are left, each offset a tenth smaller in strength,
// then none: the stream after the shake is the one a seeded match expects.
TEST(CameraShake, DrawsThreeNumbersAStepWhileItLastsThenNone)
{
    CameraShake shake;
    shake.Start(2.0f, 1);
    shake.Start(0.5f, 1);
    ASSERT_EQ(shake.FramesLeft(), 2);

    std::srand(9);
    std::vector<Vantor::Vector3> expected;
    float strength = 0.5f;
    for (int i = 0; i < 2; ++i)
    {
        const float x = Draw(), y = Draw(), z = Draw();
        expected.push_back(Vantor::Vector3(x, y, z) * strength);
        strength *= 0.9f;
    }
    const int after = std::rand();

    std::srand(9);
    for (const Vantor::Vector3& e : expected)
    {
        shake.Advance();
        EXPECT_FLOAT_EQ(shake.Offset().x, e.x);
        EXPECT_FLOAT_EQ(shake.Offset().y, e.y);
        EXPECT_FLOAT_EQ(shake.Offset().z, e.z);
    }
    shake.Advance();
    EXPECT_EQ(shake.Offset().Length(), 0.0f);
    EXPECT_EQ(std::rand(), after);

    shake.Start(1.0f, 5);
    shake.Stop();
    std::srand(9);
    const int first = std::rand();
    std::srand(9);
    shake.Advance();
    EXPECT_EQ(std::rand(), first) << "a stopped shake draws nothing";
}

// The camera stands at home moved by the shake, unless it flies free; the clock and the frame
// counter go into the text queue only when asked for.
TEST(MatchHud, FollowsAStepWithTheCameraAndTheText)
{
    const Vantor::Vector3 home(0.0f, 120.0f, -60.0f);
    const Vantor::Vector3 offset(0.25f, -0.5f, 0.125f);
    const Vantor::Vector3 flown(7.0f, 8.0f, 9.0f);
    struct Case
    {
        const char* name;
        bool freeCamera, clock, counter;
        int msLeft;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"playing", false, true, false, 61999, {"01:01"}},
        {"results", false, false, false, 5000, {}},
        {"free camera with counter", true, true, true, 9000, {"00:09", "FPS: 60\nPolys: 1234"}},
    };
    MatchHud hud;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Vantor::Camera camera;
        camera.SetPosition(flown);
        Vantor::Font font;
        MatchHud::Step step;
        step.camera = &camera;
        step.freeCamera = c.freeCamera;
        step.cameraHome = home;
        step.shakeOffset = offset;
        step.font = &font;
        step.clockRunning = c.clock;
        step.clockMillisecondsLeft = c.msLeft;
        step.showFrameCounter = c.counter;
        step.framesPerSecond = 60;
        step.polygons = 1234;
        hud.Follow(step);

        const Vantor::Vector3 at = camera.Position();
        const Vantor::Vector3 want = c.freeCamera ? flown : home + offset;
        EXPECT_FLOAT_EQ(at.x, want.x);
        EXPECT_FLOAT_EQ(at.y, want.y);
        EXPECT_FLOAT_EQ(at.z, want.z);
        std::vector<std::string> texts;
        for (const Vantor::Font::QueuedText& q : font.Queue())
            texts.push_back(q.text);
        EXPECT_EQ(texts, c.texts);
    }
    // Without a font or a camera (a headless run) nothing is there to follow.
    MatchHud::Step bare;
    bare.clockRunning = true;
    bare.showFrameCounter = true;
    hud.Follow(bare);
}
