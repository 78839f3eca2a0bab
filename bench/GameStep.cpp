// One game step with six figures on a 15 x 13 board full of crates and bombs going off: the
// actor list's update with the Deathmatch rules and the board's work in it, timed step by step
// against the 33.3 ms tick. Headless, with the game's own models (run from the build tree, or
// give the runnable folder as the first argument; the second is the number of steps). Not a
// test: it prints two lines. The log lines of the step (explosions, blocks) go to standard output
// as in the game; send it to /dev/null to leave the terminal out of the figures. With
// ZARNOK_BENCH_RECORD=1 the match is recorded as the game records it, and the recording's cost
// is inside each step's time.
#include "core/Log.h"
#include "game/ZarnokGame.h"
#include "game/actors/ActorResources.h"
#include "game/actors/Bomb.h"
#include "game/actors/ZarnokCharacter.h"
#include "game/actors/ZarnokController.h"
#include "game/replay/ReplaySession.h"
#include "game/rules/DeathmatchGame.h"
#include "game/world/ActorMgr.h"
#include "game/world/Tile.h"
#include "game/world/ZarnokEnvironmentMgr.h"
#include "tests/support/TempFolder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Wanders: a new direction now and then, a bomb every few ticks.
class Wanderer : public ZarnokController
{
public:
    void Update(Character*) override
    {
        if (--left <= 0)
        {
            dir = std::rand() % 5 - 1;
            left = 5 + std::rand() % 20;
        }
        bomb = std::rand() % 8 == 0;
    }
    bool IsHuman() override { return false; }
    bool IsDirectionHeld(int d) override { return d == dir; }
    bool IsActionPressed(int action) override { return action == kActionBomb && bomb; }

private:
    int dir = -1;
    int left = 0;
    bool bomb = false;
};

// The classic arena's shape with a crate on every free cell but the corners of the spawns.
const char* const level = "[info]\nwidth = 15\nlength = 13\npickuppcnt = 40\n"
                          "[pickups]\nteleport = 5\nkick = 8\nbomb = 20\nfire = 20\ndisease = 6\nsnail = 6\n"
                          "speed = 12\nshield = 6\nreverse = 5\nrandom = 12\n[data]\n"
                          "000000000000000\n"
                          "0+.ddddddddd.+0\n"
                          "0.0d0d0d0d0d0.0\n"
                          "0ddddddddddddd0\n"
                          "0d0d0d0d0d0d0d0\n"
                          "0ddddddddddddd0\n"
                          "0+0d0d0d0d0d0+0\n"
                          "0ddddddddddddd0\n"
                          "0d0d0d0d0d0d0d0\n"
                          "0ddddddddddddd0\n"
                          "0.0d0d0d0d0d0.0\n"
                          "0+.ddddddddd.+0\n"
                          "000000000000000\n";

void NewRound(ZarnokEnvironmentMgr* board, ActorMgr* actors, Array<ZarnokCharacter*>& figures)
{
    board->Load();
    board->ClearNonBlockActors();
    actors->DeleteLayer(ActorMgr::kBombs);
    actors->DeleteLayer(ActorMgr::kEffects);
    for (ZarnokCharacter* f : figures)
    {
        f->Respawn();
        f->maxBombs = 3;
        f->flameRange = 3;
    }
}
} // namespace

int main(int argc, char** argv)
{
    std::string runDir = argc > 1 ? argv[1] : ZARNOK_RUN_DIR;
    if (chdir(runDir.c_str()) != 0)
        std::fprintf(stderr, "cannot enter %s; running without the game's models\n", runDir.c_str());
    // A folder of this run's own, so two runs at once never share one.
    TempFolder scratch("bench-gamestep");
    if (!scratch.Ok())
    {
        std::fprintf(stderr, "cannot make a scratch folder\n");
        return 1;
    }
    std::string levels = scratch.Path();
    std::ofstream(levels + "crates.ini") << level;
    SetLogSink(nullptr);
    SetLogPath(levels + "system.log");

    const int steps = argc > 2 ? std::atoi(argv[2]) : 6000;
    const int roundTicks = 300;
    std::srand(1);

    ZarnokGame game;
    DeathmatchGame deathmatch(&game);
    game.SetGameMode(&deathmatch);
    ActorMgr* actors = CreateActorMgr();
    // As the game does at start: no model is read from disk in the middle of a step.
    PreloadActorResources();
    ZarnokEnvironmentMgr* board = CreateEnvironment();
    board->SetLevelRoot(levels);
    if (!board->Load("crates"))
    {
        std::fprintf(stderr, "the bench level could not be loaded\n");
        return 1;
    }
    std::vector<Wanderer> controllers(6);
    for (int i = 0; i < 6; ++i)
    {
        auto* f = new ZarnokCharacter(i, &controllers[i], i);
        actors->Add(f, ActorMgr::kCharacters);
        game.AddCharacter(f);
    }
    NewRound(board, actors, game.GetCharacters());
    const char* recordAsked = std::getenv("ZARNOK_BENCH_RECORD");
    const bool record = recordAsked && std::string(recordAsked) == "1";
    const std::string recording = levels + "bench.replay";
    ReplaySession session(game);
    if (record)
    {
        MatchOptions options;
        options.record = recording;
        game.SetOptions(options);
        session.Configure();
        session.OnMatchStart();
    }

    std::vector<double> ms;
    ms.reserve(steps);
    int explosions = 0;
    for (int i = 0; i < steps; ++i)
    {
        // Everybody back in, and the crates back, every so often: the board stays busy.
        if (i % roundTicks == 0 && i > 0)
            NewRound(board, actors, game.GetCharacters());
        // The figures the last explosions took out walk again from their spawn points.
        for (ZarnokCharacter* f : game.GetCharacters())
            if (f->IsDead())
            {
                f->Respawn();
                f->maxBombs = 3;
                f->flameRange = 3;
            }
        int before = actors->Layer(ActorMgr::kEffects).count;
        auto t0 = std::chrono::steady_clock::now();
        if (record)
            session.BeginStep();
        actors->Update();
        auto t1 = std::chrono::steady_clock::now();
        explosions += actors->Layer(ActorMgr::kEffects).count > before;
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }

    if (record)
    {
        session.OnMatchEnd();
        std::printf("game_step: recording on, %zu bytes for %d steps (%.1f bytes a step)\n",
                    static_cast<size_t>(std::filesystem::file_size(recording)), steps,
                    static_cast<double>(std::filesystem::file_size(recording)) / steps);
    }
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0.0;
    for (double v : ms)
        sum += v;
    const double tick = 1000.0 / 30.0;
    const double mean = sum / ms.size();
    const double p50 = sorted[sorted.size() / 2];
    const double p99 = sorted[sorted.size() * 99 / 100];
    const double worst = sorted.back();
    std::printf("game_step: steps=%d figures=6 board=15x13 steps_with_new_effects=%d\n", steps, explosions);
    std::printf(
        "game_step: mean=%.4f ms (%.3f%% of the 33.3 ms tick) median=%.4f ms p99=%.4f ms max=%.4f ms\n", mean,
        100.0 * mean / tick, p50, p99, worst);

    // The bombs leave the tiles before they go; the board deletes the pickups with its tiles.
    for (Actor* a : actors->Layer(ActorMgr::kBombs))
        if (Tile* t = static_cast<Bomb*>(a)->GetTile())
            t->actors.Remove(a);
    actors->DeleteLayer(ActorMgr::kBombs);
    actors->DeleteLayer(ActorMgr::kEffects);
    while (game.GetCharacters().count > 0)
    {
        Character* c = game.GetCharacters()[0];
        game.GetCharacters().RemoveAt(0);
        actors->Remove(c, ActorMgr::kCharacters, true);
        delete c;
    }
    DestroyEnvironment();
    DestroyActorMgr();
    return 0;
}
