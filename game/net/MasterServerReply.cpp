/*
 * Turns the raw bytes of a master server's answer into lines, and the lines into server listings
 * or punch addresses. Feed collects characters in pending across calls and hands a line on when
 * its end arrives; Finish has to follow the last block, or a final line without a line end stays
 * unreported. The static parsers keep no state and share FirstToken and IsDottedQuad.
 */
#include "game/net/MasterServerReply.h"

#include <cstdio>

namespace
{
bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// The first blank-separated token of the line and where the text after it starts.
std::string FirstToken(const std::string& line, size_t& end)
{
    size_t start = line.find_first_not_of(" \t\v\f");
    if (start == std::string::npos)
    {
        end = line.size();
        return std::string();
    }
    end = line.find_first_of(" \t\v\f", start);
    // With end at the line's size, ParseListing's sscanf starts on the terminating null and finds
    // no numbers.
    if (end == std::string::npos)
        end = line.size();
    return line.substr(start, end - start);
}
} // namespace

void MasterServerReply::Feed(const char* bytes, size_t length, const LineHandler& onLine)
{
    for (size_t i = 0; i < length; ++i)
    {
        char c = bytes[i];
        if (IsLineEnd(c))
        {
            // In a "\r\n" pair the "\n" finds pending already empty, so the line is handed on
            // once.
            if (!pending.empty() && !overlong)
                onLine(pending);
            pending.clear();
            overlong = false;
            continue;
        }
        if (overlong)
            continue;
        // 4096 characters still fit; the 4097th drops the line, and overlong then swallows the
        // rest so that its tail is not taken for a line of its own.
        if (pending.size() >= kMaxLine)
        {
            pending.clear();
            overlong = true;
            continue;
        }
        pending.push_back(c);
    }
}

void MasterServerReply::Finish(const LineHandler& onLine)
{
    if (!pending.empty() && !overlong)
        onLine(pending);
    pending.clear();
    overlong = false;
}

bool MasterServerReply::IsDottedQuad(const std::string& token)
{
    // Exactly four decimal numbers 0-255 between three dots, nothing else: signs, hex, octal
    // leading zeros or spaces would not parse as an address and go to a name lookup instead.
    size_t at = 0;
    for (int part = 0; part < 4; ++part)
    {
        if (part > 0 && (at >= token.size() || token[at++] != '.'))
            return false;
        size_t digits = 0;
        int value = 0;
        while (at < token.size() && token[at] >= '0' && token[at] <= '9' && digits < 4)
        {
            value = value * 10 + (token[at] - '0');
            ++at;
            ++digits;
        }
        // at - digits is the first digit of this part: "0" passes, "01" does not.
        if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && token[at - digits] == '0'))
            return false;
    }
    return at == token.size();
}

bool MasterServerReply::ParseListing(const std::string& line, int32_t gameId, Vantor::ServerInfo& out)
{
    size_t afterToken = 0;
    std::string address = FirstToken(line, afterToken);
    if (address.empty())
        return false;
    int players = 0;
    int id = 0;
    if (std::sscanf(line.c_str() + afterToken, "%i %i", &players, &id) != 2)
        return false;
    if (id != gameId)
        return false;
    size_t quote = line.find('"');
    if (quote == std::string::npos)
        return false;
    if (!IsDottedQuad(address))
        return false;
    size_t close = line.find('"', quote + 1);
    out.address = address;
    out.name = line.substr(quote + 1, close == std::string::npos ? std::string::npos : close - quote - 1);
    out.players = players;
    return true;
}

bool MasterServerReply::ParsePunchRequest(const std::string& line, std::string& address)
{
    size_t end = 0;
    std::string token = FirstToken(line, end);
    if (token.empty() || !IsDottedQuad(token))
        return false;
    address = token;
    return true;
}
