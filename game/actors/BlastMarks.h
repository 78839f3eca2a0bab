#pragma once
#include "core/Array.h"
#include "engine/math/Vector3.h"
#include "game/actors/FxBatch.h"
#include "game/world/Actor.h"

// What a blast leaves after its flames: a short flash of light on the floor of every flame tile,
// a scorch mark there that fades over 1.5 s, and embers thrown up from it. Looks only: created
// by the explosion's view where something is drawn, it lists itself in ActorMgr layer 2 and touches
// neither the board nor the game's random numbers. All of it is one draw. Main thread only.
class BlastMarks : public Actor
{
public:
    static constexpr int kLifeTicks = 45;
    static constexpr int kFlashTicks = 6;
    static constexpr int kEmbersPerTile = 3;

    // Null where nothing is drawn (headless, tests without a render layer).
    static BlastMarks* Create();

    void AddTile(const Vantor::Vector3& at);
    bool Update() override;
    int Age() const { return age; }

private:
    BlastMarks() = default;

    struct Mark
    {
        Vantor::Vector3 at;
        float wobble[8];
        float turn;
    };
    struct Ember
    {
        Vantor::Vector3 at, velocity;
        int life;
        float size;
    };

    FxBatch batch;
    Array<Mark> marks;
    Array<Ember> embers;
    FxRandom random{1};
    int age = 0;
};
