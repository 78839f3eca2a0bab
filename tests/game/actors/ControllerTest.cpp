// What the keyboard halves, the joysticks and the network controller tell a figure.
#include "engine/input/InputSystem.h"
#include "game/actors/NetworkController.h"
#include "game/actors/ZarnokInputController.h"

#include <gtest/gtest.h>

namespace
{
// Each test gets a fresh input system, feeds it made-up keyboard or joystick states, and then asks
// controllers what they hold or press. The controllers are never handed those states: they read
// them through the shared input system, so a state must be applied before the question is asked.
// Directions are compared as a string of digits, while a bomb press is answered once and then used
// up.
struct Input : ::testing::Test
{
    void SetUp() override { input = Vantor::CreateInputSystem(); }
    void TearDown() override { Vantor::DestroyInputSystem(); }
    void Keys(std::initializer_list<int> down)
    {
        // A new snapshot every time, so keys missing from the list count as released.
        Vantor::InputSnapshot s;
        for (int code : down)
            s.keys[code] = 0x80;
        input->ApplySnapshot(s);
    }
    Vantor::InputSystem* input = nullptr;
};

// Held directions 0-3 as a string of digits.
std::string Held(ZarnokController& c)
{
    // Digits come out in ascending order whatever the key order, so S and A give "12".
    std::string held;
    for (int d = 0; d < 4; ++d)
        if (c.IsDirectionHeld(d))
            held += char('0' + d);
    return held;
}
} // namespace

TEST_F(Input, KeyboardHalvesHoldDirectionsAndPressTheBombOncePerPress)
{
    ZarnokInputController left(false), right(true);
    const struct
    {
        std::initializer_list<int> keys;
        const char* left;
        const char* right;
    } cases[] = {
        {{0x11, 0x20}, "03", ""}, // W and D together
        {{0x1F, 0x1E}, "12", ""}, // S and A
        {{0xC8, 0xCD}, "", "03"}, // Up and Right
        {{0xD0, 0xCB, 0x11}, "0", "12"}, {{}, "", ""},
    };
    for (const auto& c : cases)
    {
        // The same two controllers serve all the cases, so the last, empty one also proves that no
        // direction lingers.
        Keys(c.keys);
        EXPECT_EQ(Held(left), c.left);
        EXPECT_EQ(Held(right), c.right);
    }

    Keys({0x1D});
    EXPECT_TRUE(left.IsActionPressed(kActionBomb));
    EXPECT_FALSE(right.IsActionPressed(kActionBomb));
    Keys({0x1D}); // still held: no second bomb
    EXPECT_FALSE(left.IsActionPressed(kActionBomb));
    // The release between the two presses is what makes the next 0x1D count as new.
    Keys({});
    EXPECT_FALSE(left.IsActionPressed(kActionBomb));
    Keys({0x1D, 0x9D});
    EXPECT_TRUE(left.IsActionPressed(kActionBomb));
    EXPECT_TRUE(right.IsActionPressed(kActionBomb));
    EXPECT_FALSE(left.IsActionPressed(99));
    EXPECT_FALSE(left.IsDirectionHeld(-1));
    EXPECT_TRUE(left.IsHuman());
    EXPECT_TRUE(left.IsLocalInput());
}

TEST_F(Input, JoysticksCountTheStickBeyondTwentyThousand)
{
    ZarnokInputController* pad = ZarnokInputController::ForJoystick(0);
    const int centre = 32767;
    const struct
    {
        int x;
        int y;
        const char* held;
    } cases[] = {
        {0, -20000, ""}, {0, 20000, ""},   {-20000, 0, ""}, {20000, 0, ""},         {0, -20001, "0"},
        {0, 20001, "1"}, {-20001, 0, "2"}, {20001, 0, "3"}, {-30000, -30000, "02"},
    };
    for (const auto& c : cases)
    {
        Vantor::JoystickState s;
        // Axes are measured from the centre: an offset of 20000 gives 52767 and holds nothing,
        // 20001 gives 52768 and holds 3.
        s.axes[0] = centre + c.x;
        s.axes[1] = centre + c.y;
        input->ApplyJoystickState(0, s);
        EXPECT_EQ(Held(*pad), c.held) << c.x << "," << c.y;
    }
    Vantor::JoystickState fire;
    fire.buttons[0] = 0x80;
    input->ApplyJoystickState(0, fire);
    EXPECT_TRUE(pad->IsActionPressed(kActionBomb));
    // No new state arrived in between, so asking once has consumed the press.
    EXPECT_FALSE(pad->IsActionPressed(kActionBomb));
    EXPECT_FALSE(pad->IsActionPressed(0));
    delete pad;

    // A joystick that is not there holds nothing.
    ZarnokInputController* missing = ZarnokInputController::ForJoystick(5);
    EXPECT_EQ(Held(*missing), "");
    EXPECT_FALSE(missing->IsActionPressed(kActionBomb));
    delete missing;
}

TEST_F(Input, TheNetworkControllerIsAPersonWhoDoesNothingHere)
{
    NetworkController remote;
    // Keys that move and bomb for the left half are down, so the silence below is the controller's
    // own.
    Keys({0x11, 0x1D});
    EXPECT_EQ(Held(remote), "");
    EXPECT_FALSE(remote.IsActionPressed(kActionBomb));
    EXPECT_TRUE(remote.IsHuman());
    EXPECT_FALSE(remote.IsLocalInput());
}
