#pragma once
#include "core/Array.h"

#include <string>

struct _SDL_Joystick;
struct _SDL_GameController;

namespace Vantor
{
class RenderWindow;

// One poll's worth of keyboard and mouse state, as the platform layer hands it over. Keys are
// indexed by scan code (KeyCodes.h), 128 while down; mouse motion is relative to the previous
// poll; button 0 is left, 1 right, 2 middle (128 while down).
struct InputSnapshot
{
    unsigned char keys[256] = {};
    int mouseX = 0;
    int mouseY = 0;
    int mouseZ = 0;
    unsigned char mouseButtons[8] = {};
};

// A joystick's state of the last poll. Axes run from 0 to 65535 with the centre at 32767/32768
// (x, y, z, rotations x, y, z, two sliders); buttons are 128 while down.
struct JoystickState
{
    int axes[8] = {32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767};
    unsigned char buttons[128] = {};
};

// A device SDL has a game-controller mapping for is read through it (pad is set), so every pad
// puts its south face button on button 0 and its left stick on x and y whatever its raw layout;
// any other device is read raw. Either way its number is its place in the list.
struct Joystick
{
    _SDL_Joystick* device = nullptr;
    _SDL_GameController* pad = nullptr;
    JoystickState state;
    unsigned char buttonLatch[128] = {};
};

// Keyboard, mouse and joysticks, read once per game tick. One instance behind GetInputSystem,
// created before the window and initialised right after it is shown. Main thread only.
class InputSystem
{
public:
    InputSystem() = default;
    ~InputSystem();
    InputSystem(const InputSystem&) = delete;
    InputSystem& operator=(const InputSystem&) = delete;

    // Opens keyboard, mouse and every attached joystick (numbered densely over those that work,
    // in the platform's order). Mapped pads give axes 0-5 as left x, left y, right x, right y,
    // left and right trigger, the d-pad held at full deflection of x and y, and buttons in SDL's
    // game-controller order (0 = south face button, the game's bomb button).
    // False when keyboard or mouse cannot be used; the states then stay zeroed.
    bool Initialise(RenderWindow* window, bool background);
    // Reads the devices; does nothing before Initialise was given a window. A press and release
    // that both fall between two polls are not seen.
    void Poll();

    // Where the platform layer hands over a poll's state; tests drive the system through here.
    void ApplySnapshot(const InputSnapshot& snapshot);
    // index == JoystickCount() appends a joystick without a device; a larger index is ignored.
    void ApplyJoystickState(int index, const JoystickState& state);

    bool KeyDown(int code) const;
    // True once per press: again only after the key was seen up by a later call.
    bool KeyPressed(int code);
    void MouseMotion(int& dx, int& dy) const;
    int MouseWheel() const { return mouse.mouseZ; }
    bool MouseButtonDown(int button) const;
    int JoystickCount() const { return joysticks.count; }
    // Axes 0-2 (x, y, z) centred near 0; any other axis or joystick gives 0.
    int JoystickAxis(int index, int axis) const;
    bool JoystickButtonPressed(int index, int button);
    // The text of the lowest newly pressed key: digits, lower-case letters and "."; unless
    // suppressNames, also "backspace", "return" and "space". Empty when there is none.
    std::string TypedKey(bool suppressNames);

    // Wheel motion collected from the event queue since the last poll.
    void AddWheel(int z) { pendingWheel += z; }

    // Keys pressed since the last poll, in the order they were pressed (from the window's event
    // queue, so a press and release between two polls is kept), for the text fields: the next
    // one's text as TypedKey(false) gives it, skipping keys without text; empty when none is left.
    // Each poll starts an empty queue.
    std::string TakeTypedKey();
    // Where the event queue hands a press over (a scan code); tests type through here too.
    void PushTypedKey(int code);

private:
    Array<Joystick> joysticks;
    unsigned char keys[256] = {};
    unsigned char keyLatch[256] = {};
    InputSnapshot mouse;
    bool background = false;
    RenderWindow* window = nullptr;
    bool eventsStarted = false;
    bool joysticksStarted = false;
    bool watching = false;
    int pendingWheel = 0;
    static constexpr int kTypedKeys = 256;
    unsigned char typedKeys[kTypedKeys] = {};
    int typedCount = 0;
    int typedRead = 0;
};

// The process-wide input system. Create returns the existing one if there is one.
InputSystem* CreateInputSystem();
void DestroyInputSystem();
InputSystem* GetInputSystem();
} // namespace Vantor
