#include "core/Log.h"
#include "core/Timer.h"
#include "engine/render/Effect.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Texture.h"
#include "game/GameBase.h"
#include "game/ZarnokGame.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
// A fake clock in milliseconds for the frame's timer.
struct FakeClock
{
    int64_t ms = 0;
    Timer* MakeTimer()
    {
        Timer* t = new Timer([this] { return ms; }, 1000);
        t->SetRate(1, 60);
        return t;
    }
};

// Runs the real main loop over a script of frame durations and records each pass.
class LoopGame : public GameBase<LoopGame>
{
public:
    struct Pass
    {
        int updates = 0;
        int ticks = 0;
    };

    bool Update() override
    {
        ++current.updates;
        ++totalUpdates;
        return totalUpdates != stopAtUpdate;
    }
    void Tick() override { ++current.ticks; }
    void Render() override
    {
        passes.push_back(current);
        current = Pass();
        size_t i = passes.size() - 1;
        clock->ms += i < frameMs.size() ? frameMs[i] : 1000;
        // A loop that never ends would hang the test: stop it from here.
        if (passes.size() > 100)
            stopAtUpdate = totalUpdates + 1;
    }
    void Shutdown() override { ++shutdowns; }

    FakeClock* clock = nullptr;
    std::vector<int64_t> frameMs;
    std::vector<Pass> passes;
    Pass current;
    int totalUpdates = 0;
    int stopAtUpdate = -1;
    int shutdowns = 0;
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

struct LogCapture
{
    LogCapture()
    {
        SetLogSink([this](const std::string& line) { text += line; });
    }
    ~LogCapture() { SetLogSink(nullptr); }
    std::string text;
};

// A game without window or devices: the update runs its match flow on the fake clock.
struct HeadlessGame : ::testing::Test
{
    void SetUp() override { SetTimer(clock.MakeTimer()); }
    void TearDown() override { SetTimer(nullptr); }
    FakeClock clock;
    ZarnokGame game;
};
} // namespace

TEST(MainLoop, UpdatesFollowChannelZeroAndRenderingIsFree)
{
    FakeClock clock;
    SetTimer(clock.MakeTimer());
    LoopGame game;
    game.clock = &clock;
    // Frame lengths in ms after each render.
    game.frameMs = {200, 10, 10, 14, 1000};
    game.stopAtUpdate = 6 + 1 + 30 - 3;
    game.Run();

    struct Expected
    {
        int updates;
        int ticks;
    } expected[] = {
        {0, 0},   // the first pass starts where the clock was started
        {6, 12},  // a 0.2 s frame: six updates in a row
        {0, 0},   // 10 ms: nothing to update, still one render
        {0, 1},   // 220 ms: channel 1 completes its 13th sixtieth
        {1, 1},   // 234 ms: the seventh 1/30 s is complete (at 233.3 ms)
        {27, 60}, // the update that returns false ends the updates of its pass; ticks and render go on
    };
    ASSERT_EQ(game.passes.size(), std::size(expected));
    for (size_t i = 0; i < game.passes.size(); ++i)
    {
        EXPECT_EQ(game.passes[i].updates, expected[i].updates) << "pass " << i;
        EXPECT_EQ(game.passes[i].ticks, expected[i].ticks) << "pass " << i;
    }
    EXPECT_EQ(game.shutdowns, 1);
    SetTimer(nullptr);
}

TEST(Settings, FirstRunWritesTheDefaultsInTheirOrder)
{
    std::remove("first.ini");
    ZarnokGame game;
    VideoSettings video = game.ReadSettings("first.ini");
    EXPECT_EQ(video.width, 1024);
    EXPECT_EQ(video.height, 768);
    EXPECT_TRUE(video.fullscreen);
    EXPECT_EQ(video.antialiasing, 2);
    EXPECT_EQ(game.RoundsPerMap(), 3);
    EXPECT_EQ(game.TimeLimit(), 10);
    EXPECT_TRUE(game.AiCanWin());
    EXPECT_TRUE(game.AiInStats());
    game.Settings().SetString("gameoptions", "gameMode", "Deathmatch");
    ASSERT_TRUE(game.Settings().Save("first.ini"));
    EXPECT_EQ(ReadFile("first.ini"),
              "[network]\nresendtime = 10\nresendpacketcount = 3\nservername = Unnamed\n"
              "clientname = Unnamed\n\n[video]\nwidth = 1024\nheight = 768\n"
              "fullscreen = 1\nantialiasing = 2\n\n[gameoptions]\nroundsPerMap = 3\n"
              "timeLimit = 10\naiCanWin = 1\naiInStats = 1\ngameMode = Deathmatch\n\n");

    // The setters change the running game and the document together.
    game.SetTimeLimit(4);
    game.SetClientName("Ann");
    EXPECT_EQ(game.TimeLimit(), 4);
    EXPECT_EQ(game.Settings().GetString("gameoptions", "timeLimit"), "4");
    EXPECT_EQ(game.GetClientName(), "Ann");
    EXPECT_EQ(game.Settings().GetString("network", "clientname"), "Ann");
}

TEST(Settings, AnExistingFileIsReadAsItStandsAndBadVideoValuesFallBack)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        VideoSettings video;
        int timeLimit;
        bool logsFallback;
    } cases[] = {
        {"stored",
         "[video]\nwidth = 800\nheight = 600\nfullscreen = 0\nantialiasing = 4\n\n[gameoptions]\n"
         "timeLimit = 3\n",
         {800, 600, false, 4},
         3,
         false},
        // A file without the video keys would ask for a 0 x 0 window.
        {"no video", "[gameoptions]\nroundsPerMap = 2\n", {1024, 768, false, 0}, 0, true},
        {"garbled",
         "[video\nwidth=1e9\n\xff\xfe\x00\x01[video]\nwidth = 99999999\nheight = -5\nantialiasing = -3\n",
         {1024, 768, false, 0},
         0,
         true},
        // Antialiasing above 16 is left to the window's halving cascade.
        {"many samples",
         "[video]\nwidth = 800\nheight = 600\nantialiasing = 32\n",
         {800, 600, false, 32},
         0,
         false},
        // A round's end in milliseconds would overflow an int.
        {"huge time limit",
         "[video]\nwidth = 800\nheight = 600\n[gameoptions]\ntimeLimit = 99999999\nroundsPerMap = 7\n",
         {800, 600, false, 0},
         1000,
         true},
        {"negative time limit",
         "[video]\nwidth = 800\nheight = 600\n[gameoptions]\ntimeLimit = -4\n",
         {800, 600, false, 0},
         0,
         true},
        {"binary",
         std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x04\0", 20) + std::string(300, '\x7f'),
         {1024, 768, false, 0},
         0,
         true},
    };
    for (const Case& c : cases)
    {
        WriteFile("case.ini", c.bytes);
        LogCapture log;
        ZarnokGame game;
        VideoSettings video = game.ReadSettings("case.ini");
        EXPECT_EQ(video.width, c.video.width) << c.name;
        EXPECT_EQ(video.height, c.video.height) << c.name;
        EXPECT_EQ(video.fullscreen, c.video.fullscreen) << c.name;
        EXPECT_EQ(video.antialiasing, c.video.antialiasing) << c.name;
        EXPECT_EQ(game.TimeLimit(), c.timeLimit) << c.name;
        EXPECT_GE(game.RoundsPerMap(), 0) << c.name;
        EXPECT_LE(game.RoundsPerMap(), 1000) << c.name;
        EXPECT_EQ(log.text.find("is not usable") != std::string::npos, c.logsFallback) << c.name << log.text;
        // An existing file never gets the first-run defaults.
        EXPECT_EQ(game.Settings().GetString("network", "resendtime"), "") << c.name;
    }
}

TEST(Frame, RoundClockText)
{
    struct Case
    {
        int ms;
        const char* text;
    } cases[] = {{545000, "09:05"}, {600000, "10:00"},  {0, "00:00"},       {59999, "00:59"},
                 {61000, "01:01"},  {3599000, "59:59"}, {6000000, "100:00"}};
    for (const Case& c : cases)
        EXPECT_EQ(ZarnokGame::FormatRoundClock(c.ms), c.text) << c.ms;
}

// A window of any shape shows the board undistorted and whole: the aspect is the window's, and a
// window narrower than 4:3 opens the vertical angle until the board's width fits again.
TEST(Frame, ViewFollowsTheWindowsShape)
{
    struct Case
    {
        int w, h;
        float fov, aspect;
    };
    const Case cases[] = {{1024, 768, 20.0f, 1.3333f},
                          {1600, 600, 20.0f, 2.6667f},
                          {800, 1200, 38.76f, 0.6667f},
                          {0, 0, 20.0f, 1.33f}};
    for (const Case& c : cases)
    {
        float fov = 0.0f, aspect = 0.0f;
        ZarnokGame::ViewForWindow(c.w, c.h, 20.0f, fov, aspect);
        EXPECT_NEAR(aspect, c.aspect, 0.001f) << c.w << "x" << c.h;
        EXPECT_NEAR(fov, c.fov, 0.1f) << c.w << "x" << c.h;
        // What matters on screen: the horizontal angle never gets narrower than the 4:3 view's.
        float half = std::atan(std::tan(fov * 3.14159265f / 360.0f) * aspect);
        EXPECT_GE(half, std::atan(std::tan(20.0f * 3.14159265f / 360.0f) * 1.33f) - 1e-4f);
    }
}

TEST_F(HeadlessGame, ATimeLimitOfZeroEndsTheRoundOneMillisecondLater)
{
    game.SetTimeLimit(0);
    game.StartMatch();
    EXPECT_EQ(game.GetState(), Playing);
    game.Update();
    EXPECT_EQ(game.GetState(), Playing);
    clock.ms = 1;
    game.Update();
    EXPECT_EQ(game.GetState(), Results);
    EXPECT_EQ(game.PendingCommand(), CommandNone);
}

TEST_F(HeadlessGame, PausedTimeDoesNotCountAgainstTheRound)
{
    game.SetTimeLimit(10);
    game.StartMatch();
    game.Update();
    game.Pause();
    clock.ms = 120000; // two minutes on the pause page
    game.Update();
    EXPECT_EQ(game.GetState(), Paused);
    game.Resume();
    clock.ms = 120000 + 600000 - 1;
    game.Update();
    EXPECT_EQ(game.GetState(), Playing);
    clock.ms = 120000 + 600000 + 1;
    game.Update();
    EXPECT_EQ(game.GetState(), Results);
}

TEST_F(HeadlessGame, OnlyTheLaterOfTwoRequestsRuns)
{
    game.SetTimeLimit(10);
    game.StartMatch();
    game.Pause();
    game.RoundOver();
    game.RequestResume(false);
    EXPECT_EQ(game.PendingCommand(), CommandResume);
    game.Update();
    EXPECT_EQ(game.GetState(), Playing);
    EXPECT_EQ(game.PendingCommand(), CommandNone);

    game.RequestEndMatch();
    game.Update();
    EXPECT_EQ(game.GetState(), MatchOver);
}

TEST(Frame, CommandLineNamesTheDataDirectory)
{
    struct PathGame : GameBase<PathGame>
    {
    };
    for (const char* dir : {"no-such-data", "."})
    {
        LogCapture log;
        PathGame game;
        char program[] = "zarnok";
        std::string arg = dir;
        char* argv[] = {program, arg.data(), nullptr};
        ASSERT_TRUE(game.Init(2, argv));
        std::string expected = std::string(dir) + "/";
        EXPECT_EQ(game.DataPath(), expected);
        EXPECT_EQ(Vantor::TextureRoot(), expected);
        EXPECT_EQ(Vantor::MeshRoot(), expected);
        EXPECT_EQ(Vantor::EffectCache().Root(), expected);
        EXPECT_EQ(Vantor::MaterialCache().Root(), expected);
        EXPECT_EQ(log.text.find("Data directory " + expected + " not found\n") != std::string::npos,
                  std::string(dir) != ".")
            << log.text;
        ASSERT_NE(GetTimer(), nullptr);
        EXPECT_NE(Vantor::GetInputSystem(), nullptr);
        EXPECT_NE(Vantor::GetRenderDevice(), nullptr);
        Vantor::DestroyInputSystem();
        game.Shutdown();
        EXPECT_EQ(GetTimer(), nullptr);
        EXPECT_EQ(Vantor::GetRenderDevice(), nullptr);
    }
    Vantor::SetTextureRoot("data/");
    Vantor::SetMeshRoot("data/");
    Vantor::EffectCache().SetRoot("data/");
    Vantor::MaterialCache().SetRoot("data/");

    // Without an argument everything keeps "data/".
    struct PlainGame : GameBase<PlainGame>
    {
    };
    PlainGame plain;
    char program[] = "zarnok";
    char* argv[] = {program, nullptr};
    struct stat info;
    bool haveData = stat("data", &info) == 0 && S_ISDIR(info.st_mode);
    LogCapture log;
    ASSERT_TRUE(plain.Init(1, argv));
    EXPECT_EQ(log.text.find("Data directory data/ not found\n") != std::string::npos, !haveData) << log.text;
    EXPECT_EQ(plain.DataPath(), "data/");
    EXPECT_EQ(Vantor::TextureRoot(), "data/");
    Vantor::DestroyInputSystem();
    plain.Shutdown();
}

TEST_F(HeadlessGame, EscapeEndsTheProgramOnTheMainMenuAndPausesAMatch)
{
    Vantor::InputSystem* input = Vantor::CreateInputSystem();
    Vantor::InputSnapshot escape;
    escape.keys[1] = 0x80;
    const Vantor::InputSnapshot none;
    Menu& menu = game.GetMenu();

    menu.SetPage(Menu::PageMain);
    input->ApplySnapshot(escape);
    EXPECT_FALSE(game.Update());

    menu.SetPage(Menu::PageNone);
    game.SetTimeLimit(10);
    game.StartMatch();
    input->ApplySnapshot(none);
    EXPECT_TRUE(game.Update());
    input->ApplySnapshot(escape);
    EXPECT_TRUE(game.Update());
    EXPECT_EQ(game.GetState(), Paused);
    EXPECT_EQ(menu.Page(), Menu::PagePause);
    // Held: one press, one pause; resuming while it is held does not pause again.
    game.RequestResume(false);
    EXPECT_EQ(menu.Page(), Menu::PageNone);
    EXPECT_TRUE(game.Update());
    EXPECT_TRUE(game.Update());
    EXPECT_EQ(game.GetState(), Playing);
    // Escape on the pause page does not end the program.
    game.Pause();
    input->ApplySnapshot(none);
    game.Update();
    input->ApplySnapshot(escape);
    EXPECT_TRUE(game.Update());
    Vantor::DestroyInputSystem();
}
