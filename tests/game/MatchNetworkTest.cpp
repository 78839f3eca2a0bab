// Hosting, joining and leaving through the one path the menu and the command line share.
#include "game/MatchNetwork.h"

#include "core/IniFile.h"
#include "game/net/MasterServerClient.h"
#include "game/net/NetClient.h"
#include "game/net/NetServer.h"
#include "game/net/NetworkRole.h"
#include "tests/support/LogCapture.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// A UDP port of this machine held for the test's length, so no server can start on it.
class TakenPort
{
public:
    TakenPort()
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        socklen_t size = sizeof(address);
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port = ntohs(address.sin_port);
    }
    ~TakenPort()
    {
        if (fd >= 0)
            close(fd);
    }
    int fd = -1;
    uint16_t port = 0;
};

TEST(MatchNetwork, AHostThatCannotListenOrAJoinGivenUpLeavesNothingOpen)
{
    IniFile settings;
    MasterServerClient master;
    TakenPort taken;
    ASSERT_NE(taken.port, 0);
    LogCapture log;

    EXPECT_FALSE(MatchNetwork::Host(master, settings, taken.port, 0, "busy"));
    EXPECT_TRUE(log.Contains("Failed to start the server on port " + std::to_string(taken.port))) << log.text;
    EXPECT_EQ(NetServer::Get(), nullptr);

    // Nobody answers on the taken port; the wait hook gives the join up at its first call.
    int waits = 0;
    EXPECT_FALSE(MatchNetwork::Join("127.0.0.1", taken.port, 0, [&] { return ++waits > 1; }));
    EXPECT_TRUE(log.Contains("Failed to connect")) << log.text;
    EXPECT_EQ(NetClient::Get(), nullptr);
    EXPECT_EQ(CurrentNetworkRole(), NetworkRole::Local);
}

TEST(MatchNetwork, CloseEndsAHostedMatchAndAJoinedOneAlike)
{
    IniFile settings;
    MasterServerClient master;
    // Port 0: whatever the system gives, so parallel runs never meet.
    ASSERT_TRUE(MatchNetwork::Host(master, settings, 0, 0, "open"));
    EXPECT_EQ(CurrentNetworkRole(), NetworkRole::Host);
    new NetClient();
    MatchNetwork::Close(master);
    EXPECT_EQ(NetServer::Get(), nullptr);
    EXPECT_EQ(NetClient::Get(), nullptr);
    EXPECT_EQ(CurrentNetworkRole(), NetworkRole::Local);
}
} // namespace
