#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

// Requests per address: a bucket of `burst` tokens per address, refilled at `perMinute` a
// minute. The table holds at most kMaxAddresses; when it is full, addresses whose buckets are
// full again (idle ones) are forgotten first, and if none is, the newcomer is refused. Times in
// milliseconds of the caller's clock. One thread at a time.
class RateLimiter
{
public:
    static constexpr size_t kMaxAddresses = 50000;

    RateLimiter(int perMinute, int burst) : perMinute(perMinute), burst(burst) {}
    // True when the address may make a request now (a token is taken).
    bool Allow(const std::string& address, int64_t now);

private:
    struct Bucket
    {
        double tokens = 0;
        int64_t last = 0;
    };
    void Refill(Bucket& b, int64_t now) const;

    int perMinute = 60;
    int burst = 20;
    std::unordered_map<std::string, Bucket> buckets;
};
