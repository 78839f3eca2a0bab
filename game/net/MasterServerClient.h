#pragma once
#include "core/Array.h"
#include "core/Mutex.h"
#include "core/Thread.h"
#include "engine/net/NetSocket.h"
#include "engine/net/NetworkBase.h"
#include "engine/net/ServerInfo.h"
#include "game/net/MasterServerReply.h"
#include "game/net/MasterServerSettings.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace Vantor
{
class RDPConnection;
}

// The game's side of the master server: plain HTTP/1.0 requests (one absolute-URI request line,
// no header lines) to register a hosted game, remove it, fetch the list of games and ask a host
// to let this client in; and, while hosting, a poll thread that fetches the addresses of clients
// waiting to join and starts a punch-through attempt from the server's listener to each.
//
// Every request holds the mutex from connect to close, so the game thread and the poll thread
// never interleave. Once a connect fails, requests of the game thread are skipped until a poll
// of the thread connects again. A request gives up after the reply limit's time or size, so a
// stuck or hostile master server holds a thread for a bounded time only.
class MasterServerClient
{
public:
    static constexpr uint32_t kReceiveBlock = 2048;
    static constexpr uint32_t kDefaultTimeout = 5000;
    static constexpr size_t kDefaultMaxReply = 1 << 20;
    // Punch-through attempts one poll starts at most.
    static constexpr int kMaxPunchesPerPoll = 32;

    MasterServerClient() = default;
    // Stops the poll thread first.
    ~MasterServerClient();
    MasterServerClient(const MasterServerClient&) = delete;
    MasterServerClient& operator=(const MasterServerClient&) = delete;

    // Called before every request (the settings may have changed).
    void Configure(const std::string& host, const std::string& pathPrefix, int port, int32_t gameId);
    void Configure(const MasterServerSettings& settings);

    // Registers (or renews) the hosted game. The name is percent-encoded.
    void AddServer(const std::string& name, int32_t players);
    void RemoveServer();
    // Asks the host at `address` (a dotted quad) to open a path to this client.
    void RequestJoin(const std::string& address);
    // Appends every listing line of this game id to `list`.
    void ListServers(Array<Vantor::ServerInfo>& list);

    enum class Reachability
    {
        Reachable,    // the master server's datagram arrived at the port
        NotReachable, // it was sent and did not arrive within the wait
        Unknown,      // no probe: the port is taken, or the master server did not send one
    };
    // Can players on the internet reach a host on this machine at UDP `gamePort`? Binds the
    // port (so call it before the server takes it), asks the master server to send a datagram
    // there and waits up to `waitMs` for it. Blocks the calling thread for that long at most
    // (plus the request's own time-out).
    Reachability ProbeReachability(uint16_t gamePort, uint32_t waitMs = 3000);
    // The line a host shows for the outcome; empty for Unknown.
    static std::string ReachabilityText(Reachability r, uint16_t gamePort);

    // Stores the listener (not owned; it must outlive the polling), the port clients connect
    // from and the interval, and starts the poll thread. False when it already runs.
    bool StartPolling(Vantor::RDPConnection* listener, uint16_t punchPort, uint32_t intervalMs);
    // Asks the poll thread to stop (it wakes from its wait at once) and waits for it.
    void StopPolling();
    // One poll as the thread makes it: the request, then a punch-through attempt for every
    // requested address that no connection talks to yet. The number of attempts started.
    int PollOnce();

    // Time (ms) and size (bytes) a request may take at most.
    void SetReplyLimits(uint32_t timeoutMs, size_t maxBytes);
    bool IsReachable() const { return reachable.load(); }
    bool IsPolling() const { return pollThread.IsRunning(); }

    // The request line of each operation, as sent.
    std::string ListPunchRequestsText() const;
    std::string RequestJoinText(const std::string& address) const;
    std::string AddServerText(const std::string& name, int32_t players) const;
    std::string RemoveServerText() const;
    std::string ListServersText() const;
    std::string ProbeText(uint16_t gamePort) const;
    // Every byte outside A-Z a-z 0-9 - . _ ~ as %XX (a space as %20).
    static std::string Encode(const std::string& text);

private:
    // With `gated`, nothing happens while the master server is unreachable. The text is built
    // under the mutex, so a Configure on another thread cannot change it halfway.
    void Request(const std::function<std::string()>& build, bool gated,
                 const MasterServerReply::LineHandler& onLine);
    static int PollMain(void* self, Thread* thread);
    std::string Url(const char* script, const std::string& query) const;

    std::string pathPrefix;
    std::string host;
    int32_t gameId = 0;
    int port = 0;
    Vantor::NetSocket socket{Vantor::NetSocket::TCP};
    Thread pollThread;
    Vantor::RDPConnection* listener = nullptr;
    uint32_t pollInterval = 10000;
    uint16_t punchPort = Vantor::NetworkBase::kDefaultClientPort;
    std::atomic<bool> reachable{true};
    Mutex mutex;
    uint32_t timeout = kDefaultTimeout;
    size_t maxReply = kDefaultMaxReply;
    // Wakes the poll thread from its wait when it is asked to stop.
    std::mutex wakeMutex;
    std::condition_variable wake;
    bool stopRequested = false;
};
