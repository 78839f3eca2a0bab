// Computer players: the cost of one game step with six of them on a 15 x 13 board, and how the
// rounds of four of them go on every shipped level (how many end before the time limit, how
// many deaths are by the figure's own bomb, how long a round lasts). The round figures describe
// the computer player as it plays; they are not targets.
//
// Then the skilled computer player: its step cost with six of them, and on every level in both
// modes its rounds against the plain one (one of each, two of each) and against itself, under
// the real mode rules. Fixed seeds: the figures repeat.
//
// usage: bench_computer_players [rounds per level (200)] [time limit in minutes (10)]
//        [head-to-head rounds per level and mode (60)] [their time limit in minutes (3)]
#include "core/Log.h"
#include "game/ZarnokGame.h"
#include "game/actors/SkilledAIController.h"
#include "game/actors/ZarnokAIController.h"
#include "game/actors/ZarnokCharacter.h"
#include "game/rules/DeathmatchGame.h"
#include "game/rules/MatchHost.h"
#include "game/rules/ZarnokTagTeamGame.h"
#include "game/world/ActorMgr.h"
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
        CreateActorMgr();
        board = CreateEnvironment();
        loaded = board->Load(level);
        for (int i = 0; loaded && i < n; ++i)
        {
            Player p;
            p.ai = std::make_unique<ZarnokAIController>();
            p.figure = std::make_unique<ZarnokCharacter>(i, p.ai.get(), i);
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

// The rules' view of the bench's match: the game's roster, and a flag for the round's end.
class BenchHost : public MatchHost
{
public:
    Array<ZarnokCharacter*>& GetCharacters() override { return ZarnokGame::Get()->GetCharacters(); }
    void RoundOver() override { over = true; }
    void ShakeCamera(float, int) override {}
    bool AiCanWin() const override { return true; }
    bool IsMatchOver() const override { return false; }
    bool over = false;
};

struct Entrant
{
    std::unique_ptr<ZarnokController> controller;
    std::unique_ptr<ZarnokCharacter> figure;
    bool skilled = false;
};

enum Outcome
{
    SkilledWin,
    PlainWin,
    Draw,
};

// A level with skilled and plain computer players under one mode's rules, round after round as
// the game plays them.
class Versus
{
public:
    Versus(ZarnokGame& game, GameMode& rules, BenchHost& host, const std::string& level, int skilled,
           int plain)
        : game(game), rules(rules), host(host)
    {
        CreateActorMgr();
        board = CreateEnvironment();
        loaded = board->Load(level);
        game.SetGameMode(&rules);
        int madeSkilled = 0, madePlain = 0;
        for (int i = 0; loaded && i < skilled + plain; ++i)
        {
            Entrant e;
            // Alternate the kinds over the player numbers (and so over the spawn order).
            e.skilled = madeSkilled < skilled && (i % 2 == 0 || madePlain >= plain);
            ++(e.skilled ? madeSkilled : madePlain);
            if (e.skilled)
                e.controller = std::make_unique<SkilledAIController>();
            else
                e.controller = std::make_unique<ZarnokAIController>();
            e.figure = std::make_unique<ZarnokCharacter>(i, e.controller.get(), i);
            GetActorMgr()->Add(e.figure.get(), ActorMgr::kCharacters);
            game.GetCharacters().Push(e.figure.get());
            rules.OnCharacterAdded(e.figure.get());
            entrants.push_back(std::move(e));
        }
    }
    ~Versus()
    {
        for (Entrant& e : entrants)
            rules.OnCharacterRemoved(e.figure.get());
        game.GetCharacters().count = 0;
        GetActorMgr()->ClearLayer(ActorMgr::kCharacters);
        entrants.clear();
        board->Unload(false);
        Clear();
        DestroyEnvironment();
        DestroyActorMgr();
    }

    // A round as the mode plays it, up to the time limit. With sides, it is decided as soon as
    // the figures standing (in Tag Team: their teams) are all of one kind.
    Outcome Play(int limitTicks, int& ticks, bool sides)
    {
        board->Load();
        Clear();
        for (Entrant& e : entrants)
            e.figure->Respawn();
        rules.OnRoundStart();
        host.over = false;
        ticks = 0;
        Outcome standing = Standing();
        while (!host.over && ticks < limitTicks && !(sides && standing != Draw))
        {
            GetActorMgr()->Update();
            ++ticks;
            standing = Standing();
        }
        return standing;
    }

    bool loaded = false;
    std::vector<Entrant> entrants;

private:
    // Who is still in: only skilled figures (or their teams), only plain ones, or a mix or nobody.
    Outcome Standing() const
    {
        bool skilledIn = false, plainIn = false;
        for (const Entrant& e : entrants)
            if (!e.figure->IsDead())
                for (const Entrant& owner : entrants)
                    if (owner.figure->colourIndex == e.figure->Team())
                        (owner.skilled ? skilledIn : plainIn) = true;
        return skilledIn == plainIn ? Draw : skilledIn ? SkilledWin : PlainWin;
    }

    void Clear()
    {
        board->ClearNonBlockActors();
        GetActorMgr()->DeleteLayer(ActorMgr::kBombs);
        GetActorMgr()->DeleteLayer(ActorMgr::kEffects);
    }

    ZarnokGame& game;
    GameMode& rules;
    BenchHost& host;
    ZarnokEnvironmentMgr* board = nullptr;
};

struct Tally
{
    int rounds = 0;
    int outcome[3] = {};
    long long ticks = 0;
    int deaths = 0;
    int ownBomb = 0;
    int limitReached = 0;
};

Tally PlayRounds(ZarnokGame& game, GameMode& rules, BenchHost& host, const std::string& level, int skilled,
                 int plain, int rounds, int limitTicks, unsigned seed)
{
    Tally tally;
    std::srand(seed);
    Versus v(game, rules, host, level, skilled, plain);
    if (!v.loaded)
        return tally;
    for (int r = 0; r < rounds; ++r)
    {
        std::vector<int> before;
        for (const Entrant& e : v.entrants)
            before.push_back(e.figure->deaths * 1000 + e.figure->suicides);
        int t = 0;
        Outcome o = v.Play(limitTicks, t, skilled > 0 && plain > 0);
        ++tally.rounds;
        ++tally.outcome[o];
        tally.ticks += t;
        tally.limitReached += t >= limitTicks ? 1 : 0;
        for (size_t i = 0; i < v.entrants.size(); ++i)
        {
            const Entrant& e = v.entrants[i];
            if (!e.skilled)
                continue;
            int d = e.figure->deaths - before[i] / 1000;
            int s = e.figure->suicides - before[i] % 1000;
            tally.deaths += d + s;
            tally.ownBomb += s;
        }
    }
    return tally;
}

void SkilledStepCost(FILE* out)
{
    ZarnokGame game;
    BenchHost host;
    DeathmatchGame rules(&host);
    std::srand(1);
    Versus v(game, rules, host, "classic", 6, 0);
    if (!v.loaded)
        return;
    const int steps = 3000;
    std::vector<double> times;
    times.reserve(steps);
    int t = 0;
    v.Play(0, t, false);
    for (int s = 0; s < steps; ++s)
    {
        if (host.over)
            v.Play(0, t, false), host.over = false;
        auto t0 = std::chrono::steady_clock::now();
        GetActorMgr()->Update();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (double x : times)
        sum += x;
    double mean = sum / steps;
    std::fprintf(
        out, "ai_step_skilled_six_players: mean=%.4f ms p99=%.4f ms max=%.4f ms p99_share_of_tick=%.3f%%\n",
        mean, times[steps * 99 / 100], times.back(), 100.0 * times[steps * 99 / 100] / tickMs);
    std::fflush(out);
}

void SkilledVersus(FILE* out, int rounds, int limitTicks)
{
    ZarnokGame game;
    BenchHost host;
    DeathmatchGame deathmatch(&host);
    ZarnokTagTeamGame tagTeam(&host);
    struct Mode
    {
        const char* name;
        GameMode* rules;
    } modes[] = {{"deathmatch", &deathmatch}, {"tag_team", &tagTeam}};
    unsigned seed = 100;
    for (const std::string& level : ShippedLevels())
        for (const Mode& mode : modes)
        {
            Tally all;
            for (int size = 1; size <= 2; ++size)
            {
                Tally t = PlayRounds(game, *mode.rules, host, level, size, size, rounds, limitTicks, ++seed);
                if (t.rounds == 0)
                    continue;
                int decided = t.outcome[SkilledWin] + t.outcome[PlainWin];
                std::fprintf(
                    out,
                    "ai_versus: level=%s mode=%s skilled_wins=%.1f%% part_ai_wins=%.1f%% draws=%.1f%% "
                    "players=%dv%d rounds=%d skilled_share_of_decided=%.1f%%\n",
                    level.c_str(), mode.name, 100.0 * t.outcome[SkilledWin] / t.rounds,
                    100.0 * t.outcome[PlainWin] / t.rounds, 100.0 * t.outcome[Draw] / t.rounds, size, size,
                    t.rounds, decided ? 100.0 * t.outcome[SkilledWin] / decided : 0.0);
                std::fflush(out);
                all.deaths += t.deaths;
                all.ownBomb += t.ownBomb;
            }
            Tally self = PlayRounds(game, *mode.rules, host, level, 4, 0, rounds, limitTicks, ++seed);
            if (self.rounds == 0)
                continue;
            all.deaths += self.deaths;
            all.ownBomb += self.ownBomb;
            std::fprintf(
                out,
                "ai_skilled: own_bomb_deaths=%.1f%% mean_round=%.1f s level=%s mode=%s (%d of %d deaths; "
                "four skilled: %d rounds, %.1f%% reached the %d min limit)\n",
                all.deaths ? 100.0 * all.ownBomb / all.deaths : 0.0, self.ticks / 30.0 / self.rounds,
                level.c_str(), mode.name, all.ownBomb, all.deaths, self.rounds,
                100.0 * self.limitReached / self.rounds, limitTicks / 1800);
            std::fflush(out);
        }
}
} // namespace

int main(int argc, char** argv)
{
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    int minutes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    int versusRounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 60;
    int versusMinutes = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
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
    SkilledStepCost(out);
    SkilledVersus(out, versusRounds, versusMinutes * 60 * 30);
    return 0;
}
