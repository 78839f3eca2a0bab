// Computer players: the cost of one game step with six of them on a 15 x 13 board, and how the
// rounds of four of them go on every shipped level (how many end before the time limit, how
// many deaths are by the figure's own bomb, how long a round lasts). The round figures describe
// the computer player as it plays; they are not targets.
//
// usage: bench_computer_players [rounds per level (200)] [time limit in minutes (10)]
#include "core/Log.h"
#include "game/ActorMgr.h"
#include "game/actors/ZarnokAIController.h"
#include "game/actors/ZarnokCharacter.h"
#include "game/world/ZarnokEnvironmentMgr.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
const double tickMs = 1000.0 / 30.0;

struct Player
{
    std::unique_ptr<ZarnokAIController> ai;
    std::unique_ptr<ZarnokCharacter> figure;
};

// A level of the run folder loaded with n computer players on its spawn tiles.
class Arena
{
public:
    Arena(const std::string& level, int n)
    {
        CreateActorMgr(4);
        board = CreateEnvironment();
        loaded = board->Load(level);
        for (int i = 0; loaded && i < n; ++i)
        {
            Player p;
            p.ai = std::make_unique<ZarnokAIController>();
            p.figure = std::make_unique<ZarnokCharacter>(i, p.ai.get(), "character.mdl", i);
            p.figure->teamTag.SetTeam(i);
            GetActorMgr()->Add(p.figure.get(), ActorMgr::kCharacters);
            players.push_back(std::move(p));
        }
    }
    ~Arena()
    {
        GetActorMgr()->ClearLayer(ActorMgr::kCharacters);
        players.clear();
        board->Unload(false);
        Clear();
        DestroyEnvironment();
        DestroyActorMgr();
    }

    // What the game does at a round start: the board rebuilt (its pickups with it), bombs and
    // effects gone, everybody back on a spawn tile.
    void NewRound()
    {
        board->Load();
        Clear();
        for (Player& p : players)
            p.figure->Respawn();
    }
    int Alive() const
    {
        int n = 0;
        for (const Player& p : players)
            n += p.figure->IsDead() ? 0 : 1;
        return n;
    }

    ZarnokEnvironmentMgr* board = nullptr;
    bool loaded = false;
    std::vector<Player> players;

private:
    void Clear()
    {
        board->ClearNonBlockActors();
        GetActorMgr()->DeleteLayer(ActorMgr::kBombs);
        GetActorMgr()->DeleteLayer(ActorMgr::kEffects);
    }
};

std::vector<std::string> ShippedLevels()
{
    std::vector<std::string> levels;
    if (DIR* dir = opendir("data/levels"))
    {
        while (dirent* e = readdir(dir))
        {
            std::string name = e->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ini") == 0)
                levels.push_back(name.substr(0, name.size() - 4));
        }
        closedir(dir);
    }
    std::sort(levels.begin(), levels.end());
    return levels;
}
} // namespace

int main(int argc, char** argv)
{
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    int minutes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    if (chdir(ZARNOK_RUN_DIR) != 0)
    {
        std::fprintf(stderr, "cannot enter %s\n", ZARNOK_RUN_DIR);
        return 1;
    }
    // The board and the actors talk on standard output; the figures go to the saved stream.
    FILE* out = fdopen(dup(1), "w");
    if (!out || !freopen("/dev/null", "w", stdout))
        return 1;
    SetLogPath("/dev/null");
    std::srand(1);

    {
        Arena arena("classic", 6);
        if (!arena.loaded)
        {
            std::fprintf(out, "classic level not found under %s\n", ZARNOK_RUN_DIR);
            return 1;
        }
        const int steps = 3000;
        std::vector<double> times;
        times.reserve(steps);
        for (int s = 0; s < steps; ++s)
        {
            if (arena.Alive() <= 1)
                arena.NewRound();
            auto t0 = std::chrono::steady_clock::now();
            GetActorMgr()->Update();
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        std::sort(times.begin(), times.end());
        double sum = 0;
        for (double t : times)
            sum += t;
        double mean = sum / steps;
        std::fprintf(out,
                     "ai_step_six_players_15x13: mean=%.4f ms p99=%.4f ms max=%.4f ms share_of_tick=%.3f%%\n",
                     mean, times[steps * 99 / 100], times.back(), 100.0 * mean / tickMs);
    }

    const int limitTicks = minutes * 60 * 30;
    for (const std::string& level : ShippedLevels())
    {
        Arena arena(level, 4);
        if (!arena.loaded)
            continue;
        int early = 0;
        long long ticks = 0;
        int deaths = 0;
        int ownBomb = 0;
        for (int r = 0; r < rounds; ++r)
        {
            arena.NewRound();
            int before[4][2] = {};
            for (size_t i = 0; i < arena.players.size(); ++i)
            {
                before[i][0] = arena.players[i].figure->deaths;
                before[i][1] = arena.players[i].figure->suicides;
            }
            int t = 0;
            while (t < limitTicks && arena.Alive() > 1)
            {
                GetActorMgr()->Update();
                ++t;
            }
            ticks += t;
            early += t < limitTicks ? 1 : 0;
            for (size_t i = 0; i < arena.players.size(); ++i)
            {
                int d = arena.players[i].figure->deaths - before[i][0];
                int s = arena.players[i].figure->suicides - before[i][1];
                deaths += d + s;
                ownBomb += s;
            }
        }
        std::fprintf(out,
                     "ai_rounds_%s: rounds=%d ended_before_limit=%.1f%% own_bomb_deaths=%.1f%% (%d of %d) "
                     "mean_round=%.1f s (limit %d min)\n",
                     level.c_str(), rounds, 100.0 * early / rounds, deaths ? 100.0 * ownBomb / deaths : 0.0,
                     ownBomb, deaths, ticks / 30.0 / rounds, minutes);
        std::fflush(out);
    }
    return 0;
}
