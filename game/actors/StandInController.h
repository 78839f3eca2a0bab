#pragma once
#include "game/actors/ZarnokController.h"

// A computer player that has not learned to play yet: it stands still and drops nothing. It
// holds a computer player's place in the match (not human) until the real one takes over.
class StandInController : public ZarnokController
{
public:
    void Update(Character*) override {}
    bool IsHuman() override { return false; }
    bool IsDirectionHeld(int) override { return false; }
    bool IsActionPressed(int) override { return false; }
};
