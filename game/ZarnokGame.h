#pragma once
#include "core/Singleton.h"
#include "engine/math/Vector3.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderWindow.h"
#include "game/CameraShake.h"
#include "game/GameMgr.h"
#include "game/GameSession.h"
#include "game/GameSettings.h"
#include "game/MatchHud.h"
#include "game/MatchObserver.h"
#include "game/MatchOptions.h"
#include "game/gui/Menu.h"
#include "game/gui/MenuHost.h"
#include "game/net/MasterServerClient.h"
#include "game/net/NetClient.h"
#include "game/net/NetObject.h"
#include "game/net/NetServer.h"
#include "game/net/NetworkRole.h"
#include "game/rules/DeathmatchGame.h"
#include "game/rules/MatchHost.h"
#include "game/rules/ZarnokTagTeamGame.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The game singleton: owns the services and the window, runs the update and render passes and
// the match flow. Main thread only.
class CommandLineMatch;
class ZarnokController;
class ReplaySession;
class ZarnokCharacter;
namespace Vantor
{
class RemoteClient;
}

class ZarnokGame : public GameMgr<ZarnokGame>, public Vantor::Singleton<ZarnokGame>, public MatchHost
{
public:
    static constexpr int32_t kGameNetId = GameSession::kNetId;

    ZarnokGame();
    ~ZarnokGame() override;

    // False only when no window could be created; the program then ends with an error status.
    bool Init(int argc, char** argv) override;
    void Shutdown() override;
    void SetDataPath(const std::string& path) override;
    bool Update() override;
    void Tick() override {}
    void Render() override;

    void SetGameMode(GameMode* mode) override;
    Array<ZarnokCharacter*>& GetCharacters() override { return characters; }
    // Appends, then the mode hears of it.
    void AddCharacter(ZarnokCharacter* c) override;
    // Takes the character off the list (the last one takes its place) and off actor layer 0,
    // tells the mode, then deletes its controller and the character.
    void RemoveCharacter(ZarnokCharacter* c) override;

    void StartMatch() override;
    void StartRound() override;
    void Pause() override;
    void Resume() override;
    void EndMatch() override;
    void ShowResults() override;

    virtual void RequestEndMatch();
    virtual void NextRound(bool fromNetwork);
    virtual void RequestResume(bool fromNetwork);
    void RoundOver() override;
    void OnTeamChanged(Character* c) override { session.SendTeamChange(c); }
    // The text of the round's results page: the host's on a joined client once it came.
    std::string RoundResultsText();
    // One game step of the match: the actors (unless simulate is false), the chat, the camera's
    // shake, the host's clock to its clients. False when the match did not run (none, or paused
    // offline). What is shown of it follows in StepAndShow.
    virtual bool Step(bool simulate);

    // Player creation: a controller and a figure ("character.mdl") of colour index 0-5 and player
    // number (-1: the next free one), listed in actor layer 0 and added to the match. Local
    // players are owned by this peer; a remote player's owner is set by its caller.
    ZarnokCharacter* AddKeyboardPlayer(int colour, bool rightHalf, int number);
    ZarnokCharacter* AddJoystickPlayer(int colour, int joystick, int number);
    ZarnokCharacter* AddComputerPlayer(int colour, int number);
    // Skill from "skilledAiLevel" of [gameoptions] (1-3, 3 when missing).
    ZarnokCharacter* AddSkilledComputerPlayer(int colour, int number);
    ZarnokCharacter* AddRemotePlayer(int colour, int number);
    // The player for a menu slot's control name ("Left Keyboard", "Right Keyboard", "AI",
    // "Skilled AI", "Joystick N", any letter case); null for anything else ("None").
    ZarnokCharacter* AddPlayerByControl(const std::string& control, int colour, int number);

    // The level rotation: the next round after the last of a level's rounds loads the entry
    // after the current one (wrapping).
    void SetMapList(const Array<std::string>& names, int current);
    const Array<std::string>& MapList() const { return mapList; }
    int MapIndex() const { return mapIndex; }
    // The folder's levels by the listing rules the menu uses too (ListLevels), sorted.
    static Array<std::string> FindLevels(const std::string& folder = "data/levels/");

    // Each stores into the settings document and into the working value.
    void SetAiCanWin(bool value) { settings.SetAiCanWin(value); }
    void SetRoundsPerMap(int value) { settings.SetRoundsPerMap(value); }
    void SetTimeLimit(int value) { settings.SetTimeLimit(value); }
    void SetAiInStats(bool value) { settings.SetAiInStats(value); }
    void SetServerName(const std::string& name) { settings.SetServerName(name); }
    void SetClientName(const std::string& name) { settings.SetClientName(name); }
    const std::string& GetServerName() const { return settings.ServerName(); }
    const std::string& GetClientName() const { return settings.ClientName(); }

    void ShakeCamera(float magnitude, int frames) override;
    bool IsMatchOver() const override { return state == MatchOver; }

    // The front end: pages, chat entry line and chat log.
    Menu& GetMenu() { return menu; }

    // "settings.ini" (or the given file) read as GameSettings::Read reads it.
    VideoSettings ReadSettings(const std::string& path = "settings.ini");

    // The round clock's text for milliseconds left: "mm:ss".
    static std::string FormatRoundClock(int millisecondsLeft);

    IniFile& Settings() { return settings.Ini(); }
    Vantor::RenderWindow* Window() { return window.get(); }
    // The game camera, held by the scene; null before Init has created the scene.
    Vantor::Camera* GetCamera();
    int PendingCommand() const { return pendingCommand; }
    int RoundsLeft() const { return roundsLeft; }
    int RoundEndTime() const { return roundEndTime; }
    const MatchOptions& Options() const { return options; }
    // The command line (tests hand in their own before Init, or instead of it).
    void SetOptions(const MatchOptions& o);
    ZarnokTagTeamGame& TagTeam() { return tagTeam; }
    DeathmatchGame& Deathmatch() { return deathmatch; }
    // Ends the program at the next update (the command-line match's last round).
    void RequestQuit() { quitRequested = true; }
    // The command-line match could not start (no level, no host, no join): the program ends
    // with a failure status.
    bool CommandLineFailed() const { return commandLineFailed; }
    void FailRun() { commandLineFailed = true; }
    // The command-line match: the match observer that plays the match the command line asks for.
    CommandLineMatch& CommandLine() { return *commandLine; }
    // For this run only: the match plays these rules and this mode, "settings.ini" keeps its own.
    void PlayForThisRun(int rounds, int minutes) { settings.PlayForThisRun(rounds, minutes); }
    void PlayModeForThisRun(GameMode* mode) { currentMode = mode; }
    int TimeLimit() const { return settings.TimeLimit(); }
    int RoundsPerMap() const { return settings.RoundsPerMap(); }
    bool AiCanWin() const override { return settings.AiCanWin(); }
    bool AiInStats() const { return settings.AiInStats(); }

    // The master-server client: the menu starts and stops its polling and fetches the internet
    // list through it.
    MasterServerClient& MasterServer() { return masterServer; }
    // Registers (or renews) the hosted game with the master server named in the settings:
    // the server name and the number of characters. Blocks for the request.
    void RenewMasterServerEntry();

    // Network roles: a server exists here (hosting), a client exists (joined), neither.
    static bool IsHosting() { return IsHostRole(); }
    static bool IsClient() { return IsClientRole(); }
    static bool IsNetworked() { return IsNetworkedRole(); }

    // The game's session (net object 0), registered with the server or client and made its
    // callback when a match starts on a networked peer.
    GameSession& Session() { return session; }
    void ConnectSession() { session.Connect(); }
    void DisconnectSession() { session.Disconnect(); }
    void SendChat(const std::string& text) { session.SendChat(text); }
    void SendLeave() { session.SendLeave(); }
    void SendTimeLeft() { session.SendTimeLeft(); }
    std::vector<int32_t> BoardCheck() const { return session.BoardCheck(); }
    bool ConnectionLost() const { return session.ConnectionLost(); }
    // Host: the round has ended and its board check waits for the clients' last words.
    bool BoardCheckHeld() const { return session.BoardCheckHeld(); }
    // The game's clock in milliseconds (a replay's own while one plays).
    unsigned Now() const;
    // The round ends at that time of the clock (the host's word on a joined client).
    void SetRoundEndTime(int time) { roundEndTime = time; }
    GameSettings& Preferences() { return settings; }
    // The match recorder and player; null before Init.
    ReplaySession* Replay() { return replay.get(); }

    // The match's table (header first) as the results page and the Tab overlay show it.
    std::vector<std::vector<std::string>> ScoreTable();
    // Tab is held during a match.
    bool ScoreboardShown() const;

    // One frame of the menu while a request waits (a join, a LAN search, the master server):
    // events pumped, pointer and page updated, everything drawn, F1 served. Escape or closing the
    // window gives the wait up (a close is then handled by the next update). At most one frame
    // every 15 ms; false once the menu has given up.
    bool KeepMenuAlive();

    // The camera's view for a window of that size: a window wider than 4:3 sees more to the
    // sides at the same vertical angle, a narrower one the same width of board under a larger
    // vertical angle, so the board is never stretched and never cut off.
    static void ViewForWindow(int width, int height, float baseFov, float& fov, float& aspect);

protected:
    void BeforePass() override;

private:
    void RunPendingCommand();
    // The session's update, then what its handlers recorded (a map, a command) applied between
    // messages, in the order they came, until the messages of this frame are through.
    void UpdateSession();
    void ApplyArrivals();
    void ApplyArrivedCommand();
    // A joined client's round start waits for the host's board; true while it waits. Waiting
    // too long leaves the match.
    bool AwaitingMap();
    // The steps between a round's end and its results page.
    void WindDown();
    static constexpr int kMapWaitMs = 20000;
    // The hosted game's renewal every ten minutes (the first on the match's first frame).
    void PingMasterServer(unsigned now);
    // The frame's step: Step, then the HUD and the camera follow a step that ran.
    void StepAndShow(bool simulate);
    bool RoundClockRunning() const;
    // The camera's projection follows the window's shape (once per size change).
    void FitViewToWindow();
    void RegisterModes();
    void SelectStoredMode();
    // Init's headless branch: no window, device, sound or input devices.
    void InitWithoutWindow();
    // The characters' debug lines through the game camera.
    void DrawCharacterDebug();
    bool InitWindow();
    // The player's figure with a controller (owned by the figure's game entry).
    ZarnokCharacter* AddPlayer(ZarnokController* controller, int colour, int number, bool local);
    // Loads the next level of the rotation when the current one has had its rounds; false when
    // no level of the rotation loads.
    bool AdvanceRotation();
    // Takes the bombs, effects, pickups and figures off the board's tiles and deletes the bombs
    // and effects: done before a board is replaced, so nothing of it outlives its tiles.
    void ClearBoardActors();
    // Ends the match when the rotation has no level left that loads.
    void EndForWantOfALevel();
    // The menu's parts of the frame (ZarnokGame_menu.cpp).
    void InitMenu();
    void LeaveLostConnection();
    void CloseThroughMenu();
    // The menu's update while a page is shown, else play; false when the program should end.
    bool UpdateMenuOrPlay();
    void StepChat();
    // The scene (and the chat over it) is drawn in play, behind the pause and results pages.
    bool SceneVisible() const;

    // The match observer's part of the frame: its step, then a lost host reported to it.
    void StepObserver();

    friend class ReplaySession;

    MatchOptions options;
    std::unique_ptr<ReplaySession> replay;
    std::unique_ptr<CommandLineMatch> commandLine;
    MatchObserver& observer;
    bool commandLineFailed = false;
    ZarnokTagTeamGame tagTeam;
    DeathmatchGame deathmatch;
    Array<std::string> mapList;
    int mapIndex = 0;
    bool quitRequested = false;
    // The simulated clock of a fast run, in 1/30000 s; advanced 1000 per pass.
    int64_t fastClock = 0;

    int pendingCommand = CommandNone;
    std::unique_ptr<Vantor::RenderWindow> window;
    Menu menu;
    std::unique_ptr<MenuHost> menuHost;
    GameSettings settings;
    CameraShake shake;
    MatchHud hud;
    // The clock reading of the last step.
    unsigned stepTime = 0;
    bool debugCamera = false;
    bool debugActors = false;
    bool debugFps = false;
    int nextMasterPing = 0;
    MasterServerClient masterServer;
    std::string programPath;
    int roundsLeft = 0;
    int roundEndTime = 0;
    int lastUpdateTime = 0;
    int nextChatScroll = -1;
    bool debugCharacters = false;
    unsigned lastWaitFrame = 0;
    int fittedWidth = 0;
    int fittedHeight = 0;
    GameSession session;
    // When a joined client began waiting for the host's board (-1: not waiting).
    int mapWaitStart = -1;
    // Set while a command from the host is applied.
    bool applyingHostCommand = false;
    bool freezeFigures = false;
};
