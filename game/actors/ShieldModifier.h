#pragma once
#include "engine/render/Mesh.h"
#include "game/actors/Modifier.h"

class ZarnokCharacter;

namespace Vantor
{
class Effect;
}

// Absorbs one hit for 1000 ticks: two flickering shells turn around the figure. Appends itself
// to the figure's modifier list on construction; the figure deletes it when it expires, absorbs
// a hit, respawns or leaves the round.
class ShieldModifier : public Modifier, public Vantor::Mesh::Callback
{
public:
    static constexpr int kKind = 1;
    static constexpr int kDuration = 1000;

    explicit ShieldModifier(ZarnokCharacter* figure);
    ~ShieldModifier() override;

    int Kind() const override { return kKind; }
    bool Update() override;
    void ResetDuration() { duration = kDuration; }
    void OnDraw(Vantor::Mesh* mesh, Vantor::Material* material, int subsetIndex,
                uint32_t vertexFormat) override;

    int Duration() const { return duration; }
    float Alpha() const { return alpha; }

private:
    int duration = kDuration;
    int flickerTicks = 0;
    Vantor::Mesh* inner = nullptr;
    Vantor::Mesh* outer = nullptr;
    float innerYaw = 0.0f;
    float outerYaw = 0.0f;
    Vantor::Effect* effect = nullptr;
    int alphaParam = -1;
    int colourParam = -1;
    float alpha = 1.0f;
    float colour[3] = {1.0f, 1.0f, 1.0f};
};
