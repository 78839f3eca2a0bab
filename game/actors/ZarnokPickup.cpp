/*
 * Runs the life of a pickup on a tile, from creation by kind code through its growth to the moment
 * a figure takes it. Create picks the subclass, and the shared constructor enters the pickup in
 * both the tile's list and the actor layer. Update then ages and grows it. Collect takes it off
 * the tile but does not delete it, and the destructor clears the layer entry.
 */
#include "game/actors/ZarnokPickup.h"

#include "core/Log.h"
#include "game/actors/ActorViews.h"
#include "game/actors/ActorWorld.h"
#include "game/actors/PickUps.h"
#include "game/actors/TileFlash.h"
#include "game/actors/ZarnokCharacter.h"
#include "game/world/ActorMgr.h"
#include "game/world/Presentation.h"

namespace
{
// Indexed by kind code, so the order must follow the kPickup constants. An entry left out at the
// end would be null, and Create would then refuse that kind.
const char* const materials[kPickupKindCount] = {
    "pickup_fire.mat",    "pickup_bomb.mat", "pickup_snail.mat",  "pickup_teleport.mat", "pickup_shield.mat",
    "pickup_disease.mat", "pickup_kick.mat", "pickup_random.mat", "pickup_speed.mat",    "pickup_reverse.mat",
};
} // namespace

const char* ZarnokPickup::MaterialOf(int kind)
{
    return kind >= 0 && kind < kPickupKindCount ? materials[kind] : nullptr;
}

ZarnokPickup::ZarnokPickup(Tile* tile_, const std::string& modelName, const std::string& materialName)
    : tile(tile_)
{
    scale = 0.1f;
    if (PresentationOn())
        view = std::make_unique<PickupView>(modelName.c_str(), materialName.c_str(), tile);
    EnterTile(tile, this);
    if (ActorMgr* actors = GetActorMgr())
        actors->Add(this, ActorMgr::kPickups);
    // During construction this call runs ZarnokPickup::Update even if a subclass overrides it. A
    // new pickup therefore starts at scale 0.2 with one tick counted.
    Update();
}

ZarnokPickup::~ZarnokPickup()
{
    if (ActorMgr* actors = GetActorMgr())
        actors->Remove(this, ActorMgr::kPickups, true);
}

bool ZarnokPickup::Update()
{
    // The count stops at kFreshTicks, so it tells fresh from old but does not give the full age.
    if (ticksLying < kFreshTicks)
        ++ticksLying;
    // Doubles from 0.1 through 0.2, 0.4 and 0.8; the next step would be 1.6 and is cut to exactly
    // 1, which ends the growth.
    if (scale != 1.0f)
        scale = 2.0f * scale < 1.0f ? 2.0f * scale : 1.0f;
    if (view)
        view->Follow(scale);
    return true;
}

// The cast itself checks nothing, so the kind must be compared first; null gives null.
ZarnokCharacter* ZarnokPickup::Figure(Character* character)
{
    return character && character->Kind() == kKindCharacter ? static_cast<ZarnokCharacter*>(character)
                                                            : nullptr;
}

bool ZarnokPickup::Collect(Character* character)
{
    ZarnokCharacter* figure = Figure(character);
    if (!figure)
        return false;
    // A teleport taken here sweeps this tile's pickups; the one being taken must not be among
    // them, since the environment deletes it when Collect returns.
    LeaveTile(tile, this);
    WriteLog("about to spawn a pickup effect\n");
    if (ActorMgr* actors = GetActorMgr())
        actors->Make<PickUpEffect>(ActorMgr::kEffects, tile, figure->colour);
    WriteLog("now spawned\n");
    return true;
}

ZarnokPickup* ZarnokPickup::Create(int kind, Tile* tile)
{
    if (!tile)
        return nullptr;
    const char* material = MaterialOf(kind);
    if (!material)
        return nullptr;
    const std::string model = "pickup.mdl";
    // MaterialOf has already refused kinds outside the table, so default serves the one left
    // without a case. A new kind needs its own case, or it becomes a ReversePickUp.
    switch (kind)
    {
    case kPickupFire:
        return new BombExpandPickUp(tile, model, material);
    case kPickupBomb:
        return new BombCountPickUp(tile, model, material);
    case kPickupSnail:
        return new SnailPickUp(tile, model, material);
    case kPickupTeleport:
        return new TeleportPickUp(tile, model, material);
    case kPickupShield:
        return new ShieldPickUp(tile, model, material);
    case kPickupDisease:
        return new DiseasePickUp(tile, model, material);
    case kPickupKick:
        return new BombKickPickUp(tile, model, material);
    case kPickupRandom:
        return new RandomPickUp(tile, model, material);
    case kPickupSpeed:
        return new SpeedPickUp(tile, model, material);
    default:
        return new ReversePickUp(tile, model, material);
    }
}
