#pragma once
#include "engine/net/RDPChannel.h"

namespace Vantor
{
// Sent once with sequence 0; every arriving packet is delivered, repeats included.
class RDPUnreliableUnorderedChannel : public RDPChannel
{
public:
    using RDPChannel::RDPChannel;

    int Send(const RDPPacket& buffer) override;
    void PacketArrived(std::unique_ptr<RDPPacket> packet) override;
};

// Sent once, numbered; only packets newer than the newest delivered are kept.
class RDPUnreliableOrderedChannel : public RDPChannel
{
public:
    using RDPChannel::RDPChannel;

    int Send(const RDPPacket& buffer) override;
    void PacketArrived(std::unique_ptr<RDPPacket> packet) override;

protected:
    uint32_t lastSent = 0;
    uint32_t newestDelivered = 0;
};
} // namespace Vantor
