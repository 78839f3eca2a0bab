#pragma once
#include "engine/net/ServerInfo.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Reads a master server's reply: the bytes arrive in blocks and are cut into lines at carriage
// returns and line feeds (runs of them make no empty lines). A line cut between two blocks is
// joined again before it is handed on, so a listing never depends on where the peer's writes
// or the network split it. Lines longer than kMaxLine are dropped whole. Also the parsers of
// the two kinds of reply line. Any thread; one reply per object.
class MasterServerReply
{
public:
    using LineHandler = std::function<void(const std::string& line)>;
    static constexpr size_t kMaxLine = 4096;

    // Hands every line completed by this block to `onLine`; keeps an unfinished last line.
    void Feed(const char* bytes, size_t length, const LineHandler& onLine);
    // The reply has ended: hands on the unfinished last line, if any, and starts over.
    void Finish(const LineHandler& onLine);

    // Four decimal numbers 0-255 (no sign, no leading zero) joined by dots, and nothing else.
    static bool IsDottedQuad(const std::string& token);
    // A listing line: address token, players, game id, then a double-quoted name. True (and
    // `out` filled) only when all three were read, the game id is `gameId`, the line holds a
    // double quote and the address is a dotted quad. The name runs from the first double quote
    // to the next one or the end of the line.
    static bool ParseListing(const std::string& line, int32_t gameId, Vantor::ServerInfo& out);
    // A punch-request line: its first token, when that is a dotted quad.
    static bool ParsePunchRequest(const std::string& line, std::string& address);

private:
    std::string pending;
    bool overlong = false;
};
