// bench_arena_frame [level] [frames]
// The cost of drawing a round: the viewer's composed arena (a shipped level, six animated
// figures, crates, bombs and a chain of flames) against an empty clear-and-swap frame, both at
// 1024 x 768 in the same window and run, without vsync. Prints
//   arena_frame_1024x768: arena=<ms> ms empty=<ms> ms ratio=<arena/empty>
//   gl_calls_per_frame: arena=<n> empty=<n>
//   cpu_ms_per_frame: arena=<ms> empty=<ms>
//   main_thread_ms_per_frame: arena=<ms> empty=<ms>
// Processor time over all threads is what a frame costs the machine; the drawing thread's share
// cannot be spread over the renderer's threads and bounds the frame time from below.
// ARENA_WITHOUT=<mesh file names> leaves those models out (the scenery is the level's
// "scenery_<level>.mdl"), ARENA_NO_FIGURES=1 the figures, to see what each costs.
// Each frame ends with glFinish, so a frame's time is the time the renderer needed for it; the
// figures are medians over the frames.
// Run it under a display (Xvfb with the software renderer on these machines).
#define ZARNOK_GL_COUNTER_IMPLEMENTATION
#include "tests/support/GLCallCounter.h"
#include "tools/viewer/ContentScene.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace
{
const int kW = 1024, kH = 768;

double CpuMs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

struct FrameCost
{
    double wallMs = 0;
    double cpuMs = 0;  // every thread of the process, the renderer's included
    double mainMs = 0; // the drawing thread alone: the renderer's vertex work runs there
};

// One frame: drawn, swapped and finished.
template <typename Draw> FrameCost OneFrame(SDL_Window* window, Draw draw)
{
    double cpu0 = CpuMs(CLOCK_PROCESS_CPUTIME_ID), main0 = CpuMs(CLOCK_THREAD_CPUTIME_ID);
    auto t0 = std::chrono::steady_clock::now();
    draw();
    SDL_GL_SwapWindow(window);
    glFinish();
    auto t1 = std::chrono::steady_clock::now();
    return {std::chrono::duration<double, std::milli>(t1 - t0).count(),
            CpuMs(CLOCK_PROCESS_CPUTIME_ID) - cpu0, CpuMs(CLOCK_THREAD_CPUTIME_ID) - main0};
}

double Median(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// What the renderer did for one frame, by its pipeline statistics (where it counts them): vertices
// shaded, primitives set up and fragments shaded. Empty when the driver has no such queries.
template <typename Draw> std::string StatisticsOfOneFrame(Draw draw)
{
    using Gen = void (*)(GLsizei, GLuint*);
    using Begin = void (*)(GLenum, GLuint);
    using End = void (*)(GLenum);
    using Get = void (*)(GLuint, GLenum, GLuint*);
    auto gen = reinterpret_cast<Gen>(SDL_GL_GetProcAddress("glGenQueries"));
    auto begin = reinterpret_cast<Begin>(SDL_GL_GetProcAddress("glBeginQuery"));
    auto end = reinterpret_cast<End>(SDL_GL_GetProcAddress("glEndQuery"));
    auto get = reinterpret_cast<Get>(SDL_GL_GetProcAddress("glGetQueryObjectuiv"));
    if (!SDL_GL_ExtensionSupported("GL_ARB_pipeline_statistics_query") || !gen || !begin || !end || !get)
        return std::string();
    // One query of each kind at a time may be active; all of them cover the same frame.
    const struct
    {
        GLenum target;
        const char* name;
    } kinds[] = {{0x82EE, "vertices_submitted"},       {0x82F0, "vertex_shader_invocations"},
                 {0x82EF, "primitives_submitted"},     {0x82F6, "clipping_input"},
                 {0x82F7, "clipping_output"},          {0x82F4, "fragment_shader_invocations"},
                 {GL_SAMPLES_PASSED, "samples_passed"}};
    GLuint ids[7] = {};
    gen(7, ids);
    for (int i = 0; i < 7; ++i)
        begin(kinds[i].target, ids[i]);
    draw();
    for (int i = 0; i < 7; ++i)
        end(kinds[i].target);
    glFinish();
    std::string line;
    for (int i = 0; i < 7; ++i)
    {
        GLuint v = 0;
        get(ids[i], 0x8866 /* GL_QUERY_RESULT */, &v);
        line += std::string(" ") + kinds[i].name + "=" + std::to_string(v);
    }
    return line;
}

template <typename Draw> long CallsOfOneFrame(Draw draw)
{
    GLCallCounter::Reset();
    draw();
    return GLCallCounter::Total();
}
} // namespace

int main(int argc, char** argv)
{
    std::string level = argc > 1 ? argv[1] : "classic";
    int frames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 40;
    if (chdir(ZARNOK_RUN_DIR) != 0)
    {
        std::fprintf(stderr, "cannot enter %s\n", ZARNOK_RUN_DIR);
        return 1;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
    {
        std::fprintf(stderr, "no video: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_Window* window = SDL_CreateWindow("zarnok arena benchmark", 0, 0, kW, kH, SDL_WINDOW_OPENGL);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context)
    {
        std::fprintf(stderr, "no GL context: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetSwapInterval(0);
    Vantor::gl::LoadFunctions();
    GLCallCounter::Install();
    glViewport(0, 0, kW, kH);
    glEnable(GL_DEPTH_TEST);

    std::unique_ptr<ContentView::Arena> arena = ContentView::ComposeArena(level);
    if (!arena)
    {
        std::fprintf(stderr, "no level %s\n", level.c_str());
        return 1;
    }
    if (const char* without = std::getenv("ARENA_WITHOUT"))
    {
        const std::string list = std::string(",") + without + ",";
        for (Vantor::Mesh* m : arena->meshes)
        {
            const std::string& path = m->Geometry()->name;
            const std::string file = path.substr(path.rfind('/') + 1);
            if (list.find("," + file + ",") != std::string::npos)
                arena->layer.Remove(m);
        }
    }
    if (std::getenv("ARENA_NO_FIGURES"))
        for (auto& f : arena->figures)
            arena->layer.Remove(f->mesh);
    auto empty = [&]
    {
        glClearColor(arena->background[0], arena->background[1], arena->background[2], 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    };
    int triangles = 0;
    auto full = [&]
    {
        empty();
        triangles = arena->layer.Draw();
    };

    // The two kinds of frame take turns, so a machine whose load changes during the run slows
    // both alike and the ratio holds; the first few of each warm the caches.
    std::vector<double> emptyTimes, arenaTimes, emptyCpu, arenaCpu, emptyMain, arenaMain;
    for (int i = 0; i < frames + 5; ++i)
    {
        FrameCost e = OneFrame(window, empty);
        FrameCost a = OneFrame(window, full);
        if (i >= 5)
        {
            emptyTimes.push_back(e.wallMs);
            arenaTimes.push_back(a.wallMs);
            emptyCpu.push_back(e.cpuMs);
            arenaCpu.push_back(a.cpuMs);
            emptyMain.push_back(e.mainMs);
            arenaMain.push_back(a.mainMs);
        }
    }
    double emptyMs = Median(emptyTimes);
    double arenaMs = Median(arenaTimes);
    long emptyCalls = CallsOfOneFrame(empty);
    long arenaCalls = CallsOfOneFrame(full);
    std::printf("arena_frame_1024x768: arena=%.2f ms empty=%.2f ms ratio=%.2f\n", arenaMs, emptyMs,
                emptyMs > 0 ? arenaMs / emptyMs : 0.0);
    std::printf("gl_calls_per_frame: arena=%ld empty=%ld (level %s, %d triangles, %d frames each)\n",
                arenaCalls, emptyCalls, level.c_str(), triangles, frames);
    if (std::getenv("ARENA_GL_CALLS"))
    {
        CallsOfOneFrame(full);
        std::printf("gl_calls_by_name:");
        for (const auto& [name, count] : GLCallCounter::Breakdown())
            std::printf(" %s=%ld", name, count);
        std::printf("\n");
    }
    if (std::getenv("ARENA_STATISTICS"))
        std::printf("pipeline_statistics:%s\n", StatisticsOfOneFrame(full).c_str());
    // Processor time varies less than the wall-clock time on a loaded machine.
    std::printf("cpu_ms_per_frame: arena=%.2f empty=%.2f\n", Median(arenaCpu), Median(emptyCpu));
    std::printf("main_thread_ms_per_frame: arena=%.2f empty=%.2f\n", Median(arenaMain), Median(emptyMain));
    arena.reset();
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
