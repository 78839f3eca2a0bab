#include "engine/input/InputSystem.h"

#include "engine/input/KeyCodes.h"

#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using Vantor::InputSnapshot;
using Vantor::InputSystem;

namespace
{
InputSnapshot Keys(std::vector<int> down)
{
    InputSnapshot s;
    for (int code : down)
        s.keys[code] = 0x80;
    return s;
}
} // namespace

TEST(KeyCodes, SdlScancodesMapToTheGameNumbering)
{
    struct Case
    {
        SDL_Scancode sdl;
        int code;
    } cases[] = {
        {SDL_SCANCODE_ESCAPE, 1},      {SDL_SCANCODE_1, 2},        {SDL_SCANCODE_0, 11},
        {SDL_SCANCODE_BACKSPACE, 14},  {SDL_SCANCODE_Q, 16},       {SDL_SCANCODE_P, 25},
        {SDL_SCANCODE_RETURN, 28},     {SDL_SCANCODE_LCTRL, 0x1D}, {SDL_SCANCODE_A, 30},
        {SDL_SCANCODE_S, 31},          {SDL_SCANCODE_D, 32},       {SDL_SCANCODE_W, 17},
        {SDL_SCANCODE_L, 38},          {SDL_SCANCODE_Z, 44},       {SDL_SCANCODE_M, 50},
        {SDL_SCANCODE_PERIOD, 52},     {SDL_SCANCODE_SPACE, 57},   {SDL_SCANCODE_F1, 59},
        {SDL_SCANCODE_F10, 68},        {SDL_SCANCODE_F11, 0x57},   {SDL_SCANCODE_F12, 0x58},
        {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_RCTRL, 0x9D}, {SDL_SCANCODE_UP, 0xC8},
        {SDL_SCANCODE_DOWN, 0xD0},     {SDL_SCANCODE_LEFT, 0xCB},  {SDL_SCANCODE_RIGHT, 0xCD},
        {SDL_SCANCODE_RSHIFT, 0x36},   {SDL_SCANCODE_KP_0, 0x52},  {SDL_SCANCODE_DELETE, 0xD3},
        {SDL_SCANCODE_UNKNOWN, 0},     {SDL_SCANCODE_AC_BACK, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Vantor::ScanCodeFromSDL(c.sdl), c.code) << "SDL scancode " << c.sdl;

    // No two SDL keys share a code, so a held key never masks another one.
    std::vector<int> seen(256, -1);
    for (int sdl = 0; sdl < SDL_NUM_SCANCODES; ++sdl)
    {
        int code = Vantor::ScanCodeFromSDL(sdl);
        ASSERT_GE(code, 0);
        ASSERT_LE(code, 255);
        if (code == 0)
            continue;
        EXPECT_EQ(seen[code], -1) << "code " << code << " for SDL " << sdl << " and " << seen[code];
        seen[code] = sdl;
    }
}

TEST(KeyCodes, KeyboardStateIsTranslatedAsAWhole)
{
    unsigned char sdl[SDL_NUM_SCANCODES] = {};
    sdl[SDL_SCANCODE_F1] = 1;
    sdl[SDL_SCANCODE_RCTRL] = 1;
    sdl[SDL_SCANCODE_AC_BACK] = 1; // no code: ignored
    unsigned char keys[256];
    for (unsigned char& k : keys)
        k = 0x55;
    Vantor::MapKeyboardState(sdl, SDL_NUM_SCANCODES, keys);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(keys[i], (i == 59 || i == 0x9D) ? 0x80 : 0) << i;

    // A short state array (fewer keys than the table knows) is read only as far as it goes.
    Vantor::MapKeyboardState(sdl, SDL_SCANCODE_F1, keys);
    EXPECT_EQ(keys[59], 0);
}

TEST(InputSystem, KeyPressedReportsOncePerPress)
{
    InputSystem input;
    // Per poll: is F1 down, and what KeyPressed(59) answers (asked once per poll).
    struct Step
    {
        bool down;
        bool pressed;
    } steps[] = {
        {false, false}, {true, true}, {true, false}, {true, false}, // held: one screenshot
        {false, false}, {true, true},                               // released, pressed again
    };
    for (const Step& s : steps)
    {
        input.ApplySnapshot(Keys(s.down ? std::vector<int>{59} : std::vector<int>{}));
        EXPECT_EQ(input.KeyDown(59), s.down);
        EXPECT_EQ(input.KeyPressed(59), s.pressed);
    }

    // A caller that stops asking while the key is held sees no new press until a release was
    // observed by a call.
    input.ApplySnapshot(Keys({}));
    input.ApplySnapshot(Keys({59}));
    EXPECT_FALSE(input.KeyPressed(59));
    input.ApplySnapshot(Keys({}));
    EXPECT_FALSE(input.KeyPressed(59));
    input.ApplySnapshot(Keys({59}));
    EXPECT_TRUE(input.KeyPressed(59));

    // Latches are per key; codes outside the table are never down.
    input.ApplySnapshot(Keys({1, 28}));
    EXPECT_TRUE(input.KeyPressed(1));
    EXPECT_TRUE(input.KeyPressed(28));
    EXPECT_FALSE(input.KeyPressed(1));
    EXPECT_FALSE(input.KeyDown(-1));
    EXPECT_FALSE(input.KeyDown(256));
    EXPECT_FALSE(input.KeyPressed(300));
}

TEST(InputSystem, TypedKeyTakesTheLowestNewKey)
{
    struct Case
    {
        int code;
        const char* named;
        const char* suppressed;
    } cases[] = {
        {2, "1", "1"},     {10, "9", "9"}, {11, "0", "0"},        {16, "q", "q"},
        {25, "p", "p"},    {30, "a", "a"}, {38, "l", "l"},        {44, "z", "z"},
        {50, "m", "m"},    {52, ".", "."}, {14, "backspace", ""}, {28, "return", ""},
        {57, "space", ""}, {1, "", ""},    {59, "", ""},          {0xC8, "", ""},
    };
    for (const Case& c : cases)
    {
        for (bool suppress : {false, true})
        {
            InputSystem input;
            input.ApplySnapshot(Keys({c.code}));
            EXPECT_EQ(input.TypedKey(suppress), suppress ? c.suppressed : c.named) << c.code;
            EXPECT_EQ(input.TypedKey(suppress), "") << "held key typed twice: " << c.code;
        }
    }

    // Two keys in the same tick: the lower code now, the other on the next call.
    InputSystem input;
    input.ApplySnapshot(Keys({31, 20}));
    EXPECT_EQ(input.TypedKey(false), "t");
    EXPECT_EQ(input.TypedKey(false), "s");
    EXPECT_EQ(input.TypedKey(false), "");
    // Releasing clears the latch, so the same key types again.
    input.ApplySnapshot(Keys({}));
    EXPECT_EQ(input.TypedKey(false), "");
    input.ApplySnapshot(Keys({20}));
    EXPECT_EQ(input.TypedKey(false), "t");
}

TEST(InputSystem, MouseAndJoysticks)
{
    InputSystem input;
    EXPECT_EQ(input.JoystickCount(), 0);
    EXPECT_EQ(input.JoystickAxis(0, 0), 0);
    EXPECT_FALSE(input.JoystickButtonPressed(0, 0));

    InputSnapshot s;
    s.mouseX = -7;
    s.mouseY = 12;
    s.mouseButtons[0] = 0x80;
    input.ApplySnapshot(s);
    int dx = 0, dy = 0;
    input.MouseMotion(dx, dy);
    EXPECT_EQ(dx, -7);
    EXPECT_EQ(dy, 12);
    EXPECT_TRUE(input.MouseButtonDown(0));
    EXPECT_FALSE(input.MouseButtonDown(1));
    EXPECT_FALSE(input.MouseButtonDown(8));

    Vantor::JoystickState js;
    js.axes[0] = 0;     // full left
    js.axes[1] = 65535; // full down
    js.axes[2] = 32767; // centre
    js.axes[3] = 0;     // rotation x: not an axis the game reads
    js.buttons[3] = 0x80;
    input.ApplyJoystickState(1, js); // beyond the end: ignored
    EXPECT_EQ(input.JoystickCount(), 0);
    input.ApplyJoystickState(0, js);
    ASSERT_EQ(input.JoystickCount(), 1);
    EXPECT_EQ(input.JoystickAxis(0, 0), -32767);
    EXPECT_EQ(input.JoystickAxis(0, 1), 32768);
    EXPECT_EQ(input.JoystickAxis(0, 2), 0);
    EXPECT_EQ(input.JoystickAxis(0, 3), 0);
    EXPECT_EQ(input.JoystickAxis(0, -1), 0);
    EXPECT_EQ(input.JoystickAxis(1, 0), 0);

    EXPECT_TRUE(input.JoystickButtonPressed(0, 3));
    EXPECT_FALSE(input.JoystickButtonPressed(0, 3));
    EXPECT_FALSE(input.JoystickButtonPressed(0, 128));
    js.buttons[3] = 0;
    input.ApplyJoystickState(0, js);
    EXPECT_FALSE(input.JoystickButtonPressed(0, 3));
    js.buttons[3] = 0x80;
    input.ApplyJoystickState(0, js);
    EXPECT_TRUE(input.JoystickButtonPressed(0, 3));
}

TEST(InputSystem, WithoutAWindowPollChangesNothingAndSetupFails)
{
    InputSystem input;
    input.ApplySnapshot(Keys({57}));
    input.Poll();
    EXPECT_TRUE(input.KeyDown(57));
    EXPECT_FALSE(input.Initialise(nullptr, false));
    input.Poll();
    EXPECT_TRUE(input.KeyDown(57));
}
