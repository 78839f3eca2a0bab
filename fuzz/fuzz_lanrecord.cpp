// LAN reply records as any peer on the network may send them: every complete 268-byte record
// parses, its address is a dotted quad, its name fits the field, and what parsed writes back
// into a record that parses the same.
#include "engine/net/ServerInfo.h"

#include <arpa/inet.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace Vantor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (size_t at = 0; at + lan::kRecordSize <= size; at += lan::kRecordSize)
    {
        ServerInfo info = lan::ParseReply(data + at);
        in_addr address{};
        if (inet_pton(AF_INET, info.address.c_str(), &address) != 1)
            std::abort();
        if (info.name.size() > lan::kNameSize || info.name.find('\0') != std::string::npos)
            std::abort();
        if (info.name.size() == lan::kNameSize)
            continue;
        uint8_t again[lan::kRecordSize];
        lan::WriteReply(again, lan::ReadGameId(data + at), address.s_addr, info.players, info.name);
        if (!(lan::ParseReply(again) == info) || lan::ReadGameId(again) != lan::ReadGameId(data + at))
            std::abort();
    }
    return 0;
}
