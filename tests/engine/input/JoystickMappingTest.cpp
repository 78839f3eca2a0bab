// Joysticks as SDL's virtual devices present them: a raw stick and a game pad whose mapping moves
// its buttons and axes away from their raw places.
#include "engine/input/InputSystem.h"
#include "engine/render/RenderWindow.h"
#include "tests/support/LogCapture.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace
{
// The pad's raw layout: the south face button is raw button 2, the left stick raw axes 3 and 1,
// the d-pad hat 0.
std::string PadMapping(SDL_JoystickGUID guid)
{
    char text[64] = {};
    SDL_JoystickGetGUIDString(guid, text, sizeof(text));
    return std::string(text) + ",Test Pad,a:b2,b:b0,x:b1,y:b3,start:b4,leftx:a3,lefty:a1,"
                               "dpup:h0.1,dpright:h0.2,dpdown:h0.4,dpleft:h0.8,platform:Linux,";
}

int Attach(const char* name, Uint16 product, int hats)
{
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
    desc.naxes = 4;
    desc.nbuttons = 8;
    desc.nhats = static_cast<Uint16>(hats);
    desc.vendor_id = 0x7a72;
    desc.product_id = product;
    desc.name = name;
    return SDL_JoystickAttachVirtualEx(&desc);
}

class VirtualJoysticks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
            GTEST_SKIP() << "SDL has no joystick layer here: " << SDL_GetError();
        started = true;
        // Only the two devices made here may be listed.
        if (SDL_NumJoysticks() != 0)
            GTEST_SKIP() << "real joysticks are attached; the numbering test needs none";
        stick = Attach("Test Stick", 1, 0);
        pad = Attach("Test Pad", 2, 1);
        if (stick < 0 || pad < 0)
            GTEST_SKIP() << "SDL cannot attach virtual joysticks here: " << SDL_GetError();
        ASSERT_EQ(SDL_GameControllerAddMapping(PadMapping(SDL_JoystickGetDeviceGUID(pad)).c_str()) >= 0, true)
            << SDL_GetError();
        // The devices differ in product id, so only the pad matches the mapping.
        if (SDL_IsGameController(stick))
            GTEST_SKIP() << "this SDL maps every virtual device; a raw one cannot be made";
        ASSERT_TRUE(SDL_IsGameController(pad));
        ASSERT_TRUE(window.Create("joystick test", 64, 48, 32, false, -1)) << SDL_GetError();
    }
    void TearDown() override
    {
        input.reset();
        if (pad >= 0)
            SDL_JoystickDetachVirtual(pad);
        if (stick >= 0)
            SDL_JoystickDetachVirtual(stick);
        if (started)
            SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    // The virtual device the input system opened for device index i.
    SDL_Joystick* Opened(int i) { return SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(i)); }

    bool started = false;
    int stick = -1;
    int pad = -1;
    Vantor::RenderWindow window;
    std::unique_ptr<Vantor::InputSystem> input = std::make_unique<Vantor::InputSystem>();
};
} // namespace

TEST_F(VirtualJoysticks, PadsReadThroughTheirMappingAndKeepTheirNumber)
{
    LogCapture log;
    // In the background: the test window never gets the focus, and joysticks are read only with it.
    ASSERT_TRUE(input->Initialise(&window, true));
    ASSERT_EQ(input->JoystickCount(), 2);
    EXPECT_TRUE(log.Contains("Joystick 0\t\t\t[OK]\n"));
    EXPECT_TRUE(log.Contains("Joystick 1\t\t\t[OK]\n"));
    EXPECT_TRUE(log.Contains("Joystick 1 reads as the game pad \"Test Pad\""));
    EXPECT_FALSE(log.Contains("Joystick 0 reads as"));

    SDL_Joystick* rawStick = Opened(stick);
    SDL_Joystick* rawPad = Opened(pad);
    ASSERT_NE(rawStick, nullptr);
    ASSERT_NE(rawPad, nullptr);

    // Raw: what the device says is what the game gets.
    SDL_JoystickSetVirtualAxis(rawStick, 0, -32768);
    SDL_JoystickSetVirtualAxis(rawStick, 1, 32767);
    SDL_JoystickSetVirtualButton(rawStick, 2, 1);
    // Mapped: raw button 2 is the south face button, raw axis 3 the left stick's x.
    SDL_JoystickSetVirtualButton(rawPad, 2, 1);
    SDL_JoystickSetVirtualAxis(rawPad, 3, 32767);
    SDL_JoystickSetVirtualAxis(rawPad, 0, -32768); // unmapped: no effect
    input->Poll();

    EXPECT_EQ(input->JoystickAxis(0, 0), -32767);
    EXPECT_EQ(input->JoystickAxis(0, 1), 32768);
    EXPECT_TRUE(input->JoystickButtonPressed(0, 2));
    EXPECT_FALSE(input->JoystickButtonPressed(0, 0));

    EXPECT_TRUE(input->JoystickButtonPressed(1, 0));
    EXPECT_FALSE(input->JoystickButtonPressed(1, 0)) << "one press, one report";
    EXPECT_FALSE(input->JoystickButtonPressed(1, 2)) << "raw button 2 is not the pad's button 2";
    EXPECT_EQ(input->JoystickAxis(1, 0), 32768);
    EXPECT_EQ(input->JoystickAxis(1, 1), 1) << "a centred SDL axis reads 1, as the game's centring gives";

    // The d-pad steers like a stick pushed all the way, over what the stick says.
    SDL_JoystickSetVirtualHat(rawPad, 0, SDL_HAT_UP | SDL_HAT_LEFT);
    input->Poll();
    EXPECT_EQ(input->JoystickAxis(1, 0), -32767);
    EXPECT_EQ(input->JoystickAxis(1, 1), -32767);
    SDL_JoystickSetVirtualHat(rawPad, 0, SDL_HAT_DOWN);
    SDL_JoystickSetVirtualAxis(rawPad, 3, 0);
    SDL_JoystickSetVirtualButton(rawPad, 2, 0);
    input->Poll();
    EXPECT_EQ(input->JoystickAxis(1, 0), 1);
    EXPECT_EQ(input->JoystickAxis(1, 1), 32768);
    EXPECT_FALSE(input->JoystickButtonPressed(1, 0));
    SDL_JoystickSetVirtualButton(rawPad, 2, 1);
    input->Poll();
    EXPECT_TRUE(input->JoystickButtonPressed(1, 0)) << "a new press after a release";

    // Pulled out: centred, every button up.
    SDL_JoystickDetachVirtual(pad);
    pad = -1;
    input->Poll();
    EXPECT_EQ(input->JoystickCount(), 2) << "numbers stay as they were at start-up";
    EXPECT_EQ(input->JoystickAxis(1, 1), 0);
    EXPECT_FALSE(input->JoystickButtonPressed(1, 0));
}
