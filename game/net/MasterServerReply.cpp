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
            if (!pending.empty() && !overlong)
                onLine(pending);
            pending.clear();
            overlong = false;
            continue;
        }
        if (overlong)
            continue;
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
    int part[4] = {-1, -1, -1, -1};
    int used = 0;
    if (std::sscanf(token.c_str(), "%i.%i.%i.%i%n", &part[0], &part[1], &part[2], &part[3], &used) != 4)
        return false;
    // Anything after the fourth number would make the address a name to look up.
    if (static_cast<size_t>(used) != token.size())
        return false;
    for (int p : part)
        if (p < 0 || p > 255)
            return false;
    return true;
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
