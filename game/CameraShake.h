#pragma once
#include "engine/math/Vector3.h"

// The camera's shake after a blast or a hit: asked for with a strength and a number of steps,
// it runs down once per game step, each step a new offset that is a little smaller. The offsets
// come from the game's random numbers (rand()), so the shake runs in every step, shown or not:
// seeded matches play the same headless and in a window. The view moves the camera by Offset().
class CameraShake
{
public:
    // Adds the steps; the strength is the latest one asked for.
    void Start(float magnitude, int frames)
    {
        framesLeft += frames;
        this->magnitude = magnitude;
    }
    // Steps still to come are dropped (a new match must not draw from its stream for the last).
    void Stop() { framesLeft = 0; }
    // One game step: a new offset while steps are left (three random numbers), none after.
    void Advance();
    const Vantor::Vector3& Offset() const { return offset; }
    int FramesLeft() const { return framesLeft; }

private:
    int framesLeft = 0;
    float magnitude = 0.0f;
    Vantor::Vector3 offset;
};
