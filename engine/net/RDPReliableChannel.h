#pragma once
#include "engine/net/RDPChannel.h"

#include <set>

namespace Vantor
{
// Shared part of the two reliable kinds: numbered DATA kept until the peer's cumulative DACK,
// one POLL plus the five oldest kept packets repeated on every update.
class RDPReliableChannel : public RDPChannel
{
public:
    // Packets repeated per update, oldest first.
    static constexpr size_t kRepeatsPerUpdate = 5;
    // How far above the acknowledged count a DATA may lie and still be taken; beyond it the
    // packet is dropped (the sender repeats it once it is among its oldest).
    static constexpr uint32_t kReceiveWindow = 4096;
    // Bytes of packets received out of order kept at most (a peer leaving out one number would
    // otherwise make us hold the whole window); later ones are dropped and repeated by the
    // sender. The packet that fills the gap is always taken, so the channel never stalls.
    static constexpr size_t kMaxHoldBytes = 256 * 1024;

    using RDPChannel::RDPChannel;

    int Send(const RDPPacket& buffer) override;
    void PacketArrived(std::unique_ptr<RDPPacket> packet) override;
    void Update() override;

    // For tests and diagnostics (taken under the mutex).
    uint32_t GetCount();
    size_t GetUnacknowledged();

protected:
    // A DATA with sequence number s > count, under the mutex.
    virtual void DataArrived(std::unique_ptr<RDPPacket> packet, uint32_t s) = 0;

    uint32_t lastSent = 0;
    std::deque<std::unique_ptr<RDPPacket>> sendQueue;
    uint32_t count = 0;
    std::set<uint32_t> receivedSet;
};

// Every new packet is delivered at once, in arrival order.
class RDPReliableUnorderedChannel : public RDPReliableChannel
{
public:
    using RDPReliableChannel::RDPReliableChannel;

protected:
    void DataArrived(std::unique_ptr<RDPPacket> packet, uint32_t s) override;
};

// Delivered strictly in sequence order, each exactly once.
class RDPReliableOrderedChannel : public RDPReliableChannel
{
public:
    using RDPReliableChannel::RDPReliableChannel;

    size_t QueuedBytes() override;

protected:
    void DataArrived(std::unique_ptr<RDPPacket> packet, uint32_t s) override;

    // Out-of-order packets, sorted by sequence number.
    std::deque<std::unique_ptr<RDPPacket>> holdList;
    size_t holdBytes = 0;
};
} // namespace Vantor
