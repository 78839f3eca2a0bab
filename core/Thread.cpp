/*
 * Runs a function on its own thread and lets others wait for its end, with or without a limit.
 * Body sets done under doneMutex after Run returns, and Start and Wait read it under that lock,
 * while running is only the flag the function polls.
 */
#include "core/Thread.h"

#include <chrono>

Thread::~Thread()
{
    Stop();
    Wait(0);
}

bool Thread::Start(Function f, void* data)
{
    if (handle.joinable())
    {
        {
            std::lock_guard<std::mutex> lock(doneMutex);
            if (!done)
                return false;
        }
        handle.join();
    }
    if (f)
    {
        function = f;
        userData = data;
    }
    {
        std::lock_guard<std::mutex> lock(doneMutex);
        done = false;
    }
    // Set before the thread exists, so its first poll cannot see a stale false.
    running = true;
    handle = std::thread(&Thread::Body, this);
    return true;
}

void Thread::Body()
{
    Run();
    std::lock_guard<std::mutex> lock(doneMutex);
    done = true;
    doneSignal.notify_all();
}

int Thread::Run()
{
    int result = function ? function(userData, this) : 0;
    running = false;
    return result;
}

bool Thread::Wait(unsigned milliseconds)
{
    if (!handle.joinable())
        return true;
    // A thread cannot join itself.
    if (handle.get_id() == std::this_thread::get_id())
        return false;
    {
        std::unique_lock<std::mutex> lock(doneMutex);
        if (milliseconds == 0)
            doneSignal.wait(lock, [this] { return done; });
        else if (!doneSignal.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return done; }))
            return false;
    }
    handle.join();
    return true;
}
