#pragma once
#include "engine/net/NetworkBase.h"

#include <string>
#include <vector>

// What the command line asks for. The first argument, when it does not begin with "--", names
// the data directory (the frame reads it); everything else is an option "--name value" or
// "--name=value". A level or a player slot on the command line starts a match without the menu.
struct MatchOptions
{
    static constexpr int kSlotCount = 6;
    // Minutes a round lasts at most (its end is kept in int milliseconds).
    static constexpr int kMaxTimeLimit = 1000;

    bool headless = false;
    bool fast = false;
    // A match was asked for (a level or a slot was given).
    bool startMatch = false;
    // Empty: the first level of the rotation.
    std::string level;
    // The level rotation, in order; empty: every level found in "data/levels/".
    std::vector<std::string> levels;
    // Empty: the stored game mode.
    std::string mode;
    // Control names per slot, "None" when not given.
    std::string slots[kSlotCount] = {"None", "None", "None", "None", "None", "None"};
    // -1: the stored setting.
    int roundsPerMap = -1;
    int timeLimit = -1;
    // End the program after this many rounds (0: never).
    int quitAfter = 0;
    // Network play: host (a dedicated host when no slot is given), or join an address.
    bool host = false;
    std::string serverName = "Zarnok";
    std::string join;
    // A host starts the match once this many clients have joined (0: at once).
    int waitFor = 0;
    int port = Vantor::NetworkBase::kDefaultHostPort;
    int clientPort = Vantor::NetworkBase::kDefaultClientPort;
    bool seeded = false;
    unsigned seed = 0;
    // Recordings: where this match's goes (empty: a new file in "replays/"), none at all, or a
    // recording to play instead of a match.
    std::string record;
    bool noRecord = false;
    std::string replay;
    // A replay runs as fast as it can up to this step and waits there, paused (0: from the start
    // at real speed).
    int pauseAt = 0;

    // Reads argv. Unknown options and bad values are logged and skipped; the rest still counts.
    // Returns the number of problems logged.
    int Parse(int argc, char** argv);

    // What the command line asks before anything starts: --help wins, then an unknown option
    // (named in `unknown`), then --version; Run when none of them.
    enum class Early
    {
        Run,
        Help,
        Version,
        Unknown
    };
    static Early ReadEarly(int argc, char** argv, std::string& unknown);
    // Whether "--name" is an option of Parse.
    static bool IsKnown(const std::string& name);
    // The options as --help prints them.
    static const char* Usage();
};
