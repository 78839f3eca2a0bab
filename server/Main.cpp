// zarnok_masterserver: the list of hosted Zarnok games on the internet, with the join requests
// that let hosts open a path through their NAT. See README.md for how to run it.
#include "server/HttpFrontend.h"
#include "server/MasterService.h"
#include "server/MasterStore.h"
#include "server/PostgresDatabase.h"
#include "server/SqliteDatabase.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The handler does nothing but set this flag, since little else is allowed inside a signal
// handler.
volatile std::sig_atomic_t stopSignal = 0;

void OnSignal(int)
{
    stopSignal = 1;
}

void Usage()
{
    std::printf("usage: zarnok_masterserver [options]\n"
                "  --port N              TCP port (80)\n"
                "  --bind ADDRESS        IPv4 address to listen on (0.0.0.0)\n"
                "  --prefix PATH         path prefix of the game's requests (zarnok/REVUdididAdovav)\n"
                "  --sqlite FILE         SQLite file of the list (zarnok-master.sqlite, in\n"
                "                        $STATE_DIRECTORY when that is set, else here)\n"
                "  --postgres CONNINFO   use PostgreSQL instead (a libpq connection string)\n"
                "  --expiry SECONDS      forget games not renewed for this long (900)\n"
                "  --max-name BYTES      longest game name kept (100)\n"
                "  --max-games N         games listed per address (8)\n"
                "  --max-joins N         clients waiting per host (32)\n"
                "  --rate N              requests per minute per address (120; 0: no limit)\n"
                "  --version             print the version and end\n");
}

// Accepts the text only when all of it is a number in range; `out` is untouched otherwise. Empty
// text and "80x" fail, and a number too large for long is clamped by strtol and then fails the
// upper bound given by the callers.
bool Number(const char* text, long low, long high, long& out)
{
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < low || v > high)
        return false;
    out = v;
    return true;
}

// Where the list lives unless --sqlite says: the state folder systemd made for the service, or
// the working directory.
std::string DefaultSqlitePath()
{
    const char* state = std::getenv("STATE_DIRECTORY");
    std::string dir = state ? state : "";
    // systemd lists several folders separated by colons when the unit names several.
    dir = dir.substr(0, dir.find(':'));
    // An unset and an empty variable both end here. "/var/lib/a:/var/lib/b" was cut to
    // "/var/lib/a", which gives "/var/lib/a/zarnok-master.sqlite".
    if (dir.empty())
        return "zarnok-master.sqlite";
    return dir + (dir.back() == '/' ? "" : "/") + "zarnok-master.sqlite";
}

// SQLite says only "unable to open database file" when the folder is missing.
bool FolderOfFileExists(const std::string& path, std::string& folder)
{
    // "games.db" gives ".", "/games.db" gives "/" and "data/games.db" gives "data". The folder is
    // returned even on failure, so that main can name it in its message.
    size_t slash = path.find_last_of('/');
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat st = {};
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
} // namespace

// Exits with 0 after --help, --version or a stop signal, 2 for a bad option and 1 when the
// database, the tables or the listener fail. The database, store, service and front end are
// declared in the order they depend on each other, so they are destroyed in reverse, with the
// front end first.
int main(int argc, char** argv)
{
    MasterService::Config config;
    std::string bindAddress = "0.0.0.0";
    long port = 80;
    std::string sqlitePath = DefaultSqlitePath();
    std::string postgres;
    for (int i = 1; i < argc; ++i)
    {
        std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        // Receives the number of the options below. When Number fails inside a condition, that
        // branch is not taken, no later name matches, and the final else reports the option.
        long n = 0;
        // Starts as "a value follows". --help and --version are tested before it matters; any
        // other option in last place falls through the empty branch to the error below.
        bool ok = value != nullptr;
        if (arg == "--help" || arg == "-h")
        {
            Usage();
            return 0;
        }
        if (arg == "--version")
        {
            std::printf("zarnok_masterserver %s\n", ZARNOK_VERSION);
            return 0;
        }
        else if (!ok)
        {
        }
        else if (arg == "--port")
            ok = Number(value, 0, 65535, port);
        else if (arg == "--bind")
            bindAddress = value;
        else if (arg == "--prefix")
            config.pathPrefix = value;
        else if (arg == "--sqlite")
            sqlitePath = value;
        else if (arg == "--postgres")
            postgres = value;
        else if (arg == "--expiry" && (ok = Number(value, 1, 86400 * 30, n)))
            config.expiryMs = n * 1000;
        else if (arg == "--max-name" && (ok = Number(value, 1, 255, n)))
            config.maxNameBytes = static_cast<size_t>(n);
        else if (arg == "--max-games" && (ok = Number(value, 1, 1000, n)))
            config.maxGamesPerAddress = static_cast<int>(n);
        else if (arg == "--max-joins" && (ok = Number(value, 1, 10000, n)))
            config.maxJoinsPerHost = static_cast<int>(n);
        else if (arg == "--rate" && (ok = Number(value, 0, 1000000, n)))
        {
            config.ratePerMinute = static_cast<int>(n);
            // Keeps the burst from exceeding the allowance for a minute: with a burst of 40,
            // --rate 10 lowers it to 10 and --rate 200 leaves it at 40. Rate 0 means no limit and
            // leaves it alone too.
            config.rateBurst = n > 0 && n < config.rateBurst ? static_cast<int>(n) : config.rateBurst;
        }
        else
            ok = false;
        if (!ok)
        {
            std::fprintf(stderr, "zarnok_masterserver: bad option %s\n", arg.c_str());
            Usage();
            return 2;
        }
        // Skips the value just used; the loop's own step then moves to the next option.
        ++i;
    }

    std::unique_ptr<Database> db;
    std::string error;
    // PostgreSQL wins when both --postgres and --sqlite are given, whatever their order.
    if (!postgres.empty())
    {
        auto pg = std::make_unique<PostgresDatabase>();
        if (!pg->Open(postgres, error))
        {
            std::fprintf(stderr, "zarnok_masterserver: PostgreSQL: %s\n", error.c_str());
            return 1;
        }
        db = std::move(pg);
    }
    else
    {
        auto lite = std::make_unique<SqliteDatabase>();
        std::string folder;
        // ":memory:" is SQLite's name for a database without a file, so there is no folder to
        // check.
        if (sqlitePath != ":memory:" && !FolderOfFileExists(sqlitePath, folder))
        {
            std::fprintf(stderr, "zarnok_masterserver: SQLite %s: the folder %s does not exist\n",
                         sqlitePath.c_str(), folder.c_str());
            return 1;
        }
        if (!lite->Open(sqlitePath, error))
        {
            std::fprintf(stderr, "zarnok_masterserver: SQLite %s: %s\n", sqlitePath.c_str(), error.c_str());
            return 1;
        }
        db = std::move(lite);
    }
    MasterStore store(*db);
    // The tables must be ready before the front end starts, because requests can arrive as soon as
    // it listens.
    if (!store.Prepare(error))
    {
        std::fprintf(stderr, "zarnok_masterserver: cannot prepare the tables: %s\n", error.c_str());
        return 1;
    }
    MasterService service(store, config);
    HttpFrontend http;
    // The narrowing cast loses nothing: Number has limited the port to 0 to 65535.
    if (!http.Start(service, bindAddress, static_cast<uint16_t>(port), HttpFrontend::Limits(), error))
    {
        std::fprintf(stderr, "zarnok_masterserver: %s:%ld: %s\n", bindAddress.c_str(), port, error.c_str());
        return 1;
    }
    // Installed only after a successful start; until then these signals end the process in the
    // default way.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // Prints http.Port() and not the option, so --port 0 shows the port really in use.
    std::printf("zarnok_masterserver listening on %s:%u under /%s/ (%s)\n", bindAddress.c_str(), http.Port(),
                config.pathPrefix.c_str(), db->Kind());
    // Output to a pipe or file is buffered, and the line would otherwise stay unseen while the
    // program waits.
    std::fflush(stdout);
    while (!stopSignal)
        pause();
    // Stopped explicitly, though the destructor would do it too, so that the closing line is
    // printed after the last request has ended.
    http.Stop();
    std::printf("zarnok_masterserver stopped\n");
    return 0;
}
