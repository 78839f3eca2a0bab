#pragma once
#include "engine/render/Mesh.h"
#include "game/world/Actor.h"

struct Tile;

namespace Vantor
{
class Effect;
class Sound;
} // namespace Vantor

// The rising, unwinding columns on both ends of a teleport swap (one column when a figure drew
// itself). Its creator lists it in ActorMgr layer 2, which owns it. Visible for 20 ticks, alive
// until its sound has finished. Main thread only.
class TeleportEffect : public Actor, public Vantor::Mesh::Callback
{
public:
    static constexpr int kLifeTicks = 20;

    // Either tile may be null (no column there). Plays "teleport.wav".
    TeleportEffect(Tile* tileA, Tile* tileB, const float colourA[3], const float colourB[3]);
    ~TeleportEffect() override;

    bool Update() override;
    void OnDraw(Vantor::Mesh* mesh, Vantor::Material* material, int subsetIndex,
                uint32_t vertexFormat) override;

    Tile* TileA() const { return tileA; }
    Tile* TileB() const { return tileB; }
    Vantor::Mesh* ModelA() const { return modelA; }
    Vantor::Mesh* ModelB() const { return modelB; }
    int TicksLeft() const { return ticksLeft; }
    float Alpha() const { return alpha; }

private:
    Vantor::Sound* sound = nullptr;
    Tile* tileA = nullptr;
    Tile* tileB = nullptr;
    float colourA[3] = {1.0f, 1.0f, 1.0f};
    float colourB[3] = {1.0f, 1.0f, 1.0f};
    Vantor::Mesh* modelA = nullptr;
    Vantor::Mesh* modelB = nullptr;
    int ticksLeft = kLifeTicks;
    float alpha = 1.0f;
    Vantor::Effect* effect = nullptr;
    int alphaParam = -1;
    int colourParam = -1;
};
