/*
 * Drives a master server client against a scripted HTTP server on loopback and checks both
 * directions: the exact bytes it sends, and the entries it keeps from the reply. The parsing rules
 * are also tried directly on single lines and tokens. The later tests cover what happens over
 * time: a failed connect that silences further requests, limits on slow and long replies, and
 * polls that open connections to waiting clients. Polling borrows a listening connection, so those
 * tests bind and listen first and stop the polling before they end.
 */
#include "game/net/MasterServerClient.h"

#include "core/IniFile.h"
#include "engine/net/RDPConnection.h"
#include "engine/net/RDPMultiplexer.h"
#include "engine/net/SocketSystem.h"
#include "game/net/MasterServerReply.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/LogCapture.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using Vantor::ServerInfo;

namespace
{
// Has no slash at either end; the expected request lines show one added on each side.
const char* kPrefix = "zarnok/REVUdididAdovav";

// Only replaces the settings. Game id 99 comes back in the add requests and decides which listing
// lines are kept.
void Point(MasterServerClient& client, const FakeHttpServer& server)
{
    client.Configure("127.0.0.1", kPrefix, server.Port(), 99);
}

// A TCP port on loopback that refuses connections (bound, never listening).
struct ClosedPort
{
    ClosedPort()
    {
        // The socket stays open as long as the object lives, which keeps the port reserved while
        // nothing accepts on it.
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in the zeroed address is 0, so the system picks a free one; getsockname then
        // reads back which.
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~ClosedPort() { close(fd); }
    int fd = -1;
    uint16_t port = 0;
};
} // namespace

TEST(MasterServerClientTest, EveryOperationSendsItsExactRequestLine)
{
    FakeHttpServer server;
    MasterServerClient client;
    Point(client, server);
    Array<ServerInfo> list;
    client.AddServer("Two words", 3);
    // The tail shows the encoding byte by byte: newline, the letter e and the two UTF-8 bytes C3
    // A9 become %0Ae%C3%A9.
    client.AddServer("a&b#c?d\ne\xC3\xA9", 1);
    client.RemoveServer();
    client.RequestJoin("10.1.2.3");
    client.ListServers(list);
    client.PollOnce();

    std::vector<std::string> got = server.Requests();
    const std::string base = "GET http://127.0.0.1/zarnok/REVUdididAdovav/";
    std::vector<std::string> want = {
        base + "server.php?operation=add&name=Two%20words&players=3&gameId=99 HTTP/1.0\n\n",
        // Every byte that could end or split the request is encoded; a space stays "%20".
        base + "server.php?operation=add&name=a%26b%23c%3Fd%0Ae%C3%A9&players=1&gameId=99 HTTP/1.0\n\n",
        base + "server.php?operation=remove HTTP/1.0\n\n",
        base + "client.php?operation=join&ip=10.1.2.3 HTTP/1.0\n\n",
        base + "server.php?operation=get HTTP/1.0\n\n",
        base + "client.php?operation=get HTTP/1.0\n\n",
    };
    // Comparing the whole vectors also catches an extra, missing or reordered request.
    EXPECT_EQ(got, want);
}

TEST(MasterServerClientTest, ListingLinesTakeOnlyValidEntriesOfThisGame)
{
    struct Case
    {
        const char* line;
        bool taken;
        const char* address;
        const char* name;
        int players;
    };
    // The third field is the game id, so 98 is refused. The name must open with a quote but may
    // lack the closing one, and then runs to the end of the line.
    const Case cases[] = {
        {"10.0.0.7 3 99 \"Arena one\"", true, "10.0.0.7", "Arena one", 3},
        {"10.0.0.7 3 98 \"Arena one\"", false, "", "", 0},
        {"10.0.256.7 3 99 \"Arena one\"", false, "", "", 0},
        {"10.0.0.7 3 99 Arena one", false, "", "", 0},
        {"10.0.0.7 3 99 \"no closing quote", true, "10.0.0.7", "no closing quote", 3},
        {"10.0.0.7 3", false, "", "", 0},
        {"10.0.0.7.evil.example 3 99 \"x\"", false, "", "", 0},
        {"HTTP/1.0 200 OK", false, "", "", 0},
    };
    for (const Case& c : cases)
    {
        ServerInfo info;
        bool taken = MasterServerReply::ParseListing(c.line, 99, info);
        EXPECT_EQ(taken, c.taken) << c.line;
        // The fields are compared only when an entry was both expected and taken; a refused line
        // promises nothing about info.
        if (taken && c.taken)
        {
            EXPECT_EQ(info.address, c.address);
            EXPECT_EQ(info.name, c.name);
            EXPECT_EQ(info.players, c.players);
        }
    }
}

// An address from the master server is connected to as it stands: anything but four plain
// decimal numbers would go to a name lookup instead.
TEST(MasterServerClientTest, OnlyFourDecimalNumbersUpTo255AreAnAddress)
{
    // Forms that a looser number parser would let through: a sign, hex, leading zeros, blanks at
    // either end. 4294967297 is 2^32 + 1 and would wrap to 1 in 32 bits, passing for 1.0.0.1.
    const struct
    {
        const char* token;
        bool address;
    } cases[] = {
        {"10.0.0.7", true},          {"0.0.0.0", true},     {"255.255.255.255", true}, {"1.2.3.+4", false},
        {"-0.1.2.3", false},         {"0x7f.0.0.1", false}, {"010.0.0.1", false},      {"1.2.3", false},
        {"1.2.3.4.5", false},        {"1.2.3.256", false},  {"1.2.3.4 ", false},       {" 1.2.3.4", false},
        {"1..2.3", false},           {"1.2.3.", false},     {"1.2.3.0004", false},     {"", false},
        {"4294967297.0.0.1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MasterServerReply::IsDottedQuad(c.token), c.address) << '"' << c.token << '"';
}

TEST(MasterServerClientTest, ReplyCutBetweenTwoReceivesStillListsEveryLine)
{
    FakeHttpServer server;
    // The first piece ends inside the second entry's game id: read alone, its last line would name
    // game 9 and be dropped. Line ends are mixed, blank lines intervene and the last line has no
    // end at all. Of the four entries only the one for game 98 falls away.
    server.Reply(
        {"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n10.0.0.1 2 99 \"First\"\r\n10.0.0.2 5 9",
         "9 \"Second game\"\r\n10.0.0.3 1 98 \"Other\"\n\n\n10.0.0.4 0 99 \"Last\""});
    MasterServerClient client;
    Point(client, server);
    Array<ServerInfo> list;
    client.ListServers(list);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0], (ServerInfo{"10.0.0.1", "First", 2}));
    EXPECT_EQ(list[1], (ServerInfo{"10.0.0.2", "Second game", 5}));
    EXPECT_EQ(list[2], (ServerInfo{"10.0.0.4", "Last", 0}));
}

TEST(MasterServerClientTest, UnreachableMasterServerSkipsLaterRequestsUntilAPollConnects)
{
    ClosedPort closed;
    FakeHttpServer server;
    MasterServerClient client;
    LogCapture log;
    client.Configure("127.0.0.1", kPrefix, closed.port, 99);
    // This failed connect is what marks the master server unreachable and logs the one message
    // counted below.
    client.AddServer("x", 1);
    EXPECT_FALSE(client.IsReachable());
    EXPECT_EQ(Occurrences(log.text, "Failed to connect to master server\n"), 1);

    // Skipped without even a connect, however the settings change.
    Point(client, server);
    Array<ServerInfo> list;
    client.ListServers(list);
    client.RequestJoin("10.0.0.1");
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(Occurrences(log.text, "Failed to connect to master server\n"), 1);

    // A poll still tries, and its success opens the way again.
    client.PollOnce();
    EXPECT_TRUE(client.IsReachable());
    client.RemoveServer();
    // The two are the poll and the removal; the listing and the join were dropped, not queued for
    // later.
    EXPECT_EQ(server.Requests().size(), 2u);
}

TEST(MasterServerClientTest, StuckMasterServerHoldsARequestOnlyForTheTimeLimit)
{
    FakeHttpServer server;
    server.Stall(true);
    MasterServerClient client;
    Point(client, server);
    // The size limit of 1 << 20 bytes is kept far out of reach, so only the time limit can end
    // this request.
    client.SetReplyLimits(300, 1 << 20);
    auto start = std::chrono::steady_clock::now();
    Array<ServerInfo> list;
    client.ListServers(list);
    auto took = std::chrono::steady_clock::now() - start;
    server.Stall(false);
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_EQ(list.Count(), 0);
}

TEST(MasterServerClientTest, OverlongReplyIsCutAtTheSizeLimit)
{
    FakeHttpServer server;
    std::string many;
    // Each line takes 21 to 23 bytes, 4490 in all, so a limit of 2048 cuts the reply after about
    // 93 of them. The entries before the cut are still listed.
    for (int i = 0; i < 200; ++i)
        many += "10.0.0." + std::to_string(i % 250) + " 1 99 \"game\"\n";
    server.Reply({many});
    MasterServerClient client;
    Point(client, server);
    client.SetReplyLimits(5000, 2048);
    LogCapture log;
    Array<ServerInfo> list;
    client.ListServers(list);
    EXPECT_GT(list.Count(), 0);
    EXPECT_LT(list.Count(), 200);
    EXPECT_TRUE(log.Contains("longer than 2048 bytes"));
}

TEST(MasterServerClientTest, PunchRequestsStartOneAttemptPerUnknownClient)
{
    Vantor::SocketSystem& sockets = Vantor::SocketSystem::Instance();
    Vantor::RDPConnection listener;
    ASSERT_TRUE(listener.Bind(sockets.MakeAnyAddress(0)));
    ASSERT_TRUE(listener.Listen());
    // A connection already talking to one of the requested clients.
    Vantor::RDPConnection existing;
    // Connections are looked up by remote and local address together, so this one must share the
    // listener's local address to count as already talking to 127.0.0.2.
    ASSERT_TRUE(existing.Bind(listener.GetLocalAddress()));
    sockaddr_in talking = sockets.MakeAddress("127.0.0.2", 47001);
    ASSERT_TRUE(existing.Connect(talking, false));

    FakeHttpServer server;
    server.Reply({"HTTP/1.0 200 OK\r\n\r\n127.0.0.2\r\n127.0.0.3\r\n300.1.1.1\r\nnot-an-address\r\n"});
    MasterServerClient client;
    Point(client, server);
    // The reply carries no ports, so 47001 is the one used for every client in it. The long
    // interval keeps the thread's timed polls away from the two direct calls.
    client.StartPolling(&listener, 47001, 3600000);

    // The capture spans both polls, so the exact match below also shows that the second one
    // printed nothing.
    testing::internal::CaptureStdout();
    int first = client.PollOnce();
    // The second poll finds the attempt the first one started.
    int second = client.PollOnce();
    std::string out = testing::internal::GetCapturedStdout();
    client.StopPolling();

    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(out, "Attempting to punch through NAT for connecting client: 127.0.0.3\n");
    sockaddr_in punched = sockets.MakeAddress("127.0.0.3", 47001);
    Vantor::RDPConnection* attempt =
        Vantor::RDPMultiplexer::Instance().FindConnection(punched, listener.GetLocalAddress());
    ASSERT_NE(attempt, nullptr);
    EXPECT_TRUE(sockets.SameAddress(attempt->GetRemoteAddress(), punched));
}

TEST(MasterServerClientTest, PollThreadPollsAtItsIntervalAndStopsAtOnce)
{
    FakeHttpServer server;
    MasterServerClient client;
    Point(client, server);
    // Destroyed before the client, being declared after it, so polling has to be stopped before
    // the test ends.
    Vantor::RDPConnection listener;
    ASSERT_TRUE(listener.Bind(Vantor::SocketSystem::Instance().MakeAnyAddress(0)));
    ASSERT_TRUE(listener.Listen());
    ASSERT_TRUE(client.StartPolling(&listener, 6465, 20));
    // A second start is refused while polling runs; after StopPolling a new start succeeds.
    EXPECT_FALSE(client.StartPolling(&listener, 6465, 20));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server.Requests().size() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Two requests are needed, as a single one would not show that the poll repeats.
    EXPECT_GE(server.Requests().size(), 2u);
    client.StopPolling();
    EXPECT_FALSE(client.IsPolling());

    // A long interval does not hold StopPolling.
    ASSERT_TRUE(client.StartPolling(&listener, 6465, 3600000));
    auto start = std::chrono::steady_clock::now();
    client.StopPolling();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(MasterServerClientTest, SettingsGiveHostPathAndPortWithDefaults)
{
    IniFile empty;
    MasterServerSettings d = MasterServerSettings::Read(empty);
    EXPECT_EQ(d.host, "localhost");
    EXPECT_EQ(d.pathPrefix, "zarnok/REVUdididAdovav");
    EXPECT_EQ(d.port, 80);
    EXPECT_EQ(d.gameId, 99);

    IniFile set;
    set.SetString("network", "masterserver", "games.example.org");
    set.SetString("network", "masterserverpath", "lobby");
    set.SetInt("network", "masterserverport", 8080);
    MasterServerSettings s = MasterServerSettings::Read(set);
    EXPECT_EQ(s.host, "games.example.org");
    EXPECT_EQ(s.pathPrefix, "lobby");
    EXPECT_EQ(s.port, 8080);

    // Ports end at 65535. Cut to 16 bits, 70000 would become 4464; instead the default 80 is used
    // and the refused value is logged.
    set.SetInt("network", "masterserverport", 70000);
    LogCapture log;
    EXPECT_EQ(MasterServerSettings::Read(set).port, 80);
    EXPECT_TRUE(log.Contains("70000"));
}
