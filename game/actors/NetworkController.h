#pragma once
#include "game/actors/ZarnokController.h"

// Drives the figure of a player on another peer: nothing here, because that figure is moved by
// its owner's state messages.
class NetworkController : public ZarnokController
{
public:
    void Update(Character*) override {}
    bool IsHuman() override { return true; }
    bool IsLocalInput() override { return false; }
    bool IsDirectionHeld(int) override { return false; }
    bool IsActionPressed(int) override { return false; }
};
