// bench_game_frame [level] [seconds]
// The game's own frame: the real program's frame (ZarnokGame::Render) while six computer
// players play rounds of the level (alone in the rotation, so a round that ends early restarts
// it) in a 1024 x 768 window without vsync, against the same frame with only the scene (the
// board, figures, bombs and effects, no clock text, chat or menu), at the game's default
// antialiasing (2) and with it off (0), each setting in a fresh process. Prints per setting
//   game_frame_1024x768: antialiasing=<n> (<samples> samples) frame=<ms> ms scene=<ms> ms (...)
//   gl_calls_per_frame: frame=<n> scene=<n>
//   cpu_ms_per_frame: frame=<ms> scene=<ms>
//   main_thread_ms_per_frame: frame=<ms> scene=<ms>
//   played_fps: antialiasing=<n> counter=<fps> swaps=<fps>
// Medians over the frames drawn after the first second of play (bombs, flames and pickups are
// about by then). The last line is the game's main loop as it runs for a player (steps and
// frames, nothing timed in between) for `seconds` more: the render device's own frames-a-second
// counter (the median of its completed seconds) and the swaps the benchmark counted.
// GAME_ANTIALIASING=<n> measures that setting alone. GAME_GL_CALLS=1 adds the full frame's GL
// calls by entry point, GAME_STATISTICS=1 the renderer's pipeline statistics of the scene as the
// run ends. Runs in a scratch folder (its settings.ini and system.log) that sees the runnable
// folder's data; run it under a display (Xvfb with the software renderer on these machines).
#define ZARNOK_GL_COUNTER_IMPLEMENTATION
#include "bench/PipelineStatistics.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/RenderLayer.h"
#include "engine/render/RenderWindow.h"
#include "game/Scene.h"
#include "game/ZarnokGame.h"
#include "tests/support/GLCallCounter.h"
#include "tests/support/TempFolder.h"

#include <SDL2/SDL_opengl.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace
{
double CpuMs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

struct Costs
{
    std::vector<double> wall, cpu, main;
    void Add(double w, double c, double m)
    {
        wall.push_back(w);
        cpu.push_back(c);
        main.push_back(m);
    }
};

double Median(std::vector<double> ms)
{
    if (ms.empty())
        return 0;
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// Times one frame; the swap inside waits for the renderer, glFinish makes sure.
template <typename Draw> void Time(Costs& costs, Draw draw)
{
    double cpu0 = CpuMs(CLOCK_PROCESS_CPUTIME_ID), main0 = CpuMs(CLOCK_THREAD_CPUTIME_ID);
    auto t0 = std::chrono::steady_clock::now();
    draw();
    glFinish();
    auto t1 = std::chrono::steady_clock::now();
    costs.Add(std::chrono::duration<double, std::milli>(t1 - t0).count(),
              CpuMs(CLOCK_PROCESS_CPUTIME_ID) - cpu0, CpuMs(CLOCK_THREAD_CPUTIME_ID) - main0);
}

int Measure(const std::string& level, double seconds, int antialiasing, FILE* out)
{
    // Declared before the game, so it goes (with the settings and log the game writes as it
    // ends) after the game.
    TempFolder scratch("game-frame");
    const char* folder = scratch.Path().c_str();
    if (!scratch.Ok() || chdir(folder) != 0)
    {
        std::fprintf(stderr, "cannot make a scratch folder\n");
        return 1;
    }
    if (symlink(ZARNOK_RUN_DIR "/data", "data") != 0)
    {
        std::fprintf(stderr, "cannot link %s/data\n", ZARNOK_RUN_DIR);
        return 1;
    }
    if (FILE* f = std::fopen("settings.ini", "w"))
    {
        std::fprintf(f, "[video]\nwidth = 1024\nheight = 768\nfullscreen = 0\nantialiasing = %d\n",
                     antialiasing);
        std::fclose(f);
    }
    setenv("ZARNOK_NO_VSYNC", "1", 1);
    std::string limit = "30";
    std::vector<std::string> args = {"zarnok", "--level", level, "--levels", level, "--time-limit", limit};
    for (int slot = 1; slot <= 6; ++slot)
    {
        args.push_back("--slot" + std::to_string(slot));
        args.push_back("AI");
    }
    std::vector<char*> argp;
    for (std::string& a : args)
        argp.push_back(a.data());
    argp.push_back(nullptr);

    auto game = std::make_unique<ZarnokGame>();
    if (!game->Init(static_cast<int>(args.size()), argp.data()) || !Vantor::GetRenderDevice())
    {
        std::fprintf(out, "the game did not start a windowed match; its system.log:\n");
        if (FILE* log = std::fopen("system.log", "r"))
        {
            char line[512];
            while (std::fgets(line, sizeof line, log))
                std::fputs(line, out);
            std::fclose(log);
        }
        return 1;
    }
    GLCallCounter::Install();

    Costs frames, scenes;
    long frameCalls = 0, sceneCalls = 0;
    std::vector<std::pair<const char*, long>> breakdown;
    int triangles = 0;
    Timer* timer = GetTimer();
    auto start = std::chrono::steady_clock::now();
    bool running = true;
    for (int pass = 0; running && timer; ++pass)
    {
        // As the main loop does: the steps that are due, then one frame.
        timer->Update();
        for (int done = 0; running && done < timer->GetNewTicks(0); ++done)
            running = game->Update();
        const double played = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (played > seconds)
            break;
        const bool counted = played > 1.0;
        // The two kinds of frame take turns, so load changes slow both alike.
        if (pass % 2 == 0)
        {
            GLCallCounter::Reset();
            Time(frames, [&] { game->Render(); });
            if (counted)
            {
                frameCalls = GLCallCounter::Total();
                breakdown = GLCallCounter::Breakdown();
            }
            else
            {
                frames = Costs();
            }
        }
        else
        {
            Vantor::RenderDevice* device = Vantor::GetRenderDevice();
            GLCallCounter::Reset();
            int drawn = 0;
            Time(scenes,
                 [&]
                 {
                     device->BeginFrame(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
                     for (int i = 0; i < GetScene()->LayerCount(); ++i)
                         drawn += GetScene()->Layer(i)->Draw();
                     device->EndFrame();
                 });
            if (counted)
            {
                sceneCalls = GLCallCounter::Total();
                triangles = drawn;
            }
            else
            {
                scenes = Costs();
            }
        }
    }
    Vantor::RenderWindow* window = game->Window();
    std::fprintf(
        out,
        "game_frame_1024x768: antialiasing=%d (%d samples) frame=%.2f ms scene=%.2f ms (level %s, %d "
        "triangles, %zu frames each)\n",
        antialiasing, window ? window->Samples() : 0, Median(frames.wall), Median(scenes.wall), level.c_str(),
        triangles, frames.wall.size());
    std::fprintf(out, "gl_calls_per_frame: frame=%ld scene=%ld\n", frameCalls, sceneCalls);
    if (std::getenv("GAME_GL_CALLS"))
    {
        std::fprintf(out, "gl_calls_by_name:");
        for (const auto& [name, count] : breakdown)
            std::fprintf(out, " %s=%ld", name, count);
        std::fprintf(out, "\n");
    }
    if (std::getenv("GAME_STATISTICS"))
    {
        const std::string statistics = StatisticsOfOneFrame(
            [&]
            {
                Vantor::GetRenderDevice()->BeginFrame(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                for (int i = 0; i < GetScene()->LayerCount(); ++i)
                    GetScene()->Layer(i)->Draw();
            });
        std::fprintf(out, "pipeline_statistics:%s\n", statistics.c_str());
    }
    std::fprintf(out, "cpu_ms_per_frame: frame=%.2f scene=%.2f\n", Median(frames.cpu), Median(scenes.cpu));
    std::fprintf(out, "main_thread_ms_per_frame: frame=%.2f scene=%.2f\n", Median(frames.main),
                 Median(scenes.main));
    std::fflush(out);

    // As a player gets it: the main loop's passes, counted by the device and by the swaps.
    GLCallCounter::Reset();
    std::vector<double> counted;
    long swaps = 0;
    const auto playStart = std::chrono::steady_clock::now();
    double nextSample = 1.5, played = 0;
    while (running &&
           (played = std::chrono::duration<double>(std::chrono::steady_clock::now() - playStart).count()) <
               seconds)
    {
        timer->Update();
        for (int done = 0; running && done < timer->GetNewTicks(0); ++done)
            running = game->Update();
        for (int i = 0; i < timer->GetNewTicks(1); ++i)
            game->Tick();
        game->Render();
        if (played > 1.0)
            ++swaps;
        if (played > nextSample)
        {
            counted.push_back(Vantor::GetRenderDevice()->FramesPerSecond());
            nextSample += 1.0;
        }
    }
    std::fprintf(out, "played_fps: antialiasing=%d counter=%.0f swaps=%.1f\n", antialiasing, Median(counted),
                 played > 1.0 ? swaps / (played - 1.0) : 0.0);
    // The scene from its kept board against the scene drawn in full, at the same moment.
    if (Scene* scene = GetScene())
    {
        Vantor::RenderWindow* w = game->Window();
        const int width = w ? w->Width() : 0, height = w ? w->Height() : 0;
        auto grab = [&](bool keep)
        {
            scene->SetKeepStill(keep);
            Vantor::GetRenderDevice()->BeginFrame(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT |
                                                  GL_STENCIL_BUFFER_BIT);
            scene->Render();
            std::vector<unsigned char> p(size_t(width) * height * 4);
            glReadBuffer(GL_BACK);
            glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
            Vantor::GetRenderDevice()->EndFrame();
            return p;
        };
        const std::vector<unsigned char> full = grab(false), kept = grab(true);
        long differing = 0;
        for (size_t i = 0; i + 3 < full.size(); i += 4)
            differing += full[i] != kept[i] || full[i + 1] != kept[i + 1] || full[i + 2] != kept[i + 2];
        std::fprintf(out, "kept_board: redraws=%d differing_pixels=%ld\n", scene->StillRedraws(), differing);
    }
    std::fflush(out);
    game->Shutdown();
    game.reset();
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    const std::string level = argc > 1 ? argv[1] : "classic";
    const double seconds = argc > 2 ? std::max(2.0, std::atof(argv[2])) : 6.0;
    std::vector<int> settings = {2, 0};
    if (const char* only = std::getenv("GAME_ANTIALIASING"))
        settings = {std::atoi(only)};
    std::fflush(stdout);
    int status = 0;
    for (int antialiasing : settings)
    {
        // A fresh process per setting: the window's pixel format is chosen once, at start-up.
        const pid_t child = fork();
        if (child == 0)
        {
            // The board and the actors talk on standard output: keep it for the figures.
            FILE* out = fdopen(dup(1), "w");
            if (!freopen("/dev/null", "w", stdout))
                _exit(1);
            _exit(Measure(level, seconds, antialiasing, out));
        }
        int result = 1;
        if (child < 0 || waitpid(child, &result, 0) != child || !WIFEXITED(result) ||
            WEXITSTATUS(result) != 0)
            status = 1;
    }
    return status;
}
