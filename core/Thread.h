#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// An operating-system thread that calls Run, which calls the thread function. The function is
// expected to poll IsRunning and return once Stop has been called.
class Thread
{
public:
    using Function = int (*)(void* userData, Thread* thread);

    Thread() = default;
    // Stops the thread and waits for it to end.
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Keeps the stored function and data when none are given. Returns false at once, starting
    // nothing, while the previous thread still runs; a thread that has ended is joined first.
    bool Start(Function function = nullptr, void* userData = nullptr);
    void Stop() { running = false; }
    // Waits for the thread to end, at most `milliseconds` (0: without limit). True when it ended.
    bool Wait(unsigned milliseconds = 0);
    bool IsRunning() const { return running; }

protected:
    virtual int Run();

private:
    void Body();

    Function function = nullptr;
    void* userData = nullptr;
    std::thread handle;
    std::atomic<bool> running{false};
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = true;
};
