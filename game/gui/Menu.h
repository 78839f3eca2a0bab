#pragma once
#include "core/Array.h"
#include "engine/net/ServerInfo.h"
#include "game/gui/GButton.h"
#include "game/gui/GEnum.h"
#include "game/gui/GInput.h"
#include "game/gui/GuiCursor.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class MenuHost;

namespace Vantor
{
class RenderWindow;
} // namespace Vantor

// The front end: every menu page, the chat entry line and the chat log, built once and kept until
// the process ends. The menu is the listener of every page, so all clicks and typed text arrive
// in its handlers, which drive the game through its MenuHost. Page 0 shows nothing (play goes
// on). Main thread only, with the GL context current for Init and Render.
class Menu : public GWindow::Callback
{
public:
    enum Pages
    {
        PageNone = 0,
        PageMain = 1,
        PageVideo = 2,
        PageMaps = 3,
        PageGameOptions = 4,
        PagePlayers = 5,
        PagePause = 7,
        PageResults = 8,
        PageLan = 9,
        PageInternet = 10,
        PageChat = 11,
        PageJoinAddress = 12,
        PageCredits = 13,
        PageNetworkOptions = 14,
        PageHelp = 15,
        PageCount = 16,
    };
    static constexpr int kPlayerSlots = 6;
    // Longest text of the address field; the name fields stop where a settings line would be
    // cut when read back; chat lines are cut where the text queue cuts them.
    static constexpr size_t kAddressLimit = 255;
    static constexpr size_t kNameLimit = 240;
    static constexpr size_t kChatLimit = 255;
    static constexpr int kChatLines = 5;
    static constexpr int kScoreColumns = 6;
    // How long the chat log stays on the board after its last line (ms).
    static constexpr int kChatShownMs = 8000;

    Menu() = default;
    ~Menu() override = default;
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    // Builds every page, reads the rows from the host's settings (writing the defaults of empty
    // player and "Input" rows), lists the levels of levelsFolder and shows no page yet. window
    // may be null (the pointer then only follows the input system's button). The pointer and the
    // text fields read the input system that exists at this call.
    void Init(Vantor::RenderWindow* window, MenuHost* host, const std::string& levelsFolder = "data/levels");

    // Entering page 1 greys the background; entering page 8 rebuilds the results text.
    void SetPage(int n);
    int Page() const { return page; }
    bool QuitRequested() const { return quitRequested; }
    bool NetworkMode() const { return networkMode; }

    // The pointer and the shown page; nothing on page 0.
    void Update();
    // The translucent panel, the page and the pointer; nothing on page 0. The page keeps its
    // shape in the viewport, centred; with `bars` the rest of it is cleared black.
    void Render(bool bars = false);
    // While a join, a LAN search or a master-server request waits: the host keeps the window
    // alive and asks StillWaiting; "Back to Menu" (the only button that works meanwhile) or
    // GiveUp (Escape, closing the window) ends a join.
    bool Busy() const { return busy; }
    bool StillWaiting() const { return !gaveUp; }
    void GiveUp() { gaveUp = true; }
    // The two name fields into the settings (as Return does); also when their page is left and
    // at shutdown, so a typed name is never lost.
    void StoreFields();
    // Shows the page and acts as if its button with that text had been clicked. False when the
    // page has no such button.
    bool PressButton(int n, const std::string& button);

    // Chat while playing: the entry line opens on Return and closes when its line is sent.
    void OpenChat();
    bool ChatOpen() const;
    // The entry line when open, then the chat log (which always updates).
    void UpdateChat();
    void RenderChat();
    // A line for the log, cleaned for display (and written to the log file); the oldest goes
    // beyond five lines.
    void AddChatLine(const std::string& text);
    // Drops the oldest line, never the last one.
    void ScrollChat();
    void ClearChat();
    const GEnum& ChatLog() const { return chatLog; }

    // The table of the match (header first, six cells a row) for the results page and the
    // overlay Tab shows during play.
    void SetScoreTable(const std::vector<std::vector<std::string>>& cells);
    void RenderScoreboard();
    const GWindow* ScoreColumn(int i) const
    {
        return i >= 0 && i < kScoreColumns ? scoreColumns[i] : nullptr;
    }
    const GWindow* ResultsColumn(int i) const
    {
        return i >= 0 && i < kScoreColumns ? resultsColumns[i] : nullptr;
    }
    // Network players' names as their chat lines give them ("Ann [Green]: hi"), by colour name.
    const std::map<std::string, std::string>& ChatNames() const { return chatNames; }
    // Whether the chat log is drawn: while the entry line is open or for a while after a line.
    bool ChatLogShown() const;

    // The level rotation of the match.
    int MapCount() const { return mapList.Count(); }
    std::string MapName(int index) const { return mapList.ItemText(index); }
    int SelectedMap() const { return mapList.Selected(); }
    // Selects, highlights and shows the level's picture and description.
    void SelectMap(int index);

    void OnNormal(GWindow* source) override;
    void OnHover(GWindow* source) override;
    void OnClicked(GWindow* source) override;
    void OnText(GWindow* source, const std::string& text) override;

    // For tests and the frame: the widgets by role.
    GWindow* PageRoot(int n) { return n > 0 && n < PageCount ? &pages[n] : nullptr; }
    GButton* PlayerRow(int slot) { return slot >= 0 && slot < kPlayerSlots ? playerRows[slot] : nullptr; }
    GWindow* FindButton(int n, const std::string& text);
    GInput* AddressField() const { return addressField; }
    GInput* ClientNameField() const { return clientNameField; }
    GInput* ServerNameField() const { return serverNameField; }
    GInput* ChatField() const { return chatField; }
    GWindow* Thumbnail() const { return thumbnail; }
    GWindow* Description() const { return description; }
    GWindow* ResultsWindow() const { return results; }
    GWindow* StatusLine(int n) const;
    GEnum& MapList() { return mapList; }
    GEnum& LanList() { return lanList; }
    GEnum& InternetList() { return internetList; }
    Vantor::Font* NormalFont() const { return normalFont; }
    Vantor::Font* OverFont() const { return overFont; }
    GuiCursor& Cursor() { return cursor; }

private:
    template <typename T, typename... Args> T* Make(Args&&... args);
    GButton* ColumnButton(const char* text, int row);
    GButton* ValueButton(GWindow& root, const char* label, const std::string& value, float y);
    GWindow* Label(GWindow& root, const char* text, const GRect& r, float scale);
    void ValueLook(GButton* button);
    GWindow* Picture(GWindow& root, const char* name, const GRect& r);
    void AddColumn(GWindow& root, GButton* const* column, int count);
    void BuildPages();
    void AddStatusLine(int n);
    void BuildFrontPages();
    void BuildSetupPages();
    void BuildNetworkPages();
    void BuildMatchPages();
    void BuildPlayerRows();
    void BuildVideoRows();
    void BuildGameOptionRows();
    void BuildNetworkOptions();
    void BuildMapList();
    void BuildGameLists();
    void BuildHelp();
    void BuildChat();
    void SetupList(GEnum& list, const GRect& r);
    void ListLevels(const std::string& folder);
    void ShowLevelInfo(const std::string& name);
    void Highlight(GEnum& list, GWindow* item);
    bool IsListItem(GWindow* w) const;
    void SetStatus(const std::string& text);

    void Exit();
    void Start();
    void Join();
    void RefreshLan();
    void RefreshInternet();
    void PushNames();
    void EditField(GInput* field, const std::string& key, size_t limit);
    // What a click on each button or field does, bound once the pages stand.
    void BindActions();

    void BuildScoreColumns(GWindow& root, GWindow** columns, float top, float scale);
    static int64_t NowMs();

    GWindow scoreRoot;
    GWindow* scoreColumns[kScoreColumns] = {};
    GWindow* resultsColumns[kScoreColumns] = {};
    std::map<std::string, std::string> chatNames;
    int64_t lastChatLine = -1000000;

    bool quitRequested = false;
    bool busy = false;
    bool gaveUp = false;
    int page = PageNone;
    Vantor::Font* normalFont = nullptr;
    Vantor::Font* overFont = nullptr;
    GuiCursor cursor;
    bool networkMode = false;
    MenuHost* host = nullptr;
    bool reachabilityShown = true;
    std::string levelsFolder;

    GWindow pages[PageCount];
    GWindow chatLogRoot;
    GEnum mapList;
    GEnum lanList;
    GEnum internetList;
    GEnum chatLog;
    Array<Vantor::ServerInfo> lanGames;
    Array<Vantor::ServerInfo> internetGames;
    std::vector<std::unique_ptr<GWindow>> owned;
    std::unordered_map<const GWindow*, std::function<void()>> actions;

    // Main column.
    GButton* playButton = nullptr;
    GButton* multiplayerButton = nullptr;
    GButton* optionsButton = nullptr;
    GButton* creditsButton = nullptr;
    GButton* helpButton = nullptr;
    GButton* exitButton = nullptr;
    // Set-up column.
    GButton* playerSetupButton = nullptr;
    GButton* gameOptionsButton = nullptr;
    GButton* mapSelectionButton = nullptr;
    GButton* startButton = nullptr;
    GButton* setupBackButton = nullptr;
    // Multiplayer column.
    GButton* lanButton = nullptr;
    GButton* networkOptionsButton = nullptr;
    GButton* hostButton = nullptr;
    GButton* joinButton = nullptr;
    GButton* joinIpButton = nullptr;
    GButton* networkBackButton = nullptr;
    GButton* internetButton = nullptr;
    // Pause and results pages.
    GButton* continueButton = nullptr;
    GButton* restartButton = nullptr;
    GButton* pauseExitButton = nullptr;
    GButton* pauseSaveReplayButton = nullptr;
    GButton* resultsSaveReplayButton = nullptr;
    GButton* resultsContinueButton = nullptr;
    GButton* resultsExitButton = nullptr;
    // Rows.
    GButton* playerRows[kPlayerSlots] = {};
    GButton* resolutionButton = nullptr;
    GButton* windowButton = nullptr;
    GButton* antialiasingButton = nullptr;
    GButton* gameModeButton = nullptr;
    GButton* roundsButton = nullptr;
    GButton* timeButton = nullptr;
    GButton* aiCanWinButton = nullptr;
    GButton* aiInStatsButton = nullptr;
    GButton* inputButton = nullptr;
    GInput* clientNameField = nullptr;
    GInput* serverNameField = nullptr;
    GInput* addressField = nullptr;
    GInput* chatField = nullptr;
    GWindow* thumbnail = nullptr;
    GWindow* description = nullptr;
    GWindow* results = nullptr;
    // A line under the lists and the address field for what went wrong (join, level load).
    GWindow* statusLines[PageCount] = {};
};
