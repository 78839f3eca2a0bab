/*
 * Finds servers on the local network and runs one connection to a chosen server, from handshake
 * through client id to payloads in both directions. The search uses its own broadcast socket and
 * is independent of the connection: OpenLan comes before SearchLan, while Connect needs neither.
 * Connect replaces the connection object and resets the id state, then hands over to OnConnected
 * once the first reliable payload waits. Sending and receiving pick a channel by flag, 0 for
 * reliable and any other value for unreliable.
 */
#include "engine/net/ClientBase.h"

#include "core/Log.h"
#include "engine/net/RDPConnection.h"
#include "engine/net/RDPWire.h"
#include "engine/net/ServerInfo.h"
#include "engine/net/SocketSystem.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace Vantor
{
// Defined here because the header merely declares RDPConnection, and destroying the unique_ptr
// needs the complete type.
ClientBase::ClientBase() = default;
ClientBase::~ClientBase() = default;

// The server connection is not touched; it lasts until the next Connect or the destructor.
void ClientBase::Close()
{
    lanSocket.Close();
}

uint32_t ClientBase::GetLocalAddress()
{
    return LookUpLocalAddress();
}

bool ClientBase::OpenLan(int32_t id)
{
    gameId = id;
    // Listens on the reply port and broadcasts to the query port. The null host is what selects
    // broadcasting.
    return lanSocket.OpenClient(nullptr, lan::kReplyPort, lan::kQueryPort);
}

int ClientBase::SearchLan(Array<ServerInfo>& list, int rounds, uint32_t waitMs)
{
    uint8_t query[lan::kRecordSize];
    lan::WriteQuery(query, gameId);
    bool full = false;
    // A receive error closes the socket, which ends the search early with whatever was found so
    // far.
    for (int round = 0; round < rounds && lanSocket.IsOpen(); ++round)
    {
        lanSocket.Send(query, sizeof query);
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        Array<ServerInfo> found;
        lanSocket.Update(&found);
        for (int i = 0; i < found.Count(); ++i)
        {
            // Servers answer every round they hear, so the same address is expected repeatedly.
            // Checking this before the limit keeps a repeated answer from counting as one server
            // too many.
            bool known = false;
            for (int j = 0; j < list.Count() && !known; ++j)
                known = list[j].address == found[i].address;
            if (known)
                continue;
            if (list.Count() >= kMaxLanServers)
            {
                if (!full)
                    WriteLog("LAN search: more than %d servers answered; the rest are left out\n",
                             kMaxLanServers);
                full = true;
                // Leaves this round's replies only; the remaining rounds still run, and `full`
                // keeps the message from being logged again.
                break;
            }
            list.Push(found[i]);
        }
    }
    return list.Count();
}

bool ClientBase::Connect(const std::string& host, uint16_t port, uint16_t localPort, int flags)
{
    serverHost = host;
    serverPort = port;
    connectFlags = flags;
    // Forget the previous session's id, so a failed attempt cannot leave an old one behind.
    ownId = -1;
    idTaken = false;

    // A fresh connection each time, so a second Connect starts clean.
    connection = std::make_unique<RDPConnection>();
    reliableChannel = connection->AddChannel(RDPReliableOrdered);
    unreliableChannel = connection->AddChannel(RDPUnreliableOrdered);

    SocketSystem& sockets = SocketSystem::Instance();
    if (!connection->Bind(sockets.MakeAnyAddress(localPort)))
        return false;
    if (!waitHook)
    {
        if (!connection->Connect(sockets.MakeAddress(host, port), true))
            return false;
    }
    else
    {
        // The same handshake, driven by the network thread, while the caller's hook runs.
        if (!connection->Connect(sockets.MakeAddress(host, port), false))
            return false;
        while (!connection->IsOpen())
        {
            if (connection->GetKind() == RDPKindClosed)
                return false;
            if (!waitHook())
            {
                WriteLog("Client: gave up connecting to %s:%u\n", host.c_str(), port);
                connection->Disconnect();
                return false;
            }
            NetworkSleep(1);
        }
    }
    // OnConnected is not called on this path: the id message stays on the channel, ownId stays -1
    // and HasIdMessage stays false until ReceiveId runs.
    if (flags & kConnectNoWait)
        return true;
    // Bounded: a server that completes the handshake but never sends the id (a stale record
    // of this port, a peer that is not a game server) must not hold the game thread forever.
    const uint32_t start = NetworkTime();
    // Waiting data is tested before the connection state, so an id that arrived just before the
    // connection closed is still accepted.
    while (!connection->Available(reliableChannel))
    {
        if (!connection->IsOpen())
            return false;
        if (NetworkTime() - start > kIdTimeout)
        {
            WriteLog("Client: no id from %s:%u within %u ms\n", host.c_str(), port, kIdTimeout);
            connection->Disconnect();
            return false;
        }
        if (waitHook && !waitHook())
        {
            WriteLog("Client: gave up waiting for the id from %s:%u\n", host.c_str(), port);
            connection->Disconnect();
            return false;
        }
        NetworkSleep(1);
    }
    // From here Connect succeeds whatever the payload holds. A 3-byte message leaves ownId at -1,
    // so GetOwnId tells whether a usable id came.
    OnConnected(flags);
    return true;
}

void ClientBase::OnConnected(int /*flags*/)
{
    ReceiveId();
}

bool ClientBase::ReceiveId()
{
    if (!IsAvailable(0))
        return false;
    RDPPacket payload;
    ReceivePayload(payload, 0);
    // Set before the length check because the message is off the channel either way and cannot be
    // read again.
    idTaken = true;
    if (payload.Length() < 4)
    {
        WriteLog("Client: id message of %u bytes is too short; id stays %d\n", payload.Length(), ownId);
        return false;
    }
    const uint8_t* p = payload.Data();
    // Little-endian: bytes 5, 1, 0, 0 give 5 + 256 = 261. The casts to unsigned keep the shift by
    // 24 out of the sign bit, and bytes after the fourth are ignored.
    ownId = static_cast<int32_t>(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                                 (uint32_t(p[3]) << 24));
    return true;
}

bool ClientBase::IsConnected() const
{
    return connection && connection->IsOpen();
}

bool ClientBase::SendBytes(const void* bytes, size_t length, int channel)
{
    if (!connection)
        return false;
    if (length > rdp::kMaxPayload)
    {
        WriteLog("Client: message of %zu bytes exceeds %u, not sent\n", length, rdp::kMaxPayload);
        return false;
    }
    RDPPacket packet(bytes, static_cast<uint32_t>(length));
    return connection->Send(packet, ChannelId(channel)) > 0;
}

// Takes a whole payload off the channel even when `size` is smaller; the part that does not fit is
// lost. An empty payload also returns 0, so use IsAvailable to tell it from nothing waiting.
uint32_t ClientBase::ReceiveBytes(void* dest, size_t size, int channel)
{
    RDPPacket payload;
    if (!ReceivePayload(payload, channel))
        return 0;
    uint32_t n = payload.Length() < size ? payload.Length() : static_cast<uint32_t>(size);
    if (n)
        std::memcpy(dest, payload.Data(), n);
    return n;
}

bool ClientBase::IsAvailable(int channel)
{
    return connection && connection->Available(ChannelId(channel));
}

bool ClientBase::ReceivePayload(RDPPacket& buffer, int channel)
{
    if (!IsAvailable(channel))
        return false;
    connection->Receive(buffer, ChannelId(channel));
    return true;
}

void ClientBase::DrainUnreliable()
{
    while (IsAvailable(1))
    {
        // A new packet each time, since ReceivePayload appends and a shared one would grow with
        // everything discarded.
        RDPPacket scratch;
        ReceivePayload(scratch, 1);
    }
}
} // namespace Vantor
