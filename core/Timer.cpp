#include "core/Timer.h"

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

// No processor binding: the monotonic clock agrees across processors, and a binding would be
// inherited by every thread made later (the renderer's, the mixer's, the network's).
Timer::Timer() : Timer(SteadyNanoseconds, 1000000000)
{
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
