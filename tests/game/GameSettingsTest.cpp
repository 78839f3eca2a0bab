// "settings.ini" as the game keeps it: what a run changes for itself stays out of the file.
#include "game/GameSettings.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace
{
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void Spill(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(GameSettings, RunOnlyValuesPlayButTheFileKeepsItsBytesUntilASetterStores)
{
    const std::string stored =
        "[network]\nservername = Hall\nclientname = Bo\n\n[video]\nwidth = 800\n"
        "height = 600\n\n[gameoptions]\nroundsPerMap = 2\ntimeLimit = 5\naiCanWin = 0\n"
        "aiInStats = 1\n\n";
    Spill("run-only.ini", stored);
    GameSettings settings;
    settings.Read("run-only.ini");
    EXPECT_EQ(settings.ServerName(), "Hall");

    // The command line's or a replay's rules, and the start-up's placeholder name.
    settings.PlayForThisRun(7, 1, true, false);
    settings.UseServerName("Unknown");
    EXPECT_EQ(settings.RoundsPerMap(), 7);
    EXPECT_EQ(settings.TimeLimit(), 1);
    EXPECT_TRUE(settings.AiCanWin());
    EXPECT_FALSE(settings.AiInStats());
    EXPECT_EQ(settings.ServerName(), "Unknown");
    ASSERT_TRUE(settings.Save("run-only.ini"));
    EXPECT_EQ(Slurp("run-only.ini"), stored);

    // A setter (the menu's) stores in place, the rest of the file as it was.
    settings.SetTimeLimit(9);
    ASSERT_TRUE(settings.Save("run-only.ini"));
    std::string expected = stored;
    expected.replace(expected.find("timeLimit = 5"), 13, "timeLimit = 9");
    EXPECT_EQ(Slurp("run-only.ini"), expected);
    std::remove("run-only.ini");
}

TEST(GameSettings, AComputerPlayerTakesADroppedSeatUnlessSwitchedOff)
{
    struct Case
    {
        const char* text;
        bool seatKept;
    } cases[] = {
        {"", true},
        {"[network]\naiTakesDroppedSeat = false\n", false},
        {"[network]\naiTakesDroppedSeat = FALSE\n", false},
        {"[network]\naiTakesDroppedSeat = 0\n", false},
        {"[network]\naiTakesDroppedSeat = no\n", true},
        {"[network]\naiTakesDroppedSeat = true\n", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        GameSettings settings;
        settings.Ini().Parse(c.text);
        EXPECT_EQ(settings.AiTakesDroppedSeat(), c.seatKept);
    }
}
} // namespace
