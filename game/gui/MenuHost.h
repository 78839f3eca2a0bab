#pragma once
#include "core/Array.h"
#include "engine/net/ServerInfo.h"

#include <string>
#include <vector>

class IniFile;

// Everything the menu asks of the game around it: the settings document, the game options, the
// game modes, the match flow, player creation, the devices it offers choices for, and hosting,
// joining and the server lists. The game implements it; tests hand in their own. Main thread
// only. Operations that wait (searching the LAN, asking the master server, connecting) keep the
// window alive meanwhile: they pump its events and redraw the menu, whose status line says what
// is going on, and a join ends early once the menu's StillWaiting turns false.
class MenuHost
{
public:
    virtual ~MenuHost() = default;

    virtual IniFile& Settings() = 0;

    virtual int RoundsPerMap() const = 0;
    virtual int TimeLimit() const = 0;
    virtual bool AiCanWin() const = 0;
    virtual bool AiInStats() const = 0;
    virtual void SetRoundsPerMap(int rounds) = 0;
    virtual void SetTimeLimit(int minutes) = 0;
    virtual void SetAiCanWin(bool on) = 0;
    virtual void SetAiInStats(bool on) = 0;
    virtual void SetServerName(const std::string& name) = 0;
    virtual void SetClientName(const std::string& name) = 0;

    // The registered game modes in registration order; selecting one also stores its name.
    virtual int ModeCount() const = 0;
    virtual std::string ModeName(int index) const = 0;
    virtual int CurrentMode() const = 0;
    virtual void SelectMode(int index) = 0;

    virtual void StartMatch() = 0;
    virtual void NextRound(bool fromNetwork) = 0;
    virtual void RequestResume(bool fromNetwork) = 0;
    virtual void EndMatch() = 0;
    // "data/levels/" + name + ".ini" on the tile environment; false when it cannot be used.
    virtual bool LoadLevel(const std::string& name) = 0;
    // colour is the slot 0 ... 5, number the player number (-1: the next free one).
    virtual void AddKeyboardPlayer(int colour, bool rightHalf, int number) = 0;
    virtual void AddJoystickPlayer(int colour, int joystick, int number) = 0;
    virtual void AddComputerPlayer(int colour, int number) = 0;
    virtual void AddSkilledComputerPlayer(int colour, int number) = 0;
    virtual int CharacterCount() const = 0;
    // The results page's text for the round just played.
    virtual std::string ResultsText() = 0;
    // The match's table, a header row first (colour, name, control, wins, kills, in or out).
    virtual std::vector<std::vector<std::string>> ScoreTable() { return {}; }
    // Keeps a copy of the match's recording under a name of its own; the line saying where (or
    // why not) for the page to show.
    virtual std::string SaveReplay() { return std::string(); }

    virtual int JoystickCount() const = 0;
    virtual bool DisplayModeSupported(int width, int height, int bits) const = 0;
    virtual void SetClearColour(float r, float g, float b, float a) = 0;

    virtual bool IsHosting() const = 0;
    virtual bool IsClient() const = 0;
    // The leave message to every peer, before the server or client is closed.
    virtual void SendLeave() = 0;
    virtual void SendChat(const std::string& text) = 0;
    // Creates and starts the server under the name and starts answering punch-through requests.
    // False (with a log line) when it cannot be started.
    virtual bool Host(const std::string& serverName) = 0;
    // Starts asking, in the background, whether players on the internet can reach this machine's
    // game port; Reachability gives the line to show once the answer is in (empty until then,
    // and when there is no answer). Host waits for a question still open.
    virtual void ProbeReachability() {}
    virtual std::string Reachability() { return std::string(); }
    // Creates the client and connects to the address. False, with "Failed to connect" logged
    // and no client left behind, when that fails.
    virtual bool Join(const std::string& address) = 0;
    // Closes and destroys whichever of server and client exists.
    virtual void CloseNetwork() = 0;
    virtual void RegisterWithMaster(const std::string& serverName, int players) = 0;
    // Removes this game's entry from the master server and stops the punch-through polling.
    virtual void LeaveMaster() = 0;
    virtual void RequestJoin(const std::string& address) = 0;
    // Both replace the list's contents with what was found. ListServers is false when the master
    // server could not be reached.
    virtual void SearchLan(Array<Vantor::ServerInfo>& found) = 0;
    virtual bool ListServers(Array<Vantor::ServerInfo>& found) = 0;
};
