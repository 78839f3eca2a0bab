#pragma once
#include "game/gui/MenuHost.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class ZarnokGame;

// The menu's view of the running game: forwards to ZarnokGame, the tile environment, the input
// system, the render device and the network services. Main thread only. Hosting and joining
// create and destroy the process-wide NetServer and NetClient here.
class ZarnokMenuHost : public MenuHost
{
public:
    explicit ZarnokMenuHost(ZarnokGame& game) : game(game) {}
    ~ZarnokMenuHost() override;

    IniFile& Settings() override;
    int RoundsPerMap() const override;
    int TimeLimit() const override;
    bool AiCanWin() const override;
    bool AiInStats() const override;
    void SetRoundsPerMap(int rounds) override;
    void SetTimeLimit(int minutes) override;
    void SetAiCanWin(bool on) override;
    void SetAiInStats(bool on) override;
    void SetServerName(const std::string& name) override;
    void SetClientName(const std::string& name) override;

    int ModeCount() const override;
    std::string ModeName(int index) const override;
    int CurrentMode() const override;
    void SelectMode(int index) override;

    void StartMatch() override;
    void NextRound(bool fromNetwork) override;
    void RequestResume(bool fromNetwork) override;
    void EndMatch() override;
    bool LoadLevel(const std::string& name) override;
    void AddKeyboardPlayer(int colour, bool rightHalf, int number) override;
    void AddJoystickPlayer(int colour, int joystick, int number) override;
    void AddComputerPlayer(int colour, int number) override;
    void AddSkilledComputerPlayer(int colour, int number) override;
    int CharacterCount() const override;
    std::string ResultsText() override;
    std::vector<std::vector<std::string>> ScoreTable() override;
    std::string SaveReplay() override;

    int JoystickCount() const override;
    bool DisplayModeSupported(int width, int height, int bits) const override;
    void SetClearColour(float r, float g, float b, float a) override;

    bool IsHosting() const override;
    bool IsClient() const override;
    void SendLeave() override;
    void SendChat(const std::string& text) override;
    bool Host(const std::string& serverName) override;
    void ProbeReachability() override;
    std::string Reachability() override;
    bool Join(const std::string& address) override;
    void CloseNetwork() override;
    void RegisterWithMaster(const std::string& serverName, int players) override;
    void LeaveMaster() override;
    void RequestJoin(const std::string& address) override;
    void SearchLan(Array<Vantor::ServerInfo>& found) override;
    bool ListServers(Array<Vantor::ServerInfo>& found) override;

private:
    void WhileWindowLives(const std::function<void()>& request);
    void FinishProbe();

    ZarnokGame& game;
    // The reachability question, on a thread of its own: it holds the game port for up to a few
    // seconds, so the server starts only after it.
    std::thread probe;
    std::mutex probeMutex;
    std::string reachability;
};
