#include "game/MatchOptions.h"

#include "core/Log.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace
{
// A whole decimal number within [low, high].
bool ReadNumber(const std::string& text, long low, long high, long& out)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < low || value > high)
        return false;
    out = value;
    return true;
}

// Options that stand alone; every other one takes a value.
bool IsFlag(const std::string& name)
{
    return name == "headless" || name == "fast" || name == "host";
}
} // namespace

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
        bool hasValue = false;
        size_t equals = name.find('=');
        if (equals != std::string::npos)
        {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            hasValue = true;
        }
        if (IsFlag(name))
        {
            if (hasValue)
            {
                WriteLog("Command line: --%s takes no value; ignored\n", name.c_str());
                ++problems;
                continue;
            }
            (name == "headless" ? headless : name == "fast" ? fast : host) = true;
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
            value = argv[++i];
        }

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
        else if (name == "mode")
        {
            mode = value;
        }
        else if (name.size() == 5 && name.compare(0, 4, "slot") == 0 && name[4] >= '1' &&
                 name[4] < '1' + kSlotCount)
        {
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
        else if (name == "seed" && ReadNumber(value, 0, UINT_MAX, number))
        {
            seeded = true;
            seed = static_cast<unsigned>(number);
        }
        else
        {
            bool known = name == "wait-for" || name == "port" || name == "client-port" || name == "rounds" || name == "time-limit" || name == "quit-after" || name == "seed";
            WriteLog(known ? "Command line: --%s %s is not a usable value; ignored\n"
                           : "Command line: unknown option --%s (%s); ignored\n",
                     name.c_str(), value.c_str());
            ++problems;
        }
    }
    return problems;
}
