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
    deliveryQueue.push_back(std::move(packet));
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
    // Only DATA carries a payload; anything else on this channel is noise.
    if (h.kind != rdp::DATA)
        return;
    ScopedLock<Mutex> lock(mutex);
    if (h.sequence > newestDelivered)
    {
        newestDelivered = h.sequence;
        deliveryQueue.push_back(std::move(packet));
    }
}
} // namespace Vantor
