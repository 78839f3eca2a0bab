// The game as a joined client over real loopback sockets, with a bare server session standing
// in for the host: which pickups another peer's figure takes on this board.
#include "core/Timer.h"
#include "game/ZarnokGame.h"
#include "game/actors/ZarnokCharacter.h"
#include "game/actors/ZarnokPickup.h"
#include "game/net/Envelope.h"
#include "game/world/ActorMgr.h"
#include "game/world/Tile.h"
#include "game/world/ZarnokEnvironmentMgr.h"
#include "tests/game/net/NetTestSupport.h"
#include "tests/support/LoopbackJoin.h"
#include "tests/support/TempFolder.h"

#include <chrono>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <thread>

namespace
{
// Speaks for one of the host's objects.
class HostObject : public NetObject
{
public:
    explicit HostObject(int32_t id) { netId = id; }
    int GetCreateDataSize() override { return 0; }
    void WriteCreateData(uint8_t*) override {}
    const NetClassInfo* GetClassInfo() override { return nullptr; }
    void HandleMessage(const uint8_t*, size_t, int32_t) override {}
    void Send(const Bytes& payload, int channel)
    {
        SendToAll(payload.data(), payload.size(), kAudienceEveryone, channel);
    }
};

// A figure's state message standing on (col, row); 1065353216 is 1.0f.
Bytes StateAt(int32_t col, int32_t row)
{
    return Fields({ZarnokCharacter::kMessageState, 1, col, row, 0, 0, 0, 1065353216, 0, 0, 0});
}

class JoinedOverLoopback : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetTimer(new Timer([this] { return ms; }, 1000));
        CreateActorMgr();
        board = CreateEnvironment();
        ASSERT_TRUE(folder.Write("lane.ini",
                                 "[info]\nwidth = 4\nlength = 1\npickuppcnt = 0\n[pickups]\n[data]\n+..+\n"));
        board->SetLevelRoot(folder.Path());
        ASSERT_TRUE(board->Load("lane"));
        host.Configure(99, NetServerSession::kFirstObjectId, "");
        ASSERT_TRUE(host.Start(0, "joined"));
        // Parallel test processes must not share the LAN port.
        host.Close();
        client = std::make_unique<NetClient>();
        ASSERT_TRUE(JoinOverLoopback(*client, host.GetPort(), [&] { host.Update(); }));
        host.Register(&gameObject, false, false);
        host.Register(&boardObject, false, false);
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
        DestroyEnvironment();
        DestroyActorMgr();
        SetTimer(nullptr);
    }
    // Runs both ends until the condition holds; generous for a loaded machine.
    template <typename F> bool Settle(F condition)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline)
        {
            host.Update();
            client->Update();
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    bool PickupOn(int col) { return board->GetTile(col, 0)->Holds(kKindPickup); }

    int64_t ms = 0;
    TempFolder folder{"joinedpickups"};
    ZarnokEnvironmentMgr* board = nullptr;
    NetServerSession host;
    HostObject gameObject{ZarnokGame::kGameNetId};
    HostObject boardObject{ZarnokEnvironmentMgr::kNetId};
    std::unique_ptr<NetClient> client;
    ZarnokGame game;
};
} // namespace

// Positions travel unreliably and may come after the host's later reliable messages: a step
// the host heard before a crate burst open is no word that the figure took what came out of it.
// Only the host's removal takes such a pickup off this board, or the two boards differ for the
// round.
TEST_F(JoinedOverLoopback, AnotherPeersFigureTakesAPickupThatHasJustComeOutOnlyWhenTheHostSaysSo)
{
    gameObject.Send(Fields({GameSession::kMessagePlayer, 0, 0, 0, 0, 0}), 0);
    ASSERT_TRUE(Settle([&] { return game.GetCharacters().count == 1; }));
    ZarnokCharacter* other = static_cast<ZarnokCharacter*>(game.GetCharacters()[0]);
    ASSERT_FALSE(other->IsOwnedLocally());
    HostObject figure(other->GetNetId());
    host.Register(&figure, false, false);

    struct Case
    {
        const char* what;
        int channel;
    };
    const Case cases[] = {{"an unreliable step", 1}, {"a reliable step", 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        figure.Send(StateAt(1, 0), 0);
        ASSERT_TRUE(Settle([&] { return other->GetTile() == board->GetTile(1, 0); }));
        // The crate on (2, 0) burst open with a bomb-count pickup, then the late step comes.
        boardObject.Send(Fields({ZarnokEnvironmentMgr::kMessageBlockDestroyed, 2, 0, 1}), 0);
        ASSERT_TRUE(Settle([&] { return PickupOn(2); }));
        figure.Send(StateAt(2, 0), c.channel);
        ASSERT_TRUE(Settle([&] { return other->GetTile() == board->GetTile(2, 0); }));
        EXPECT_TRUE(PickupOn(2)) << "the host did not say the figure took it";

        boardObject.Send(Fields({ZarnokEnvironmentMgr::kMessagePickupsRemoved, 2, 0}), 0);
        ASSERT_TRUE(Settle([&] { return !PickupOn(2); }));
        EXPECT_EQ(GetActorMgr()->Layer(ActorMgr::kPickups).count, 0);
    }

    // One that has lain a while is no news to a late step: the step takes it here at once, with
    // its look, as the host's board did.
    figure.Send(StateAt(1, 0), 0);
    ASSERT_TRUE(Settle([&] { return other->GetTile() == board->GetTile(1, 0); }));
    boardObject.Send(Fields({ZarnokEnvironmentMgr::kMessageBlockDestroyed, 2, 0, 1}), 0);
    ASSERT_TRUE(Settle([&] { return PickupOn(2); }));
    auto* lying = static_cast<ZarnokPickup*>(board->GetTile(2, 0)->FirstOfKind(kKindPickup));
    for (int tick = 0; tick < ZarnokPickup::kFreshTicks; ++tick)
        lying->Update();
    figure.Send(StateAt(2, 0), 1);
    ASSERT_TRUE(Settle([&] { return other->GetTile() == board->GetTile(2, 0); }));
    EXPECT_FALSE(PickupOn(2));
    host.Unregister(&figure);
}
