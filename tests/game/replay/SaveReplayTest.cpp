// "Save replay": a copy of the recording that the pruning of old recordings never takes, holding
// the match up to the last finished update at once and the whole match once it has ended.
#include "game/ZarnokGame.h"
#include "game/replay/ReplayFile.h"
#include "game/replay/ReplaySession.h"
#include "tests/support/TestDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace
{
std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(SaveReplay, CopiesTheMatchSoFarThenTheWholeMatchWhenItEnds)
{
    ScopedTestDir dir;
    ZarnokGame game;
    Array<std::string> levels;
    levels.Push("classic");
    game.SetMapList(levels, 0);
    ReplaySession session(game);
    EXPECT_EQ(session.SaveCopy(), "Nothing is being recorded");

    MatchOptions options;
    options.record = "match.replay";
    game.SetOptions(options);
    session.Configure();
    session.OnMatchStart();
    ASSERT_TRUE(session.Recording());
    for (int i = 0; i < 5; ++i)
        session.BeginStep();

    const std::string saved = "replays/saved/match.replay";
    EXPECT_EQ(session.SaveCopy(), "Replay saved as " + saved);
    Replay soFar;
    std::string error;
    ASSERT_TRUE(ReadReplayFile(saved, soFar, error)) << error;
    // The update still open is not in the file yet.
    EXPECT_EQ(soFar.steps.size(), 4u);
    EXPECT_FALSE(soFar.complete);

    for (int i = 0; i < 3; ++i)
        session.BeginStep();
    session.OnMatchEnd();
    Replay whole;
    ASSERT_TRUE(ReadReplayFile(saved, whole, error)) << error;
    EXPECT_TRUE(whole.complete);
    EXPECT_EQ(whole.steps.size(), 8u);
    EXPECT_EQ(Bytes(saved), Bytes("match.replay"));

    // After the match there is nothing left to save; the copy stays as it is.
    EXPECT_EQ(session.SaveCopy(), "Nothing is being recorded");
    EXPECT_TRUE(std::filesystem::exists(saved));
}
} // namespace
