#pragma once
#include "game/actors/Controller.h"

// Bomb action asked through IsActionPressed.
constexpr int kActionBomb = 4;

// What the player figure asks of whoever drives it: held directions (0 +z, 1 -z, 2 +x, 3 -x)
// and the once-per-press bomb action.
class ZarnokController : public Controller
{
public:
    // True when a person plays the figure, here or on another peer (computer players are not).
    virtual bool IsHuman() = 0;
    // True when this machine's keyboard or joystick drives the figure.
    virtual bool IsLocalInput() { return false; }
    virtual bool IsDirectionHeld(int direction) = 0;
    // True once per press; the figure only asks for kActionBomb.
    virtual bool IsActionPressed(int action) = 0;
};
