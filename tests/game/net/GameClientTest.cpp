// The game as a joined client: what the host's session messages do to it. The host is an
// in-memory queue here; the client session is the process-wide one the game uses.
#include "core/Timer.h"
#include "game/ZarnokGame.h"
#include "game/actors/Bomb.h"
#include "game/actors/ZarnokCharacter.h"
#include "game/actors/ZarnokController.h"
#include "game/net/Envelope.h"
#include "game/world/ActorMgr.h"
#include "game/world/Tile.h"
#include "game/world/ZarnokEnvironmentMgr.h"
#include "tests/game/actors/ActorTestBoard.h"
#include "tests/game/net/NetTestSupport.h"
#include "tests/support/TempFolder.h"

#include <climits>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>

namespace
{
const int32_t kOwnId = 6;

class JoinedGame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetTimer(new Timer([this] { return ms; }, 1000));
        CreateActorMgr();
        client = std::make_unique<FakeClientOf<NetClient>>();
        client->Deliver(0, Fields({kOwnId}));
        client->Update();
        ASSERT_EQ(client->GetOwnId(), kOwnId);
        MatchOptions options;
        options.slots[0] = "AI";
        game.SetOptions(options);
        game.SetTimeLimit(3);
        game.StartMatch();
    }
    void TearDown() override
    {
        game.DisconnectSession();
        game.EndMatch();
        client.reset();
        DestroyActorMgr();
        SetTimer(nullptr);
    }
    // A game payload from the host, as the client's session receives it.
    void FromHost(const Bytes& payload, int channel = 0, int32_t audience = kAudienceEveryone)
    {
        client->Deliver(
            channel, BuildObjectMessage(0, ZarnokGame::kGameNetId, audience, payload.data(), payload.size()));
        client->Update();
    }
    ZarnokCharacter* Figure(int i) { return static_cast<ZarnokCharacter*>(game.GetCharacters()[i]); }

    int64_t ms = 0;
    ZarnokGame game;
    std::unique_ptr<FakeClientOf<NetClient>> client;
};
} // namespace

TEST_F(JoinedGame, TheRoundClockFollowsTheHostsTimeLeft)
{
    ASSERT_EQ(game.RoundEndTime(), 3 * 60000);
    ms = 10000;
    FromHost(Fields({GameSession::kMessageTimeLeft, 42000}), 1);
    EXPECT_EQ(game.RoundEndTime(), 52000);
    // Measured from this peer's own now, whatever its clock says.
    ms = 70000;
    FromHost(Fields({GameSession::kMessageTimeLeft, 1500}), 1);
    EXPECT_EQ(game.RoundEndTime(), 71500);
    EXPECT_EQ(ZarnokGame::FormatRoundClock(game.RoundEndTime() - static_cast<int>(ms)), "00:01");

    // A time left no round can have would overflow the clock: the clock stays as it was.
    for (int32_t left : {INT32_MAX, INT32_MIN, 1000 * 60000 + 1})
    {
        LogCapture log;
        FromHost(Fields({GameSession::kMessageTimeLeft, left}), 1);
        EXPECT_EQ(game.RoundEndTime(), 71500) << left;
        EXPECT_TRUE(log.Contains("left in the round is not possible")) << left;
    }

    // The clock is the host's to send.
    game.SendTimeLeft();
    EXPECT_TRUE(client->sent.empty());
}

TEST_F(JoinedGame, PlayersComeAsToldAndTheSlotMessageMakesTheOwnPlayer)
{
    LogCapture log;
    FromHost(Fields({GameSession::kMessagePlayer, 0, 0, 1, 4, 5}));
    FromHost(Fields({GameSession::kMessagePlayer, 1, 2, 0, 1, 2}));
    FromHost(Fields({GameSession::kMessageYourSlot, 2, 1}));
    ASSERT_EQ(game.GetCharacters().count, 3);

    EXPECT_TRUE(Figure(0)->IsDead());
    EXPECT_EQ(Figure(0)->Team(), 4);
    EXPECT_EQ(Figure(0)->currentColourIndex, 5);
    EXPECT_FALSE(Figure(1)->IsDead());
    EXPECT_EQ(Figure(1)->colourIndex, 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(Figure(i)->IsOwnedLocally()) << i;

    // The own player: the given slot, driven as the first player row says, owned here.
    ZarnokCharacter* mine = Figure(2);
    EXPECT_EQ(mine->Number(), 2);
    EXPECT_EQ(mine->colourIndex, 1);
    EXPECT_EQ(mine->GetOwner(), kOwnId);
    EXPECT_TRUE(mine->IsOwnedLocally());
    EXPECT_FALSE(mine->controller->IsHuman());

    // A slot already played, or none at all, makes nobody.
    FromHost(Fields({GameSession::kMessageYourSlot, 1, 3}));
    FromHost(Fields({GameSession::kMessageYourSlot, 6, 0}));
    FromHost(Fields({GameSession::kMessagePlayer, 3, -1, 0, 0, 0}));
    EXPECT_EQ(game.GetCharacters().count, 3);
    EXPECT_TRUE(log.Contains("exists already"));
    EXPECT_TRUE(log.Contains("is not a player slot"));
}

TEST_F(JoinedGame, TheHostsTenLeaveMessagesEndTheMatchOnce)
{
    LogCapture log;
    // Another client's leave, relayed with its audience, is not this peer's business.
    FromHost(Fields({GameSession::kMessageLeaving, 4}), 1, kAudienceServer);
    EXPECT_FALSE(game.ConnectionLost());
    for (int i = 0; i < 10; ++i)
        FromHost(Fields({GameSession::kMessageLeaving, -1}), 1);
    EXPECT_TRUE(game.ConnectionLost());
    EXPECT_EQ(Occurrences(log.text, "The host has left the game"), 1);
}

// The host's bombs for a joiner: one object per net id, and a fuse a figure's bomb can have.
TEST(JoinedBoard, ABombTheHostNamesTwiceOrWithAFuseNoBombHasIsDropped)
{
    FakeClientOf<NetClient> client;
    client.Deliver(0, Fields({kOwnId}));
    client.Update();
    ActorTestBoard board({"...."});
    ZarnokGame game;
    auto bomb = [&](int32_t col, int32_t fuse, int32_t netId)
    {
        Bytes m = Fields({GameSession::kMessageBomb, -1, fuse, 0, col, 0, 0, 0, netId, 1});
        game.Session().HandleMessage(m.data(), m.size(), kAudienceEveryone);
    };
    LogCapture log;
    bomb(0, 50, 150);
    bomb(1, 50, 150);
    EXPECT_TRUE(log.Contains("bomb 150 exists already")) << log.text;
    bomb(2, INT32_MAX, 151);
    bomb(3, ZarnokCharacter::kMaxFuse + 1, 152);
    EXPECT_EQ(Occurrences(log.text, "is not possible"), 2) << log.text;
    ASSERT_EQ(board.Count(ActorMgr::kBombs), 1);
    EXPECT_EQ(board.CountOn(0, 0, Bomb::kKind), 1);
}

namespace
{
Bytes MapMessage(const std::string& level, const std::string& cells)
{
    Bytes out = Fields({ZarnokEnvironmentMgr::kMessageMap});
    out.insert(out.end(), level.begin(), level.end());
    out.push_back(0);
    for (char c : cells)
        out.push_back(c == 'd' ? ZarnokEnvironmentMgr::kCellBlock : ZarnokEnvironmentMgr::kCellFloor);
    return out;
}
} // namespace

TEST_F(JoinedGame, ARoundsEndAndTheNextBoardInOneUpdateEachRunOnTheirOwnBoard)
{
    // A client that fell behind: the host's round end, its next level and that level's first
    // pickup all wait in one update, while a bomb still lies on the old board.
    TempFolder folder("behind");
    ASSERT_TRUE(folder.Write("old.ini", "[info]\nwidth = 3\nlength = 1\n[data]\n+.+\n"));
    ASSERT_TRUE(folder.Write("new.ini", "[info]\nwidth = 4\nlength = 1\n[data]\n+d.+\n"));
    ZarnokEnvironmentMgr* board = CreateEnvironment();
    board->SetLevelRoot(folder.Path());
    ASSERT_TRUE(board->Load("old"));
    MatchOptions options = game.Options();
    options.startMatch = true;
    game.SetOptions(options);
    game.StartMatch();
    FromHost(Fields({GameSession::kMessageYourSlot, 0, 0}));
    ASSERT_EQ(game.GetCharacters().count, 1);
    GetActorMgr()->Add(new Bomb(nullptr, board->GetTile(1, 0), 3, 2, 150, false), ActorMgr::kBombs);

    LogCapture log;
    auto deliver = [&](int32_t netId, const Bytes& payload)
    { client->Deliver(0, BuildObjectMessage(0, netId, kAudienceEveryone, payload.data(), payload.size())); };
    deliver(ZarnokGame::kGameNetId, Fields({GameSession::kMessageCommand, CommandShowResults}));
    deliver(ZarnokEnvironmentMgr::kNetId, MapMessage("new", "+d.+"));
    deliver(ZarnokGame::kGameNetId, Fields({GameSession::kMessageCommand, CommandStartRound}));
    deliver(ZarnokEnvironmentMgr::kNetId, MapMessage("new", "+d.+"));
    deliver(ZarnokEnvironmentMgr::kNetId, Fields({ZarnokEnvironmentMgr::kMessageBlockDestroyed, 1, 0, 2}));
    game.Update();

    // The results belong to the round that was played, on the level it was played on.
    EXPECT_EQ(Occurrences(log.text, "Round 1 results (old)"), 1) << log.text;
    EXPECT_EQ(game.GetState(), Playing);
    EXPECT_EQ(board->LevelName(), "new");
    EXPECT_TRUE(GetActorMgr()->Layer(ActorMgr::kBombs).count == 0);
    // The pickup came after the board it lies on.
    Tile* crate = board->GetTile(1, 0);
    ASSERT_NE(crate, nullptr);
    EXPECT_FALSE(crate->Holds(kKindBlock));
    EXPECT_TRUE(crate->Holds(kKindPickup));
    game.EndMatch();
    DestroyEnvironment();
}

TEST_F(JoinedGame, ARoundWaitingForTheHostsBoardKeepsTheFramesComingThenGivesUp)
{
    TempFolder folder("map-wait");
    ASSERT_TRUE(folder.Write("old.ini", "[info]\nwidth = 3\nlength = 1\n[data]\n+.+\n"));
    ZarnokEnvironmentMgr* board = CreateEnvironment();
    board->SetLevelRoot(folder.Path());
    ASSERT_TRUE(board->Load("old"));
    // Command-line rules: the loss is left for the command line to end the program with.
    MatchOptions options = game.Options();
    options.startMatch = true;
    game.SetOptions(options);
    game.StartMatch();
    FromHost(Fields({GameSession::kMessageYourSlot, 0, 0}));
    LogCapture log;
    // As the frame takes them: delivered, then applied by the game's own update.
    auto deliver = [&](int32_t netId, const Bytes& payload)
    { client->Deliver(0, BuildObjectMessage(0, netId, kAudienceEveryone, payload.data(), payload.size())); };
    auto round = [&]
    {
        deliver(ZarnokGame::kGameNetId, Fields({GameSession::kMessageCommand, CommandShowResults}));
        game.Update();
        deliver(ZarnokGame::kGameNetId, Fields({GameSession::kMessageCommand, CommandStartRound}));
    };

    // Each frame returns while the board is missing (a frame that waited inside would freeze
    // the window and, on this test's clock, never return); the board ends the wait.
    round();
    for (int frame = 0; frame < 5; ++frame)
    {
        ms += 2000;
        game.Update();
        EXPECT_EQ(game.PendingCommand(), CommandStartRound);
    }
    deliver(ZarnokEnvironmentMgr::kNetId, MapMessage("old", "+.+"));
    game.Update();
    EXPECT_EQ(game.PendingCommand(), CommandNone);
    EXPECT_TRUE(board->IsLoaded());
    EXPECT_FALSE(game.ConnectionLost());

    // A board that never comes: the client leaves once, with a line, after the bounded wait
    // (20 s).
    round();
    for (int frame = 0; frame < 12; ++frame)
    {
        ms += 2000;
        game.Update();
    }
    EXPECT_TRUE(game.ConnectionLost());
    EXPECT_EQ(game.PendingCommand(), CommandNone);
    EXPECT_EQ(Occurrences(log.text, "The host's level did not arrive within 20 seconds"), 1);
    // The command line has ended the match and closed the session itself.
    EXPECT_TRUE(log.Contains("Command line match: the host is gone; ending"));
    if (!NetClient::Get())
        (void)client.release();
    game.EndMatch();
    DestroyEnvironment();
}

TEST_F(JoinedGame, TheHostsTeamChangesAndRoundOutcomeAreWhatThisPeerShows)
{
    FromHost(Fields({GameSession::kMessagePlayer, 0, 0, 0, 0, 0}));
    FromHost(Fields({GameSession::kMessagePlayer, 1, 2, 0, 1, 2}));
    ASSERT_EQ(game.GetCharacters().count, 2);

    // A Tag Team conversion on the host: the figure joins the other team in its colour.
    FromHost(Fields({GameSession::kMessageTeamChange, 1, 0, 0}));
    EXPECT_EQ(Figure(1)->Team(), 0);
    EXPECT_EQ(Figure(1)->currentColourIndex, 0);
    LogCapture log;
    FromHost(Fields({GameSession::kMessageTeamChange, 1, 9, 0}));
    EXPECT_EQ(Figure(1)->Team(), 0);
    EXPECT_TRUE(log.Contains("is not a player slot"));

    // The round's outcome: the host's statistics and its results text, whatever this peer
    // counted itself. Per figure: number, wins, kills, pickups, deaths, suicides, out, team,
    // colour.
    Figure(0)->kills = 7;
    const std::string text = "Winner : Red Team";
    Bytes outcome = Fields({GameSession::kMessageOutcome,
                            1,
                            2, //
                            0,
                            1,
                            2,
                            3,
                            0,
                            0,
                            0,
                            0,
                            0, //
                            1,
                            0,
                            0,
                            0,
                            0,
                            1,
                            1,
                            0,
                            0, //
                            static_cast<int32_t>(text.size() + 1)});
    outcome.insert(outcome.end(), text.begin(), text.end());
    outcome.push_back(0);
    FromHost(outcome);
    EXPECT_EQ(Figure(0)->wins, 1);
    EXPECT_EQ(Figure(0)->kills, 2);
    EXPECT_EQ(Figure(0)->pickupsCollected, 3);
    EXPECT_EQ(Figure(1)->deaths, 0);
    EXPECT_EQ(Figure(1)->suicides, 1);
    EXPECT_TRUE(Figure(1)->IsDead());
    EXPECT_EQ(game.RoundResultsText(), text);

    // A text that runs past the message is refused whole.
    Bytes cut(outcome.begin(), outcome.end() - 4);
    FromHost(cut);
    EXPECT_TRUE(log.Contains("round outcome text"));
    EXPECT_EQ(game.RoundResultsText(), text);
}

TEST_F(JoinedGame, ABombStillWaitingForItsNetIdAtTheRoundsEndIsNotComparedWithTheHostsBoard)
{
    // A bomb dropped here in the round's last moments: its net id was asked for, and the host's
    // round end came before the answer, so the host's check cannot hold it. Bombs the host
    // knows stay compared: one lying here that the host's check lacks is a difference.
    TempFolder folder("lastbomb");
    ASSERT_TRUE(folder.Write("row.ini", "[info]\nwidth = 5\nlength = 1\n[data]\n.....\n"));
    ZarnokEnvironmentMgr* board = CreateEnvironment();
    board->SetLevelRoot(folder.Path());
    ASSERT_TRUE(board->Load("row"));
    const std::vector<int32_t> hostCheck = game.BoardCheck();
    GetActorMgr()->Add(new Bomb(nullptr, board->GetTile(1, 0), 50, 1, -1, false), ActorMgr::kBombs);

    LogCapture log;
    auto deliver = [&](const Bytes& payload)
    {
        client->Deliver(0, BuildObjectMessage(0, ZarnokGame::kGameNetId, kAudienceEveryone, payload.data(),
                                              payload.size()));
    };
    deliver(Fields({GameSession::kMessageCommand, CommandShowResults}));
    deliver(
        Fields({GameSession::kMessageBoardCheck, 1, hostCheck[0], hostCheck[1], hostCheck[2], hostCheck[3]}));
    game.Update();
    EXPECT_TRUE(log.Contains("board in step (round 1)")) << log.text;

    GetActorMgr()->Add(new Bomb(nullptr, board->GetTile(3, 0), 50, 1, 150, false), ActorMgr::kBombs);
    deliver(
        Fields({GameSession::kMessageBoardCheck, 2, hostCheck[0], hostCheck[1], hostCheck[2], hostCheck[3]}));
    game.Update();
    EXPECT_TRUE(log.Contains("board out of step with the host (round 2): bombs differ")) << log.text;
    game.EndMatch();
    DestroyEnvironment();
}

TEST_F(JoinedGame, ATeleportTheOwnFigureDrawsIsToldAsTheOwnFiguresMessage)
{
    // The host hears a figure only from its owner, so the swap goes out as the collector's
    // message naming its partner; sent as the partner's, the host drops it and only this peer
    // would have swapped.
    TempFolder folder("teleport");
    ASSERT_TRUE(folder.Write("row.ini", "[info]\nwidth = 5\nlength = 1\n[data]\n.....\n"));
    ZarnokEnvironmentMgr* board = CreateEnvironment();
    board->SetLevelRoot(folder.Path());
    ASSERT_TRUE(board->Load("row"));
    FromHost(Fields({GameSession::kMessagePlayer, 0, 0, 0, 0, 0}));
    FromHost(Fields({GameSession::kMessageYourSlot, 1, 1}));
    ASSERT_EQ(game.GetCharacters().count, 2);
    ZarnokCharacter* other = Figure(0);
    ZarnokCharacter* mine = Figure(1);
    ASSERT_TRUE(mine->IsOwnedLocally());

    std::srand(7);
    int swaps = 0;
    for (int i = 0; i < 8; ++i)
    {
        other->SetTile(board->GetTile(0, 0), false);
        mine->SetTile(board->GetTile(4, 0), false);
        client->sent.clear();
        ZarnokPickup* pickup = ZarnokPickup::Create(kPickupTeleport, board->GetTile(4, 0));
        ASSERT_NE(pickup, nullptr);
        pickup->Collect(mine);
        delete pickup;
        for (const Sent& s : client->sent)
        {
            Envelope e;
            ASSERT_TRUE(ParseEnvelope(s.bytes.data(), s.bytes.size(), e));
            if (e.type != kEnvelopeObjectMessage || e.object.payloadLength < 8 ||
                ReadI32(e.object.payload) != ZarnokCharacter::kMessageTeleport)
                continue;
            EXPECT_EQ(e.object.netId, mine->GetNetId());
            const int32_t partner = ReadI32(e.object.payload + 4);
            EXPECT_TRUE(partner == 0 || partner == 1) << partner;
            swaps += partner == 0 ? 1 : 0;
        }
    }
    // The draw picked the other figure at least once in eight.
    EXPECT_GT(swaps, 0);
    game.EndMatch();
    DestroyEnvironment();
}

// The host holds its round-end check for this word; everything the own figures did in the round
// must be on the reliable channel ahead of it, and nothing of the round may follow it.
TEST_F(JoinedGame, AtTheRoundsEndTheOwnFiguresStandingGoesAheadOfTheLastWordAndAWaitingBombIsNeverTold)
{
    TempFolder folder("lastword");
    ASSERT_TRUE(folder.Write("row.ini", "[info]\nwidth = 5\nlength = 1\n[data]\n.....\n"));
    ZarnokEnvironmentMgr* board = CreateEnvironment();
    board->SetLevelRoot(folder.Path());
    ASSERT_TRUE(board->Load("row"));
    FromHost(Fields({GameSession::kMessagePlayer, 0, 0, 0, 0, 0}));
    FromHost(Fields({GameSession::kMessageYourSlot, 1, 1}));
    ASSERT_EQ(game.GetCharacters().count, 2);
    ZarnokCharacter* mine = Figure(1);
    ASSERT_TRUE(mine->IsOwnedLocally());
    mine->SetTile(board->GetTile(2, 0), false);
    // Dropped in the round's last moments: its net id is asked for, the answer comes later.
    auto* waiting = new Bomb(mine, board->GetTile(3, 0), 50, 1, -1, false);
    GetActorMgr()->Add(waiting, ActorMgr::kBombs);
    const int32_t pending = waiting->pendingIndex;
    ASSERT_GE(pending, 0);

    client->sent.clear();
    const std::string text = "Winner : -";
    Bytes outcome = Fields({GameSession::kMessageOutcome, 4, 0, static_cast<int32_t>(text.size() + 1)});
    outcome.insert(outcome.end(), text.begin(), text.end());
    outcome.push_back(0);
    // Both come in one update, as the frame reads them.
    for (const Bytes& payload : {outcome, Fields({GameSession::kMessageCommand, CommandShowResults})})
        client->Deliver(0, BuildObjectMessage(0, ZarnokGame::kGameNetId, kAudienceEveryone, payload.data(),
                                              payload.size()));
    game.Update();
    ASSERT_EQ(game.GetState(), Results);

    int standing = -1, word = -1;
    for (size_t i = 0; i < client->sent.size(); ++i)
    {
        const Sent& s = client->sent[i];
        Envelope e;
        ASSERT_TRUE(ParseEnvelope(s.bytes.data(), s.bytes.size(), e));
        if (e.type != kEnvelopeObjectMessage || e.object.payloadLength < 8)
            continue;
        const int32_t kind = ReadI32(e.object.payload);
        if (e.object.netId == mine->GetNetId() && kind == ZarnokCharacter::kMessageState && s.channel == 0)
        {
            standing = static_cast<int>(i);
            EXPECT_EQ(ReadI32(e.object.payload + 8), 2) << "column";
        }
        if (e.object.netId == ZarnokGame::kGameNetId && kind == GameSession::kMessageLastWord)
        {
            word = static_cast<int>(i);
            EXPECT_EQ(s.channel, 0);
            EXPECT_EQ(e.object.audience, kAudienceServer);
            EXPECT_EQ(ReadI32(e.object.payload + 4), 4) << "the round of the host's outcome";
        }
    }
    ASSERT_GE(word, 0) << "no last word";
    EXPECT_GE(standing, 0) << "where the own figure stands was not told reliably";
    EXPECT_LT(standing, word);

    // The id the host hands out after the round's end tells no drop.
    CreateRecord answer;
    answer.owner = kOwnId;
    answer.requester = kOwnId;
    answer.pendingIndex = pending;
    answer.netId = 150;
    client->sent.clear();
    client->Deliver(0, BuildCreateMessage(answer));
    game.Update();
    for (const Sent& s : client->sent)
    {
        Envelope e;
        ASSERT_TRUE(ParseEnvelope(s.bytes.data(), s.bytes.size(), e));
        EXPECT_FALSE(e.type == kEnvelopeObjectMessage && e.object.payloadLength >= 4 &&
                     ReadI32(e.object.payload) == ZarnokCharacter::kMessageBombDropped)
            << "a drop told after the last word";
    }
    EXPECT_EQ(waiting->GetNetId(), -1);
    game.EndMatch();
    DestroyEnvironment();
}

TEST_F(JoinedGame, ThePickupsOfTheOldBoardGoWithItWhenTheHostsNextLevelArrives)
{
    // Taken off their tiles but left in the actor list, they were updated on the next board
    // with freed tiles (a pickup just out of its crate reads its tile every step).
    TempFolder folder("oldpickups");
    ASSERT_TRUE(folder.Write("old.ini", "[info]\nwidth = 3\nlength = 1\n[data]\n...\n"));
    ASSERT_TRUE(folder.Write("new.ini", "[info]\nwidth = 4\nlength = 1\n[data]\n+..+\n"));
    ZarnokEnvironmentMgr* board = CreateEnvironment();
    board->SetLevelRoot(folder.Path());
    ASSERT_TRUE(board->Load("old"));
    game.StartMatch();
    for (int col : {0, 2})
        ASSERT_NE(ZarnokPickup::Create(col, board->GetTile(col, 0)), nullptr);
    ASSERT_EQ(GetActorMgr()->Layer(ActorMgr::kPickups).count, 2);

    auto deliver = [&](int32_t netId, const Bytes& payload)
    { client->Deliver(0, BuildObjectMessage(0, netId, kAudienceEveryone, payload.data(), payload.size())); };
    // As the host sends them: the next round's start, then its board (the old one is stale by
    // the time the new one comes).
    deliver(ZarnokGame::kGameNetId, Fields({GameSession::kMessageCommand, CommandShowResults}));
    deliver(ZarnokGame::kGameNetId, Fields({GameSession::kMessageCommand, CommandStartRound}));
    game.Update();
    deliver(ZarnokEnvironmentMgr::kNetId, MapMessage("new", "+..+"));
    game.Update();
    ASSERT_EQ(board->LevelName(), "new");
    EXPECT_EQ(GetActorMgr()->Layer(ActorMgr::kPickups).count, 0);
    game.Update();
    game.EndMatch();
    DestroyEnvironment();
}
