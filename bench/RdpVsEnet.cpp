// Our reliable datagram protocol beside ENet, both through the same in-process lossy UDP relay
// on loopback: round-trip time of a 32-byte reliable message, time and wire bytes to deliver
// 100 reliable-ordered 100-byte messages at 0 % and 10 % loss, processor time of an idle
// connection over 10 s, and (ours only) what a forged flood costs the server.
//
// Fairness: every waiting thread of both protocols blocks in its library's own wait (our
// WaitAvailable, ENet's enet_host_service with a 1 ms time-out) instead of spinning; burst times
// are taken on the receiving thread when the last message arrives; each repetition starts with
// a warm-up and the protocols take turns going first; figures are the median over the
// repetitions with their range.
#include "engine/net/RDPConnection.h"
#include "engine/net/RDPMultiplexer.h"
#include "engine/net/RDPWire.h"
#include "engine/net/SocketSystem.h"
#include "engine/net/UDPStream.h"
#include "tests/support/LossyRelay.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <enet/enet.h>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <set>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Vantor;
using Clock = std::chrono::steady_clock;

namespace
{
constexpr int kRepetitions = 7;
constexpr int kWarmUp = 50;
constexpr int kRttSamples = 1000;
constexpr int kBurst = 100;
constexpr uint32_t kBurstBytes = 100;
constexpr double kIdleSeconds = 10.0;
constexpr enet_uint32 kEnetWaitMs = 1;

struct Figures
{
    double rttP50 = 0, rttP99 = 0;
    double burstMs[2] = {0, 0};
    double burstBytes[2] = {0, 0};
    double burstDatagrams[2] = {0, 0};
    // Our protocol's own lower bound for the lossy burst, from the gaps the relay made.
    double boundMs = 0;
    int boundUpdates = 0, gaps = 0;
};

double ProcessCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double Micros(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

void Percentiles(std::vector<double> v, double& p50, double& p99)
{
    std::sort(v.begin(), v.end());
    p50 = v[v.size() / 2];
    p99 = v[std::min(v.size() - 1, v.size() * 99 / 100)];
}

// The receiving thread notes when the last message of a burst arrived.
struct BurstClock
{
    std::atomic<int> received{0};
    std::atomic<int64_t> doneAt{0};
    void Arrived()
    {
        if (++received == kBurst)
            doneAt = Clock::now().time_since_epoch().count();
    }
    double MsSince(Clock::time_point t0)
    {
        while (doneAt.load() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return (Clock::time_point(Clock::duration(doneAt.load())) - t0).count() / 1e6;
    }
    void Reset()
    {
        received = 0;
        doneAt = 0;
    }
};

// Updates the sender needs, by its own rule, to deliver a burst whose first transmissions of
// `gaps` were lost, if nothing else is lost: each 10 ms update sends a POLL (answered with the
// count reached so far) and then repeats the five oldest unacknowledged packets.
int UpdatesNeeded(const std::set<uint32_t>& gaps)
{
    std::vector<bool> got(kBurst + 2, true);
    for (uint32_t s : gaps)
        got[s] = false;
    auto contiguous = [&]
    {
        uint32_t c = 0;
        while (c < static_cast<uint32_t>(kBurst) && got[c + 1])
            ++c;
        return c;
    };
    uint32_t acknowledged = 0;
    int updates = 0;
    while (contiguous() < static_cast<uint32_t>(kBurst))
    {
        ++updates;
        uint32_t count = contiguous();
        for (uint32_t s = acknowledged + 1; s <= std::min<uint32_t>(kBurst, acknowledged + 5); ++s)
            got[s] = true;
        acknowledged = count;
    }
    return updates;
}

// --- ours ---

Figures RunRdp()
{
    Figures f;
    SocketSystem& sockets = SocketSystem::Instance();
    auto listener = std::make_unique<RDPConnection>();
    auto client = std::make_unique<RDPConnection>();
    auto server = std::make_unique<RDPConnection>();
    listener->Bind(sockets.MakeAddress("127.0.0.1", 0));
    listener->Listen();
    LossyRelay relay(ntohs(listener->GetLocalAddress().sin_port), 11);
    client->Bind(sockets.MakeAddress("127.0.0.1", 0));
    if (!client->Connect(sockets.MakeAddress("127.0.0.1", relay.Port()), true))
    {
        std::fprintf(stderr, "rdp connect failed\n");
        return f;
    }
    while (!listener->Accept(*server))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    client->AddChannel(RDPReliableOrdered);
    server->AddChannel(RDPReliableOrdered);

    // The server echoes every message on its own thread.
    std::atomic<bool> echo{true};
    std::atomic<bool> running{true};
    BurstClock burst;
    std::thread serverThread(
        [&]
        {
            while (running)
            {
                if (!server->WaitAvailable(0, 100))
                    continue;
                RDPPacket p;
                server->Receive(p, 0);
                if (echo)
                    server->Send(p, 0);
                else
                    burst.Arrived();
            }
        });

    std::vector<uint8_t> small(32, 'r');
    auto roundTrip = [&]
    {
        auto t0 = Clock::now();
        client->Send(RDPPacket(small.data(), 32), 0);
        while (!client->WaitAvailable(0, 1000))
        {
        }
        RDPPacket p;
        client->Receive(p, 0);
        return Micros(Clock::now() - t0);
    };
    for (int i = 0; i < kWarmUp; ++i)
        roundTrip();
    std::vector<double> rtt;
    for (int i = 0; i < kRttSamples; ++i)
        rtt.push_back(roundTrip());
    Percentiles(rtt, f.rttP50, f.rttP99);

    echo = false;
    std::vector<uint8_t> payload(kBurstBytes, 'b');
    std::mutex gapMutex;
    std::set<uint32_t> seen, gaps;
    relay.Observe(
        [&](bool towardsTarget, const uint8_t* bytes, size_t n, bool lost)
        {
            rdp::Header h;
            if (!towardsTarget || !rdp::ReadHeader(bytes, static_cast<uint32_t>(n), h) || h.kind != rdp::DATA)
                return;
            std::lock_guard<std::mutex> lock(gapMutex);
            if (seen.insert(h.sequence).second && lost)
                gaps.insert(h.sequence);
        });
    uint32_t firstSequence = static_cast<uint32_t>(kWarmUp + kRttSamples + 1);
    for (int phase = 0; phase < 2; ++phase)
    {
        relay.Set(phase ? 0.10 : 0.0, 0, 0);
        // Let acknowledgements of the previous phase settle.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        burst.Reset();
        relay.ResetCounters();
        {
            std::lock_guard<std::mutex> lock(gapMutex);
            seen.clear();
            gaps.clear();
        }
        auto t0 = Clock::now();
        for (int i = 0; i < kBurst; ++i)
            client->Send(RDPPacket(payload.data(), kBurstBytes), 0);
        f.burstMs[phase] = burst.MsSince(t0);
        f.burstBytes[phase] = static_cast<double>(relay.BytesIn());
        f.burstDatagrams[phase] = static_cast<double>(relay.DatagramsIn());
        if (phase == 1)
        {
            std::set<uint32_t> relative;
            std::lock_guard<std::mutex> lock(gapMutex);
            for (uint32_t s : gaps)
                relative.insert(s - firstSequence + 1);
            f.gaps = static_cast<int>(relative.size());
            f.boundUpdates = UpdatesNeeded(relative);
            // The first update comes 0-10 ms after the burst; half a period on average.
            f.boundMs = f.boundUpdates == 0 ? 0 : (f.boundUpdates - 0.5) * RDPMultiplexer::kUpdatePeriod;
        }
        firstSequence += kBurst;
    }
    relay.Observe(nullptr);
    relay.Set(0, 0, 0);
    running = false;
    serverThread.join();
    return f;
}

double RdpIdleCpu()
{
    SocketSystem& sockets = SocketSystem::Instance();
    RDPConnection listener, client, server;
    listener.Bind(sockets.MakeAddress("127.0.0.1", 0));
    listener.Listen();
    client.Bind(sockets.MakeAddress("127.0.0.1", 0));
    client.Connect(listener.GetLocalAddress(), true);
    while (!listener.Accept(server))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    double cpu0 = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(kIdleSeconds));
    double used = ProcessCpuSeconds() - cpu0;
    if (!client.IsOpen() || !server.IsOpen())
        std::fprintf(stderr, "rdp connection dropped while idle\n");
    return used;
}

// --- ENet ---

Figures RunEnet()
{
    Figures f;
    ENetAddress bindAddress{};
    enet_address_set_host(&bindAddress, "127.0.0.1");
    bindAddress.port = 0;
    ENetHost* serverHost = enet_host_create(&bindAddress, 4, 2, 0, 0);
    ENetAddress bound{};
    enet_socket_get_address(serverHost->socket, &bound);
    LossyRelay relay(bound.port, 11);
    ENetHost* clientHost = enet_host_create(nullptr, 1, 2, 0, 0);
    ENetAddress relayAddress{};
    enet_address_set_host(&relayAddress, "127.0.0.1");
    relayAddress.port = relay.Port();
    ENetPeer* peer = enet_host_connect(clientHost, &relayAddress, 2, 0);

    std::atomic<bool> echo{true};
    std::atomic<bool> running{true};
    BurstClock burst;
    std::thread serverThread(
        [&]
        {
            ENetEvent ev;
            while (running)
            {
                if (enet_host_service(serverHost, &ev, kEnetWaitMs) <= 0)
                    continue;
                if (ev.type == ENET_EVENT_TYPE_RECEIVE)
                {
                    if (echo)
                    {
                        enet_peer_send(ev.peer, 0,
                                       enet_packet_create(ev.packet->data, ev.packet->dataLength,
                                                          ENET_PACKET_FLAG_RELIABLE));
                        enet_host_flush(serverHost);
                    }
                    else
                    {
                        burst.Arrived();
                    }
                    enet_packet_destroy(ev.packet);
                }
            }
        });

    ENetEvent ev;
    bool connected = false;
    auto until = Clock::now() + std::chrono::seconds(5);
    while (!connected && Clock::now() < until)
        if (enet_host_service(clientHost, &ev, kEnetWaitMs) > 0 && ev.type == ENET_EVENT_TYPE_CONNECT)
            connected = true;
    if (!connected)
    {
        std::fprintf(stderr, "enet connect failed\n");
        running = false;
        serverThread.join();
        return f;
    }

    std::vector<uint8_t> small(32, 'r');
    auto roundTrip = [&]
    {
        auto t0 = Clock::now();
        enet_peer_send(peer, 0, enet_packet_create(small.data(), 32, ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(clientHost);
        for (;;)
        {
            if (enet_host_service(clientHost, &ev, kEnetWaitMs) > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE)
            {
                enet_packet_destroy(ev.packet);
                return Micros(Clock::now() - t0);
            }
        }
    };
    for (int i = 0; i < kWarmUp; ++i)
        roundTrip();
    std::vector<double> rtt;
    for (int i = 0; i < kRttSamples; ++i)
        rtt.push_back(roundTrip());
    Percentiles(rtt, f.rttP50, f.rttP99);

    echo = false;
    std::vector<uint8_t> payload(kBurstBytes, 'b');
    for (int phase = 0; phase < 2; ++phase)
    {
        relay.Set(phase ? 0.10 : 0.0, 0, 0);
        auto settle = Clock::now() + std::chrono::milliseconds(100);
        while (Clock::now() < settle)
            enet_host_service(clientHost, &ev, kEnetWaitMs);
        burst.Reset();
        relay.ResetCounters();
        auto t0 = Clock::now();
        for (int i = 0; i < kBurst; ++i)
            enet_peer_send(peer, 0,
                           enet_packet_create(payload.data(), kBurstBytes, ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(clientHost);
        // The sender keeps servicing its host (acknowledgements, repeats) until the receiving
        // thread has everything.
        while (burst.doneAt.load() == 0)
            if (enet_host_service(clientHost, &ev, kEnetWaitMs) > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(ev.packet);
        f.burstMs[phase] = burst.MsSince(t0);
        f.burstBytes[phase] = static_cast<double>(relay.BytesIn());
        f.burstDatagrams[phase] = static_cast<double>(relay.DatagramsIn());
    }
    relay.Set(0, 0, 0);
    running = false;
    serverThread.join();
    enet_peer_reset(peer);
    enet_host_destroy(clientHost);
    enet_host_destroy(serverHost);
    return f;
}

double EnetIdleCpu()
{
    ENetAddress bindAddress{};
    enet_address_set_host(&bindAddress, "127.0.0.1");
    bindAddress.port = 0;
    ENetHost* serverHost = enet_host_create(&bindAddress, 4, 2, 0, 0);
    ENetAddress bound{};
    enet_socket_get_address(serverHost->socket, &bound);
    ENetHost* clientHost = enet_host_create(nullptr, 1, 2, 0, 0);
    bound.host = ENET_HOST_TO_NET_32(0x7F000001);
    ENetPeer* peer = enet_host_connect(clientHost, &bound, 2, 0);
    // Both hosts serviced as an application would, nothing to send.
    std::atomic<bool> running{true};
    std::thread serverThread(
        [&]
        {
            ENetEvent ev;
            while (running)
                enet_host_service(serverHost, &ev, 10);
        });
    ENetEvent ev;
    auto settle = Clock::now() + std::chrono::milliseconds(200);
    while (Clock::now() < settle)
        enet_host_service(clientHost, &ev, 10);
    double cpu0 = ProcessCpuSeconds();
    auto end = Clock::now() +
               std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kIdleSeconds));
    while (Clock::now() < end)
        if (enet_host_service(clientHost, &ev, 10) > 0 && ev.type == ENET_EVENT_TYPE_DISCONNECT)
            std::fprintf(stderr, "enet peer dropped while idle\n");
    double used = ProcessCpuSeconds() - cpu0;
    running = false;
    serverThread.join();
    enet_peer_reset(peer);
    enet_host_destroy(clientHost);
    enet_host_destroy(serverHost);
    return used;
}

// --- forged floods against our server ---

struct FloodFigures
{
    double joinMs = -1;
    double outPerIn = 0;
    double rssDeltaMb = 0;
};

size_t ResidentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Sends the datagrams from a port of its own that is closed straight after, as a forger with
// a new address each time would; returns the bytes sent.
size_t SendFromFreshPort(const sockaddr_in& to, std::initializer_list<uint8_t> kinds)
{
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    size_t sent = 0;
    for (uint8_t kind : kinds)
    {
        uint8_t header[rdp::kHeaderSize];
        rdp::WriteHeader(header, {kind, rdp::kControlChannel, 0});
        if (sendto(s, header, sizeof header, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) > 0)
            sent += sizeof header;
    }
    close(s);
    return sent;
}

// A listener under forged traffic from `forge` (run on a thread of its own until told to
// stop); a real client joins after `joinAfter`; what the server sends to anyone but the client
// is counted for `countFor` after the flood started.
FloodFigures RunFlood(const std::function<size_t(const sockaddr_in&, const std::atomic<bool>&)>& forge,
                      std::chrono::milliseconds joinAfter, std::chrono::milliseconds countFor)
{
    FloodFigures f;
    SocketSystem& sockets = SocketSystem::Instance();
    size_t rss0 = ResidentBytes();
    RDPConnection listener, client, server;
    listener.Bind(sockets.MakeAddress("127.0.0.1", 0));
    listener.Listen();
    client.Bind(sockets.MakeAddress("127.0.0.1", 0));
    const sockaddr_in listenerAddress = listener.GetLocalAddress();
    const sockaddr_in clientAddress = client.GetLocalAddress();
    std::atomic<size_t> out{0};
    UDPStream::SetSendFilter(
        [&](const sockaddr_in& from, const sockaddr_in& to, const uint8_t*, uint32_t n)
        {
            SocketSystem& s = SocketSystem::Instance();
            if (s.SameAddress(from, listenerAddress) && !s.SameAddress(to, clientAddress))
                out += n;
            return true;
        });
    std::atomic<bool> stop{false};
    size_t in = 0;
    auto start = Clock::now();
    std::thread forger([&] { in = forge(listenerAddress, stop); });
    std::this_thread::sleep_for(joinAfter);
    auto t0 = Clock::now();
    if (client.Connect(listenerAddress, true))
    {
        while (!listener.Accept(server) && Clock::now() - t0 < std::chrono::seconds(20))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (server.IsOpen())
            f.joinMs = Micros(Clock::now() - t0) / 1000.0;
    }
    std::this_thread::sleep_until(start + countFor);
    stop = true;
    forger.join();
    f.rssDeltaMb = (static_cast<double>(ResidentBytes()) - static_cast<double>(rss0)) / (1024.0 * 1024.0);
    UDPStream::SetSendFilter(nullptr);
    f.outPerIn = in ? static_cast<double>(out.load()) / static_cast<double>(in) : 0;
    return f;
}

// Forged SYNs at a steady rate from fresh ports until stopped.
std::function<size_t(const sockaddr_in&, const std::atomic<bool>&)> SynFlood(int perSecond)
{
    return [perSecond](const sockaddr_in& to, const std::atomic<bool>& stop)
    {
        size_t in = 0;
        auto next = Clock::now();
        const auto gap = std::chrono::nanoseconds(1000000000 / perSecond);
        while (!stop)
        {
            in += SendFromFreshPort(to, {rdp::SYN});
            next += gap;
            std::this_thread::sleep_until(next);
        }
        return in;
    };
}

// `count` forged handshakes (SYN then SYN+ACK, never another word), then quiet.
std::function<size_t(const sockaddr_in&, const std::atomic<bool>&)> SilentHandshakes(int count)
{
    return [count](const sockaddr_in& to, const std::atomic<bool>&)
    {
        size_t in = 0;
        for (int i = 0; i < count; ++i)
            in += SendFromFreshPort(to, {rdp::SYN, rdp::SYN_ACK});
        return in;
    };
}

// --- report ---

struct Spread
{
    double median = 0, low = 0, high = 0;
};

Spread Of(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

void Line(const char* name, const std::vector<double>& rdp, const std::vector<double>& enet, const char* unit,
          const std::string& extra = std::string())
{
    Spread r = Of(rdp), e = Of(enet);
    std::printf("%s: rdp=%.3f%s enet=%.3f%s ratio=%.2f (rdp %.3f-%.3f, enet %.3f-%.3f, %zu runs)%s\n", name,
                r.median, unit, e.median, unit, e.median > 0 ? r.median / e.median : 0.0, r.low, r.high,
                e.low, e.high, rdp.size(), extra.c_str());
}

template <typename F> std::vector<double> Pick(const std::vector<Figures>& runs, F field)
{
    std::vector<double> v;
    for (const Figures& f : runs)
        v.push_back(field(f));
    return v;
}
} // namespace

int main()
{
    // The network clock binds the thread that first reads it to the first processor (as the
    // game's main thread is); here every thread of both libraries should run freely.
    NetworkTime();
    cpu_set_t all;
    CPU_ZERO(&all);
    for (long i = 0; i < sysconf(_SC_NPROCESSORS_CONF) && i < CPU_SETSIZE; ++i)
        CPU_SET(i, &all);
    pthread_setaffinity_np(pthread_self(), sizeof(all), &all);

    if (enet_initialize() != 0)
    {
        std::fprintf(stderr, "enet_initialize failed\n");
        return 1;
    }
    std::vector<Figures> rdp, enet;
    for (int r = 0; r < kRepetitions; ++r)
    {
        if (r % 2 == 0)
        {
            rdp.push_back(RunRdp());
            enet.push_back(RunEnet());
        }
        else
        {
            enet.push_back(RunEnet());
            rdp.push_back(RunRdp());
        }
    }
    // ZARNOK_BENCH_QUICK=1 leaves out the idle and flood figures (about 35 s).
    const bool quick = getenv("ZARNOK_BENCH_QUICK") != nullptr;
    double rdpIdle = quick ? 0 : RdpIdleCpu();
    double enetIdle = quick ? 0 : EnetIdleCpu();
    enet_deinitialize();

    Line("rtt_32B_reliable_p50", Pick(rdp, [](const Figures& f) { return f.rttP50; }),
         Pick(enet, [](const Figures& f) { return f.rttP50; }), "us");
    Line("rtt_32B_reliable_p99", Pick(rdp, [](const Figures& f) { return f.rttP99; }),
         Pick(enet, [](const Figures& f) { return f.rttP99; }), "us");
    Line("deliver_100x100B_loss0_time", Pick(rdp, [](const Figures& f) { return f.burstMs[0]; }),
         Pick(enet, [](const Figures& f) { return f.burstMs[0]; }), "ms");
    Line("deliver_100x100B_loss0_wire_bytes", Pick(rdp, [](const Figures& f) { return f.burstBytes[0]; }),
         Pick(enet, [](const Figures& f) { return f.burstBytes[0]; }), "");
    // Our wire format carries one message per datagram; ENet packs several into one.
    Line("deliver_100x100B_loss0_datagrams", Pick(rdp, [](const Figures& f) { return f.burstDatagrams[0]; }),
         Pick(enet, [](const Figures& f) { return f.burstDatagrams[0]; }), "");
    // Beside the lossy figure: the least our rule (five oldest repeated per 10 ms update,
    // cumulative acknowledgement on request) allows for the gaps each run saw, median over runs.
    std::vector<double> bound = Pick(rdp, [](const Figures& f) { return f.boundMs; });
    std::vector<double> updates = Pick(rdp, [](const Figures& f) { return double(f.boundUpdates); });
    std::vector<double> gaps = Pick(rdp, [](const Figures& f) { return double(f.gaps); });
    char extra[160];
    std::snprintf(extra, sizeof extra, " rdp_bound=%.1fms (%.0f updates for %.0f gaps)", Of(bound).median,
                  Of(updates).median, Of(gaps).median);
    Line("deliver_100x100B_loss10_time", Pick(rdp, [](const Figures& f) { return f.burstMs[1]; }),
         Pick(enet, [](const Figures& f) { return f.burstMs[1]; }), "ms", extra);
    Line("deliver_100x100B_loss10_wire_bytes", Pick(rdp, [](const Figures& f) { return f.burstBytes[1]; }),
         Pick(enet, [](const Figures& f) { return f.burstBytes[1]; }), "");
    if (quick)
        return 0;
    Line("idle_connection_cpu_10s", {rdpIdle}, {enetIdle}, "s");

    using std::chrono::milliseconds;
    FloodFigures syn1k = RunFlood(SynFlood(1000), milliseconds(500), milliseconds(3000));
    std::printf("flood_syn_1000_per_s: rdp_join=%.1fms rdp_bytes_out_per_in=%.2f rdp_memory_growth=%.1fMB\n",
                syn1k.joinMs, syn1k.outPerIn, syn1k.rssDeltaMb);
    FloodFigures syn10k = RunFlood(SynFlood(10000), milliseconds(500), milliseconds(3000));
    std::printf("flood_syn_10000_per_s: rdp_join=%.1fms rdp_bytes_out_per_in=%.2f rdp_memory_growth=%.1fMB\n",
                syn10k.joinMs, syn10k.outPerIn, syn10k.rssDeltaMb);
    FloodFigures silent = RunFlood(SilentHandshakes(100), milliseconds(100), milliseconds(10000));
    std::printf("flood_100_silent_handshakes: rdp_join=%.1fms rdp_bytes_out_per_in=%.2f\n", silent.joinMs,
                silent.outPerIn);
    FloodFigures many = RunFlood(SilentHandshakes(1000), milliseconds(300), milliseconds(1000));
    std::printf("flood_1000_silent_handshakes: rdp_join=%.1fms rdp_memory_growth=%.1fMB\n", many.joinMs,
                many.rssDeltaMb);
    return 0;
}
