/*
 * Drives the whole menu without the game: the tests press buttons by page number and label, or
 * move a pointer over the windows, and then look at the page, the texts, the settings and the
 * calls the fake host recorded. Each test gets a new menu built on a small data folder and an
 * 800x600 GL context. The usual pattern is to drop earlier calls with host.Take(), do one thing,
 * and compare the next Take() with the exact list expected, order included. The last tests render
 * pages and count bright pixels in the frame read back.
 */
#include "game/gui/Menu.h"

#include "engine/render/Font.h"
#include "engine/render/Texture.h"
#include "game/gui/MenuValues.h"
#include "tests/game/gui/FakeMenuHost.h"
#include "tests/game/gui/MenuData.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/TestDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

namespace
{
// Common ground for the tests. The menu is given a pointer to host, so host is declared before it
// and outlives it. A test that needs other start values changes host and builds a second menu in
// place of the first.
class MenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_GL(ctx);
        MakeMenuData();
        // These must be set before Init, which fills the rows and name fields from the settings.
        // The names "Ann" and "Arena" come back in the expected call lists of many tests.
        host.settings.SetInt("video", "width", 1024);
        host.settings.SetInt("video", "height", 768);
        host.settings.SetBool("video", "fullscreen", true);
        host.settings.SetInt("video", "antialiasing", 2);
        host.settings.SetString("network", "clientname", "Ann");
        host.settings.SetString("network", "servername", "Arena");
        menu = std::make_unique<Menu>();
        menu->Init(nullptr, &host);
        // Checked here because with both fonts null the hover tests would compare null with null
        // and pass without proving anything.
        ASSERT_TRUE(menu->NormalFont() && menu->OverFont()) << "the baked fonts are missing";
    }
    void TearDown() override
    {
        // The menu goes before the fonts and textures its windows use are released. The GL context
        // is a member, so it is still alive during these calls.
        menu.reset();
        Vantor::ReleaseFonts();
        Vantor::ReleaseTextures();
    }

    // A click with the real pointer path: three frames at a page-space point.
    void ClickAt(float x, float y)
    {
        // Up, down, up: the pointer first arrives with the button released, then presses, then
        // lets go. The page root is looked up again in each frame, because the click may have
        // changed the page.
        for (bool down : {false, true, false})
        {
            menu->Cursor().Place(static_cast<int>(x), static_cast<int>(y), 800, 600, down);
            menu->PageRoot(menu->Page())->Update(&menu->Cursor(), nullptr);
        }
    }
    // List items get their rows on the list's first update.
    void ClickOn(GWindow* w)
    {
        // Parks the released pointer in the bottom right corner, so this extra update lays out the
        // list rows without clicking any. Only then is the rect read for its centre: a button from
        // 530 to 780 across and 50 to 110 down is clicked at (655, 80).
        menu->Cursor().Place(799, 599, 800, 600, false);
        menu->PageRoot(menu->Page())->Update(&menu->Cursor(), nullptr);
        ClickAt((w->Rect().x1 + w->Rect().x2) / 2, (w->Rect().y1 + w->Rect().y2) / 2);
    }

    ScopedTestDir testDir;
    GLTestContext ctx{800, 600};
    FakeMenuHost host;
    std::unique_ptr<Menu> menu;
};

// Walks a table of buttons, each on a new menu that is first led into single or network play.
// Where the host would change the page, the expected page is the one the button is on, since the
// fake changes none.
TEST_F(MenuTest, EveryButtonLeadsToItsPageAndAction)
{
    struct Case
    {
        bool network; // reached through "Multiplayer" (else "Play")
        int page;
        const char* button;
        int expectedPage;
        Strings calls;
    };
    // "Back to Menu" depends on the way in: from page 3 it leads to 1 after "Play" and to 9 after
    // "Multiplayer". "Exit" adds "LeaveMaster" only on the network path, and no "SendLeave"
    // appears because the fake is neither hosting nor a client here.
    const Case cases[] = {
        {false, 1, "Play", 5, {}},
        {false, 5, "Game Options", 4, {}},
        {false, 1, "Options", 2, {}},
        {true, 9, "Options", 14, {}},
        {false, 1, "Credits", 13, {}},
        {false, 1, "Help", 15, {}},
        {false, 5, "Map Selection", 3, {}},
        {false, 3, "Player Setup", 5, {}},
        {false, 3, "Back to Menu", 1, {}},
        {true, 3, "Back to Menu", 9, {}},
        {true, 4, "Back to Menu", 9, {}},
        {true, 12, "Back to Menu", 1, {}},
        {false, 1, "Multiplayer", 9, {"SearchLan"}},
        {true, 10, "LAN", 9, {"SearchLan"}},
        {true, 9, "Internet", 10, {"ListServers"}},
        {true, 9, "Join IP", 12, {}},
        {true, 9, "Host", 5, {"ProbeReachability"}},
        {false, 7, "Continue", 7, {"RequestResume 0"}},
        {false, 8, "Continue", 8, {"NextRound 0"}},
        {false, 7, "Restart", 0, {"NextRound 0"}},
        {false, 7, "Exit", 7, {"CloseNetwork", "EndMatch"}},
        {false, 8, "Exit", 8, {"CloseNetwork", "EndMatch"}},
        {true, 7, "Exit", 7, {"LeaveMaster", "CloseNetwork", "EndMatch"}},
        {false, 7, "Save replay", 7, {"SaveReplay"}},
        {true, 8, "Save replay", 8, {"SaveReplay"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.button) + " on page " + std::to_string(c.page));
        menu = std::make_unique<Menu>();
        menu->Init(nullptr, &host);
        menu->PressButton(c.network ? 1 : 1, c.network ? "Multiplayer" : "Play");
        // Drops what the lead-in caused, such as the "SearchLan" of "Multiplayer", so the
        // comparison below sees only the calls of the button under test.
        host.Take();
        ASSERT_TRUE(menu->PressButton(c.page, c.button));
        EXPECT_EQ(menu->Page(), c.expectedPage);
        EXPECT_EQ(host.Take(), c.calls);
        std::string button = c.button;
        // Network mode stays on through the network cases, even after "Back to Menu" from page 12
        // to page 1. "Multiplayer" turns it on by itself, though its case starts from "Play".
        EXPECT_EQ(menu->NetworkMode(), c.network || button == "Host" || button == "Multiplayer");
        EXPECT_FALSE(menu->QuitRequested());
    }
    // Exit from the main column ends the program instead of a match.
    menu = std::make_unique<Menu>();
    menu->Init(nullptr, &host);
    menu->PressButton(1, "Exit");
    EXPECT_TRUE(menu->QuitRequested());
    EXPECT_EQ(host.Take(), Strings{});
    EXPECT_FALSE(menu->PressButton(1, "Start")) << "the main menu has no Start";
}

// The menu shows the host's line word for word, whether it reports a saved file or that there was
// nothing to save.
TEST_F(MenuTest, SaveReplaySaysWhereTheCopyWentUntilThePageIsShownAgain)
{
    for (int page : {7, 8})
    {
        SCOPED_TRACE("page " + std::to_string(page));
        host.savedLine = "Replay saved as replays/saved/match.replay";
        menu->PressButton(page, "Save replay");
        EXPECT_EQ(menu->StatusLine(page)->Text(), host.savedLine);
        host.savedLine = "Nothing is being recorded";
        menu->PressButton(page, "Save replay");
        EXPECT_EQ(menu->StatusLine(page)->Text(), host.savedLine);
        // Going to page 0 and back shows the page anew, which is what must empty the status line;
        // otherwise an old message would greet the player at the next pause.
        menu->SetPage(0);
        menu->SetPage(page);
        EXPECT_EQ(menu->StatusLine(page)->Text(), "");
    }
}

// The leave has to go out while the connection still exists, so "SendLeave" must come before
// "CloseNetwork".
TEST_F(MenuTest, ExitWhileNetworkedSendsTheLeaveFirst)
{
    menu->PressButton(1, "Multiplayer");
    // Set by hand, as no match was started that would have called Host. The fake's CloseNetwork
    // clears it again, which the last check relies on.
    host.hosting = true;
    host.Take();
    menu->PressButton(7, "Exit");
    EXPECT_EQ(host.Take(), (Strings{"SendLeave", "LeaveMaster", "CloseNetwork", "EndMatch"}));
    EXPECT_FALSE(host.hosting);
}

// Each row becomes one Add call with the row's index as colour, and StartMatch comes after all of
// them. Row texts are matched without regard to case.
TEST_F(MenuTest, StartLoadsTheLevelWithThePlayerRowsAsSet)
{
    host.joysticks = 1;
    // With one joystick only "Joystick 0" exists, so the last row, "Joystick 3", adds no player
    // and the expected list goes straight from colour 4 to "StartMatch".
    const char* rows[] = {"Left Keyboard", "right keyboard", "Joystick 0", "AI", "skilled ai", "Joystick 3"};
    for (int i = 0; i < 6; ++i)
        menu->PlayerRow(i)->SetText(rows[i]);
    menu->PressButton(1, "Play");
    menu->SelectMap(1);
    host.Take();
    menu->PressButton(5, "Start");
    EXPECT_EQ(menu->Page(), 0);
    // Starting a match sets the background to black; the menu pages use 0.5 instead, as the
    // results test checks.
    EXPECT_EQ(host.clearGrey, 0.0f);
    EXPECT_EQ(host.Take(), (Strings{"SetServerName Arena", "SetClientName Ann", "LoadLevel classic",
                                    "AddKeyboardPlayer 0 left -1", "AddKeyboardPlayer 1 right -1",
                                    "AddJoystickPlayer 2 0 -1", "AddComputerPlayer 3 -1",
                                    "AddSkilledComputerPlayer 4 -1", "StartMatch"}));

    // On the network path the server comes first and the game is listed with its players.
    menu = std::make_unique<Menu>();
    menu->Init(nullptr, &host);
    // The fake adds to this count with each match, so without the reset the players of the first
    // Start would be mixed into the number given to "RegisterWithMaster".
    host.characters = 0;
    menu->PressButton(9, "Host");
    menu->SelectMap(0);
    host.Take();
    // Start works from the map page as well as from page 5. The new menu has its default rows, the
    // right keyboard and five AI players, which gives the 6 in "RegisterWithMaster Arena 6";
    // registering has to follow the Add calls for that number to be right.
    menu->PressButton(3, "Start");
    EXPECT_EQ(host.Take(),
              (Strings{"SetServerName Arena", "SetClientName Ann", "Host Arena", "LoadLevel bare",
                       "AddKeyboardPlayer 0 right -1", "AddComputerPlayer 1 -1", "AddComputerPlayer 2 -1",
                       "AddComputerPlayer 3 -1", "AddComputerPlayer 4 -1", "AddComputerPlayer 5 -1",
                       "RegisterWithMaster Arena 6", "StartMatch"}));
}

// The answer arrives some time after the probe is sent, so the menu asks for it on each Update. An
// empty string means there is none yet and leaves the status line empty.
TEST_F(MenuTest, HostingShowsWhetherPlayersCanReachThisMachineOnceTheAnswerIsIn)
{
    menu->PressButton(9, "Host");
    ASSERT_EQ(menu->Page(), 5);
    EXPECT_EQ(host.Take(), Strings{"ProbeReachability"});
    menu->Update();
    EXPECT_EQ(menu->StatusLine(5)->Text(), "");
    host.reachability = "Reachable from the internet on UDP port 6464";
    menu->Update();
    EXPECT_EQ(menu->StatusLine(5)->Text(), "Reachable from the internet on UDP port 6464");
}

TEST_F(MenuTest, StartWithoutAUsableLevelStaysOnTheMapPage)
{
    // By the time the level fails the server is already up, so the menu has to take it down again:
    // the list ends in "CloseNetwork", with no players added and no match started.
    host.levelLoads = false;
    menu->PressButton(9, "Host");
    host.Take();
    menu->PressButton(5, "Start");
    EXPECT_EQ(menu->Page(), 3);
    EXPECT_EQ(host.Take(), (Strings{"SetServerName Arena", "SetClientName Ann", "Host Arena",
                                    "LoadLevel bare", "CloseNetwork"}));
    EXPECT_FALSE(menu->StatusLine(3)->Text().empty());

    // Now the server itself fails. The menu stops before "LoadLevel", has nothing to close, and
    // stays on page 5 with a message there rather than going to the map page.
    host.hostWorks = false;
    host.levelLoads = true;
    menu->PressButton(5, "Start");
    EXPECT_EQ(menu->Page(), 5);
    EXPECT_EQ(host.Take(), (Strings{"SetServerName Arena", "SetClientName Ann", "Host Arena"}));
    EXPECT_FALSE(menu->StatusLine(5)->Text().empty());
}

// The three levels are those MakeMenuData puts in the folder. A directory is read in no fixed
// order, so these indexes hold only because the menu sorts the names; other tests count on 0 being
// "bare" and 1 "classic".
TEST_F(MenuTest, MapListShowsEveryLevelWithItsPictureAndText)
{
    ASSERT_EQ(menu->MapCount(), 3);
    EXPECT_EQ(menu->MapName(0), "bare");
    EXPECT_EQ(menu->MapName(1), "classic");
    EXPECT_EQ(menu->MapName(2), "ice");

    menu->SetPage(3);
    ClickOn(menu->MapList().Item(1));
    EXPECT_EQ(menu->SelectedMap(), 1);
    // Has to stop the test on null, because the next line follows the pointer.
    ASSERT_NE(menu->Thumbnail()->GetImage(), nullptr);
    EXPECT_NE(menu->Thumbnail()->GetImage()->Path().find("thumb_classic.tga"), std::string::npos);
    // The expected text is exactly 50 characters: 42 up to and including the comma, the line
    // break, and the 7 of "pillars". It also shows that line breaks in a description survive.
    EXPECT_EQ(menu->Description()->Text().substr(0, 50),
              "The classic arena: a lawn walled in stone,\npillars")
        << menu->Description()->Text();
    // The selection stays highlighted when the pointer moves away; the old one does not.
    EXPECT_EQ(menu->MapList().Item(1)->GetFont(), menu->OverFont());
    ClickOn(menu->MapList().Item(0));
    menu->Cursor().Place(700, 590, 800, 600, false);
    menu->PageRoot(3)->Update(&menu->Cursor(), nullptr);
    EXPECT_EQ(menu->MapList().Item(0)->GetFont(), menu->OverFont());
    EXPECT_EQ(menu->MapList().Item(1)->GetFont(), menu->NormalFont());
    // A level without picture and text shows neither.
    EXPECT_EQ(menu->Thumbnail()->GetImage(), nullptr);
    EXPECT_EQ(menu->Description()->Text(), "");
}

TEST_F(MenuTest, HoverGivesTheMouseOverFontExceptToTheTexts)
{
    menu->SetPage(1);
    GWindow* play = menu->FindButton(1, "Play");
    // The handlers are called directly, so no pointer position is involved and each window can be
    // tried alone.
    menu->OnHover(play);
    EXPECT_EQ(play->GetFont(), menu->OverFont());
    menu->OnNormal(play);
    EXPECT_EQ(play->GetFont(), menu->NormalFont());
    for (GWindow* text : {menu->ResultsWindow(), menu->Description()})
    {
        menu->OnHover(text);
        EXPECT_EQ(text->GetFont(), menu->NormalFont());
    }
    // A row's label is no button: the pointer over it changes nothing, over its value it does.
    menu->SetPage(4);
    // Counted so the loop cannot pass on a page that holds only buttons. The five are the labels
    // of the rows for rounds, time, game mode and the two AI settings.
    int labels = 0;
    for (GWindow* child : menu->PageRoot(4)->Children())
    {
        menu->OnHover(child);
        // A value is a GButton and its label a plain window, so the type tells which of the two
        // should react.
        bool clickable = dynamic_cast<GButton*>(child) != nullptr;
        EXPECT_EQ(child->GetFont(), clickable ? menu->OverFont() : menu->NormalFont()) << child->Text();
        // A value sits on a plate of its own; a label has none.
        if (child->Rect().x1 < 500)
        {
            EXPECT_EQ(child->GetImage() != nullptr, clickable) << child->Text();
        }
        labels += clickable ? 0 : 1;
        menu->OnNormal(child);
    }
    EXPECT_GE(labels, 5);
}

TEST_F(MenuTest, ValueButtonsCycleAndWriteTheSettings)
{
    // Without joysticks the cycle has five entries, and the joystick choices drop out between
    // "Right Keyboard" and "AI".
    host.joysticks = 0;
    GButton* row = menu->PlayerRow(2);
    Strings seen;
    for (int i = 0; i < 6; ++i)
    {
        // The text is noted before the click, so the sixth click happens after the last entry
        // seen: the row goes from "AI" on to "Skilled AI", and that is what the settings must
        // hold.
        seen.push_back(row->Text());
        menu->OnClicked(row);
    }
    EXPECT_EQ(seen, (Strings{"AI", "Skilled AI", "None", "Left Keyboard", "Right Keyboard", "AI"}));
    EXPECT_EQ(host.settings.GetString("players", "2"), "Skilled AI");
    // Only row 2 was clicked, yet row 0 is stored too: a click writes the other rows along with
    // its own.
    EXPECT_EQ(host.settings.GetString("players", "0"), "Right Keyboard") << "empty rows get their default";

    host.joysticks = 2;
    row->SetText("Right Keyboard");
    seen.clear();
    for (int i = 0; i < 5; ++i)
    {
        menu->OnClicked(row);
        // Here the text is noted after the click, so the list starts with the successor of "Right
        // Keyboard". Two joysticks put "Joystick 0" and "Joystick 1" before "AI".
        seen.push_back(row->Text());
    }
    EXPECT_EQ(seen, (Strings{"Joystick 0", "Joystick 1", "AI", "Skilled AI", "None"}));

    struct Case
    {
        int page;
        const char* label; // the row's label; the button is the next child
        const char* before;
        const char* after;
        // An empty section means the value is not looked up in the settings; such a row is checked
        // by the host call it makes.
        const char* section;
        const char* key;
        const char* stored;
        Strings calls;
    };
    // Besides the normal steps, the table covers the wrap at the end ("10" rounds goes to "1") and
    // texts that are not in the list: "many" gives "2", "maybe" gives "true" and "640x480" gives
    // "800x600". The "Input" cases still run with the two joysticks set above, so "Joystick 1" is
    // the last one and leads to "Right Keyboard".
    const Case cases[] = {
        {4, "Rounds per map", "10", "1", "", "", "", {"SetRoundsPerMap 1"}},
        {4, "Rounds per map", "many", "2", "", "", "", {"SetRoundsPerMap 2"}},
        {4, "Time Per Round", "4 min", "5 min", "", "", "", {"SetTimeLimit 5"}},
        {4, "Time Per Round", "10 min", "1 min", "", "", "", {"SetTimeLimit 1"}},
        {4, "AI can win", "true", "false", "", "", "", {"SetAiCanWin 0"}},
        {4, "AI in stats", "maybe", "true", "", "", "", {"SetAiInStats 1"}},
        {4, "Game Mode", "Tag Team", "Deathmatch", "", "", "", {"SelectMode Deathmatch"}},
        {4, "Game Mode", "Deathmatch", "Tag Team", "", "", "", {"SelectMode Tag Team"}},
        {2, "Window", "fullscreen", "window", "video", "fullscreen", "0", {}},
        {2, "Window", "window", "fullscreen", "video", "fullscreen", "1", {}},
        {2, "Antialiasing", "off", "2x", "video", "antialiasing", "2", {}},
        {2, "Antialiasing", "16x", "off", "video", "antialiasing", "0", {}},
        {2, "Resolution", "800x600", "1024x768", "video", "width", "1024", {}},
        {2, "Resolution", "1280x1024", "800x600", "video", "height", "600", {}}, // not offered
        {2, "Resolution", "640x480", "800x600", "video", "width", "800", {}},
        {14, "Input", "Left Keyboard", "Joystick 0", "network", "controls", "Joystick 0", {}},
        {14, "Input", "Joystick 1", "Right Keyboard", "network", "controls", "Right Keyboard", {}},
        {14, "Input", "Right Keyboard", "Left Keyboard", "network", "controls", "Left Keyboard", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.label) + ": " + c.before);
        const Array<GWindow*>& children = menu->PageRoot(c.page)->Children();
        GWindow* button = nullptr;
        // Rows have no names of their own, so the value is found as the child right after its
        // label. Stopping one short of the end keeps i + 1 inside the array.
        for (int i = 0; i + 1 < children.count; ++i)
            if (children[i]->Text() == c.label)
                button = children[i + 1];
        ASSERT_NE(button, nullptr);
        button->SetText(c.before);
        // Setting the text by hand may not count as a call; the log is emptied so that only the
        // click is measured.
        host.Take();
        menu->OnClicked(button);
        EXPECT_EQ(button->Text(), c.after);
        EXPECT_EQ(host.Take(), c.calls);
        if (*c.section)
        {
            EXPECT_EQ(host.settings.GetString(c.section, c.key), c.stored);
        }
    }
}

// SetUp has already built a menu from the old settings, and rows are read only at Init, so a
// second menu is needed to see these values.
TEST_F(MenuTest, RowsStartFromTheSettings)
{

    host.settings.SetString("players", "3", "Left Keyboard");
    host.settings.SetString("network", "controls", "Left Keyboard");
    host.settings.SetBool("video", "fullscreen", false);
    host.settings.SetInt("video", "antialiasing", 0);
    menu = std::make_unique<Menu>();
    menu->Init(nullptr, &host);
    EXPECT_EQ(menu->PlayerRow(3)->Text(), "Left Keyboard");
    // Nothing is stored for row 1, so it shows its default.
    EXPECT_EQ(menu->PlayerRow(1)->Text(), "AI");
    EXPECT_EQ(menu->ClientNameField()->Text(), "Ann");
    EXPECT_EQ(menu->ServerNameField()->Text(), "Arena");
    // Finds a value by the label before it. A missing label gives "?", which fails the comparison
    // with a readable text; it is spelled as a std::string because both returns of the lambda must
    // have the same type.
    auto valueOf = [&](int page, const std::string& label)
    {
        const Array<GWindow*>& children = menu->PageRoot(page)->Children();
        for (int i = 0; i + 1 < children.count; ++i)
            if (children[i]->Text() == label)
                return children[i + 1]->Text();
        return std::string("?");
    };
    EXPECT_EQ(valueOf(2, "Resolution"), "1024x768");
    EXPECT_EQ(valueOf(2, "Window"), "window");
    EXPECT_EQ(valueOf(2, "Antialiasing"), "off");
    // This and the two values below come from the fake's fields, not from the settings: mode 1, 10
    // minutes and 3 rounds.
    EXPECT_EQ(valueOf(4, "Game Mode"), "Deathmatch");
    // A value says what it counts.
    EXPECT_EQ(valueOf(4, "Time Per Round"), "10 min");
    EXPECT_EQ(valueOf(4, "Rounds per map"), "3");
    EXPECT_EQ(valueOf(14, "Input"), "Left Keyboard");
}

TEST_F(MenuTest, TypingIntoTheFieldsIsBoundedAndClean)
{
    GInput* name = menu->ClientNameField();
    menu->SetPage(14);
    // Uses the real pointer path, because it is the click that gives a field the typing; clicking
    // the other field must take it away from the first.
    ClickOn(name);
    EXPECT_TRUE(name->AcceptsText());
    ClickOn(menu->ServerNameField());
    EXPECT_FALSE(name->AcceptsText());
    EXPECT_TRUE(menu->ServerNameField()->AcceptsText());

    name->SetText("");
    // Keys come as names or as raw text. "b", "o", "space", "b" give "bo b", two backspaces leave
    // "bo", and "x" makes "box". The two bytes of the accented letter and the line break then
    // become one "?" each.
    for (const char* key : {"b", "o", "space", "b", "backspace", "backspace", "x", "\xc3\xa9", "\n"})
        menu->OnText(name, key);
    EXPECT_EQ(name->Text(), "box???");
    name->SetText("");
    menu->OnText(name, "backspace");
    EXPECT_EQ(name->Text(), "");
    // A long burst stops at the limit, and a full field still takes backspace.
    menu->OnText(name, std::string(5000, 'z'));
    EXPECT_EQ(name->Text().size(), Menu::kNameLimit);
    menu->OnText(name, "q");
    EXPECT_EQ(name->Text().size(), Menu::kNameLimit);
    menu->OnText(name, "backspace");
    EXPECT_EQ(name->Text().size(), Menu::kNameLimit - 1);
    host.Take();
    // Return in either name field is expected to pass on both names, so the server name is sent
    // although only the client name was edited.
    menu->OnText(name, "return");
    EXPECT_EQ(host.Take(), (Strings{"SetServerName Arena", "SetClientName " + name->Text()}));

    // Leaving the page keeps what was typed, without Return.
    menu->SetPage(14);
    for (const char* key : {"n", "e", "w"})
        menu->OnText(menu->ServerNameField(), key);
    host.Take();
    menu->PressButton(14, "Back to Menu");
    EXPECT_EQ(host.serverName, menu->ServerNameField()->Text());
    // The letters were added to the name already there, so only the end is compared.
    EXPECT_EQ(host.serverName.substr(host.serverName.size() - 3), "new");

    GInput* address = menu->AddressField();
    // The address field has a limit of its own: of 300 typed digits 255 stay.
    for (int i = 0; i < 300; ++i)
        menu->OnText(address, "1");
    EXPECT_EQ(address->Text().size(), 255u);

    // The chat line goes out on Return and the entry line closes empty.
    menu->OpenChat();
    EXPECT_TRUE(menu->ChatOpen());
    for (const char* key : {"h", "i", "space", "5"})
        menu->OnText(menu->ChatField(), key);
    host.Take();
    menu->OnText(menu->ChatField(), "return");
    EXPECT_EQ(host.Take(), (Strings{"SendChat hi 5"}));
    EXPECT_FALSE(menu->ChatOpen());
    EXPECT_EQ(menu->ChatField()->Text(), "");
}

TEST_F(MenuTest, JoinTakesTheAddressOfThePage)
{
    // Each entry is an address, a name and a player count. The line break and the control
    // character in the first name must not reach the list: each turns into "?", which gives
    // "den?of? thieves - 3".
    host.lan = {{"192.168.1.5", "den\nof\x01 thieves", 3}, {"192.168.1.9", "second", 1}};
    host.internet = {{"203.0.113.7", "far away", 2}};
    menu->PressButton(1, "Multiplayer");
    ASSERT_EQ(menu->LanList().Count(), 2);
    EXPECT_EQ(menu->LanList().ItemText(0), "den?of? thieves - 3");
    ClickOn(menu->LanList().Item(1));
    host.Take();
    menu->PressButton(9, "Join");
    EXPECT_EQ(host.Take(),
              (Strings{"SetServerName Arena", "SetClientName Ann", "Join 192.168.1.9", "StartMatch"}));
    EXPECT_EQ(menu->Page(), 0);

    menu->PressButton(9, "Internet");
    host.Take();
    // No row is clicked here, so the list's only entry counts as chosen. Unlike a LAN join, this
    // one sends "RequestJoin" before "Join".
    menu->PressButton(10, "Join");
    EXPECT_EQ(host.Take(), (Strings{"SetServerName Arena", "SetClientName Ann", "RequestJoin 203.0.113.7",
                                    "Join 203.0.113.7", "StartMatch"}));

    struct Case
    {
        const char* typed;
        bool answers;
        Strings calls;
        const char* status;
    };
    // The first two texts are turned down before any "Join" is sent. The third is a proper address
    // nobody answers at, and the last shows that a host name is accepted as well as numbers.
    const Case cases[] = {
        {"", true, {}, "Type the host's address first"},
        {"10..1", true, {}, "Not an address: 10..1"},
        {"10.0.0.1", false, {"Join 10.0.0.1"}, "No game answered at 10.0.0.1"},
        {"localhost", true, {"Join localhost", "StartMatch"}, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typed);
        host.joinWorks = c.answers;
        menu->SetPage(12);
        menu->AddressField()->SetText(c.typed);
        host.Take();
        menu->PressButton(12, "Join");
        Strings calls = host.Take();
        // The names are passed on before the address is looked at, so even a refused address
        // leaves these two lines at the front.
        calls.erase(calls.begin(), calls.begin() + 2); // the two names
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(menu->StatusLine(12)->Text(), c.status);
        // Page 0 is reached only when the join works and there is no complaint; a bad address
        // stays on page 12 although the fake would have answered.
        EXPECT_EQ(menu->Page(), c.answers && *c.status == '\0' ? 0 : 12);
    }

    // No LAN game found: Join does nothing.
    host.lan.clear();
    menu->PressButton(9, "LAN");
    host.Take();
    menu->PressButton(9, "Join");
    EXPECT_EQ(host.Take(), (Strings{"SetServerName Arena", "SetClientName Ann"}));
}

// What a player sees while the network is asked, and the way out of a join nobody answers.
TEST_F(MenuTest, NetworkWaitsSayWhatIsGoingOnAndAJoinCanBeGivenUp)
{
    menu->SetPage(12);
    menu->AddressField()->SetText("10.0.0.1");
    std::string seen;
    // Runs inside the PressButton("Join") below, while host.Join has not yet returned, so it sees
    // the menu in the middle of the wait.
    host.whileJoining = [&]
    {
        seen = menu->StatusLine(12)->Text();
        EXPECT_TRUE(menu->Busy());
        // Another click meanwhile does nothing; the way back gives up.
        menu->OnClicked(menu->FindButton(12, "Join"));
        // Makes StillWaiting() answer false, so the fake's Join gives up even though joinWorks is
        // true. The page stays 12 all the same: during a join this button only ends the wait.
        menu->OnClicked(menu->FindButton(12, "Back to Menu"));
        return menu->StillWaiting();
    };
    host.Take();
    menu->PressButton(12, "Join");
    EXPECT_EQ(seen, "Connecting to 10.0.0.1...");
    EXPECT_EQ(host.Take(), (Strings{"SetServerName Arena", "SetClientName Ann", "Join 10.0.0.1"}));
    EXPECT_EQ(menu->Page(), 12);
    EXPECT_EQ(menu->StatusLine(12)->Text(), "Gave up joining 10.0.0.1");
    EXPECT_FALSE(menu->Busy());
    // The next join starts afresh.
    host.whileJoining = [&] { return menu->StillWaiting(); };
    menu->PressButton(12, "Join");
    EXPECT_EQ(menu->Page(), 0);

    struct Case
    {
        const char* button;
        int page;
        bool found;
        bool masterAnswers;
        const char* status;
    };
    const Case cases[] = {
        {"LAN", 9, false, true, "No games found"},
        {"LAN", 9, true, true, ""},
        {"Internet", 10, false, true, "No games found"},
        {"Internet", 10, false, false, "The master server cannot be reached"},
        {"Internet", 10, true, true, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.button) + (c.found ? " with games" : " without"));
        host.lan.clear();
        host.internet.clear();
        // The choice between the two lists yields the list itself and not a copy, so the entry
        // lands in the fake's own field.
        if (c.found)
            (c.page == 9 ? host.lan : host.internet).push_back({"192.168.1.5", "den", 1});
        // Tells an empty answer from none at all: both leave the list empty, but the status line
        // must differ.
        host.masterAnswers = c.masterAnswers;
        menu->PressButton(9, c.button);
        EXPECT_EQ(menu->StatusLine(c.page)->Text(), c.status);
    }
    // Join on an empty list says what is missing.
    host.lan.clear();
    menu->PressButton(9, "LAN");
    menu->PressButton(9, "Join");
    EXPECT_EQ(menu->StatusLine(9)->Text(), "Select a game in the list first");
}

TEST_F(MenuTest, ChatLogKeepsFiveCleanLines)
{
    for (int i = 0; i < 7; ++i)
        menu->AddChatLine("line " + std::to_string(i) + (i == 6 ? "\n\x7f" : ""));
    ASSERT_EQ(menu->ChatLog().Count(), 5);
    EXPECT_EQ(menu->ChatLog().ItemText(0), "line 2");
    EXPECT_EQ(menu->ChatLog().ItemText(4), "line 6??");
    // Ten scrolls are more than the five lines held, so the extra calls show that scrolling stops
    // at one line.
    for (int i = 0; i < 10; ++i)
        menu->ScrollChat();
    ASSERT_EQ(menu->ChatLog().Count(), 1) << "the last line is never scrolled away";
    EXPECT_EQ(menu->ChatLog().ItemText(0), "line 6??");
}

TEST_F(MenuTest, ResultsPageShowsTheModesText)
{
    // Set before the page is shown, since that is when the text is expected to appear. Its line
    // break is kept, unlike those in names and chat lines.
    host.results = "Winner : Green Team\nMost Greedy : Green - 4";
    menu->SetPage(8);
    // Rows turn into columns: column 1 collects "Name", "Ann" and "Computer". An empty header
    // still takes its line, so column 5 starts with a line break and "in" and "out" stay level
    // with their players. ScoreColumn must show the same table.
    EXPECT_EQ(menu->ResultsWindow()->Text(), host.results);
    // The table's cells go to the page column by column, one line a row, cleaned.
    menu->SetScoreTable({{"", "Name", "Control", "Wins", "Kills", ""},
                         {"Yellow", "Ann\x01", "Left Keyboard", "2", "5", "in"},
                         {"Green", "Computer", "AI", "0", "1", "out"}});
    EXPECT_EQ(menu->ResultsColumn(1)->Text(), "Name\nAnn?\nComputer");
    EXPECT_EQ(menu->ResultsColumn(5)->Text(), "\nin\nout");
    EXPECT_EQ(menu->ScoreColumn(0)->Text(), "\nYellow\nGreen");
    menu->SetPage(1);
    EXPECT_EQ(host.clearGrey, 0.5f);
}

// Each page drawn: every button of the right-hand column has text pixels inside its rect, and
// the rows and lists stay left of the panel.
TEST_F(MenuTest, PagesDrawTheirButtonsWhereTheLayoutPutsThem)
{
    const int shown[] = {1, 2, 3, 4, 5, 7, 8, 9, 10, 12, 13, 14, 15};
    for (int n : shown)
    {
        SCOPED_TRACE("page " + std::to_string(n));
        menu->SetPage(n);
        // A black background means that any bright pixel counted below was drawn by the page
        // itself.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        menu->Render();
        // Four bytes for each pixel, red, green, blue and alpha; the offsets computed below depend
        // on this layout and on the 800x600 size.
        std::vector<uint8_t> pixels(800 * 600 * 4);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        auto bright = [&](const GRect& r)
        {
            int count = 0;
            for (int y = static_cast<int>(r.y1); y < static_cast<int>(r.y2); ++y)
                for (int x = static_cast<int>(r.x1); x < static_cast<int>(r.x2); ++x)
                {
                    // GL stores the bottom row first while page coordinates run down from the top,
                    // so y is turned over: y 50 is read from row 549.
                    const uint8_t* p = &pixels[((599 - y) * 800 + x) * 4];
                    if (p[0] > 150 && p[1] > 150 && p[2] > 150)
                        ++count;
                }
            return count;
        };
        int buttons = 0;
        for (GWindow* child : menu->PageRoot(n)->Children())
        {
            const GRect& r = child->Rect();
            // Splits the page at x 500: windows beyond it must be column buttons from 530 to 780,
            // and all others must end before it.
            if (r.x1 >= 500)
            {
                EXPECT_FLOAT_EQ(r.x1, 530.0f);
                EXPECT_FLOAT_EQ(r.x2, 780.0f);
                EXPECT_GT(bright(r), 50) << child->Text();
                ++buttons;
            }
            else
            {
                EXPECT_LE(r.x2, 500.0f) << child->Text();
            }
        }
        // Without this a page with no buttons at all would pass, as the checks above run only for
        // windows that exist.
        EXPECT_GE(buttons, 2);
    }
    // Every column label fits its button at the column's text scale.
    for (int n : shown)
        for (GWindow* child : menu->PageRoot(n)->Children())
        {
            if (child->Rect().x1 < 500 || !child->GetFont())
                continue;
            float width = 0;
            // Taken as unsigned, because a plain char may be negative for bytes above 127 and
            // would then ask for a wrong glyph.
            for (unsigned char c : child->Text())
                width += child->GetFont()->GetGlyph(c).xadvance * child->TextScale();
            EXPECT_LE(width, child->Rect().x2 - child->Rect().x1) << child->Text();
        }
    // The columns in their order, 60 apart from y 50; the way back is always last.
    struct Column
    {
        int page;
        std::vector<const char*> buttons;
    };
    const Column columns[] = {
        {1, {"Play", "Multiplayer", "Options", "Credits", "Help", "Exit"}},
        {9, {"LAN", "Options", "Host", "Join", "Join IP", "Internet", "Back to Menu"}},
    };
    for (const Column& c : columns)
        for (size_t i = 0; i < c.buttons.size(); ++i)
        {
            // Null for an unknown label, which has to stop the test before the rect is read.
            GWindow* b = menu->FindButton(c.page, c.buttons[i]);
            ASSERT_NE(b, nullptr) << c.buttons[i];
            // On page 1 "Options" is at index 2 and so spans y 170 to 230; the seventh button of
            // page 9 ends at 470, still inside the 600 high page.
            EXPECT_FLOAT_EQ(b->Rect().y1, 50.0f + 60.0f * i) << c.buttons[i];
            EXPECT_FLOAT_EQ(b->Rect().y2, 110.0f + 60.0f * i) << c.buttons[i];
        }
}

// A name longer than its field shows its end (where typing goes on) and nothing of it reaches the
// right-hand column.
TEST_F(MenuTest, ALongNameStaysInsideItsField)
{
    menu->SetPage(14);
    GInput* name = menu->ClientNameField();
    // Fills the field to exactly its limit with a wide letter, so it cannot fit, and ends in three
    // letters that are easy to recognise.
    name->SetText(std::string(Menu::kNameLimit - 3, 'W') + "xyz");
    std::string shown = name->VisibleText();
    ASSERT_FALSE(shown.empty());
    // Only the drawn part is cut; Text() still holds the whole name.
    EXPECT_LT(shown.size(), name->Text().size());
    EXPECT_EQ(shown.substr(shown.size() - 3), "xyz");

    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    menu->Render();
    std::vector<uint8_t> pixels(800 * 600 * 4);
    glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    const GRect& field = name->Rect();
    int outside = 0;
    int inside = 0;
    // Scans the full band at the field's height, stopping at 528 so that the buttons starting at
    // 530 are not taken for overflow.
    for (int y = static_cast<int>(field.y1); y < static_cast<int>(field.y2); ++y)
        for (int x = 0; x < 528; ++x)
        {
            const uint8_t* p = &pixels[((599 - y) * 800 + x) * 4];
            // Counts only nearly white pixels as text. Those more than one pixel past the field's
            // right edge go to outside, all others to inside, including anything left of the
            // field.
            bool text = p[0] > 200 && p[1] > 200 && p[2] > 200;
            (x > field.x2 + 1 ? outside : inside) += text ? 1 : 0;
        }
    EXPECT_EQ(outside, 0) << "text drawn right of the field";
    // Shows that text was drawn at all; a blank field would meet the check for outside just as
    // well.
    EXPECT_GT(inside, 50);
}
} // namespace
