#include "engine/net/RDPConnection.h"
#include "engine/net/RDPMultiplexer.h"
#include "engine/net/SocketSystem.h"
#include "game/net/MasterServerClient.h"
#include "server/HttpFrontend.h"
#include "server/MasterService.h"
#include "server/MasterStore.h"
#include "server/PostgresDatabase.h"
#include "server/SqliteDatabase.h"
#include "tests/server/PostgresCluster.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using Vantor::ServerInfo;

namespace
{
const char* kPrefix = "zarnok/REVUdididAdovav";

// The program's parts over one storage, served on an ephemeral loopback port with a clock the
// test moves.
class MasterServerOver : public testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        std::string error;
        if (std::string(GetParam()) == "postgresql")
        {
            cluster = std::make_unique<PostgresCluster>();
            if (!cluster->Usable())
                GTEST_SKIP() << "PostgreSQL cannot be started here: " << cluster->why;
            auto pg = std::make_unique<PostgresDatabase>();
            ASSERT_TRUE(pg->Open(cluster->conninfo, error)) << error;
            db = std::move(pg);
        }
        else
        {
            auto lite = std::make_unique<SqliteDatabase>();
            ASSERT_TRUE(lite->Open(folder.Path() + "list.sqlite", error)) << error;
            db = std::move(lite);
        }
        store = std::make_unique<MasterStore>(*db);
        ASSERT_TRUE(store->Prepare(error)) << error;
        service = std::make_unique<MasterService>(
            *store, MasterService::Config(), [this] { return now.load(); },
            [this](const std::string& line)
            {
                std::lock_guard<std::mutex> lock(logMutex);
                logLines += line;
            });
        ASSERT_TRUE(http.Start(*service, "0.0.0.0", 0, HttpFrontend::Limits(), error)) << error;
        host.Configure("127.0.0.1", kPrefix, http.Port(), 99);
        joiner.Configure("127.0.0.1", kPrefix, http.Port(), 99);
    }
    void TearDown() override { http.Stop(); }

    // The client's own request bytes, sent from another loopback address (the client has no
    // say in its source address, and the kernel picks 127.0.0.1 for every loopback peer).
    std::string SendFrom(const char* source, const std::string& request)
    {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in from = Vantor::SocketSystem::Instance().MakeAddress(source, 0);
        sockaddr_in to = Vantor::SocketSystem::Instance().MakeAddress("127.0.0.1", http.Port());
        std::string reply;
        if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
            connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0)
        {
            send(fd, request.data(), request.size(), MSG_NOSIGNAL);
            char buf[2048];
            ssize_t n;
            while ((n = recv(fd, buf, sizeof buf, 0)) > 0)
                reply.append(buf, static_cast<size_t>(n));
        }
        close(fd);
        return reply;
    }

    std::vector<ServerInfo> List(MasterServerClient& client)
    {
        Array<ServerInfo> list;
        client.ListServers(list);
        std::vector<ServerInfo> out;
        for (int i = 0; i < list.Count(); ++i)
            out.push_back(list[i]);
        return out;
    }

    TempFolder folder{"master"};
    std::unique_ptr<PostgresCluster> cluster;
    std::unique_ptr<Database> db;
    std::unique_ptr<MasterStore> store;
    std::unique_ptr<MasterService> service;
    HttpFrontend http;
    std::atomic<int64_t> now{1000000};
    // Written by the server's thread.
    std::string Log()
    {
        std::lock_guard<std::mutex> lock(logMutex);
        return logLines;
    }
    std::mutex logMutex;
    std::string logLines;
    MasterServerClient host;
    MasterServerClient joiner;
};
} // namespace

TEST_P(MasterServerOver, HostListsJoinerAsksAndTheHostsPollPunchesToTheJoiner)
{
    host.AddServer("Arena \"one\" & co", 2);
    // A renewal replaces the entry's player count, it adds no second one.
    host.AddServer("Arena \"one\" & co", 3);
    std::vector<ServerInfo> want = {{"127.0.0.1", "Arena 'one' & co", 3}};
    EXPECT_EQ(List(joiner), want);

    Vantor::SocketSystem& sockets = Vantor::SocketSystem::Instance();
    Vantor::RDPConnection listener;
    ASSERT_TRUE(listener.Bind(sockets.MakeAnyAddress(0)));
    ASSERT_TRUE(listener.Listen());
    ASSERT_TRUE(host.StartPolling(&listener, 47101, 3600000));
    EXPECT_EQ(host.PollOnce(), 0);

    SendFrom("127.0.0.2", joiner.RequestJoinText("127.0.0.1"));
    testing::internal::CaptureStdout();
    int started = host.PollOnce();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(started, 1);
    EXPECT_EQ(out, "Attempting to punch through NAT for connecting client: 127.0.0.2\n");
    sockaddr_in joinerAddress = sockets.MakeAddress("127.0.0.2", 47101);
    Vantor::RDPConnection* attempt =
        Vantor::RDPMultiplexer::Instance().FindConnection(joinerAddress, listener.GetLocalAddress());
    ASSERT_NE(attempt, nullptr);
    EXPECT_TRUE(sockets.SameAddress(attempt->GetRemoteAddress(), joinerAddress));
    // The request was handed over once.
    EXPECT_EQ(host.PollOnce(), 0);
    host.StopPolling();

    // Only the address that added a game removes it.
    EXPECT_NE(SendFrom("127.0.0.2", joiner.RemoveServerText()).find(" 404 "), std::string::npos);
    EXPECT_EQ(List(joiner).size(), 1u);
    host.RemoveServer();
    EXPECT_TRUE(List(joiner).empty());
    EXPECT_NE(Log().find("127.0.0.2 \"GET /zarnok/REVUdididAdovav/server.php?operation=remove\" 404"),
              std::string::npos);
}

TEST_P(MasterServerOver, GamesNotRenewedWithinTheExpiryLeaveTheList)
{
    host.AddServer("Old", 1);
    now += 14 * 60 * 1000;
    EXPECT_EQ(List(joiner).size(), 1u);
    host.AddServer("Old", 1);
    now += 14 * 60 * 1000;
    EXPECT_EQ(List(joiner).size(), 1u);
    now += 2 * 60 * 1000;
    EXPECT_TRUE(List(joiner).empty());
    // An expired host takes no join requests either.
    joiner.RequestJoin("127.0.0.1");
    EXPECT_NE(Log().find("404 no game at 127.0.0.1"), std::string::npos);
}

TEST_P(MasterServerOver, RequestsTheHttpLayerRefusesAreLoggedAndServingGoesOn)
{
    EXPECT_EQ(SendFrom("127.0.0.3", "GARBAGE\n\n"), "");
    EXPECT_NE(SendFrom("127.0.0.3", "GET /" + std::string(40000, 'x') + " HTTP/1.0\n\n").find(" 414 "),
              std::string::npos);
    host.AddServer("Still here", 1);
    EXPECT_EQ(List(joiner).size(), 1u);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (Occurrences(Log(), "127.0.0.3 \"-\" - no request answered\n") < 2 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(Occurrences(Log(), "127.0.0.3 \"-\" - no request answered\n"), 2);
}

INSTANTIATE_TEST_SUITE_P(Storage, MasterServerOver, testing::Values("sqlite", "postgresql"),
                         [](const testing::TestParamInfo<const char*>& p) { return std::string(p.param); });
