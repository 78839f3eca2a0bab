#include "game/actors/Bomb.h"

#include "core/Log.h"
#include "engine/math/Matrix4.h"
#include "engine/render/SpanReader.h"
#include "game/actors/ActorViews.h"
#include "game/actors/ActorWorld.h"
#include "game/actors/Explosion.h"
#include "game/actors/ZarnokCharacter.h"
#include "game/net/NetClient.h"
#include "game/net/NetServer.h"
#include "game/world/ActorMgr.h"
#include "game/world/Presentation.h"
#include "game/world/Tile.h"

#include <cmath>
#include <vector>

namespace
{
bool BlocksSlide(int kind)
{
    return kind == kKindBlock || kind == kKindBomb || kind == kKindCharacter || kind == kKindPickup;
}
} // namespace

Bomb::Bomb(ZarnokCharacter* owner_, Tile* tile_, int fuse_, int range_, int32_t netId_, bool publish)
    : owner(owner_), fuse(fuse_), range(range_), tile(tile_)
{
    if (owner)
    {
        ownerNumber = owner->Number();
        for (int i = 0; i < 3; ++i)
            ownerColour[i] = owner->colour[i];
    }

    if (PresentationOn())
        view = std::make_unique<BombView>();
    SetTransform(Vantor::Matrix4::Translation(TilePosition(tile)));
    EnterTile(tile, this);
    scale = 1.0f;

    if (!IsNetworked())
        return;
    NetExtension* peer = NetServer::Get();
    if (!peer)
        peer = NetClient::Get();
    if (netId_ == -1)
    {
        // The server hands the id out at once; a client's answer comes later through SetNetId.
        peer->Register(this, false, true);
        return;
    }
    if (publish)
        SetNetId(netId_);
    else
        netId = netId_;
    peer->Register(this, false, false);
}

// Not the tile: by now it is off every list, and the level may already be gone.
Bomb::~Bomb() = default;

void Bomb::ForgetFigure(const ZarnokCharacter* figure)
{
    if (owner == figure)
        owner = nullptr;
    if (lastKicker == figure)
        lastKicker = nullptr;
}

void Bomb::OwnerExploded()
{
    if (owner)
        owner->BombExploded();
}

void Bomb::SetNetId(int32_t id)
{
    NetObject::SetNetId(id);
    if (owner)
        owner->SendBombDropped(id, this);
    if (kickSent)
        SendKick();
}

bool Bomb::Update()
{
    // Made without a tile (its creator broke the contract): it has nowhere to be and goes.
    if (!tile)
        return false;
    scale = std::sin(6.0f * FrameSeconds()) / 8.0f + 0.75f;
    if (IsJoined())
    {
        // The host's explosion message set the fuse to 0 in the last tick. A bomb a peer
        // announced with no fuse left goes the same way, and must not stay listed on its tile.
        if (fuse < 1)
        {
            LeaveTile(tile, this);
            return false;
        }
    }
    else
    {
        --fuse;
        if (fuse < 1)
        {
            Explode(nullptr, nullptr, nullptr, false);
            return false;
        }
    }
    Vantor::Matrix4 m = transform;
    // The bomb model is never rotated: the diagonal is its pulse.
    m[0] = scale;
    m[5] = scale;
    m[10] = scale;
    Slide(m);
    SetTransform(m);
    return true;
}

bool Bomb::Kick(int dx, int dz, ZarnokCharacter* kicker)
{
    lastKicker = kicker;
    Tile* n = tile ? BoardTile(tile->col + dx, tile->row + dz) : nullptr;
    if (!n)
        return false;
    kickDx = dx;
    kickDz = dz;
    if (!IsJoined())
    {
        // The direction stays set even when refused: the bomb settles on its own centre.
        for (Actor* a : n->actors)
            if (BlocksSlide(a->Kind()))
                return false;
        return true;
    }
    SendKick();
    kickSent = true;
    return true;
}

void Bomb::SendKick()
{
    std::vector<uint8_t> out;
    Vantor::detail::SpanWriter w(out);
    w.I32(kMessageKick);
    w.I32(kickDx);
    w.I32(kickDz);
    w.I32(tile ? tile->col : -1);
    w.I32(tile ? tile->row : -1);
    SendToAll(out.data(), out.size(), kAudienceServer, 0);
}

void Bomb::ClampStep(const Vantor::Vector3& pos, Vantor::Vector3& step) const
{
    Vantor::Vector3 centre = TilePosition(tile);
    if ((kickDx > 0 && centre.x < pos.x + step.x) || (kickDx < 0 && pos.x + step.x < centre.x))
        step.x = centre.x - pos.x;
    if ((kickDz > 0 && centre.z < pos.z + step.z) || (kickDz < 0 && pos.z + step.z < centre.z))
        step.z = centre.z - pos.z;
}

void Bomb::Slide(Vantor::Matrix4& m)
{
    if (!IsSliding() || !tile)
        return;
    Vantor::Vector3 pos = m.GetTranslation();
    Vantor::Vector3 step(kickDx * kSlideStep, 0.0f, kickDz * kSlideStep);
    Tile* n = BoardTile(tile->col + kickDx, tile->row + kickDz);
    if (!n)
    {
        ClampStep(pos, step);
    }
    else
    {
        bool stopped = false;
        for (Actor* a : n->actors)
        {
            if (BlocksSlide(a->Kind()))
            {
                // The last step of a stopping bomb ends on its tile's centre, from either side.
                const Vantor::Vector3 centre = TilePosition(tile);
                if (kickDx != 0)
                    step.x = centre.x - pos.x;
                if (kickDz != 0)
                    step.z = centre.z - pos.z;
                kickDx = 0;
                kickDz = 0;
                stopped = true;
                break;
            }
        }
        // A stopped bomb settles back on the centre of its own tile, so it stays listed there.
        if (!stopped && (pos - TilePosition(n)).Length() <= (pos - TilePosition(tile)).Length())
        {
            MoveToTile(n);
            WriteLog("update: moving to a new tile (%i, %i)\n", n->col, n->row);
        }
    }
    pos += step;
    m.SetTranslation(pos);
    if (IsHosting() && IsSliding())
    {
        std::vector<uint8_t> out;
        Vantor::detail::SpanWriter w(out);
        w.I32(kMessagePosition);
        w.F32(pos.x);
        w.F32(pos.z);
        w.I32(tile->col);
        w.I32(tile->row);
        SendToAll(out.data(), out.size(), kAudienceEveryone, 1);
    }
}

void Bomb::SetTransform(const Vantor::Matrix4& m)
{
    transform = m;
    if (view)
        view->Follow(m);
}

void Bomb::MoveToTile(Tile* t)
{
    if (!t)
        return;
    LeaveTile(tile, this);
    tile = t;
    EnterTile(tile, this);
}

void Bomb::DebugDraw()
{
    if (view)
        view->DebugDraw(transform.GetTranslation());
}
