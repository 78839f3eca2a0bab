#pragma once
#include "core/Mutex.h"
#include "engine/net/RDPPacket.h"

#include <cstdint>
#include <deque>
#include <memory>

namespace Vantor
{
class RDPConnection;

// Channel types as given to RDPConnection::AddChannel.
enum RDPChannelType
{
    RDPReliableUnordered = 0,
    RDPReliableOrdered = 1,
    RDPUnreliableUnordered = 2,
    RDPUnreliableOrdered = 3,
};

// One stream of payloads inside a connection. PacketArrived and Update run on the network
// thread; Send, Available and Receive on the game thread. The mutex guards the delivery queue
// and the reliable kinds' bookkeeping; it is taken after the connection's locks and before the
// stream's send mutex.
class RDPChannel
{
public:
    RDPChannel(RDPConnection* connection, int32_t id);
    virtual ~RDPChannel();
    RDPChannel(const RDPChannel&) = delete;
    RDPChannel& operator=(const RDPChannel&) = delete;

    // Sends the buffer's bytes as one DATA packet; bytes handed to the socket, or -1.
    virtual int Send(const RDPPacket& buffer) = 0;
    // Moves the oldest waiting payload (header stripped) to the end of `buffer` and sets the
    // buffer's address to the peer; the buffer's new length. Call only after Available.
    virtual uint32_t Receive(RDPPacket& buffer);
    // A datagram for this channel id, header included.
    virtual void PacketArrived(std::unique_ptr<RDPPacket> packet) = 0;
    // A complete datagram to the connection's peer through its stream; bytes sent or -1.
    virtual int SendRaw(const RDPPacket& packet);
    // Every 10 ms while the connection is open.
    virtual void Update() {}
    virtual bool Available();

    int32_t GetId() const { return id; }
    RDPConnection* GetConnection() const { return connection; }
    void SetConnection(RDPConnection* c) { connection = c; }

    // Creates the channel object of the given type; null for an unknown type.
    static std::unique_ptr<RDPChannel> Create(int type, RDPConnection* connection, int32_t id);

protected:
    // Builds a DATA datagram: header (this id, `sequence`) and the buffer's bytes.
    std::unique_ptr<RDPPacket> MakeData(const RDPPacket& buffer, uint32_t sequence) const;

    int32_t id = 0;
    RDPConnection* connection = nullptr;
    std::deque<std::unique_ptr<RDPPacket>> deliveryQueue;
    Mutex mutex;
};
} // namespace Vantor
