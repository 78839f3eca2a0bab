#pragma once
#include "engine/render/Mesh.h"
#include "game/world/Actor.h"

struct Tile;

namespace Vantor
{
class Effect;
}

// The flash where a pickup was taken, in the taker's colour. Lists itself in ActorMgr layer 2
// (which owns it from then on) and lives 20 ticks. Main thread only.
class PickUpEffect : public Actor, public Vantor::Mesh::Callback
{
public:
    static constexpr int kLifeTicks = 20;

    PickUpEffect(Tile* tile, const float colour[3]);
    ~PickUpEffect() override;

    bool Update() override;
    // Never consulted: an effect stands on no tile.
    int Kind() const override { return 1; }
    void OnDraw(Vantor::Mesh* mesh, Vantor::Material* material, int subsetIndex,
                uint32_t vertexFormat) override;

    int TicksLeft() const { return ticksLeft; }
    const float* Colour() const { return colour; }

private:
    int ticksLeft = kLifeTicks;
    Vantor::Mesh* model = nullptr;
    Vantor::Effect* effect = nullptr;
    int alphaParam = -1;
    int colourParam = -1;
    int texScrollParam = -1;
    float alpha = 1.0f;
    float colour[3] = {1.0f, 1.0f, 1.0f};
};
