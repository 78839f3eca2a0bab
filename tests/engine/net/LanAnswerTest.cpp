#include "engine/net/ServerBase.h"
#include "engine/net/ServerInfo.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace Vantor;

namespace
{
// A server whose LAN socket talks to loopback instead of the broadcast address, with a host
// address lookup that counts its calls.
class LoopbackLanServer : public ServerBase
{
public:
    bool OpenLanTo(uint16_t replyPort) { return lanSocket.OpenServer("127.0.0.1", 0, replyPort); }
    uint16_t LanPort() const { return ntohs(lanSocket.GetLocalAddress().sin_port); }
    uint32_t GetLocalAddress() override
    {
        ++lookups;
        return htonl(0x0A000007u);
    }
    int lookups = 0;
};

struct UdpPeer
{
    UdpPeer()
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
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
} // namespace

TEST(LanAnswerTest, FirstQueryOfAnUpdateGetsTenRepliesAndTheAddressIsLookedUpOnce)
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
        EXPECT_EQ(lan::ParseReply(r.data()), (ServerInfo{"10.0.0.7", "Arena one", 3}));
    }

    // Another game's query gets nothing; a later one of ours is answered without a new lookup.
    searcher.SendQuery(server.LanPort(), 98);
    server.AnswerLanQueries();
    EXPECT_TRUE(searcher.Drain().empty());
    searcher.SendQuery(server.LanPort(), 99);
    server.AnswerLanQueries();
    EXPECT_EQ(searcher.Drain().size(), 10u);
    EXPECT_EQ(server.lookups, 1);
}
