#pragma once
#include "game/world/Actor.h"

#include <memory>

struct Tile;
class ColumnView;

// The flash where a pickup was taken, in the taker's colour. Lists itself in ActorMgr layer 2
// (which owns it from then on) and lives 20 ticks. Main thread only.
class PickUpEffect : public Actor
{
public:
    static constexpr int kLifeTicks = 20;

    PickUpEffect(Tile* tile, const float colour[3]);
    ~PickUpEffect() override;

    bool Update() override;
    // Never consulted: an effect stands on no tile.
    int Kind() const override { return 1; }

    int TicksLeft() const { return ticksLeft; }
    const float* Colour() const { return colour; }
    // Null where the match is not shown.
    const ColumnView* View() const { return view.get(); }

private:
    int ticksLeft = kLifeTicks;
    float alpha = 1.0f;
    float colour[3] = {1.0f, 1.0f, 1.0f};
    // What is seen of it; null where the match is not shown.
    std::unique_ptr<ColumnView> view;
};
