/*
 * Goes through argv in two separate passes: ReadEarly looks for help, version and unknown names
 * without touching a member or the log, and Parse fills the members and counts the problems. Both
 * step over a known option's value in the same way, guided by IsFlag, so in "--level --help" the
 * second word is a level name to both. A new match option has to be added to IsKnown, to Parse and
 * to the usage text, and to IsFlag as well when it takes no value.
 */
#include "game/MatchOptions.h"

#include "core/Log.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace
{
// A whole decimal number within [low, high].
bool ReadNumber(const std::string& text, long low, long high, long& out)
{
    // Empty text would pass the checks below: strtol gives 0 for it and leaves end on the
    // terminator.
    if (text.empty())
        return false;
    // strtol sets errno on overflow but does not clear it on success, so an older error would
    // otherwise fail a good number.
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    // end has to reach the terminator, so "12x" is refused as a whole instead of being read as 12.
    // out is left alone on failure.
    if (errno != 0 || *end != '\0' || value < low || value > high)
        return false;
    out = value;
    return true;
}

// Options that stand alone; every other one takes a value.
bool IsFlag(const std::string& name)
{
    // A flag missing from this list would swallow the argument after it as its value, in both
    // passes.
    return name == "headless" || name == "fast" || name == "host" || name == "no-record";
}

// "{host}" and "{client}" stand for the default ports, which Usage fills in.
const char* const usage =
    "Usage: zarnok [DATA_DIR] [OPTIONS]\n"
    "\n"
    "Without options the game starts on its menu. DATA_DIR (first, optional) names another data\n"
    "directory. Options starting a match without the menu take --name value or --name=value:\n"
    "\n"
    "  --level NAME            the level to start on (data/levels/NAME.ini)\n"
    "  --levels A,B,C          the level rotation (default: every level, sorted)\n"
    "  --mode NAME             Deathmatch or \"Tag Team\" (default: the stored game mode)\n"
    "  --slot1 ... --slot6 C   who plays colour 1-6: \"Left Keyboard\", \"Right Keyboard\",\n"
    "                          \"Joystick 0\" (...), AI or None\n"
    "  --rounds N              rounds per level before the rotation moves on\n"
    "  --time-limit MINUTES    length of a round (0: a round ends at once)\n"
    "  --quit-after N          end the program after N rounds\n"
    "  --headless              no window, no drawing, no sound, no input devices\n"
    "  --fast                  run the game steps back to back on a simulated clock\n"
    "  --seed N                seed the random numbers\n"
    "  --host                  host the match (UDP port {host}); without --slotN a dedicated host\n"
    "  --server-name NAME      the hosted game's name in LAN searches and on the master server\n"
    "  --wait-for N            a host starts once N clients (1-5) have joined\n"
    "  --join ADDRESS          join the host at ADDRESS\n"
    "  --port N                the host's port ({host})\n"
    "  --client-port N         a joining client's own port ({client})\n"
    "  --record FILE           record this match to FILE (default: a new file in replays/)\n"
    "  --no-record             do not record this match\n"
    "  --replay FILE           play a recorded match back (with --headless --fast: its results)\n"
    "  --pause-at STEP         a playback runs to game step STEP and waits there\n"
    "\n"
    "  --help                  this text\n"
    "  --version               the program's version\n";
} // namespace

const char* MatchOptions::Usage()
{
    // Built on the first call and kept static, so the pointer returned below stays valid for the
    // callers.
    static const std::string text = []
    {
        std::string t = usage;
        const std::pair<const char*, int> ports[] = {{"{host}", Vantor::NetworkBase::kDefaultHostPort},
                                                     {"{client}", Vantor::NetworkBase::kDefaultClientPort}};
        // Loops because "{host}" stands in the text more than once. The search goes on from the
        // spot just filled, where the digits cannot match a token again.
        for (const auto& [token, port] : ports)
            for (size_t at = t.find(token); at != std::string::npos; at = t.find(token, at))
                t.replace(at, std::strlen(token), std::to_string(port));
        return t;
    }();
    return text.c_str();
}

bool MatchOptions::IsKnown(const std::string& name)
{
    static const char* const names[] = {"headless",    "fast",      "host",        "level",      "levels",
                                        "mode",        "join",      "server-name", "wait-for",   "port",
                                        "client-port", "rounds",    "time-limit",  "quit-after", "seed",
                                        "record",      "no-record", "replay",      "pause-at"};
    for (const char* known : names)
        if (name == known)
            return true;
    // With kSlotCount at 6 the last character must lie from '1' to '6': "slot0" and "slot7" fail
    // on the digit, "slot10" on the length.
    return name.size() == 5 && name.compare(0, 4, "slot") == 0 && name[4] >= '1' &&
           name[4] < '1' + kSlotCount;
}

MatchOptions::Early MatchOptions::ReadEarly(int argc, char** argv, std::string& unknown)
{
    Early found = Early::Run;
    for (int i = 1; i < argc; ++i)
    {
        if (!argv[i] || std::strncmp(argv[i], "--", 2) != 0)
            continue;
        std::string name = argv[i] + 2;
        // Without an '=' find gives npos, and substr then keeps the whole name.
        name = name.substr(0, name.find('='));
        if (name == "help")
            return Early::Help;
        // Does not end the loop, because a --help or an unknown option further on outranks it; an
        // unknown option found earlier stays.
        if (name == "version")
            found = found == Early::Run ? Early::Version : found;
        else if (!IsKnown(name))
        {
            // Keeps the first unknown argument as it was typed: "--foo --bar=1" reports "--foo".
            if (found == Early::Run || found == Early::Version)
                unknown = argv[i];
            found = Early::Unknown;
        }
        else if (!IsFlag(name) && std::strchr(argv[i], '=') == nullptr)
            ++i; // its value, which may itself start with "--"
    }
    return found;
}

// Assigns over the members' defaults, so an option that is absent or refused leaves its default
// standing, and a later option replaces the value of an earlier one with the same name.
int MatchOptions::Parse(int argc, char** argv)
{
    int problems = 0;
    for (int i = 1; i < argc; ++i)
    {
        if (!argv[i])
            continue;
        std::string arg = argv[i];
        if (arg.compare(0, 2, "--") != 0)
        {
            // The data directory may only come first; anything else loose is a mistake.
            if (i != 1)
            {
                WriteLog("Command line: \"%s\" is not an option; ignored\n", arg.c_str());
                ++problems;
            }
            continue;
        }
        std::string name = arg.substr(2);
        std::string value;
        // Kept apart from the text, so that "--record=" counts as an empty value and does not take
        // the next argument.
        bool hasValue = false;
        // Splits at the first '=', so the value may hold more of them: "--record=a=b" gives "a=b".
        size_t equals = name.find('=');
        if (equals != std::string::npos)
        {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            hasValue = true;
        }
        // A further flag needs its own branch in the choice of member below, as whatever name is
        // left over there sets host.
        if (IsFlag(name))
        {
            if (hasValue)
            {
                WriteLog("Command line: --%s takes no value; ignored\n", name.c_str());
                ++problems;
                continue;
            }
            (name == "headless"    ? headless
             : name == "fast"      ? fast
             : name == "no-record" ? noRecord
                                   : host) = true;
            startMatch = startMatch || name == "host";
            continue;
        }
        if (!hasValue)
        {
            if (i + 1 >= argc || !argv[i + 1])
            {
                WriteLog("Command line: --%s needs a value; ignored\n", name.c_str());
                ++problems;
                continue;
            }
            // Taken whatever it looks like, even with a leading "--", and i moves on so the loop
            // does not read it again as an option.
            value = argv[++i];
        }

        // The numeric options test their range in the branch condition itself, so a bad value
        // falls through to the last else and leaves the member as it was.
        long number = 0;
        if (name == "level")
        {
            level = value;
            startMatch = true;
        }
        else if (name == "levels")
        {
            levels.clear();
            size_t start = 0;
            // Empty pieces are dropped: "A,,B" pushes "A" at start 0, nothing at 2 and "B" at 3,
            // then start becomes 5 and the loop ends.
            while (start <= value.size())
            {
                size_t comma = value.find(',', start);
                if (comma == std::string::npos)
                    comma = value.size();
                if (comma > start)
                    levels.push_back(value.substr(start, comma - start));
                start = comma + 1;
            }
            startMatch = true;
        }
        else if (name == "record")
        {
            record = value;
        }
        else if (name == "replay")
        {
            // Played without the menu, as a command-line match is.
            replay = value;
            startMatch = true;
        }
        else if (name == "mode")
        {
            mode = value;
        }
        else if (name.size() == 5 && name.compare(0, 4, "slot") == 0 && name[4] >= '1' &&
                 name[4] < '1' + kSlotCount)
        {
            // The digit's distance from '1' is the index, so --slot1 fills slots[0] and --slot6
            // fills slots[5].
            slots[name[4] - '1'] = value;
            startMatch = true;
        }
        else if (name == "join")
        {
            join = value;
            startMatch = true;
        }
        else if (name == "server-name")
        {
            serverName = value;
        }
        else if (name == "wait-for" && ReadNumber(value, 0, 5, number))
        {
            waitFor = static_cast<int>(number);
        }
        else if (name == "port" && ReadNumber(value, 1, 65535, number))
        {
            port = static_cast<int>(number);
        }
        else if (name == "client-port" && ReadNumber(value, 1, 65535, number))
        {
            clientPort = static_cast<int>(number);
        }
        else if (name == "rounds" && ReadNumber(value, 1, 1000000, number))
        {
            roundsPerMap = static_cast<int>(number);
        }
        else if (name == "time-limit" && ReadNumber(value, 0, kMaxTimeLimit, number))
        {
            timeLimit = static_cast<int>(number);
        }
        else if (name == "quit-after" && ReadNumber(value, 0, INT_MAX, number))
        {
            quitAfter = static_cast<int>(number);
        }
        else if (name == "pause-at" && ReadNumber(value, 1, INT_MAX, number))
        {
            pauseAt = static_cast<int>(number);
        }
        else if (name == "seed" && ReadNumber(value, 0, UINT_MAX, number))
        {
            // A seed of 0 is accepted, so a flag of its own has to tell it from no seed given.
            seeded = true;
            seed = static_cast<unsigned>(number);
        }
        else
        {
            // These names get here just when ReadNumber refused their value, so a new numeric
            // option must be listed too or its bad values are logged as an unknown option.
            bool known = name == "wait-for" || name == "port" || name == "client-port" || name == "rounds" ||
                         name == "time-limit" || name == "quit-after" || name == "seed" || name == "pause-at";
            WriteLog(known ? "Command line: --%s %s is not a usable value; ignored\n"
                           : "Command line: unknown option --%s (%s); ignored\n",
                     name.c_str(), value.c_str());
            ++problems;
        }
    }
    return problems;
}
