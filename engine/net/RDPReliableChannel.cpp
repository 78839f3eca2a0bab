#include "engine/net/RDPReliableChannel.h"

#include "engine/net/RDPWire.h"

namespace Vantor
{
int RDPReliableChannel::Send(const RDPPacket& buffer)
{
    RDPPacket* sent;
    {
        ScopedLock<Mutex> lock(mutex);
        std::unique_ptr<RDPPacket> packet = MakeData(buffer, ++lastSent);
        sent = packet.get();
        sendQueue.push_back(std::move(packet));
        // Sent under the channel mutex (order: channel, then the stream's send mutex) so a DACK
        // on the network thread cannot free it meanwhile.
        return SendRaw(*sent);
    }
}

void RDPReliableChannel::Update()
{
    ScopedLock<Mutex> lock(mutex);
    if (sendQueue.empty())
        return;
    uint8_t header[rdp::kHeaderSize];
    rdp::WriteHeader(header, {rdp::POLL, id, lastSent});
    SendRaw(RDPPacket(header, rdp::kHeaderSize));
    size_t n = 0;
    for (const auto& p : sendQueue)
    {
        if (n++ == kRepeatsPerUpdate)
            break;
        SendRaw(*p);
    }
}

void RDPReliableChannel::PacketArrived(std::unique_ptr<RDPPacket> packet)
{
    rdp::Header h;
    if (!packet || !rdp::ReadHeader(packet->Data(), packet->Length(), h))
        return;
    switch (h.kind)
    {
    case rdp::POLL:
    {
        uint32_t acknowledged;
        {
            ScopedLock<Mutex> lock(mutex);
            acknowledged = count;
        }
        uint8_t header[rdp::kHeaderSize];
        rdp::WriteHeader(header, {rdp::DACK, id, acknowledged});
        SendRaw(RDPPacket(header, rdp::kHeaderSize));
        return;
    }
    case rdp::DACK:
    {
        ScopedLock<Mutex> lock(mutex);
        // An acknowledgement of numbers never sent (a stale or forged DACK) would drop packets
        // the peer has not got; ignore it.
        if (h.sequence > lastSent)
            return;
        while (!sendQueue.empty())
        {
            rdp::Header front;
            rdp::ReadHeader(sendQueue.front()->Data(), sendQueue.front()->Length(), front);
            if (front.sequence > h.sequence)
                break;
            sendQueue.pop_front();
        }
        return;
    }
    case rdp::DATA:
    {
        ScopedLock<Mutex> lock(mutex);
        if (h.sequence <= count)
            return;
        // Far ahead of what is acknowledged: not kept, so memory stays bounded; the sender
        // repeats it once the packets before it are through.
        if (h.sequence - count > kReceiveWindow)
            return;
        DataArrived(std::move(packet), h.sequence);
        return;
    }
    default:
        return;
    }
}

uint32_t RDPReliableChannel::GetCount()
{
    ScopedLock<Mutex> lock(mutex);
    return count;
}

size_t RDPReliableChannel::GetUnacknowledged()
{
    ScopedLock<Mutex> lock(mutex);
    return sendQueue.size();
}

void RDPReliableUnorderedChannel::DataArrived(std::unique_ptr<RDPPacket> packet, uint32_t s)
{
    // A packet received twice before the gap below it closed is a repeat too.
    if (receivedSet.count(s) || !DeliveryRoom(packet->Length()))
        return;
    Deliver(std::move(packet));
    if (s == count + 1)
    {
        count = s;
        while (!receivedSet.empty() && *receivedSet.begin() == count + 1)
        {
            ++count;
            receivedSet.erase(receivedSet.begin());
        }
    }
    else
    {
        receivedSet.insert(s);
    }
}

size_t RDPReliableOrderedChannel::QueuedBytes()
{
    ScopedLock<Mutex> lock(mutex);
    return deliveryBytes + holdBytes;
}

void RDPReliableOrderedChannel::DataArrived(std::unique_ptr<RDPPacket> packet, uint32_t s)
{
    if (s != count + 1)
    {
        if (holdBytes + packet->Length() > kMaxHoldBytes)
            return;
        auto it = holdList.begin();
        for (; it != holdList.end(); ++it)
        {
            rdp::Header held;
            rdp::ReadHeader((*it)->Data(), (*it)->Length(), held);
            if (held.sequence == s)
                return;
            if (held.sequence > s)
                break;
        }
        holdBytes += packet->Length();
        holdList.insert(it, std::move(packet));
        receivedSet.insert(s);
        return;
    }
    // A game that stops reading makes the sender wait (nothing new is acknowledged), but the
    // packets already held still move on when their gap closes.
    if (!DeliveryRoom(packet->Length()))
        return;
    Deliver(std::move(packet));
    count = s;
    while (!receivedSet.empty() && *receivedSet.begin() == count + 1)
    {
        ++count;
        receivedSet.erase(receivedSet.begin());
        holdBytes -= holdList.front()->Length();
        Deliver(std::move(holdList.front()));
        holdList.pop_front();
    }
}
} // namespace Vantor
