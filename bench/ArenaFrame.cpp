// bench_arena_frame [level] [frames]
// The cost of drawing a round: the viewer's composed arena (a shipped level, six animated
// figures, crates, bombs and a chain of flames) against an empty clear-and-swap frame, both at
// 1024 x 768 in the same window and run, without vsync. Prints
//   arena_frame_1024x768: arena=<ms> ms empty=<ms> ms ratio=<arena/empty>
//   gl_calls_per_frame: arena=<n> empty=<n>
// Each frame ends with glFinish, so a frame's time is the time the renderer needed for it.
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
#include <unistd.h>
#include <vector>

namespace
{
const int kW = 1024, kH = 768;

// Median milliseconds of `frames` frames after a few to warm the caches.
template <typename Draw> double FrameMs(SDL_Window* window, int frames, Draw draw)
{
    for (int i = 0; i < 5; ++i)
    {
        draw();
        SDL_GL_SwapWindow(window);
        glFinish();
    }
    std::vector<double> ms;
    for (int i = 0; i < frames; ++i)
    {
        auto t0 = std::chrono::steady_clock::now();
        draw();
        SDL_GL_SwapWindow(window);
        glFinish();
        auto t1 = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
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

    double emptyMs = FrameMs(window, frames, empty);
    double arenaMs = FrameMs(window, frames, full);
    long emptyCalls = CallsOfOneFrame(empty);
    long arenaCalls = CallsOfOneFrame(full);
    std::printf("arena_frame_1024x768: arena=%.2f ms empty=%.2f ms ratio=%.2f\n", arenaMs, emptyMs,
                emptyMs > 0 ? arenaMs / emptyMs : 0.0);
    std::printf("gl_calls_per_frame: arena=%ld empty=%ld (level %s, %d triangles, %d frames each)\n",
                arenaCalls, emptyCalls, level.c_str(), triangles, frames);
    arena.reset();
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
