#include "RDPTestSupport.h"
#include "tests/support/LossyRelay.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <set>
#include <thread>
#include <unistd.h>

using namespace rdptest;

namespace
{
using Clock = std::chrono::steady_clock;

void UnbindFromProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (long i = 0, n = sysconf(_SC_NPROCESSORS_CONF); i < n && i < CPU_SETSIZE; ++i)
        CPU_SET(i, &set);
    pthread_setaffinity_np(pthread_self(), sizeof(set), &set);
}

// Everything waiting on the channel, as message numbers.
void Collect(RDPConnection& c, int32_t channel, std::vector<int>& out)
{
    while (c.Available(channel))
    {
        RDPPacket p;
        c.Receive(p, channel);
        out.push_back(std::stoi(std::string(reinterpret_cast<const char*>(p.Data()), p.Length())));
    }
}
} // namespace

// Each channel kind through a relay that loses, repeats and reorders datagrams, with the real
// network thread and clock: every kind keeps its promise. The checks run over everything sent
// and delivered so far, so a datagram the relay releases late (a loaded machine) still counts
// against the promise instead of failing a later round.
TEST(RDPSoakTest, EachChannelKeepsItsPromiseThroughALossyRelay)
{
    const int kMessages = 40;
    const double losses[] = {0.0, 0.1, 0.2};
    // The network clock's timer binds its first reader to the first processor, and threads
    // started from here would inherit that; the relay and this thread must not queue there
    // behind every other test process bound the same way.
    RDPMultiplexer::Instance();
    UnbindFromProcessors();
    int next = 0;
    for (int type : {RDPReliableOrdered, RDPReliableUnordered, RDPUnreliableOrdered, RDPUnreliableUnordered})
    {
        RDPConnection listener, client, server;
        ASSERT_TRUE(listener.Bind(Loopback()));
        ASSERT_TRUE(listener.Listen());
        LossyRelay relay(ntohs(listener.GetLocalAddress().sin_port), 7u + type);
        ASSERT_TRUE(client.Bind(Loopback()));
        ASSERT_TRUE(client.Connect(Loopback(relay.Port()), true));
        auto until = Clock::now() + std::chrono::seconds(10);
        while (!listener.Accept(server) && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(server.IsOpen());
        ASSERT_EQ(client.AddChannel(type), 0);
        ASSERT_EQ(server.AddChannel(type), 0);
        bool reliable = type == RDPReliableOrdered || type == RDPReliableUnordered;
        std::vector<int> sent, got;

        for (double loss : losses)
        {
            SCOPED_TRACE("type " + std::to_string(type) + " loss " + std::to_string(loss));
            relay.Set(loss, 0.1, 0.1);
            const int first = next;
            for (int i = 0; i < kMessages; ++i, ++next)
            {
                std::string text = std::to_string(next);
                client.Send(RDPPacket(text.data(), static_cast<uint32_t>(text.size())), 0);
                sent.push_back(next);
            }
            auto thisRound = [&]
            { return std::count_if(got.begin(), got.end(), [&](int g) { return g >= first; }); };
            // Reliable kinds: until all have come. Unreliable: until all have come, or nothing
            // new has for a while once enough (at no loss) or anything (with loss) is through.
            auto deadline = Clock::now() + std::chrono::seconds(10);
            auto lastNew = Clock::now();
            while (Clock::now() < deadline)
            {
                size_t before = got.size();
                Collect(server, 0, got);
                if (got.size() != before)
                    lastNew = Clock::now();
                long n = thisRound();
                if (n >= kMessages)
                    break;
                bool enough = loss > 0.0 || n >= kMessages * 8 / 10;
                if (!reliable && enough && Clock::now() - lastNew > std::chrono::milliseconds(150))
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            Collect(server, 0, got);

            std::set<int> sentSet(sent.begin(), sent.end()), gotSet(got.begin(), got.end());
            for (int g : got)
                ASSERT_TRUE(sentSet.count(g)) << "delivered something never sent: " << g;
            if (type == RDPReliableOrdered)
            {
                EXPECT_EQ(got, sent);
            }
            if (type == RDPReliableUnordered)
            {
                EXPECT_EQ(gotSet, sentSet);
            }
            if (type != RDPUnreliableUnordered)
            {
                EXPECT_EQ(gotSet.size(), got.size()) << "delivered twice";
            }
            if (type == RDPUnreliableOrdered)
            {
                EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
            }
            if (!reliable && loss == 0.0)
            {
                EXPECT_GE(thisRound(), kMessages * 8 / 10);
            }
        }
        EXPECT_TRUE(client.IsOpen());
        EXPECT_TRUE(server.IsOpen());
    }
}
