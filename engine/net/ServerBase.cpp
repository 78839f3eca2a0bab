/*
 * Runs the server's end of the game's connections. Start binds a listener and opens the LAN
 * discovery socket; after that each Update turns ready connections into client records, drops the
 * closed ones and answers a waiting LAN query. Records sit in a vector, so removing one shifts the
 * index of those behind it, while a client id stays with its record. Messages pass through the
 * record's own connection.
 */
#include "engine/net/ServerBase.h"

#include "core/Log.h"
#include "engine/net/RDPConnection.h"
#include "engine/net/RDPWire.h"
#include "engine/net/ServerInfo.h"
#include "engine/net/SocketSystem.h"

#include <arpa/inet.h>
#include <climits>

namespace Vantor
{
ServerBase::ServerBase() = default;
ServerBase::~ServerBase()
{
    clients.clear();
    listener.reset();
}

// Ends LAN discovery only; the listener and the client records are left as they are.
void ServerBase::Close()
{
    lanSocket.Close();
}

uint32_t ServerBase::GetLocalAddress()
{
    return LookUpLocalAddress();
}

// A repeated call binds the listener that already exists. When binding or listening fails, the LAN
// socket is not opened.
bool ServerBase::Start(uint16_t port, const std::string& name)
{
    serverName = name;
    if (!listener)
        listener = std::make_unique<RDPConnection>();
    if (!listener->Bind(SocketSystem::Instance().MakeAnyAddress(port)) || !listener->Listen())
        return false;
    // Only LAN discovery depends on it; the game runs without.
    lanSocket.OpenServer(nullptr, lan::kQueryPort, lan::kReplyPort);
    return true;
}

void ServerBase::AcceptClients()
{
    // Everyone who is ready comes in at once; one a frame would leave a queue behind a burst.
    while (listener && listener->Available(-1))
    {
        auto connection = std::make_unique<RDPConnection>();
        // Leaving the loop on a refusal keeps it from spinning on a connection that stays
        // available.
        if (!listener->Accept(*connection))
            break;
        // Counts open connections instead of records, since closed records are removed only after
        // this loop: with a limit of 4, four records of which one has closed count as 3, and the
        // newcomer gets in.
        int open = 0;
        for (const auto& c : clients)
            open += c->IsOpen() ? 1 : 0;
        if (open >= maxClients)
        {
            WriteLog("Server: %d clients connected already; refusing %s\n", open,
                     SocketSystem::ToString(connection->GetRemoteAddress()).c_str());
            // One reset tells a real peer at once; the connection then goes silent.
            connection->SendHeader(rdp::RST);
            connection->Disconnect();
            continue;
        }
        {
            WriteLog("Connection accepted client\n");
            auto record = std::make_unique<RemoteClient>(std::move(connection));
            // Same order as on the client, so the channel ids agree.
            record->reliableChannel = record->connection->AddChannel(RDPReliableOrdered);
            record->unreliableChannel = record->connection->AddChannel(RDPUnreliableOrdered);
            // Both channels must exist by now, because connecting sends the client id over the
            // reliable one.
            AddClient(std::move(record));
        }
    }
    // The index stays put after a removal, as the next record has moved into that slot.
    for (size_t i = 0; i < clients.size();)
    {
        if (clients[i]->IsOpen())
            ++i;
        else
            RemoveClient(static_cast<int>(i), clients[i].get());
    }
}

void ServerBase::Update()
{
    AcceptClients();
    AnswerLanQueries();
}

// The record is stored before the callback, which reaches it by index to send.
int ServerBase::AddClient(std::unique_ptr<RemoteClient> record)
{
    clients.push_back(std::move(record));
    int index = static_cast<int>(clients.size()) - 1;
    OnClientConnected(index, clients.back().get());
    return index;
}

int32_t ServerBase::TakeClientId()
{
    // Ids advance by two. The bound is tested before adding, so 2147483645 still yields
    // 2147483647, and the step after that returns to the first id instead of overflowing.
    auto after = [](int32_t id)
    { return id > INT32_MAX - 2 || id < kFirstClientId ? kFirstClientId : id + 2; };
    int32_t id = nextClientId;
    // Only after a wrap can an id still be in use; there are never more records than ids.
    for (size_t tried = 0; FindClient(id) >= 0 && tried <= clients.size(); ++tried)
        id = after(id);
    nextClientId = after(id);
    return id;
}

// The id goes out on the reliable channel, low byte first: 258 is sent as 2, 1, 0, 0.
void ServerBase::OnClientConnected(int index, RemoteClient* record)
{
    record->clientId = TakeClientId();
    uint32_t id = static_cast<uint32_t>(record->clientId);
    uint8_t bytes[4] = {uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16), uint8_t(id >> 24)};
    SendBytesToClient(index, bytes, sizeof bytes, 0);
}

// The pointer decides which record goes and the index is only a hint: if it is stale the list is
// searched, and an unknown record changes nothing. Afterwards the caller's pointer is dead.
void ServerBase::RemoveClient(int index, RemoteClient* record)
{
    if (index < 0 || index >= GetClientCount() || clients[index].get() != record)
    {
        index = -1;
        for (size_t i = 0; i < clients.size(); ++i)
            if (clients[i].get() == record)
                index = static_cast<int>(i);
        if (index < 0)
            return;
    }
    if (record->connection)
        record->connection->Disconnect();
    clients.erase(clients.begin() + index);
}

void ServerBase::AnswerLanQueries()
{
    if (!lanSocket.IsOpen())
        return;
    lanSocket.Update();
    if (lanSocket.Buffered() < lan::kRecordSize)
        return;
    uint8_t query[lan::kRecordSize];
    lanSocket.Read(query, sizeof query);
    if (lan::ReadGameId(query) != gameId)
        return;
    // The searcher joins the address the reply names, so it names the local end of the route to
    // the searcher. The host name's address is only the fallback: stock Debian and Ubuntu map
    // the name to 127.0.1.1, which every other machine takes for its own loopback.
    uint32_t address = AddressTowards(lanSocket.GetFirstSender());
    if (address == kNoAddress)
    {
        // Looked up on first need and kept for later queries.
        if (!ownAddressKnown)
        {
            ownAddress = GetLocalAddress();
            ownAddressKnown = true;
        }
        address = ownAddress;
    }
    uint8_t reply[lan::kRecordSize];
    lan::WriteReply(reply, gameId, address, playerCount, serverName);
    for (int i = 0; i < 10; ++i)
        lanSocket.Send(reply, sizeof reply);
}

// Channel 0 is the reliable one; every other number means the unreliable one.
int32_t ServerBase::ChannelId(const RemoteClient& record, int channel) const
{
    return channel == 0 ? record.reliableChannel : record.unreliableChannel;
}

// Null when out of range. The pointer survives growth of the list, but not removal of its record.
RemoteClient* ServerBase::GetClient(int index) const
{
    if (index < 0 || index >= GetClientCount())
        return nullptr;
    return clients[index].get();
}

int ServerBase::FindClient(int32_t clientId) const
{
    for (size_t i = 0; i < clients.size(); ++i)
        if (clients[i]->clientId == clientId)
            return static_cast<int>(i);
    return -1;
}

// 0 before a listener exists.
uint16_t ServerBase::GetPort() const
{
    return listener ? ntohs(listener->GetLocalAddress().sin_port) : 0;
}

// A payload may hold 2048 - 12 = 2036 bytes; 2037 is refused, before the length is narrowed to 32
// bits.
bool ServerBase::SendBytesToClient(int index, const void* bytes, size_t length, int channel)
{
    RemoteClient* record = GetClient(index);
    if (!record || !record->connection)
        return false;
    if (length > rdp::kMaxPayload)
    {
        WriteLog("Server: message of %zu bytes exceeds %u, not sent\n", length, rdp::kMaxPayload);
        return false;
    }
    RDPPacket packet(bytes, static_cast<uint32_t>(length));
    return record->connection->Send(packet, ChannelId(*record, channel)) > 0;
}

bool ServerBase::SendBytesToAll(const void* bytes, size_t length, int channel)
{
    // True once at least one client's send succeeds. The send stands left of the || so that an
    // earlier success cannot skip the remaining clients.
    bool any = false;
    for (int i = 0; i < GetClientCount(); ++i)
        any = SendBytesToClient(i, bytes, length, channel) || any;
    return any;
}

bool ServerBase::IsClientAvailable(int index, int channel)
{
    RemoteClient* record = GetClient(index);
    return record && record->connection && record->connection->Available(ChannelId(*record, channel));
}

// Without a connection this returns the length the buffer already had, so a nonzero result alone
// does not prove that a message came; ask IsClientAvailable first.
uint32_t ServerBase::ReceiveFromClient(int index, int channel, RDPPacket& buffer)
{
    RemoteClient* record = GetClient(index);
    if (!record || !record->connection)
        return buffer.Length();
    return record->connection->Receive(buffer, ChannelId(*record, channel));
}

// Throws away what waits on each client's unreliable channel; reliable messages stay queued.
void ServerBase::DrainUnreliable()
{
    for (int i = 0; i < GetClientCount(); ++i)
        while (IsClientAvailable(i, 1))
        {
            RDPPacket scratch;
            ReceiveFromClient(i, 1, scratch);
        }
}
} // namespace Vantor
