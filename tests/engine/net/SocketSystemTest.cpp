/*
 * Checks address building and comparison, the LAN record format, and sockets opened over loopback.
 * The record tests work on plain byte buffers. The socket tests then send the same records between
 * two UDP sockets, with Update pulling datagrams into the receiver's buffer and Read taking bytes
 * out of it. Servers that need a free port bind port 0 and read the chosen one back from
 * GetLocalAddress, so parallel runs don't collide. The last test compares captured log lines with
 * errno values.
 */
#include "engine/net/SocketSystem.h"

#include "core/Log.h"
#include "engine/net/NetSocket.h"
#include "tests/support/LogCapture.h"

#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>

using namespace Vantor;

TEST(SocketSystemTest, AddressesFromTextAndTheirComparison)
{
    SocketSystem& s = SocketSystem::Instance();
    // The unresolvable name has a label longer than DNS allows, so the resolver refuses it
    // without asking a name server.
    const std::string unresolvable = std::string(70, 'x') + ".invalid";
    struct Case
    {
        std::string host;
        uint32_t expected; // host byte order
    } cases[] = {
        {"127.0.0.1", 0x7F000001u},  {"10.1.2.3", 0x0A010203u}, {"localhost", 0x7F000001u},
        {unresolvable, 0xFFFFFFFFu}, {"", 0xFFFFFFFFu},
    };
    for (const Case& c : cases)
    {
        sockaddr_in a = s.MakeAddress(c.host, 6464);
        EXPECT_EQ(ntohl(a.sin_addr.s_addr), c.expected) << c.host;
        EXPECT_EQ(ntohs(a.sin_port), 6464);
        EXPECT_EQ(a.sin_family, AF_INET);
    }
    sockaddr_in a = s.MakeAddress("127.0.0.1", 1), b = a;
    // Makes the padding of b differ while family, address and port stay equal, so a bytewise
    // comparison of the two structs would fail here.
    std::memset(b.sin_zero, 7, sizeof(b.sin_zero));
    EXPECT_TRUE(s.SameAddress(a, b));
    b.sin_port = htons(2);
    EXPECT_FALSE(s.SameAddress(a, b));
    EXPECT_EQ(ntohl(s.MakeAnyAddress(5).sin_addr.s_addr), INADDR_ANY);
}

TEST(SocketSystemTest, LanRepliesParseEveryCompleteRecord)
{
    uint8_t record[lan::kRecordSize];
    // The address goes in as network byte order, hence htonl: 0xC0A80107 splits into C0.A8.01.07,
    // which ParseReply returns as 192.168.1.7.
    lan::WriteReply(record, 99, htonl(0xC0A80107u), 3, "Arena one");
    ServerInfo info = lan::ParseReply(record);
    EXPECT_EQ(info.address, "192.168.1.7");
    EXPECT_EQ(info.name, "Arena one");
    EXPECT_EQ(info.players, 3);
    EXPECT_EQ(lan::ReadGameId(record), 99);

    // A name filling its whole field, without a terminating zero, stops at the field's end.
    std::memset(record + lan::kNameOffset, 'n', lan::kNameSize);
    EXPECT_EQ(lan::ParseReply(record).name.size(), lan::kNameSize);
    // Unlike the raw fill above, WriteReply cuts a long name one byte short of the field, which
    // leaves room for the terminating zero.
    lan::WriteReply(record, 99, 0, 0, std::string(400, 'x'));
    EXPECT_EQ(lan::ParseReply(record).name.size(), lan::kNameSize - 1);
}

TEST(SocketSystemTest, UdpSocketOnLoopbackParsesRecordsAndUpdateDropsOldBytes)
{
    NetSocket receiver(NetSocket::UDP), sender(NetSocket::UDP);
    ASSERT_TRUE(receiver.OpenServer("127.0.0.1", 0, 0));
    uint16_t port = ntohs(receiver.GetLocalAddress().sin_port);
    ASSERT_TRUE(sender.OpenClient("127.0.0.1", 0, port));

    // Two whole records and a stray tail in one datagram.
    std::vector<uint8_t> datagram(2 * lan::kRecordSize + 10);
    lan::WriteReply(datagram.data(), 99, htonl(0x7F000001u), 1, "first");
    lan::WriteReply(datagram.data() + lan::kRecordSize, 99, htonl(0x7F000002u), 2, "second");
    ASSERT_TRUE(sender.Send(datagram.data(), static_cast<uint32_t>(datagram.size())));
    Array<ServerInfo> found;
    // The return value counts all bytes received, the 10 stray ones included, while only the two
    // whole records reach the array.
    EXPECT_EQ(receiver.Update(&found), static_cast<int>(datagram.size()));
    ASSERT_EQ(found.count, 2);
    EXPECT_EQ(found.items[0].address, "127.0.0.1");
    EXPECT_EQ(found.items[1].name, "second");
    // Parsing consumes nothing: the raw bytes stay buffered for Read.
    EXPECT_EQ(receiver.Buffered(), datagram.size());

    uint8_t first[4];
    EXPECT_EQ(receiver.Read(first, 4), 4u);
    EXPECT_EQ(receiver.Buffered(), datagram.size() - 4);
    // No datagram is waiting, yet the call still discards the 2 * kRecordSize + 6 bytes left
    // unread.
    EXPECT_EQ(receiver.Update(), 0);
    EXPECT_EQ(receiver.Buffered(), 0u);
}

TEST(SocketSystemTest, AnEmptyDatagramLeavesAUdpSocketOpen)
{
    NetSocket receiver(NetSocket::UDP), sender(NetSocket::UDP);
    ASSERT_TRUE(receiver.OpenServer("127.0.0.1", 0, 0));
    ASSERT_TRUE(sender.OpenClient("127.0.0.1", 0, ntohs(receiver.GetLocalAddress().sin_port)));
    uint8_t query[lan::kRecordSize];
    lan::WriteQuery(query, 99);
    ASSERT_TRUE(sender.Send(query, 0));
    ASSERT_TRUE(sender.Send(query, sizeof query));
    // An empty datagram leaves Buffered at 0, just as no datagram does, so one pass may be spent
    // on it before the query arrives. On a TCP socket a zero-length read would mean the peer had
    // closed.
    for (int i = 0; i < 3 && receiver.Buffered() == 0; ++i)
        receiver.Update();
    EXPECT_TRUE(receiver.IsOpen());
    ASSERT_EQ(receiver.Buffered(), lan::kRecordSize);
    uint8_t got[lan::kRecordSize];
    receiver.Read(got, sizeof got);
    EXPECT_EQ(lan::ReadGameId(got), 99);
}

TEST(SocketSystemTest, UdpSocketWithoutAHostBroadcasts)
{
    NetSocket lan(NetSocket::UDP);
    ASSERT_TRUE(lan.OpenServer(nullptr, 0, 6455));
    // Nothing is sent: the test stays on loopback.
    EXPECT_EQ(ntohl(lan.GetSendAddress().sin_addr.s_addr), 0xFFFFFFFFu);
    EXPECT_EQ(ntohs(lan.GetSendAddress().sin_port), 6455);
    EXPECT_EQ(ntohl(lan.GetLocalAddress().sin_addr.s_addr), INADDR_ANY);
    EXPECT_EQ(lan.Poll() & 1, 0);
    EXPECT_EQ(lan.Update(), 0);
}

TEST(SocketSystemTest, FailuresLogTheCallAndTheError)
{
    LogCapture log;
    NetSocket a(NetSocket::UDP), b(NetSocket::UDP), tcp(NetSocket::TCP);
    ASSERT_TRUE(a.OpenServer("127.0.0.1", 0, 0));
    // This port serves twice: held by a it makes the bind fail, and once a is closed it makes the
    // connect be refused.
    uint16_t taken = ntohs(a.GetLocalAddress().sin_port);
    EXPECT_FALSE(b.OpenServer("127.0.0.1", taken, 0));
    EXPECT_FALSE(b.IsOpen());
    // Nothing listens on the port just freed by `a`.
    a.Close();
    EXPECT_FALSE(tcp.OpenClient("127.0.0.1", taken));
    EXPECT_FALSE(tcp.OpenClient(nullptr, taken));
    // Three calls fail but two lines are logged, as the null host is turned down silently.
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0], "Failed at bind: " + std::to_string(EADDRINUSE) + "\n");
    EXPECT_EQ(log.lines[1], "Failed to connect: " + std::to_string(ECONNREFUSED) + "\n");
}
