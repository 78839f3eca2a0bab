#include "engine/net/ServerBase.h"
#include "engine/net/ServerInfo.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace Vantor;

namespace
{
// A server whose LAN socket talks to loopback instead of the broadcast address, with a host
// name lookup that counts its calls and answers as stock Debian's hosts file does
// ("127.0.1.1 <hostname>").
class LoopbackLanServer : public ServerBase
{
public:
    bool OpenLanTo(uint16_t replyPort) { return lanSocket.OpenServer("127.0.0.1", 0, replyPort); }
    uint16_t LanPort() const { return ntohs(lanSocket.GetLocalAddress().sin_port); }
    uint32_t GetLocalAddress() override
    {
        ++lookups;
        return htonl(0x7F000101u);
    }
    int lookups = 0;
};

struct UdpPeer
{
    explicit UdpPeer(uint32_t address = htonl(INADDR_LOOPBACK))
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = address;
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~UdpPeer() { close(fd); }
    void SendQuery(uint16_t to, int32_t gameId)
    {
        uint8_t query[lan::kRecordSize];
        lan::WriteQuery(query, gameId);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(to);
        sendto(fd, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    // Every datagram that arrives until the line has been quiet for 100 ms.
    std::vector<std::vector<uint8_t>> Drain()
    {
        std::vector<std::vector<uint8_t>> got;
        pollfd p{fd, POLLIN, 0};
        while (poll(&p, 1, 100) == 1)
        {
            std::vector<uint8_t> d(2048);
            ssize_t n = recv(fd, d.data(), d.size(), 0);
            if (n < 0)
                break;
            d.resize(static_cast<size_t>(n));
            got.push_back(d);
        }
        return got;
    }
    int fd = -1;
    uint16_t port = 0;
};
// This machine's first IPv4 address that is not loopback, or 0.
uint32_t OwnLanAddress()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return 0;
    uint32_t found = 0;
    for (ifaddrs* i = list; i && !found; i = i->ifa_next)
        if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET && !(i->ifa_flags & IFF_LOOPBACK) &&
            (i->ifa_flags & IFF_UP))
            found = reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
    freeifaddrs(list);
    return found;
}
} // namespace

TEST(LanAnswerTest, FirstQueryOfAnUpdateGetsTenRepliesNamingTheAddressTheSearcherReaches)
{
    UdpPeer searcher;
    LoopbackLanServer server;
    server.SetGameId(99);
    server.SetPlayerCount(3);
    ASSERT_TRUE(server.Start(0, "Arena one"));
    ASSERT_TRUE(server.OpenLanTo(searcher.port));

    // Two queries in one update: the second is not answered.
    searcher.SendQuery(server.LanPort(), 99);
    searcher.SendQuery(server.LanPort(), 99);
    server.AnswerLanQueries();
    server.AnswerLanQueries();
    std::vector<std::vector<uint8_t>> replies = searcher.Drain();
    ASSERT_EQ(replies.size(), 10u);
    for (const auto& r : replies)
    {
        ASSERT_EQ(r.size(), lan::kRecordSize);
        EXPECT_EQ(lan::ReadGameId(r.data()), 99);
        // The searcher asked from loopback; the host name's 127.0.1.1 is not looked up.
        EXPECT_EQ(lan::ParseReply(r.data()), (ServerInfo{"127.0.0.1", "Arena one", 3}));
    }

    // Another game's query gets nothing; a later one of ours is answered as the first.
    searcher.SendQuery(server.LanPort(), 98);
    server.AnswerLanQueries();
    EXPECT_TRUE(searcher.Drain().empty());
    searcher.SendQuery(server.LanPort(), 99);
    server.AnswerLanQueries();
    EXPECT_EQ(searcher.Drain().size(), 10u);
    EXPECT_EQ(server.lookups, 0);
}

// A searcher on the LAN gets the address its query came to by, whatever the host name says.
TEST(LanAnswerTest, AQueryFromTheLanIsAnsweredWithTheLanAddress)
{
    const uint32_t lan = OwnLanAddress();
    if (!lan)
        GTEST_SKIP() << "this machine has no IPv4 address besides loopback";
    UdpPeer listener;
    UdpPeer searcher(lan);
    LoopbackLanServer server;
    server.SetGameId(99);
    ASSERT_TRUE(server.Start(0, "Arena two"));
    ASSERT_TRUE(server.OpenLanTo(listener.port));
    searcher.SendQuery(server.LanPort(), 99);
    server.AnswerLanQueries();
    std::vector<std::vector<uint8_t>> replies = listener.Drain();
    ASSERT_EQ(replies.size(), 10u);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &lan, text, sizeof text);
    EXPECT_EQ(lan::ParseReply(replies[0].data()).address, text);
    EXPECT_EQ(server.lookups, 0);
}
