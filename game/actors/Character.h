#pragma once
#include "game/world/Actor.h"

#include <cstdint>
#include <string>

namespace Vantor
{
class Mesh;
}
class ZarnokController;

// A figure driven by a controller. Alive while health is above 0; a dead character stays in the
// actor list (skipped by Update) until the game removes it. Main thread only.
class Character : public Actor
{
public:
    // Radius of the sphere DebugDraw shows around the model origin.
    static constexpr float kBoundsRadius = 50.0f;

    // The controller is borrowed (the game deletes it with the character). The model comes from
    // the mesh cache and goes back to it with the character; a model that fails to load leaves
    // mesh null (the mesh cache logs why). health is set by the subclass's respawn.
    Character(ZarnokController* controller, const std::string& modelName);
    ~Character() override;
    Character(const Character&) = delete;
    Character& operator=(const Character&) = delete;

    // Unless dead: the controller's Update, then Move. Always true.
    bool Update() override;
    // The bounding sphere of the model in white lines.
    void DebugDraw() override;

    // Takes amount off health; at 0 or below the result is Hit(attacker), else true.
    virtual bool Damage(int amount, Character* attacker);
    // The figure's own per-step move after the controller has spoken.
    virtual void Move() = 0;
    virtual void Respawn() { health = 100; }
    // Out of the round: health 0. True when the hit took the character out.
    virtual bool Hit(Character* attacker);

    bool IsDead() const { return health == 0; }

    int32_t health = 0;
    int32_t unused = 0;
    Vantor::Mesh* mesh = nullptr;
    ZarnokController* controller = nullptr;
};
