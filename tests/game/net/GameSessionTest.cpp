// The game's session messages with the game hosting over real loopback sockets: raw client
// sessions stand in for the joining peers and record every payload the host sends them.
#include "core/Timer.h"
#include "engine/net/RDPConnection.h"
#include "game/ZarnokGame.h"
#include "game/actors/Bomb.h"
#include "game/actors/SkilledAIController.h"
#include "game/actors/ZarnokCharacter.h"
#include "game/actors/ZarnokPickup.h"
#include "game/net/Envelope.h"
#include "game/world/ActorMgr.h"
#include "game/world/Tile.h"
#include "game/world/ZarnokEnvironmentMgr.h"
#include "tests/game/net/NetTestSupport.h"
#include "tests/support/LoopbackJoin.h"
#include "tests/support/TempFolder.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct Heard
{
    int32_t netId = -1;
    Bytes payload;
    int32_t Field(size_t i) const
    {
        return payload.size() >= 4 * (i + 1) ? ReadI32(&payload[4 * i]) : INT32_MIN;
    }
    int32_t Kind() const { return Field(0); }
};

// Chat payload: the length field, then the bytes as given (terminated or not).
Bytes Chat(int32_t lengthField, const std::string& text)
{
    Bytes out = Fields({GameSession::kMessageChat, lengthField});
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

// Stands in for a peer's object under a fixed id: logs what arrives, sends what a test says.
class Recorder : public NetObject
{
public:
    Recorder(int32_t id, std::vector<Heard>* log_) : log(log_) { netId = id; }
    int GetCreateDataSize() override { return 0; }
    void WriteCreateData(uint8_t*) override {}
    const NetClassInfo* GetClassInfo() override { return nullptr; }
    void HandleMessage(const uint8_t* bytes, size_t length, int32_t) override
    {
        log->push_back({netId, Bytes(bytes, bytes + length)});
    }
    void Send(const Bytes& payload, int32_t audience = kAudienceEveryone, int channel = 0)
    {
        SendToAll(payload.data(), payload.size(), audience, channel);
    }

private:
    std::vector<Heard>* log = nullptr;
};

// A joined peer without a game: the game object and the board as recorders.
struct Peer
{
    Peer() : game(ZarnokGame::kGameNetId, &heard), board(ZarnokEnvironmentMgr::kNetId, &heard) {}
    void Listen()
    {
        session.Register(&game, false, false);
        session.Register(&board, false, false);
    }
    // Game payloads of that kind, in arrival order.
    std::vector<Heard> Game(int32_t kind) const
    {
        std::vector<Heard> out;
        for (const Heard& h : heard)
            if (h.netId == ZarnokGame::kGameNetId && h.Kind() == kind)
                out.push_back(h);
        return out;
    }
    // Position of the first payload for that object and kind, or -1.
    int First(int32_t id, int32_t kind) const
    {
        for (size_t i = 0; i < heard.size(); ++i)
            if (heard[i].netId == id && heard[i].Kind() == kind)
                return static_cast<int>(i);
        return -1;
    }

    NetClientSession session;
    std::vector<Heard> heard;
    Recorder game;
    Recorder board;
};

class HostedGame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetTimer(new Timer([this] { return ms; }, 1000));
        CreateActorMgr();
        ZarnokEnvironmentMgr* board = CreateEnvironment();
        ASSERT_TRUE(folder.Write("yard.ini",
                                 "[info]\nwidth = 4\nlength = 3\npickuppcnt = 0\n[pickups]\n[data]\n"
                                 "+.d+\n.dd.\n+.d+\n"));
        board->SetLevelRoot(folder.Path());
        ASSERT_TRUE(board->Load("yard"));
        server = std::make_unique<NetServer>();
        server->Configure(99, NetServerSession::kFirstObjectId, "");
        ASSERT_TRUE(server->Start(0, "session"));
        // Parallel test processes must not share the LAN port.
        server->Close();
    }
    void TearDown() override
    {
        for (auto& p : peers)
            p->session.Close();
        game.DisconnectSession();
        game.EndMatch();
        server.reset();
        DestroyEnvironment();
        DestroyActorMgr();
        SetTimer(nullptr);
    }

    // Starts the match with figures of these (number, colour).
    void Host(std::initializer_list<std::pair<int, int>> figures)
    {
        for (auto [number, colour] : figures)
            game.AddComputerPlayer(colour, number);
        game.SetTimeLimit(3);
        game.StartMatch();
    }
    Peer& Join()
    {
        peers.push_back(std::make_unique<Peer>());
        Peer& p = *peers.back();
        EXPECT_TRUE(JoinOverLoopback(p.session, server->GetPort(), [&] { server->Update(); }));
        p.Listen();
        return p;
    }
    // Runs every peer until the condition holds; generous for a loaded machine.
    template <typename F> bool Settle(F condition, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline)
        {
            server->Update();
            for (auto& p : peers)
                p->session.Update();
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // What must not come has had its chance.
    void Linger()
    {
        Settle([] { return false; }, std::chrono::milliseconds(150));
    }
    // As Settle, with the host's whole frame (its session, then what the frame applies).
    template <typename F> bool Frames(F condition, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline)
        {
            game.Update();
            for (auto& p : peers)
                p->session.Update();
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    ZarnokCharacter* FigureOf(int32_t owner)
    {
        for (Character* c : game.GetCharacters())
            if (static_cast<ZarnokCharacter*>(c)->GetOwner() == owner)
                return static_cast<ZarnokCharacter*>(c);
        return nullptr;
    }
    std::vector<std::string> ChatLines()
    {
        std::vector<std::string> lines;
        const GEnum& log = game.GetMenu().ChatLog();
        for (int i = 0; i < log.Count(); ++i)
            lines.push_back(log.ItemText(i));
        return lines;
    }

    int64_t ms = 1000;
    TempFolder folder{"session"};
    ZarnokGame game;
    std::unique_ptr<NetServer> server;
    std::vector<std::unique_ptr<Peer>> peers;
};
} // namespace

TEST_F(HostedGame, AJoinerGetsTheLowestFreeSlotAfterTheMapModeAndPlayersAndBeforeTheState)
{
    Host({{0, 0}, {1, 2}});
    Peer& a = Join();
    ASSERT_TRUE(Settle([&] { return !a.Game(GameSession::kMessageCommand).empty(); }));

    int map = a.First(ZarnokEnvironmentMgr::kNetId, ZarnokEnvironmentMgr::kMessageMap);
    int mode = a.First(ZarnokGame::kGameNetId, GameSession::kMessageMode);
    int firstPlayer = a.First(ZarnokGame::kGameNetId, GameSession::kMessagePlayer);
    int slot = a.First(ZarnokGame::kGameNetId, GameSession::kMessageYourSlot);
    int command = a.First(ZarnokGame::kGameNetId, GameSession::kMessageCommand);
    ASSERT_GE(map, 0);
    EXPECT_LT(map, mode);
    EXPECT_LT(mode, firstPlayer);
    EXPECT_LT(firstPlayer, slot);
    EXPECT_LT(slot, command);

    std::vector<Heard> players = a.Game(GameSession::kMessagePlayer);
    ASSERT_EQ(players.size(), 2u);
    EXPECT_EQ(players[0].Field(1), 0);
    EXPECT_EQ(players[0].Field(2), 0);
    EXPECT_EQ(players[1].Field(1), 1);
    EXPECT_EQ(players[1].Field(2), 2);
    std::vector<Heard> slots = a.Game(GameSession::kMessageYourSlot);
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0].Field(1), 2);
    EXPECT_EQ(slots[0].Field(2), 1);
    std::vector<Heard> mine = a.Game(GameSession::kMessageMode);
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0].Field(1), game.Modes().Find(game.CurrentMode()));
    EXPECT_EQ(a.Game(GameSession::kMessageCommand)[0].Field(1), Playing);

    // The host plays the joiner's figure under that slot, owned by the joiner.
    ASSERT_EQ(game.GetCharacters().count, 3);
    ZarnokCharacter* joined = FigureOf(a.session.GetOwnId());
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->Number(), 2);
    EXPECT_EQ(joined->colourIndex, 1);

    // The next joiner takes 3 and 3, and the one before hears of it as a player; not of a slot.
    Peer& b = Join();
    ASSERT_TRUE(Settle(
        [&]
        {
            return !b.Game(GameSession::kMessageCommand).empty() &&
                   a.Game(GameSession::kMessagePlayer).size() == 3;
        }));
    EXPECT_EQ(b.Game(GameSession::kMessagePlayer).size(), 3u);
    EXPECT_EQ(b.Game(GameSession::kMessageYourSlot)[0].Field(1), 3);
    EXPECT_EQ(b.Game(GameSession::kMessageYourSlot)[0].Field(2), 3);
    Heard told = a.Game(GameSession::kMessagePlayer)[2];
    EXPECT_EQ(told.Field(1), 3);
    EXPECT_EQ(told.Field(2), 3);
    Linger();
    EXPECT_EQ(a.Game(GameSession::kMessageYourSlot).size(), 1u);
}

TEST_F(HostedGame, AChatLineReachesTheHostAndEveryOtherClientOnceAndNotItsSender)
{
    Host({{0, 0}});
    Peer& a = Join();
    Peer& b = Join();
    Peer& c = Join();
    ASSERT_TRUE(Settle([&] { return !c.Game(GameSession::kMessageCommand).empty(); }));

    const std::string line = "Ann [Blue]: hello";
    a.game.Send(Chat(static_cast<int32_t>(line.size() + 1), line + '\0'));
    auto heardOnce = [&](Peer& p)
    {
        std::vector<Heard> chat = p.Game(GameSession::kMessageChat);
        return chat.size() == 1 &&
               std::string(chat[0].payload.begin() + 8, chat[0].payload.end() - 1) == line;
    };
    ASSERT_TRUE(Settle([&] { return heardOnce(b) && heardOnce(c) && !ChatLines().empty(); }));
    Linger();
    EXPECT_TRUE(heardOnce(b));
    EXPECT_TRUE(heardOnce(c));
    EXPECT_TRUE(a.Game(GameSession::kMessageChat).empty());
    EXPECT_EQ(ChatLines(), std::vector<std::string>{line});

    // The host's own line goes to every client.
    game.SendChat("gg");
    ASSERT_TRUE(Settle(
        [&] {
            return a.Game(GameSession::kMessageChat).size() == 1 &&
                   b.Game(GameSession::kMessageChat).size() == 2;
        }));
    EXPECT_EQ(ChatLines().size(), 2u);
}

TEST_F(HostedGame, ALeaveNamingAnotherClientClosesNothingAndTheOwnOneClosesOnlyTheSender)
{
    LogCapture log;
    Host({{0, 0}});
    Peer& a = Join();
    Peer& b = Join();
    ASSERT_TRUE(Settle([&] { return !b.Game(GameSession::kMessageCommand).empty(); }));
    ASSERT_EQ(game.GetCharacters().count, 3);

    for (int i = 0; i < 10; ++i)
        a.game.Send(Fields({GameSession::kMessageLeaving, b.session.GetOwnId()}), kAudienceServer, 1);
    ASSERT_TRUE(Settle([&] { return log.Contains("only its own leave counts"); }));
    Linger();
    EXPECT_EQ(server->GetClientCount(), 2);
    EXPECT_EQ(game.GetCharacters().count, 3);
    EXPECT_TRUE(b.Game(GameSession::kMessagePlayerLeft).empty());

    // The host's own leave is not something a client may announce either, to the host or, with
    // the audience of everyone, to the others.
    for (int32_t audience : {kAudienceServer, kAudienceEveryone})
        a.game.Send(Fields({GameSession::kMessageLeaving, -1}), audience, 1);
    Linger();
    EXPECT_EQ(server->GetClientCount(), 2);
    EXPECT_FALSE(game.ConnectionLost());
    EXPECT_TRUE(b.Game(GameSession::kMessageLeaving).empty());

    int leaverIndex = game.GetCharacters().Find(FigureOf(a.session.GetOwnId()));
    ASSERT_GE(leaverIndex, 0);
    for (int i = 0; i < 10; ++i)
        a.game.Send(Fields({GameSession::kMessageLeaving, a.session.GetOwnId()}), kAudienceServer, 1);
    ASSERT_TRUE(Settle(
        [&] { return server->GetClientCount() == 1 && !b.Game(GameSession::kMessagePlayerLeft).empty(); }));
    EXPECT_EQ(server->GetClient(0)->clientId, b.session.GetOwnId());
    EXPECT_EQ(FigureOf(a.session.GetOwnId()), nullptr);
    EXPECT_NE(FigureOf(b.session.GetOwnId()), nullptr);
    EXPECT_EQ(game.GetCharacters().count, 2);
    Linger();
    std::vector<Heard> left = b.Game(GameSession::kMessagePlayerLeft);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].Field(1), leaverIndex);

    // The one left behind still hears the host.
    game.SendChat("still here");
    EXPECT_TRUE(Settle([&] { return b.Game(GameSession::kMessageChat).size() == 1; }));
}

TEST_F(HostedGame, KindsOnlyTheHostSendsAreDroppedFromAClientAndNotPassedOn)
{
    Host({{0, 0}});
    Peer& a = Join();
    Peer& b = Join();
    ASSERT_TRUE(Settle([&] { return !b.Game(GameSession::kMessageCommand).empty(); }));
    ms = 5000;
    const int endTime = game.RoundEndTime();
    const struct
    {
        const char* name;
        Bytes payload;
    } forged[] = {
        {"player", Fields({GameSession::kMessagePlayer, 4, 4, 0, 0, 4})},
        {"slot", Fields({GameSession::kMessageYourSlot, 4, 4})},
        {"mode", Fields({GameSession::kMessageMode, 0})},
        {"bomb", Fields({GameSession::kMessageBomb, 0, 50, 0, 0, 0, 0, 0, 500, 2})},
        {"player left", Fields({GameSession::kMessagePlayerLeft, 0})},
        {"time left", Fields({GameSession::kMessageTimeLeft, 1})},
        {"board check", Fields({GameSession::kMessageBoardCheck, 1, 0, 0, 0, 0})},
    };
    for (const auto& f : forged)
    {
        SCOPED_TRACE(f.name);
        LogCapture log;
        size_t before = b.heard.size();
        a.game.Send(f.payload);
        ASSERT_TRUE(Settle([&] { return log.Contains("comes only from the host"); }));
        Linger();
        for (size_t i = before; i < b.heard.size(); ++i)
            EXPECT_FALSE(b.heard[i].netId == ZarnokGame::kGameNetId && b.heard[i].Kind() == f.payload[0])
                << "passed on to the other client";
        EXPECT_EQ(game.GetCharacters().count, 3);
        EXPECT_EQ(game.RoundEndTime(), endTime);
        EXPECT_NE(FigureOf(a.session.GetOwnId()), nullptr);
        EXPECT_EQ(GetActorMgr()->Layer(ActorMgr::kBombs).count, 0);
    }
}

TEST_F(HostedGame, AQuittingHostsLeaveReachesEveryClient)
{
    Host({{0, 0}});
    Peer& a = Join();
    Peer& b = Join();
    ASSERT_TRUE(Settle([&] { return !b.Game(GameSession::kMessageCommand).empty(); }));

    game.SendLeave();
    ASSERT_TRUE(Settle(
        [&] {
            return !a.Game(GameSession::kMessageLeaving).empty() &&
                   !b.Game(GameSession::kMessageLeaving).empty();
        }));
    Linger();
    for (Peer* p : {&a, &b})
    {
        std::vector<Heard> leaves = p->Game(GameSession::kMessageLeaving);
        EXPECT_LE(leaves.size(), 10u);
        for (const Heard& h : leaves)
            EXPECT_EQ(h.Field(1), -1);
    }
}

TEST_F(HostedGame, ASeventhPeerStaysConnectedWithNoPlayerAndNoState)
{
    LogCapture log;
    Host({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}});
    Peer& sixth = Join();
    ASSERT_TRUE(Settle([&] { return !sixth.Game(GameSession::kMessageCommand).empty(); }));
    ASSERT_EQ(game.GetCharacters().count, 6);

    Peer& seventh = Join();
    Linger();
    EXPECT_EQ(game.GetCharacters().count, 6);
    EXPECT_EQ(server->GetClientCount(), 2);
    for (int32_t kind : {GameSession::kMessageCommand, GameSession::kMessagePlayer,
                         GameSession::kMessageYourSlot, GameSession::kMessageMode})
        EXPECT_TRUE(seventh.Game(kind).empty()) << "kind " << kind;
    EXPECT_EQ(seventh.First(ZarnokEnvironmentMgr::kNetId, ZarnokEnvironmentMgr::kMessageMap), -1);
    EXPECT_EQ(sixth.Game(GameSession::kMessagePlayer).size(), 5u);

    // Still in the session: it hears chat, and its own lines reach the others.
    game.SendChat("full house");
    const std::string line = "Seven [Unknown]: room for me?";
    seventh.game.Send(Chat(static_cast<int32_t>(line.size() + 1), line + '\0'));
    EXPECT_TRUE(Settle(
        [&]
        {
            return seventh.Game(GameSession::kMessageChat).size() == 1 &&
                   sixth.Game(GameSession::kMessageChat).size() == 2;
        }));

    // Its leave finds no figure of its own; the others stay.
    seventh.game.Send(Fields({GameSession::kMessageLeaving, seventh.session.GetOwnId()}), kAudienceServer, 1);
    ASSERT_TRUE(Settle([&] { return server->GetClientCount() == 1; }));
    EXPECT_EQ(game.GetCharacters().count, 6);
    EXPECT_NE(FigureOf(sixth.session.GetOwnId()), nullptr);
}

TEST_F(HostedGame, GarbageAndBadChatAreDroppedWithALogLineAndTheSessionGoesOn)
{
    Host({{0, 0}});
    Peer& a = Join();
    Peer& b = Join();
    ASSERT_TRUE(Settle([&] { return !b.Game(GameSession::kMessageCommand).empty(); }));

    const struct
    {
        const char* name;
        Bytes payload;
        const char* logged;
    } bad[] = {
        {"no kind", {1, 2}, "has no kind"},
        {"short command", Fields({GameSession::kMessageCommand}), "too short"},
        {"chat longer than sent", Chat(40, std::string("hi\0", 3)), "chat of"},
        {"chat without its zero", Chat(3, "abc"), "chat of"},
        {"chat of no bytes", Chat(0, ""), "chat of"},
        {"negative chat length", Chat(-8, std::string("hi\0", 3)), "chat of"},
        {"oversized chat", Chat(2001, std::string(2000, 'x') + '\0'), "chat of"},
    };
    for (const auto& m : bad)
    {
        SCOPED_TRACE(m.name);
        LogCapture log;
        size_t before = b.heard.size();
        a.game.Send(m.payload);
        ASSERT_TRUE(Settle([&] { return log.Contains(m.logged); }));
        Linger();
        EXPECT_EQ(b.heard.size(), before) << "passed on to the other client";
    }
    EXPECT_TRUE(ChatLines().empty());

    // Bytes that are no envelope at all.
    {
        LogCapture log;
        const uint8_t junk[] = {0xff, 0x00, 0x13, 0x37, 0x01};
        a.session.SendBytes(junk, sizeof(junk), 0);
        ASSERT_TRUE(Settle([&] { return log.Contains("dropped"); }));
    }

    const std::string line = "Ann [Blue]: sorry";
    a.game.Send(Chat(static_cast<int32_t>(line.size() + 1), line + '\0'));
    ASSERT_TRUE(
        Settle([&] { return b.Game(GameSession::kMessageChat).size() == 1 && ChatLines().size() == 1; }));
    EXPECT_EQ(server->GetClientCount(), 2);
    EXPECT_EQ(game.GetCharacters().count, 3);
}

TEST_F(HostedGame, BombsInPlayReachAJoinerAfterThePlayersAndBeforeTheState)
{
    Host({{0, 0}, {1, 2}});
    ZarnokEnvironmentMgr* board = ZarnokEnvironmentMgr::Get();
    auto* owner = static_cast<ZarnokCharacter*>(game.GetCharacters()[1]);
    GetActorMgr()->Add(new Bomb(owner, board->GetTile(3, 2), 1700, 3, 321, false), ActorMgr::kBombs);
    GetActorMgr()->Add(new Bomb(nullptr, board->GetTile(0, 0), 900, 2, 322, false), ActorMgr::kBombs);

    Peer& a = Join();
    ASSERT_TRUE(Settle([&] { return !a.Game(GameSession::kMessageCommand).empty(); }));
    std::vector<Heard> bombs = a.Game(GameSession::kMessageBomb);
    ASSERT_EQ(bombs.size(), 2u);
    // owner index, fuse, exploded, column, row, kick x, kick z, net id, range
    const std::vector<int32_t> expected[] = {{1, 1700, 0, 3, 2, 0, 0, 321, 3},
                                             {-1, 900, 0, 0, 0, 0, 0, 322, 2}};
    for (size_t i = 0; i < bombs.size(); ++i)
        for (size_t f = 0; f < expected[i].size(); ++f)
            EXPECT_EQ(bombs[i].Field(f + 1), expected[i][f]) << "bomb " << i << " field " << f + 1;
    const int lastPlayer = a.First(ZarnokGame::kGameNetId, GameSession::kMessageYourSlot);
    const int firstBomb = a.First(ZarnokGame::kGameNetId, GameSession::kMessageBomb);
    EXPECT_LT(lastPlayer, firstBomb);
    EXPECT_LT(firstBomb, a.First(ZarnokGame::kGameNetId, GameSession::kMessageCommand));
}

TEST_F(HostedGame, AClientsContinueOrRestartStartsTheNextRoundForEveryPeer)
{
    game.SetRoundsPerMap(5);
    Host({{0, 0}});
    Peer& a = Join();
    Peer& b = Join();
    ASSERT_TRUE(Settle(
        [&] {
            return !a.Game(GameSession::kMessageCommand).empty() &&
                   !b.Game(GameSession::kMessageCommand).empty();
        }));
    const size_t before = b.Game(GameSession::kMessageCommand).size();
    const int roundsLeft = game.RoundsLeft();

    // The results page's Continue and the pause page's Restart both ask the host alone.
    a.game.Send(Fields({GameSession::kMessageCommand, CommandStartRound}), kAudienceServer);
    // The host's own frame reads its session here, as it does in play.
    auto frames = [&](auto condition, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!condition() && std::chrono::steady_clock::now() < deadline)
        {
            game.Update();
            for (auto& p : peers)
                p->session.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return condition();
    };
    ASSERT_TRUE(frames(
        [&] {
            return game.RoundsLeft() == roundsLeft - 1 &&
                   b.Game(GameSession::kMessageCommand).size() > before;
        }));
    EXPECT_EQ(game.GetState(), Playing);
    EXPECT_EQ(game.PendingCommand(), CommandNone);
    // The host's own word goes to every client, the asker included (it may reach the asker a
    // frame after the other client).
    auto toldA = [&]
    {
        for (const Heard& h : a.Game(GameSession::kMessageCommand))
            if (h.Field(1) == CommandStartRound)
                return true;
        return false;
    };
    EXPECT_TRUE(frames(toldA, std::chrono::seconds(5)));
    frames([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(game.RoundsLeft(), roundsLeft - 1) << "one request, one round";
}

TEST_F(HostedGame, AClientWhoseConnectionEndsLeavesItsPlayerAndTheNextJoinerTakesItsNumber)
{
    Host({{0, 0}});
    Peer& a = Join();
    Peer& b = Join();
    ASSERT_TRUE(Settle(
        [&] { return game.GetCharacters().count == 3 && !b.Game(GameSession::kMessageCommand).empty(); }));
    const int32_t leaving = a.session.GetOwnId();
    ASSERT_EQ(FigureOf(leaving)->Number(), 1);

    LogCapture log;
    // A host that keeps no seats for lost clients (the seat kept is tried below).
    game.Settings().SetBool("network", "aiTakesDroppedSeat", false);
    // Its connection ends as a crashed or stopped client's does on the host's side.
    a.session.GetConnection()->Close();
    ASSERT_TRUE(Settle(
        [&] { return game.GetCharacters().count == 2 && !b.Game(GameSession::kMessagePlayerLeft).empty(); }));
    EXPECT_EQ(FigureOf(leaving), nullptr);
    EXPECT_EQ(Occurrences(log.text, "is closed; removing it"), 1);
    EXPECT_EQ(Occurrences(log.text, "is gone; its player 1 leaves the match"), 1);

    Peer& c = Join();
    ASSERT_TRUE(Settle([&] { return !c.Game(GameSession::kMessageYourSlot).empty(); }));
    EXPECT_EQ(c.Game(GameSession::kMessageYourSlot)[0].Field(1), 1);
    ASSERT_NE(FigureOf(c.session.GetOwnId()), nullptr);
    EXPECT_EQ(FigureOf(c.session.GetOwnId())->Number(), 1);
    // Every figure has a number of its own.
    std::vector<int> numbers;
    for (Character* f : game.GetCharacters())
        numbers.push_back(static_cast<ZarnokCharacter*>(f)->Number());
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2}));
}

TEST_F(HostedGame, ADyingClientFiguresPickupsAreScatteredByTheHostForEveryPeer)
{
    Host({{0, 0}});
    Peer& a = Join();
    Peer& b = Join();
    ASSERT_TRUE(Settle(
        [&] { return game.GetCharacters().count == 3 && !b.Game(GameSession::kMessageCommand).empty(); }));
    ZarnokCharacter* figure = FigureOf(a.session.GetOwnId());
    ASSERT_NE(figure, nullptr);
    ASSERT_NE(figure->GetTile(), nullptr);
    // Both clients listen to that figure's messages.
    Recorder atA(figure->GetNetId(), &a.heard), atB(figure->GetNetId(), &b.heard);
    a.session.Register(&atA, false, false);
    b.session.Register(&atB, false, false);

    ZarnokEnvironmentMgr* board = ZarnokEnvironmentMgr::Get();
    // Two pickups taken (they stay on their tile, which the board clears at its end).
    for (int kind : {0, 1})
        figure->OnPickup(ZarnokPickup::Create(kind, board->GetTile(3, 0)));
    figure->Hit(nullptr);

    auto placed = [&](const Peer& p)
    {
        std::vector<std::vector<int32_t>> out;
        for (const Heard& h : p.heard)
            if (h.netId == figure->GetNetId() && h.Kind() == ZarnokCharacter::kMessagePickupPlaced)
                out.push_back({h.Field(1), h.Field(2), h.Field(3)});
        return out;
    };
    ASSERT_TRUE(Settle([&] { return placed(a).size() == 2 && placed(b).size() == 2; }));
    // The owner hears the same places as everyone else, and the host's board holds them.
    EXPECT_EQ(placed(a), placed(b));
    for (const auto& where : placed(a))
    {
        Tile* t = board->GetTile(where[1], where[2]);
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(t->Holds(kKindPickup)) << where[1] << "," << where[2];
    }
    a.session.Unregister(&atA);
    b.session.Unregister(&atB);
}

// A client whose connection goes without a word keeps its seat: the host's computer plays its
// figure (same number, colour and statistics) and every peer reads a chat line about it; the
// client coming back from the same address gets that figure again instead of a new one.
TEST_F(HostedGame, ALostClientsFigureIsPlayedByTheHostUntilItComesBack)
{
    Host({{0, 0}});
    Peer& a = Join();
    Peer& b = Join();
    ASSERT_TRUE(Settle([&] { return !b.Game(GameSession::kMessageCommand).empty(); }));
    ZarnokCharacter* seat = FigureOf(a.session.GetOwnId());
    ASSERT_NE(seat, nullptr);
    const int number = seat->Number(), colour = seat->colourIndex;
    seat->kills = 3;

    a.session.GetConnection()->Close();
    ASSERT_TRUE(
        Settle([&] { return server->GetClientCount() == 1 && !b.Game(GameSession::kMessageChat).empty(); }));
    ASSERT_GE(game.GetCharacters().Find(seat), 0);
    EXPECT_EQ(seat->GetOwner(), server->LocalPeerId());
    EXPECT_NE(dynamic_cast<SkilledAIController*>(seat->controller), nullptr);
    EXPECT_FALSE(seat->controller->IsHuman());
    EXPECT_TRUE(b.Game(GameSession::kMessagePlayerLeft).empty());
    Heard line = b.Game(GameSession::kMessageChat)[0];
    std::string text(line.payload.begin() + 8, line.payload.end() - 1);
    EXPECT_NE(text.find("lost the connection"), std::string::npos) << text;
    EXPECT_EQ(ChatLines().back(), text);

    size_t playersHeard = b.Game(GameSession::kMessagePlayer).size();
    Peer& again = Join();
    ASSERT_TRUE(Settle([&] { return !again.Game(GameSession::kMessageCommand).empty(); }));
    std::vector<Heard> slot = again.Game(GameSession::kMessageYourSlot);
    ASSERT_EQ(slot.size(), 1u);
    EXPECT_EQ(slot[0].Field(1), number);
    EXPECT_EQ(slot[0].Field(2), colour);
    for (const Heard& p : again.Game(GameSession::kMessagePlayer))
        EXPECT_NE(p.Field(1), number) << "told of its own figure as another's";
    EXPECT_EQ(game.GetCharacters().count, 3);
    EXPECT_EQ(FigureOf(again.session.GetOwnId()), seat);
    EXPECT_EQ(seat->kills, 3);
    EXPECT_EQ(dynamic_cast<SkilledAIController*>(seat->controller), nullptr);
    Linger();
    EXPECT_EQ(b.Game(GameSession::kMessagePlayer).size(), playersHeard);
}

// The seat goes at once when the client said it was leaving or the setting is off; a held seat
// nobody comes back for goes when the round ends.
TEST_F(HostedGame, ASeatNobodyComesBackForGoesAtTheRoundsEnd)
{
    Host({{0, 0}});
    Peer& watcher = Join();
    Peer& leaver = Join();
    Peer& unheld = Join();
    Peer& held = Join();
    ASSERT_TRUE(Settle([&] { return !held.Game(GameSession::kMessageCommand).empty(); }));
    ASSERT_EQ(game.GetCharacters().count, 5);
    auto left = [&] { return watcher.Game(GameSession::kMessagePlayerLeft).size(); };

    for (int i = 0; i < 10; ++i)
        leaver.game.Send(Fields({GameSession::kMessageLeaving, leaver.session.GetOwnId()}), kAudienceServer,
                         1);
    ASSERT_TRUE(Settle([&] { return left() == 1; }));
    EXPECT_EQ(game.GetCharacters().count, 4);

    game.Settings().SetBool("network", "aiTakesDroppedSeat", false);
    unheld.session.GetConnection()->Close();
    ASSERT_TRUE(Settle([&] { return left() == 2; }));
    EXPECT_EQ(game.GetCharacters().count, 3);

    game.Settings().SetBool("network", "aiTakesDroppedSeat", true);
    ZarnokCharacter* seat = FigureOf(held.session.GetOwnId());
    held.session.GetConnection()->Close();
    ASSERT_TRUE(Settle([&] { return server->GetClientCount() == 1; }));
    Linger();
    EXPECT_EQ(left(), 2u);
    int index = game.GetCharacters().Find(seat);
    ASSERT_GE(index, 0);

    game.NextRound(false);
    ASSERT_TRUE(Settle([&] { return left() == 3; }));
    EXPECT_EQ(watcher.Game(GameSession::kMessagePlayerLeft)[2].Field(1), index);
    EXPECT_EQ(game.GetCharacters().count, 2);
    EXPECT_EQ(game.GetCharacters().Find(seat), -1);
}

namespace
{
// Positions in the peer's arrival order of the host's game commands of that value.
std::vector<int> Told(const Peer& p, int32_t command)
{
    std::vector<int> at;
    for (size_t i = 0; i < p.heard.size(); ++i)
        if (p.heard[i].netId == ZarnokGame::kGameNetId && p.heard[i].Kind() == GameSession::kMessageCommand &&
            p.heard[i].Field(1) == command)
            at.push_back(static_cast<int>(i));
    return at;
}
} // namespace

// A client's figure acts until the host's round end reaches it: a bomb it dropped in that time
// reaches the host after the round has ended there, and must be on the board the host checks.
TEST_F(HostedGame, ABombAClientDroppedBeforeTheRoundsEndReachedItIsOnTheHostsBoardCheck)
{
    Host({{0, 0}});
    Peer& a = Join();
    ASSERT_TRUE(Settle(
        [&] { return game.GetCharacters().count == 2 && !a.Game(GameSession::kMessageCommand).empty(); }));
    ZarnokCharacter* figure = FigureOf(a.session.GetOwnId());
    ASSERT_NE(figure, nullptr);
    Recorder atA(figure->GetNetId(), &a.heard);
    a.session.Register(&atA, false, false);
    const std::vector<int32_t> withoutBomb = game.BoardCheck();

    game.RoundOver();
    ASSERT_TRUE(Frames([&] { return !Told(a, CommandShowResults).empty(); }));
    // id, column, row, range, fuse
    atA.Send(Fields({ZarnokCharacter::kMessageBombDropped, 400, 1, 0, 2, 40}));
    Frames([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_TRUE(a.Game(GameSession::kMessageBoardCheck).empty())
        << "the check waits for the client's last word";

    // The last word names the round of the host's outcome.
    ASSERT_EQ(a.Game(GameSession::kMessageOutcome).size(), 1u);
    a.game.Send(Fields({GameSession::kMessageLastWord, a.Game(GameSession::kMessageOutcome)[0].Field(1)}),
                kAudienceServer);
    ASSERT_TRUE(
        Frames([&] { return !a.Game(GameSession::kMessageBoardCheck).empty(); }, std::chrono::seconds(2)));
    // kind, round, blocks, pickups, players, bombs
    const Heard check = a.Game(GameSession::kMessageBoardCheck)[0];
    EXPECT_NE(check.Field(5), withoutBomb[3]);
    EXPECT_EQ(check.Field(5), game.BoardCheck()[3]);
    a.session.Unregister(&atA);
}

// A client that never has its last word (a peer of another version, one that hangs) costs each
// round end the wait and no more; the next round's start sends a held check first.
TEST_F(HostedGame, AHeldBoardCheckGoesOutWhenTheWaitIsOverAndBeforeTheNextRound)
{
    game.SetRoundsPerMap(5);
    Host({{0, 0}});
    Peer& a = Join();
    ASSERT_TRUE(Settle(
        [&] { return game.GetCharacters().count == 2 && !a.Game(GameSession::kMessageCommand).empty(); }));
    auto checks = [&] { return a.Game(GameSession::kMessageBoardCheck).size(); };

    LogCapture log;
    game.RoundOver();
    ASSERT_TRUE(Frames([&] { return !Told(a, CommandShowResults).empty(); }));
    Frames([] { return false; }, std::chrono::milliseconds(150));
    EXPECT_EQ(checks(), 0u);
    EXPECT_TRUE(game.BoardCheckHeld());
    ms += GameSession::kLastWordWaitMs;
    ASSERT_TRUE(Frames([&] { return checks() == 1; }, std::chrono::seconds(2)));
    EXPECT_TRUE(log.Contains("no last word on round 1 from client")) << log.text;
    EXPECT_FALSE(game.BoardCheckHeld());

    game.NextRound(false);
    ASSERT_TRUE(Frames([&] { return Told(a, CommandStartRound).size() == 1 && game.GetState() == Playing; }));
    game.RoundOver();
    ASSERT_TRUE(Frames([&] { return Told(a, CommandShowResults).size() == 2; }));
    ASSERT_TRUE(game.BoardCheckHeld());
    game.NextRound(false);
    ASSERT_TRUE(Frames([&] { return checks() == 2 && Told(a, CommandStartRound).size() == 2; }));
    EXPECT_LT(a.First(ZarnokGame::kGameNetId, GameSession::kMessageBoardCheck),
              Told(a, CommandStartRound)[0]);
    int secondCheck = -1;
    for (size_t i = 0, seen = 0; i < a.heard.size(); ++i)
        if (a.heard[i].netId == ZarnokGame::kGameNetId &&
            a.heard[i].Kind() == GameSession::kMessageBoardCheck && ++seen == 2)
            secondCheck = static_cast<int>(i);
    EXPECT_LT(secondCheck, Told(a, CommandStartRound)[1]);
    EXPECT_EQ(a.Game(GameSession::kMessageBoardCheck)[1].Field(1), 2);
}

TEST_F(HostedGame, ThePickupsOfALevelGoWithItWhenTheRotationMovesOn)
{
    ASSERT_TRUE(folder.Write("court.ini",
                             "[info]\nwidth = 3\nlength = 2\npickuppcnt = 0\n[pickups]\n[data]\n+.+\n...\n"));
    Array<std::string> rotation;
    rotation.Push("yard");
    rotation.Push("court");
    game.SetMapList(rotation, 0);
    game.SetRoundsPerMap(1);
    Host({{0, 0}});
    ZarnokEnvironmentMgr* board = ZarnokEnvironmentMgr::Get();
    ASSERT_NE(ZarnokPickup::Create(1, board->GetTile(1, 0)), nullptr);
    ASSERT_EQ(GetActorMgr()->Layer(ActorMgr::kPickups).count, 1);

    game.NextRound(false);
    ASSERT_EQ(board->LevelName(), "court");
    EXPECT_EQ(GetActorMgr()->Layer(ActorMgr::kPickups).count, 0);
}

// The host takes a client's figure out; on the client it walks on until the out message comes,
// and a pickup it steps on there is gone from its board. The host's board lets it go too and
// tells every other board, or the boards differ for the rest of the round.
TEST_F(HostedGame, APickupAClientsFigureTookAfterTheHostTookItOutGoesOnEveryBoard)
{
    Host({{0, 0}});
    Peer& a = Join();
    Peer& b = Join();
    ASSERT_TRUE(Settle(
        [&] { return game.GetCharacters().count == 3 && !b.Game(GameSession::kMessageCommand).empty(); }));
    ZarnokCharacter* figure = FigureOf(a.session.GetOwnId());
    ASSERT_NE(figure, nullptr);
    Recorder atA(figure->GetNetId(), &a.heard);
    a.session.Register(&atA, false, false);
    ZarnokEnvironmentMgr* board = ZarnokEnvironmentMgr::Get();
    ASSERT_NE(ZarnokPickup::Create(1, board->GetTile(1, 0)), nullptr);
    ASSERT_TRUE(figure->Hit(nullptr));
    ASSERT_TRUE(figure->IsDead());

    auto removed = [&]
    {
        for (const Heard& h : b.heard)
            if (h.netId == ZarnokEnvironmentMgr::kNetId &&
                h.Kind() == ZarnokEnvironmentMgr::kMessagePickupsRemoved && h.Field(1) == 1 &&
                h.Field(2) == 0)
                return true;
        return false;
    };
    // moving, column, row, orientation (x, y, z, w), position (x, y, z); 1065353216 is 1.0f.
    atA.Send(Fields({ZarnokCharacter::kMessageState, 1, 1, 0, 0, 0, 0, 1065353216, 0, 0, 0}));
    ASSERT_TRUE(Settle(removed));
    EXPECT_FALSE(board->GetTile(1, 0)->Holds(kKindPickup));
    EXPECT_TRUE(figure->IsDead()) << "a late step does not bring the figure back";
    EXPECT_EQ(figure->GetTile(), nullptr);
    a.session.Unregister(&atA);
}
