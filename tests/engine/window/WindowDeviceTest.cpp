/*
 * Tests the window and the render device on a real display through SDL and OpenGL, along with the
 * plain functions that look up extension names and choose a sample count. DeviceFixture gives the
 * device tests a 64 x 48 window, an initialised device and a folder of their own, because
 * screenshots are written to the current folder. Messages are checked through the log, which
 * LogCapture collects. Questions to the user are answered from an environment variable that has to
 * be set before a window is created.
 */
#include "core/Log.h"
#include "core/Timer.h"
#include "engine/render/GLFunctions.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/RenderWindow.h"
#include "engine/render/TGA.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using Vantor::RenderDevice;
using Vantor::RenderWindow;

namespace
{
// Collects log lines for as long as it lives. The sink points at this object, so the destructor
// must remove it. It clears the sink and does not bring an earlier one back, so two captures must
// not overlap.
struct LogCapture
{
    LogCapture()
    {
        SetLogSink([this](const std::string& line) { text += line; });
    }
    ~LogCapture() { SetLogSink(nullptr); }
    std::string text;
};

// Message boxes would wait for a person: every test answers them through the environment.
struct Answer
{
    explicit Answer(const char* value) { setenv("ZARNOK_MESSAGE_ANSWER", value, 1); }
    // Goes back to "yes" and does not unset the variable, so a later message box in the same
    // process still finds an answer.
    ~Answer() { setenv("ZARNOK_MESSAGE_ANSWER", "yes", 1); }
};

// A small window with the device set up on it.
struct DeviceFixture : ::testing::Test
{
    void SetUp() override
    {
        // CTest runs each test as its own process in one folder: screenshots need a folder each.
        char cwd[4096];
        // The full path is kept because the chdir below would make a relative one useless for the
        // way back.
        ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        home = cwd;
        std::string folder =
            std::string("shots_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The result is not checked, since the folder may be there from an earlier run; the chdir
        // that follows fails if it is really missing.
        mkdir(folder.c_str(), 0755);
        ASSERT_EQ(chdir(folder.c_str()), 0);
        setenv("ZARNOK_MESSAGE_ANSWER", "yes", 1);
        ASSERT_TRUE(window.Create("device test", 64, 48, 32, false, -1)) << SDL_GetError();
        // Only stored here: the tests assert it themselves and can print the log with it.
        initialised = device.Initialise(&window);
        // Screenshots take the first free number, so files left by an earlier run would shift the
        // expected names. This has to come after the chdir.
        for (int i = 0; i < 4; ++i)
            std::remove(("screen" + std::to_string(i) + ".tga").c_str());
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp stopped early; an empty home means the folder was never
        // changed.
        if (!home.empty())
        {
            EXPECT_EQ(chdir(home.c_str()), 0);
        }
    }
    std::string home;
    // Declared before the device and so destroyed after it, because the device is given a pointer
    // to this window.
    RenderWindow window;
    RenderDevice device;
    // Being a member, it already listens when SetUp creates the window and initialises the device,
    // so their messages are in the text.
    LogCapture log;
    bool initialised = false;
};

// Fills a rectangle, y counted from the bottom, by a clear limited to the scissor box. The scissor
// test goes off again or later clears would be cut to the same box; the clear colour stays
// changed.
void FillRect(int x, int y, int w, int h, float r, float g, float b)
{
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, w, h);
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}
} // namespace

TEST(Extensions, OnlyWholeNamesAreFound)
{
    const char* list = "GL_ARB_multitexture GL_EXT_framebuffer_object_extra GL_ARB_multisample";
    // In the last row the name first turns up as the start of GL_XY, so the search has to go on to
    // the whole word behind it.
    struct Case
    {
        const char* name;
        const char* list;
        bool found;
    } cases[] = {
        {"GL_ARB_multitexture", list, true},        // first in the list
        {"GL_ARB_multisample", list, true},         // last
        {"GL_EXT_framebuffer_object", list, false}, // only as the start of a longer name
        {"ARB_multisample", list, false},           // only as the end of a longer name
        {"GL_ARB", list, false},
        {"", list, false},
        {"GL_ARB_multitexture GL_ARB_multisample", list, false}, // a blank in the name
        {"GL_ARB_multisample", nullptr, false},
        {"GL_ARB_multisample", "", false},
        {"GL_X", "GL_X", true},
        {"GL_X", "GL_XY GL_X", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Vantor::IsExtensionSupported(c.name, c.list), c.found) << c.name;
}

TEST(Multisample, CascadeHalvesDownToTwoThenTriesZero)
{
    // The request is tried first, then halved while at least 2 remains, then 0: 8 gives 8, 4, 2,
    // 0, while 3 goes straight to 0 because 3 / 2 is 1. A request of 0 that is refused is tried
    // once more as the last resort. The result is the accepted count, or -1 if none was.
    struct Case
    {
        int requested;
        std::vector<int> offered;
        std::vector<int> tried;
        int format;
    } cases[] = {
        {8, {}, {8, 4, 2, 0}, -1},
        {8, {2}, {8, 4, 2}, 2},
        {4, {2, 8}, {4, 2}, 2}, // the display offers only
                                // 2 (and 8): 2 it is
        {3, {}, {3, 0}, -1},
        {2, {0}, {2, 0}, 0},
        {1, {}, {1, 0}, -1},
        {0, {0}, {0}, 0},
        {0, {}, {0, 0}, -1},
        {16, {16}, {16}, 16},
    };
    for (const Case& c : cases)
    {
        std::vector<int> tried;
        // The callback stands in for the display: it records the count it is asked about and
        // accepts those in the offered list.
        int format = Vantor::PickMultisampleFormat(c.requested,
                                                   [&](int s)
                                                   {
                                                       tried.push_back(s);
                                                       return std::find(c.offered.begin(), c.offered.end(),
                                                                        s) != c.offered.end();
                                                   });
        EXPECT_EQ(format, c.format) << c.requested;
        EXPECT_EQ(tried, c.tried) << c.requested;
    }
}

TEST_F(DeviceFixture, InitialiseSetsTheStateAndLogsTheChecks)
{
    ASSERT_TRUE(initialised) << log.text;
    EXPECT_EQ(device.CheckErrors(), 0) << log.text;
    // The last three checks stop at the tabs because their outcome depends on the driver.
    const char* lines[] = {
        "----------------------------------------\n",
        "\tOpenGL Extensions\n",
        "----------------------------------------\n",
        "Multitexture\t\t\t[OK]\n",
        "Draw Range Element\t\t[OK]\n",
        "Vertex Buffer Objects\t\t",
        "Frame Buffer Object\t\t",
        "Multisample\t\t\t",
        "----------------------------------------\n\n",
    };
    size_t at = 0;
    for (const char* line : lines)
    {
        size_t found = log.text.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << line << log.text;
        // Searching on from the end of the last match checks the order too, and makes the repeated
        // dashed line match a new place each time.
        at = found + std::string(line).size();
    }

    GLint value = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &value);
    EXPECT_EQ(value, GL_LEQUAL);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    glGetIntegerv(GL_SHADE_MODEL, &value);
    EXPECT_EQ(value, GL_SMOOTH);
    GLfloat width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_FLOAT_EQ(width, 2.0f);
    // Unit 1 is left selected, both units texture in 2-D and combine by modulation.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
    EXPECT_EQ(value, GL_TEXTURE1);
    for (GLenum unit : {GL_TEXTURE0, GL_TEXTURE1})
    {
        // Enables and texture environment belong to the selected unit, so each unit is selected
        // before it is asked.
        Vantor::gl::ActiveTexture(unit);
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &value);
        EXPECT_EQ(value, GL_COMBINE);
        glGetTexEnviv(GL_TEXTURE_ENV, GL_SOURCE2_RGB, &value);
        EXPECT_EQ(value, GL_CONSTANT);
        glGetTexEnviv(GL_TEXTURE_ENV, GL_OPERAND2_RGB, &value);
        EXPECT_EQ(value, GL_SRC_ALPHA);
    }
    // The eye planes belong to unit 0, the unit selected when they were set.
    Vantor::gl::ActiveTexture(GL_TEXTURE0);
    GLfloat plane[4] = {};
    // GL starts with a Q plane of all zeros, so a 1 in the last place shows that the plane was
    // set.
    glGetTexGenfv(GL_Q, GL_EYE_PLANE, plane);
    EXPECT_FLOAT_EQ(plane[3], 1.0f);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_FLOAT_EQ(device.ClearColour()[3], 1.0f);
    EXPECT_EQ(device.CheckErrors(), 0);
}

TEST_F(DeviceFixture, ScreenshotsAreBgraBottomUpAndNeverOverwrite)
{
    ASSERT_TRUE(initialised);
    device.AttachWindow(&window);
    FillRect(0, 0, 64, 48, 0, 0, 1); // blue
    FillRect(0, 0, 8, 4, 1, 0, 0);   // red bottom-left corner
    FillRect(60, 44, 4, 4, 0, 1, 0); // green top-right corner

    EXPECT_EQ(device.SaveScreenshot(), "screen0.tga");
    EXPECT_EQ(device.SaveScreenshot(), "screen1.tga");
    // With 0 free and 1 taken, the next two pictures must be 0 and then 2: the lowest free number
    // is used and no file is replaced.
    std::remove("screen0.tga");
    EXPECT_EQ(device.SaveScreenshot(), "screen0.tga");
    EXPECT_EQ(device.SaveScreenshot(), "screen2.tga");

    Vantor::TGA tga;
    ASSERT_TRUE(tga.Load("screen2.tga"));
    EXPECT_EQ(tga.GetHeader().imageType, 2);
    EXPECT_EQ(tga.GetHeader().descriptor, 0);
    ASSERT_EQ(tga.Width(), 64);
    ASSERT_EQ(tga.Height(), 48);
    ASSERT_EQ(tga.BytesPerPixel(), 4);
    auto pixel = [&](int x, int y)
    {
        // Rows are 64 pixels of 4 bytes and row 0 is the bottom one, so (63, 47) is the top-right
        // corner.
        const uint8_t* p = tga.Data() + (y * 64 + x) * 4;
        return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
    };
    // The reader hands out R, G, B, bottom row first.
    EXPECT_EQ(pixel(0, 0), "255,0,0");
    // Green is expected in the far corner; a picture stored upside down would have blue here.
    EXPECT_EQ(pixel(63, 47), "0,255,0");
    EXPECT_EQ(pixel(30, 20), "0,0,255");
    for (int i = 0; i < 3; ++i)
        std::remove(("screen" + std::to_string(i) + ".tga").c_str());
}

TEST_F(DeviceFixture, RequestedScreenshotIsTheFrameTheSwapShows)
{
    ASSERT_TRUE(initialised);
    device.AttachWindow(&window);
    // A clear alpha of 0 (as the title art leaves it) still gives an opaque picture.
    device.SetClearColour(1, 1, 0, 0);
    device.BeginFrame(GL_COLOR_BUFFER_BIT);
    device.RequestScreenshot();
    // The request alone writes nothing; the file appears in EndFrame.
    EXPECT_EQ(std::fopen("screen0.tga", "rb"), nullptr);
    device.EndFrame();
    EXPECT_NE(log.text.find("Screenshot screen0.tga\n"), std::string::npos);
    Vantor::TGA tga;
    ASSERT_TRUE(tga.Load("screen0.tga"));
    ASSERT_EQ(tga.Width(), 64);
    // Any pixel would do, as the whole frame was cleared to yellow; this one is (30, 20).
    const uint8_t* p = tga.Data() + (20 * 64 + 30) * 4;
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 255);
    EXPECT_EQ(p[2], 0);
    // Starts at the first alpha byte and steps by whole pixels, so all 64 x 48 alphas are checked.
    for (size_t i = 3; i < size_t(64) * 48 * 4; i += 4)
        ASSERT_EQ(tga.Data()[i], 255) << "alpha of pixel " << i / 4;
    // One request, one file.
    device.BeginFrame(GL_COLOR_BUFFER_BIT);
    device.EndFrame();
    // The request was used up by the first EndFrame, so a second frame leaves no second file.
    EXPECT_EQ(std::fopen("screen1.tga", "rb"), nullptr);
    std::remove("screen0.tga");
}

TEST_F(DeviceFixture, ErrorsMatricesAndFrameRate)
{
    ASSERT_TRUE(initialised);
    // Drivers may keep only the first of several errors; one is enough to see the line.
    glEnable(0x1234);
    EXPECT_EQ(device.CheckErrors(), 1);
    EXPECT_NE(log.text.find("Error: 1280 - invalid enumerant\n"), std::string::npos) << log.text;
    // Reading the error also cleared it.
    EXPECT_EQ(device.CheckErrors(), 0);

    Vantor::Matrix4 m = Vantor::Matrix4::Translation(1, 2, 3);
    for (int mode : {0, 1, 2})
    {
        device.LoadMatrix(m, mode);
        GLfloat read[16];
        glGetFloatv(mode == 0   ? GL_MODELVIEW_MATRIX
                    : mode == 1 ? GL_PROJECTION_MATRIX
                                : GL_TEXTURE_MATRIX,
                    read);
        // Matrices are stored by columns: elements 12 to 14 hold the translation 1, 2, 3.
        EXPECT_FLOAT_EQ(read[12], 1.0f) << mode;
        EXPECT_FLOAT_EQ(read[14], 3.0f) << mode;
    }
    glMatrixMode(GL_MODELVIEW);

    int64_t ms = 0;
    // The timer reads ms through the lambda at 1000 ticks a second, so the test moves time by
    // hand.
    Timer timer([&] { return ms; }, 1000);
    device.SetTimer(&timer);
    struct Step
    {
        int64_t at;
        // The frames at 0, 100, 500 and 999 make up the first second, so the one at 1000 shows 4.
        // Those at 1000 and 1500 make up the next, shown as 2 at 2100. Until a second is full the
        // old figure stays.
        int fps;
    } steps[] = {{0, 0}, {100, 0}, {500, 0}, {999, 0}, {1000, 4}, {1500, 4}, {2100, 2}, {2200, 2}};
    for (const Step& s : steps)
    {
        ms = s.at;
        device.BeginFrame(GL_COLOR_BUFFER_BIT);
        EXPECT_EQ(device.FramesPerSecond(), s.fps) << s.at;
    }
    // The timer is a local and the device outlives it, so the pointer must be taken back.
    device.SetTimer(nullptr);
}

TEST(RenderWindow, CloseRequestIsStickyAndCursorFollowsTheSetting)
{
    setenv("ZARNOK_MESSAGE_ANSWER", "yes", 1);
    RenderWindow window;
    ASSERT_TRUE(window.Create("close test", 40, 30, 32, false, -1));
    window.Show();
    EXPECT_FALSE(window.PumpMessages());

    SDL_Event event = {};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    // The event has to carry this window's id to be taken as its own close request.
    event.window.windowID = SDL_GetWindowID(window.Handle());
    SDL_PushEvent(&event);
    EXPECT_TRUE(window.PumpMessages());
    // The event was consumed by the first call; the window remembers the request.
    EXPECT_TRUE(window.PumpMessages());
    EXPECT_TRUE(window.IsCreated()); // the window stays: the game decides

    window.SetCursorVisible(false);
    EXPECT_FALSE(window.IsCursorVisible());
    window.SetCursorVisible(true);
    EXPECT_TRUE(window.IsCursorVisible());

    window.Release();
    // A second Release must do no harm.
    window.Release();
    EXPECT_FALSE(window.IsCreated());
}

// A window on the desktop can be resized; the size message reaches the window and the device
// gives the new size a matching viewport.
TEST_F(DeviceFixture, ResizedWindowGetsAMatchingViewport)
{
    ASSERT_TRUE(initialised);
    EXPECT_TRUE(SDL_GetWindowFlags(window.Handle()) & SDL_WINDOW_RESIZABLE);
    window.Show();
    SDL_SetWindowSize(window.Handle(), 96, 80);
    // The display answers the request with a size message; the pump hands it to the window.
    for (int i = 0; i < 100 && window.Width() != 96; ++i)
    {
        window.PumpMessages();
        SDL_Delay(10);
    }
    ASSERT_EQ(window.Width(), 96);
    ASSERT_EQ(window.Height(), 80);
    // Attaching again is what makes the device take over the new size.
    device.AttachWindow(&window);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 96);
    EXPECT_EQ(viewport[3], 80);
}

TEST(RenderWindow, AntialiasingZeroKeepsTheOrdinaryFormat)
{
    setenv("ZARNOK_MESSAGE_ANSWER", "yes", 1);
    RenderWindow window;
    ASSERT_TRUE(window.CreateMultisampled("samples test", 32, 32, 32, false, 0));
    EXPECT_EQ(window.Samples(), 0);
    // Starts at -1 so that a query that writes nothing cannot pass for 0.
    int buffers = -1;
    SDL_GL_GetAttribute(SDL_GL_MULTISAMPLEBUFFERS, &buffers);
    EXPECT_EQ(buffers, 0);
}

TEST(RenderWindow, UnsupportedFullScreenModeAsksForWindowedMode)
{
    // No display offers 1000 x 700 at 32 bits.
    ASSERT_FALSE(Vantor::IsDisplayModeSupported(1000, 700, 32));
    {
        // Declared first and so destroyed last: the answer has to be in place before Create asks
        // and stays until the window is gone.
        Answer no("no");
        LogCapture log;
        RenderWindow window;
        EXPECT_FALSE(window.Create("fallback test", 1000, 700, 32, true, -1));
        EXPECT_FALSE(window.IsCreated());
        EXPECT_NE(log.text.find("Use windowed mode instead?"), std::string::npos);
        EXPECT_NE(log.text.find("Program will now close."), std::string::npos);
    }
    {
        Answer yes("yes");
        LogCapture log;
        RenderWindow window;
        ASSERT_TRUE(window.CreateMultisampled("fallback test", 1000, 700, 32, true, 4));
        EXPECT_TRUE(window.IsFullscreen()); // the request is kept
        EXPECT_EQ(window.Width(), 1000);
        EXPECT_EQ(window.Height(), 700);
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window.Handle(), &w, &h);
        EXPECT_EQ(w, 1000);
        EXPECT_EQ(h, 700);
        // The multisampled re-creation does not ask a second time.
        size_t first = log.text.find("Use windowed mode instead?");
        ASSERT_NE(first, std::string::npos);
        // Looking from one character past the first question finds a second one if it was asked.
        EXPECT_EQ(log.text.find("Use windowed mode instead?", first + 1), std::string::npos);
        // A driver may give more samples than the 4 requested, so up to 8 are accepted.
        EXPECT_LE(window.Samples(), 4 * 2);
    }
    // The desktop mode itself is offered (a 24-bit display keeps 4 bytes per pixel: 32 bits).
    ASSERT_TRUE(Vantor::StartVideo());
    SDL_DisplayMode desktop;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    EXPECT_TRUE(Vantor::IsDisplayModeSupported(desktop.w, desktop.h, 32));
    // The size alone is not enough: the colour depth has to match as well.
    EXPECT_FALSE(Vantor::IsDisplayModeSupported(desktop.w, desktop.h, 16));
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(RenderDevice, WithoutAWindowSetsUpOnATemporaryOne)
{
    setenv("ZARNOK_MESSAGE_ANSWER", "yes", 1);
    LogCapture log;
    RenderDevice device;
    EXPECT_TRUE(device.Initialise(nullptr)) << log.text;
    // The temporary window is not kept, though the log shows that the extension checks ran on it.
    EXPECT_EQ(device.Window(), nullptr);
    EXPECT_NE(log.text.find("Multitexture\t\t\t[OK]\n"), std::string::npos) << log.text;
    // Nothing to draw on: a screenshot writes nothing.
    EXPECT_EQ(device.SaveScreenshot(), "");
}
