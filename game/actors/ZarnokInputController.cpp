/*
 * Answers direction and bomb queries from a keyboard half or a joystick, asking the input system
 * afresh on each call. A joystick index of 0 or more selects the stick; at -1 the stored scan
 * codes are used instead.
 */
#include "game/actors/ZarnokInputController.h"

#include "engine/input/InputSystem.h"

ZarnokInputController::ZarnokInputController(bool rightHalf)
{
    const int* codes = rightHalf ? kRightKeys : kLeftKeys;
    // Slots 0-3 are the directions and slot 4 is kActionBomb, so the order of the code tables must
    // match both numberings.
    for (int i = 0; i < 5; ++i)
        keys.Push(codes[i]);
}

ZarnokInputController* ZarnokInputController::ForJoystick(int index)
{
    ZarnokInputController* controller = new ZarnokInputController();
    controller->joystick = index;
    return controller;
}

bool ZarnokInputController::IsDirectionHeld(int direction)
{
    Vantor::InputSystem* input = Vantor::GetInputSystem();
    if (!input)
        return false;
    if (joystick >= 0)
    {
        switch (direction)
        {
        // Pushing forward makes axis 1 negative: -25000 holds direction 0, while exactly -20000
        // does not.
        case 0:
            return input->JoystickAxis(joystick, 1) < -kAxisThreshold;
        case 1:
            return input->JoystickAxis(joystick, 1) > kAxisThreshold;
        case 2:
            return input->JoystickAxis(joystick, 0) < -kAxisThreshold;
        case 3:
            return input->JoystickAxis(joystick, 0) > kAxisThreshold;
        default:
            return false;
        }
    }
    if (direction < 0 || direction >= keys.count)
        return false;
    return input->KeyDown(keys[direction]);
}

bool ZarnokInputController::IsActionPressed(int action)
{
    Vantor::InputSystem* input = Vantor::GetInputSystem();
    if (!input)
        return false;
    if (joystick >= 0)
        return action == kActionBomb && input->JoystickButtonPressed(joystick, 0);
    if (action < 0 || action >= keys.count)
        return false;
    return input->KeyPressed(keys[action]);
}
