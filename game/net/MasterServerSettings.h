#pragma once
#include <cstdint>
#include <string>

class IniFile;

// Where the master server is: host, path prefix and port, each a "network" key of
// "settings.ini" ("masterserver", "masterserverpath", "masterserverport"); a missing or empty
// key takes the default. The game id is the system's and not a setting.
struct MasterServerSettings
{
    static constexpr const char* kDefaultHost = "localhost";
    static constexpr const char* kDefaultPathPrefix = "zarnok/REVUdididAdovav";
    static constexpr int kDefaultPort = 80;
    static constexpr int32_t kGameId = 99;

    std::string host = kDefaultHost;
    std::string pathPrefix = kDefaultPathPrefix;
    int port = kDefaultPort;
    int32_t gameId = kGameId;

    // A port outside 1-65535 is logged and replaced by the default.
    static MasterServerSettings Read(const IniFile& settings);
};
