#pragma once
#include "core/Array.h"
#include "engine/math/Vector3.h"
#include "game/actors/FxBatch.h"
#include "game/world/Actor.h"

// A crate breaking: splinters thrown out and falling back, and a puff of dust that spreads and
// thins out, where the crate stood. Looks only (its own random numbers, nothing on the board);
// lists itself in ActorMgr layer 2 where something is drawn. One draw. Main thread only.
class CrateBurst : public Actor
{
public:
    static constexpr int kLifeTicks = 24;
    static constexpr int kSplinters = 10;

    // Null where nothing is drawn.
    static CrateBurst* Create(const Vantor::Vector3& at);
    bool Update() override;

private:
    explicit CrateBurst(const Vantor::Vector3& at);

    struct Splinter
    {
        Vantor::Vector3 at, velocity;
        float turn, spin, length;
        float shade;
    };

    FxBatch batch;
    Vantor::Vector3 centre;
    Array<Splinter> splinters;
    float puffWobble[3][8];
    int age = 0;
};
