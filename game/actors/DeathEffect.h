#pragma once
#include "engine/render/Mesh.h"
#include "game/world/Actor.h"

struct Tile;

namespace Vantor
{
class Effect;
}

// The coloured, fading column where a figure was hit. Lists itself in ActorMgr layer 2 (which
// owns it from then on) and lives 50 ticks. Main thread only.
class DeathEffect : public Actor, public Vantor::Mesh::Callback
{
public:
    static constexpr int kLifeTicks = 50;

    DeathEffect(Tile* tile, const float colour[3]);
    ~DeathEffect() override;

    bool Update() override;
    void OnDraw(Vantor::Mesh* mesh, Vantor::Material* material, int subsetIndex,
                uint32_t vertexFormat) override;

    Tile* GetTile() const { return tile; }
    const float* Colour() const { return colour; }
    float Alpha() const { return alpha; }
    int TicksLeft() const { return ticksLeft; }

private:
    Tile* tile = nullptr;
    float colour[3] = {1.0f, 1.0f, 1.0f};
    Vantor::Mesh* model = nullptr;
    int ticksLeft = kLifeTicks;
    float alpha = 1.0f;
    Vantor::Effect* effect = nullptr;
    int alphaParam = -1;
    int colourParam = -1;
    int texScrollParam = -1;
};
