#include "engine/input/InputSystem.h"

#include "core/Log.h"
#include "engine/input/KeyCodes.h"
#include "engine/render/RenderWindow.h"

#include <SDL2/SDL.h>
#include <cstring>

namespace Vantor
{
namespace
{
InputSystem* input = nullptr;

const char* const rule = "----------------------------------------\n";

// Wheel events are the only mouse input that is not a state; collect them as they are queued so
// the window's message pump can keep taking the events.
// Key presses are taken the same way for the text fields: a key pressed and released between
// two polls is never in a state, but it is in the queue, in order.
int WatchWheel(void* user, SDL_Event* event)
{
    if (event->type == SDL_MOUSEWHEEL)
        static_cast<InputSystem*>(user)->AddWheel(event->wheel.y);
    else if (event->type == SDL_KEYDOWN && !event->key.repeat)
        static_cast<InputSystem*>(user)->PushTypedKey(ScanCodeFromSDL(event->key.keysym.scancode));
    return 0;
}

std::string KeyText(int code, bool suppressNames)
{
    if (code >= 2 && code <= 10)
        return std::string(1, static_cast<char>('1' + code - 2));
    if (code == 11)
        return "0";
    if (code >= 16 && code <= 25)
        return std::string(1, "qwertyuiop"[code - 16]);
    if (code >= 30 && code <= 38)
        return std::string(1, "asdfghjkl"[code - 30]);
    if (code >= 44 && code <= 50)
        return std::string(1, "zxcvbnm"[code - 44]);
    if (code == 52)
        return ".";
    if (suppressNames)
        return std::string();
    if (code == 14)
        return "backspace";
    if (code == 28)
        return "return";
    if (code == 57)
        return "space";
    return std::string();
}

// Reads pressed-since-asked from a state byte and its latch.
bool Latch(unsigned char state, unsigned char& latch)
{
    if (!(state & 0x80))
    {
        latch = 0;
        return false;
    }
    if (latch)
        return false;
    latch = 1;
    return true;
}

// SDL axes run -32768..32767; the game's centring expects 0..65535.
int AxisFromSDL(Sint16 value)
{
    return static_cast<int>(value) + 32768;
}

JoystickState ReadRaw(SDL_Joystick* device)
{
    JoystickState js;
    int axes = SDL_JoystickNumAxes(device);
    for (int a = 0; a < axes && a < 8; ++a)
        js.axes[a] = AxisFromSDL(SDL_JoystickGetAxis(device, a));
    int count = SDL_JoystickNumButtons(device);
    for (int b = 0; b < count && b < 128; ++b)
        js.buttons[b] = SDL_JoystickGetButton(device, b) ? 0x80 : 0;
    return js;
}

JoystickState ReadMapped(SDL_GameController* pad)
{
    JoystickState js;
    const SDL_GameControllerAxis axes[6] = {
        SDL_CONTROLLER_AXIS_LEFTX,  SDL_CONTROLLER_AXIS_LEFTY,       SDL_CONTROLLER_AXIS_RIGHTX,
        SDL_CONTROLLER_AXIS_RIGHTY, SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT};
    for (int a = 0; a < 6; ++a)
        js.axes[a] = AxisFromSDL(SDL_GameControllerGetAxis(pad, axes[a]));
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX && b < 128; ++b)
        js.buttons[b] = SDL_GameControllerGetButton(pad, static_cast<SDL_GameControllerButton>(b)) ? 0x80 : 0;
    // Many pads walk with the d-pad alone; it steers like a stick pushed all the way.
    if (js.buttons[SDL_CONTROLLER_BUTTON_DPAD_LEFT])
        js.axes[0] = 0;
    else if (js.buttons[SDL_CONTROLLER_BUTTON_DPAD_RIGHT])
        js.axes[0] = 65535;
    if (js.buttons[SDL_CONTROLLER_BUTTON_DPAD_UP])
        js.axes[1] = 0;
    else if (js.buttons[SDL_CONTROLLER_BUTTON_DPAD_DOWN])
        js.axes[1] = 65535;
    return js;
}
} // namespace

InputSystem* CreateInputSystem()
{
    if (!input)
        input = new InputSystem();
    return input;
}

void DestroyInputSystem()
{
    delete input;
    input = nullptr;
}

InputSystem* GetInputSystem()
{
    return input;
}

InputSystem::~InputSystem()
{
    if (watching)
        SDL_DelEventWatch(WatchWheel, this);
    for (Joystick& j : joysticks)
    {
        if (j.pad)
            SDL_GameControllerClose(j.pad);
        else if (j.device)
            SDL_JoystickClose(j.device);
    }
    if (joysticksStarted)
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    if (eventsStarted)
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

bool InputSystem::Initialise(RenderWindow* w, bool bg)
{
    WriteLog("%s", rule);
    WriteLog("\tInput\n");
    WriteLog("%s", rule);
    window = w;
    background = bg;

    if (!eventsStarted)
    {
        if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
        {
            WriteLog("Input\t\t\t[FAIL]\n");
            return false;
        }
        eventsStarted = true;
    }

    if (!window || !window->IsCreated() || !SDL_GetKeyboardState(nullptr))
    {
        WriteLog("Keyboard\t\t\t[FAIL]\n");
        return false;
    }
    WriteLog("Keyboard\t\t\t[OK]\n");

    if (!watching)
    {
        SDL_AddEventWatch(WatchWheel, this);
        watching = true;
    }
    WriteLog("Mouse\t\t\t\t[OK]\n");

    // Joysticks follow the keyboard's co-operative level: read only while the window has the
    // focus unless background input was asked for (a player's environment setting still wins).
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, background ? "1" : "0");
    // The game-controller layer brings the joystick one with it and reads the mappings SDL
    // knows, including those a player adds with SDL_GAMECONTROLLERCONFIG.
    if (!joysticksStarted && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0)
    {
        joysticksStarted = true;
        int attached = SDL_NumJoysticks();
        for (int i = 0; i < attached; ++i)
        {
            Joystick j;
            if (SDL_IsGameController(i))
            {
                j.pad = SDL_GameControllerOpen(i);
                j.device = j.pad ? SDL_GameControllerGetJoystick(j.pad) : nullptr;
            }
            // A mapping that does not open still leaves the device usable raw.
            if (!j.device)
                j.device = SDL_JoystickOpen(i);
            if (!j.device)
            {
                WriteLog("Joystick %i\t\t\t[FAIL]\n", joysticks.count);
                continue;
            }
            WriteLog("Joystick %i\t\t\t[OK]\n", joysticks.count);
            if (j.pad)
                WriteLog("Joystick %i reads as the game pad \"%s\"\n", joysticks.count,
                         SDL_GameControllerName(j.pad) ? SDL_GameControllerName(j.pad) : "");
            joysticks.Push(j);
        }
    }

    WriteLog("%s", rule);
    return true;
}

void InputSystem::Poll()
{
    // Typed keys the last step did not take are gone, as the keys of a field nobody types into.
    typedCount = 0;
    typedRead = 0;
    if (!window || !eventsStarted)
        return;
    SDL_PumpEvents();

    InputSnapshot snapshot;
    int numKeys = 0;
    const Uint8* state = SDL_GetKeyboardState(&numKeys);
    MapKeyboardState(state, numKeys, snapshot.keys);

    Uint32 buttons = SDL_GetRelativeMouseState(&snapshot.mouseX, &snapshot.mouseY);
    snapshot.mouseZ = pendingWheel;
    pendingWheel = 0;
    const int sdlButtons[5] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE, SDL_BUTTON_X1,
                               SDL_BUTTON_X2};
    for (int i = 0; i < 5; ++i)
        if (buttons & SDL_BUTTON(sdlButtons[i]))
            snapshot.mouseButtons[i] = 0x80;
    ApplySnapshot(snapshot);

    if (joysticks.count > 0)
        SDL_JoystickUpdate();
    for (int i = 0; i < joysticks.count; ++i)
    {
        Joystick& j = joysticks[i];
        if (!j.device)
            continue;
        // A joystick pulled out reads as centred with every button up.
        if (!SDL_JoystickGetAttached(j.device))
            j.state = JoystickState();
        else
            j.state = j.pad ? ReadMapped(j.pad) : ReadRaw(j.device);
    }
}

void InputSystem::ApplySnapshot(const InputSnapshot& snapshot)
{
    std::memcpy(keys, snapshot.keys, sizeof(keys));
    mouse = snapshot;
}

void InputSystem::ApplyJoystickState(int index, const JoystickState& state)
{
    if (index == joysticks.count)
        joysticks.Push(Joystick());
    if (index < 0 || index >= joysticks.count)
        return;
    joysticks[index].state = state;
}

bool InputSystem::KeyDown(int code) const
{
    if (code < 0 || code > 255)
        return false;
    return (keys[code] & 0x80) != 0;
}

bool InputSystem::KeyPressed(int code)
{
    if (code < 0 || code > 255)
        return false;
    return Latch(keys[code], keyLatch[code]);
}

void InputSystem::MouseMotion(int& dx, int& dy) const
{
    dx = mouse.mouseX;
    dy = mouse.mouseY;
}

bool InputSystem::MouseButtonDown(int button) const
{
    if (button < 0 || button > 7)
        return false;
    return (mouse.mouseButtons[button] & 0x80) != 0;
}

int InputSystem::JoystickAxis(int index, int axis) const
{
    if (index < 0 || index >= joysticks.count || axis < 0 || axis > 2)
        return 0;
    return joysticks[index].state.axes[axis] - 32767;
}

bool InputSystem::JoystickButtonPressed(int index, int button)
{
    if (index < 0 || index >= joysticks.count || button < 0 || button > 127)
        return false;
    Joystick& j = joysticks[index];
    return Latch(j.state.buttons[button], j.buttonLatch[button]);
}

std::string InputSystem::TypedKey(bool suppressNames)
{
    int code = -1;
    for (int i = 0; i < 256; ++i)
    {
        if (!(keys[i] & 0x80))
        {
            keyLatch[i] = 0;
        }
        else if (!keyLatch[i])
        {
            keyLatch[i] = 1;
            code = i;
            break;
        }
    }
    if (code < 0)
        return std::string();
    return KeyText(code, suppressNames);
}

void InputSystem::PushTypedKey(int code)
{
    // Nobody types this fast; a flood (a stuck key, a script) must not grow the queue.
    if (code > 0 && code < 256 && typedCount < kTypedKeys)
        typedKeys[typedCount++] = static_cast<unsigned char>(code);
}

std::string InputSystem::TakeTypedKey()
{
    while (typedRead < typedCount)
    {
        std::string text = KeyText(typedKeys[typedRead++], false);
        if (!text.empty())
            return text;
    }
    return std::string();
}
} // namespace Vantor
