// A whole round of the command-line match, headless and on the simulated clock, with the two
// figures steered by scripts: the real frame, board, mode and actors, nothing drawn.
#include "../../support/LogCapture.h"
#include "../../support/TempFolder.h"
#include "core/LoadCounts.h"
#include "game/ZarnokGame.h"
#include "game/actors/ZarnokCharacter.h"
#include "game/actors/ZarnokController.h"
#include "game/world/Tile.h"
#include "game/world/ZarnokEnvironmentMgr.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Steers a figure from a per-tick script: the tick number in, held direction (-1 none) and the
// bomb key out.
class PlanController : public ZarnokController
{
public:
    explicit PlanController(std::function<void(int, int&, bool&)> s) : script(std::move(s)) {}
    void Update(Character*) override
    {
        held = -1;
        bomb = false;
        script(tick++, held, bomb);
    }
    bool IsHuman() override { return false; }
    bool IsDirectionHeld(int d) override { return d == held; }
    bool IsActionPressed(int action) override
    {
        bool r = action == kActionBomb && bomb;
        bomb = false;
        return r;
    }

private:
    std::function<void(int, int&, bool&)> script;
    int tick = 0;
    int held = -1;
    bool bomb = false;
};

// Runs in a scratch folder of its own: the game reads "data/levels/" and writes its settings and
// log next to where it runs.
class InFolder
{
public:
    explicit InFolder(const std::string& path)
    {
        char here[4096] = {};
        if (getcwd(here, sizeof(here)))
            previous = here;
        ok = chdir(path.c_str()) == 0;
    }
    ~InFolder()
    {
        if (!previous.empty() && chdir(previous.c_str()) != 0)
            ADD_FAILURE() << "could not go back to " << previous;
    }
    bool ok = false;
    std::string previous;
};
} // namespace

// The bomber drops a bomb between a crate and the other figure, walks out of the cross and
// waits: the crate burns and leaves the pickup the level's roll promises, the other figure is
// out, and the round ends with the bomber as winner and killer.
TEST(HeadlessMatch, ABombEndsTheRound)
{
    TempFolder folder("match");
    ASSERT_TRUE(folder.Ok());
    std::filesystem::create_directories(folder.Path() + "data/levels");
    // The game's own models and sounds, as a headless host has them; the level is the test's.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(ZARNOK_RUN_DIR) + "/data", ec))
        if (entry.path().filename() != "levels")
            std::filesystem::create_symlink(entry.path(),
                                            folder.Path() + "data/" + entry.path().filename().string(), ec);
    // Rows from the last line up, each line read from its end: the block stands at column 2,
    // row 0. Every destroyed block leaves a bomb pickup.
    ASSERT_TRUE(folder.Write("data/levels/fixture.ini",
                             "[info]\nwidth = 5\nlength = 3\npickuppcnt = 100\n"
                             "[pickups]\nbomb = 100\n[data]\n+...+\n.....\n..d..\n"));
    InFolder in(folder.Path());
    ASSERT_TRUE(in.ok);

    LogCapture log;
    ZarnokGame game;
    const char* args[] = {"zarnok",  "--headless",   "--fast",  "--level", "fixture",
                          "--slot1", "AI",           "--slot2", "AI",      "--time-limit",
                          "1",       "--quit-after", "1",       "--seed",  "7"};
    ASSERT_TRUE(game.Init(static_cast<int>(sizeof(args) / sizeof(args[0])), const_cast<char**>(args)));
    ZarnokEnvironmentMgr* board = ZarnokEnvironmentMgr::Get();
    ASSERT_TRUE(board && board->IsLoaded());
    Array<ZarnokCharacter*>& figures = game.GetCharacters();
    ASSERT_EQ(figures.count, 2);
    auto* bomber = static_cast<ZarnokCharacter*>(figures[0]);
    auto* victim = static_cast<ZarnokCharacter*>(figures[1]);

    // The game deletes a figure's controller with the figure.
    delete bomber->controller;
    bomber->controller = new PlanController(
        [](int tick, int& held, bool& bomb)
        {
            bomb = tick == 0;
            if (tick >= 1 && tick < 14)
                held = 0;
        });
    delete victim->controller;
    victim->controller = new PlanController([](int, int&, bool&) {});
    bomber->SetTile(board->GetTile(1, 0), false);
    victim->SetTile(board->GetTile(0, 0), false);
    ASSERT_TRUE(board->GetTile(2, 0)->Holds(kKindBlock));

    bool crateSeen = false;
    int steps = 0;
    while (game.Update())
    {
        ++steps;
        ASSERT_LT(steps, 2000) << "the round never ended";
        if (!crateSeen && board->IsLoaded() && !board->GetTile(2, 0)->Holds(kKindBlock))
        {
            crateSeen = true;
            // Exploded in its 50th tick.
            EXPECT_EQ(steps, 50);
            EXPECT_TRUE(board->GetTile(2, 0)->Holds(kKindPickup));
            EXPECT_TRUE(victim->IsDead());
            EXPECT_FALSE(bomber->IsDead());
            EXPECT_EQ(bomber->GetTile(), board->GetTile(1, 2));
        }
    }
    EXPECT_TRUE(crateSeen);
    EXPECT_TRUE(
        log.Contains("Round 1 results (fixture): Winner : Yellow, Kills : Yellow - 1, Most Greedy : - - 0"))
        << log.text;
    game.Shutdown();
}

// A headless host plays whole rounds on the game's own level and data (bombs, blasts, crates,
// pickups and their effects, figures dying) and reads no model, picture, font or sound from
// disk: there is nobody to show them to.
TEST(HeadlessMatch, PlaysWithoutReadingAnythingToPresent)
{
    TempFolder folder("bare");
    ASSERT_TRUE(folder.Ok());
    std::error_code ec;
    std::filesystem::create_symlink(std::string(ZARNOK_RUN_DIR) + "/data", folder.Path() + "data", ec);
    ASSERT_FALSE(ec) << ec.message();
    InFolder in(folder.Path());
    ASSERT_TRUE(in.ok);

    LogCapture log;
    ResetLoadCounts();
    {
        ZarnokGame game;
        const char* args[] = {"zarnok",     "--headless", "--fast", "--seed",       "5",  "--level",
                              "classic",    "--slot1",    "AI",     "--slot2",      "AI", "--slot3",
                              "Skilled AI", "--slot4",    "AI",     "--quit-after", "2"};
        ASSERT_TRUE(game.Init(static_cast<int>(sizeof(args) / sizeof(args[0])), const_cast<char**>(args)));
        for (int passes = 0; game.Update(); ++passes)
            ASSERT_LT(passes, 40000) << "the match never ended";
        game.Shutdown();
    }
    // What the rounds went through, so a quiet count is not a match that did nothing.
    EXPECT_TRUE(log.Contains("Round 2 results (classic)")) << log.text;
    EXPECT_TRUE(log.Contains("sending explode message to all"));
    EXPECT_TRUE(log.Contains("about to spawn a pickup effect"));
    const struct
    {
        LoadKind kind;
        const char* name;
    } kinds[] = {{LoadKind::kMesh, "mesh"},
                 {LoadKind::kTexture, "texture"},
                 {LoadKind::kFont, "font"},
                 {LoadKind::kSound, "sound"}};
    for (const auto& k : kinds)
        EXPECT_EQ(LoadCount(k.kind), 0) << k.name;
}
