// Reading level files: grid orientation, positions, the pickup table and the file's faults.
#include "game/world/LevelFile.h"

#include "game/world/Actor.h"
#include "game/world/Tile.h"
#include "game/world/ZarnokEnvironmentMgr.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <string>

namespace
{
// A level file: the info keys, the pickups line by line, then the data lines.
std::string Level(int width, int length, const std::string& data, const std::string& pickups = "",
                  const std::string& bgcolour = "0.2 0.4 0.6")
{
    // The size keys are written as given and never matched against the data, so a case can ask for
    // a size its grid does not have.
    return "[info]\npath = scenery.mdl\nbgcolour = " + bgcolour + "\nwidth = " + std::to_string(width) +
           "\nlength = " + std::to_string(length) + "\npickuppcnt = 40\nthumbnail = t.tga\n\n[pickups]\n" +
           pickups + "\n[description]\nFirst line\nSecond line\n\n[data]\n" + data;
}

// One file text and what reading it must give. With a null log line the test makes no claim about
// the log.
struct LevelCase
{
    const char* what;
    std::string file;
    bool loads;
    const char* logged; // a line the read must log, or null
};
} // namespace

TEST(LevelFile, ReadsOrRefusesAsTheFileSays)
{
    // Two kinds of fault are told apart. A wrong number of data lines or a percentage total other
    // than 100 is logged and the level still loads; a width or length outside 1 to 256 refuses it.
    // In the warning case 60 + 60 gives the logged 120. The garbage text yields no usable size, so
    // it fails the same range check.
    const LevelCase cases[] = {
        {"plain two by two", Level(2, 2, "ab\ncd\n"), true, nullptr},
        {"percentages over 100 warn with their total",
         Level(2, 2, "ab\ncd\n", "teleport = 60\nrandom = 60\n"), true,
         "Level warning: percentages add up to 120. Should be 100"},
        {"a data line too many", Level(2, 2, "ab\ncd\nef\n"), true, "error with map length"},
        {"a data line too few", Level(2, 3, "ab\ncd\n"), true, "error with map length"},
        {"no data lines", Level(2, 2, ""), true, "error with map length"},
        {"width 0", Level(0, 2, "ab\ncd\n"), false, "outside 1..256"},
        {"negative length", Level(2, -5, "ab\ncd\n"), false, "outside 1..256"},
        {"absurd size", Level(100000, 100000, "ab\ncd\n"), false, "outside 1..256"},
        {"garbage instead of keys", "\x01\x02 nothing = here\n[info\nwidth = x\n", false, "outside 1..256"},
    };
    TempFolder folder("levels");
    ASSERT_TRUE(folder.Ok());
    for (const LevelCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(folder.Write("case.ini", c.file));
        // A new capture for each case keeps lines logged for one file out of the next one's count.
        LogCapture log;
        LevelFile level;
        EXPECT_EQ(level.Read("case", folder.Path()), c.loads);
        if (c.logged)
        {
            // Counted before the text is parsed again below, because the second reading may log
            // the same line.
            EXPECT_EQ(Occurrences(log.text, c.logged), 1) << log.text;
        }
        // The same text from memory reads alike.
        LevelFile fromText;
        // The results are compared for refused files too, so both ways of reading must stop in the
        // same state.
        EXPECT_EQ(fromText.Parse(c.file, "case"), c.loads);
        EXPECT_EQ(fromText.width, level.width);
        EXPECT_EQ(fromText.rows, level.rows);
        EXPECT_EQ(fromText.percentTotal, level.percentTotal);
    }
    LogCapture log;
    LevelFile missing;
    EXPECT_FALSE(missing.Read("nothere", folder.Path()));
    // The log has to name the file that was looked for.
    EXPECT_NE(log.text.find("nothere.ini"), std::string::npos) << log.text;
}

TEST(LevelFile, RowsAndColumnsCountFromTheEndAndShortLinesEndInFloor)
{
    TempFolder folder("levels");
    ASSERT_TRUE(folder.Write("abcd.ini", Level(2, 2, "ab\ncd\n")));
    LevelFile abcd;
    ASSERT_TRUE(abcd.Read("abcd", folder.Path()));
    // The grid is turned half round: (0,0) is the last character of the last line, "d", and (1,1)
    // the first of the first line, "a". The empty string in front makes the sums join characters;
    // without it they would add their numeric values.
    EXPECT_EQ(std::string() + abcd.CodeAt(0, 0) + abcd.CodeAt(1, 0) + abcd.CodeAt(0, 1) + abcd.CodeAt(1, 1),
              "dcba");

    // One line is a character short, one is two too long, and the colour has two of its three
    // components.
    ASSERT_TRUE(folder.Write("grid.ini", Level(3, 3, "abc\nde\nfghij\n", "", "0.5 0.5")));
    LevelFile level;
    ASSERT_TRUE(level.Read("grid", folder.Path()));
    // Row 0 is the last line read right to left; characters beyond the width are ignored.
    EXPECT_EQ(level.CodeAt(0, 0), 'h');
    EXPECT_EQ(level.CodeAt(1, 0), 'g');
    EXPECT_EQ(level.CodeAt(2, 0), 'f');
    // A line one short: its missing last character (column 0) is plain floor.
    EXPECT_EQ(level.CodeAt(0, 1), '.');
    // With width 3, column c reads character 2 - c. For "de" that gives "e" at column 1 and "d" at
    // column 2, and column 0 falls past the end.
    EXPECT_EQ(level.CodeAt(1, 1), 'e');
    EXPECT_EQ(level.CodeAt(2, 1), 'd');
    EXPECT_EQ(level.CodeAt(0, 2), 'c');
    EXPECT_EQ(level.CodeAt(2, 2), 'a');
    // Beyond the grid the answer is "0", the code for no tile, so a caller may ask about a
    // neighbour without checking the edge.
    EXPECT_EQ(level.CodeAt(3, 0), '0');
    EXPECT_EQ(level.CodeAt(0, 3), '0');
    // A short colour leaves the missing component 0.
    EXPECT_FLOAT_EQ(level.background[0], 0.5f);
    EXPECT_FLOAT_EQ(level.background[1], 0.5f);
    EXPECT_FLOAT_EQ(level.background[2], 0.0f);
    // Lines are joined by a newline, with none after the last.
    EXPECT_EQ(level.DescriptionText(), "First line\nSecond line");
    EXPECT_EQ(level.scenery, "scenery.mdl");
    EXPECT_EQ(level.thumbnail, "t.tga");
    EXPECT_EQ(level.pickupPercent, 40);
}

// Each percentage takes the next stretch of rolls: teleport = 10 covers 0 to 9 and random = 5
// covers 10 to 14. Rolls from 15 up give no pickup, so a table below 100 leaves some crates empty.
TEST(LevelFile, PickupRangesAreHalfOpenInTheFileOrder)
{
    TempFolder folder("levels");
    ASSERT_TRUE(folder.Write("p.ini", Level(1, 1, ".\n", "teleport = 10\nrandom = 5\n")));
    LevelFile level;
    ASSERT_TRUE(level.Read("p", folder.Path()));
    const struct
    {
        int roll;
        int kind;
    } rolls[] = {{0, kPickupTeleport}, {9, kPickupTeleport}, {10, kPickupRandom},
                 {14, kPickupRandom},  {15, kPickupNone},    {99, kPickupNone}};
    for (const auto& r : rolls)
        EXPECT_EQ(level.PickupForRoll(r.roll), r.kind) << "roll " << r.roll;

    // Ten pickups at one percent each, so roll n must give the n-th entry and a swapped pair would
    // show at once.
    ASSERT_TRUE(
        folder.Write("all.ini", Level(1, 1, ".\n",
                                      "teleport = 1\nkick = 1\nbomb = 1\nfire = 1\ndisease = 1\n"
                                      "snail = 1\nspeed = 1\nshield = 1\nreverse = 1\nrandom = 1\n")));
    // The same object is read again, so the ranges of the earlier file have to be replaced; if
    // they stayed, rolls 0 to 9 would all still give teleport.
    ASSERT_TRUE(level.Read("all", folder.Path()));
    const int order[] = {kPickupTeleport, kPickupKick,  kPickupBomb,   kPickupFire,    kPickupDisease,
                         kPickupSnail,    kPickupSpeed, kPickupShield, kPickupReverse, kPickupRandom};
    for (int roll = 0; roll < 10; ++roll)
        EXPECT_EQ(level.PickupForRoll(roll), order[roll]) << "roll " << roll;
}

// A level name is later joined to a folder, so separators, "..", control characters and the empty
// name are refused. The limit is 64 characters, tested on both sides. The name with a zero byte is
// built with its length given, as a plain literal would end at the zero and leave the acceptable
// name "a".
TEST(LevelFile, OnlyPlainNamesBecomePaths)
{
    const struct
    {
        std::string name;
        bool plain;
    } names[] = {{"classic", true},
                 {"my level-2", true},
                 {"", false},
                 {"../classic", false},
                 {"a/b", false},
                 {"a\\b", false},
                 {"..", false},
                 {std::string("a\0b", 3), false},
                 {"line\nbreak", false},
                 {std::string(64, 'x'), true},
                 {std::string(65, 'x'), false}};
    for (const auto& n : names)
        EXPECT_EQ(IsPlainLevelName(n.name), n.plain) << n.name;
}

TEST(LevelFile, TheBoardStandsWhereTheGridSays)
{
    TempFolder folder("levels");
    // Width 3, length 2: "+" spawn, "d" block, "0" no tile.
    ASSERT_TRUE(folder.Write("b.ini", Level(3, 2, "d0+\n.x+\n")));
    ZarnokEnvironment board;
    board.SetLevelRoot(folder.Path());
    ASSERT_TRUE(board.Load("b"));
    ASSERT_EQ(board.Width(), 3);
    ASSERT_EQ(board.Length(), 2);
    // Tiles are 2.54 apart and the offset is half the board's size: x = (col - 1.5) * 2.54 gives
    // -3.81 for column 0 and 1.27 for column 2. In the same way z = (row - 1) * 2.54 gives -2.54
    // for row 0 and 0 for row 1.
    const float xs[] = {-3.81f, -1.27f, 1.27f};
    for (int col = 0; col < 3; ++col)
    {
        Tile* t = board.GetTile(col, 0);
        ASSERT_NE(t, nullptr);
        EXPECT_NEAR(t->position.x, xs[col], 1e-5f);
        EXPECT_NEAR(t->position.z, -2.54f, 1e-5f);
        EXPECT_EQ(t->position.y, 0.0f);
    }
    // Row 1 is the first line, "d0+", read from the right: a spawn point, no tile, then the block
    // at column 2.
    EXPECT_EQ(board.GetTile(1, 1), nullptr);
    EXPECT_NEAR(board.GetTile(0, 1)->position.z, 0.0f, 1e-5f);
    EXPECT_TRUE(board.GetTile(2, 1)->Holds(kKindBlock));
    EXPECT_EQ(board.SpawnCount(), 2);
    EXPECT_FLOAT_EQ(board.BackgroundColour()[1], 0.4f);
}

// Levels held in memory stand in for the files: the board asks for each by name, and a refused
// name loads nothing.
TEST(LevelFile, TheBoardReadsLevelsFromItsSource)
{
    ZarnokEnvironment board;
    // No files can come from this folder, so a board that loads must have used the source.
    board.SetLevelRoot("/nonexistent/");
    std::string asked;
    board.SetLevelSource(
        [&](const std::string& name, LevelFile& level)
        {
            asked += name + ";";
            // The name is tested first, so an unknown one is refused without parsing and leaves
            // the level untouched.
            return name == "mem" && level.Parse(Level(3, 2, "d0+\n.x+\n"), name);
        });
    ASSERT_TRUE(board.Load("mem"));
    EXPECT_EQ(board.Width(), 3);
    EXPECT_EQ(board.SpawnCount(), 2);
    EXPECT_TRUE(board.GetTile(2, 1)->Holds(kKindBlock));
    // Without a name the board asks its source for "mem" again and does not reuse the level it
    // read before.
    ASSERT_TRUE(board.Load());
    EXPECT_FALSE(board.Load("other"));
    // The failed load also drops the board that was standing.
    EXPECT_FALSE(board.IsLoaded());
    EXPECT_EQ(asked, "mem;mem;other;");
}
