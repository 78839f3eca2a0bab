#include "core/Timer.h"
#include "engine/input/InputSystem.h"
#include "engine/render/Font.h"
#include "engine/render/Texture.h"
#include "game/ZarnokGame.h"
#include "game/net/NetClient.h"
#include "game/net/NetServer.h"
#include "tests/game/gui/FakeMenuHost.h"
#include "tests/game/gui/MenuData.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/TestDir.h"

#include <gtest/gtest.h>

namespace
{
// A game without window whose menu is built in a hidden GL context over a recording host, so the
// frame's chat and menu steps run for real on a fake clock.
class FrameMenu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_GL(ctx);
        MakeMenuData();
        SetTimer(new Timer([this] { return ms; }, 1000));
        // The menu's pointer reads the input system that exists when the menu is built.
        input = Vantor::CreateInputSystem();
        game.GetMenu().Init(nullptr, &host);
    }
    void TearDown() override
    {
        Vantor::DestroyInputSystem();
        SetTimer(nullptr);
        Vantor::ReleaseFonts();
        Vantor::ReleaseTextures();
    }

    ScopedTestDir testDir;
    GLTestContext ctx{64, 64};
    int64_t ms = 0;
    FakeMenuHost host;
    Vantor::InputSystem* input = nullptr;
    ZarnokGame game;
};

TEST_F(FrameMenu, ChatLinesScrollAwayOneAtATime)
{
    Menu& menu = game.GetMenu();
    for (const char* line : {"one", "two", "three"})
        menu.AddChatLine(line);
    struct Step
    {
        int64_t at;
        int lines;
    };
    // The first line goes when the clock reaches 5000; each later one 10000 ms after that
    // removal; the last line stays.
    const Step steps[] = {{4999, 3}, {5000, 2}, {15000, 2}, {15001, 1}, {60000, 1}};
    for (const Step& s : steps)
    {
        ms = s.at;
        game.Step(false);
        EXPECT_EQ(menu.ChatLog().Count(), s.lines) << "at " << s.at;
    }
    EXPECT_EQ(menu.ChatLog().ItemText(0), "three");

    // The log lies over the board's corner: it shows for a while after a line, then only while
    // the entry line is open.
    ms = 100000;
    menu.AddChatLine("four");
    EXPECT_TRUE(menu.ChatLogShown());
    ms += Menu::kChatShownMs;
    EXPECT_FALSE(menu.ChatLogShown());
    menu.OpenChat();
    EXPECT_TRUE(menu.ChatLogShown());

    game.StartMatch();
    EXPECT_EQ(menu.ChatLog().Count(), 0) << "a new match starts with an empty chat log";
}

TEST_F(FrameMenu, ReturnOpensTheChatLineOnlyInNetworkPlay)
{
    Vantor::InputSnapshot returnKey;
    returnKey.keys[28] = 0x80;
    const Vantor::InputSnapshot none;
    Menu& menu = game.GetMenu();
    game.StartMatch();

    input->ApplySnapshot(returnKey);
    game.Step(true);
    EXPECT_FALSE(menu.ChatOpen()) << "offline there is nobody to talk to";

    NetServer server;
    input->ApplySnapshot(none);
    game.Step(true);
    // The walking key and the Return that open the line are not typed into it.
    input->ApplySnapshot(returnKey);
    input->PushTypedKey(17);
    input->PushTypedKey(28);
    game.Step(true);
    EXPECT_TRUE(menu.ChatOpen());
    EXPECT_EQ(menu.ChatField()->Text(), "");
    // Typed keys reach the line through the frame's step; Return sends it and closes it.
    input->ApplySnapshot(none);
    input->Poll();
    input->PushTypedKey(35);
    game.Step(true);
    input->Poll();
    input->PushTypedKey(28);
    game.Step(true);
    EXPECT_FALSE(menu.ChatOpen());
    EXPECT_EQ(host.Take(), (std::vector<std::string>{"SendChat h"}));
}

TEST_F(FrameMenu, ALostConnectionLeavesTheMatchThroughThePausePage)
{
    NetClient client;
    host.client = true;
    game.StartMatch();
    game.Session().OnDisconnected();
    ASSERT_TRUE(game.ConnectionLost());
    host.Take();
    game.Update();
    EXPECT_FALSE(game.ConnectionLost());
    EXPECT_EQ(host.Take(), (std::vector<std::string>{"SendLeave", "CloseNetwork", "EndMatch"}));
    EXPECT_FALSE(game.GetMenu().QuitRequested()) << "the program goes on at the main menu";
}
} // namespace
