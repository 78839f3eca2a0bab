#include "../../support/LogCapture.h"
#include "../net/NetTestSupport.h"
#include "ActorTestBoard.h"
#include "game/actors/Modifier.h"
#include "game/actors/ShieldModifier.h"
#include "game/actors/TileFlash.h"

#include <initializer_list>
#include <limits>
#include <vector>

namespace
{
int DeathEffects()
{
    int n = 0;
    for (Actor* a : GetActorMgr()->Layer(ActorMgr::kEffects))
        n += dynamic_cast<DeathEffect*>(a) != nullptr;
    return n;
}

int PickupsOfKind(int kind)
{
    int n = 0;
    for (Actor* a : GetActorMgr()->Layer(ActorMgr::kPickups))
        n += static_cast<ZarnokPickup*>(a)->PickupKind() == kind;
    return n;
}

// The message kinds (and channels) the server sent for one object, in order.
std::vector<std::pair<int, int>> SentKinds(const FakeServerOf<NetServer>& server, int32_t netId)
{
    std::vector<std::pair<int, int>> out;
    for (const Sent& s : server.sent)
        if (s.bytes.size() >= 21 && s.bytes[0] == kEnvelopeObjectMessage &&
            ReadI32(s.bytes.data() + 9) == netId)
            out.push_back({ReadI32(s.bytes.data() + 17), s.channel});
    return out;
}
} // namespace

// A shield takes one hit: a death column, the shield gone, pickups kept, still in the round. The
// next hit takes the figure out, scatters what it had taken on free tiles and counts a death.
TEST(Figure, ShieldAbsorbsOneHitThenTheFigureIsOutAndScattersItsPickups)
{
    ActorTestBoard board({"....", "d...", "...."});
    ZarnokCharacter* f = board.AddFigure(1, 1);
    ZarnokCharacter* other = board.AddFigure(3, 2, 1);
    ZarnokEnvironmentMgr* env = ZarnokEnvironmentMgr::Get();
    for (int kind : {kPickupBomb, kPickupBomb, kPickupSpeed, kPickupShield})
    {
        ZarnokPickup::Create(kind, f->GetTile());
        env->CollectPickup(f->GetTile(), f);
    }
    ASSERT_NE(f->FindModifier(ShieldModifier::kKind), nullptr);

    EXPECT_FALSE(f->Hit(other));
    EXPECT_EQ(DeathEffects(), 1);
    EXPECT_EQ(f->FindModifier(ShieldModifier::kKind), nullptr);
    EXPECT_NE(f->FindModifier(4), nullptr);
    EXPECT_FALSE(f->IsDead());
    EXPECT_EQ(f->maxBombs, 3);
    EXPECT_EQ(board.Count(ActorMgr::kPickups), 0);

    EXPECT_TRUE(f->Hit(other));
    EXPECT_TRUE(f->IsDead());
    EXPECT_EQ(f->GetTile(), nullptr);
    EXPECT_EQ(f->Modifiers().count, 0);
    EXPECT_EQ(f->deaths, 1);
    EXPECT_EQ(f->suicides, 0);
    EXPECT_EQ(DeathEffects(), 2);
    // What it had taken, the shield included, lies on tiles where nothing stood.
    EXPECT_EQ(PickupsOfKind(kPickupBomb), 2);
    EXPECT_EQ(PickupsOfKind(kPickupSpeed), 1);
    EXPECT_EQ(PickupsOfKind(kPickupShield), 1);
    for (Actor* a : GetActorMgr()->Layer(ActorMgr::kPickups))
    {
        Tile* t = static_cast<ZarnokPickup*>(a)->GetTile();
        EXPECT_FALSE(t->Holds(kKindBlock));
        EXPECT_FALSE(t->Holds(kKindCharacter));
        EXPECT_EQ(board.CountOn(t->col, t->row, kKindPickup), 1);
    }
    // Already out: nothing more happens.
    EXPECT_FALSE(f->Hit(other));
    EXPECT_EQ(f->deaths, 1);
    EXPECT_EQ(DeathEffects(), 2);

    // Back in: start values, on its spawn tile (none on this level: no tile), nothing carried.
    f->Respawn();
    EXPECT_FALSE(f->IsDead());
    EXPECT_EQ(f->maxBombs, 1);
    EXPECT_FLOAT_EQ(f->speed, 0.4f);
    EXPECT_EQ(f->Collected()[kPickupBomb], 0);
    EXPECT_EQ(f->deaths, 1);
}

// With no free tile left the scattering gives up instead of searching for ever.
TEST(Figure, ScatterEndsOnAFullBoard)
{
    // No free tile at all, then one: the first pickup goes there and the rest are given up.
    struct Case
    {
        std::vector<std::string> map;
        int placed;
    };
    const Case cases[] = {{{".dd", "ddd"}, 0}, {{"..d", "ddd"}, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.placed);
        ActorTestBoard board(c.map);
        ZarnokCharacter* f = board.AddFigure(0, 0);
        for (int i = 0; i < 3; ++i)
        {
            ZarnokPickup::Create(kPickupFire, f->GetTile());
            ZarnokEnvironmentMgr::Get()->CollectPickup(f->GetTile(), f);
        }
        ASSERT_EQ(f->Collected()[kPickupFire], 3);
        LogCapture log;
        EXPECT_TRUE(f->Hit(nullptr));
        EXPECT_TRUE(log.Contains("No free tile left for the pickups of player 0"));
        EXPECT_EQ(board.Count(ActorMgr::kPickups), c.placed);
        EXPECT_EQ(f->deaths, 1);
    }
}

// What the owning peer publishes: a state message on the unreliable channel every tick it walks,
// one on the reliable channel in the tick it stops and none while it stands; on its way out one
// pickup message per scattered pickup, then the out message; a shield lost on the host.
TEST(Figure, OwnerPublishesItsState)
{
    FakeServerOf<NetServer> server;
    server.Join();
    {
        ActorTestBoard board({"....", "...."});
        ZarnokCharacter* f = board.AddFigure(0, 0);
        ASSERT_EQ(f->GetNetId(), ZarnokCharacter::kNetIdBase);
        ASSERT_TRUE(f->RunsLogic());
        server.sent.clear();
        board.Control(0).Hold(2);
        board.Step(3);
        board.Control(0).Release();
        board.Step(3);
        std::vector<std::pair<int, int>> walk = {{0, 1}, {0, 1}, {0, 1}, {0, 0}};
        EXPECT_EQ(SentKinds(server, f->GetNetId()), walk);

        // The host alone takes figures out: a peer's out message changes nothing here.
        std::vector<uint8_t> out = Fields({ZarnokCharacter::kMessageOut});
        f->HandleMessage(out.data(), out.size(), kAudienceEveryone);
        EXPECT_FALSE(f->IsDead());

        server.sent.clear();
        ZarnokPickup::Create(kPickupShield, f->GetTile());
        ZarnokEnvironmentMgr::Get()->CollectPickup(f->GetTile(), f);
        EXPECT_FALSE(f->Hit(nullptr));
        ZarnokPickup::Create(kPickupFire, f->GetTile());
        ZarnokEnvironmentMgr::Get()->CollectPickup(f->GetTile(), f);
        EXPECT_TRUE(f->Hit(nullptr));
        // The shield lost, one pickup placed per pickup taken (the fire, and the shield's own
        // pickup, which still counts), then out. The board's messages are not the figure's.
        std::vector<int> expected = {5, 4, 4, 2};
        std::vector<int> kinds;
        for (const auto& k : SentKinds(server, f->GetNetId()))
            if (k.first != ZarnokCharacter::kMessageState)
                kinds.push_back(k.first);
        EXPECT_EQ(kinds, expected);
    }
}

// A peer's messages for a figure this peer does not move: applied when they make sense, dropped
// with a log line when they name what does not exist, and every one dropped without a level.
TEST(Figure, AppliesAndChecksMessages)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> message;
        const char* logged; // null: applied
    };
    const Case cases[] = {
        {"state onto a tile", Fields({0, 1, 2, 0}, {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 2.0f}), nullptr},
        {"state onto no tile", Fields({0, 0, 7, 0}, {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f}),
         "names no tile"},
        {"state too short", Fields({0, 1, 2, 0}), "short state message"},
        {"state not finite",
         Fields({0, 1, 2, 0}, {0.0f, 0.0f, 0.0f, 1.0f, std::numeric_limits<float>::infinity(), 0.0f, 2.0f}),
         "non-finite"},
        {"bomb on a tile", Fields({1, 150, 2, 0, 3, 40}), nullptr},
        {"bomb on an empty cell", Fields({1, 150, 1, 1, 3, 40}), "bomb message names no tile"},
        {"bomb with a range no figure has", Fields({1, 150, 2, 0, 100000, 40}), "range 100000"},
        {"pickup placed", Fields({4, kPickupKick, 2, 0}), nullptr},
        {"pickup of no kind", Fields({4, 12, 2, 0}), "no pickup of kind 12"},
        {"teleport naming no tile", Fields({3, 0, 9, 9, 0, 0}), "teleport message names no tile"},
        {"unknown kind", Fields({9}), "unknown figure message 9"},
        {"empty", Fields({}), "figure message of 0 bytes"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ActorTestBoard board({"...", ".0."});
        ZarnokCharacter* f = board.AddFigure(0, 0);
        const Vantor::Vector3 before = f->Position();
        LogCapture log;
        f->HandleMessage(c.message.data(), c.message.size(), kAudienceEveryone);
        EXPECT_TRUE(f->sendEnabled);
        if (c.logged)
        {
            EXPECT_TRUE(log.Contains(c.logged)) << log.text;
            EXPECT_EQ(f->GetTile(), board.At(0, 0));
            EXPECT_EQ(f->Position(), before);
            EXPECT_EQ(board.Count(ActorMgr::kBombs), 0);
            EXPECT_EQ(board.Count(ActorMgr::kPickups), 0);
            continue;
        }
        EXPECT_EQ(log.text.find("dropped"), std::string::npos) << log.text;
        switch (c.message[0])
        {
        case 0:
            EXPECT_EQ(f->GetTile(), board.At(2, 0));
            EXPECT_EQ(f->Position(), Vantor::Vector3(1.0f, 0.0f, 2.0f));
            EXPECT_TRUE(f->Moved());
            break;
        case 1:
        {
            ASSERT_EQ(board.Count(ActorMgr::kBombs), 1);
            Bomb* b = static_cast<Bomb*>(GetActorMgr()->Layer(ActorMgr::kBombs)[0]);
            EXPECT_EQ(b->GetTile(), board.At(2, 0));
            EXPECT_EQ(b->Range(), 3);
            EXPECT_EQ(b->Fuse(), 40);
            EXPECT_EQ(b->Owner(), f);
            // Another peer's bomb: this figure's count is the other peer's business.
            EXPECT_EQ(f->bombsOut, 0);
            break;
        }
        default:
            EXPECT_EQ(board.CountOn(2, 0, kKindPickup), 1);
            break;
        }
    }

    // Without a level nothing is applied.
    ActorTestBoard board({"..."});
    ZarnokCharacter* f = board.AddFigure(0, 0);
    ZarnokEnvironmentMgr::Get()->MarkStale();
    std::vector<uint8_t> out = Fields({2});
    f->HandleMessage(out.data(), out.size(), kAudienceEveryone);
    EXPECT_FALSE(f->IsDead());
}

// On the host a client's word counts only for its own figures: another client's figure does not
// move, drop bombs or place pickups on its say-so, and nobody else hears of it. A kick counts
// only from a client with a figure beside the bomb. The owner's own messages go through.
TEST(Figure, OnTheHostAClientSpeaksOnlyForItsOwnFiguresAndKicksOnlyNearby)
{
    FakeServerOf<NetServer> server;
    server.Join();
    server.Join();
    const int32_t owner = server.GetClient(0)->clientId, other = server.GetClient(1)->clientId;
    ActorTestBoard board({".....", ".....", "....."});
    ZarnokCharacter* f = board.AddFigure(0, 0);
    f->SetOwner(owner);
    ZarnokCharacter* far = board.AddFigure(4, 2, 1);
    far->SetOwner(other);
    auto send = [&](int32_t from, int32_t netId, const std::vector<uint8_t>& payload)
    {
        server.sent.clear();
        server.Deliver(from, 0,
                       BuildObjectMessage(from, netId, kAudienceEveryone, payload.data(), payload.size()));
        server.ProcessMessages();
    };
    const std::vector<uint8_t> move = Fields({0, 1, 1, 0}, {0.0f, 0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 0.0f});
    const std::vector<uint8_t> bomb = Fields({1, 150, 0, 1, 2, 50});
    const std::vector<uint8_t> pickup = Fields({4, kPickupKick, 2, 2});
    for (const std::vector<uint8_t>* forged : {&move, &bomb, &pickup})
    {
        LogCapture log;
        send(other, f->GetNetId(), *forged);
        EXPECT_TRUE(log.Contains("for a figure owned by")) << log.text;
        EXPECT_TRUE(server.sent.empty());
    }
    EXPECT_EQ(f->GetTile(), board.At(0, 0));
    EXPECT_EQ(board.Count(ActorMgr::kBombs), 0);
    EXPECT_EQ(board.Count(ActorMgr::kPickups), 0);

    send(owner, f->GetNetId(), move);
    EXPECT_EQ(f->GetTile(), board.At(1, 0));
    ASSERT_EQ(server.sent.size(), 1u);
    EXPECT_EQ(server.sent[0].clientId, other);
    send(owner, f->GetNetId(), bomb);
    ASSERT_EQ(board.Count(ActorMgr::kBombs), 1);
    Bomb* b = static_cast<Bomb*>(GetActorMgr()->Layer(ActorMgr::kBombs)[0]);

    // The far figure's client kicks the bomb from where it lies: nothing; the owner beside it can.
    LogCapture log;
    send(other, 150, Fields({0, 1, 0, 0, 1}));
    EXPECT_TRUE(log.Contains("no figure of its own beside it")) << log.text;
    EXPECT_TRUE(server.sent.empty());
    EXPECT_FALSE(b->IsSliding());
    // Nor may a kick carry the bomb off across the board.
    send(owner, 150, Fields({0, 1, 0, 2, 0}));
    EXPECT_EQ(b->GetTile(), board.At(0, 1));
    send(owner, 150, Fields({0, 1, 0, 0, 1}));
    EXPECT_TRUE(b->IsSliding());
    EXPECT_EQ(server.sent.size(), 1u);
}

// A bomb-dropped message's fuse is one a figure's bomb can have; the host would count anything
// else down past the smallest int or keep a bomb that never goes off.
TEST(Figure, ABombMessageCarriesAFuseAFigureCanHave)
{
    const struct
    {
        int32_t fuse;
        bool made;
    } cases[] = {{0, true},
                 {ZarnokCharacter::kMaxFuse, true},
                 {-1, false},
                 {ZarnokCharacter::kMaxFuse + 1, false},
                 {std::numeric_limits<int32_t>::min(), false},
                 {std::numeric_limits<int32_t>::max(), false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fuse);
        ActorTestBoard board({"..."});
        ZarnokCharacter* f = board.AddFigure(0, 0);
        std::vector<uint8_t> message = Fields({1, 150, 2, 0, 1, c.fuse});
        LogCapture log;
        f->HandleMessage(message.data(), message.size(), kAudienceEveryone);
        EXPECT_EQ(board.Count(ActorMgr::kBombs), c.made ? 1 : 0);
        EXPECT_EQ(log.Contains("with fuse"), !c.made) << log.text;
    }
}
