// The master-server program's request handling with any request: a first line with the
// method, a second with the target, then "name=value" argument lines; the first four bytes are
// the requester's address. Every request gets a known status, and every listing the program
// gives out parses line by line in the game's client.
#include "game/net/MasterServerReply.h"
#include "server/MasterService.h"
#include "server/MasterStore.h"
#include "server/SqliteDatabase.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    SqliteDatabase db;
    std::string error;
    if (!db.Open(":memory:", error))
        return 0;
    MasterStore store(db);
    if (!store.Prepare(error))
        std::abort();
    int64_t now = 1000000;
    MasterService::Config config;
    config.ratePerMinute = 30;
    config.rateBurst = 5;
    MasterService service(
        store, config, [&] { return now; }, [](const std::string&) {});
    // Probes go nowhere: the fuzzer's addresses are made up.
    service.SetDatagramSender([](const std::string&, uint16_t, const std::string&) { return true; });

    char from[32];
    std::snprintf(from, sizeof from, "%u.%u.%u.%u", data[0], data[1], data[2], data[3]);
    std::string text(reinterpret_cast<const char*>(data + 4), size - 4);
    // Several requests per input, separated by a blank line, so sequences (add then get) occur.
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find("\n\n", start);
        std::string chunk = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::istringstream in(chunk);
        MasterService::Request request;
        request.clientAddress = from;
        std::getline(in, request.method);
        std::getline(in, request.target);
        std::string arg;
        while (std::getline(in, arg))
        {
            size_t eq = arg.find('=');
            request.args.emplace(arg.substr(0, eq), eq == std::string::npos ? "" : arg.substr(eq + 1));
        }
        MasterService::Response r = service.Handle(request);
        static const int known[] = {200, 400, 403, 404, 405, 429, 503};
        bool ok = false;
        for (int k : known)
            ok = ok || r.status == k;
        if (!ok)
            std::abort();
        auto op = request.args.find("operation");
        if (r.status == 200 && op != request.args.end() && op->second == "get" &&
            MasterService::PathOf(request.target).find("server.php") != std::string::npos)
        {
            std::istringstream lines(r.body);
            std::string line;
            while (std::getline(lines, line))
            {
                int id = 0;
                Vantor::ServerInfo info;
                if (std::sscanf(line.c_str(), "%*s %*d %d", &id) != 1 ||
                    !MasterServerReply::ParseListing(line, id, info))
                    std::abort();
            }
        }
        now += 500;
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    return 0;
}
