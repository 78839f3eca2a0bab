/*
 * Builds the menu's pages as trees of widgets and shows one at a time. Init loads the fonts,
 * builds the pages, binds the actions and fills the map list; after that SetPage chooses the page
 * that Update feeds with the cursor and Render draws in a centred 4:3 viewport. The page roots
 * only borrow their widgets, and the menu listens at the roots, so events reach it from any depth.
 * Chat and scoreboard have update and draw methods of their own that do not depend on the current
 * page.
 */
#include "game/gui/Menu.h"

#include "core/IniFile.h"
#include "core/LevelNames.h"
#include "core/Log.h"
#include "engine/input/InputSystem.h"
#include "engine/render/Font.h"
#include "engine/render/FrameTimer.h"
#include "engine/render/OverlayState.h"
#include "engine/render/Texture.h"
#include "game/gui/MenuHost.h"
#include "game/gui/MenuValues.h"

#include <SDL2/SDL_opengl.h>
#include <SDL2/SDL_timer.h>

namespace
{
// Indexed by player slot, so the order ties each colour to its row and settings key.
const char* const colourNames[] = {"Yellow", "Green", "Blue", "Cyan", "Red", "Orange"};
const float columnX1 = 530.0f;
const float columnX2 = 780.0f;
const float columnTop = 50.0f;
const float columnStep = 60.0f;
const float panelLeft = 500.0f;

const char* const creditsText = "Zarnok " ZARNOK_VERSION "\n"
                                "\n"
                                "Vantor Games\n"
                                "\n"
                                "Programming:\n"
                                "  the Zarnok team\n"
                                "Art and sound:\n"
                                "  the Zarnok content baker\n"
                                "\n"
                                "2026, released under the MIT licence\n"
                                "Fonts baked from DejaVu (licence in data/)";
} // namespace

// The new widget is entered in owned before its raw pointer is handed out, because AddChild only
// borrows.
template <typename T, typename... Args> T* Menu::Make(Args&&... args)
{
    T* widget = new T(std::forward<Args>(args)...);
    owned.emplace_back(widget);
    return widget;
}

// Row 0 covers y 50 to 110, row 6 covers y 410 to 470. The button is not added to a page here, so
// the caller can put one button on several pages.
GButton* Menu::ColumnButton(const char* text, int row)
{
    float top = columnTop + columnStep * static_cast<float>(row);
    GButton* button = Make<GButton>(text, GRect{columnX1, top, columnX2, top + columnStep});
    button->SetFont(normalFont);
    button->SetTextScale(1.0f);
    return button;
}

// Text drawing takes only the top-left corner of the rect, so a long text is not cut at the right
// or bottom edge; line breaks have to be in the text.
GWindow* Menu::Label(GWindow& root, const char* text, const GRect& r, float scale)
{
    GWindow* label = Make<GWindow>(text, r);
    label->SetFont(normalFont);
    label->SetTextScale(scale);
    root.AddChild(label);
    return label;
}

GWindow* Menu::Picture(GWindow& root, const char* name, const GRect& r)
{
    GWindow* picture = Make<GWindow>("", r);
    picture->SetImage(Vantor::LoadTexture(name, 0));
    root.AddChild(picture);
    return picture;
}

// A label at x 50 and its value button at x 280 ... 480, one row of 50.
GButton* Menu::ValueButton(GWindow& root, const char* label, const std::string& value, float y)
{
    Label(root, label, GRect{50, y, 275, y + 50}, 0.7f);
    // The value is the button's own text, so FindButton finds this row by its current value and
    // not by the label beside it.
    GButton* button = Make<GButton>(value.c_str(), GRect{280, y, 480, y + 50});
    button->SetFont(normalFont);
    button->SetTextScale(0.8f);
    ValueLook(button);
    root.AddChild(button);
    return button;
}

// A value that steps when clicked sits on a plate, so it does not read as one more label.
void Menu::ValueLook(GButton* button)
{
    Vantor::Texture* plate = Vantor::LoadTexture("button_generic.tga", 0);
    button->SetNormalImage(plate);
    button->SetHoverImage(plate);
    button->SetPressedImage(plate);
}

// The same button pointers may go into several roots. That works because a child's parent is set
// anew on each update and Menu::Update drives a single page.
void Menu::AddColumn(GWindow& root, GButton* const* column, int count)
{
    for (int i = 0; i < count; ++i)
        root.AddChild(column[i]);
}

void Menu::Init(Vantor::RenderWindow* window, MenuHost* menuHost, const std::string& levels)
{
    host = menuHost;
    levelsFolder = levels;
    normalFont = Vantor::LoadFont("five_cents.fnt");
    overFont = Vantor::LoadFont("five_cents_mouseover.fnt");
    // Without the hover font, hovered text falls back to the normal one.
    if (!overFont)
        overFont = normalFont;
    cursor.Setup(window, Vantor::GetInputSystem(), Vantor::LoadTexture("mouse_pointer.tga", 0),
                 GRect{0, 0, 30, 30});
    // Events climb from a widget to its root and are handed to the listener there, so one listener
    // per root covers the whole page.
    for (GWindow& root : pages)
    {
        root.SetRect(GRect{0, 0, 800, 600});
        root.SetListener(this);
    }
    chatLogRoot.SetRect(GRect{0, 0, 800, 600});
    chatLogRoot.SetListener(this);
    // Needs the host and the fonts set above: the rows read their first values from the host, and
    // each widget takes its font as it is made.
    BuildPages();
    BindActions();
    // Comes after BuildPages because an item takes the list's font and text scale when it is
    // added, and SetupList sets those.
    ListLevels(levelsFolder);
    if (mapList.Count() > 0)
        SelectMap(0);
    // Update and Render do nothing until SetPage picks a page.
    page = PageNone;
}

// The pages come in groups that share the column of buttons on the right: the front pages, the
// match setup, the network pages and the pages of a running match. Each group puts its column on
// its pages before anything else and its status lines after everything else.
void Menu::BuildPages()
{
    BuildFrontPages();
    BuildSetupPages();
    BuildNetworkPages();
    BuildMatchPages();
}

void Menu::AddStatusLine(int n)
{
    // The line starts empty above the first row and is kept under its page number, which is how
    // SetStatus finds it.
    statusLines[n] = Label(pages[n], "", GRect{50, 12, 490, 44}, 0.5f);
}

// The main menu, video options, credits and help.
void Menu::BuildFrontPages()
{
    playButton = ColumnButton("Play", 0);
    multiplayerButton = ColumnButton("Multiplayer", 1);
    optionsButton = ColumnButton("Options", 2);
    creditsButton = ColumnButton("Credits", 3);
    helpButton = ColumnButton("Help", 4);
    exitButton = ColumnButton("Exit", 5);
    GButton* const mainColumn[] = {playButton,    multiplayerButton, optionsButton,
                                   creditsButton, helpButton,        exitButton};
    // The count has to match the array, since AddColumn sees only a pointer.
    for (int n : {PageMain, PageVideo, PageCredits, PageHelp})
        AddColumn(pages[n], mainColumn, 6);

    Picture(pages[PageMain], "character.tga", GRect{40, 60, 460, 480});
    BuildVideoRows();
    Label(pages[PageCredits], creditsText, GRect{40, 60, 490, 560}, 0.6f);
    BuildHelp();
}

// Map selection, game options and player setup.
void Menu::BuildSetupPages()
{
    playerSetupButton = ColumnButton("Player Setup", 0);
    gameOptionsButton = ColumnButton("Game Options", 1);
    mapSelectionButton = ColumnButton("Map Selection", 2);
    startButton = ColumnButton("Start", 3);
    setupBackButton = ColumnButton("Back to Menu", 4);
    GButton* const setupColumn[] = {playerSetupButton, gameOptionsButton, mapSelectionButton, startButton,
                                    setupBackButton};
    for (int n : {PageMaps, PageGameOptions, PagePlayers})
        AddColumn(pages[n], setupColumn, 5);

    BuildMapList();
    BuildGameOptionRows();
    BuildPlayerRows();
    // Children are drawn in the order they were added, so the status line comes on top of the
    // rest.
    for (int n : {PageMaps, PageGameOptions, PagePlayers})
        AddStatusLine(n);
}

// The LAN and internet lists, joining by address and the network options.
void Menu::BuildNetworkPages()
{
    lanButton = ColumnButton("LAN", 0);
    networkOptionsButton = ColumnButton("Options", 1);
    hostButton = ColumnButton("Host", 2);
    joinButton = ColumnButton("Join", 3);
    joinIpButton = ColumnButton("Join IP", 4);
    // With the other ways to find a game; the way back stays last.
    internetButton = ColumnButton("Internet", 5);
    networkBackButton = ColumnButton("Back to Menu", 6);
    GButton* const networkColumn[] = {lanButton,    networkOptionsButton, hostButton,       joinButton,
                                      joinIpButton, internetButton,       networkBackButton};
    for (int n : {PageLan, PageInternet, PageJoinAddress, PageNetworkOptions})
        AddColumn(pages[n], networkColumn, 7);

    BuildNetworkOptions();
    BuildGameLists();

    Label(pages[PageJoinAddress], "IP:", GRect{50, 50, 120, 100}, 0.8f);
    addressField = Make<GInput>(GRect{130, 50, 490, 100});
    addressField->SetFont(normalFont);
    addressField->SetTextScale(0.8f);
    addressField->SetImage(Vantor::LoadTexture("button_generic.tga", 0));
    // The only thing to type on this page.
    addressField->SetAcceptsText(true);
    pages[PageJoinAddress].AddChild(addressField);

    for (int n : {PageLan, PageInternet, PageJoinAddress})
        AddStatusLine(n);
}

// Pause, the round's results, chat and the scoreboard over the game.
void Menu::BuildMatchPages()
{
    continueButton = ColumnButton("Continue", 0);
    restartButton = ColumnButton("Restart", 1);
    pauseExitButton = ColumnButton("Exit", 2);
    pauseSaveReplayButton = ColumnButton("Save replay", 3);
    // The results page has its own Continue and Exit widgets although the pause page shows the
    // same words: a handler gets the widget pointer and can tell the two apart.
    resultsContinueButton = ColumnButton("Continue", 0);
    resultsExitButton = ColumnButton("Exit", 1);
    resultsSaveReplayButton = ColumnButton("Save replay", 2);
    pages[PagePause].AddChild(continueButton);
    pages[PagePause].AddChild(restartButton);
    pages[PagePause].AddChild(pauseExitButton);
    pages[PagePause].AddChild(pauseSaveReplayButton);
    pages[PageResults].AddChild(resultsContinueButton);
    pages[PageResults].AddChild(resultsExitButton);
    pages[PageResults].AddChild(resultsSaveReplayButton);

    BuildChat();
    results = Label(pages[PageResults], "", GRect{40, 60, 490, 230}, 0.7f);
    // SetScoreTable fills both sets of columns with the same cells; this one sits below the
    // results text, the other under scoreRoot for the view during play.
    BuildScoreColumns(pages[PageResults], resultsColumns, 240.0f, 0.45f);
    scoreRoot.SetRect(GRect{0, 0, 800, 600});
    BuildScoreColumns(scoreRoot, scoreColumns, 150.0f, 0.5f);

    for (int n : {PagePause, PageResults})
        AddStatusLine(n);
}

// Six columns side by side, each one label holding its cells one per line, so they line up
// whatever the font's widths.
void Menu::BuildScoreColumns(GWindow& root, GWindow** columns, float top, float scale)
{
    // One more edge than there are columns. Each column stops 2 short of the next edge, so the
    // first spans 40 to 118.
    const float x[kScoreColumns + 1] = {40, 120, 250, 370, 415, 460, 495};
    for (int i = 0; i < kScoreColumns; ++i)
        columns[i] = Label(root, "", GRect{x[i], top, x[i + 1] - 2, 590}, scale);
}

// Turns rows into columns: the rows {a, 1} and {b, 2} become the texts "a\nb" and "1\n2".
void Menu::SetScoreTable(const std::vector<std::vector<std::string>>& cells)
{
    for (int i = 0; i < kScoreColumns; ++i)
    {
        std::string text;
        for (size_t r = 0; r < cells.size(); ++r)
        {
            // A row with too few cells gives an empty string here, and its line break is still
            // added, so the rows below stay level across the columns.
            std::string cell =
                i < static_cast<int>(cells[r].size()) ? MenuValues::Printable(cells[r][i], 24) : "";
            text += (r == 0 ? "" : "\n") + cell;
        }
        if (scoreColumns[i])
            scoreColumns[i]->SetText(text);
        if (resultsColumns[i])
            resultsColumns[i]->SetText(text);
    }
}

void Menu::RenderScoreboard()
{
    if (!scoreColumns[0])
        return;
    GLint view[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, view);
    GRect area = GuiCursor::PageArea(view[2], view[3]);
    // GL counts y from the bottom and PageArea from the top, so the lower edge is the viewport
    // height minus area.y2.
    glViewport(view[0] + static_cast<GLint>(area.x1), view[1] + view[3] - static_cast<GLint>(area.y2),
               static_cast<GLsizei>(area.x2 - area.x1), static_cast<GLsizei>(area.y2 - area.y1));
    {
        Vantor::ScopedPageSpace space;
        GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
        glDisable(GL_DEPTH_TEST);
        // The pushed state covers the dark plate alone. It is popped before the text is drawn, so
        // the text does not inherit the disabled texturing.
        glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_CURRENT_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_LIGHTING);
        glColor4f(0.0f, 0.0f, 0.0f, 0.6f);
        glBegin(GL_QUADS);
        // The plate leaves a margin around the columns, which begin at x 40, y 150 and end at x
        // 493.
        glVertex2f(30.0f, 140.0f);
        glVertex2f(30.0f, 460.0f);
        glVertex2f(500.0f, 460.0f);
        glVertex2f(500.0f, 140.0f);
        glEnd();
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        glPopAttrib();
        scoreRoot.Render();
        if (depthTest)
            glEnable(GL_DEPTH_TEST);
    }
    glViewport(view[0], view[1], view[2], view[3]);
}

void Menu::BuildVideoRows()
{
    IniFile& settings = host->Settings();
    int width = 0, height = 0, samples = 0;
    bool fullscreen = false;
    settings.GetInt("video", "width", width);
    settings.GetInt("video", "height", height);
    settings.GetBool("video", "fullscreen", fullscreen);
    settings.GetInt("video", "antialiasing", samples);
    GWindow& root = pages[PageVideo];
    resolutionButton =
        ValueButton(root, "Resolution", std::to_string(width) + "x" + std::to_string(height), 50);
    windowButton = ValueButton(root, "Window", fullscreen ? "fullscreen" : "window", 100);
    // A sample count of 4 reads "4x"; zero or less reads "off".
    antialiasingButton =
        ValueButton(root, "Antialiasing", samples > 0 ? std::to_string(samples) + "x" : "off", 150);
    Label(root, "Any changes require restarting the game\nto take affect", GRect{50, 230, 490, 300}, 0.5f);
}

void Menu::BuildGameOptionRows()
{
    GWindow& root = pages[PageGameOptions];
    int mode = host->CurrentMode();
    // A negative mode has no name to ask for, so the button stays blank.
    gameModeButton = ValueButton(root, "Game Mode", mode >= 0 ? host->ModeName(mode) : "", 50);
    roundsButton = ValueButton(root, "Rounds per map", std::to_string(host->RoundsPerMap()), 100);
    timeButton = ValueButton(root, "Time Per Round", std::to_string(host->TimeLimit()) + " min", 150);
    aiCanWinButton = ValueButton(root, "AI can win", host->AiCanWin() ? "true" : "false", 200);
    aiInStatsButton = ValueButton(root, "AI in stats", host->AiInStats() ? "true" : "false", 250);
}

void Menu::BuildPlayerRows()
{
    IniFile& settings = host->Settings();
    GWindow& root = pages[PagePlayers];
    // kPlayerSlots must not exceed the number of entries in colourNames, which is read by slot.
    for (int i = 0; i < kPlayerSlots; ++i)
    {
        float y = 50.0f + 50.0f * static_cast<float>(i);
        Label(root, colourNames[i], GRect{50, y, 195, y + 50}, 0.8f);
        std::string key = std::to_string(i);
        std::string control = settings.GetString("players", key);
        // With no stored choice slot 0 gets the keyboard and the others the AI. The default is
        // also written to the settings, so other readers find the value the button shows.
        if (control.empty())
        {
            control = i == 0 ? "Right Keyboard" : "AI";
            settings.SetString("players", key, control);
        }
        GButton* button = Make<GButton>(control.c_str(), GRect{200, y, 400, y + 50});
        button->SetFont(normalFont);
        button->SetTextScale(0.8f);
        ValueLook(button);
        root.AddChild(button);
        playerRows[i] = button;
    }
}

void Menu::BuildNetworkOptions()
{
    IniFile& settings = host->Settings();
    GWindow& root = pages[PageNetworkOptions];
    std::string control = settings.GetString("network", "controls");
    // As with the player rows, the default goes into the settings as well as onto the button.
    if (control.empty())
    {
        control = "Right Keyboard";
        settings.SetString("network", "controls", control);
    }
    inputButton = ValueButton(root, "Input", control, 50);
    Vantor::Texture* field = Vantor::LoadTexture("button_generic.tga", 0);
    Label(root, "Client Name", GRect{50, 120, 490, 160}, 0.7f);
    clientNameField = Make<GInput>(GRect{50, 160, 490, 205});
    Label(root, "Server Name", GRect{50, 230, 490, 270}, 0.7f);
    serverNameField = Make<GInput>(GRect{50, 270, 490, 315});
    clientNameField->SetText(MenuValues::Printable(settings.GetString("network", "clientname"), kNameLimit));
    serverNameField->SetText(MenuValues::Printable(settings.GetString("network", "servername"), kNameLimit));
    // Neither field accepts text yet, unlike the address field. A field that accepts text empties
    // the key queue in its update, so with both switched on the first would take everything typed.
    for (GInput* input : {clientNameField, serverNameField})
    {
        input->SetFont(normalFont);
        input->SetTextScale(0.7f);
        input->SetImage(field);
        root.AddChild(input);
    }
}

void Menu::SetupList(GEnum& list, const GRect& r)
{
    list.SetFont(normalFont);
    list.SetTextScale(0.7f);
    // Set before SetRect, which places the buttons; without a size of its own the list would use
    // its item height.
    list.SetButtonSize(40);
    list.SetRect(r);
    Vantor::Texture* arrow = Vantor::LoadTexture("button_right.tga", 0);
    Vantor::Texture* slider = Vantor::LoadTexture("button_generic.tga", 0);
    for (GButton* button : {&list.upButton, &list.downButton})
    {
        button->SetNormalImage(arrow);
        button->SetHoverImage(arrow);
        button->SetPressedImage(arrow);
    }
    list.sliderButton.SetNormalImage(slider);
    list.sliderButton.SetHoverImage(slider);
    list.sliderButton.SetPressedImage(slider);
}

void Menu::BuildMapList()
{
    SetupList(mapList, GRect{50, 50, 450, 250});
    // The list is a member of the menu and not made by Make, so the page borrows its address
    // directly.
    pages[PageMaps].AddChild(&mapList);
    thumbnail = Make<GWindow>("", GRect{50, 265, 230, 445});
    pages[PageMaps].AddChild(thumbnail);
    description = Label(pages[PageMaps], "", GRect{50, 455, 490, 590}, 0.45f);
}

void Menu::BuildGameLists()
{
    SetupList(lanList, GRect{50, 50, 450, 450});
    pages[PageLan].AddChild(&lanList);
    Label(pages[PageLan], "Click LAN to refresh", GRect{50, 460, 490, 500}, 0.7f);
    SetupList(internetList, GRect{50, 50, 450, 450});
    pages[PageInternet].AddChild(&internetList);
    Label(pages[PageInternet], "Click Internet to refresh", GRect{50, 460, 490, 500}, 0.7f);
}

void Menu::BuildHelp()
{
    GWindow& root = pages[PageHelp];
    Picture(root, "Pickups1.tga", GRect{20, 30, 60, 230});
    // The names stand one per line beside a single tall picture, so a change of scale or line
    // count shifts them against it.
    Label(root, "Bomb\nFire\nKick\nShield\nSpeed", GRect{70, 32, 240, 230}, 0.95f);
    Picture(root, "Pickups2.tga", GRect{250, 30, 290, 230});
    Label(root, "Reverse\nSlow\nDisease\nTeleport\nRandom", GRect{300, 32, 490, 230}, 0.95f);
    Picture(root, "LeftKeyboard.tga", GRect{20, 280, 230, 438});
    Label(root, "Left Keyboard", GRect{20, 445, 240, 480}, 0.6f);
    Picture(root, "RightKeyboard.tga", GRect{260, 280, 470, 438});
    Label(root, "Right Keyboard", GRect{260, 445, 490, 480}, 0.6f);
}

void Menu::BuildChat()
{
    GWindow& root = pages[PageChat];
    Label(root, "Say:", GRect{10, 545, 70, 575}, 0.6f);
    // The field does not accept text until OpenChat, so keys pressed during play do not end up in
    // it.
    chatField = Make<GInput>(GRect{75, 545, 490, 575});
    chatField->SetFont(normalFont);
    chatField->SetTextScale(0.6f);
    root.AddChild(chatField);

    chatLog.SetFont(normalFont);
    chatLog.SetTextScale(0.5f);
    // Zero leaves the arrow buttons no extent; only -1 makes the list fall back to the item
    // height.
    chatLog.SetButtonSize(0);
    chatLog.SetRect(GRect{10, 430, 490, 540});
    // The log has its own root so that it can be shown while the entry line on PageChat is closed.
    chatLogRoot.AddChild(&chatLog);
}

void Menu::ListLevels(const std::string& folder)
{
    // Clearing first makes a second call replace the list instead of adding to it.
    mapList.Clear();
    // The leading :: picks the free function; without it the name would mean this method.
    for (const std::string& name : ::ListLevels(folder))
        mapList.AddItem(name);
}

void Menu::SetPage(int n)
{
    // A number out of range leaves the current page as it is.
    if (n < 0 || n >= PageCount)
        return;
    // Names typed on their page are kept once the page is left, Return or not.
    if (page == PageNetworkOptions && n != page)
        StoreFields();
    // What the last visit said (a replay saved) is not news on the next one.
    if ((n == PagePause || n == PageResults) && statusLines[n])
        statusLines[n]->SetText("");
    // Changed only after the checks above, which still need to know the page being left.
    page = n;
    if (n == PageMain && host)
        host->SetClearColour(0.5f, 0.5f, 0.5f, 1.0f);
    if (n == PageResults && host && results)
    {
        // The text and table are fetched once on entry, so later changes at the host do not show
        // until the page is set again or SetScoreTable is called.
        results->SetText(host->ResultsText());
        SetScoreTable(host->ScoreTable());
    }
}

void Menu::Update()
{
    if (page == PageNone)
        return;
    // The answer to the host's reachability question arrives while the set-up pages are shown.
    if (networkMode && !reachabilityShown && page == PagePlayers && host)
    {
        // An empty answer means there is none yet, so the question is repeated each step until
        // text arrives; the flag then keeps it from overwriting later status messages.
        const std::string reach = host->Reachability();
        if (!reach.empty())
        {
            SetStatus(reach);
            reachabilityShown = true;
        }
    }
    // Moved before the page is updated, so the widgets test against this step's position and
    // button.
    cursor.Update();
    // The root is chosen before its widgets run, so when a click changes the page, the old page
    // still finishes this step.
    pages[page].Update(&cursor, nullptr);
}

void Menu::Render(bool bars)
{
    if (page == PageNone)
        return;
    // The page keeps its shape in a window of any other: uniformly scaled, centred.
    GLint view[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, view);
    GRect area = GuiCursor::PageArea(view[2], view[3]);
    GLint areaX = view[0] + static_cast<GLint>(area.x1);
    GLint areaY = view[1] + view[3] - static_cast<GLint>(area.y2);
    GLsizei areaW = static_cast<GLsizei>(area.x2 - area.x1);
    GLsizei areaH = static_cast<GLsizei>(area.y2 - area.y1);
    // PageArea keeps either the full width or the full height, so there are bars on one pair of
    // sides at most. When bars is false, whatever was drawn there stays visible.
    if (bars && (areaW < view[2] || areaH < view[3]))
    {
        GLfloat clear[4] = {0, 0, 0, 0};
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        // glClear ignores the viewport but obeys the scissor box, which is what confines the black
        // to the bars.
        glEnable(GL_SCISSOR_TEST);
        // Left or bottom bar, then right or top bar.
        if (areaW < view[2])
        {
            // In a 1600 x 900 viewport at the origin the page covers x 200 to 1400, so these two
            // boxes are x 0 to 200 and 1400 to 1600.
            glScissor(view[0], view[1], areaX - view[0], view[3]);
            glClear(GL_COLOR_BUFFER_BIT);
            glScissor(areaX + areaW, view[1], view[0] + view[2] - areaX - areaW, view[3]);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        else
        {
            // In a 900 x 900 viewport the page is 675 high and areaY is 113, so the lower bar has
            // 113 rows and the upper one, from 788, has 112.
            glScissor(view[0], view[1], view[2], areaY - view[1]);
            glClear(GL_COLOR_BUFFER_BIT);
            glScissor(view[0], areaY + areaH, view[2], view[1] + view[3] - areaY - areaH);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        glDisable(GL_SCISSOR_TEST);
        // The clear colour is shared GL state that SetPage may have set through the host, so black
        // must not remain in it.
        glClearColor(clear[0], clear[1], clear[2], clear[3]);
    }
    glViewport(areaX, areaY, areaW, areaH);
    {
        Vantor::ScopedPageSpace space;
        GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
        GLboolean depthWrites = GL_TRUE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
        glDisable(GL_DEPTH_TEST);
        // Widgets may switch depth testing on again while drawing; with the mask off they still
        // leave the depth buffer unchanged.
        glDepthMask(GL_FALSE);
        {
            Vantor::ScopedAlphaBlend blend;
            glDisable(GL_TEXTURE_2D);
            glDisable(GL_LIGHTING);
            glColor4f(0.0f, 0.0f, 0.0f, 0.5f);
            glBegin(GL_QUADS);
            // A half-dark panel from x 500 to the page's right edge, behind the button column at
            // 530 to 780.
            glVertex2f(panelLeft, 0.0f);
            glVertex2f(panelLeft, 600.0f);
            glVertex2f(800.0f, 600.0f);
            glVertex2f(800.0f, 0.0f);
            glEnd();
            // The current colour outlives the quad and could tint what is drawn next.
            glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        }

        pages[page].Render();
        // Drawn last so the pointer lies over every widget.
        cursor.Render();

        // Widgets leave depth testing on; the frame gets back what it had.
        if (depthTest)
            glEnable(GL_DEPTH_TEST);
        else
            glDisable(GL_DEPTH_TEST);
        glDepthMask(depthWrites);
    }
    glViewport(view[0], view[1], view[2], view[3]);
}

// Looks at the root's direct children only and returns the first match. The cast skips labels, so
// a label with the same words is not taken for the button.
GWindow* Menu::FindButton(int n, const std::string& text)
{
    GWindow* root = PageRoot(n);
    if (!root)
        return nullptr;
    for (GWindow* child : root->Children())
        if (dynamic_cast<GButton*>(child) && child->Text() == text)
            return child;
    return nullptr;
}

// Calls the click handler directly, without pointer or widget state. The page is switched first
// and stays switched even when no such button is found and the result is false.
bool Menu::PressButton(int n, const std::string& button)
{
    SetPage(n);
    GWindow* w = FindButton(n, button);
    if (!w)
        return false;
    OnClicked(w);
    return true;
}

void Menu::StoreFields()
{
    if (host && serverNameField && clientNameField)
        PushNames();
}

GWindow* Menu::StatusLine(int n) const
{
    return n >= 0 && n < PageCount ? statusLines[n] : nullptr;
}

void Menu::SetStatus(const std::string& text)
{
    // A page without a status line drops the text.
    if (GWindow* line = StatusLine(page))
        line->SetText(text);
}

void Menu::OpenChat()
{
    if (chatField)
        chatField->SetAcceptsText(true);
    // What was typed while playing (walking keys, the Return that opens the line) is no chat.
    if (cursor.input)
        while (!cursor.input->TakeTypedKey().empty())
        {
        }
}

bool Menu::ChatOpen() const
{
    // The field's acceptsText doubles as the open flag, so there is no second value to keep in
    // step.
    return chatField && chatField->AcceptsText();
}

void Menu::UpdateChat()
{
    // Typed text is read only when a pointer is passed. The cursor is not refreshed here, so hit
    // tests use its last position.
    if (ChatOpen())
        pages[PageChat].Update(&cursor, nullptr);
    chatLogRoot.Update(&cursor, nullptr);
}

// lastChatLine and the check in ChatLogShown both take their time from here, so the two can be
// subtracted.
int64_t Menu::NowMs()
{
    Timer* timer = GetTimer();
    return timer ? timer->ElapsedMs() : static_cast<int64_t>(SDL_GetTicks());
}

bool Menu::ChatLogShown() const
{
    // A line added at 10000 ms keeps the log up until 10000 + kChatShownMs; an open entry line
    // keeps it up regardless of age.
    return ChatOpen() || NowMs() - lastChatLine < kChatShownMs;
}

void Menu::RenderChat()
{
    if (ChatOpen())
        pages[PageChat].Render();
    // The log lies over the board's corner: it shows while there is something new to read.
    if (ChatLogShown())
        chatLogRoot.Render();
}

void Menu::AddChatLine(const std::string& text)
{
    // Filtered before anything else, so the log file, the name table and the list get the same
    // text.
    std::string line = MenuValues::Printable(text, kChatLimit);
    WriteLog("Chat: %s\n", line.c_str());
    lastChatLine = NowMs();
    // "name [Colour]: text" names the player of that colour.
    size_t open = line.find(" [");
    // For "abc [Red]: hi" open is 3 and close is 8, so the colour is the 3 characters from 5,
    // "Red", and the name is the first 3, "abc". Without an opening bracket close is npos too and
    // nothing is stored; open > 0 rules out an empty name. A later name for the same colour
    // replaces the earlier one.
    size_t close = open == std::string::npos ? open : line.find("]: ", open);
    if (open != std::string::npos && close != std::string::npos && open > 0)
        chatNames[line.substr(open + 2, close - open - 2)] = line.substr(0, open);
    chatLog.AddItem(line);
    // New lines are appended, so item 0 is the oldest.
    while (chatLog.Count() > kChatLines)
        chatLog.RemoveItem(0);
}

void Menu::ScrollChat()
{
    // The newest line is kept: two lines become one, and a single line stays.
    if (chatLog.Count() >= 2)
        chatLog.RemoveItem(0);
}

void Menu::ClearChat()
{
    // Only the lines go; chatNames and lastChatLine keep their values.
    chatLog.Clear();
}
