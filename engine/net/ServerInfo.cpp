/*
 * Packs and unpacks the fixed-size LAN discovery records in byte buffers of the caller's. Integers
 * go through Put32 and Get32 one byte at a time, so the layout is the same on any host byte order.
 * Buffers must hold kRecordSize bytes.
 */
#include "engine/net/ServerInfo.h"

#include <cstdio>
#include <cstring>

namespace Vantor
{
namespace lan
{
namespace
{
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t Get32(const uint8_t* p)
{
    // The top byte is widened to unsigned first: 128 or more shifted by 24 would overflow int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
} // namespace

void WriteQuery(uint8_t* record, int32_t gameId)
{
    std::memset(record, 0, kRecordSize);
    Put32(record, static_cast<uint32_t>(gameId));
}

void WriteReply(uint8_t* record, int32_t gameId, uint32_t address, int32_t players, const std::string& name)
{
    std::memset(record, 0, kRecordSize);
    Put32(record, static_cast<uint32_t>(gameId));
    // Already in network byte order: copied as it lies in memory.
    std::memcpy(record + 4, &address, 4);
    Put32(record + 8, static_cast<uint32_t>(players));
    // At most 255 bytes are copied, so the field's last byte stays zero from the memset; a
    // 300-byte name loses 45.
    size_t n = name.size() < kNameSize - 1 ? name.size() : kNameSize - 1;
    std::memcpy(record + kNameOffset, name.data(), n);
}

int32_t ReadGameId(const uint8_t* record)
{
    return static_cast<int32_t>(Get32(record));
}

ServerInfo ParseReply(const uint8_t* record)
{
    ServerInfo info;
    char text[32];
    std::snprintf(text, sizeof(text), "%i.%i.%i.%i", record[4], record[5], record[6], record[7]);
    info.address = text;
    info.players = static_cast<int32_t>(Get32(record + 8));
    // A name without its terminating zero stops at the end of its field.
    const char* name = reinterpret_cast<const char*>(record + kNameOffset);
    info.name.assign(name, strnlen(name, kNameSize));
    return info;
}
} // namespace lan
} // namespace Vantor
