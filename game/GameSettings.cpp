/*
 * Loads the game's settings from an ini file, repairs the values that cannot be used and answers
 * later questions about them. Read comes first: it fills the ini object and the members, and hands
 * the video values back to the caller. The setters change a member and its ini entry together,
 * while PlayForThisRun changes the members alone. The debug switches, the skilled computer
 * player's level and the dropped seat option have no member here and are looked up in the ini
 * object at each call.
 */
#include "game/GameSettings.h"

#include "core/Log.h"
#include "game/actors/SkilledAIController.h"

#include <algorithm>
#include <cstdlib>

namespace
{
// Largest window side accepted from the settings.
const int maxWindowSide = 16384;
// A round's end is now + timeLimit minutes in int milliseconds: keep both far from overflow.
const int maxGameOption = 1000;
} // namespace

VideoSettings GameSettings::Read(const std::string& path)
{
    VideoSettings video;
    ini.Load(path);
    if (ini.HasSections())
    {
        ini.GetInt("video", "width", video.width);
        ini.GetInt("video", "height", video.height);
        ini.GetBool("video", "fullscreen", video.fullscreen);
        ini.GetInt("video", "antialiasing", video.antialiasing);
        ini.GetInt("gameoptions", "roundsPerMap", roundsPerMap);
        ini.GetInt("gameoptions", "timeLimit", timeLimit);
        ini.GetBool("gameoptions", "aiCanWin", aiCanWin);
        ini.GetBool("gameoptions", "aiInStats", aiInStats);
        serverName = ini.GetString("network", "servername");
        clientName = ini.GetString("network", "clientname");
    }
    else
    {
        // With no sections loaded, the defaults are put into the ini object as well. The game
        // options and names go through their setters, so member and entry start out equal.
        ini.SetInt("network", "resendtime", 10);
        ini.SetInt("network", "resendpacketcount", 3);
        ini.SetInt("video", "width", video.width);
        ini.SetInt("video", "height", video.height);
        ini.SetBool("video", "fullscreen", video.fullscreen);
        ini.SetInt("video", "antialiasing", video.antialiasing);
        SetServerName("Unnamed");
        SetClientName("Unnamed");
        SetRoundsPerMap(3);
        SetTimeLimit(10);
        SetAiCanWin(true);
        SetAiInStats(true);
    }

    // A file that lacks a size (or holds garbage) would ask for a window nobody can have.
    VideoSettings defaults;
    // Width and height stand or fall together: 1920x0 gives up the 1920 too, since half of a size
    // joined to a default could make an odd shape. A side of exactly 16384 still passes. Only the
    // returned values are replaced, not the ini entries.
    if (video.width <= 0 || video.width > maxWindowSide || video.height <= 0 || video.height > maxWindowSide)
    {
        WriteLog("Video size %ix%i in %s is not usable; using %ix%i\n", video.width, video.height,
                 path.c_str(), defaults.width, defaults.height);
        video.width = defaults.width;
        video.height = defaults.height;
    }
    // Above 16 the window's halving cascade finds what the display offers.
    if (video.antialiasing < 0)
    {
        WriteLog("Antialiasing %i in %s is not usable; using 0\n", video.antialiasing, path.c_str());
        video.antialiasing = 0;
    }
    // Zero is let through. At the upper limit, 1000 minutes are 60,000,000 ms, far below the
    // 2,147,483,647 an int holds.
    if (timeLimit < 0 || timeLimit > maxGameOption)
    {
        // The nearer limit is taken: -5 becomes 0 and 5000 becomes 1000. The log line has to come
        // before the setter, which overwrites the value it reports; the setter also corrects the
        // ini entry.
        int sane = timeLimit < 0 ? 0 : maxGameOption;
        WriteLog("timeLimit %i in %s is not usable; using %i\n", timeLimit, path.c_str(), sane);
        SetTimeLimit(sane);
    }
    if (roundsPerMap < 0 || roundsPerMap > maxGameOption)
    {
        int sane = roundsPerMap < 0 ? 0 : maxGameOption;
        WriteLog("roundsPerMap %i in %s is not usable; using %i\n", roundsPerMap, path.c_str(), sane);
        SetRoundsPerMap(sane);
    }
    return video;
}

void GameSettings::SetRoundsPerMap(int value)
{
    roundsPerMap = value;
    ini.SetInt("gameoptions", "roundsPerMap", value);
}

void GameSettings::SetTimeLimit(int value)
{
    timeLimit = value;
    ini.SetInt("gameoptions", "timeLimit", value);
}

void GameSettings::SetAiCanWin(bool value)
{
    aiCanWin = value;
    ini.SetBool("gameoptions", "aiCanWin", value);
}

void GameSettings::SetAiInStats(bool value)
{
    aiInStats = value;
    ini.SetBool("gameoptions", "aiInStats", value);
}

void GameSettings::SetServerName(const std::string& name)
{
    serverName = name;
    ini.SetString("network", "servername", name);
}

void GameSettings::SetClientName(const std::string& name)
{
    clientName = name;
    ini.SetString("network", "clientname", name);
}

// The ini entries are left alone on purpose of the call: a value meant for one run must not
// replace the player's stored choice, as it would through SetRoundsPerMap and SetTimeLimit.
void GameSettings::PlayForThisRun(int rounds, int minutes)
{
    roundsPerMap = rounds;
    timeLimit = minutes;
}

void GameSettings::PlayForThisRun(int rounds, int minutes, bool aiWins, bool aiCounted)
{
    PlayForThisRun(rounds, minutes);
    aiCanWin = aiWins;
    aiInStats = aiCounted;
}

DebugSettings GameSettings::Debug() const
{
    // The struct's own defaults are the starting point, and the ini object is asked on every call,
    // so the answer follows what Read loaded last.
    DebugSettings debug;
    ini.GetBool("debug", "actors", debug.actors);
    ini.GetBool("debug", "fps", debug.fps);
    ini.GetBool("debug", "camera", debug.camera);
    ini.GetBool("debug", "character", debug.character);
    return debug;
}

int GameSettings::SkilledAiLevel() const
{
    // A file without the key (every first run writes none) or with no number there plays the
    // strongest level, as documented; atoi's 0 would have made it the weakest.
    const std::string text = ini.GetString("gameoptions", "skilledAiLevel");
    // strtol leaves end at the start of the text when it finds no number, which tells "abc" from a
    // real "0". Trailing characters are ignored, so "2x" counts as 2. end points into text, so
    // text has to outlive the check.
    char* end = nullptr;
    const long level = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || end == text.c_str())
        return SkilledAIController::kStrongest;
    // The clamp works on the long, before the cast: a number too big for int ends at the strongest
    // level instead of being cut to some other value.
    return static_cast<int>(
        std::clamp<long>(level, SkilledAIController::kWeakest, SkilledAIController::kStrongest));
}

bool GameSettings::AiTakesDroppedSeat() const
{
    std::string setting = ini.GetString("network", "aiTakesDroppedSeat");
    // Only these three exact spellings switch it off; anything else, "False" or "no" included,
    // leaves it on.
    return setting != "false" && setting != "FALSE" && setting != "0";
}
