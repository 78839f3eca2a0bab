#include "server/RateLimiter.h"

void RateLimiter::Refill(Bucket& b, int64_t now) const
{
    if (now > b.last)
    {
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
        if (buckets.size() >= kMaxAddresses)
        {
            for (auto i = buckets.begin(); i != buckets.end();)
            {
                Refill(i->second, now);
                i = i->second.tokens >= burst ? buckets.erase(i) : std::next(i);
            }
            if (buckets.size() >= kMaxAddresses)
                return false;
        }
        it = buckets.emplace(address, Bucket{static_cast<double>(burst), now}).first;
    }
    Bucket& b = it->second;
    Refill(b, now);
    if (b.tokens < 1.0)
        return false;
    b.tokens -= 1.0;
    return true;
}
