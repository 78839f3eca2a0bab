/*
 * Exercises packet buffers, the wire header and the four channel types without a handshake. The
 * fixture gives a connection a raw peer's address, then feeds hand-built datagrams straight into a
 * channel, so a test chooses the exact order, gaps and repeats. What reaches the game is read back
 * through the receive calls, and what the channel sends is collected at the peer's socket.
 * Together the tests pin down delivery order, acknowledgement, repetition and the limits on stored
 * data.
 */
#include "RDPTestSupport.h"
#include "engine/net/RDPReliableChannel.h"

#include <gtest/gtest.h>

using namespace rdptest;

TEST(RDPPacketTest, AppendReadPeekStayInsideTheBuffer)
{
    RDPPacket p;
    EXPECT_EQ(p.Append("abcdef", 6), 6u);
    char out[8] = {};
    EXPECT_EQ(p.Read(out, 4), 4u);
    EXPECT_EQ(std::string(out, 4), "abcd");
    // Only two bytes left; the position still advances by the amount asked for.
    EXPECT_EQ(p.Read(out, 4), 2u);
    EXPECT_EQ(p.Position(), 8u);
    EXPECT_EQ(p.Read(out, 4), 0u);

    // Offsets count from the start of the data, not from the position, which already stands at 8.
    // Unlike Read, a range past the end yields nothing: 3 bytes at offset 4 need 7 of the 6, so 0.
    // In the last two cases n + offset wraps in 32 bits (0xFFFFFFFF + 2 is 1), so a plain check of
    // the sum would accept them.
    struct Case
    {
        uint32_t n, offset, expected;
    } cases[] = {{6, 0, 6}, {2, 4, 2}, {3, 4, 0}, {1, 6, 0}, {1, 0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 2, 0}};
    for (const Case& c : cases)
    {
        char buf[8] = {};
        EXPECT_EQ(p.Peek(buf, c.n, c.offset), c.expected) << c.n << "@" << c.offset;
    }
}

TEST(RDPWireTest, HeaderIsLittleEndianAndShortInputIsRefused)
{
    uint8_t b[rdp::kHeaderSize];
    rdp::WriteHeader(b, {rdp::DATA, -1, 0x01020304});
    // Kind in byte 0, three zero bytes, channel in bytes 4 to 7, sequence in 8 to 11. Channel -1
    // becomes four 0xFF bytes; the sequence is stored lowest byte first.
    const uint8_t expected[] = {0x20, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 4, 3, 2, 1};
    EXPECT_EQ(0, std::memcmp(b, expected, sizeof(expected)));
    rdp::Header h;
    ASSERT_TRUE(rdp::ReadHeader(b, 12, h));
    EXPECT_EQ(h.channel, -1);
    EXPECT_EQ(h.sequence, 0x01020304u);
    EXPECT_FALSE(rdp::ReadHeader(b, 11, h));
}

// A connection whose channels talk to a raw peer; packets are handed to channels directly.
class RDPChannelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(conn.Bind(Loopback()));
        conn.SetRemoteAddress(peer.address);
    }
    RDPChannel* Add(int type) { return conn.FindChannel(conn.AddChannel(type)); }
    void Arrive(RDPChannel* c, uint8_t kind, uint32_t seq, const std::string& payload = "")
    {
        c->PacketArrived(Packet(Datagram(kind, c->GetId(), seq, payload), peer.address));
    }
    std::vector<std::string> Delivered(RDPChannel* c)
    {
        std::vector<std::string> out;
        while (c->Available())
        {
            RDPPacket b;
            c->Receive(b);
            out.emplace_back(reinterpret_cast<const char*>(b.Data()), b.Length());
        }
        return out;
    }
    // Declared first, so it is built before the peer and the connection and destroyed after both.
    ManualNetwork net;
    RawPeer peer;
    RDPConnection conn;
};

TEST_F(RDPChannelTest, DeliveryRulesOfEachKind)
{
    struct Case
    {
        int type;
        std::vector<uint32_t> arrivals;
        std::vector<std::string> delivered;
    } cases[] = {
        {RDPReliableOrdered, {1, 3, 2}, {"1", "2", "3"}},
        {RDPReliableOrdered, {1, 3, 3, 2, 1, 2, 3}, {"1", "2", "3"}},
        {RDPReliableOrdered, {2, 1}, {"1", "2"}},
        {RDPReliableUnordered, {1, 3, 3, 2, 1}, {"1", "3", "2"}},
        {RDPUnreliableOrdered, {5, 4, 6, 6}, {"5", "6"}},
        {RDPUnreliableUnordered, {0, 0, 0}, {"0", "0", "0"}},
        // Far beyond the acknowledged count: not kept (bounded memory), 1 still flows.
        {RDPReliableOrdered, {1u + RDPReliableChannel::kReceiveWindow + 5, 1}, {"1"}},
    };
    for (const Case& c : cases)
    {
        // A new channel per case, so numbers from one case cannot count as duplicates in the next.
        RDPChannel* ch = Add(c.type);
        std::vector<std::string> got;
        for (uint32_t s : c.arrivals)
        {
            // The payload is the sequence number as text, so the collected strings show delivery
            // order. On an ordered channel 1, 3, 2 gives "1", then nothing, then "2" and "3"
            // together.
            Arrive(ch, rdp::DATA, s, std::to_string(s));
            for (auto& d : Delivered(ch))
                got.push_back(d);
        }
        EXPECT_EQ(got, c.delivered) << "type " << c.type;
    }
}

TEST_F(RDPChannelTest, OrderedHoldsAGapThenReleasesAllAtOnce)
{
    RDPChannel* ch = Add(RDPReliableOrdered);
    Arrive(ch, rdp::DATA, 1, "1");
    EXPECT_EQ(Delivered(ch).size(), 1u);
    for (uint32_t s = 3; s <= 9; ++s)
        Arrive(ch, rdp::DATA, s, std::to_string(s));
    EXPECT_FALSE(ch->Available());
    Arrive(ch, rdp::DATA, 2, "2");
    EXPECT_EQ(Delivered(ch), (std::vector<std::string>{"2", "3", "4", "5", "6", "7", "8", "9"}));
    // The count is the highest number up to which nothing is missing; filling the gap at 2 moves
    // it from 1 to 9.
    EXPECT_EQ(static_cast<RDPReliableChannel*>(ch)->GetCount(), 9u);
}

TEST_F(RDPChannelTest, PollIsAnsweredWithTheCumulativeCount)
{
    RDPChannel* ch = Add(RDPReliableOrdered);
    Arrive(ch, rdp::POLL, 0);
    Arrive(ch, rdp::DATA, 1, "a");
    Arrive(ch, rdp::DATA, 3, "c");
    Arrive(ch, rdp::POLL, 3);
    auto sent = peer.Drain();
    ASSERT_EQ(sent.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(HeaderOf(sent[i]).kind, rdp::DACK);
        EXPECT_EQ(HeaderOf(sent[i]).channel, ch->GetId());
        EXPECT_EQ(sent[i].size(), rdp::kHeaderSize);
    }
    EXPECT_EQ(HeaderOf(sent[0]).sequence, 0u);
    // 3 has arrived but 2 has not, so only 1 is confirmed; answering 3 would let the sender forget
    // the missing 2.
    EXPECT_EQ(HeaderOf(sent[1]).sequence, 1u);
}

TEST_F(RDPChannelTest, SenderRepeatsFiveOldestWithOnePollUntilAcknowledged)
{
    auto* ch = static_cast<RDPReliableChannel*>(Add(RDPReliableOrdered));
    // Send returns the datagram's size: 12 header bytes plus 1 of payload.
    for (int i = 1; i <= 7; ++i)
        EXPECT_EQ(ch->Send(RDPPacket(std::to_string(i).c_str(), 1)), 13);
    EXPECT_EQ(peer.Drain().size(), 7u);

    auto updateSequences = [&]
    {
        ch->Update();
        std::vector<std::pair<uint8_t, uint32_t>> out;
        for (auto& d : peer.Drain())
            out.push_back({HeaderOf(d).kind, HeaderOf(d).sequence});
        return out;
    };
    using Seq = std::vector<std::pair<uint8_t, uint32_t>>;
    // Without an acknowledgement both rounds send the same six datagrams: a poll carrying the last
    // number sent, then the five oldest messages. 6 and 7 wait until older ones are confirmed.
    for (int round = 0; round < 2; ++round)
        EXPECT_EQ(updateSequences(), (Seq{{rdp::POLL, 7},
                                          {rdp::DATA, 1},
                                          {rdp::DATA, 2},
                                          {rdp::DATA, 3},
                                          {rdp::DATA, 4},
                                          {rdp::DATA, 5}}));

    // Acknowledgements: smaller than the oldest kept, beyond anything sent, then a real one.
    Arrive(ch, rdp::DACK, 0);
    // Only 7 were sent; believing a count of 100 would discard all seven unconfirmed messages.
    Arrive(ch, rdp::DACK, 100);
    EXPECT_EQ(ch->GetUnacknowledged(), 7u);
    Arrive(ch, rdp::DACK, 4);
    EXPECT_EQ(updateSequences(), (Seq{{rdp::POLL, 7}, {rdp::DATA, 5}, {rdp::DATA, 6}, {rdp::DATA, 7}}));
    Arrive(ch, rdp::DACK, 7);
    EXPECT_TRUE(updateSequences().empty());
}

TEST_F(RDPChannelTest, ForeignKindsAreDiscarded)
{
    RDPChannel* reliable = Add(RDPReliableOrdered);
    RDPChannel* ordered = Add(RDPUnreliableOrdered);
    for (uint8_t kind : {uint8_t(0x00), uint8_t(0x10), uint8_t(rdp::SYN), uint8_t(0xFF)})
    {
        Arrive(reliable, kind, 1, "x");
        Arrive(ordered, kind, 1, "x");
    }
    EXPECT_FALSE(reliable->Available());
    EXPECT_FALSE(ordered->Available());
    EXPECT_TRUE(peer.Drain().empty());
    // Only DATA takes part in the unreliable order: a stray POLL numbered high neither reaches
    // the game nor silences the updates after it.
    Arrive(ordered, rdp::POLL, 20);
    // 15 is below the poll's 20, so it would be dropped as old if the poll had moved the order.
    Arrive(ordered, rdp::DATA, 15, "state");
    EXPECT_EQ(Delivered(ordered), std::vector<std::string>{"state"});
}

TEST_F(RDPChannelTest, WhatOnePeerCanMakeAChannelHoldIsBounded)
{
    // A peer that leaves out number 1 and sends the rest of a window of full-size packets.
    RDPChannel* reliable = Add(RDPReliableOrdered);
    std::string big(rdp::kMaxPayload, 'x');
    for (uint32_t s = 2; s <= RDPReliableChannel::kReceiveWindow; ++s)
        Arrive(reliable, rdp::DATA, s, big);
    EXPECT_LE(reliable->QueuedBytes(), RDPReliableChannel::kMaxHoldBytes);
    // The gap closes: what was kept comes out in order and the count covers it, so the sender
    // repeats only what was dropped, and that is taken once it is next in line.
    Arrive(reliable, rdp::DATA, 1, "one");
    auto got = Delivered(reliable);
    ASSERT_GT(got.size(), 100u);
    EXPECT_EQ(got[0], "one");
    uint32_t count = static_cast<RDPReliableChannel*>(reliable)->GetCount();
    // Numbers start at 1 and came out without a gap, so the count equals how many were delivered
    // and count + 1 is the next one wanted.
    EXPECT_EQ(count, got.size());
    Arrive(reliable, rdp::DATA, count + 1, "next");
    EXPECT_EQ(Delivered(reliable), std::vector<std::string>{"next"});

    // A game that stops reading: the delivery queue stops growing, nothing more is counted.
    RDPChannel* unreliable = Add(RDPUnreliableOrdered);
    // count + 1 was just delivered, so the reliable numbers go on from count + 2 in order. Neither
    // channel is read during the loop.
    for (uint32_t s = 1; s <= 1000; ++s)
    {
        Arrive(reliable, rdp::DATA, count + 1 + s, big);
        Arrive(unreliable, rdp::DATA, s, big);
    }
    EXPECT_LE(reliable->QueuedBytes(), RDPChannel::kMaxDeliveryBytes + RDPReliableChannel::kMaxHoldBytes);
    EXPECT_LE(unreliable->QueuedBytes(), RDPChannel::kMaxDeliveryBytes);
    // A full-size message is charged as a whole datagram, so the quotient is how many fit.
    EXPECT_EQ(Delivered(unreliable).size(), RDPChannel::kMaxDeliveryBytes / (rdp::kMaxDatagram));
}
