/*
 * Answers the requests of the game list: hosts add, renew and remove games, clients list them and
 * ask to join, and a browser gets an HTML page. Handle takes each request through the rate
 * limiter, the expiry sweep, Route and one operation, then writes one log line. Operations build
 * their Response with Reply and describe the outcome in `note`, which goes only to the log. One
 * mutex covers the whole of Handle, so the store, limiters and clock are used by one request at a
 * time. Times are in milliseconds, and age limits reach the store as cutoffs, such as now minus
 * expiryMs.
 */
#include "server/MasterService.h"

#include "core/DefaultPorts.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// Leaves contentType at the default of Response; Page sets its own.
MasterService::Response Reply(int status, const std::string& body)
{
    MasterService::Response r;
    r.status = status;
    r.body = body;
    return r;
}

// Whole text is a decimal integer within [low, high].
bool ParseInt(const std::string& text, long low, long high, long& out)
{
    // Twelve characters are enough for the longest 32-bit value, "-2147483648" with 11, and too
    // few to overflow a 64-bit long.
    if (text.empty() || text.size() > 12)
        return false;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || v < low || v > high)
        return false;
    out = v;
    return true;
}

bool IsDottedQuad(const std::string& text)
{
    int parts = 0;
    size_t i = 0;
    while (parts < 4)
    {
        size_t start = i;
        long v = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3)
            v = v * 10 + (text[i++] - '0');
        if (i == start || v > 255)
            return false;
        ++parts;
        if (parts < 4)
        {
            if (i >= text.size() || text[i] != '.')
                return false;
            ++i;
        }
    }
    return i == text.size();
}

// Length of the well-formed UTF-8 sequence that starts at `i`, or 0 when the byte there starts
// none (a stray continuation byte, an overlong form, a surrogate, a value past U+10FFFF, a cut).
size_t Utf8Length(const std::string& text, size_t i)
{
    // Past the end this gives 0, which is never a continuation byte, so a sequence cut off by the
    // end of the text is refused without a separate length check.
    auto at = [&](size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0; };
    auto tail = [&](size_t k, unsigned char low = 0x80, unsigned char high = 0xBF)
    { return at(k) >= low && at(k) <= high; };
    unsigned char c = at(0);
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF)
        return tail(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF)
    {
        // The second byte has a narrower range after two lead bytes: from 0xA0 after 0xE0 to
        // refuse overlong forms, and up to 0x9F after 0xED to refuse surrogates. So E2 82 AC gives
        // 3, while ED A0 80 gives 0.
        bool first = c == 0xE0 ? tail(1, 0xA0) : c == 0xED ? tail(1, 0x80, 0x9F) : tail(1);
        return first && tail(2) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4)
    {
        // Likewise for four bytes: from 0x90 after 0xF0 against overlong forms, and up to 0x8F
        // after 0xF4 to stay within U+10FFFF.
        bool first = c == 0xF0 ? tail(1, 0x90) : c == 0xF4 ? tail(1, 0x80, 0x8F) : tail(1);
        return first && tail(2) && tail(3) ? 4 : 0;
    }
    return 0;
}

// Log lines hold what a requester sent; nothing in it may start a line of its own, and a line
// stays valid UTF-8 (the journal keeps other lines as binary blobs).
std::string Printable(const std::string& text, size_t max = 300)
{
    std::string out;
    for (size_t i = 0; i < text.size();)
    {
        // `max` counts output bytes and is tested before each character, so the result can run
        // slightly over: with max 16, 15 bytes plus one escape make 19, and then the dots are
        // added if text remains.
        if (out.size() >= max)
        {
            out += "...";
            break;
        }
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t n = Utf8Length(text, i);
        // The backslash is escaped as well, so that typed text such as "\x0A" cannot be mistaken
        // for an escape made here; it comes out as "\x5Cx0A".
        if (n == 0 || c < 0x20 || c == 0x7F || c == '\\')
        {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
            ++i;
        }
        else
        {
            out.append(text, i, n);
            i += n;
        }
    }
    return out;
}

// True means only that the system took the whole datagram; UDP gives no word of its arrival.
bool SendDatagram(const std::string& address, uint16_t port, const std::string& bytes)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1)
        return false;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool sent = sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
                static_cast<ssize_t>(bytes.size());
    close(fd);
    return sent;
}

// 128 random bits as hex: a host tells the probe from any other datagram by it.
std::string Token()
{
    // Opened once and kept for later tokens. It has no lock of its own; Probe calls this while
    // Handle holds the service's mutex.
    static std::random_device device;
    static const char digits[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 4; ++i)
    {
        // Each 32-bit draw gives eight hex digits, lowest four bits first, so four draws make 32
        // digits.
        uint32_t bits = device();
        for (int k = 0; k < 8; ++k, bits >>= 4)
            token.push_back(digits[bits & 15]);
    }
    return token;
}

// Removes slashes at both ends only: "/a/b/" becomes "a/b", and a prefix of nothing but slashes
// becomes empty. Route relies on this when it adds its own.
std::string Trimmed(const std::string& prefix)
{
    size_t a = prefix.find_first_not_of('/');
    if (a == std::string::npos)
        return std::string();
    size_t b = prefix.find_last_not_of('/');
    return prefix.substr(a, b - a + 1);
}
} // namespace

// An empty clock or log sink is replaced by a default below, so both can be called without a
// check. The probe limiter allows one per minute with a burst of one, apart from the general
// limiter.
MasterService::MasterService(MasterStore& s, const Config& c, Clock clk, LogSink sink)
    : store(s), config(c), clock(std::move(clk)), log(std::move(sink)), limiter(c.ratePerMinute, c.rateBurst),
      probes(1, 1, c.probeAddresses), send(SendDatagram)
{
    config.pathPrefix = Trimmed(config.pathPrefix);
    // Wall-clock time rather than a steady clock, because the times are handed to the store and
    // must still mean the same after a restart.
    if (!clock)
        clock = []
        {
            return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::system_clock::now().time_since_epoch())
                                            .count());
        };
    // The lines passed in already end with a newline, so the sink adds only the UTC time and
    // flushes.
    if (!log)
        log = [](const std::string& line)
        {
            std::time_t t = std::time(nullptr);
            char stamp[32] = {};
            std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ ", std::gmtime(&t));
            std::cout << stamp << line << std::flush;
        };
}

// Makes a name fit for one quoted field on one line: valid UTF-8, no control characters, no double
// quotes, no outer spaces before the length cut. It may return an empty string, which AddGame
// refuses.
std::string MasterService::CleanName(const std::string& name, size_t maxBytes)
{
    std::string out;
    for (size_t i = 0; i < name.size();)
    {
        unsigned char c = static_cast<unsigned char>(name[i]);
        size_t n = Utf8Length(name, i);
        if (n == 0)
        {
            // One U+FFFD replaces each bad byte, and reading resumes at the very next byte, so a
            // valid character after a broken one is kept.
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        // ListGames puts the name between double quotes and ends each game with a newline; a quote
        // or line break inside the name would break that format.
        if (n == 1)
            out.push_back(c < 0x20 || c == 0x7F ? ' ' : c == '"' ? '\'' : static_cast<char>(c));
        else
            out.append(name, i, n);
        i += n;
    }
    size_t a = out.find_first_not_of(' ');
    if (a == std::string::npos)
        return std::string();
    out = out.substr(a, out.find_last_not_of(' ') - a + 1);
    if (out.size() > maxBytes)
    {
        // out[cut] exists because the text is longer than maxBytes. With maxBytes 4, "abc"
        // followed by E2 82 AC has a continuation byte at index 4, so the cut moves back to 3 and
        // leaves "abc".
        size_t cut = maxBytes;
        // Back up to the start of a character: continuation bytes are 10xxxxxx.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
            --cut;
        out.resize(cut);
    }
    return out;
}

std::string MasterService::PathOf(const std::string& target)
{
    std::string path = target;
    size_t scheme = path.find("://");
    if (scheme != std::string::npos && path.find('/') > scheme)
    {
        size_t slash = path.find('/', scheme + 3);
        path = slash == std::string::npos ? "/" : path.substr(slash);
    }
    size_t query = path.find_first_of("?#");
    if (query != std::string::npos)
        path.resize(query);
    return path.empty() ? "/" : path;
}

// Both kinds of quote are replaced, so the result also fits inside an attribute. Bytes of
// multi-byte characters pass through unchanged.
std::string MasterService::HtmlEscape(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        switch (c)
        {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

// The limiter comes first, so a refused request never reaches the store; it is still logged.
// Operations and Log run with the mutex held and must not lock it again.
MasterService::Response MasterService::Handle(const Request& request)
{
    std::lock_guard<std::mutex> lock(mutex);
    std::string note;
    Response response;
    int64_t now = clock();
    if (!limiter.Allow(request.clientAddress, now))
    {
        response = Reply(429, "Too many requests\n");
        note = "rate limited";
    }
    else
    {
        ExpireIfDue(now);
        response = Route(request, note);
    }
    Log(request, response, note);
    return response;
}

// Sweeps the store at most once a second, driven by requests: 999 ms after the last sweep nothing
// happens, at 1000 ms it runs. The operations also pass their own cutoffs, so they do not depend
// on a sweep having just run.
void MasterService::ExpireIfDue(int64_t now)
{
    // A clock set back counts as due, so a jump never stops expiry for the length of the jump.
    if (expiredOnce && now >= lastExpiry && now - lastExpiry < 1000)
        return;
    expiredOnce = true;
    lastExpiry = now;
    store.Expire(now - config.expiryMs, now - config.joinExpiryMs);
}

MasterService::Response MasterService::Route(const Request& request, std::string& note)
{
    // HEAD is handled like GET, with a body built as usual; the HTTP library leaves it out when
    // sending.
    if (request.method != "GET" && request.method != "HEAD")
        return Reply(405, "Only GET\n");
    std::string path = PathOf(request.target);
    // A prefix "a/b" gives the base "/a/b/", and an empty one gives "/". The page opens at "/", at
    // the base, and at the base without its last slash.
    const std::string base = config.pathPrefix.empty() ? "/" : "/" + config.pathPrefix + "/";
    if (path == "/" || path == base || path + "/" == base)
        return Page(note);
    auto op = request.args.find("operation");
    // A missing operation becomes an empty string, which matches none of the names and ends in the
    // 400 reply below.
    std::string operation = op == request.args.end() ? std::string() : op->second;
    if (path == base + "server.php")
    {
        if (operation == "add")
            return AddGame(request, note);
        if (operation == "remove")
            return RemoveGames(request, note);
        if (operation == "get")
            return ListGames(note);
        if (operation == "probe")
            return Probe(request, note);
    }
    else if (path == base + "client.php")
    {
        if (operation == "join")
            return Join(request, note);
        if (operation == "get")
            return TakeJoins(request, note);
    }
    else
    {
        return Reply(404, "Not found\n");
    }
    // Reached only for server.php and client.php with an operation they do not know; other paths
    // have already returned 404.
    note = "unknown operation";
    return Reply(400, "Unknown operation\n");
}

MasterService::Response MasterService::AddGame(const Request& request, std::string& note)
{
    auto name = request.args.find("name");
    auto players = request.args.find("players");
    auto gameId = request.args.find("gameId");
    long p = 0;
    long id = 0;
    // All checks share one reply. The iterators are tested before they are used, so the order of
    // the conditions matters.
    if (name == request.args.end() || players == request.args.end() || gameId == request.args.end() ||
        !ParseInt(players->second, 0, config.maxPlayers, p) ||
        !ParseInt(gameId->second, INT32_MIN, INT32_MAX, id))
    {
        note = "bad add";
        return Reply(400, "add needs name, players and gameId\n");
    }
    MasterStore::Game game;
    // The address comes from the connection and never from an argument, so a host can list a game
    // only under its own address.
    game.address = request.clientAddress;
    game.name = CleanName(name->second, config.maxNameBytes);
    game.players = static_cast<int>(p);
    game.gameId = static_cast<int>(id);
    // One clock reading serves as both the stamp and the base of the expiry cutoff, so the two
    // agree.
    game.lastSeen = clock();
    // Tested after cleaning, because a name of only spaces or control characters becomes empty
    // there.
    if (game.name.empty())
    {
        note = "empty name";
        return Reply(400, "add needs a name\n");
    }
    switch (store.AddGame(game, game.lastSeen - config.expiryMs, config.maxGamesPerAddress))
    {
    case MasterStore::Done:
        note = "added";
        return Reply(200, "OK\n");
    // The host gets the same reply as for a new game; only the log tells them apart.
    case MasterStore::Renewed:
        note = "renewed";
        return Reply(200, "OK\n");
    case MasterStore::Full:
        note = "too many games from this address";
        return Reply(403, "Too many games\n");
    default:
        note = "store: " + store.LastError();
        return Reply(503, "Storage failed\n");
    }
}

MasterService::Response MasterService::RemoveGames(const Request& request, std::string& note)
{
    // Only the address is passed on; the request's arguments cannot single out one game.
    long removed = store.RemoveGames(request.clientAddress);
    // A negative count is the store's sign of failure and must not be reported as nothing listed.
    if (removed < 0)
    {
        note = "store: " + store.LastError();
        return Reply(503, "Storage failed\n");
    }
    if (removed == 0)
    {
        // Only the address that added a game removes it; from anywhere else there is nothing.
        note = "nothing listed from this address";
        return Reply(404, "No game from this address\n");
    }
    note = "removed " + std::to_string(removed);
    return Reply(200, "OK\n");
}

MasterService::Response MasterService::ListGames(std::string& note)
{
    std::vector<MasterStore::Game> games;
    if (!store.ListGames(clock() - config.expiryMs, games))
    {
        note = "store: " + store.LastError();
        return Reply(503, "Storage failed\n");
    }
    Response r = Reply(200, "");
    for (const MasterStore::Game& g : games)
        r.body += g.address + " " + std::to_string(g.players) + " " + std::to_string(g.gameId) + " \"" +
                  CleanName(g.name, config.maxNameBytes) + "\"\n";
    note = std::to_string(games.size()) + " games";
    return r;
}

// `ip` names the host to be joined, and the joining client is the address of the connection. The
// request is left in the store until the host fetches it with TakeJoins.
MasterService::Response MasterService::Join(const Request& request, std::string& note)
{
    auto ip = request.args.find("ip");
    if (ip == request.args.end() || !IsDottedQuad(ip->second))
    {
        note = "bad join";
        return Reply(400, "join needs ip, a dotted quad\n");
    }
    // Read once, so the request's stamp and both cutoffs refer to the same moment.
    int64_t now = clock();
    switch (store.AddJoinRequest(ip->second, request.clientAddress, now, now - config.expiryMs,
                                 now - config.joinExpiryMs, config.maxJoinsPerHost))
    {
    case MasterStore::Done:
        note = "join for " + ip->second;
        return Reply(200, "OK\n");
    case MasterStore::Renewed:
        note = "join again for " + ip->second;
        return Reply(200, "OK\n");
    case MasterStore::NoHost:
        note = "no game at " + ip->second;
        return Reply(404, "No game at that address\n");
    case MasterStore::Full:
        note = "too many waiting for " + ip->second;
        return Reply(403, "Too many waiting\n");
    default:
        note = "store: " + store.LastError();
        return Reply(503, "Storage failed\n");
    }
}

// The counterpart of Join, called by the host: its own connection address selects the requests.
// With nobody waiting the reply is still 200, with an empty body.
MasterService::Response MasterService::TakeJoins(const Request& request, std::string& note)
{
    std::vector<std::string> clients;
    if (!store.TakeJoinRequests(request.clientAddress, clients))
    {
        note = "store: " + store.LastError();
        return Reply(503, "Storage failed\n");
    }
    Response r = Reply(200, "");
    for (const std::string& c : clients)
        r.body += c + "\n";
    note = std::to_string(clients.size()) + " waiting";
    return r;
}

MasterService::Response MasterService::Page(std::string& note)
{
    std::vector<MasterStore::Game> games;
    bool ok = store.ListGames(clock() - config.expiryMs, games);
    // A failed read still gives a complete HTML page, with status 503 and a sentence in place of
    // the table.
    Response r = Reply(ok ? 200 : 503, "");
    r.contentType = "text/html; charset=utf-8";
    r.body =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Zarnok games</title></head>\n<body>\n"
        "<h1>Zarnok games</h1>\n";
    if (!ok)
        r.body += "<p>The list cannot be read just now.</p>\n";
    else if (games.empty())
        r.body += "<p>No games are hosted just now.</p>\n";
    else
    {
        r.body += "<table>\n<tr><th>Name</th><th>Address</th><th>Players</th></tr>\n";
        // Names are cleaned first and escaped second; the other way round, the length cut could
        // fall inside an entity such as "&amp;".
        for (const MasterStore::Game& g : games)
            r.body += "<tr><td>" + HtmlEscape(CleanName(g.name, config.maxNameBytes)) + "</td><td>" +
                      HtmlEscape(g.address) + "</td><td>" + std::to_string(g.players) + "</td></tr>\n";
        r.body += "</table>\n";
    }
    r.body += "</body></html>\n";
    note = "page, " + std::to_string(games.size()) + " games";
    return r;
}

MasterService::Response MasterService::Probe(const Request& request, std::string& note)
{
    // Used when no port is given. A port that is given but malformed is refused rather than
    // replaced by this default.
    long port = DefaultPorts::kHost;
    auto named = request.args.find("port");
    if (named != request.args.end() && !ParseInt(named->second, 1, 65535, port))
    {
        note = "bad probe";
        return Reply(400, "probe needs port, 1 to 65535\n");
    }
    // Asked only after the port check, so a malformed request does not use up the minute's probe.
    // A send that fails afterwards does.
    if (!probes.Allow(request.clientAddress, clock()))
    {
        note = "probe again within a minute";
        return Reply(429, "One probe a minute\n");
    }
    // Only ever to where the request came from: nobody can aim the datagram at another address.
    const std::string token = Token();
    // The same token goes out in the datagram and back in the HTTP reply, so the requester can
    // match the two and know that its port was reached from outside.
    if (!send(request.clientAddress, static_cast<uint16_t>(port), "zarnok-probe " + token))
    {
        note = "probe not sent";
        return Reply(503, "Probe not sent\n");
    }
    note = "probe to port " + std::to_string(port);
    return Reply(200, "token " + token + "\n");
}

void MasterService::Log(const Request& request, const Response& response, const std::string& note)
{
    // PathOf drops the query, so the arguments are put back from the parsed map, in the order of
    // their names: "?gameId=7&name=x".
    std::string args;
    for (const auto& a : request.args)
        args += (args.empty() ? "?" : "&") + a.first + "=" + a.second;
    // Path and arguments are escaped together, so they share one limit of 300 bytes; the method
    // gets 16.
    log(request.clientAddress + " \"" + Printable(request.method, 16) + " " +
        Printable(PathOf(request.target) + args) + "\" " + std::to_string(response.status) + " " +
        Printable(note) + "\n");
}

void MasterService::LogUnhandled(const std::string& clientAddress, const std::string& why)
{
    // This comes from the HTTP front end and not through Handle, so it takes the mutex itself to
    // keep its line from mixing with a request's.
    std::lock_guard<std::mutex> lock(mutex);
    log(clientAddress + " \"-\" - " + why + "\n");
}
