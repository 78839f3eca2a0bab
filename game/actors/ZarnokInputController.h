#pragma once
#include "core/Array.h"
#include "game/actors/ZarnokController.h"

// One half of the keyboard (W A S D and left Ctrl, or the arrows and right Ctrl) or one joystick
// (the stick for directions, button 0 for the bomb) turned into the figure's wishes. Reads the
// process's input system; without one nothing is held or pressed.
class ZarnokInputController : public ZarnokController
{
public:
    // Keyboard scan codes for directions 0-3 and the bomb action, per half.
    static constexpr int kLeftKeys[5] = {0x11, 0x1F, 0x1E, 0x20, 0x1D};
    static constexpr int kRightKeys[5] = {0xC8, 0xD0, 0xCB, 0xCD, 0x9D};
    // A stick counts as pushed beyond this (either way).
    static constexpr int kAxisThreshold = 20000;

    // A keyboard half.
    explicit ZarnokInputController(bool rightHalf);
    // A joystick by index.
    static ZarnokInputController* ForJoystick(int index);

    void Update(Character*) override {}
    bool IsHuman() override { return true; }
    bool IsLocalInput() override { return true; }
    // Held while the key is down, or the stick is pushed that way (forward walks +z, left +x).
    bool IsDirectionHeld(int direction) override;
    // Once per press of the action's key, or of joystick button 0 for the bomb.
    bool IsActionPressed(int action) override;

    int Joystick() const { return joystick; }
    const Array<int>& Keys() const { return keys; }

private:
    ZarnokInputController() = default;

    Array<int> keys;
    int joystick = -1;
};
