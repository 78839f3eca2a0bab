// The two game modes judging hits, the round's end and the credits, and the results text.
#include "game/actors/FigureBoard.h"
#include "game/actors/NetworkController.h"
#include "game/actors/ZarnokAIController.h"
#include "game/actors/ZarnokCharacter.h"
#include "game/actors/ZarnokInputController.h"
#include "game/rules/DeathmatchGame.h"
#include "game/rules/MatchHost.h"
#include "game/rules/Results.h"
#include "game/rules/Scoreboard.h"
#include "game/rules/ZarnokTagTeamGame.h"
#include "game/world/ActorMgr.h"
#include "game/world/Tile.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{
class FakeMatch : public MatchHost
{
public:
    Array<ZarnokCharacter*>& GetCharacters() override { return characters; }
    void RoundOver() override { ++roundOvers; }
    void ShakeCamera(float, int frames) override { shaken += frames; }
    bool AiCanWin() const override { return aiCanWin; }
    bool IsMatchOver() const override { return matchOver; }

    Array<ZarnokCharacter*> characters;
    int roundOvers = 0;
    int shaken = 0;
    bool aiCanWin = true;
    bool matchOver = false;
};

// Three by two tiles, every one a spawn point: all the rules need of a board.
class SixSpawns : public FigureBoard
{
public:
    SixSpawns()
    {
        for (int i = 0; i < 6; ++i)
        {
            tiles[i].col = i % 3;
            tiles[i].row = i / 3;
        }
    }
    bool Loaded() const override { return true; }
    int Width() const override { return 3; }
    int Length() const override { return 2; }
    Tile* TileAt(int col, int row) const override
    {
        return col >= 0 && col < 3 && row >= 0 && row < 2 ? &tiles[row * 3 + col] : nullptr;
    }
    Tile* SpawnTile(int number) const override
    {
        return number >= 0 && number < 6 ? &tiles[number] : nullptr;
    }
    void CollectPickup(Tile*, ZarnokCharacter*) override {}
    void RemovePickups(Tile*) override {}

    mutable Tile tiles[6];
};

// Figures on a small board with six spawn points: "H" a person, "A" a computer player, each of
// its own colour in list order.
class Modes : public ::testing::Test
{
protected:
    void SetUp() override { CreateActorMgr(); }
    void TearDown() override
    {
        for (Character* c : match.characters)
        {
            ZarnokController* controller = c->controller;
            delete c;
            delete controller;
        }
        match.characters.count = 0;
        if (ActorMgr* actors = GetActorMgr())
            for (int layer = 1; layer < 4; ++layer)
                actors->DeleteLayer(layer);
        DestroyActorMgr();
    }

    void Players(const std::string& lineup, GameMode& mode)
    {
        for (size_t i = 0; i < lineup.size(); ++i)
        {
            ZarnokController* controller = lineup[i] == 'H'
                                               ? static_cast<ZarnokController*>(new NetworkController())
                                               : new ZarnokAIController();
            auto* figure = new ZarnokCharacter(static_cast<int>(i), controller, static_cast<int>(i), &board);
            match.characters.Push(figure);
            mode.OnCharacterAdded(figure);
        }
    }
    ZarnokCharacter* At(int i) { return static_cast<ZarnokCharacter*>(match.characters[i]); }

    SixSpawns board;
    FakeMatch match;
};

struct Hit
{
    int attacker; // -1: a bomb whose owner is gone
    int victim;
    bool out;
    int roundOversAfter;
};

struct DeathmatchCase
{
    const char* what;
    const char* lineup;
    bool aiCanWin;
    std::vector<Hit> hits;
    std::vector<int> kills;
    std::vector<int> wins;
};
} // namespace

TEST_F(Modes, DeathmatchEndsTheRoundAndCreditsAsTheOptionsSay)
{
    const DeathmatchCase cases[] = {
        {"aiCanWin off, one person and three computers: over when the person is out",
         "HAAA",
         false,
         {{1, 0, true, 1}},
         {0, 1, 0, 0},
         {0, 1, 0, 0}},
        {"aiCanWin on, same line-up: on until one is left",
         "HAAA",
         true,
         {{1, 0, true, 0}, {1, 2, true, 0}, {3, 1, true, 1}},
         {0, 2, 0, 1},
         {0, 0, 0, 1}},
        {"killed by the own bomb: nobody gets a kill",
         "HAA",
         true,
         {{1, 1, true, 0}, {-1, 2, true, 1}},
         {0, 0, 0},
         {1, 0, 0}},
        {"aiCanWin off, two persons: over when one person is left",
         "HAHA",
         false,
         {{1, 3, true, 0}, {0, 2, true, 1}},
         {1, 1, 0, 0},
         {1, 0, 0, 0}},
        {"a hit on a figure already out changes nothing",
         "HA",
         true,
         {{1, 0, true, 1}, {1, 0, false, 1}},
         {0, 1},
         {0, 1}},
    };
    for (const DeathmatchCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        DeathmatchGame mode(&match);
        match.aiCanWin = c.aiCanWin;
        match.roundOvers = 0;
        Players(c.lineup, mode);
        for (const Hit& h : c.hits)
        {
            Character* attacker = h.attacker >= 0 ? At(h.attacker) : nullptr;
            EXPECT_EQ(mode.OnCharacterHit(attacker, At(h.victim)), h.out);
            EXPECT_EQ(match.roundOvers, h.roundOversAfter);
        }
        for (size_t i = 0; i < c.kills.size(); ++i)
        {
            EXPECT_EQ(At(static_cast<int>(i))->kills, c.kills[i]) << "kills of " << i;
            EXPECT_EQ(At(static_cast<int>(i))->wins, c.wins[i]) << "wins of " << i;
        }
        TearDown();
        SetUp();
    }
}

TEST_F(Modes, TagTeamConvertsInsteadOfKillingAndEndsWithOneTeam)
{
    ZarnokTagTeamGame mode(&match);
    Players("HAAA", mode);
    mode.OnRoundStart();
    EXPECT_TRUE(At(0)->teamTag.Enabled());
    // Green takes Yellow, Yellow (now on Green's team) takes Blue, Green takes Cyan: three
    // conversions, one team, nobody died.
    EXPECT_FALSE(mode.OnCharacterHit(At(1), At(0)));
    EXPECT_EQ(At(0)->Team(), 1);
    EXPECT_EQ(At(0)->currentColourIndex, 1);
    EXPECT_EQ(mode.TeamSize(1), 2);
    EXPECT_EQ(mode.TeamSize(0), 0);
    EXPECT_FALSE(mode.OnCharacterHit(At(0), At(2)));
    EXPECT_EQ(At(2)->Team(), 1);
    EXPECT_EQ(match.roundOvers, 0);
    EXPECT_FALSE(mode.OnCharacterHit(At(1), At(3)));
    EXPECT_EQ(match.roundOvers, 1);
    EXPECT_EQ(mode.TeamSize(1), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(At(i)->IsDead()) << i;
    EXPECT_EQ(match.shaken, 3 * 20);
    EXPECT_EQ(ResultsText(match.characters, true, true), "Winner : Green Team\nMost Greedy : - - 0");

    // A new round: everyone on their own team again.
    mode.OnRoundStart();
    for (int team = 0; team < 4; ++team)
        EXPECT_EQ(mode.TeamSize(team), 1) << team;
    EXPECT_EQ(mode.TeamSize(4), 0);
}

TEST_F(Modes, TagTeamHitsByTheOwnBombAndLeavingPlayersCanEndTheRound)
{
    ZarnokTagTeamGame mode(&match);
    Players("HAA", mode);
    mode.OnRoundStart();
    EXPECT_TRUE(mode.OnCharacterHit(At(2), At(2)));
    EXPECT_TRUE(At(2)->IsDead());
    EXPECT_EQ(mode.TeamSize(2), 0);
    EXPECT_EQ(match.roundOvers, 0);

    // Green leaves the match: only Yellow's team is left.
    mode.OnCharacterRemoved(At(1));
    EXPECT_FALSE(mode.SlotUsed(1));
    EXPECT_EQ(match.roundOvers, 1);
    // While the match is taken down nothing more is decided.
    match.matchOver = true;
    mode.OnCharacterRemoved(At(0));
    EXPECT_EQ(match.roundOvers, 1);
}

TEST_F(Modes, TagTeamTreatsATeamMatesBombAsAnOrdinaryHit)
{
    ZarnokTagTeamGame mode(&match);
    Players("HAA", mode);
    mode.OnRoundStart();
    EXPECT_FALSE(mode.OnCharacterHit(At(1), At(0)));
    EXPECT_TRUE(mode.OnCharacterHit(At(1), At(0)));
    EXPECT_TRUE(At(0)->IsDead());
    EXPECT_EQ(mode.TeamSize(1), 1);
    EXPECT_EQ(mode.TeamSize(2), 1);
    EXPECT_EQ(match.roundOvers, 0);
}

TEST_F(Modes, ResultsNameTheCountingPlayers)
{
    DeathmatchGame mode(&match);
    Players("HAA", mode);
    At(0)->kills = 2;
    At(1)->kills = 2;
    At(2)->kills = 5;
    At(1)->pickupsCollected = 3;
    At(2)->pickupsCollected = 3;
    mode.OnCharacterHit(At(1), At(0));
    // Everyone counts: the first still in wins, ties go to the earlier.
    EXPECT_EQ(ResultsText(match.characters, false, true),
              "Winner : Green\nKills : Blue - 5\nMost Greedy : Green - 3");
    // Only people count, and the one person is out.
    EXPECT_EQ(ResultsText(match.characters, false, false),
              "Winner : -\nKills : Yellow - 2\nMost Greedy : - - 0");
    EXPECT_EQ(ResultsLine("Winner : -\nKills : Yellow - 2"), "Winner : -, Kills : Yellow - 2");
}

TEST_F(Modes, ADeathmatchRoundIsDecidedOnceHoweverManyTheSameBlastTakes)
{
    DeathmatchGame mode(&match);
    Players("AAA", mode);
    mode.OnRoundStart();
    EXPECT_TRUE(mode.OnCharacterHit(At(0), At(1)));
    EXPECT_EQ(match.roundOvers, 0);
    EXPECT_TRUE(mode.OnCharacterHit(At(0), At(2)));
    EXPECT_EQ(match.roundOvers, 1);
    // The same blast then reaches its own bomber.
    EXPECT_TRUE(mode.OnCharacterHit(At(0), At(0)));
    EXPECT_EQ(match.roundOvers, 1);
    EXPECT_EQ(At(0)->wins + At(1)->wins + At(2)->wins, 1);
    // The next round is decided afresh.
    for (int i = 0; i < 3; ++i)
        At(i)->Respawn();
    mode.OnRoundStart();
    EXPECT_TRUE(mode.OnCharacterHit(At(1), At(2)));
    EXPECT_TRUE(mode.OnCharacterHit(At(1), At(0)));
    EXPECT_EQ(match.roundOvers, 2);
    EXPECT_EQ(At(1)->wins, 1);
}

TEST_F(Modes, TheSecondToLastPlayerLeavingEndsADeathmatchRound)
{
    DeathmatchGame mode(&match);
    Players("AAA", mode);
    mode.OnRoundStart();
    // As the game does: the leaver is off the list when the mode hears of it.
    for (int leaver : {2, 1})
    {
        ZarnokCharacter* c = match.characters[leaver];
        match.characters.Remove(c);
        mode.OnCharacterRemoved(c);
        ZarnokController* controller = c->controller;
        delete c;
        delete controller;
        EXPECT_EQ(match.roundOvers, leaver == 2 ? 0 : 1);
    }
    EXPECT_EQ(At(0)->wins, 1);
}

TEST_F(Modes, TagTeamCountsAPlayerThatWasOutOnlyOnce)
{
    ZarnokTagTeamGame mode(&match);
    Players("AAA", mode);
    mode.OnRoundStart();
    // Blue goes out by its own bomb, then leaves: Yellow and Green are still two teams.
    EXPECT_TRUE(mode.OnCharacterHit(At(2), At(2)));
    mode.OnCharacterRemoved(At(2));
    EXPECT_EQ(mode.TeamSize(0), 1);
    EXPECT_EQ(mode.TeamSize(1), 1);
    EXPECT_EQ(match.roundOvers, 0);
}

TEST(PlayerNumbers, TheCounterStaysUsableAcrossALeaveAndARejoin)
{
    // Numbers 0-2; number 1 leaves and comes back with its own number; all leave.
    std::vector<ZarnokCharacter*> figures;
    for (int i = 0; i < 3; ++i)
        figures.push_back(new ZarnokCharacter(i, nullptr, i));
    delete figures[1];
    figures[1] = new ZarnokCharacter(1, nullptr, 1);
    for (ZarnokCharacter* f : figures)
        delete f;
    EXPECT_EQ(ZarnokCharacter::NextPlayerNumber(), 0);
    ZarnokCharacter first(0, nullptr);
    EXPECT_EQ(first.Number(), 0);
}

// The table behind Tab: every figure with its colour, name, control, wins, kills and whether it
// is still in; network players carry the name their chat lines gave.
TEST_F(Modes, ScoreboardListsEveryFigure)
{
    DeathmatchGame mode(&match);
    Players("HA", mode);
    auto* keys = new ZarnokInputController(true);
    auto* local = new ZarnokCharacter(2, keys, 2, &board);
    match.characters.Push(local);
    mode.OnCharacterAdded(local);
    At(0)->wins = 2;
    At(1)->kills = 3;
    mode.OnCharacterHit(At(0), At(1));
    const std::vector<std::vector<std::string>> expected = {
        {"", "Name", "Control", "Wins", "Kills", ""},
        {"Yellow", "Ann", "Network", "2", "1", "in"},
        {"Green", "Computer", "AI", "0", "3", "out"},
        {"Blue", "Bob", "Right Keyboard", "0", "0", "in"},
    };
    EXPECT_EQ(ScoreCells(ScoreRows(match.characters, {{"Yellow", "Ann"}}, "Bob")), expected);
    At(0)->health = 0;
    std::vector<ScoreRow> rows = ScoreRows(match.characters, {}, "");
    EXPECT_FALSE(rows[0].in);
    EXPECT_EQ(rows[0].name, "Player");
    EXPECT_EQ(rows[2].name, "Player");
    EXPECT_EQ(RoundLine(3, 5, "classic"), "Round 3 of 5 - classic");
}
