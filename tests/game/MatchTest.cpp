// The match flow around the characters and levels, the command line, and a headless start.
#include "core/Timer.h"
#include "game/GameBase.h"
#include "game/MatchOptions.h"
#include "game/ZarnokGame.h"
#include "game/actors/NetworkController.h"
#include "game/actors/ZarnokCharacter.h"
#include "game/world/ActorMgr.h"
#include "game/world/ZarnokEnvironmentMgr.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// A figure that only counts its deletion.
class Dummy : public ZarnokCharacter
{
public:
    // The counter belongs to the test, which reads it after the figures are gone, so it has to
    // outlive them.
    explicit Dummy(int* deleted_) : ZarnokCharacter(0, new NetworkController()), deleted(deleted_) {}
    // Counts up once per destructor call, so a figure freed twice or leaked would show as a wrong
    // total.
    ~Dummy() override { ++*deleted; }
    void Move() override {}
    int* deleted = nullptr;
};

// The game is a member, so it is constructed before SetUp has installed a timer or an actor
// manager and destroyed after TearDown has removed both. Tests that need a board create it
// themselves.
struct MatchGame : ::testing::Test
{
    void SetUp() override
    {
        // The timer reads ms through the captured fixture, so time stands still until a test
        // changes ms. TearDown has to take the timer out while the fixture still exists.
        SetTimer(new Timer([this] { return ms; }, 1000));
        CreateActorMgr();
    }
    void TearDown() override
    {
        // Undone in the reverse order of creation. This also runs when a test made no environment
        // or has already destroyed its own, so the call must accept both.
        DestroyEnvironment();
        DestroyActorMgr();
        SetTimer(nullptr);
    }
    int64_t ms = 0;
    ZarnokGame game;
};

// A file that cannot be opened gives an empty string, which fails the caller's search instead of
// stopping the test. Binary mode keeps line ends as they were written.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
} // namespace

// Removal fills the gap with the last entry instead of shifting the rest: 0 1 2 3 without 1
// becomes 0 3 2. Anything that walks the roster by index while removing has to allow for that.
TEST_F(MatchGame, RemovingTheSecondOfFourLeavesFirstFourthThird)
{
    int deleted = 0;
    std::vector<ZarnokCharacter*> figures;
    for (int i = 0; i < 4; ++i)
    {
        figures.push_back(new Dummy(&deleted));
        // Each figure goes on two lists, the actor layer and the game's roster. RemoveCharacter
        // and EndMatch are expected to clear both and to delete the figure, so the test never
        // deletes one itself.
        GetActorMgr()->Add(figures.back(), ActorMgr::kCharacters);
        game.AddCharacter(figures.back());
    }
    game.RemoveCharacter(figures[1]);
    ASSERT_EQ(game.GetCharacters().count, 3);
    EXPECT_EQ(game.GetCharacters()[0], figures[0]);
    EXPECT_EQ(game.GetCharacters()[1], figures[3]);
    EXPECT_EQ(game.GetCharacters()[2], figures[2]);
    EXPECT_EQ(deleted, 1);
    // The actor list forgets it too, so no update reaches a deleted figure.
    EXPECT_EQ(GetActorMgr()->Layer(ActorMgr::kCharacters).Find(figures[1]), -1);
    EXPECT_EQ(GetActorMgr()->Layer(ActorMgr::kCharacters).count, 3);

    game.SetTimeLimit(10);
    game.StartMatch();
    game.EndMatch();
    // One from RemoveCharacter and three from EndMatch: the match deletes the figures still on its
    // roster, each exactly once.
    EXPECT_EQ(deleted, 4);
    EXPECT_EQ(game.GetCharacters().count, 0);
    EXPECT_EQ(GetActorMgr()->Layer(ActorMgr::kCharacters).count, 0);
    EXPECT_EQ(game.GetState(), MatchOver);
}

// NextRound unloads the board and leaves a start command pending; the following Update loads the
// level and begins play. The rotation moves on only when a level's rounds are used up, and after
// the last name it returns to the first.
TEST_F(MatchGame, TheRotationMovesOnAfterEachLevelsRoundsAndWraps)
{
    TempFolder folder("rotation");
    for (const char* name : {"a", "b", "c"})
        ASSERT_TRUE(
            folder.Write(std::string(name) + ".ini", "[info]\nwidth = 2\nlength = 1\n\n[data]\n++\n"));
    ZarnokEnvironmentMgr* board = CreateEnvironment();
    board->SetLevelRoot(folder.Path());
    Array<std::string> names;
    for (const char* name : {"a", "b", "c"})
        names.Push(name);
    // The index names the level the rotation stands on, here 1 for "b", and agrees with the level
    // loaded on the next line.
    game.SetMapList(names, 1);
    ASSERT_TRUE(board->Load("b"));
    game.SetRoundsPerMap(2);
    game.SetTimeLimit(1);
    game.StartMatch();

    // The state after each NextRound and Update. StartMatch already plays the first of b's two
    // rounds, so the first step leaves 1 on b, the second moves to c with a full 2, and the sixth
    // wraps from a back to b.
    const struct
    {
        int roundsLeft;
        const char* level;
    } expected[] = {{1, "b"}, {2, "c"}, {1, "c"}, {2, "a"}, {1, "a"}, {2, "b"}};
    for (const auto& e : expected)
    {
        // Moving the clock gives every round its own end time. With a limit of one minute the
        // first pass expects 1000 + 60000 = 61000, fixed by NextRound before Update has loaded
        // anything.
        ms += 1000;
        game.NextRound(false);
        EXPECT_EQ(game.PendingCommand(), CommandStartRound);
        EXPECT_FALSE(board->IsLoaded());
        EXPECT_EQ(game.RoundEndTime(), static_cast<int>(ms) + 60000);
        game.Update();
        EXPECT_EQ(game.GetState(), Playing);
        EXPECT_TRUE(board->IsLoaded());
        EXPECT_EQ(game.RoundsLeft(), e.roundsLeft);
        EXPECT_EQ(board->LevelName(), e.level);
    }
}

// Parse skips what it cannot use, keeps the rest and returns the number of problems. Each case
// starts from fresh options, so a field nobody set shows its default: an empty level, "None" for a
// slot, -1 for rounds and time limit, 0 for quitAfter.
TEST(MatchOptions, TheCommandLineAsksForAMatch)
{
    const struct
    {
        const char* what;
        std::vector<std::string> args;
        int problems;
        // A valid level or slot is enough to ask for a match; a data directory or a time limit
        // alone is not.
        bool start;
        std::string level;
        std::string slot1;
        std::string slot6;
        int rounds;
        // In minutes. 0 is a valid value, which is why "not given" is -1. 1000 is the highest
        // accepted; 35792 minutes would be 2147520000 ms, past the 2147483647 a 32-bit int holds.
        int timeLimit;
        int quitAfter;
    } cases[] = {
        {"nothing", {}, 0, false, "", "None", "None", -1, -1, 0},
        {"a data directory only", {"mydata"}, 0, false, "", "None", "None", -1, -1, 0},
        {"a whole line-up",
         {"mydata", "--level", "ice", "--slot1", "Left Keyboard", "--slot6=AI", "--rounds", "2",
          "--time-limit=0", "--quit-after", "3"},
         0,
         true,
         "ice",
         "Left Keyboard",
         "AI",
         2,
         0,
         3},
        {"bad values are skipped, the rest still counts",
         {"--rounds", "0", "--time-limit", "-1", "--quit-after", "x", "--slot1", "AI"},
         3,
         true,
         "",
         "AI",
         "None",
         -1,
         -1,
         0},
        {"unknown options and loose words",
         {"--level", "lava", "--colour", "red", "stray", "--slot7", "AI"},
         3,
         true,
         "lava",
         "None",
         "None",
         -1,
         -1,
         0},
        {"the longest time limit settings.ini allows",
         {"--time-limit", "1000"},
         0,
         false,
         "",
         "None",
         "None",
         -1,
         1000,
         0},
        {"a time limit whose milliseconds overflow",
         {"--time-limit", "1001", "--time-limit", "35792"},
         2,
         false,
         "",
         "None",
         "None",
         -1,
         -1,
         0},
        {"a value missing at the end", {"--level"}, 1, false, "", "None", "None", -1, -1, 0},
        {"a flag with a value", {"--headless=yes"}, 1, false, "", "None", "None", -1, -1, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.args;
        // The program name goes in before the pointers are collected, because inserting moves the
        // strings and would leave earlier pointers stale.
        args.insert(args.begin(), "zarnok");
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        // Ends the array as main's argv does. The count passed to Parse comes from args and leaves
        // this entry out.
        argv.push_back(nullptr);
        LogCapture log;
        MatchOptions options;
        EXPECT_EQ(options.Parse(static_cast<int>(args.size()), argv.data()), c.problems) << log.text;
        // Each problem is logged exactly once, so the returned count and the log must agree.
        EXPECT_EQ(Occurrences(log.text, "Command line:"), c.problems) << log.text;
        EXPECT_EQ(options.startMatch, c.start);
        EXPECT_EQ(options.level, c.level);
        // Slots are numbered from 1 on the command line and from 0 in the array, so --slot6 lands
        // in slots[5].
        EXPECT_EQ(options.slots[0], c.slot1);
        EXPECT_EQ(options.slots[5], c.slot6);
        EXPECT_EQ(options.roundsPerMap, c.rounds);
        EXPECT_EQ(options.timeLimit, c.timeLimit);
        EXPECT_EQ(options.quitAfter, c.quitAfter);
    }

    // The options the table leaves out. The empty entry in "a,,b,c" is dropped, and a mode name
    // with a space arrives as one argument.
    MatchOptions options;
    std::vector<std::string> args = {"zarnok",   "--headless", "--fast", "--seed",  "42",
                                     "--levels", "a,,b,c",     "--mode", "Tag Team"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    EXPECT_EQ(options.Parse(static_cast<int>(argv.size()), argv.data()), 0);
    EXPECT_TRUE(options.headless && options.fast && options.seeded);
    EXPECT_EQ(options.seed, 42u);
    EXPECT_EQ(options.levels, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(options.mode, "Tag Team");
}

// The help's port figures are the network defaults, with nothing left unfilled.
TEST(MatchOptions, TheHelpNamesTheDefaultPorts)
{
    const std::string help = MatchOptions::Usage();
    for (const char* said : {"(UDP port 6464)", "the host's port (6464)", "own port (6465)"})
        EXPECT_NE(help.find(said), std::string::npos) << said;
    EXPECT_EQ(help.find('{'), std::string::npos);
}

// An unknown or differently cased name falls back to Deathmatch, which is second in the mode list,
// so the fallback is not simply the first entry.
TEST(HeadlessStart, TheStoredGameModeIsTakenOnlyWhenItsNameMatchesExactly)
{
    const struct
    {
        const char* stored;
        const char* active;
    } cases[] = {{"Tag Team", "Tag Team"},
                 {"tag team", "Deathmatch"},
                 {"", "Deathmatch"},
                 {"Deathmatch", "Deathmatch"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored);
        {
            // The inner block closes the stream, so the text is on disk before Init reads it.
            // Truncating drops what the previous case left behind.
            std::ofstream settings("settings.ini", std::ios::trunc);
            settings << "[gameoptions]\ngameMode = " << c.stored << "\n";
        }
        LogCapture log;
        ZarnokGame game;
        char program[] = "zarnok";
        char headless[] = "--headless";
        char* argv[] = {program, headless, nullptr};
        ASSERT_TRUE(game.Init(2, argv));
        EXPECT_EQ(game.Modes().count, 2);
        EXPECT_STREQ(game.Modes()[0]->Name(), "Tag Team");
        EXPECT_STREQ(game.Modes()[1]->Name(), "Deathmatch");
        EXPECT_STREQ(game.CurrentMode()->Name(), c.active);
        // A headless start makes neither window nor render device, yet it still creates the
        // environment, which lives until Shutdown.
        EXPECT_EQ(game.Window(), nullptr);
        EXPECT_EQ(Vantor::GetRenderDevice(), nullptr);
        EXPECT_NE(ZarnokEnvironmentMgr::Get(), nullptr);
        EXPECT_NE(log.text.find("Game Init\t\t[OK]\n"), std::string::npos);
        EXPECT_EQ(log.text.find("Window Init"), std::string::npos);
        game.Shutdown();
        EXPECT_EQ(ZarnokEnvironmentMgr::Get(), nullptr);
        // Once Shutdown has returned, the file holds the mode really in use: a stored "tag team"
        // has become "Deathmatch".
        EXPECT_NE(ReadAll("settings.ini").find(std::string("gameMode = ") + c.active + "\n"),
                  std::string::npos);
    }
    // Removed so that a later start in the same folder does not pick up this mode.
    std::remove("settings.ini");
}

// Runs the same rotation twice, once as a match from the command line and once from the menu,
// since the two report a rotation with no levels left differently.
TEST_F(MatchGame, LevelsThatCannotLoadArePassedOverAndARotationWithNoneLeftEndsTheMatch)
{
    for (bool commandLine : {false, true})
    {
        SCOPED_TRACE(commandLine ? "command line" : "menu");
        TempFolder folder("rotation-gone");
        for (const char* name : {"a", "b", "c"})
            ASSERT_TRUE(
                folder.Write(std::string(name) + ".ini", "[info]\nwidth = 2\nlength = 1\n\n[data]\n++\n"));
        ZarnokEnvironmentMgr* board = CreateEnvironment();
        board->SetLevelRoot(folder.Path());
        Array<std::string> names;
        for (const char* name : {"a", "b", "c"})
            names.Push(name);
        // A game of its own for each pass, so no rotation or round count carries over from the one
        // before.
        ZarnokGame match;
        MatchOptions options;
        options.startMatch = commandLine;
        match.SetOptions(options);
        match.SetMapList(names, 0);
        ASSERT_TRUE(board->Load("a"));
        match.SetRoundsPerMap(2);
        match.SetTimeLimit(1);
        match.StartMatch();
        LogCapture log;

        // b is gone before its turn: the rotation goes from a to c.
        std::remove((folder.Path() + "b.ini").c_str());
        match.NextRound(false);
        match.Update();
        // The first NextRound used up a's second round; this one moves on to b, whose file is
        // missing, and the Update that tries to load it goes on to c.
        match.NextRound(false);
        match.Update();
        EXPECT_EQ(board->LevelName(), "c");
        EXPECT_TRUE(log.Contains("Level \"b\" could not be loaded; the rotation goes on without it"));

        // c goes while its second round waits to start: that round is played on a instead.
        std::remove((folder.Path() + "c.ini").c_str());
        match.NextRound(false);
        match.Update();
        EXPECT_EQ(board->LevelName(), "a");
        EXPECT_TRUE(board->IsLoaded());
        EXPECT_EQ(match.GetState(), Playing);

        // Nothing left: the match ends instead of playing a round on no board.
        std::remove((folder.Path() + "a.ini").c_str());
        match.NextRound(false);
        match.Update();
        match.NextRound(false);
        match.Update();
        EXPECT_TRUE(log.Contains("No level of the rotation could be loaded; the match ends"));
        // The command-line match is flagged as failed straight away, while the menu match needs
        // one more Update before its state is MatchOver.
        if (commandLine)
        {
            EXPECT_TRUE(match.CommandLineFailed());
        }
        else
        {
            match.Update();
            EXPECT_EQ(match.GetState(), MatchOver);
        }
        DestroyEnvironment();
    }
}
