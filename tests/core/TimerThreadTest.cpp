#include "core/Log.h"
#include "core/Mutex.h"
#include "core/Thread.h"
#include "core/Timer.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <thread>

TEST(Timer, ChannelsFollowTotalElapsedTime)
{
    int64_t now = 0;
    Timer timer([&] { return now; }, 1000000); // microsecond counter
    timer.SetRate(1, 60);

    struct Step
    {
        int64_t atMicroseconds;
        int new0;
        int new1;
    } steps[] = {
        {1010000, 30, 60},  // 1.01 s after creation
        {1010000, 0, 0},    // same millisecond again
        {1043400, 1, 2},    // one more 1/30 s
        {1050000, 0, 1},    // channel 1 only
        {4050000, 90, 180}, // a 3 s stall is worked off at once
    };
    for (const Step& s : steps)
    {
        now = s.atMicroseconds;
        timer.Update();
        EXPECT_EQ(timer.GetNewTicks(0), s.new0) << s.atMicroseconds;
        EXPECT_EQ(timer.GetNewTicks(1), s.new1) << s.atMicroseconds;
    }
    EXPECT_EQ(timer.ElapsedMs(), 4050);
    EXPECT_FLOAT_EQ(timer.Seconds(), 4.05f);
}

// The real clock leaves the thread on the processors it had: a binding would be inherited by
// every thread made later.
TEST(Timer, RealClockIsMonotonicAndBindsNothing)
{
    cpu_set_t before, after;
    CPU_ZERO(&before);
    CPU_ZERO(&after);
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof(before), &before), 0);
    Timer timer;
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof(after), &after), 0);
    EXPECT_TRUE(CPU_EQUAL(&before, &after));
    int64_t a = timer.ElapsedMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(timer.ElapsedMs(), a + 4);
}

TEST(Thread, RunsUntilStoppedAndWaits)
{
    std::atomic<int> loops{0};
    Thread t;
    auto body = [](void* data, Thread* self) -> int
    {
        auto* n = static_cast<std::atomic<int>*>(data);
        while (self->IsRunning())
        {
            ++*n;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return 7;
    };
    ASSERT_TRUE(t.Start(body, &loops));
    EXPECT_TRUE(t.IsRunning());
    while (loops < 3)
        std::this_thread::yield();
    t.Stop();
    EXPECT_TRUE(t.Wait(0));
    EXPECT_FALSE(t.IsRunning());

    // A function that never polls is not waited for beyond the limit.
    static std::atomic<bool> release{false};
    Thread stuck;
    stuck.Start(
        [](void*, Thread*) -> int
        {
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return 0;
        });
    EXPECT_FALSE(stuck.Wait(20));
    // Starting again while it runs says no at once instead of waiting for it.
    auto again = std::async(std::launch::async, [&] { return stuck.Start(); });
    bool answered = again.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    release = true;
    EXPECT_TRUE(answered) << "Start waited for the running thread";
    EXPECT_FALSE(again.get());
    EXPECT_TRUE(stuck.Wait(0));
}

TEST(Mutex, RecursiveLocksNest)
{
    RecursiveMutex m;
    m.Lock();
    m.Lock();
    m.Unlock();
    m.Unlock();
    Mutex plain;
    {
        ScopedLock<Mutex> lock(plain);
    }
    plain.Lock();
    plain.Unlock();
}

TEST(Log, FirstCallTruncatesAndSinkSeesEachLine)
{
    // Whatever an earlier case of this process logged, naming a file starts it afresh.
    WriteLog("earlier line\n");
    std::string path = "log_test.log";
    std::ofstream(path) << "old contents\n";
    SetLogPath(path);
    std::string seen;
    SetLogSink([&](const std::string& s) { seen += s; });
    WriteLog("Window Init\t\t[%s]\n", "OK");
    WriteLog("%i\n", 42);
    SetLogSink(nullptr);
    std::ifstream in(path);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "Window Init\t\t[OK]\n42\n");
    EXPECT_EQ(seen, all);
}
