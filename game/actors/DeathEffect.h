#pragma once
#include "game/world/Actor.h"

#include <memory>

struct Tile;
class ColumnView;

// The coloured, fading column where a figure was hit. Lists itself in ActorMgr layer 2 (which
// owns it from then on) and lives 50 ticks. Main thread only.
class DeathEffect : public Actor
{
public:
    static constexpr int kLifeTicks = 50;

    DeathEffect(Tile* tile, const float colour[3]);
    ~DeathEffect() override;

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
    // What is seen of it; null where the match is not shown.
    std::unique_ptr<ColumnView> view;
};
