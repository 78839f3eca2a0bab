#include "core/Log.h"
#include "core/Mutex.h"
#include "core/Thread.h"
#include "core/Timer.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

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

// Another copy of the program holds the log (its lock, as a second process would see it): its
// lines stay, and this run writes a numbered file of its own that says why.
TEST(Log, ASecondCopyLeavesTheFirstOnesLogAlone)
{
    const std::string path = "log_shared.log";
    std::remove("log_shared-2.log");
    std::ofstream(path) << "first copy's lines\n";
    int held = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    SetLogPath(path);
    WriteLog("second copy\n");
    SetLogPath("log_unused.log");
    auto read = [](const std::string& name)
    {
        std::ifstream in(name);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(read(path), "first copy's lines\n");
    std::string own = read("log_shared-2.log");
    EXPECT_NE(own.find("Another copy of the program writes log_shared.log"), std::string::npos) << own;
    EXPECT_NE(own.find("second copy\n"), std::string::npos) << own;
    ::close(held);

    // Once the first copy has gone, the next run takes the usual file again, afresh.
    SetLogPath(path);
    WriteLog("next run\n");
    SetLogPath("log_unused.log");
    EXPECT_EQ(read(path), "next run\n");
    for (const char* name : {"log_shared.log", "log_shared-2.log", "log_unused.log"})
        std::remove(name);
}
