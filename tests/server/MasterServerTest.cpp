/*
 * Runs the master server's storage, service and HTTP front end inside the test and talks to them
 * through the game's client and raw loopback sockets. A request passes from HttpFrontend to
 * MasterService, MasterStore and the database, and log lines come back on the server's thread
 * under a mutex. One fixture repeats its tests over SQLite and PostgreSQL with a clock the test
 * moves; the other uses an in-memory database and chosen limits to try slow connections. Both
 * build from the storage upwards and stop the front end before anything it uses goes away.
 */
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
// The path in front of server.php, shared by both clients. The requests written out by hand below
// repeat it and must change with it.
const char* kPrefix = "zarnok/REVUdididAdovav";

// The program's parts over one storage, served on an ephemeral loopback port with a clock the
// test moves.
class MasterServerOver : public testing::TestWithParam<const char*>
{
protected:
    // Each part holds a reference to the one before it, so they are made in the order database,
    // store, service, front end. The clients come last because the port is not known until the
    // front end has started.
    void SetUp() override
    {
        std::string error;
        if (std::string(GetParam()) == "postgresql")
        {
            cluster = std::make_unique<PostgresCluster>();
            // Skipping leaves SetUp at once but TearDown still runs, so Stop is then called on a
            // front end that never started.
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
        // The clock is read while requests are served, outside the test's thread, which is why it
        // is atomic and why the log function takes the mutex.
        service = std::make_unique<MasterService>(
            *store, MasterService::Config(), [this] { return now.load(); },
            [this](const std::string& line)
            {
                std::lock_guard<std::mutex> lock(logMutex);
                logLines += line;
            });
        // Port 0 lets the system pick a free port, so test runs side by side do not collide.
        ASSERT_TRUE(http.Start(*service, "0.0.0.0", 0, HttpFrontend::Limits(), error)) << error;
        // Host and joiner are two clients of one server and share the source address 127.0.0.1.
        // Tests that need a second address use SendFrom.
        host.Configure("127.0.0.1", kPrefix, http.Port(), 99);
        joiner.Configure("127.0.0.1", kPrefix, http.Port(), 99);
    }
    // Members are destroyed in reverse order, so the log and its mutex would go before the front
    // end; stopping here makes sure no request is still writing to them.
    void TearDown() override { http.Stop(); }

    // The client's own request bytes, sent from another loopback address (the client has no
    // say in its source address, and the kernel picks 127.0.0.1 for every loopback peer).
    std::string SendFrom(const char* source, const std::string& request)
    {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        // Binding before connecting is what fixes the source address; port 0 leaves the port to
        // the kernel.
        sockaddr_in from = Vantor::SocketSystem::Instance().MakeAddress(source, 0);
        sockaddr_in to = Vantor::SocketSystem::Instance().MakeAddress("127.0.0.1", http.Port());
        std::string reply;
        if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
            connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0)
        {
            // Without MSG_NOSIGNAL, writing to a connection the server has already closed would
            // raise SIGPIPE and end the test program.
            send(fd, request.data(), request.size(), MSG_NOSIGNAL);
            char buf[2048];
            ssize_t n;
            // Reads until the server closes, so an answer split over several packets comes back
            // whole. An empty result means nothing was answered, or that bind or connect failed.
            while ((n = recv(fd, buf, sizeof buf, 0)) > 0)
                reply.append(buf, static_cast<size_t>(n));
        }
        close(fd);
        return reply;
    }

    // Looks past the service into the database, to tell deleted rows from rows that are only left
    // out of a list. SQL takes no placeholder for a table name, hence the joined text. A failed
    // query gives -1, which cannot be taken for an empty table.
    long Rows(const std::string& table)
    {
        std::vector<Database::Row> rows;
        std::string error;
        if (!db->Execute("SELECT COUNT(*) FROM " + table, {}, &rows, error) || rows.empty())
            return -1;
        return std::atol(rows[0][0].c_str());
    }

    // Copies the game's array into a vector, which the test macros can compare and print.
    std::vector<ServerInfo> List(MasterServerClient& client)
    {
        Array<ServerInfo> list;
        client.ListServers(list);
        std::vector<ServerInfo> out;
        for (int i = 0; i < list.Count(); ++i)
            out.push_back(list[i]);
        return out;
    }

    // Declared first, so it is destroyed last, after the SQLite database that has its file in this
    // folder has been closed.
    TempFolder folder{"master"};
    std::unique_ptr<PostgresCluster> cluster;
    std::unique_ptr<Database> db;
    std::unique_ptr<MasterStore> store;
    std::unique_ptr<MasterService> service;
    HttpFrontend http;
    // Milliseconds, moved by hand, so that expiries of many minutes are tested without waiting.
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

// Follows one game through its life: listed by the host, asked for by a joiner, handed to the host
// by its next poll, which starts a connection towards the joiner, and finally removed.
TEST_P(MasterServerOver, HostListsJoinerAsksAndTheHostsPollPunchesToTheJoiner)
{
    host.AddServer("Arena \"one\" & co", 2);
    // A renewal replaces the entry's player count, it adds no second one.
    host.AddServer("Arena \"one\" & co", 3);
    // One entry with the later count of 3. Double quotes come back as single ones, while the "&"
    // survives the trip through the query string.
    std::vector<ServerInfo> want = {{"127.0.0.1", "Arena 'one' & co", 3}};
    EXPECT_EQ(List(joiner), want);

    Vantor::SocketSystem& sockets = Vantor::SocketSystem::Instance();
    Vantor::RDPConnection listener;
    ASSERT_TRUE(listener.Bind(sockets.MakeAnyAddress(0)));
    ASSERT_TRUE(listener.Listen());
    // The long interval leaves the polling to the PollOnce calls, so no timed poll can take the
    // join request before the test does.
    ASSERT_TRUE(host.StartPolling(&listener, 47101, 3600000));
    EXPECT_EQ(host.PollOnce(), 0);

    // Sent from another address, so that the joiner can be told from the host in what follows.
    SendFrom("127.0.0.2", joiner.RequestJoinText("127.0.0.1"));
    testing::internal::CaptureStdout();
    int started = host.PollOnce();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(started, 1);
    EXPECT_EQ(out, "Attempting to punch through NAT for connecting client: 127.0.0.2\n");
    // The punch goes to the address the join request came from, at the port given to StartPolling.
    sockaddr_in joinerAddress = sockets.MakeAddress("127.0.0.2", 47101);
    Vantor::RDPConnection* attempt =
        Vantor::RDPMultiplexer::Instance().FindConnection(joinerAddress, listener.GetLocalAddress());
    // The multiplexer knows a connection by its remote and local address together, so finding one
    // shows that the attempt leaves from the listener's own port.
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

// The limit is 15 minutes since the last renewal. The game is 28 minutes old at the second check
// and still listed, as it was renewed 14 minutes before; two minutes later the renewal is 16
// minutes old and the game is gone.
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

TEST_P(MasterServerOver, StaleGamesAndJoinRequestsAreDeletedAndNoLongerCount)
{
    // A crashed host (or several behind one NAT) leaves as many games as an address may have.
    for (int i = 0; i < 8; ++i)
        host.AddServer("Left " + std::to_string(i), 1);
    joiner.RequestJoin("127.0.0.1");
    // The rows are counted first, so the zeros further down show a deletion and not requests that
    // were never stored.
    EXPECT_EQ(Rows("games"), 8);
    EXPECT_EQ(Rows("join_requests"), 1);
    // A join request outlives its use long before a game does.
    now += 61 * 1000;
    EXPECT_EQ(List(joiner).size(), 8u);
    EXPECT_EQ(Rows("join_requests"), 0);
    // With the 61 seconds above, the games are now just over 16 minutes old.
    now += 15 * 60 * 1000;
    EXPECT_TRUE(List(joiner).empty());
    EXPECT_EQ(Rows("games"), 0);
    // The address had reached its limit of eight, so this succeeds only if the expired games have
    // stopped counting.
    host.AddServer("Back again", 2);
    EXPECT_EQ(List(joiner).size(), 1u);

    // Stale rows the store still holds (another program's expiry has not run yet) do not count.
    for (int i = 0; i < 7; ++i)
        ASSERT_EQ(store->AddGame({"10.7.0.1", "Stale " + std::to_string(i), 1, 99, now - 16 * 60 * 1000},
                                 now - 15 * 60 * 1000, 7),
                  MasterStore::Done);
    // The second argument is the cutoff and the third the most games an address may have. Seven
    // rows are stored, but each was renewed 16 minutes ago, before the 15-minute cutoff, so none
    // counts towards the limit of 7.
    EXPECT_EQ(store->AddGame({"10.7.0.1", "Live", 1, 99, now}, now - 15 * 60 * 1000, 7), MasterStore::Done);
    // "Live" is fresh and does count, so a limit of 1 is already reached.
    EXPECT_EQ(store->AddGame({"10.7.0.1", "Live 2", 1, 99, now}, now - 15 * 60 * 1000, 1), MasterStore::Full);
}

TEST_P(MasterServerOver, NamesWithBrokenUtf8AreStoredAndListedAsValidUtf8)
{
    // Sent as the game sends a name: its bytes as they are, spaces as %20.
    SendFrom("127.0.0.4",
             "GET "
             "http://m/zarnok/REVUdididAdovav/"
             "server.php?operation=add&name=Caf%C3%A9%20%FF%C0%AF&players=1&gameId=99 HTTP/1.0\n\n");
    // %C3%A9 is a valid pair and stays. The bytes FF, C0 and AF are not valid UTF-8 and each
    // becomes the replacement character, EF BF BD.
    std::vector<ServerInfo> want = {{"127.0.0.4", "Caf\xC3\xA9 \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 1}};
    EXPECT_EQ(List(joiner), want);
    // PostgreSQL refuses text that is not valid in a UTF-8 database, so a name passed on as it
    // came could fail there while SQLite took it.
    EXPECT_EQ(Occurrences(Log(), " 503 "), 0) << Log();
}

TEST_P(MasterServerOver, RequestsTheHttpLayerRefusesAreLoggedAndServingGoesOn)
{
    // What cannot be read as a request is closed without a reply, while the overlong line below
    // still gets a 414.
    EXPECT_EQ(SendFrom("127.0.0.3", "GARBAGE\n\n"), "");
    EXPECT_NE(SendFrom("127.0.0.3", "GET /" + std::string(40000, 'x') + " HTTP/1.0\n\n").find(" 414 "),
              std::string::npos);
    host.AddServer("Still here", 1);
    EXPECT_EQ(List(joiner).size(), 1u);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The log line is written on the server's thread and may come after the client has seen its
    // connection close, so the test waits for it up to five seconds.
    while (Occurrences(Log(), "127.0.0.3 \"-\" - no request answered\n") < 2 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(Occurrences(Log(), "127.0.0.3 \"-\" - no request answered\n"), 2);
}

TEST_P(MasterServerOver, AHostLearnsWhetherTheProbeReachedItsGamePort)
{
    // A port nobody holds: the system picks one, and it is let go for the probe to take.
    Vantor::NetSocket pick(Vantor::NetSocket::UDP);
    ASSERT_TRUE(pick.OpenServer(nullptr, 0));
    // The socket reports its port in network byte order.
    const uint16_t port = ntohs(pick.GetLocalAddress().sin_port);
    // The probe opens this port itself, so it has to be free again before the next call.
    pick.Close();
    EXPECT_EQ(host.ProbeReachability(port, 5000), MasterServerClient::Reachability::Reachable);
    EXPECT_NE(Log().find("probe to port " + std::to_string(port)), std::string::npos) << Log();

    // A datagram that never arrives (a NAT that drops it) reads as not reachable; one a minute.
    service->SetDatagramSender([](const std::string&, uint16_t, const std::string&) { return true; });
    // Host and joiner share one address, and that address was probed within the last minute. The
    // server declines, no test took place, and the answer is Unknown rather than NotReachable.
    EXPECT_EQ(joiner.ProbeReachability(port, 300), MasterServerClient::Reachability::Unknown);
    // Just past the minute, so the next probe is allowed and its silence counts as a result.
    now += 61 * 1000;
    EXPECT_EQ(joiner.ProbeReachability(port, 300), MasterServerClient::Reachability::NotReachable);
    // Asking about reachability never makes the other requests skip the master server.
    EXPECT_TRUE(joiner.IsReachable());
    EXPECT_EQ(MasterServerClient::ReachabilityText(MasterServerClient::Reachability::Reachable, 6464),
              "Reachable from the internet on UDP port 6464");
}

// Runs each test once per storage. The last argument puts the storage's name into the test's name
// in place of an index.
INSTANTIATE_TEST_SUITE_P(Storage, MasterServerOver, testing::Values("sqlite", "postgresql"),
                         [](const testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

namespace
{
// A loopback connection to the port from `source`; -1 when it cannot be made.
int ConnectFrom(const char* source, uint16_t port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from = Vantor::SocketSystem::Instance().MakeAddress(source, 0);
    sockaddr_in to = Vantor::SocketSystem::Instance().MakeAddress("127.0.0.1", port);
    timeval wait = {10, 0};
    // Bounds each blocking read on this connection, so a server that never answers fails a test
    // instead of hanging it.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
    {
        close(fd);
        return -1;
    }
    return fd;
}

// What arrives until the server closes (or ten seconds pass).
std::string ReadToEnd(int fd)
{
    std::string reply;
    char buf[2048];
    ssize_t n;
    // Ends on a close, an error or the time-out, and returns what had arrived by then.
    while ((n = recv(fd, buf, sizeof buf, 0)) > 0)
        reply.append(buf, static_cast<size_t>(n));
    return reply;
}

// A return of 0 means the server closed in an orderly way. This waits for it up to the socket's
// time-out; a time-out, an error or a waiting byte counts as not closed.
bool ClosedByServer(int fd)
{
    char c;
    return recv(fd, &c, 1, 0) == 0;
}

// Does not wait: EAGAIN means no data and no close so far. Waiting data would also give false, so
// this suits only connections the server has not answered.
bool StillOpen(int fd)
{
    char c;
    return recv(fd, &c, 1, MSG_DONTWAIT) < 0 && errno == EAGAIN;
}

// Serves from an in-memory database under limits each test picks, which is why the server is
// started from the test body and not from SetUp.
struct SlowClients : testing::Test
{
    void Start(const HttpFrontend::Limits& limits)
    {
        std::string error;
        ASSERT_TRUE(db.Open(":memory:", error)) << error;
        ASSERT_TRUE(store.Prepare(error)) << error;
        service = std::make_unique<MasterService>(store, MasterService::Config(), nullptr,
                                                  [this](const std::string& line)
                                                  {
                                                      std::lock_guard<std::mutex> lock(logMutex);
                                                      log += line;
                                                  });
        ASSERT_TRUE(http.Start(*service, "127.0.0.1", 0, limits, error)) << error;
    }
    // The front end stops first, while the log and its mutex still exist; only then are the
    // connections closed that tests left open.
    void TearDown() override
    {
        http.Stop();
        for (int fd : held)
            close(fd);
    }
    std::string Log()
    {
        std::lock_guard<std::mutex> lock(logMutex);
        return log;
    }

    SqliteDatabase db;
    // Takes the database by reference as it is built, so db must stay declared above it.
    MasterStore store{db};
    std::unique_ptr<MasterService> service;
    HttpFrontend http;
    std::mutex logMutex;
    std::string log;
    // Connections kept open on purpose. Closing them in TearDown also covers tests that an ASSERT
    // ends early.
    std::vector<int> held;
};
} // namespace

// The deadline runs for the whole request and is not renewed by new bytes; otherwise one byte at a
// time could hold a slot for ever.
TEST_F(SlowClients, ARequestTricklingInIsCutAtItsDeadlineHoweverOftenBytesArrive)
{
    HttpFrontend::Limits limits;
    limits.requestSeconds = 1;
    Start(limits);
    int fd = ConnectFrom("127.0.0.20", http.Port());
    ASSERT_GE(fd, 0);
    held.push_back(fd);
    auto start = std::chrono::steady_clock::now();
    const std::string text = "GET /zarnok/REVUdididAdovav/server.php?operation=get&padding=";
    bool cut = false;
    // A byte every 50 ms is far inside the idle time-out.
    for (int i = 0; i < 200 && !cut; ++i)
    {
        // Once the text is used up, "x" goes on lengthening the last parameter, so the request
        // never becomes whole. The cut shows as a failed send or as a connection no longer open.
        // At 50 ms a byte, 200 rounds give the server about ten seconds.
        cut = send(fd, i < static_cast<int>(text.size()) ? &text[i] : "x", 1, MSG_NOSIGNAL) != 1 ||
              !StillOpen(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(cut);
    // A cut before the full second would have come from some other rule than the deadline.
    EXPECT_GE(seconds, 1.0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (Log().find("127.0.0.20 \"-\" - cut: no whole request within 1 s\n") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NE(Log().find("127.0.0.20 \"-\" - cut: no whole request within 1 s\n"), std::string::npos)
        << Log();
}

TEST_F(SlowClients, WhenEverySlotIsTakenANewcomerIsServedAndTheOldestUnfinishedIsCut)
{
    HttpFrontend::Limits limits;
    // Four addresses with two connections each fill all eight slots without any address going over
    // its own limit. The 60-second deadline is far longer than the test, so it cannot be what cuts
    // a connection.
    limits.connections = 8;
    limits.connectionsPerAddress = 2;
    limits.requestSeconds = 60;
    Start(limits);
    const char* attackers[] = {"127.0.0.21", "127.0.0.22", "127.0.0.23", "127.0.0.24"};
    for (const char* a : attackers)
        for (int i = 0; i < 2; ++i)
        {
            int fd = ConnectFrom(a, http.Port());
            ASSERT_GE(fd, 0);
            held.push_back(fd);
            // The start of a request line and no more, so the connection stays unfinished and
            // keeps its slot.
            send(fd, "GET /", 5, MSG_NOSIGNAL);
            // Accepted in this order, so the first is the oldest.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    // In round 0 the newcomer finds eight unfinished connections and held[0] gives way. Its slot
    // is free again once it is answered, so round 1 fills it first; the next newcomer then pushes
    // out held[1].
    for (int round = 0; round < 2; ++round)
    {
        if (round > 0)
        {
            // The slot the answered newcomer left is taken again.
            int fd = ConnectFrom("127.0.0.25", http.Port());
            ASSERT_GE(fd, 0);
            held.push_back(fd);
            send(fd, "GET /", 5, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        int fd = ConnectFrom("127.0.0.30", http.Port());
        ASSERT_GE(fd, 0);
        const std::string get = "GET /zarnok/REVUdididAdovav/server.php?operation=get HTTP/1.0\n\n";
        send(fd, get.data(), get.size(), MSG_NOSIGNAL);
        // A 200 in the reply shows that the newcomer was served and not merely accepted.
        EXPECT_NE(ReadToEnd(fd).find(" 200 "), std::string::npos);
        close(fd);
        EXPECT_TRUE(ClosedByServer(held[round]));
    }
    // Entries 2 to 8 remain, the last being the one added in round 1. Each newcomer may cost
    // exactly one connection, the oldest.
    for (size_t i = 2; i < held.size(); ++i)
        EXPECT_TRUE(StillOpen(held[i])) << i;
}
