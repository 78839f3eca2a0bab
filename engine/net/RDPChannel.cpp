/*
 * Holds what the channel kinds share: a byte-counted queue of datagrams, filled through Deliver
 * and emptied by Receive, and the framing and sending of DATA packets. Packets wait with their
 * header still on, and Receive strips it while copying the payload out. The mutex guards the queue
 * and its byte count.
 */
#include "engine/net/RDPChannel.h"

#include "engine/net/RDPConnection.h"
#include "engine/net/RDPReliableChannel.h"
#include "engine/net/RDPUnreliableChannel.h"
#include "engine/net/RDPWire.h"
#include "engine/net/UDPStream.h"

namespace Vantor
{
RDPChannel::RDPChannel(RDPConnection* c, int32_t channelId) : id(channelId), connection(c)
{
}

RDPChannel::~RDPChannel() = default;

uint32_t RDPChannel::Receive(RDPPacket& buffer)
{
    // Declared outside the locked scope so that copying into the caller's buffer runs after the
    // mutex is released.
    std::unique_ptr<RDPPacket> packet;
    {
        ScopedLock<Mutex> lock(mutex);
        // An empty queue returns the buffer's unchanged length: one that already held 20 bytes
        // gives 20, so the result alone does not show whether a payload came.
        if (deliveryQueue.empty())
            return buffer.Length();
        packet = std::move(deliveryQueue.front());
        deliveryQueue.pop_front();
        // Header included, matching what Deliver added; otherwise the count would drift and
        // distort DeliveryRoom.
        deliveryBytes -= packet->Length();
    }
    // Arrival paths only queue packets that hold a whole header.
    if (packet->Length() > rdp::kHeaderSize)
        buffer.Append(packet->Data() + rdp::kHeaderSize, packet->Length() - rdp::kHeaderSize);
    if (connection)
        buffer.SetAddress(connection->GetRemoteAddress());
    return buffer.Length();
}

int RDPChannel::SendRaw(const RDPPacket& packet)
{
    if (!connection || !connection->GetStream())
        return -1;
    return connection->GetStream()->Send(connection->GetRemoteAddress(), packet);
}

bool RDPChannel::Available()
{
    ScopedLock<Mutex> lock(mutex);
    return !deliveryQueue.empty();
}

size_t RDPChannel::QueuedBytes()
{
    ScopedLock<Mutex> lock(mutex);
    return deliveryBytes;
}

void RDPChannel::Deliver(std::unique_ptr<RDPPacket> packet)
{
    // The length is read before the move empties the pointer. No limit is enforced here;
    // DeliveryRoom is a separate test under the same lock.
    deliveryBytes += packet->Length();
    deliveryQueue.push_back(std::move(packet));
}

std::unique_ptr<RDPPacket> RDPChannel::MakeData(const RDPPacket& buffer, uint32_t sequence) const
{
    uint8_t header[rdp::kHeaderSize];
    rdp::WriteHeader(header, {rdp::DATA, id, sequence});
    auto packet = std::make_unique<RDPPacket>(header, rdp::kHeaderSize);
    packet->Append(buffer.Data(), buffer.Length());
    if (connection)
        packet->SetAddress(connection->GetRemoteAddress());
    return packet;
}

std::unique_ptr<RDPChannel> RDPChannel::Create(int type, RDPConnection* c, int32_t channelId)
{
    switch (type)
    {
    case RDPReliableUnordered:
        return std::make_unique<RDPReliableUnorderedChannel>(c, channelId);
    case RDPReliableOrdered:
        return std::make_unique<RDPReliableOrderedChannel>(c, channelId);
    case RDPUnreliableUnordered:
        return std::make_unique<RDPUnreliableUnorderedChannel>(c, channelId);
    case RDPUnreliableOrdered:
        return std::make_unique<RDPUnreliableOrderedChannel>(c, channelId);
    default:
        return nullptr;
    }
}
} // namespace Vantor
