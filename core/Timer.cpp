#include "core/Timer.h"

#include <pthread.h>
#include <sched.h>

#include <chrono>

namespace
{
int64_t SteadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

bool BindThreadToFirstProcessor()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(0, &set);
    return pthread_setaffinity_np(pthread_self(), sizeof(set), &set) == 0;
}

Timer::Timer() : Timer(SteadyNanoseconds, 1000000000)
{
    BindThreadToFirstProcessor();
}

Timer::Timer(Counter c, int64_t f) : frequency(f > 0 ? f : 1), counter(std::move(c))
{
    start = counter();
}

int64_t Timer::ElapsedMs() const
{
    int64_t elapsed = counter() - start;
    // Split to keep the product inside 64 bits for nanosecond counters over long runs.
    return (elapsed / frequency) * 1000 + (elapsed % frequency) * 1000 / frequency;
}

void Timer::Update()
{
    float e = static_cast<float>(static_cast<uint32_t>(ElapsedMs()));
    for (int i = 0; i < 2; ++i)
    {
        int c = static_cast<int>(e / (1000.0f / static_cast<float>(rate[i])));
        newTicks[i] = c - ticks[i];
        ticks[i] = c;
    }
}
