#pragma once
#include "core/Array.h"
#include "engine/net/NetSocket.h"
#include "engine/net/NetworkBase.h"
#include "engine/net/ServerInfo.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Vantor
{
class RDPConnection;
class RDPPacket;

// Transport half of a client: one connection to the server with a reliable ordered channel
// (flag 0) and an unreliable ordered one (flag 1), and the client id the server assigns (the
// first payload on the reliable channel, 4 bytes without an envelope). Game thread only.
class ClientBase : public NetworkBase
{
public:
    static constexpr uint16_t kDefaultServerPort = kDefaultHostPort;
    static constexpr uint16_t kDefaultLocalPort = kDefaultClientPort;
    // Connect flag: return once the handshake is done, without waiting for the id.
    static constexpr int kConnectNoWait = 2;
    // How long Connect waits for the id after the handshake (network clock, ms).
    static constexpr uint32_t kIdTimeout = 10000;

    ClientBase();
    ~ClientBase() override;

    bool Init() override { return true; }
    // Closes the LAN socket.
    void Close() override;
    uint32_t GetLocalAddress() override;
    // Opens the LAN-discovery socket for this game id; false when it cannot be bound.
    virtual bool OpenLan(int32_t gameId);
    // LAN search: `rounds` times, broadcasts a query of this game id, waits `waitMs` and appends
    // every reply whose address is not yet in `list` (replies' game ids are not checked). Needs
    // OpenLan first; blocks the caller for rounds * waitMs. The list grows to kMaxLanServers at
    // most. Returns the list's count.
    static constexpr int kLanRounds = 10;
    static constexpr uint32_t kLanRoundWait = 200;
    static constexpr int kMaxLanServers = 256;
    int SearchLan(Array<ServerInfo>& list, int rounds = kLanRounds, uint32_t waitMs = kLanRoundWait);
    // Runs the per-frame hook.
    virtual void Update() { OnUpdate(); }
    // Takes the id message off the reliable channel.
    virtual void OnConnected(int flags);
    // Hook at the start of every Update; nothing here.
    virtual void OnUpdate() {}

    // Binds the local port (all addresses), runs the blocking handshake with host:port (up to
    // 30 s) and, unless flags has kConnectNoWait, waits for the id (up to kIdTimeout). False
    // when binding fails, the handshake does not complete, or the connection closes or stays
    // silent before the id arrives.
    bool Connect(const std::string& host, uint16_t port = kDefaultServerPort,
                 uint16_t localPort = kDefaultLocalPort, int flags = 1);
    // Called on Connect's thread while it waits (handshake and id), every millisecond or so, so
    // the caller's window can stay alive; false gives up (Connect then returns false). Null: the
    // wait blocks.
    void SetWaitHook(std::function<bool()> hook) { waitHook = std::move(hook); }

    // True if any byte was handed to the socket; false without a connection or for more bytes
    // than one datagram carries.
    virtual bool SendBytes(const void* bytes, size_t length, int channel);
    // Copies at most `size` bytes of the oldest waiting payload; the count copied, 0 when
    // nothing waits.
    uint32_t ReceiveBytes(void* dest, size_t size, int channel);
    virtual bool IsAvailable(int channel);
    // Appends the oldest waiting payload to `buffer`; false when nothing waits.
    virtual bool ReceivePayload(RDPPacket& buffer, int channel);
    // Discards everything waiting on the unreliable channel.
    void DrainUnreliable();

    bool IsConnected() const;
    int32_t GetOwnId() const { return ownId; }
    // Whether the id message has been taken off the reliable channel (well-formed or not).
    bool HasIdMessage() const { return idTaken; }
    RDPConnection* GetConnection() const { return connection.get(); }

protected:
    // Copies the first 4 bytes of the first reliable payload into ownId; false (id unchanged)
    // when nothing waits or the payload is too short.
    bool ReceiveId();
    int32_t ChannelId(int channel) const { return channel == 0 ? reliableChannel : unreliableChannel; }

    int32_t ownId = -1;
    std::unique_ptr<RDPConnection> connection;
    int32_t reliableChannel = 0;
    int32_t unreliableChannel = 1;
    NetSocket lanSocket{NetSocket::UDP};
    std::string serverHost;
    uint16_t serverPort = 0;
    int connectFlags = 0;
    int32_t gameId = 0;
    bool idTaken = false;
    std::function<bool()> waitHook;
};
} // namespace Vantor
