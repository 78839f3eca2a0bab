/*
 * Spends one token per allowed request from a bucket that is refilled lazily, when its address
 * next appears, so no timer is needed.
 */
#include "server/RateLimiter.h"

void RateLimiter::Refill(Bucket& b, int64_t now) const
{
    if (now > b.last)
    {
        // At 120 a minute, 500 ms adds 500 * 120 / 60000 = 1 token; fractions are kept.
        b.tokens += static_cast<double>(now - b.last) * perMinute / 60000.0;
        if (b.tokens > burst)
            b.tokens = burst;
        b.last = now;
    }
}

bool RateLimiter::Allow(const std::string& address, int64_t now)
{
    if (perMinute <= 0)
        return true;
    auto it = buckets.find(address);
    if (it == buckets.end())
    {
        if (buckets.size() >= capacity)
        {
            // The oldest entry's node is reused for the newcomer: no allocation under a flood.
            auto oldest = std::prev(recent.end());
            // The map entry must go first, while the node still holds the old address.
            buckets.erase(oldest->address);
            recent.splice(recent.begin(), recent, oldest);
            *oldest = Bucket{address, static_cast<double>(burst), now};
        }
        else
        {
            recent.push_front(Bucket{address, static_cast<double>(burst), now});
        }
        it = buckets.emplace(address, recent.begin()).first;
    }
    else
    {
        // Splicing keeps iterators valid, so the map needs no update. Refused requests count as
        // seen too.
        recent.splice(recent.begin(), recent, it->second);
    }
    Bucket& b = *it->second;
    Refill(b, now);
    if (b.tokens < 1.0)
        return false;
    b.tokens -= 1.0;
    return true;
}
