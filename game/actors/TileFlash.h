#pragma once
#include "game/world/Actor.h"

#include <memory>

class ColumnView;
struct Tile;

// A coloured column on a tile that lives Look::kLifeTicks ticks: Look names the model and
// whether the column fades as it goes. Made by ActorMgr in layer 2, which owns it. Its model is
// its view's, made only where the match is shown. Main thread only.
template <class Look> class TileFlash : public Actor
{
public:
    static constexpr int kLifeTicks = Look::kLifeTicks;

    TileFlash(Tile* tile, const float colour[3]);
    ~TileFlash() override;

    bool Update() override;

    Tile* GetTile() const { return tile; }
    const float* Colour() const { return colour; }
    float Alpha() const { return alpha; }
    int TicksLeft() const { return ticksLeft; }
    // Null where the match is not shown.
    const ColumnView* View() const { return view.get(); }

private:
    Tile* tile = nullptr;
    float colour[3] = {1.0f, 1.0f, 1.0f};
    int ticksLeft = kLifeTicks;
    float alpha = 1.0f;
    std::unique_ptr<ColumnView> view;
};

// Where a figure was hit: fades from 1.5 over its life.
struct DeathLook
{
    static constexpr const char* kModel = "fx_death.mdl";
    static constexpr int kLifeTicks = 50;
    static constexpr bool kFades = true;
};

// Where a pickup was taken, in the taker's colour: full strength until it goes.
struct PickUpLook
{
    static constexpr const char* kModel = "fx_pickup.mdl";
    static constexpr int kLifeTicks = 20;
    static constexpr bool kFades = false;
};

using DeathEffect = TileFlash<DeathLook>;
using PickUpEffect = TileFlash<PickUpLook>;

extern template class TileFlash<DeathLook>;
extern template class TileFlash<PickUpLook>;
