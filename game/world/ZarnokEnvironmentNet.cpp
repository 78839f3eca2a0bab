// The board's messages: what the host sends when the board changes, and what a peer does with
// them. Every field is a 32-bit little-endian integer after the kind, except the map message's
// name and cell bytes.
#include "core/Log.h"
#include "game/net/Envelope.h"
#include "game/net/NetClient.h"
#include "game/net/NetExtension.h"
#include "game/net/NetServer.h"
#include "game/world/PickUp.h"
#include "game/world/Tile.h"
#include "game/world/ZarnokEnvironmentMgr.h"

#include <cstring>

namespace
{
// Passed as the last argument of both send calls in Send, so broadcasts and single-client messages
// go out the same way.
const int reliable = 0;
} // namespace

std::vector<uint8_t> ZarnokEnvironment::EncodeFields(const int32_t* fields, int count)
{
    // The buffer is sized up front because WriteU32 writes in place: field i takes bytes i*4 to
    // i*4+3, so 4 fields give 16 bytes. A count of 0 gives an empty message.
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * 4);
    for (int i = 0; i < count; ++i)
        WriteU32(&bytes[static_cast<size_t>(i) * 4], static_cast<uint32_t>(fields[i]));
    return bytes;
}

// Layout: 4 bytes of kind, the level name, a zero byte, then one byte per cell. A name of 3
// characters on a 3 by 2 board gives 4 + 3 + 1 + 6 = 14 bytes. HandleMap finds the cells by that
// zero byte.
std::vector<uint8_t> ZarnokEnvironment::BuildMapMessage() const
{
    std::vector<uint8_t> bytes;
    bytes.reserve(4 + levelName.size() + 1 + static_cast<size_t>(width * length));
    // Lowest byte first, by hand, to match the ReadI32 that HandleMessage applies to the first
    // four bytes.
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(kMessageMap) >> shift));
    for (char c : levelName)
        bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(0);
    for (int i = 0; i < width * length; ++i)
    {
        // The cell count is width * length even when the tile list is shorter; missing and null
        // tiles both go out as kCellEmpty, so a cell's position is never shifted.
        const Tile* tile = i < tiles.count ? tiles[i] : nullptr;
        uint8_t kind = kCellEmpty;
        if (tile)
            kind = tile->Holds(kKindBlock) ? kCellBlock : kCellFloor;
        bytes.push_back(kind);
    }
    return bytes;
}

std::vector<uint8_t> ZarnokEnvironment::BuildSpawnMessage() const
{
    std::vector<int32_t> fields;
    fields.push_back(kMessageSpawnPoints);
    for (const Tile* tile : spawnTiles)
    {
        // An empty slot is sent as the pair -1, -1 rather than left out, because the receiver
        // matches pairs to its own slots by index.
        fields.push_back(tile ? tile->col : -1);
        fields.push_back(tile ? tile->row : -1);
    }
    return EncodeFields(fields.data(), static_cast<int>(fields.size()));
}

// A negative clientIndex means everyone; zero or more picks that one client.
void ZarnokEnvironment::Send(const std::vector<uint8_t>& message, int clientIndex)
{
    if (clientIndex < 0)
        SendToAll(message.data(), message.size(), kAudienceEveryone, reliable);
    else
        SendToClient(message.data(), message.size(), clientIndex, reliable);
}

// Pickups have no message kind of their own here: each goes out as a destroyed block at its tile
// with the pickup's kind, so the receiver runs it through KillDynamicTile.
void ZarnokEnvironment::SendPickups(int clientIndex)
{
    for (const Tile* tile : tiles)
    {
        if (!tile)
            continue;
        for (Actor* actor : tile->actors)
        {
            if (!actor || actor->Kind() != kKindPickup)
                continue;
            int32_t fields[4] = {kMessageBlockDestroyed, tile->col, tile->row,
                                 static_cast<PickUp*>(actor)->PickupKind()};
            Send(EncodeFields(fields, 4), clientIndex);
        }
    }
}

// The map must go first: a receiver ignores block and spawn messages while no board is loaded.
void ZarnokEnvironment::SendMap()
{
    if (!IsHost())
        return;
    Send(BuildMapMessage(), -1);
    SendPickups(-1);
    Send(BuildSpawnMessage(), -1);
}

// Same order as SendMap, for one client. A negative index is turned away here because Send would
// take it as everyone.
void ZarnokEnvironment::SendMapTo(int clientIndex)
{
    if (!IsHost() || clientIndex < 0)
        return;
    Send(BuildMapMessage(), clientIndex);
    SendPickups(clientIndex);
    Send(BuildSpawnMessage(), clientIndex);
}

// A server is preferred over a client; with neither present nothing is registered and no net id is
// set.
void ZarnokEnvironment::RegisterNet()
{
    if (NetServer* server = NetServer::Get())
        RegisterWith(server);
    else if (NetClient* client = NetClient::Get())
        RegisterWith(client);
}

void ZarnokEnvironment::RegisterWith(NetExtension* peer)
{
    if (!peer)
        return;
    peer->Register(this, false, false);
    SetNetId(kNetId);
}

void ZarnokEnvironment::HandleMessage(const uint8_t* bytes, size_t length, int32_t)
{
    if (!bytes || length < 4)
    {
        WriteLog("Board message of %zu bytes has no kind; dropped\n", length);
        return;
    }
    // Only the host changes the board; the same messages coming back to it from a client are
    // not its to follow.
    if (IsHost())
    {
        WriteLog("Board message from a client ignored on the host\n");
        // Nor do the other clients get it passed on.
        if (NetServer* server = NetServer::Get())
            server->RefuseRelay();
        return;
    }
    int32_t kind = ReadI32(bytes);
    switch (kind)
    {
    case kMessageBlockDestroyed:
        // Kind plus three fields make 16 bytes. A shorter message breaks out of the switch to the
        // "too short" log line, while handled messages return.
        if (length < 16)
            break;
        // Without a board the message is dropped silently, as there is no tile it could refer to.
        if (loaded)
            KillDynamicTile(GetTile(ReadI32(bytes + 4), ReadI32(bytes + 8)), ReadI32(bytes + 12));
        return;
    case kMessagePickupsRemoved:
        if (length < 12)
            break;
        if (loaded)
            RemovePickups(GetTile(ReadI32(bytes + 4), ReadI32(bytes + 8)));
        return;
    case kMessageMap:
        if (mapDeferred)
        {
            // The board is rebuilt between messages, never under one: the next message (the
            // new board's pickups) must wait for it.
            arrivedMap.assign(bytes + 4, bytes + length);
            mapArrived = true;
            if (NetExtension* peer = GetHome())
                peer->HoldMessages();
            return;
        }
        HandleMap(bytes + 4, length - 4);
        return;
    case kMessageSpawnPoints:
        HandleSpawnPoints(bytes + 4, length - 4);
        return;
    default:
        WriteLog("Board message of unknown kind %i dropped\n", kind);
        return;
    }
    WriteLog("Board message of kind %i is too short (%zu bytes); dropped\n", kind, length);
}

void ZarnokEnvironment::HandleMap(const uint8_t* bytes, size_t length)
{
    const void* end = std::memchr(bytes, 0, length);
    bool ok = false;
    if (!end)
    {
        WriteLog("Map message without a level name; the map is refused\n");
    }
    else
    {
        size_t nameLength = static_cast<size_t>(static_cast<const uint8_t*>(end) - bytes);
        std::string name(reinterpret_cast<const char*>(bytes), nameLength);
        // The cells start just after the zero byte. With 10 bytes and a 3-character name they
        // begin at offset 4 and number 10 - 3 - 1 = 6.
        ok = LoadFromServer(name, bytes + nameLength + 1, length - nameLength - 1);
    }
    // Reached both for a missing name and for a failed load, so either way the old board goes
    // before onMapRefused is called.
    if (!ok)
    {
        // Whatever stood before belongs to another map: nothing is left to play on.
        if (loaded)
            Unload(false);
        WriteLog("Level from the host could not be loaded\n");
        if (onMapRefused)
            onMapRefused();
    }
}

void ZarnokEnvironment::ApplyArrivedMap()
{
    if (!mapArrived)
        return;
    // The flag is cleared and the bytes are moved out before HandleMap runs, so the stored map is
    // applied once and arrivedMap is left empty for a later one.
    mapArrived = false;
    std::vector<uint8_t> map;
    map.swap(arrivedMap);
    HandleMap(map.data(), map.size());
}

void ZarnokEnvironment::HandleSpawnPoints(const uint8_t* bytes, size_t length)
{
    if (!loaded)
        return;
    // A longer list than our own is cut to ours: both peers read the same level file.
    int pairs = static_cast<int>(length / 8);
    // Each pair is 8 bytes and a partial one is ignored: 20 bytes hold 2 pairs. Slots beyond the
    // pairs received keep the tile they had.
    for (int i = 0; i < spawnTiles.count && i < pairs; ++i)
        spawnTiles[i] = GetTile(ReadI32(bytes + i * 8), ReadI32(bytes + i * 8 + 4));
}
