// What the menu's buttons, lists and fields do.
#include "core/IniFile.h"
#include "core/Log.h"
#include "engine/render/Texture.h"
#include "game/gui/Menu.h"
#include "game/gui/MenuHost.h"
#include "game/gui/MenuValues.h"

#include <cctype>

namespace
{
// Longest server name shown in a list line.
const size_t listNameLimit = 64;
// What the map page has room for below the picture.
const int descriptionLines = 6;
const size_t descriptionWidth = 80;

// A level file names its picture; only a plain name inside the data folder is taken from it.
bool PlainFileName(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name.find("..") != std::string::npos)
        return false;
    // Printable returns the name unchanged only when each byte is printable ASCII, since the limit
    // is the name's own length. "maps/a.png" passes; "../a.png" and "/a.png" have already been
    // refused.
    return MenuValues::Printable(name, name.size()) == name;
}

// A dotted quad or a host name: letters, digits, '-' and '.', no empty label.
bool LooksLikeAddress(const std::string& text)
{
    // 253 characters is the longest a DNS host name can be. An address with a port is refused too,
    // because ':' is not among the characters allowed below.
    if (text.empty() || text.size() > 253 || text.front() == '.' || text.back() == '.' ||
        text.find("..") != std::string::npos)
        return false;
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.')
            return false;
    return true;
}
} // namespace

void Menu::OnHover(GWindow* source)
{
    // Only what a click does something to lights up; labels and texts stay as they are.
    if (!dynamic_cast<GButton*>(source) && !dynamic_cast<GInput*>(source) && !IsListItem(source))
        return;
    source->SetFont(overFont);
}

// Takes back the font OnHover set, except that the selected line of a list keeps the highlight
// font.
void Menu::OnNormal(GWindow* source)
{
    if (source == results || source == description)
        return;
    bool selected = source == mapList.SelectedItem() || source == lanList.SelectedItem() ||
                    source == internetList.SelectedItem();
    source->SetFont(selected ? overFont : normalFont);
}

// Moves the highlight from the list's previous item to the given one, which must not be null.
void Menu::Highlight(GEnum& list, GWindow* item)
{
    if (GWindow* before = list.PreviousItem())
        if (before != item)
            before->SetFont(normalFont);
    item->SetFont(overFont);
}

// An index outside the list, which includes 0 on an empty list, changes nothing. Select comes
// before Highlight, which works from the new selection and the item it replaced.
void Menu::SelectMap(int index)
{
    if (index < 0 || index >= mapList.Count())
        return;
    mapList.Select(index);
    Highlight(mapList, mapList.SelectedItem());
    ShowLevelInfo(mapList.ItemText(index));
}

void Menu::ShowLevelInfo(const std::string& name)
{
    // Cleared first, so a level file that does not load leaves no description of the level shown
    // before.
    description->SetText("");
    IniFile level;
    if (!level.Load(levelsFolder + "/" + name + ".ini"))
        return;
    std::string picture = level.GetString("info", "thumbnail");
    if (PlainFileName(picture))
    {
        thumbnail->SetImage(Vantor::LoadTexture(picture, 0));
    }
    else
    {
        if (!picture.empty())
            WriteLog("Level %s: thumbnail \"%s\" is not a file name in the data folder\n", name.c_str(),
                     MenuValues::Printable(picture, 100).c_str());
        thumbnail->SetImage(nullptr);
    }
    // Each line cleaned on its own, so the breaks between them stay.
    std::string text;
    if (const Array<IniEntry>* lines = level.GetSection("description"))
        for (int i = 0; i < lines->count && i < descriptionLines; ++i)
        {
            std::string line = MenuValues::Printable((*lines)[i].value, descriptionWidth);
            text = i == 0 ? line : text + "\n" + line;
        }
    description->SetText(text);
}

// The chat log is not asked, so its lines do not light up under the pointer.
bool Menu::IsListItem(GWindow* w) const
{
    return mapList.IndexOf(w) >= 0 || lanList.IndexOf(w) >= 0 || internetList.IndexOf(w) >= 0;
}

// Routes a click: list lines are dealt with here, other widgets through the actions map, and one
// without an entry is ignored. Clicks can arrive in the middle of Join or a list refresh, because
// the host keeps pumping events while it waits; busy stops a second request from starting inside
// the first.
void Menu::OnClicked(GWindow* w)
{
    // A request is waiting: only the way back does anything, and it ends the wait.
    if (busy)
    {
        if (w == networkBackButton)
            gaveUp = true;
        return;
    }
    if (mapList.IndexOf(w) >= 0)
    {
        if (w == mapList.SelectedItem())
        {
            Highlight(mapList, w);
            ShowLevelInfo(w->Text());
        }
        return;
    }
    for (GEnum* list : {&lanList, &internetList})
        if (list->IndexOf(w) >= 0)
        {
            if (w == list->SelectedItem())
                Highlight(*list, w);
            return;
        }

    // The action runs out of the map itself, so it must not call BindActions, whose clear would
    // destroy it while it runs.
    auto action = actions.find(w);
    if (action != actions.end())
        action->second();
}

// Fills the map OnClicked searches, starting from empty so a repeated call leaves no old entries.
// It must run after the widgets exist: the map is keyed by pointer, and a null one is skipped.
void Menu::BindActions()
{
    actions.clear();
    auto on = [this](GWindow* w, std::function<void()> action)
    {
        if (w)
            actions[w] = std::move(action);
    };
    // Page buttons.
    on(playButton,
       [this]
       {
           // Local and hosted matches share the set-up pages; networkMode is what tells them apart
           // later, in the Back button, Start and Exit.
           SetPage(PagePlayers);
           networkMode = false;
       });
    on(gameOptionsButton, [this] { SetPage(PageGameOptions); });
    on(optionsButton, [this] { SetPage(PageVideo); });
    on(networkOptionsButton, [this] { SetPage(PageNetworkOptions); });
    for (GWindow* w : {exitButton, pauseExitButton, resultsExitButton})
        on(w, [this] { Exit(); });
    for (GWindow* w : {setupBackButton, networkBackButton})
        on(w,
           [this]
           {
               // With networkMode on, PageMaps goes back to PageLan, while PageLan itself goes to
               // PageMain. With it off, the target is PageMain from everywhere.
               SetPage(networkMode && (page == PagePlayers || page == PageMaps || page == PageGameOptions)
                           ? PageLan
                           : PageMain);
           });
    for (GWindow* w : {continueButton, resultsContinueButton})
        on(w,
           [this]
           {
               // Both buttons share this handler, so the page decides between resuming the round
               // and starting the next. The false marks the request as made here, not received
               // from the network.
               if (page == PagePause)
                   host->RequestResume(false);
               else if (page == PageResults)
                   host->NextRound(false);
           });
    for (GWindow* w : {pauseSaveReplayButton, resultsSaveReplayButton})
        on(w, [this] { SetStatus(host->SaveReplay()); });
    on(restartButton,
       [this]
       {
           SetPage(PageNone);
           host->NextRound(false);
       });
    on(startButton, [this] { Start(); });
    on(hostButton,
       [this]
       {
           SetPage(PagePlayers);
           networkMode = true;
           host->ProbeReachability();
           reachabilityShown = false;
       });
    on(multiplayerButton,
       [this]
       {
           networkMode = true;
           SetPage(PageLan);
           RefreshLan();
       });
    on(lanButton,
       [this]
       {
           SetPage(PageLan);
           RefreshLan();
       });
    on(internetButton,
       [this]
       {
           SetPage(PageInternet);
           RefreshInternet();
       });
    on(joinIpButton, [this] { SetPage(PageJoinAddress); });
    on(playerSetupButton, [this] { SetPage(PagePlayers); });
    on(creditsButton, [this] { SetPage(PageCredits); });
    on(helpButton, [this] { SetPage(PageHelp); });
    on(mapSelectionButton, [this] { SetPage(PageMaps); });
    on(joinButton, [this] { Join(); });
    on(serverNameField,
       [this]
       {
           serverNameField->SetAcceptsText(true);
           clientNameField->SetAcceptsText(false);
       });
    on(clientNameField,
       [this]
       {
           clientNameField->SetAcceptsText(true);
           serverNameField->SetAcceptsText(false);
       });

    // Value buttons: each click steps to the next value and stores it.
    on(roundsButton,
       [this]
       {
           roundsButton->SetText(MenuValues::NextCount(roundsButton->Text()));
           host->SetRoundsPerMap(std::stoi(roundsButton->Text()));
       });
    on(timeButton,
       [this]
       {
           // The unit is only for display: "5 min" is read as 5, since parsing stops at the blank,
           // and becomes "6 min" with 6 sent to the host. "10 min" wraps to "1 min".
           std::string minutes = MenuValues::NextCount(timeButton->Text());
           timeButton->SetText(minutes + " min");
           host->SetTimeLimit(std::stoi(minutes));
       });
    on(aiCanWinButton,
       [this]
       {
           aiCanWinButton->SetText(MenuValues::Toggle(aiCanWinButton->Text()));
           host->SetAiCanWin(aiCanWinButton->Text() == "true");
       });
    on(aiInStatsButton,
       [this]
       {
           aiInStatsButton->SetText(MenuValues::Toggle(aiInStatsButton->Text()));
           host->SetAiInStats(aiInStatsButton->Text() == "true");
       });
    on(gameModeButton,
       [this]
       {
           int count = host->ModeCount();
           if (count <= 0)
               return;
           // A name that matches no mode selects mode 0. With three modes, a button showing mode 2
           // gives (2 + 1) % 3 = 0, back to the first.
           int next = 0;
           for (int i = 0; i < count; ++i)
               if (host->ModeName(i) == gameModeButton->Text())
                   next = (i + 1) % count;
           host->SelectMode(next);
           gameModeButton->SetText(host->ModeName(next));
       });
    on(windowButton,
       [this]
       {
           windowButton->SetText(MenuValues::NextDisplay(windowButton->Text()));
           host->Settings().SetInt("video", "fullscreen", windowButton->Text() == "fullscreen" ? 1 : 0);
       });
    on(antialiasingButton,
       [this]
       {
           int samples = 0;
           antialiasingButton->SetText(MenuValues::NextAntialiasing(antialiasingButton->Text(), samples));
           host->Settings().SetInt("video", "antialiasing", samples);
       });
    on(resolutionButton,
       [this]
       {
           int width = 0, height = 0;
           resolutionButton->SetText(MenuValues::NextResolution(
               resolutionButton->Text(),
               [this](int x, int y) { return host->DisplayModeSupported(x, y, 32); }, width, height));
           host->Settings().SetInt("video", "width", width);
           host->Settings().SetInt("video", "height", height);
       });
    on(inputButton,
       [this]
       {
           inputButton->SetText(MenuValues::NextNetworkControl(inputButton->Text(), host->JoystickCount()));
           host->Settings().SetString("network", "controls", inputButton->Text());
       });
    for (int i = 0; i < kPlayerSlots; ++i)
        on(playerRows[i],
           [this, i]
           {
               GButton* row = playerRows[i];
               row->SetText(MenuValues::NextPlayerControl(row->Text(), host->JoystickCount()));
               // The slot number is the key, "0" to "5". i is captured by value because the loop
               // is long over when the click comes.
               host->Settings().SetString("players", std::to_string(i), row->Text());
           });
}

void Menu::PushNames()
{
    host->SetServerName(serverNameField->Text());
    host->SetClientName(clientNameField->Text());
}

// On the pause and results pages this leaves the match; elsewhere it only asks for the program to
// end. The leave message goes first, as it needs the connection that CloseNetwork takes away.
void Menu::Exit()
{
    if (host->IsHosting() || host->IsClient())
        host->SendLeave();
    if (networkMode)
        host->LeaveMaster();
    if (page == PagePause || page == PageResults)
    {
        host->CloseNetwork();
        host->EndMatch();
    }
    else
    {
        quitRequested = true;
    }
}

// Starts a match in a fixed order: server, level, players, master server entry, StartMatch. Each
// failure returns before StartMatch and puts a page back with the reason on it.
void Menu::Start()
{
    int from = page;
    SetPage(PageNone);
    host->SetClearColour(0.0f, 0.0f, 0.0f, 1.0f);
    PushNames();
    if (networkMode && !host->Host(serverNameField->Text()))
    {
        SetPage(from);
        SetStatus("Could not start the server (is another game hosting here?)");
        return;
    }
    std::string level = mapList.ItemText(mapList.Selected());
    // A match on no board has nothing to stand on: stay on the set-up pages instead.
    if (level.empty() || !host->LoadLevel(level))
    {
        WriteLog("Level \"%s\" could not be loaded; the match does not start\n", level.c_str());
        // The server was started before the level was tried, so it has to be closed again here.
        if (networkMode)
            host->CloseNetwork();
        SetPage(PageMaps);
        host->SetClearColour(0.5f, 0.5f, 0.5f, 1.0f);
        SetStatus(level.empty() ? "No level to play: data/levels holds none"
                                : "This level could not be loaded");
        return;
    }
    // A slot set to "None", or to a joystick that is not connected, matches no branch and adds no
    // player. For example, "Joystick 2" needs a JoystickCount of at least 3.
    for (int i = 0; i < kPlayerSlots; ++i)
    {
        const std::string& control = playerRows[i]->Text();
        int joystick = MenuValues::JoystickNumber(control);
        if (MenuValues::SameName(control, "Left Keyboard"))
            host->AddKeyboardPlayer(i, false, -1);
        else if (MenuValues::SameName(control, "Right Keyboard"))
            host->AddKeyboardPlayer(i, true, -1);
        else if (MenuValues::SameName(control, "AI"))
            host->AddComputerPlayer(i, -1);
        else if (MenuValues::SameName(control, "Skilled AI"))
            host->AddSkilledComputerPlayer(i, -1);
        else if (joystick >= 0 && joystick < host->JoystickCount())
            host->AddJoystickPlayer(i, joystick, -1);
    }
    // Comes after the loop so that the count includes the players just added.
    if (networkMode)
        host->RegisterWithMaster(serverNameField->Text(), host->CharacterCount());
    host->StartMatch();
}

// Finds the address for the page shown, checks it, then blocks in the host's Join until that
// succeeds, fails or is given up. No level is loaded and no player added here, unlike in Start.
void Menu::Join()
{
    PushNames();
    std::string address;
    const bool listPage = page == PageLan || page == PageInternet;
    // The selected line doubles as the index into lanGames, which works because RefreshLan adds
    // one line per game in the same order.
    if (page == PageLan && lanList.Count() > 0 && lanList.Selected() < lanGames.count)
        address = lanGames[lanList.Selected()].address;
    else if (page == PageInternet && internetList.Count() > 0 &&
             internetList.Selected() < internetGames.count)
    {
        address = internetGames[internetList.Selected()].address;
        if (!address.empty())
            host->RequestJoin(address);
    }
    else if (page == PageJoinAddress)
        address = addressField->Text();
    if (address.empty())
    {
        SetStatus(listPage ? "Select a game in the list first" : "Type the host's address first");
        return;
    }
    if (!LooksLikeAddress(address))
    {
        SetStatus("Not an address: " + MenuValues::Printable(address, 40));
        return;
    }
    const std::string shown = MenuValues::Printable(address, 40);
    SetStatus("Connecting to " + shown + "...");
    busy = true;
    // Reset before the call: a flag left from an earlier wait would make StillWaiting false and
    // end this join at once.
    gaveUp = false;
    bool joined = host->Join(address);
    busy = false;
    if (!joined)
    {
        SetStatus(gaveUp ? "Gave up joining " + shown : "No game answered at " + shown);
        gaveUp = false;
        return;
    }
    SetStatus("");
    SetPage(PageNone);
    host->SetClearColour(0.0f, 0.0f, 0.0f, 1.0f);
    host->StartMatch();
}

void Menu::RefreshLan()
{
    // Array and list are emptied together and refilled together, so that line i stays game i for
    // Join.
    lanGames.count = 0;
    lanList.Clear();
    SetStatus("Searching the LAN...");
    busy = true;
    host->SearchLan(lanGames);
    busy = false;
    gaveUp = false;
    // Names come from other machines, hence the cleaning. A game "Den" with 3 players reads "Den -
    // 3".
    for (const Vantor::ServerInfo& game : lanGames)
        lanList.AddItem(MenuValues::Printable(game.name, listNameLimit) + " - " +
                        std::to_string(game.players));
    SetStatus(lanGames.count == 0 ? "No games found" : "");
}

void Menu::RefreshInternet()
{
    internetGames.count = 0;
    internetList.Clear();
    SetStatus("Asking the master server...");
    busy = true;
    bool reached = host->ListServers(internetGames);
    busy = false;
    gaveUp = false;
    for (const Vantor::ServerInfo& game : internetGames)
        internetList.AddItem(MenuValues::Printable(game.name, listNameLimit) + " - " +
                             std::to_string(game.players));
    // The unreachable case is tested first, so it is not reported as an empty list.
    SetStatus(!reached                   ? "The master server cannot be reached"
              : internetGames.count == 0 ? "No games found"
                                         : "");
}

// Applies one key to the field's text in place. "space" and "backspace" are key names; anything
// else is taken as the characters to add. At the limit additions are dropped, but backspace still
// works.
void Menu::EditField(GInput* field, const std::string& key, size_t limit)
{
    std::string& text = field->MutableText();
    if (key == "space")
    {
        if (text.size() < limit)
            text += ' ';
    }
    else if (key == "backspace")
    {
        if (!text.empty())
            text.pop_back();
    }
    else if (text.size() < limit)
    {
        // The size test above keeps this subtraction from wrapping round. With a limit of 240 and
        // 238 characters present, at most 2 more are taken.
        text += MenuValues::Printable(key, limit - text.size());
    }
}

void Menu::OnText(GWindow* source, const std::string& key)
{
    if (source == addressField || source == clientNameField || source == serverNameField)
    {
        // Return only hands the two names over, even in the address field; the join itself waits
        // for its button.
        if (key == "return")
        {
            PushNames();
            return;
        }
        EditField(static_cast<GInput*>(source), key, source == addressField ? kAddressLimit : kNameLimit);
    }
    else if (source == chatField)
    {
        if (key == "return")
        {
            // The text is sent before the field is emptied, so the next chat line starts blank.
            host->SendChat(chatField->Text());
            chatField->SetAcceptsText(false);
            chatField->SetText("");
            return;
        }
        EditField(chatField, key, kChatLimit);
    }
}
