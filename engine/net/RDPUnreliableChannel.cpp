#include "engine/net/RDPUnreliableChannel.h"

#include "engine/net/RDPWire.h"

namespace Vantor
{
int RDPUnreliableUnorderedChannel::Send(const RDPPacket& buffer)
{
    return SendRaw(*MakeData(buffer, 0));
}

void RDPUnreliableUnorderedChannel::PacketArrived(std::unique_ptr<RDPPacket> packet)
{
    if (!packet || packet->Length() < rdp::kHeaderSize)
        return;
    ScopedLock<Mutex> lock(mutex);
    if (DeliveryRoom(packet->Length()))
        Deliver(std::move(packet));
}

int RDPUnreliableOrderedChannel::Send(const RDPPacket& buffer)
{
    uint32_t sequence;
    {
        ScopedLock<Mutex> lock(mutex);
        sequence = ++lastSent;
    }
    return SendRaw(*MakeData(buffer, sequence));
}

void RDPUnreliableOrderedChannel::PacketArrived(std::unique_ptr<RDPPacket> packet)
{
    rdp::Header h;
    if (!packet || !rdp::ReadHeader(packet->Data(), packet->Length(), h))
        return;
    // Only DATA takes part in the sequence rule. A peer of this protocol sends nothing else
    // here, and a forged POLL numbered high would otherwise silence every later state update
    // (and be handed to the game as an empty message).
    if (h.kind != rdp::DATA)
        return;
    ScopedLock<Mutex> lock(mutex);
    if (h.sequence > newestDelivered && DeliveryRoom(packet->Length()))
    {
        newestDelivered = h.sequence;
        Deliver(std::move(packet));
    }
}
} // namespace Vantor
