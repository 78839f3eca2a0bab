/*
 * Connects actors to the board, the render layer, the network role, the game mode and the frame
 * timer through free functions. Each call looks its service up afresh and falls back to null,
 * zero, false or no action, so actors need no checks of their own and must not expect a service to
 * stay. The only state kept here is the installed host. Loading this code also registers the
 * pickup maker that boards use by default.
 */
#include "game/actors/ActorWorld.h"

#include "engine/audio/Sound.h"
#include "engine/render/Effect.h"
#include "engine/render/FrameTimer.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/RenderLayer.h"
#include "game/actors/ActorHost.h"
#include "game/actors/CrateBurst.h"
#include "game/actors/ZarnokCharacter.h"
#include "game/actors/ZarnokPickup.h"
#include "game/net/NetworkRole.h"
#include "game/world/Actor.h"
#include "game/world/Tile.h"
#include "game/world/ZarnokEnvironmentMgr.h"

namespace
{
// Whoever installs a host must install null before destroying it, as hits and camera shakes call
// straight through this pointer.
ActorHost* actorHost = nullptr;

Actor* MakeGamePickup(int kind, Tile* tile)
{
    return ZarnokPickup::Create(kind, tile);
}

// Boards make the game's pickups unless a test hands them another maker. This file is part of
// every program that has actors, so every such program's boards have them.
[[maybe_unused]] const bool gamePickupsInstalled =
    (ZarnokEnvironment::SetDefaultPickupMaker(&MakeGamePickup), true);
} // namespace

void SetActorHost(ActorHost* host)
{
    actorHost = host;
}

ActorHost* GetActorHost()
{
    return actorHost;
}

Tile* BoardTile(int col, int row)
{
    ZarnokEnvironmentMgr* board = ZarnokEnvironmentMgr::Get();
    // No range or loaded check is made here; the column and row go to GetTile as they are.
    return board ? board->GetTile(col, row) : nullptr;
}

Tile* BoardSpawnTile(int index)
{
    ZarnokEnvironmentMgr* board = ZarnokEnvironmentMgr::Get();
    return board && board->IsLoaded() ? board->GetSpawnTile(index) : nullptr;
}

int BoardWidth()
{
    ZarnokEnvironmentMgr* board = ZarnokEnvironmentMgr::Get();
    // Zero without a loaded level makes loops over the board run no times, which
    // BlastForecast::Build relies on.
    return board && board->IsLoaded() ? board->Width() : 0;
}

int BoardLength()
{
    ZarnokEnvironmentMgr* board = ZarnokEnvironmentMgr::Get();
    return board && board->IsLoaded() ? board->Length() : 0;
}

bool BoardLoaded()
{
    ZarnokEnvironmentMgr* board = ZarnokEnvironmentMgr::Get();
    return board && board->IsLoaded();
}

Vantor::Vector3 TilePosition(const Tile* tile)
{
    // The fallback looks like any other position, so a caller that must tell the difference has to
    // test the tile itself.
    return tile ? tile->position : Vantor::Vector3();
}

// The index holds only until the tile's list changes.
int FindOnTile(const Tile* tile, int kind)
{
    if (!tile)
        return -1;
    for (int i = 0; i < tile->actors.count; ++i)
        if (tile->actors[i]->Kind() == kind)
            return i;
    return -1;
}

bool TileHolds(const Tile* tile, int kind)
{
    return FindOnTile(tile, kind) >= 0;
}

// Touches the list alone: the actor is neither deleted nor told that it left.
void LeaveTile(Tile* tile, Actor* actor)
{
    if (tile)
        tile->actors.Remove(actor);
}

void EnterTile(Tile* tile, Actor* actor)
{
    // Duplicates are not checked, so an actor entered twice must also leave twice.
    if (tile)
        tile->actors.Push(actor);
}

void BoardCollectPickup(Tile* tile, ZarnokCharacter* figure)
{
    if (ZarnokEnvironmentMgr* board = ZarnokEnvironmentMgr::Get())
        board->CollectPickup(tile, figure);
}

void BoardRemovePickups(Tile* tile)
{
    if (ZarnokEnvironmentMgr* board = ZarnokEnvironmentMgr::Get())
        board->RemovePickups(tile);
}

void BoardKillPickup(Tile* tile, Actor* pickup)
{
    if (ZarnokEnvironmentMgr* board = ZarnokEnvironmentMgr::Get())
    {
        board->KillPickup(tile, pickup);
        return;
    }
    // Without a board the pickup is deleted here, after leaving the list, which would otherwise
    // keep a dangling pointer. The caller must not use the pickup afterwards.
    LeaveTile(tile, pickup);
    delete pickup;
}

void BoardKillBlock(Tile* tile, Actor* block)
{
    // The burst needs only the tile's position, so it appears even when there is no board to
    // remove the block.
    if (tile && block)
        CrateBurst::Create(tile->position);
    if (ZarnokEnvironmentMgr* board = ZarnokEnvironmentMgr::Get())
        board->KillDynamicTile(tile, block);
}

void ShowMesh(Vantor::Mesh* mesh)
{
    if (!mesh)
        return;
    // A mesh shown while no layer exists is not remembered; it has to be shown again once there is
    // one.
    if (Vantor::RenderLayer* layer = ZarnokEnvironment::GetLayer())
    {
        // A mesh is listed once however often it is shown.
        layer->Remove(mesh);
        layer->Add(mesh);
    }
}

void HideMesh(Vantor::Mesh* mesh)
{
    if (!mesh)
        return;
    if (Vantor::RenderLayer* layer = ZarnokEnvironment::GetLayer())
        layer->Remove(mesh);
}

Vantor::Effect* SubsetEffect(Vantor::Mesh* mesh, int subset)
{
    if (!mesh || subset < 0 || subset >= mesh->SubsetCount())
        return nullptr;
    // The effect is borrowed from the material. A stored pointer does not follow when the subset
    // gets another material.
    Vantor::Material* material = mesh->Subset(subset).material;
    return material ? material->GetEffect() : nullptr;
}

int EffectParameter(Vantor::Effect* effect, const std::string& name)
{
    return effect ? effect->GetParameter(name) : -1;
}

void PlaySound(Vantor::Sound* sound)
{
    if (sound)
        sound->Play();
}

bool SoundPlaying(const Vantor::Sound* sound)
{
    return sound && sound->IsPlaying();
}

bool IsHosting()
{
    return IsHostRole();
}

bool IsJoined()
{
    return IsClientRole();
}

bool IsNetworked()
{
    return IsNetworkedRole();
}

bool ModeCharacterHit(ZarnokCharacter* attacker, ZarnokCharacter* victim)
{
    // Tested before the host is asked, so a game mode always receives a real victim. The attacker
    // is passed on unchecked.
    if (!victim)
        return false;
    if (ActorHost* host = GetActorHost())
        return host->CharacterHit(attacker, victim);
    return victim->Hit(attacker);
}

void ShakeGameCamera(float magnitude, int frames)
{
    if (ActorHost* host = GetActorHost())
        host->ShakeCamera(magnitude, frames);
}

bool IsPresenting()
{
    return Vantor::GetRenderDevice() != nullptr;
}

float FrameSeconds()
{
    Timer* timer = GetTimer();
    return timer ? timer->Seconds() : 0.0f;
}
