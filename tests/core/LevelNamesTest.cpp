/*
 * Runs ListLevels on a real folder and on a path that does not exist. The first case mixes names
 * that must pass with names that must not and compares the whole list, so one extra, lost or
 * misplaced entry fails it.
 */
#include "core/LevelNames.h"

#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Only files a level can be loaded back by are listed: regular ".ini" files with plain,
// printable names, in sorted order.
TEST(LevelNames, ListsOnlyLevelsThatLoadBackByName)
{
    TempFolder folder("levelnames");
    ASSERT_TRUE(folder.Ok());
    for (const char* name : {"ice.ini", "classic.ini", "my level-2.ini", "notes.txt", "a..b.ini",
                             "back\\slash.ini", "tab\t.ini", "caf\xc3\xa9.ini", ".ini", "archive.ini.bak"})
        ASSERT_TRUE(folder.Write(name, "[info]\n")) << name;
    // The length limit counts the name without its extension: 65 characters are left out, 64 are
    // listed.
    ASSERT_TRUE(folder.Write(std::string(65, 'x') + ".ini", "[info]\n"));
    ASSERT_TRUE(folder.Write(std::string(64, 'y') + ".ini", "[info]\n"));
    std::filesystem::create_directory(folder.Path() + "folder.ini");

    EXPECT_EQ(ListLevels(folder.Path()),
              (std::vector<std::string>{"classic", "ice", "my level-2", std::string(64, 'y')}));
}

TEST(LevelNames, AMissingFolderIsLoggedAndListsNothing)
{
    LogCapture log;
    EXPECT_TRUE(ListLevels("/nonexistent/levels").empty());
    EXPECT_NE(log.text.find("Cannot list levels in /nonexistent/levels"), std::string::npos) << log.text;
}
