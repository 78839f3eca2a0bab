#include "../../support/LogCapture.h"
#include "ActorTestBoard.h"
#include "engine/render/SpanReader.h"
#include "game/ZarnokGame.h"
#include "game/actors/Explosion.h"
#include "game/actors/TeleportEffect.h"
#include "game/actors/TileFlash.h"
#include "game/net/NetClient.h"
#include "game/net/NetServer.h"
#include "game/rules/GameMode.h"

#include <memory>

namespace
{
// The rules as the explosion asks them: every call is counted, the victim's own Hit decides.
class CountingMode : public GameMode
{
public:
    const char* Name() const override { return "Counting"; }
    const char* Description() const override { return ""; }
    void OnRoundStart() override {}
    bool IsTeamGame() const override { return false; }
    bool OnCharacterHit(Character* attacker, Character* victim) override
    {
        ++hits;
        lastAttacker = attacker;
        return GameMode::OnCharacterHit(attacker, victim);
    }
    int hits = 0;
    Character* lastAttacker = nullptr;
};

Explosion* OnlyExplosion(ActorTestBoard& board)
{
    Explosion* found = nullptr;
    int n = 0;
    for (Actor* a : GetActorMgr()->Layer(ActorMgr::kEffects))
        if (Explosion* e = dynamic_cast<Explosion*>(a))
        {
            found = e;
            ++n;
        }
    EXPECT_EQ(n, 1);
    (void)board;
    return found;
}

// Piece codes with their tiles, in the order the arms added them.
std::vector<std::pair<int, std::pair<int, int>>> Pieces(const Explosion* e)
{
    std::vector<std::pair<int, std::pair<int, int>>> out;
    for (const Explosion::Piece& p : e->Pieces())
        out.push_back({p.code, {p.tile->col, p.tile->row}});
    return out;
}
} // namespace

// Who counts the fuse: the offline game and the host do, a client never does (its bombs wait for
// the host's explosion message).
TEST(Bomb, FuseRunsDownOnlyWhereExplosionsAreDecided)
{
    enum Role
    {
        Offline,
        Host,
        Client
    };
    for (Role role : {Offline, Host, Client})
    {
        SCOPED_TRACE(role);
        std::unique_ptr<NetServer> server;
        std::unique_ptr<NetClient> client;
        if (role == Host)
            server = std::make_unique<NetServer>();
        if (role == Client)
            client = std::make_unique<NetClient>();
        ActorTestBoard board({".....", ".....", "....."});
        Bomb* bomb = board.AddBomb(2, 1, 1, 3);
        if (role == Host)
        {
            EXPECT_EQ(bomb->GetNetId(), NetServerSession::kFirstObjectId + 1);
        }
        board.Step(2);
        EXPECT_EQ(board.Count(ActorMgr::kBombs), 1);
        EXPECT_FALSE(bomb->Exploded());
        board.Step();
        if (role == Client)
        {
            board.Step(100);
            EXPECT_EQ(board.Count(ActorMgr::kBombs), 1);
            EXPECT_EQ(board.Count(ActorMgr::kEffects), 0);
            EXPECT_EQ(board.CountOn(2, 1, kKindBomb), 1);
        }
        else
        {
            // Gone in its third tick, off its tile, with one explosion in its place.
            EXPECT_EQ(board.Count(ActorMgr::kBombs), 0);
            EXPECT_EQ(board.CountOn(2, 1, kKindBomb), 0);
            EXPECT_EQ(board.Count(ActorMgr::kEffects), 1);
        }
    }
}

// The arms: which pieces land on which tiles, where they stop, and what the flames destroy.
TEST(Bomb, ArmsCoverTheCrossAndStopAtBlocks)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> map;
        int col, row, range;
        std::vector<std::pair<int, std::pair<int, int>>> pieces;
    };
    const Case cases[] = {
        // Centre, then -x, +x, -z, +z.
        {"range 1, open",
         {".....", ".....", "....."},
         2,
         1,
         1,
         {{2, {2, 1}}, {5, {1, 1}}, {6, {3, 1}}, {3, {2, 0}}, {4, {2, 2}}}},
        {"range 2, open",
         {".....", ".....", ".....", ".....", "....."},
         2,
         2,
         2,
         {{2, {2, 2}},
          {1, {1, 2}},
          {5, {0, 2}},
          {1, {3, 2}},
          {6, {4, 2}},
          {0, {2, 1}},
          {3, {2, 0}},
          {0, {2, 3}},
          {4, {2, 4}}}},
        // A block two tiles towards +x: the arm's end on the block's tile, nothing beyond.
        {"block on the arm", {"..d.."}, 0, 0, 3, {{2, {0, 0}}, {1, {1, 0}}, {6, {2, 0}}}},
        // The board's edge and an empty cell cut arms short: no end piece there.
        {"edge and hole", {"0..", "..."}, 1, 0, 2, {{2, {1, 0}}, {1, {2, 0}}, {0, {1, 1}}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ActorTestBoard board(c.map);
        ASSERT_TRUE(board.loaded);
        board.AddBomb(c.col, c.row, c.range, 1);
        board.Step();
        Explosion* e = OnlyExplosion(board);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(Pieces(e), c.pieces);
        EXPECT_EQ(e->RingTile(), board.At(c.col, c.row));
        // Every block an arm reached is gone.
        for (const auto& p : c.pieces)
            EXPECT_EQ(board.CountOn(p.second.first, p.second.second, kKindBlock), 0);
    }
    // The block beyond the first one on an arm stays.
    ActorTestBoard two({"..dd"});
    two.AddBomb(0, 0, 3, 1);
    two.Step();
    EXPECT_EQ(two.CountOn(2, 0, kKindBlock), 0);
    EXPECT_EQ(two.CountOn(3, 0, kKindBlock), 1);
}

// Two bombs three tiles apart with range 3: the second goes off in the same tick, into the same
// explosion, with one message naming it, and both owners get their bomb back.
TEST(Bomb, ChainGoesOffInOneTickWithOneExplosionAndOneMessage)
{
    ActorTestBoard board({"........"});
    ZarnokCharacter* a = board.AddFigure(0, 0, 0);
    ZarnokCharacter* b = board.AddFigure(7, 0, 1);
    a->bombsOut = 1;
    b->bombsOut = 1;
    board.AddBomb(1, 0, 3, 1, a);
    board.AddBomb(4, 0, 3, 500, b);
    LogCapture log;
    board.Step();
    EXPECT_EQ(board.Count(ActorMgr::kBombs), 0);
    Explosion* e = OnlyExplosion(board);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(Occurrences(log.text, "sending explode message to all"), 1);
    EXPECT_TRUE(log.Contains("sending explode message to all tile(1, 0) killing 1 bombs"));
    EXPECT_EQ(a->bombsOut, 0);
    EXPECT_EQ(b->bombsOut, 0);
    // One ring, on the first bomb's tile; the second bomb's centre covers its own tile once.
    EXPECT_EQ(e->RingTile(), board.At(1, 0));
    int centres = 0;
    for (const Explosion::Piece& p : e->Pieces())
        centres += p.code == Bomb::kPieceCentre;
    EXPECT_EQ(centres, 2);
    // Both figures stood in the flames.
    EXPECT_TRUE(a->IsDead());
    EXPECT_TRUE(b->IsDead());
}

// Figures in the flames are judged by the game mode with the bomb's owner as attacker; the
// figure on the bomb's own tile too. A figure outside the cross is untouched.
TEST(Bomb, FiguresInTheFlamesAreHitThroughTheMode)
{
    ZarnokGame game;
    CountingMode mode;
    game.SetGameMode(&mode);
    ActorTestBoard board({".....", ".....", "....."});
    ZarnokCharacter* owner = board.AddFigure(2, 1, 0);
    ZarnokCharacter* near = board.AddFigure(3, 1, 1);
    ZarnokCharacter* away = board.AddFigure(3, 2, 2);
    owner->DropBomb();
    ASSERT_EQ(board.Count(ActorMgr::kBombs), 1);
    board.Step(50);
    EXPECT_EQ(mode.hits, 2);
    EXPECT_EQ(mode.lastAttacker, owner);
    EXPECT_TRUE(owner->IsDead());
    EXPECT_TRUE(near->IsDead());
    EXPECT_FALSE(away->IsDead());
    EXPECT_EQ(owner->suicides, 1);
    EXPECT_EQ(owner->deaths, 0);
    EXPECT_EQ(near->deaths, 1);
    // Out of the round: off the board, no tile.
    EXPECT_EQ(owner->GetTile(), nullptr);
    EXPECT_EQ(board.CountOn(2, 1, kKindCharacter), 0);
}

// A bomb whose owner's figure was deleted (its player left) still goes off in the owner's
// colour, and nobody is credited.
TEST(Bomb, OutlivesItsDepartedOwner)
{
    ActorTestBoard board({"....."});
    ZarnokCharacter* owner = board.AddFigure(0, 0, 4);
    ZarnokCharacter* victim = board.AddFigure(3, 0, 1);
    owner->DropBomb();
    Bomb* bomb = static_cast<Bomb*>(GetActorMgr()->Layer(ActorMgr::kBombs)[0]);
    EXPECT_EQ(bomb->Owner(), owner);
    GetActorMgr()->Remove(owner, ActorMgr::kCharacters, true);
    board.figures[0].reset();
    EXPECT_EQ(bomb->Owner(), nullptr);
    EXPECT_EQ(bomb->OwnerNumber(), 0);
    victim->SetTile(board.At(1, 0), false);
    board.Step(50);
    EXPECT_EQ(board.Count(ActorMgr::kBombs), 0);
    EXPECT_TRUE(victim->IsDead());
    EXPECT_EQ(victim->deaths, 1);
    Explosion* e = OnlyExplosion(board);
    ASSERT_NE(e, nullptr);
    float red[3];
    ASSERT_TRUE(ZarnokCharacter::ColourOf(4, red));
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(e->Colour()[i], red[i]);
}

// Kicks: a figure that has learned to kick sends a bomb sliding half a unit a tick, tile by
// tile, until the tile ahead holds something; it settles on its tile's centre. Into an occupied
// neighbour the kick is refused and the kicker is blocked. A figure kicks a bomb once only.
TEST(Bomb, KickedBombSlidesUntilAnObstacle)
{
    {
        ActorTestBoard board({"......d"});
        ZarnokCharacter* f = board.AddFigure(0, 0);
        f->canKick = true;
        Bomb* bomb = board.AddBomb(1, 0, 1, 1000);
        board.Control(0).Hold(2);
        board.Step(3);
        ASSERT_TRUE(bomb->IsSliding());
        EXPECT_EQ(bomb->KickDx(), 1);
        EXPECT_EQ(bomb->LastKicker(), f);
        float x = bomb->Position().x;
        board.Control(0).Release();
        board.Step();
        EXPECT_FLOAT_EQ(bomb->Position().x, x + Bomb::kSlideStep);
        board.Step(40);
        EXPECT_FALSE(bomb->IsSliding());
        EXPECT_EQ(bomb->GetTile(), board.At(5, 0));
        EXPECT_EQ(board.CountOn(5, 0, kKindBomb), 1);
        EXPECT_FLOAT_EQ(bomb->Position().x, board.At(5, 0)->position.x);
    }
    // Refused: the neighbour holds a block; the direction stays and the bomb re-centres.
    ActorTestBoard refused({"..d"});
    ZarnokCharacter* g = refused.AddFigure(0, 0);
    g->canKick = true;
    Bomb* stuck = refused.AddBomb(1, 0, 1, 1000);
    EXPECT_FALSE(g->TryKick(stuck, 1, 0));
    refused.Step();
    EXPECT_FALSE(stuck->IsSliding());
    EXPECT_FLOAT_EQ(stuck->Position().x, refused.At(1, 0)->position.x);
    // Kicked once already: this figure is now blocked by it like anyone else.
    EXPECT_FALSE(g->TryKick(stuck, -1, 0));
    refused.Control(0).Hold(2);
    refused.Step(10);
    EXPECT_EQ(g->GetTile(), refused.At(0, 0));
}

// Dropping: one bomb per tile, no more than maxBombs in play, a sound only when one was dropped.
TEST(Bomb, DropRules)
{
    ActorTestBoard board({"...."});
    ZarnokCharacter* f = board.AddFigure(0, 0);
    board.Control(0).bomb = true;
    board.Step();
    EXPECT_EQ(board.Count(ActorMgr::kBombs), 1);
    EXPECT_EQ(f->bombsOut, 1);
    Bomb* b = static_cast<Bomb*>(GetActorMgr()->Layer(ActorMgr::kBombs)[0]);
    EXPECT_EQ(b->Fuse(), 49);
    EXPECT_EQ(b->Range(), f->flameRange);
    // Same tile, and then out of bombs.
    f->maxBombs = 2;
    board.Control(0).bomb = true;
    board.Step();
    EXPECT_EQ(board.Count(ActorMgr::kBombs), 1);
    f->SetTile(board.At(2, 0), false);
    f->DropBomb();
    EXPECT_EQ(f->bombsOut, 2);
    f->SetTile(board.At(3, 0), false);
    f->DropBomb();
    EXPECT_EQ(board.Count(ActorMgr::kBombs), 2);
    EXPECT_EQ(f->bombsOut, 2);
}

// The explosion's looks over its life, and its end once its sound is over (no sound here).
TEST(Explosion, FadesOverEightTicks)
{
    Explosion e(2);
    const float flame[8] = {0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 1.5f, 1.0f, 0.5f};
    float lastScale = e.RingScale();
    for (int i = 0; i < 8; ++i)
    {
        bool alive = e.Update();
        EXPECT_FLOAT_EQ(e.FlameAlpha(), flame[i]) << i;
        EXPECT_FLOAT_EQ(e.RingAlpha(), (8 - i) / 2.0f / 8.0f + 0.1f) << i;
        EXPECT_GT(e.RingScale(), lastScale);
        lastScale = e.RingScale();
        EXPECT_EQ(alive, i < 7) << i;
    }
    EXPECT_FALSE(e.Update());
    EXPECT_FLOAT_EQ(e.RingScale(), lastScale);
}

// A client replays the host's explosion message: the bomb and every bomb of the chain go off in
// one explosion, their owners get their bombs back, blocks and figures are left to the host's own
// messages, and the bombs disappear in the next tick. A message naming what is not there changes
// nothing.
TEST(Bomb, ClientReplaysTheHostsExplosion)
{
    NetClient client;
    ActorTestBoard board({"......d"});
    ZarnokCharacter* a = board.AddFigure(0, 0, 0);
    ZarnokCharacter* b = board.AddFigure(5, 0, 1);
    a->bombsOut = 1;
    b->bombsOut = 1;
    Bomb* first = new Bomb(a, board.At(1, 0), 50, 3, 201, false);
    Bomb* second = new Bomb(b, board.At(4, 0), 50, 3, 202, false);
    GetActorMgr()->Add(first, ActorMgr::kBombs);
    GetActorMgr()->Add(second, ActorMgr::kBombs);

    struct Bad
    {
        const char* what;
        std::vector<int32_t> fields;
        const char* logged;
    };
    const Bad bad[] = {
        {"root tile missing", {2, 40, 0, 0}, "explode message names no tile (40, 0)"},
        {"more entries than bytes", {2, 1, 0, 5, 202, 4, 0}, "lists 5 bombs"},
        {"kick that is no step", {0, 1, 1, 1, 0}, "kick direction (1, 1) is not a step"},
        {"kick onto no tile", {0, 1, 0, 9, 9}, "kick names no tile (9, 9)"},
        {"position onto no tile", {1, 0, 0, -1, 0}, "position message names no tile"},
    };
    for (const Bad& c : bad)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> out;
        Vantor::detail::SpanWriter w(out);
        for (int32_t f : c.fields)
            w.I32(f);
        LogCapture log;
        first->HandleMessage(out.data(), out.size(), kAudienceEveryone);
        EXPECT_TRUE(log.Contains(c.logged)) << log.text;
        EXPECT_FALSE(first->Exploded());
        EXPECT_EQ(first->GetTile(), board.At(1, 0));
        EXPECT_FALSE(first->IsSliding());
    }

    // The root, the second bomb by its id, and an id that names a figure, not a bomb.
    std::vector<uint8_t> out;
    Vantor::detail::SpanWriter w(out);
    for (int32_t f : {2, 1, 0, 2, 202, 4, 0, a->GetNetId(), 3, 0})
        w.I32(f);
    LogCapture log;
    first->HandleMessage(out.data(), out.size(), kAudienceEveryone);
    EXPECT_TRUE(log.Contains("Failed to find bomb"));
    EXPECT_TRUE(first->Exploded());
    EXPECT_TRUE(second->Exploded());
    EXPECT_EQ(a->bombsOut, 0);
    EXPECT_EQ(b->bombsOut, 0);
    Explosion* e = OnlyExplosion(board);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->RingTile(), board.At(1, 0));
    // The host decides what burns: the block and both figures are untouched here.
    EXPECT_EQ(board.CountOn(6, 0, kKindBlock), 1);
    EXPECT_FALSE(a->IsDead());
    EXPECT_FALSE(b->IsDead());
    board.Step();
    EXPECT_EQ(board.Count(ActorMgr::kBombs), 0);
}

// A peer may announce a bomb with no fuse left: on a client it goes in the next tick, and its
// tile does not keep it.
TEST(Bomb, ClientBombWithoutFuseLeavesItsTile)
{
    NetClient client;
    ActorTestBoard board({"..."});
    ZarnokCharacter* f = board.AddFigure(0, 0);
    std::vector<uint8_t> out;
    Vantor::detail::SpanWriter w(out);
    for (int32_t v : {1, 150, 2, 0, 1, 0})
        w.I32(v);
    f->HandleMessage(out.data(), out.size(), kAudienceEveryone);
    ASSERT_EQ(board.CountOn(2, 0, kKindBomb), 1);
    board.Step();
    EXPECT_EQ(board.Count(ActorMgr::kBombs), 0);
    EXPECT_EQ(board.CountOn(2, 0, kKindBomb), 0);
}

// The effects' lives: a death column 50 ticks, fading from 1.5; a pickup flash 20 ticks; a
// teleport column 20 ticks (no sound here to wait for).
TEST(Effects, LiveTheirTicks)
{
    const float colour[3] = {0.0f, 1.0f, 0.0f};
    DeathEffect death(nullptr, colour);
    PickUpEffect flash(nullptr, colour);
    TeleportEffect column(nullptr, nullptr, colour, colour);
    int deathTicks = 0, flashTicks = 0, columnTicks = 0;
    while (death.Update() && deathTicks < 1000)
        ++deathTicks;
    while (flash.Update() && flashTicks < 1000)
        ++flashTicks;
    while (column.Update() && columnTicks < 1000)
        ++columnTicks;
    EXPECT_EQ(deathTicks + 1, DeathEffect::kLifeTicks);
    EXPECT_FLOAT_EQ(death.Alpha(), 1.0f / DeathEffect::kLifeTicks + 0.5f);
    EXPECT_EQ(flashTicks + 1, PickUpEffect::kLifeTicks);
    EXPECT_EQ(columnTicks + 1, TeleportEffect::kLifeTicks);
    EXPECT_FLOAT_EQ(column.Alpha(), 1.0f / TeleportEffect::kLifeTicks + 0.5f);
}
