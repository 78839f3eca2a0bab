/*
 * Keeps one process-wide counter per load kind, indexed by the enum's value; relaxed order is
 * enough because the counters publish no other data.
 */
#include "core/LoadCounts.h"

#include <atomic>

namespace
{
std::atomic<int> counts[kLoadKindCount];
} // namespace

void CountLoad(LoadKind kind)
{
    counts[static_cast<int>(kind)].fetch_add(1, std::memory_order_relaxed);
}

int LoadCount(LoadKind kind)
{
    return counts[static_cast<int>(kind)].load(std::memory_order_relaxed);
}

void ResetLoadCounts()
{
    for (std::atomic<int>& c : counts)
        c.store(0, std::memory_order_relaxed);
}
