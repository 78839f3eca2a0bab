#pragma once
// Joining a client to a server of the same process over loopback.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

// Connects the client (blocking, waiting for its id) on a thread of its own while serve() runs
// the server on this one, until the client is done: a completed handshake waits for the id,
// which only an accepting server sends. Gives up serving after 40 s of wall time. The client
// binds `localPort` (0: one of the system's choice).
template <typename Client, typename Serve>
bool JoinOverLoopback(Client& client, uint16_t port, Serve serve, uint16_t localPort = 0)
{
    std::atomic<bool> done{false};
    bool ok = false;
    std::thread t(
        [&]
        {
            ok = client.Connect("127.0.0.1", port, localPort, 1);
            done = true;
        });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (!done && std::chrono::steady_clock::now() < deadline)
    {
        serve();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    t.join();
    return ok;
}
