/*
 * Builds the master server settings from the defaults, replacing those for which the ini file
 * holds a usable value.
 */
#include "game/net/MasterServerSettings.h"

#include "core/IniFile.h"
#include "core/Log.h"

MasterServerSettings MasterServerSettings::Read(const IniFile& settings)
{
    MasterServerSettings s;
    std::string host = settings.GetString("network", "masterserver");
    if (!host.empty())
        s.host = host;
    std::string prefix = settings.GetString("network", "masterserverpath");
    if (!prefix.empty())
        s.pathPrefix = prefix;
    // The text is looked at first so that a missing key keeps the default port without a log line.
    if (!settings.GetString("network", "masterserverport").empty())
    {
        int port = 0;
        settings.GetInt("network", "masterserverport", port);
        if (port >= 1 && port <= 65535)
            s.port = port;
        else
            WriteLog("Master server port %s is not a port; using %d\n",
                     settings.GetString("network", "masterserverport").c_str(), kDefaultPort);
    }
    return s;
}
