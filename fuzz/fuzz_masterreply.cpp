// A master server's reply as any server may send it: cut into blocks anywhere, it gives the same
// lines as in one piece, and every listing or punch-request line taken names a valid address.
// The first byte chooses the block size.
#include "game/net/MasterServerReply.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    size_t block = 1 + data[0] % 64;
    const char* text = reinterpret_cast<const char*>(data + 1);
    size_t length = size - 1;

    std::vector<std::string> whole;
    std::vector<std::string> pieces;
    MasterServerReply a;
    a.Feed(text, length, [&](const std::string& l) { whole.push_back(l); });
    a.Finish([&](const std::string& l) { whole.push_back(l); });
    MasterServerReply b;
    for (size_t at = 0; at < length; at += block)
        b.Feed(text + at, length - at < block ? length - at : block,
               [&](const std::string& l) { pieces.push_back(l); });
    b.Finish([&](const std::string& l) { pieces.push_back(l); });
    if (whole != pieces)
        std::abort();

    for (const std::string& line : whole)
    {
        if (line.empty() || line.size() > MasterServerReply::kMaxLine ||
            line.find_first_of("\r\n") != std::string::npos)
            std::abort();
        Vantor::ServerInfo info;
        if (MasterServerReply::ParseListing(line, 99, info) && !MasterServerReply::IsDottedQuad(info.address))
            std::abort();
        std::string address;
        if (MasterServerReply::ParsePunchRequest(line, address) && !MasterServerReply::IsDottedQuad(address))
            std::abort();
    }
    return 0;
}
