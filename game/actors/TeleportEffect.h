#pragma once
#include "game/world/Actor.h"

#include <memory>

struct Tile;
class TeleportView;

// The rising, unwinding columns on both ends of a teleport swap (one column when a figure drew
// itself). Its creator lists it in ActorMgr layer 2, which owns it. Visible for 20 ticks, alive
// until its sound has finished. Main thread only.
class TeleportEffect : public Actor
{
public:
    static constexpr int kLifeTicks = 20;

    // Either tile may be null (no column there). Its view plays "teleport.wav".
    TeleportEffect(Tile* tileA, Tile* tileB, const float colourA[3], const float colourB[3]);
    ~TeleportEffect() override;

    bool Update() override;

    Tile* TileA() const { return tileA; }
    Tile* TileB() const { return tileB; }
    // Null where the match is not shown.
    const TeleportView* View() const { return view.get(); }
    int TicksLeft() const { return ticksLeft; }
    float Alpha() const { return alpha; }

private:
    Tile* tileA = nullptr;
    Tile* tileB = nullptr;
    float colourA[3] = {1.0f, 1.0f, 1.0f};
    float colourB[3] = {1.0f, 1.0f, 1.0f};
    int ticksLeft = kLifeTicks;
    float alpha = 1.0f;
    std::unique_ptr<TeleportView> view;
};
