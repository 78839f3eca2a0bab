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
    // Bytes of received payloads waiting for Receive that one channel keeps at most; what
    // arrives beyond it is dropped (a reliable sender repeats it, as it was not acknowledged).
    // With the hold list of the reliable kinds this bounds what one peer can make us hold.
    static constexpr size_t kMaxDeliveryBytes = 384 * 1024;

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
    // Bytes of received packets this channel holds (delivery queue and hold list).
    virtual size_t QueuedBytes();

    int32_t GetId() const { return id; }
    RDPConnection* GetConnection() const { return connection; }
    void SetConnection(RDPConnection* c) { connection = c; }

    // Creates the channel object of the given type; null for an unknown type.
    static std::unique_ptr<RDPChannel> Create(int type, RDPConnection* connection, int32_t id);

protected:
    // Builds a DATA datagram: header (this id, `sequence`) and the buffer's bytes.
    std::unique_ptr<RDPPacket> MakeData(const RDPPacket& buffer, uint32_t sequence) const;
    // Under the mutex: appends to the delivery queue, keeping count of its bytes.
    void Deliver(std::unique_ptr<RDPPacket> packet);
    // Under the mutex: whether a packet of that size still fits the delivery queue.
    bool DeliveryRoom(size_t length) const { return deliveryBytes + length <= kMaxDeliveryBytes; }

    int32_t id = 0;
    RDPConnection* connection = nullptr;
    std::deque<std::unique_ptr<RDPPacket>> deliveryQueue;
    size_t deliveryBytes = 0;
    Mutex mutex;
};
} // namespace Vantor
