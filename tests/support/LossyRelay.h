#pragma once
// An in-process UDP relay on loopback that loses, repeats and reorders datagrams, for soak
// tests and benchmarks. One client: datagrams to Port() go to the target; the target's answers
// go back to the last client heard. Deterministic for a given seed.
#include <arpa/inet.h>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

class LossyRelay
{
public:
    explicit LossyRelay(uint16_t targetPort, uint32_t seed = 1) : rng(seed)
    {
        target.sin_family = AF_INET;
        target.sin_port = htons(targetPort);
        target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        front = OpenSocket(&frontAddress);
        back = OpenSocket(nullptr);
        worker = std::thread([this] { Run(); });
    }
    ~LossyRelay()
    {
        stop = true;
        // Wakes the relay from its wait.
        sendto(front, "", 0, 0, reinterpret_cast<const sockaddr*>(&frontAddress), sizeof(frontAddress));
        worker.join();
        close(front);
        close(back);
    }

    uint16_t Port() const { return ntohs(frontAddress.sin_port); }
    // Probabilities 0..1, applied to each datagram in both directions.
    void Set(double lossRate, double duplicateRate, double reorderRate)
    {
        std::lock_guard<std::mutex> lock(mutex);
        loss = lossRate;
        duplicate = duplicateRate;
        reorder = reorderRate;
    }
    // Told of every datagram the relay was handed: its direction (towards the target or back),
    // its bytes and whether it was lost. Called on the relay's thread; set it while quiet.
    using Observer = std::function<void(bool towardsTarget, const uint8_t* bytes, size_t n, bool lost)>;
    void Observe(Observer o)
    {
        std::lock_guard<std::mutex> lock(mutex);
        observer = std::move(o);
    }
    // Bytes and datagrams the relay was handed (before loss), both directions.
    uint64_t BytesIn() const { return bytesIn.load(); }
    uint64_t DatagramsIn() const { return datagramsIn.load(); }
    // Processor time the relay's own thread has used, so measurements can leave it out.
    double CpuSeconds() const { return static_cast<double>(cpuNanoseconds.load()) / 1e9; }
    void ResetCounters()
    {
        bytesIn = 0;
        datagramsIn = 0;
    }

private:
    struct Held
    {
        std::vector<uint8_t> bytes;
        int socket = -1;
        sockaddr_in to{};
        int age = 0;
    };

    static int OpenSocket(sockaddr_in* bound)
    {
        int s = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        if (bound)
        {
            socklen_t len = sizeof(*bound);
            getsockname(s, reinterpret_cast<sockaddr*>(bound), &len);
        }
        return s;
    }

    void Forward(int s, const sockaddr_in& to, const uint8_t* bytes, size_t n)
    {
        double l, d, r;
        Observer o;
        {
            std::lock_guard<std::mutex> lock(mutex);
            l = loss;
            d = duplicate;
            r = reorder;
            o = observer;
        }
        std::uniform_real_distribution<double> u(0.0, 1.0);
        bool lost = u(rng) < l;
        if (o)
            o(s == back, bytes, n, lost);
        if (lost)
            return;
        int copies = u(rng) < d ? 2 : 1;
        if (held.socket < 0 && u(rng) < r)
        {
            held = {std::vector<uint8_t>(bytes, bytes + n), s, to, 0};
            return;
        }
        for (int i = 0; i < copies; ++i)
            sendto(s, bytes, n, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
        FlushHeld();
    }

    void FlushHeld()
    {
        if (held.socket < 0)
            return;
        sendto(held.socket, held.bytes.data(), held.bytes.size(), 0,
               reinterpret_cast<const sockaddr*>(&held.to), sizeof(held.to));
        held.socket = -1;
    }

    void Run()
    {
        uint8_t buffer[65536];
        while (!stop)
        {
            timespec cpu{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
            cpuNanoseconds =
                static_cast<uint64_t>(cpu.tv_sec) * 1000000000u + static_cast<uint64_t>(cpu.tv_nsec);
            pollfd fds[2] = {{front, POLLIN, 0}, {back, POLLIN, 0}};
            // Wake often only while a datagram is held back for reordering.
            if (poll(fds, 2, held.socket >= 0 ? 1 : 100) <= 0)
            {
                // A held datagram is released when nothing overtakes it for a few ms.
                if (held.socket >= 0 && ++held.age > 3)
                    FlushHeld();
                continue;
            }
            for (int i = 0; i < 2; ++i)
            {
                if (!(fds[i].revents & POLLIN))
                    continue;
                sockaddr_in from{};
                socklen_t len = sizeof(from);
                ssize_t n =
                    recvfrom(fds[i].fd, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &len);
                if (n <= 0)
                    continue;
                bytesIn += static_cast<uint64_t>(n);
                ++datagramsIn;
                if (i == 0)
                {
                    client = from;
                    haveClient = true;
                    Forward(back, target, buffer, static_cast<size_t>(n));
                }
                else if (haveClient)
                {
                    Forward(front, client, buffer, static_cast<size_t>(n));
                }
            }
        }
    }

    std::mt19937 rng;
    std::mutex mutex;
    double loss = 0, duplicate = 0, reorder = 0;
    Observer observer;
    sockaddr_in target{}, frontAddress{}, client{};
    bool haveClient = false;
    int front = -1, back = -1;
    Held held;
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> bytesIn{0}, datagramsIn{0}, cpuNanoseconds{0};
    std::thread worker;
};
