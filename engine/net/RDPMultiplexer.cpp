#include "engine/net/RDPMultiplexer.h"

#include "engine/net/RDPConnection.h"
#include "engine/net/RDPPacket.h"
#include "engine/net/SocketSystem.h"
#include "engine/net/UDPStream.h"

#include <algorithm>
#include <chrono>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <unistd.h>

namespace Vantor
{
namespace
{
// Stops the network thread at process exit. The multiplexer itself stays allocated so that
// connections destroyed later in the exit sequence still find it.
struct Reaper
{
    RDPMultiplexer* mux;
    ~Reaper() { mux->SetThreadEnabled(false); }
};

// A new thread here inherits its creator's processor binding, and the game thread is bound to
// the first processor; the network thread starts free to run anywhere, as threads do where the
// binding is not inherited.
void UnbindFromProcessors()
{
    long n = sysconf(_SC_NPROCESSORS_CONF);
    cpu_set_t set;
    CPU_ZERO(&set);
    for (long i = 0; i < n && i < CPU_SETSIZE; ++i)
        CPU_SET(i, &set);
    pthread_setaffinity_np(pthread_self(), sizeof(set), &set);
}
} // namespace

RDPMultiplexer& RDPMultiplexer::Instance()
{
    static RDPMultiplexer* instance = new RDPMultiplexer;
    static Reaper reaper{instance};
    return *instance;
}

RDPMultiplexer::RDPMultiplexer()
{
    SocketSystem::Instance();
    lastUpdate = NetworkTime();
}

RDPMultiplexer::~RDPMultiplexer()
{
    SetThreadEnabled(false);
}

void RDPMultiplexer::Register(RDPConnection* connection)
{
    ScopedLock<RecursiveMutex> lock(mutex);
    connections.push_back(connection);
    StartThreadLocked();
}

void RDPMultiplexer::StartThreadLocked()
{
    if (!threadEnabled)
        return;
    if (threadActive)
    {
        // A loop that was asked to stop but has not yet looked simply carries on.
        stopRequested = false;
        return;
    }
    threadActive = true;
    stopRequested = false;
    // A previous loop has already left (it cleared threadActive under this mutex), so Start
    // only joins a finishing thread and never waits for this mutex.
    thread.Start(&RDPMultiplexer::ThreadMain, this);
}

void RDPMultiplexer::Unregister(RDPConnection* connection)
{
    ScopedLock<RecursiveMutex> lock(mutex);
    connections.erase(std::remove(connections.begin(), connections.end(), connection), connections.end());
    if (UDPStream* s = connection->GetStream())
    {
        ReleaseStream(s);
        connection->SetStream(nullptr);
    }
    if (streams.empty() && threadActive)
        stopRequested = true;
}

UDPStream* RDPMultiplexer::OpenStream(const sockaddr_in& local)
{
    ScopedLock<RecursiveMutex> lock(mutex);
    SocketSystem& sockets = SocketSystem::Instance();
    for (auto& e : streams)
    {
        if (sockets.SameAddress(e.stream->GetAddress(), local))
        {
            ++e.users;
            return e.stream.get();
        }
    }
    auto stream = std::make_unique<UDPStream>();
    if (stream->GetHandle() < 0 || !stream->Bind(local))
        return nullptr;
    UDPStream* result = stream.get();
    streams.push_back({std::move(stream), 1});
    // The thread stops when the last stream goes, even while connections without a stream
    // remain (a client replacing its connection, a server listening again); one of those binding
    // later must find it running, or nothing it is sent is ever read.
    if (!connections.empty())
        StartThreadLocked();
    return result;
}

void RDPMultiplexer::ReleaseStream(UDPStream* stream)
{
    ScopedLock<RecursiveMutex> lock(mutex);
    for (auto it = streams.begin(); it != streams.end(); ++it)
    {
        if (it->stream.get() != stream)
            continue;
        if (--it->users <= 0)
        {
            it->stream->Close();
            streams.erase(it);
        }
        return;
    }
}

RDPConnection* RDPMultiplexer::FindConnection(const sockaddr_in& from, const sockaddr_in& local)
{
    ScopedLock<RecursiveMutex> lock(mutex);
    SocketSystem& sockets = SocketSystem::Instance();
    // Several connections of this process may talk to the same peer address from different
    // local sockets (two clients of one server); a datagram belongs to the one on its socket.
    for (RDPConnection* c : connections)
        if (sockets.SameAddress(c->GetRemoteAddress(), from) &&
            sockets.SameAddress(c->GetLocalAddress(), local))
            return c;
    RDPConnection* listener = nullptr;
    for (RDPConnection* c : connections)
        if (sockets.SameAddress(c->GetLocalAddress(), local) && c->IsListening())
            listener = c;
    return listener;
}

void RDPMultiplexer::ApplyPendingState(RDPConnection* connection)
{
    connection->ApplyPendingState();
}

bool RDPMultiplexer::IsThreadRunning()
{
    return thread.IsRunning();
}

size_t RDPMultiplexer::StreamCount()
{
    ScopedLock<RecursiveMutex> lock(mutex);
    return streams.size();
}

int RDPMultiplexer::StreamUsers(const UDPStream* stream)
{
    ScopedLock<RecursiveMutex> lock(mutex);
    for (const auto& e : streams)
        if (e.stream.get() == stream)
            return e.users;
    return 0;
}

void RDPMultiplexer::SetThreadEnabled(bool enabled)
{
    {
        ScopedLock<RecursiveMutex> lock(mutex);
        threadEnabled = enabled;
        if (enabled)
        {
            if (!connections.empty())
                StartThreadLocked();
            return;
        }
        if (threadActive)
            stopRequested = true;
    }
    // The loop needs the mutex to see the request, so wait without it.
    thread.Wait(0);
}

int RDPMultiplexer::ThreadMain(void* self, Thread* t)
{
    RDPMultiplexer* mux = static_cast<RDPMultiplexer*>(self);
    UnbindFromProcessors();
    for (;;)
    {
        uint32_t wait;
        {
            ScopedLock<RecursiveMutex> lock(mux->mutex);
            if (mux->stopRequested || !t->IsRunning())
            {
                mux->threadActive = false;
                mux->stopRequested = false;
                return 0;
            }
            uint32_t since = NetworkTime() - mux->lastUpdate;
            wait = since >= kUpdatePeriod ? 0 : kUpdatePeriod - since;
        }
        mux->RunPass(wait);
    }
}

int RDPMultiplexer::RunPass(uint32_t waitMs)
{
    std::vector<UDPStream*> polled;
    std::vector<pollfd> fds;
    {
        ScopedLock<RecursiveMutex> lock(mutex);
        for (const auto& e : streams)
        {
            polled.push_back(e.stream.get());
            fds.push_back({e.stream->GetHandle(), POLLIN, 0});
        }
    }
    // Waiting here instead of spinning: a datagram ends the wait at once, and the wait never
    // runs past the next update.
    if (waitMs > 0)
    {
        if (fds.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        else
            poll(fds.data(), fds.size(), static_cast<int>(waitMs));
    }

    int read = 0;
    ScopedLock<RecursiveMutex> lock(mutex);
    auto known = [this](const UDPStream* s)
    {
        for (const auto& e : streams)
            if (e.stream.get() == s)
                return true;
        return false;
    };
    // At most one datagram per socket per pass. Delivery may create or destroy connections
    // and streams, so each socket is checked again before use.
    for (UDPStream* s : polled)
    {
        if (!known(s))
            continue;
        auto packet = std::make_unique<RDPPacket>();
        if (s->Receive(*packet) <= 0)
            continue;
        ++read;
        if (RDPConnection* c = FindConnection(packet->GetAddress(), s->GetAddress()))
            c->PacketArrived(std::move(packet));
    }

    uint32_t now = NetworkTime();
    if (now - lastUpdate >= kUpdatePeriod)
    {
        std::vector<RDPConnection*> snapshot = connections;
        for (RDPConnection* c : snapshot)
        {
            // Skip connections an earlier Update in this pass destroyed.
            if (std::find(connections.begin(), connections.end(), c) != connections.end())
                c->Update();
        }
        lastUpdate = now;
        ++updatePasses;
    }
    return read;
}
} // namespace Vantor
