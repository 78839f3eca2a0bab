#pragma once
#include "core/IniFile.h"

#include <string>

// The window as "settings.ini" asks for it (the working values of start-up).
struct VideoSettings
{
    int width = 1024;
    int height = 768;
    bool fullscreen = true;
    int antialiasing = 2;
};

// What the debug section switches on.
struct DebugSettings
{
    bool actors = false;
    bool fps = false;
    bool camera = false;
    bool character = false;
};

// "settings.ini": the document as it stands (what the menu and the services read and write) and
// the match rules and names the game works with. A setter stores into the document and the
// working value; the run-only calls change the working value alone, so the file keeps its own.
// The file's format is IniFile's, entries in the order they were first written. Main thread only.
class GameSettings
{
public:
    // Loads the file (or the given one) into the document and reads the start-up values; a
    // document without sections gets the first-run defaults, written in their fixed order.
    // Values a window or a round cannot have are replaced, with a log line.
    VideoSettings Read(const std::string& path = "settings.ini");
    bool Save(const std::string& path = "settings.ini") { return ini.Save(path); }

    IniFile& Ini() { return ini; }
    const IniFile& Ini() const { return ini; }

    int RoundsPerMap() const { return roundsPerMap; }
    int TimeLimit() const { return timeLimit; }
    bool AiCanWin() const { return aiCanWin; }
    bool AiInStats() const { return aiInStats; }
    const std::string& ServerName() const { return serverName; }
    const std::string& ClientName() const { return clientName; }

    void SetRoundsPerMap(int value);
    void SetTimeLimit(int value);
    void SetAiCanWin(bool value);
    void SetAiInStats(bool value);
    void SetServerName(const std::string& name);
    void SetClientName(const std::string& name);

    // For this run only (the command line, a replay): the file keeps its own values.
    void PlayForThisRun(int rounds, int minutes);
    void PlayForThisRun(int rounds, int minutes, bool aiWins, bool aiCounted);
    void UseServerName(const std::string& name) { serverName = name; }

    // The name of the game mode last chosen (empty when none was), and storing a new one.
    std::string StoredMode() const { return ini.GetString("gameoptions", "gameMode"); }
    void StoreMode(const std::string& name) { ini.SetString("gameoptions", "gameMode", name); }
    // The window could not be full screen: the next starts ask for none either.
    void StoreWindowed() { ini.SetBool("video", "fullscreen", false); }
    DebugSettings Debug() const;
    // "skilledAiLevel" of [gameoptions] as the file has it (atoi: 0 when missing, which the
    // skilled controller takes as its weakest level).
    int SkilledAiLevel() const;
    // "aiTakesDroppedSeat" of [network]: on unless switched off (a missing key keeps the seat).
    bool AiTakesDroppedSeat() const;
    // The control stored for a player slot of the menu ("players" section); empty when none.
    std::string PlayerControl(int slot) const { return ini.GetString("players", std::to_string(slot)); }

private:
    IniFile ini;
    int roundsPerMap = 0;
    int timeLimit = 0;
    bool aiCanWin = false;
    bool aiInStats = false;
    std::string serverName;
    std::string clientName;
};
