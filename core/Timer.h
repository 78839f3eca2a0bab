#pragma once
#include <cstdint>
#include <functional>

// Monotonic clock with two tick channels. Ticks are derived from the total elapsed time, so
// rounding never drifts and a long stall yields one large GetNewTicks value. One thread only.
class Timer
{
public:
    // Reads a monotonic counter; `frequency` is its counts per second.
    using Counter = std::function<int64_t()>;

    // The monotonic clock, both channels at 30 per second. The calling thread stays free to run
    // on any processor.
    Timer();
    // Test seam: a counter of our own.
    Timer(Counter counter, int64_t frequency);

    // Milliseconds since construction.
    int64_t ElapsedMs() const;
    float Seconds() const { return static_cast<float>(ElapsedMs()) / 1000.0f; }

    void Update();
    void SetRate(int channel, int ticksPerSecond) { rate[channel] = ticksPerSecond; }
    int GetNewTicks(int channel) const { return newTicks[channel]; }
    int GetTicks(int channel) const { return ticks[channel]; }

private:
    int rate[2] = {30, 30};
    int ticks[2] = {0, 0};
    int newTicks[2] = {0, 0};
    int64_t frequency = 1;
    int64_t start = 0;
    Counter counter;
};
