#pragma once
#include "game/world/LevelFile.h"
#include "game/world/PickUp.h"

#include <memory>
#include <string>

class PickupView;
struct Tile;
class ZarnokCharacter;

// An item lying on a tile until a figure takes it, a flame burns it, a teleport sweeps it or the
// level goes. It pops up over four ticks. The tile's list owns it (the environment deletes it);
// it lists itself in ActorMgr layer 3 and takes itself off again when deleted. Main thread only.
class ZarnokPickup : public PickUp
{
public:
    static constexpr int kKind = kKindPickup;
    // How long a pickup counts as just come out: longer than a figure's position message may
    // lag behind the reliable messages that make pickups.
    static constexpr int kFreshTicks = 30;

    // Shows "pickup.mdl" (modelName) with the material of its kind on the tile, stands on the
    // tile's list and in layer 3, and has its first update at once.
    // The model is loaded only where the match is shown.
    ZarnokPickup(Tile* tile, const std::string& modelName, const std::string& materialName);
    ~ZarnokPickup() override;

    bool Update() override;
    int Kind() const override { return kKind; }
    // The base part of every pickup: the pickup leaves its tile's list (the environment deletes
    // it right after) and a pickup effect appears in the figure's colour. Subclasses apply their
    // effect after it. Always true for a figure; false for any other character.
    bool Collect(Character* character) override;
    int PickupKind() const override = 0;

    // The pickup of that kind code on the tile, with "pickup.mdl" and its material; null (and
    // nothing created) for a null tile or a kind outside 0-9.
    static ZarnokPickup* Create(int kind, Tile* tile);

    Tile* GetTile() const { return tile; }
    float Scale() const { return scale; }
    // Game ticks since it came out.
    int TicksLying() const { return ticksLying; }
    // Null where the match is not shown.
    const PickupView* View() const { return view.get(); }

    // "pickup_fire.mat" .. "pickup_reverse.mat"; null outside 0-9.
    static const char* MaterialOf(int kind);

protected:
    // The figure a Collect is for, or null.
    static ZarnokCharacter* Figure(Character* character);

    Tile* tile = nullptr;
    float scale = 0.1f;
    int ticksLying = 0;
    std::unique_ptr<PickupView> view;
};
