#pragma once
#include "core/IniFile.h"
#include "core/Singleton.h"
#include "engine/math/Vector3.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderWindow.h"
#include "game/GameMgr.h"
#include "game/gui/Menu.h"
#include "game/gui/MenuHost.h"

#include <memory>
#include <string>

// The window as "settings.ini" asks for it (the working values of start-up).
struct VideoSettings
{
    int width = 1024;
    int height = 768;
    bool fullscreen = true;
    int antialiasing = 2;
};

// The game singleton: owns the services and the window, runs the update and render passes and
// the match flow. Main thread only.
class ZarnokGame : public GameMgr<ZarnokGame>, public Vantor::Singleton<ZarnokGame>
{
public:
    ZarnokGame() = default;
    ~ZarnokGame() override = default;

    // False only when no window could be created; the program then ends with an error status.
    bool Init(int argc, char** argv) override;
    void Shutdown() override;
    void SetDataPath(const std::string& path) override;
    bool Update() override;
    void Tick() override {}
    void Render() override;

    void StartMatch() override;
    void StartRound() override;
    void Pause() override;
    void Resume() override;
    void EndMatch() override;
    void ShowResults() override;

    virtual void RequestEndMatch();
    virtual void NextRound(bool fromNetwork);
    virtual void RequestResume(bool fromNetwork);
    virtual void RoundOver();
    virtual void Step(bool simulate);

    // Each stores into the settings document and into the field.
    void SetAiCanWin(bool value);
    void SetRoundsPerMap(int value);
    void SetTimeLimit(int value);
    void SetAiInStats(bool value);
    void SetServerName(const std::string& name);
    void SetClientName(const std::string& name);
    const std::string& GetServerName() const { return serverName; }
    const std::string& GetClientName() const { return clientName; }

    void ShakeCamera(float magnitude, int frames);

    // The front end: pages, chat entry line and chat log.
    Menu& GetMenu() { return menu; }

    // Loads "settings.ini" (or the given file) into the document and reads the start-up values;
    // a document without sections gets the first-run defaults, written in their fixed order.
    // Video values a window cannot have are replaced by the defaults, with a log line.
    VideoSettings ReadSettings(const std::string& path = "settings.ini");

    // The round clock's text for milliseconds left: "mm:ss".
    static std::string FormatRoundClock(int millisecondsLeft);

    IniFile& Settings() { return settings; }
    Vantor::RenderWindow* Window() { return window.get(); }
    // The game camera, held by the scene; null before Init has created the scene.
    Vantor::Camera* GetCamera();
    int PendingCommand() const { return pendingCommand; }
    int TimeLimit() const { return timeLimit; }
    int RoundsPerMap() const { return roundsPerMap; }
    bool AiCanWin() const { return aiCanWin; }
    bool AiInStats() const { return aiInStats; }

private:
    // Network roles; offline until the network services exist.
    bool IsHosting() const { return false; }
    bool IsClient() const { return false; }
    bool IsNetworked() const { return IsHosting() || IsClient(); }
    unsigned Now() const;
    void RunPendingCommand();
    void UpdateCameraShake();
    // The menu's parts of the frame (ZarnokGame_menu.cpp).
    void InitMenu();
    void LeaveLostConnection();
    void CloseThroughMenu();
    // False when the program should end.
    bool UpdateMenuOrPlay();
    void StepChat();
    void RenderChatAndMenu();

    int pendingCommand = CommandNone;
    int timeLimit = 0;
    int roundsPerMap = 0;
    bool aiInStats = false;
    bool aiCanWin = false;
    std::unique_ptr<Vantor::RenderWindow> window;
    Menu menu;
    std::unique_ptr<MenuHost> menuHost;
    IniFile settings;
    int shakeFrames = 0;
    float shakeMagnitude = 0.0f;
    Vantor::Vector3 shakeOffset;
    bool debugCamera = false;
    bool debugActors = false;
    bool debugFps = false;
    bool connectionLost = false;
    std::string serverName;
    std::string clientName;
    int nextMasterPing = 0;
    std::string programPath;
    int roundsLeft = 0;
    int roundEndTime = 0;
    int lastUpdateTime = 0;
    int nextChatScroll = -1;
    bool debugCharacters = false;
};
