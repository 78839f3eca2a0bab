// bench_arena_frame [level] [frames]
// The cost of drawing a round: the viewer's composed arena (a shipped level, six animated
// figures, crates, bombs and a chain of flames) against an empty clear-and-swap frame, both at
// 1024 x 768 in the same window and run, without vsync. Prints
//   arena_frame_1024x768: arena=<ms> ms empty=<ms> ms ratio=<arena/empty>
//   gl_calls_per_frame: arena=<n> empty=<n>
//   cpu_ms_per_frame: arena=<ms> empty=<ms>
//   main_thread_ms_per_frame: arena=<ms> empty=<ms>
//   reference_frame_1024x768: one_textured_quad=<ms> ms empty=<ms> ms ratio=<quad/empty>
//   kept_board_frame_1024x768: arena=<ms> ms ratio_to_reference=<kept/quad> differing_pixels=<n>
// The last line is the arena as the game draws it from a kept board (StillPicture): the
// scenery and crates copied in, what moves drawn over them, taking turns with the reference
// frame; differing_pixels compares it with the arena drawn in full.
// Processor time over all threads is what a frame costs the machine; the drawing thread's share
// cannot be spread over the renderer's threads and bounds the frame time from below.
// ARENA_WITHOUT=<mesh file names> leaves those models out (the scenery is the level's
// "scenery_<level>.mdl"), ARENA_NO_FIGURES=1 the figures, to see what each costs.
// Each frame ends with glFinish, so a frame's time is the time the renderer needed for it; the
// figures are medians over the frames.
// Run it under a display (Xvfb with the software renderer on these machines).
#define ZARNOK_GL_COUNTER_IMPLEMENTATION
#include "bench/PipelineStatistics.h"
#include "engine/render/StillPicture.h"
#include "engine/render/Texture.h"
#include "tests/support/GLCallCounter.h"
#include "tools/viewer/ContentScene.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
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

// Where an arena frame's time goes, over extra frames that wait for the renderer before the swap
// (so they are not the measured frames): the drawing thread issuing the frame, the renderer
// finishing the pixels after that, and the swap.
template <typename Draw> void ReportPhases(SDL_Window* window, Draw draw, int frames)
{
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::time_point a, Clock::time_point b)
    { return std::chrono::duration<double, std::milli>(b - a).count(); };
    std::vector<double> issue, finish, swap;
    for (int i = 0; i < frames; ++i)
    {
        auto t0 = Clock::now();
        draw();
        auto t1 = Clock::now();
        glFinish();
        auto t2 = Clock::now();
        SDL_GL_SwapWindow(window);
        glFinish();
        auto t3 = Clock::now();
        issue.push_back(ms(t0, t1));
        finish.push_back(ms(t1, t2));
        swap.push_back(ms(t2, t3));
    }
    std::printf("arena_phases_ms: issue=%.2f finish=%.2f swap=%.2f\n", Median(issue), Median(finish),
                Median(swap));
}

// The arena frame material by material: each material's subsets drawn alone (over the cleared
// screen, in a layer of their own with the arena's camera and time), with their draws,
// triangles, drawing-thread and all-thread processor time beyond the empty frame, and the
// pipeline statistics. Shows where the frame's time goes without taking the arena apart.
void ReportByMaterial(SDL_Window* window, ContentView::Arena& arena, const std::function<void()>& empty,
                      double emptyCpu, double emptyMain, int frames)
{
    std::vector<Vantor::Mesh*> meshes = arena.meshes;
    for (auto& f : arena.figures)
        meshes.push_back(f->mesh);
    std::printf("by_material: name draws triangles main_ms cpu_ms statistics\n");
    for (int n = 0; n < arena.layer.MaterialCount(); ++n)
    {
        Vantor::Material* material = arena.layer.MaterialAt(n);
        Vantor::RenderLayer alone(&arena.camera);
        alone.SetTime(arena.layer.Time());
        std::vector<std::pair<Vantor::Mesh*, std::vector<Vantor::Material*>>> kept;
        for (Vantor::Mesh* m : meshes)
        {
            std::vector<Vantor::Material*> own;
            bool uses = false;
            for (int i = 0; i < m->SubsetCount(); ++i)
            {
                own.push_back(m->Subset(i).material);
                uses = uses || m->Subset(i).material == material;
            }
            if (!uses)
                continue;
            for (int i = 0; i < m->SubsetCount(); ++i)
                if (m->Subset(i).material != material)
                    m->Subset(i).material = nullptr;
            alone.Add(m);
            kept.emplace_back(m, own);
        }
        int triangles = 0;
        auto draw = [&]
        {
            empty();
            triangles = alone.Draw();
        };
        std::vector<double> cpu, main;
        for (int i = 0; i < frames; ++i)
        {
            FrameCost c = OneFrame(window, draw);
            cpu.push_back(c.cpuMs);
            main.push_back(c.mainMs);
        }
        const std::string statistics = StatisticsOfOneFrame(draw);
        const std::string& name = material->Name();
        std::printf("  %s draws=%d triangles=%d main_ms=%.2f cpu_ms=%.2f%s\n",
                    name.substr(name.rfind('/') + 1).c_str(), alone.EntryCount(0), triangles,
                    Median(main) - emptyMain, Median(cpu) - emptyCpu, statistics.c_str());
        for (auto& [m, own] : kept)
        {
            alone.Remove(m);
            for (int i = 0; i < m->SubsetCount(); ++i)
                m->Subset(i).material = own[i];
        }
    }
}

// The cheapest frame that covers the screen the way the arena's ground does: one quad, one
// magnified read of the ground's texture (loaded as every material loads it) times a colour,
// depth-tested. No scene of textured surfaces can cost this renderer less; it shows how much of
// the arena's ratio is the renderer's floor and how much is the scene.
class ReferenceQuad
{
public:
    explicit ReferenceQuad(const std::string& texture)
    {
        using namespace Vantor::gl;
        const char* vertex = "varying vec2 uv; varying vec3 lit;\n"
                             "void main() { uv = gl_MultiTexCoord0.xy; lit = gl_Color.rgb;"
                             " gl_Position = gl_Vertex; }";
        const char* fragment = "uniform sampler2D map; varying vec2 uv; varying vec3 lit;\n"
                               "void main() { gl_FragColor = vec4(texture2D(map, uv).rgb * lit, 1.0); }";
        GLuint shaders[2] = {CreateShader(GL_VERTEX_SHADER), CreateShader(GL_FRAGMENT_SHADER)};
        const char* sources[2] = {vertex, fragment};
        program = CreateProgram();
        for (int i = 0; i < 2; ++i)
        {
            ShaderSource(shaders[i], 1, &sources[i], nullptr);
            CompileShader(shaders[i]);
            AttachShader(program, shaders[i]);
        }
        LinkProgram(program);
        for (GLuint shader : shaders)
            DeleteShader(shader);
        GLint linked = 0;
        GetProgramiv(program, GL_LINK_STATUS, &linked);
        map = Vantor::LoadTexture(texture, 0);
        if (!linked || !map)
        {
            std::fprintf(stderr, "no reference frame: %s\n", linked ? texture.c_str() : "program");
            DeleteProgram(program);
            program = 0;
        }
    }
    ~ReferenceQuad()
    {
        if (program)
            Vantor::gl::DeleteProgram(program);
    }
    bool Ready() const { return program != 0; }

    // Texture coordinates repeat every 32 pixels of the screen, so a 32-pixel texture is read at
    // one texel per pixel: magnified, one bilinear fetch, as the ground is read.
    void Draw(int width, int height) const
    {
        Vantor::Effect::UnbindProgram();
        Vantor::gl::UseProgram(program);
        Vantor::gl::Uniform1i(Vantor::gl::GetUniformLocation(program, "map"), 0);
        map->Bind(0);
        glDepthFunc(GL_LEQUAL);
        glColor3f(0.9f, 0.9f, 0.85f);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0), glVertex3f(-1, -1, 0.5f);
        glTexCoord2f(width / 32.0f, 0), glVertex3f(1, -1, 0.5f);
        glTexCoord2f(width / 32.0f, height / 32.0f), glVertex3f(1, 1, 0.5f);
        glTexCoord2f(0, height / 32.0f), glVertex3f(-1, 1, 0.5f);
        glEnd();
        Vantor::gl::UseProgram(0);
        glBindTexture(GL_TEXTURE_2D, 0);
    }

private:
    GLuint program = 0;
    Vantor::Texture* map = nullptr;
};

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
    if (const char* samples = std::getenv("ARENA_SAMPLES"); samples && std::atoi(samples) > 0)
    {
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, std::atoi(samples));
    }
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
    // Taking turns with empty frames of its own, after the arena's frames, so it cannot disturb them.
    ReferenceQuad reference(level + "_ground.tga");
    // The scenery (the first model) and the crates are what the game keeps (models left out
    // stay out).
    for (Vantor::Mesh* m : arena->meshes)
    {
        if (std::getenv("ARENA_WITHOUT"))
            break;
        const std::string& path = m->Geometry()->name;
        if (m == arena->meshes.front() || path.find("dynamic_woodbox.mdl") != std::string::npos)
        {
            arena->layer.Remove(m);
            m->SetStill(true);
            arena->layer.Add(m);
        }
    }
    GLint depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    Vantor::StillPicture board;
    empty();
    arena->layer.Draw(Vantor::RenderLayer::Part::Still);
    const bool keeps = board.Keep(kW, kH, depthBits, {1});
    auto kept = [&]
    {
        if (board.CopyToBound())
            arena->layer.Draw(Vantor::RenderLayer::Part::Moving);
    };
    if (reference.Ready())
    {
        std::vector<double> referenceTimes, ownEmptyTimes, keptTimes;
        for (int i = 0; i < frames + 5; ++i)
        {
            FrameCost e = OneFrame(window, empty);
            FrameCost r = OneFrame(window,
                                   [&]
                                   {
                                       empty();
                                       reference.Draw(kW, kH);
                                   });
            FrameCost k = OneFrame(window, kept);
            if (i >= 5)
            {
                ownEmptyTimes.push_back(e.wallMs);
                referenceTimes.push_back(r.wallMs);
                keptTimes.push_back(k.wallMs);
            }
        }
        const double referenceMs = Median(referenceTimes), ownEmptyMs = Median(ownEmptyTimes);
        std::printf("reference_frame_1024x768: one_textured_quad=%.2f ms empty=%.2f ms ratio=%.2f\n",
                    referenceMs, ownEmptyMs, ownEmptyMs > 0 ? referenceMs / ownEmptyMs : 0.0);
        auto grab = [&](const std::function<void()>& draw)
        {
            draw();
            std::vector<unsigned char> p(size_t(kW) * kH * 4);
            glReadBuffer(GL_BACK);
            glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
            return p;
        };
        const std::vector<unsigned char> drawnInFull = grab(full), fromKept = grab(kept);
        long differing = 0;
        for (size_t i = 0; i + 3 < drawnInFull.size(); i += 4)
            differing += drawnInFull[i] != fromKept[i] || drawnInFull[i + 1] != fromKept[i + 1] ||
                         drawnInFull[i + 2] != fromKept[i + 2];
        if (keeps)
            std::printf(
                "kept_board_frame_1024x768: arena=%.2f ms ratio_to_reference=%.2f differing_pixels=%ld\n",
                Median(keptTimes), referenceMs > 0 ? Median(keptTimes) / referenceMs : 0.0, differing);
        else
            std::printf("kept_board_frame_1024x768: the board cannot be kept (depth %d bits)\n",
                        int(depthBits));
    }
    if (std::getenv("ARENA_PHASES"))
        ReportPhases(window, full, frames);
    if (std::getenv("ARENA_BY_MATERIAL"))
        ReportByMaterial(window, *arena, empty, Median(emptyCpu), Median(emptyMain), frames);
    arena.reset();
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
