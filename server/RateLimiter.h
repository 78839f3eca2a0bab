#pragma once
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>

// Requests per address: a bucket of `burst` tokens per address, refilled at `perMinute` a
// minute. The table holds at most `capacity` addresses; a newcomer to a full table takes the
// place of the address seen least recently (whose bucket has had the longest to refill, so
// forgetting it costs that address the least). Every call is constant time. Times in
// milliseconds of the caller's clock. One thread at a time.
class RateLimiter
{
public:
    static constexpr size_t kMaxAddresses = 50000;

    RateLimiter(int perMinute, int burst, size_t capacity = kMaxAddresses)
        : perMinute(perMinute), burst(burst), capacity(capacity > 0 ? capacity : 1)
    {
    }
    // True when the address may make a request now (a token is taken).
    bool Allow(const std::string& address, int64_t now);
    size_t Tracked() const { return buckets.size(); }

private:
    struct Bucket
    {
        std::string address;
        double tokens = 0;
        int64_t last = 0;
    };
    void Refill(Bucket& b, int64_t now) const;

    int perMinute = 60;
    int burst = 20;
    size_t capacity = kMaxAddresses;
    // Most recently seen first; the map points into it.
    std::list<Bucket> recent;
    std::unordered_map<std::string, std::list<Bucket>::iterator> buckets;
};
