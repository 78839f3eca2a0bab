#pragma once
#include <mutex>

// Plain mutex: not owned at creation, Lock waits without limit.
class Mutex
{
public:
    void Lock() { mutex.lock(); }
    void Unlock() { mutex.unlock(); }

private:
    std::mutex mutex;
};

// A mutex the owning thread may lock again; each Lock needs its Unlock.
class RecursiveMutex
{
public:
    void Lock() { mutex.lock(); }
    void Unlock() { mutex.unlock(); }

private:
    std::recursive_mutex mutex;
};

// Holds any mutex with Lock/Unlock for a scope.
template <typename M> class ScopedLock
{
public:
    explicit ScopedLock(M& m) : mutex(m) { mutex.Lock(); }
    ~ScopedLock() { mutex.Unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    M& mutex;
};
