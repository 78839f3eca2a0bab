#pragma once
#include "core/Mutex.h"
#include "core/Thread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <unordered_map>
#include <vector>

namespace Vantor
{
class RDPConnection;
class UDPStream;

// Owns every UDP socket of the protocol (one per local address, shared by the connections bound
// there) and the network thread, which reads at most one datagram per socket per pass, hands it
// to its connection and updates every connection every 10 ms. Created on first use, destroyed at
// process exit (waiting for the thread).
//
// The mutex is re-entrant: a listener creates and destroys connections from inside
// PacketArrived and Update while the network thread holds it. It is the first lock of the
// protocol's lock order. The thread waits in poll() between passes (never longer than up to the
// next update) and does not hold the mutex while it waits. A caller blocked in WaitFor reads its
// own connection's socket itself, so a datagram it waits for wakes it directly instead of
// passing through the network thread.
class RDPMultiplexer
{
public:
    static constexpr uint32_t kUpdatePeriod = 10;

    static RDPMultiplexer& Instance();
    ~RDPMultiplexer();

    // Appends the connection; starts the network thread if it is not running.
    void Register(RDPConnection* connection);
    // Removes the connection and drops its stream reference; when no stream remains the thread
    // is asked to stop.
    void Unregister(RDPConnection* connection);
    // The stream bound to `local` with one more user, or a new one bound there (starting the
    // network thread again if the last stream had stopped it); null when the socket cannot be
    // created or bound.
    UDPStream* OpenStream(const sockaddr_in& local);
    // One user fewer; at 0 the socket is closed (no thread is still waiting on it when this
    // returns, so the port can be bound again at once) and the stream destroyed.
    void ReleaseStream(UDPStream* stream);
    // The first connection whose remote address is `from`; else the last listening connection
    // bound to `local`; else null.
    RDPConnection* FindConnection(const sockaddr_in& from, const sockaddr_in& local);
    void ApplyPendingState(RDPConnection* connection);
    // Kept current by RDPConnection whenever its remote address or its state changes, so that
    // FindConnection stays cheap with thousands of half-open connections.
    void RemoteAddressChanged(RDPConnection* connection, const sockaddr_in& before);
    void StateChanged(RDPConnection* connection, bool listening);

    // Waits until `ready` holds (checked under the mutex) or `timeoutMs` of real time passed,
    // reading `connection`'s socket on the calling thread meanwhile (the network thread leaves
    // that socket alone until its first pass after the wait). Not with the mutex held.
    bool WaitFor(RDPConnection* connection, const std::function<bool()>& ready, uint32_t timeoutMs);

    void Lock() { mutex.Lock(); }
    void Unlock() { mutex.Unlock(); }

    // --- diagnostics and test seams ---
    bool IsThreadRunning();
    size_t StreamCount();
    size_t ConnectionCount();
    // Users of the stream, 0 when it is not (or no longer) known.
    int StreamUsers(const UDPStream* stream);
    // Update passes run so far.
    uint64_t UpdatePasses() const { return updatePasses.load(); }
    // With false, no network thread is started (a running one is stopped) and the caller drives
    // the network with RunPass. For deterministic tests.
    void SetThreadEnabled(bool enabled);
    // One pass of the network thread's body: waits up to `waitMs` for a datagram, reads at most
    // one per socket, then updates every connection when the period is due. Returns the number
    // of datagrams read.
    int RunPass(uint32_t waitMs);

private:
    RDPMultiplexer();
    static int ThreadMain(void* self, Thread* thread);
    void StartThreadLocked();
    bool KnownStream(const UDPStream* s) const;
    struct Helper;
    // Reads one datagram from the stream and hands it to its connection, then tells every
    // waiter in WaitFor but `reader` (the caller, if it is one); false when none.
    bool Deliver(UDPStream* s, const Helper* reader);
    // Before and after every wait in poll(); a closing socket waits until no thread polls it.
    void EnterPoll();
    void LeavePoll();
    // Under the mutex: wakes every thread waiting in poll() and returns once all have left it.
    void WaitOutPollersLocked();
    bool HelpedLocked(const UDPStream* s) const;

    struct StreamEntry
    {
        std::unique_ptr<UDPStream> stream;
        int users = 0;
    };
    struct Registered
    {
        uint64_t serial = 0;
        uint64_t remoteKey = 0;
        bool listening = false;
    };
    // A caller inside WaitFor: its wake descriptor, the connection it waits on and the stream
    // it reads.
    struct Helper
    {
        int wakeFd = -1;
        const RDPConnection* connection = nullptr;
        const UDPStream* stream = nullptr;
    };

    RecursiveMutex mutex;
    Thread thread;
    // Every connection in order of creation, and what is known of each.
    std::map<uint64_t, RDPConnection*> connections;
    std::unordered_map<RDPConnection*, Registered> registered;
    // Connections by remote address (those with none are left out).
    std::unordered_map<uint64_t, std::vector<RDPConnection*>> byRemote;
    std::map<uint64_t, RDPConnection*> listeners;
    uint64_t nextSerial = 1;
    std::vector<StreamEntry> streams;
    std::vector<Helper*> helpers;
    // Wakes the network thread (or whoever runs RunPass) from its poll().
    int threadWakeFd = -1;
    std::mutex pollMutex;
    std::condition_variable pollLeft;
    int inPoll = 0;
    uint32_t lastUpdate = 0;
    // Guarded by the mutex: whether a thread loop is live and whether it should end.
    bool threadActive = false;
    bool stopRequested = false;
    bool threadEnabled = true;
    std::atomic<uint64_t> updatePasses{0};
};
} // namespace Vantor
