// The figure's network messages: what it publishes and how a peer's message is applied.
#include "core/Log.h"
#include "engine/render/SpanReader.h"
#include "game/actors/ActorWorld.h"
#include "game/actors/Bomb.h"
#include "game/actors/FigureBoard.h"
#include "game/actors/Modifier.h"
#include "game/actors/ShieldModifier.h"
#include "game/actors/TileFlash.h"
#include "game/actors/ZarnokCharacter.h"
#include "game/actors/ZarnokPickup.h"
#include "game/net/NetClient.h"
#include "game/net/NetServer.h"
#include "game/world/ActorMgr.h"
#include "game/world/Tile.h"

#include <cmath>
#include <vector>

namespace
{
const size_t stateBytes = 44;
const size_t bombDroppedBytes = 24;
const size_t teleportBytes = 24;
const size_t pickupPlacedBytes = 16;

bool Finite(const float* v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

bool NetIdInUse(int32_t id)
{
    if (NetServer* server = NetServer::Get())
        return server->FindObject(id) != nullptr;
    if (NetClient* client = NetClient::Get())
        return client->FindObject(id) != nullptr;
    return false;
}

bool PickupJustCameOut(Tile* tile)
{
    const auto* pickup = dynamic_cast<const ZarnokPickup*>(tile->FirstOfKind(kKindPickup));
    return pickup && pickup->TicksLying() < ZarnokPickup::kFreshTicks;
}
} // namespace

int ZarnokCharacter::GetCreateDataSize()
{
    return static_cast<int>(modelName.size()) + 5;
}

void ZarnokCharacter::WriteCreateData(uint8_t* dest)
{
    std::vector<uint8_t> out;
    Vantor::detail::SpanWriter w(out);
    w.I32(colourIndex);
    w.Bytes(modelName.c_str(), modelName.size() + 1);
    std::copy(out.begin(), out.end(), dest);
}

void ZarnokCharacter::SendMessage(const void* bytes, size_t length, int channel)
{
    SendToAll(bytes, length, kAudienceEveryone, channel);
}

void ZarnokCharacter::SendFields(std::initializer_list<int32_t> fields)
{
    std::vector<uint8_t> out;
    Vantor::detail::SpanWriter w(out);
    for (int32_t f : fields)
        w.I32(f);
    SendMessage(out.data(), out.size(), 0);
}

void ZarnokCharacter::SendState(bool final)
{
    std::vector<uint8_t> out;
    Vantor::detail::SpanWriter w(out);
    w.I32(kMessageState);
    w.I32(moved ? 1 : 0);
    w.I32(tile ? tile->col : -1);
    w.I32(tile ? tile->row : -1);
    const float q[4] = {orientation.x, orientation.y, orientation.z, orientation.w};
    w.Floats(q, 4);
    Vantor::Vector3 p = Position();
    const float pos[3] = {p.x, p.y, p.z};
    w.Floats(pos, 3);
    SendMessage(out.data(), out.size(), final ? 0 : 1);
}

void ZarnokCharacter::SendBombDropped(int32_t id, Bomb* bomb)
{
    if (!bomb)
        return;
    const Tile* t = bomb->GetTile();
    std::vector<uint8_t> out;
    Vantor::detail::SpanWriter w(out);
    w.I32(kMessageBombDropped);
    w.I32(id);
    w.I32(t ? t->col : -1);
    w.I32(t ? t->row : -1);
    w.I32(bomb->Range());
    w.I32(bomb->Fuse());
    SendMessage(out.data(), out.size(), 0);
}

void ZarnokCharacter::HandleMessage(const uint8_t* bytes, size_t length, int32_t)
{
    SendingScope quiet(*this, false);
    if (!board->Loaded())
        return;
    if (!bytes || length < 4)
    {
        WriteLog("Player %i: figure message of %zu bytes dropped\n", number, length);
        return;
    }
    Vantor::detail::SpanReader r(bytes, length);
    int32_t kind = r.I32();
    // On the host a client speaks only for the figures it owns: whatever it says about another
    // one (moves, bombs, trades, pickups) is neither applied nor passed on.
    if (NetServer* server = NetServer::Get())
    {
        const int32_t sender = server->CurrentSender();
        if (sender >= 0 && sender != GetOwner())
        {
            WriteLog("Player %i: client %d sent figure message %i for a figure owned by %d; dropped\n",
                     number, sender, kind, GetOwner());
            server->RefuseRelay();
            return;
        }
    }
    switch (kind)
    {
    case kMessageState:
        HandleState(bytes, length);
        break;
    case kMessageBombDropped:
        HandleBombDropped(bytes, length);
        break;
    case kMessageOut:
        // Only the host's explosions take figures out; it tells the others, nobody tells it.
        if (IsHosting())
            WriteLog("Player %i: out message on the host dropped\n", number);
        else
            Hit(nullptr);
        break;
    case kMessageTeleport:
        HandleTeleport(bytes, length);
        break;
    case kMessagePickupPlaced:
        HandlePickupPlaced(bytes, length);
        break;
    case kMessageShieldLost:
        if (IsHosting())
            WriteLog("Player %i: shield message on the host dropped\n", number);
        else
            HandleShieldLost();
        break;
    default:
        WriteLog("Player %i: unknown figure message %i dropped\n", number, kind);
        break;
    }
}

void ZarnokCharacter::HandleState(const uint8_t* bytes, size_t length)
{
    if (length < stateBytes)
    {
        WriteLog("Player %i: short state message dropped\n", number);
        return;
    }
    // Only the owner moves a figure; another peer's claim about it is not applied.
    if (IsNetworked() && IsOwnedLocally())
    {
        WriteLog("Player %i: state message for a figure owned here dropped\n", number);
        return;
    }
    // A late state message for a figure already out must not put it back on the board; only a
    // respawn does that.
    if (IsDead() && !IsHosting())
        return;
    Vantor::detail::SpanReader r(bytes + 4, length - 4);
    int32_t moving = r.I32();
    int32_t col = r.I32();
    int32_t row = r.I32();
    float q[4];
    for (float& f : q)
        f = r.F32();
    float p[3];
    for (float& f : p)
        f = r.F32();
    if (!Finite(q, 4) || !Finite(p, 3))
    {
        WriteLog("Player %i: state message with a non-finite value dropped\n", number);
        return;
    }
    Tile* t = nullptr;
    if (col != -1 || row != -1)
    {
        t = board->TileAt(col, row);
        if (!t)
        {
            WriteLog("Player %i: state message names no tile (%i, %i); dropped\n", number, col, row);
            return;
        }
    }
    if (IsDead())
    {
        // The owner's figure took this step before it heard it was out, and took what lay
        // there: the host's board lets it go too and tells every other board so.
        if (t && TileHolds(t, kKindPickup))
            BoardRemovePickups(t);
        return;
    }

    moved = moving != 0;
    if (!t)
    {
        SetTile(nullptr, true);
    }
    else if (t != tile)
    {
        // Positions travel unreliably and can come after the host's later reliable word that
        // put a new pickup on that tile (a crate bursting, a fallen figure's scatter). On a client
        // such a step is no word that the figure took it: a pickup that has just come out is left
        // to the host's removal message. An older one is taken here at once, with its look.
        if (IsHosting() || !PickupJustCameOut(t))
            board->CollectPickup(t, this);
        SetTile(t, true);
    }
    Vantor::Quaternion received(q[0], q[1], q[2], q[3]);
    Vantor::Matrix4 m =
        Vantor::Matrix4::Scale(0.5f, 0.5f, 0.45f) * Vantor::Matrix4::FromQuaternion(received.Normalised());
    m.SetTranslation(Vantor::Vector3(p[0], p[1], p[2]));
    SetTransform(m);
}

void ZarnokCharacter::HandleBombDropped(const uint8_t* bytes, size_t length)
{
    if (length < bombDroppedBytes)
    {
        WriteLog("Player %i: short bomb message dropped\n", number);
        return;
    }
    if (IsNetworked() && IsOwnedLocally())
    {
        WriteLog("Player %i: bomb message for a figure owned here dropped\n", number);
        return;
    }
    Vantor::detail::SpanReader r(bytes + 4, length - 4);
    int32_t id = r.I32();
    int32_t col = r.I32();
    int32_t row = r.I32();
    int32_t range = r.I32();
    int32_t fuse = r.I32();
    Tile* t = board->TileAt(col, row);
    if (!t)
    {
        WriteLog("Player %i: bomb message names no tile (%i, %i); dropped\n", number, col, row);
        return;
    }
    if (range < 1 || range > kMaxFlameRange)
    {
        WriteLog("Player %i: bomb message with range %i dropped\n", number, range);
        return;
    }
    // The host counts the fuse down from what it is told; a figure's bombs never burn longer.
    if (fuse < 0 || fuse > kMaxFuse)
    {
        WriteLog("Player %i: bomb message with fuse %i dropped\n", number, fuse);
        return;
    }
    if (id == -1 || NetIdInUse(id))
    {
        WriteLog("Player %i: bomb message with net id %i already in use dropped\n", number, id);
        return;
    }
    if (ActorMgr* actors = GetActorMgr())
        actors->Make<Bomb>(ActorMgr::kBombs, this, t, fuse, range, id, false);
}

void ZarnokCharacter::HandleTeleport(const uint8_t* bytes, size_t length)
{
    if (length < teleportBytes)
    {
        WriteLog("Player %i: short teleport message dropped\n", number);
        return;
    }
    Vantor::detail::SpanReader r(bytes + 4, length - 4);
    int32_t otherNumber = r.I32();
    int32_t otherCol = r.I32();
    int32_t otherRow = r.I32();
    int32_t myCol = r.I32();
    int32_t myRow = r.I32();
    Tile* otherTile = board->TileAt(otherCol, otherRow);
    Tile* myTile = board->TileAt(myCol, myRow);
    if (!otherTile || !myTile)
    {
        WriteLog("Player %i: teleport message names no tile; dropped\n", number);
        return;
    }
    ActorMgr* actors = GetActorMgr();
    if (!actors || actors->LayerCount() <= ActorMgr::kCharacters)
        return;
    Array<Actor*>& figures = actors->Layer(ActorMgr::kCharacters);
    for (int i = 0; i < figures.count; ++i)
    {
        if (figures[i]->Kind() != kKind)
            continue;
        ZarnokCharacter* other = static_cast<ZarnokCharacter*>(figures[i]);
        if (other->number == otherNumber)
            TeleportSwap(other, otherTile, myTile);
    }
}

void ZarnokCharacter::HandlePickupPlaced(const uint8_t* bytes, size_t length)
{
    if (length < pickupPlacedBytes)
    {
        WriteLog("Player %i: short pickup message dropped\n", number);
        return;
    }
    Vantor::detail::SpanReader r(bytes + 4, length - 4);
    int32_t kind = r.I32();
    int32_t col = r.I32();
    int32_t row = r.I32();
    CreatePickup(kind, col, row);
}

void ZarnokCharacter::HandleShieldLost()
{
    ActorMgr* actors = GetActorMgr();
    if (tile && actors)
        actors->Make<DeathEffect>(ActorMgr::kEffects, tile, colour);
    if (Modifier* shield = FindModifier(ShieldModifier::kKind))
    {
        RemoveModifier(shield);
        delete shield;
    }
}
