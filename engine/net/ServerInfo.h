#pragma once
#include <cstdint>
#include <string>

namespace Vantor
{
// One entry of a server list (LAN search or master server).
struct ServerInfo
{
    std::string address; // dotted quad
    std::string name;
    int32_t players = 0;

    bool operator==(const ServerInfo& o) const
    {
        return address == o.address && name == o.name && players == o.players;
    }
};

// LAN discovery records: a query (game id, 264 zero bytes) broadcast to port 6454, and replies
// (game id, the server's IPv4 address in network byte order, player count, 256-byte
// zero-terminated name) broadcast to port 6455. Integers are little-endian.
namespace lan
{
constexpr uint32_t kRecordSize = 268;
constexpr uint16_t kQueryPort = 6454;
constexpr uint16_t kReplyPort = 6455;
constexpr uint32_t kNameOffset = 12;
constexpr uint32_t kNameSize = 256;

void WriteQuery(uint8_t* record, int32_t gameId);
// `address` in network byte order; the name is cut to fit 256 bytes with its terminating zero.
void WriteReply(uint8_t* record, int32_t gameId, uint32_t address, int32_t players, const std::string& name);
// The game id of a record (query or reply).
int32_t ReadGameId(const uint8_t* record);
// Parses one complete 268-byte reply record.
ServerInfo ParseReply(const uint8_t* record);
} // namespace lan
} // namespace Vantor
