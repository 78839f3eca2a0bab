// Network play on loopback: what a round with six figures costs on the wire, and how long a
// client's bomb takes to appear on another client through the host.
//
// Traffic: the real program as three headless processes (a host with four computer players
// that waits for two clients, each client playing one computer player), every client behind a
// counting relay of its own. The rates are taken over the round (from three seconds after the
// second client's first datagram to a second before the host's last), per client.
//
// Bomb latency: one process, a host and two client sessions each on a thread of its own that
// runs the session once per game step (30 a second, as the game does), the phases free. A
// client's bomb goes the way the game's does: a create request to the host, the id in the
// answer, then the dropping figure's bomb message, which the host applies and passes on; the
// time runs from the drop to that message's arrival at the other client.
//
// usage: bench_session_traffic [rounds (1)] [bomb drops (60)]
#include "game/net/NetClient.h"
#include "game/net/NetObject.h"
#include "game/net/NetServer.h"
#include "tests/support/LoopbackJoin.h"
#include "tests/support/LossyRelay.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <signal.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
const double kIpUdpHeader = 28.0;
const auto kStep = std::chrono::microseconds(1000000 / 30);

uint16_t FreeUdpPort()
{
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

// One direction of one client's relay: bytes and datagrams with their arrival times.
struct Flow
{
    std::mutex mutex;
    std::vector<std::pair<double, size_t>> datagrams;
    void Add(double t, size_t n)
    {
        std::lock_guard<std::mutex> lock(mutex);
        datagrams.push_back({t, n});
    }
    double First()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return datagrams.empty() ? -1.0 : datagrams.front().first;
    }
    double Last()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return datagrams.empty() ? -1.0 : datagrams.back().first;
    }
    // Bytes and datagrams within [from, to).
    std::pair<double, double> Within(double from, double to)
    {
        std::lock_guard<std::mutex> lock(mutex);
        double bytes = 0, count = 0;
        for (auto& d : datagrams)
            if (d.first >= from && d.first < to)
            {
                bytes += static_cast<double>(d.second);
                count += 1;
            }
        return {bytes, count};
    }
};

pid_t Spawn(const std::string& program, const std::string& folder, const std::vector<std::string>& args)
{
    // What this program has printed must not be printed again by the child.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    if (chdir(folder.c_str()) != 0)
        _exit(127);
    // The game's log goes to its own system.log; the terminal stays for the figures.
    int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    dup2(quiet, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

// A scratch folder for one peer with the run folder's data linked in.
std::string PeerFolder(const std::string& root, const std::string& name, const std::string& runDir)
{
    std::string folder = root + "/" + name;
    mkdir(folder.c_str(), 0755);
    symlink((runDir + "/data").c_str(), (folder + "/data").c_str());
    return folder;
}

bool MeasureTraffic(const std::string& runDir, int rounds)
{
    const std::string program = runDir + "/zarnok";
    if (access(program.c_str(), X_OK) != 0)
    {
        std::fprintf(stderr, "no program at %s\n", program.c_str());
        return false;
    }
    char root[] = "/tmp/zarnok_session_bench_XXXXXX";
    if (!mkdtemp(root))
        return false;
    const uint16_t hostPort = FreeUdpPort();
    LossyRelay first(hostPort, 1), second(hostPort, 2);
    LossyRelay* relays[2] = {&first, &second};
    Flow toClient[2], toHost[2];
    const Clock::time_point start = Clock::now();
    auto seconds = [start] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    for (int i = 0; i < 2; ++i)
        relays[i]->Observe([&, i](bool towardsTarget, const uint8_t*, size_t n, bool)
                           { (towardsTarget ? toHost[i] : toClient[i]).Add(seconds(), n); });

    const std::string roundsText = std::to_string(rounds);
    pid_t host = Spawn(program, PeerFolder(root, "host", runDir),
                       {"--headless", "--host",   "--port",       std::to_string(hostPort),
                        "--wait-for", "2",        "--level",      "classic",
                        "--levels",   "classic",  "--slot1",      "AI",
                        "--slot2",    "AI",       "--slot3",      "AI",
                        "--slot4",    "AI",       "--time-limit", "2",
                        "--rounds",   roundsText, "--quit-after", roundsText});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    pid_t clients[2];
    for (int i = 0; i < 2; ++i)
        clients[i] = Spawn(program, PeerFolder(root, "client" + std::to_string(i + 1), runDir),
                           {"--headless", "--join", "127.0.0.1", "--port", std::to_string(relays[i]->Port()),
                            "--client-port", std::to_string(FreeUdpPort()), "--slot1", "AI"});

    // A round of computer players ends well within its two minutes; this is the safety net.
    bool ended = true;
    const Clock::time_point deadline = Clock::now() + std::chrono::minutes(2 * rounds + 1);
    for (pid_t pid : {host, clients[0], clients[1]})
    {
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0)
        {
            if (Clock::now() > deadline)
            {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                ended = false;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    for (LossyRelay* r : relays)
        r->Observe(nullptr);
    if (!ended)
        std::fprintf(stderr, "a peer did not end in time; the figures cover what was seen\n");

    double from = std::max(toHost[0].First(), toHost[1].First()) + 3.0;
    double to = std::max(toClient[0].Last(), toClient[1].Last()) - 1.0;
    if (toHost[0].First() < 0 || toHost[1].First() < 0 || to - from < 1.0)
    {
        std::fprintf(stderr, "too little of a round was seen (%.1f s)\n", to - from);
        return false;
    }
    const double span = to - from;
    double down = 0, downCount = 0, up = 0, upCount = 0;
    for (int i = 0; i < 2; ++i)
    {
        auto d = toClient[i].Within(from, to);
        auto u = toHost[i].Within(from, to);
        down += d.first;
        downCount += d.second;
        up += u.first;
        upCount += u.second;
    }
    auto line = [span](const char* name, double bytes, double count, double clients)
    {
        std::printf("%s: %.0f B/s (%.1f datagrams/s; %.0f B/s with IP and UDP headers) over %.1f s\n", name,
                    bytes / span / clients, count / span / clients,
                    (bytes + kIpUdpHeader * count) / span / clients, span);
    };
    line("session_host_out_per_client", down, downCount, 2.0);
    line("session_client_out_to_host", up, upCount, 2.0);
    line("session_host_out_total", down, downCount, 1.0);
    std::string cleanup = std::string("rm -rf ") + root;
    if (std::system(cleanup.c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", root);
    return true;
}

// A figure under a fixed id; on the receiving client it notes when each bomb message came.
class FigureStandIn : public NetObject
{
public:
    explicit FigureStandIn(int32_t id) { netId = id; }
    int GetCreateDataSize() override { return 0; }
    void WriteCreateData(uint8_t*) override {}
    const NetClassInfo* GetClassInfo() override { return nullptr; }
    void HandleMessage(const uint8_t* bytes, size_t length, int32_t) override
    {
        if (length >= 8 && onBomb)
        {
            int32_t id;
            std::memcpy(&id, bytes + 4, 4);
            onBomb(id);
        }
    }
    std::function<void(int32_t)> onBomb;
};

// A client's bomb: announced for an id, then published by its figure.
class BombStandIn : public NetObject
{
public:
    explicit BombStandIn(FigureStandIn* figure_) : figure(figure_) {}
    int GetCreateDataSize() override { return 0; }
    void WriteCreateData(uint8_t*) override {}
    const NetClassInfo* GetClassInfo() override { return nullptr; }
    void HandleMessage(const uint8_t*, size_t, int32_t) override {}
    void SetNetId(int32_t id) override
    {
        NetObject::SetNetId(id);
        // The figure's bomb message: kind, id, column, row, range, fuse.
        int32_t m[6] = {1, id, 3, 4, 2, 50};
        figure->SendToAll(m, sizeof(m), 2, 0);
    }
    FigureStandIn* figure;
};

bool MeasureBombLatency(int drops)
{
    NetServerSession server;
    server.Configure(99, NetServerSession::kFirstObjectId, "");
    if (!server.Start(0, "bench"))
        return false;
    server.Close();
    NetClientSession a, b;
    for (NetClientSession* c : {&a, &b})
        if (!JoinOverLoopback(*c, server.GetPort(), [&] { server.Update(); }))
        {
            std::fprintf(stderr, "a client could not join\n");
            return false;
        }
    const int32_t figureId = 12;
    FigureStandIn onServer(figureId), onA(figureId), onB(figureId);
    server.Register(&onServer, false, false);
    a.Register(&onA, false, false);
    b.Register(&onB, false, false);

    std::mutex mutex;
    std::vector<Clock::time_point> dropped;
    std::vector<double> latencies;
    std::atomic<int> arrived{0};
    std::atomic<bool> stop{false};
    onB.onBomb = [&](int32_t id)
    {
        std::lock_guard<std::mutex> lock(mutex);
        int index = id - NetServerSession::kFirstObjectId - 1;
        if (index >= 0 && index < static_cast<int>(dropped.size()))
            latencies.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - dropped[index]).count());
        ++arrived;
    };

    // Each peer steps on its own, as separate programs would; every trial draws the peers'
    // phases anew, since the wait for the next step is most of the time.
    auto stepping = [&](std::function<void()> step, int offsetUs)
    {
        return std::thread(
            [&, step, offsetUs]
            {
                std::this_thread::sleep_for(std::chrono::microseconds(offsetUs));
                Clock::time_point next = Clock::now();
                while (!stop)
                {
                    step();
                    next += kStep;
                    std::this_thread::sleep_until(next);
                }
            });
    };
    std::vector<std::unique_ptr<BombStandIn>> bombs;
    const int trials = std::min(drops, 8);
    std::srand(7);
    for (int trial = 0; trial < trials; ++trial)
    {
        const int trialDrops = drops * (trial + 1) / trials;
        int stepsToDrop = 0;
        stop = false;
        auto phase = [] { return std::rand() % static_cast<int>(kStep.count()); };
        std::thread hostThread = stepping([&] { server.Update(); }, phase());
        std::thread bThread = stepping([&] { b.Update(); }, phase());
        std::thread aThread = stepping(
            [&]
            {
                a.Update();
                if (static_cast<int>(bombs.size()) < trialDrops && --stepsToDrop <= 0)
                {
                    stepsToDrop = 5;
                    {
                        std::lock_guard<std::mutex> lock(mutex);
                        dropped.push_back(Clock::now());
                    }
                    bombs.push_back(std::make_unique<BombStandIn>(&onA));
                    a.Register(bombs.back().get(), false, true);
                }
            },
            phase());
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10 + drops / 2);
        while (arrived < trialDrops && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        stop = true;
        aThread.join();
        bThread.join();
        hostThread.join();
    }

    std::vector<double> l = latencies;
    if (l.empty())
    {
        std::fprintf(stderr, "no bomb arrived\n");
        return false;
    }
    std::sort(l.begin(), l.end());
    double mean = 0;
    for (double v : l)
        mean += v;
    mean /= static_cast<double>(l.size());
    std::printf("session_bomb_drop_to_other_client: median=%.1f ms mean=%.1f ms p90=%.1f ms max=%.1f ms "
                "(%zu of %d drops, peers stepping 30 a second)\n",
                l[l.size() / 2], mean, l[l.size() * 9 / 10], l.back(), l.size(), drops);
    a.Close();
    b.Close();
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    int drops = argc > 2 ? std::max(1, std::atoi(argv[2])) : 60;
    bool ok = MeasureBombLatency(drops);
    ok = MeasureTraffic(ZARNOK_RUN_DIR, rounds) && ok;
    return ok ? 0 : 1;
}
