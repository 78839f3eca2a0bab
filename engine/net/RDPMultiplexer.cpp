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
#include <sys/eventfd.h>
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

uint64_t AddressKey(const sockaddr_in& a)
{
    return (static_cast<uint64_t>(a.sin_addr.s_addr) << 16) | a.sin_port;
}

void Wake(int fd)
{
    if (fd < 0)
        return;
    uint64_t one = 1;
    ssize_t n = write(fd, &one, sizeof one);
    (void)n;
}

void Drain(int fd)
{
    if (fd < 0)
        return;
    uint64_t count;
    ssize_t n = read(fd, &count, sizeof count);
    (void)n;
}

// The wake descriptor of a thread that waits in WaitFor, made on its first wait.
struct ThreadWake
{
    int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ~ThreadWake()
    {
        if (fd >= 0)
            close(fd);
    }
};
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
    threadWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    lastUpdate = NetworkTime();
}

RDPMultiplexer::~RDPMultiplexer()
{
    SetThreadEnabled(false);
}

void RDPMultiplexer::Register(RDPConnection* connection)
{
    ScopedLock<RecursiveMutex> lock(mutex);
    Registered r;
    r.serial = nextSerial++;
    r.remoteKey = AddressKey(connection->GetRemoteAddress());
    registered[connection] = r;
    connections[r.serial] = connection;
    if (r.remoteKey)
        byRemote[r.remoteKey].push_back(connection);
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
    auto it = registered.find(connection);
    if (it != registered.end())
    {
        const Registered& r = it->second;
        connections.erase(r.serial);
        listeners.erase(r.serial);
        auto bucket = byRemote.find(r.remoteKey);
        if (bucket != byRemote.end())
        {
            auto& v = bucket->second;
            v.erase(std::remove(v.begin(), v.end(), connection), v.end());
            if (v.empty())
                byRemote.erase(bucket);
        }
        registered.erase(it);
    }
    if (UDPStream* s = connection->GetStream())
    {
        ReleaseStream(s);
        connection->SetStream(nullptr);
    }
    if (streams.empty() && threadActive)
    {
        stopRequested = true;
        Wake(threadWakeFd);
    }
}

void RDPMultiplexer::RemoteAddressChanged(RDPConnection* connection, const sockaddr_in& /*before*/)
{
    ScopedLock<RecursiveMutex> lock(mutex);
    auto it = registered.find(connection);
    if (it == registered.end())
        return;
    uint64_t key = AddressKey(connection->GetRemoteAddress());
    if (key == it->second.remoteKey)
        return;
    auto bucket = byRemote.find(it->second.remoteKey);
    if (bucket != byRemote.end())
    {
        auto& v = bucket->second;
        v.erase(std::remove(v.begin(), v.end(), connection), v.end());
        if (v.empty())
            byRemote.erase(bucket);
    }
    it->second.remoteKey = key;
    if (key)
        byRemote[key].push_back(connection);
}

void RDPMultiplexer::StateChanged(RDPConnection* connection, bool listening)
{
    ScopedLock<RecursiveMutex> lock(mutex);
    auto it = registered.find(connection);
    if (it == registered.end() || it->second.listening == listening)
        return;
    it->second.listening = listening;
    if (listening)
        listeners[it->second.serial] = connection;
    else
        listeners.erase(it->second.serial);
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
    // A thread waiting in poll() learns of the new socket now rather than at the next update.
    Wake(threadWakeFd);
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
            // A socket being polled by another thread stays bound until that poll() returns,
            // and whoever binds the port next (a client joining again) would fail.
            WaitOutPollersLocked();
            it->stream->Close();
            streams.erase(it);
        }
        return;
    }
}

void RDPMultiplexer::EnterPoll()
{
    std::lock_guard<std::mutex> lock(pollMutex);
    ++inPoll;
}

void RDPMultiplexer::LeavePoll()
{
    {
        std::lock_guard<std::mutex> lock(pollMutex);
        --inPoll;
    }
    pollLeft.notify_all();
}

void RDPMultiplexer::WaitOutPollersLocked()
{
    {
        std::lock_guard<std::mutex> lock(pollMutex);
        if (inPoll == 0)
            return;
    }
    // Every poller holds its wake descriptor in its set, and none can start a new poll while
    // the mutex is held here.
    Wake(threadWakeFd);
    for (Helper* h : helpers)
        Wake(h->wakeFd);
    std::unique_lock<std::mutex> lock(pollMutex);
    pollLeft.wait(lock, [this] { return inPoll == 0; });
}

RDPConnection* RDPMultiplexer::FindConnection(const sockaddr_in& from, const sockaddr_in& local)
{
    ScopedLock<RecursiveMutex> lock(mutex);
    SocketSystem& sockets = SocketSystem::Instance();
    // Several connections of this process may talk to the same peer address from different
    // local sockets (two clients of one server); a datagram belongs to the one on its socket.
    auto bucket = byRemote.find(AddressKey(from));
    if (bucket != byRemote.end())
    {
        RDPConnection* first = nullptr;
        uint64_t firstSerial = 0;
        for (RDPConnection* c : bucket->second)
        {
            if (!sockets.SameAddress(c->GetRemoteAddress(), from) ||
                !sockets.SameAddress(c->GetLocalAddress(), local))
                continue;
            uint64_t serial = registered[c].serial;
            if (!first || serial < firstSerial)
            {
                first = c;
                firstSerial = serial;
            }
        }
        if (first)
            return first;
    }
    // IsListening may apply a pending state, which changes the list; walk a copy.
    std::vector<RDPConnection*> candidates;
    for (const auto& l : listeners)
        candidates.push_back(l.second);
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it)
        if (sockets.SameAddress((*it)->GetLocalAddress(), local) && (*it)->IsListening())
            return *it;
    return nullptr;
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

size_t RDPMultiplexer::ConnectionCount()
{
    ScopedLock<RecursiveMutex> lock(mutex);
    return connections.size();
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
        {
            stopRequested = true;
            Wake(threadWakeFd);
        }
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

bool RDPMultiplexer::KnownStream(const UDPStream* s) const
{
    for (const auto& e : streams)
        if (e.stream.get() == s)
            return true;
    return false;
}

bool RDPMultiplexer::HelpedLocked(const UDPStream* s) const
{
    for (const Helper* h : helpers)
        if (h->stream == s)
            return true;
    return false;
}

bool RDPMultiplexer::Deliver(UDPStream* s, const Helper* reader)
{
    auto packet = std::make_unique<RDPPacket>();
    if (s->Receive(*packet) <= 0)
        return false;
    RDPConnection* c = FindConnection(packet->GetAddress(), s->GetAddress());
    if (!c)
        return true;
    c->PacketArrived(std::move(packet));
    // Whoever waits in WaitFor on that connection checks again whether this was what it
    // waits for; waking the others would only make them compete for the mutex.
    for (Helper* h : helpers)
        if (h != reader && h->connection == c)
            Wake(h->wakeFd);
    return true;
}

int RDPMultiplexer::RunPass(uint32_t waitMs)
{
    std::vector<UDPStream*> polled;
    std::vector<pollfd> fds;
    {
        ScopedLock<RecursiveMutex> lock(mutex);
        // A socket with a caller waiting in WaitFor is read by that caller.
        for (const auto& e : streams)
        {
            if (HelpedLocked(e.stream.get()))
                continue;
            polled.push_back(e.stream.get());
            fds.push_back({e.stream->GetHandle(), POLLIN, 0});
        }
        fds.push_back({threadWakeFd, POLLIN, 0});
        EnterPoll();
    }
    // Waiting here instead of spinning: a datagram ends the wait at once, and the wait never
    // runs past the next update.
    if (waitMs > 0)
        poll(fds.data(), fds.size(), static_cast<int>(waitMs));
    LeavePoll();

    int read = 0;
    ScopedLock<RecursiveMutex> lock(mutex);
    Drain(threadWakeFd);
    // At most one datagram per socket per pass. Delivery may create or destroy connections
    // and streams, so each socket is checked again before use.
    for (UDPStream* s : polled)
        if (KnownStream(s) && !HelpedLocked(s) && Deliver(s, nullptr))
            ++read;

    uint32_t now = NetworkTime();
    if (now - lastUpdate >= kUpdatePeriod)
    {
        std::vector<RDPConnection*> snapshot;
        snapshot.reserve(connections.size());
        for (const auto& c : connections)
            snapshot.push_back(c.second);
        for (RDPConnection* c : snapshot)
        {
            // Skip connections an earlier Update in this pass destroyed.
            if (registered.count(c))
                c->Update();
        }
        lastUpdate = now;
        ++updatePasses;
    }
    return read;
}

bool RDPMultiplexer::WaitFor(RDPConnection* connection, const std::function<bool()>& ready,
                             uint32_t timeoutMs)
{
    static thread_local ThreadWake own;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    Helper self;
    self.wakeFd = own.fd;
    self.connection = connection;
    {
        ScopedLock<RecursiveMutex> lock(mutex);
        if (ready())
            return true;
        if (own.fd < 0)
            return false;
        helpers.push_back(&self);
    }
    bool result = false;
    // A wake left over from an earlier wait is drained on the first pass.
    bool woken = true;
    for (;;)
    {
        pollfd fds[2];
        nfds_t n = 0;
        UDPStream* s = nullptr;
        int waitMs = 0;
        {
            ScopedLock<RecursiveMutex> lock(mutex);
            if (woken)
                Drain(own.fd);
            if (ready())
            {
                result = true;
                break;
            }
            Clock::time_point now = Clock::now();
            if (now >= deadline)
                break;
            waitMs = static_cast<int>(
                         std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()) +
                     1;
            // Checked again now and then in case the connection lost its socket meanwhile.
            waitMs = std::min(waitMs, 50);
            s = connection->GetStream();
            if (s && !KnownStream(s))
                s = nullptr;
            self.stream = s;
            if (s)
                fds[n++] = {s->GetHandle(), POLLIN, 0};
            fds[n++] = {own.fd, POLLIN, 0};
            EnterPoll();
        }
        poll(fds, n, waitMs);
        woken = (fds[n - 1].revents & POLLIN) != 0;
        LeavePoll();
        ScopedLock<RecursiveMutex> lock(mutex);
        if (s && KnownStream(s))
            Deliver(s, &self);
    }
    ScopedLock<RecursiveMutex> lock(mutex);
    helpers.erase(std::remove(helpers.begin(), helpers.end(), &self), helpers.end());
    // The network thread takes this socket back at its next pass (within one update period).
    // Waking it for that here costs every round trip of a caller that waits again at once
    // more than the rare caller that stops waiting loses.
    return result;
}
} // namespace Vantor
