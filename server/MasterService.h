#pragma once
#include "server/MasterStore.h"
#include "server/RateLimiter.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

// What the program answers, independent of the HTTP library: the game's five requests under
// the path prefix (server.php with operation add, remove or get; client.php with join or get),
// the reachability probe (server.php with operation probe: one UDP datagram "zarnok-probe
// <token>" to the requester's own address at its game port, the token in the reply, at most
// once a minute per address) and a plain HTML page of the current games at the root. The requester's address
// is the one its connection came from; nothing in a request can name another. Every request writes one log
// line. Safe from any thread (requests are handled one at a time).
class MasterService
{
public:
    struct Config
    {
        std::string pathPrefix = "zarnok/REVUdididAdovav";
        // A game not renewed for this long leaves the list (the game renews every 10 minutes).
        int64_t expiryMs = 15 * 60 * 1000;
        // A join request not taken for this long is of no more use: the joining client tries
        // for 30 s, and a live host polls every 10 s.
        int64_t joinExpiryMs = 60 * 1000;
        size_t maxNameBytes = 100;
        int maxGamesPerAddress = 8;
        int maxJoinsPerHost = 32;
        int maxPlayers = 1000;
        int ratePerMinute = 120;
        int rateBurst = 30;
        // Addresses whose last probe is remembered (one probe a minute each).
        size_t probeAddresses = 10000;
    };

    struct Request
    {
        std::string clientAddress; // dotted quad of the connection's peer
        std::string method;
        // The request target as sent: an absolute URI ("http://host/path") or a path; any
        // query in it is ignored (the arguments come decoded in `args`).
        std::string target;
        // Decoded query arguments; the first of a repeated name counts.
        std::map<std::string, std::string> args;
    };

    struct Response
    {
        int status = 200;
        std::string contentType = "text/plain; charset=utf-8";
        std::string body;
    };

    using Clock = std::function<int64_t()>;
    using LogSink = std::function<void(const std::string& line)>;
    // Sends one UDP datagram to address:port; false when it could not be sent.
    using DatagramSender =
        std::function<bool(const std::string& address, uint16_t port, const std::string& bytes)>;

    // `store` must be prepared; not owned. The clock defaults to the wall clock in ms (shared
    // meaning across programs on one database); the log to standard output.
    MasterService(MasterStore& store, const Config& config, Clock clock = nullptr, LogSink log = nullptr);

    Response Handle(const Request& request);
    // Replaces the real UDP sending of probes (tests).
    void SetDatagramSender(DatagramSender sender) { send = std::move(sender); }
    // The log line of a connection that ended without a request reaching Handle.
    void LogUnhandled(const std::string& clientAddress, const std::string& why);

    // Name as it is listed: control bytes become blanks, double quotes single ones, every byte
    // that is not part of a well-formed UTF-8 sequence becomes U+FFFD, outer blanks go, and it
    // is cut to `maxBytes` without splitting a character. Whatever the store, it keeps and
    // serves only valid UTF-8.
    static std::string CleanName(const std::string& name, size_t maxBytes);
    // The path part of a request target (scheme and authority of an absolute URI removed, the
    // query cut off).
    static std::string PathOf(const std::string& target);
    static std::string HtmlEscape(const std::string& text);

private:
    Response Route(const Request& request, std::string& note);
    Response AddGame(const Request& request, std::string& note);
    Response RemoveGames(const Request& request, std::string& note);
    Response ListGames(std::string& note);
    Response Join(const Request& request, std::string& note);
    Response TakeJoins(const Request& request, std::string& note);
    Response Page(std::string& note);
    Response Probe(const Request& request, std::string& note);
    void Log(const Request& request, const Response& response, const std::string& note);
    void ExpireIfDue(int64_t now);

    MasterStore& store;
    Config config;
    Clock clock;
    LogSink log;
    RateLimiter limiter;
    RateLimiter probes;
    DatagramSender send;
    // Expiry runs with the first request and then at most once a second.
    bool expiredOnce = false;
    int64_t lastExpiry = 0;
    std::mutex mutex;
};
