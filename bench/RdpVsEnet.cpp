// Our reliable datagram protocol beside ENet, both through the same in-process lossy UDP relay
// on loopback: round-trip time of a 32-byte reliable message, time and wire bytes to deliver
// 100 reliable-ordered 100-byte messages at 0 % and 10 % loss, and processor time of an idle
// connection over 10 s. ENet is driven with enet_host_service and a blocking time-out of the
// same 10 ms as our update period.
#include "engine/net/RDPConnection.h"
#include "engine/net/SocketSystem.h"
#include "tests/support/LossyRelay.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <enet/enet.h>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Vantor;
using Clock = std::chrono::steady_clock;

namespace
{
constexpr int kRttSamples = 300;
constexpr int kBurst = 100;
constexpr uint32_t kBurstBytes = 100;
constexpr double kIdleSeconds = 10.0;
constexpr enet_uint32 kEnetServiceMs = 10;

struct Figures
{
    double rttP50 = 0, rttP99 = 0;
    double burstMs[2] = {0, 0};
    double burstBytes[2] = {0, 0};
    double idleCpu = 0;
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
    std::atomic<int> received{0};
    std::atomic<bool> running{true};
    std::thread serverThread(
        [&]
        {
            while (running)
            {
                if (!server->Available(0))
                {
                    std::this_thread::yield();
                    continue;
                }
                RDPPacket p;
                server->Receive(p, 0);
                ++received;
                if (echo)
                    server->Send(p, 0);
            }
        });

    std::vector<double> rtt;
    std::vector<uint8_t> small(32, 'r');
    for (int i = 0; i < kRttSamples; ++i)
    {
        auto t0 = Clock::now();
        client->Send(RDPPacket(small.data(), 32), 0);
        while (!client->Available(0))
            std::this_thread::yield();
        RDPPacket p;
        client->Receive(p, 0);
        rtt.push_back(Micros(Clock::now() - t0));
    }
    Percentiles(rtt, f.rttP50, f.rttP99);

    echo = false;
    std::vector<uint8_t> payload(kBurstBytes, 'b');
    for (int phase = 0; phase < 2; ++phase)
    {
        relay.Set(phase ? 0.10 : 0.0, 0, 0);
        // Let acknowledgements of the previous phase settle.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        received = 0;
        relay.ResetCounters();
        auto t0 = Clock::now();
        for (int i = 0; i < kBurst; ++i)
            client->Send(RDPPacket(payload.data(), kBurstBytes), 0);
        while (received < kBurst)
            std::this_thread::yield();
        f.burstMs[phase] = Micros(Clock::now() - t0) / 1000.0;
        f.burstBytes[phase] = static_cast<double>(relay.BytesIn());
    }
    relay.Set(0, 0, 0);
    running = false;
    serverThread.join();

    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    double cpu0 = ProcessCpuSeconds(), relay0 = relay.CpuSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(kIdleSeconds));
    f.idleCpu = (ProcessCpuSeconds() - cpu0) - (relay.CpuSeconds() - relay0);
    if (!client->IsOpen() || !server->IsOpen())
        std::fprintf(stderr, "rdp connection dropped while idle\n");
    return f;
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
    std::atomic<int> received{0};
    std::atomic<bool> running{true};
    std::thread serverThread(
        [&]
        {
            ENetEvent ev;
            while (running)
            {
                if (enet_host_service(serverHost, &ev, kEnetServiceMs) <= 0)
                    continue;
                if (ev.type == ENET_EVENT_TYPE_RECEIVE)
                {
                    ++received;
                    if (echo)
                    {
                        enet_peer_send(ev.peer, 0,
                                       enet_packet_create(ev.packet->data, ev.packet->dataLength,
                                                          ENET_PACKET_FLAG_RELIABLE));
                        enet_host_flush(serverHost);
                    }
                    enet_packet_destroy(ev.packet);
                }
            }
        });

    ENetEvent ev;
    bool connected = false;
    auto until = Clock::now() + std::chrono::seconds(5);
    while (!connected && Clock::now() < until)
        if (enet_host_service(clientHost, &ev, kEnetServiceMs) > 0 && ev.type == ENET_EVENT_TYPE_CONNECT)
            connected = true;
    if (!connected)
    {
        std::fprintf(stderr, "enet connect failed\n");
        running = false;
        serverThread.join();
        return f;
    }

    std::vector<double> rtt;
    std::vector<uint8_t> small(32, 'r');
    for (int i = 0; i < kRttSamples; ++i)
    {
        auto t0 = Clock::now();
        enet_peer_send(peer, 0, enet_packet_create(small.data(), 32, ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(clientHost);
        bool back = false;
        while (!back)
        {
            if (enet_host_service(clientHost, &ev, kEnetServiceMs) > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE)
            {
                enet_packet_destroy(ev.packet);
                back = true;
            }
        }
        rtt.push_back(Micros(Clock::now() - t0));
    }
    Percentiles(rtt, f.rttP50, f.rttP99);

    echo = false;
    std::vector<uint8_t> payload(kBurstBytes, 'b');
    for (int phase = 0; phase < 2; ++phase)
    {
        relay.Set(phase ? 0.10 : 0.0, 0, 0);
        auto settle = Clock::now() + std::chrono::milliseconds(100);
        while (Clock::now() < settle)
            enet_host_service(clientHost, &ev, kEnetServiceMs);
        received = 0;
        relay.ResetCounters();
        auto t0 = Clock::now();
        for (int i = 0; i < kBurst; ++i)
            enet_peer_send(peer, 0,
                           enet_packet_create(payload.data(), kBurstBytes, ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(clientHost);
        while (received < kBurst)
            if (enet_host_service(clientHost, &ev, kEnetServiceMs) > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(ev.packet);
        f.burstMs[phase] = Micros(Clock::now() - t0) / 1000.0;
        f.burstBytes[phase] = static_cast<double>(relay.BytesIn());
    }
    relay.Set(0, 0, 0);

    // Idle: both hosts serviced as an application would, nothing to send.
    auto settle = Clock::now() + std::chrono::milliseconds(200);
    while (Clock::now() < settle)
        enet_host_service(clientHost, &ev, kEnetServiceMs);
    double cpu0 = ProcessCpuSeconds(), relay0 = relay.CpuSeconds();
    auto end = Clock::now() +
               std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kIdleSeconds));
    while (Clock::now() < end)
        if (enet_host_service(clientHost, &ev, kEnetServiceMs) > 0 && ev.type == ENET_EVENT_TYPE_DISCONNECT)
            std::fprintf(stderr, "enet peer dropped while idle\n");
    f.idleCpu = (ProcessCpuSeconds() - cpu0) - (relay.CpuSeconds() - relay0);

    running = false;
    serverThread.join();
    enet_peer_reset(peer);
    enet_host_destroy(clientHost);
    enet_host_destroy(serverHost);
    return f;
}

void Line(const char* name, double rdp, double enet, const char* unit)
{
    std::printf("%s: rdp=%.3f%s enet=%.3f%s ratio=%.2f\n", name, rdp, unit, enet, unit,
                enet > 0 ? rdp / enet : 0.0);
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
    Figures rdp = RunRdp();
    Figures enet = RunEnet();
    enet_deinitialize();

    Line("rtt_32B_reliable_p50", rdp.rttP50, enet.rttP50, "us");
    Line("rtt_32B_reliable_p99", rdp.rttP99, enet.rttP99, "us");
    Line("deliver_100x100B_loss0_time", rdp.burstMs[0], enet.burstMs[0], "ms");
    Line("deliver_100x100B_loss0_wire_bytes", rdp.burstBytes[0], enet.burstBytes[0], "");
    Line("deliver_100x100B_loss10_time", rdp.burstMs[1], enet.burstMs[1], "ms");
    Line("deliver_100x100B_loss10_wire_bytes", rdp.burstBytes[1], enet.burstBytes[1], "");
    Line("idle_connection_cpu_10s", rdp.idleCpu, enet.idleCpu, "s");
    return 0;
}
