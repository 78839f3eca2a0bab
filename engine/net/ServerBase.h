#pragma once
#include "engine/net/NetSocket.h"
#include "engine/net/NetworkBase.h"
#include "engine/net/RemoteClient.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Vantor
{
class RDPConnection;
class RDPPacket;

// Transport half of a server: a listening connection on the game port, one RemoteClient record
// per accepted client (in order of acceptance) and the client ids 2, 4, 6, ... handed out in
// order of connection. Channel flag 0 is the reliable ordered channel, 1 the unreliable ordered
// one. Game thread only (the connections are also driven by the network thread).
class ServerBase : public NetworkBase
{
public:
    static constexpr uint16_t kDefaultPort = kDefaultHostPort;
    static constexpr int32_t kFirstClientId = 2;
    // Connected clients kept at most (the game seats six players); a connection beyond it is
    // reset and dropped with a log line.
    static constexpr int kMaxClients = 32;

    ServerBase();
    // Destroys the listener and every record; their peers time out.
    ~ServerBase() override;

    bool Init() override { return true; }
    // Closes the LAN socket.
    void Close() override;
    uint32_t GetLocalAddress() override;
    virtual void SetGameId(int32_t id) { gameId = id; }
    // Binds and listens on the port (all local addresses) and opens the LAN socket. False when
    // the port cannot be bound or listened on; the server then never accepts anyone.
    virtual bool Start(uint16_t port = kDefaultPort, const std::string& name = std::string());
    // Takes over every waiting connection (up to the client limit), then removes every record
    // whose connection is no longer open (later records move down, so indexes change; client
    // ids do not).
    virtual void AcceptClients();
    // AcceptClients, then AnswerLanQueries.
    virtual void Update();
    // Gives the new record the next client id and sends it the id's 4 bytes (little-endian,
    // no envelope) on its reliable channel.
    virtual void OnClientConnected(int index, RemoteClient* record);
    // Drops the connection and destroys the record; later records move down by one.
    virtual void RemoveClient(int index, RemoteClient* record);
    // Answers the first waiting LAN query of this game (the rest of the update's datagrams are
    // dropped) with ten broadcasts of the server's address, name and players. The address is
    // the local end of the route to the query's sender; without a route, the host name's
    // address, looked up once.
    virtual void AnswerLanQueries();

    // True if any byte was handed to the socket. A bad index, or more bytes than one datagram
    // carries, sends nothing.
    virtual bool SendBytesToClient(int index, const void* bytes, size_t length, int channel);
    // SendBytesToClient for every record in order; true if any succeeded.
    bool SendBytesToAll(const void* bytes, size_t length, int channel);
    virtual bool IsClientAvailable(int index, int channel);
    // Appends the oldest waiting payload to `buffer`; the buffer's new length. Call only after
    // IsClientAvailable.
    virtual uint32_t ReceiveFromClient(int index, int channel, RDPPacket& buffer);
    // Discards everything waiting on every record's unreliable channel.
    void DrainUnreliable();

    int GetClientCount() const { return static_cast<int>(clients.size()); }
    RemoteClient* GetClient(int index) const;
    // Index of the record with that client id, or -1.
    int FindClient(int32_t clientId) const;
    int32_t GetOwnId() const { return ownId; }
    int32_t GetGameId() const { return gameId; }
    const std::string& GetServerName() const { return serverName; }
    void SetPlayerCount(int32_t n) { playerCount = n; }
    RDPConnection* GetListener() const { return listener.get(); }
    // The bound game port (after Start with port 0: the port the system chose), or 0.
    uint16_t GetPort() const;

protected:
    // Appends a record and announces it through OnClientConnected; its index.
    int AddClient(std::unique_ptr<RemoteClient> record);
    int32_t ChannelId(const RemoteClient& record, int channel) const;
    // The next client id: 2, 4, 6, ...; after the largest, from 2 again, passing over the ids
    // of connected clients.
    int32_t TakeClientId();

    int32_t ownId = 0;
    std::unique_ptr<RDPConnection> listener;
    NetSocket lanSocket{NetSocket::UDP};
    std::vector<std::unique_ptr<RemoteClient>> clients;
    int32_t nextClientId = kFirstClientId;
    std::string ownHost;
    // A name lookup can take long; one per query would let a stream of queries stall the game.
    uint32_t ownAddress = kNoAddress;
    bool ownAddressKnown = false;
    int32_t gameId = 0;
    std::string serverName;
    int32_t playerCount = 0;
    int maxClients = kMaxClients;
};
} // namespace Vantor
