#pragma once
#include "engine/render/Mesh.h"
#include "game/world/Actor.h"

struct Tile;

namespace Vantor
{
class Effect;
}

// A coloured column on a tile that lives Look::kLifeTicks ticks: Look names the model and
// whether the column fades as it goes. Made by ActorMgr in layer 2, which owns it. Main thread
// only.
template <class Look> class TileFlash : public Actor, public Vantor::Mesh::Callback
{
public:
    static constexpr int kLifeTicks = Look::kLifeTicks;

    TileFlash(Tile* tile, const float colour[3]);
    ~TileFlash() override;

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
