/*
 * Runs short exchanges with the master server: Request connects, sends one line of text and passes
 * the reply line by line to a callback that picks out what the caller needs. The game thread and
 * the poll thread share the socket, the settings and the reachable flag; the mutex guards the
 * first two, while the flag is atomic because it is tested before locking. The poll thread waits,
 * fetches addresses and, once the mutex is free again, starts connections to them from the
 * listener. Settings have to be configured before the first request.
 */
#include "game/net/MasterServerClient.h"

#include "core/Log.h"
#include "engine/net/RDPConnection.h"
#include "engine/net/RDPMultiplexer.h"
#include "engine/net/SocketSystem.h"

#include <chrono>
#include <cstdio>
#include <vector>

// The poll thread works on this object through a raw pointer, so it must have ended before any
// member is destroyed.
MasterServerClient::~MasterServerClient()
{
    StopPolling();
}

// Waits for a request in progress to finish, so an exchange sees either all old settings or all
// new ones.
void MasterServerClient::Configure(const std::string& newHost, const std::string& newPrefix, int newPort,
                                   int32_t newGameId)
{
    ScopedLock<Mutex> lock(mutex);
    host = newHost;
    pathPrefix = newPrefix;
    port = newPort;
    gameId = newGameId;
}

void MasterServerClient::Configure(const MasterServerSettings& s)
{
    Configure(s.host, s.pathPrefix, s.port, s.gameId);
}

// The time limit covers the whole reply, not each block. A limit of 0 ms ignores every reply.
void MasterServerClient::SetReplyLimits(uint32_t timeoutMs, size_t maxBytes)
{
    ScopedLock<Mutex> lock(mutex);
    timeout = timeoutMs;
    maxReply = maxBytes;
}

// Works on bytes, not characters: "A b" becomes "A%20b", and a two-byte UTF-8 letter becomes two
// escapes. The unsigned loop variable keeps the table index within 0 to 15 for bytes above 127.
std::string MasterServerClient::Encode(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text)
    {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved)
        {
            out.push_back(static_cast<char>(c));
        }
        else
        {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// Reads the settings without locking, since Request calls the builders with the mutex held. The
// query goes in as given, so callers encode free text first. The empty line at the end closes the
// request.
std::string MasterServerClient::Url(const char* script, const std::string& query) const
{
    return "GET http://" + host + "/" + pathPrefix + "/" + script + "?" + query + " HTTP/1.0\n\n";
}

std::string MasterServerClient::ListPunchRequestsText() const
{
    return Url("client.php", "operation=get");
}

std::string MasterServerClient::RequestJoinText(const std::string& address) const
{
    return Url("client.php", "operation=join&ip=" + Encode(address));
}

// Without encoding, an ampersand in the name would start a new parameter; "A&B" is sent as
// "A%26B".
std::string MasterServerClient::AddServerText(const std::string& name, int32_t players) const
{
    return Url("server.php", "operation=add&name=" + Encode(name) + "&players=" + std::to_string(players) +
                                 "&gameId=" + std::to_string(gameId));
}

std::string MasterServerClient::RemoveServerText() const
{
    return Url("server.php", "operation=remove");
}

std::string MasterServerClient::ListServersText() const
{
    return Url("server.php", "operation=get");
}

std::string MasterServerClient::ProbeText(uint16_t gamePort) const
{
    return Url("server.php", "operation=probe&port=" + std::to_string(gamePort));
}

MasterServerClient::Reachability MasterServerClient::ProbeReachability(uint16_t gamePort, uint32_t waitMs)
{
    Vantor::NetSocket udp(Vantor::NetSocket::UDP);
    // The port is bound before the request goes out, so a datagram that arrives quickly already
    // has a socket to land in.
    if (!udp.OpenServer(nullptr, gamePort))
    {
        WriteLog("Reachability not probed: UDP port %u is taken\n", gamePort);
        return Reachability::Unknown;
    }
    std::string token;
    // A probe is a question of its own: its outcome leaves the unreachable rule of the other
    // requests as it was.
    const bool wasReachable = reachable.load();
    Request([&] { return ProbeText(gamePort); }, false,
            [&](const std::string& line)
            {
                // The first matching line wins. The prefix takes 6 characters, so the token has 1
                // to 64, and the expected datagram of at most 77 bytes fits the receive buffer.
                if (token.empty() && line.compare(0, 6, "token ") == 0 && line.size() > 6 &&
                    line.size() <= 70)
                    token = line.substr(6);
            });
    reachable = wasReachable;
    if (token.empty())
    {
        WriteLog("Reachability not probed: the master server sent no probe\n");
        return Reachability::Unknown;
    }
    const std::string expected = "zarnok-probe " + token;
    // One fixed deadline, so stray packets cannot prolong the wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    char datagram[128];
    for (;;)
    {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        // The sign is tested before the cast, because a negative remainder would turn into a huge
        // unsigned wait.
        if (left.count() <= 0 || !udp.WaitReadable(static_cast<uint32_t>(left.count())))
            return Reachability::NotReachable;
        // Anything else arriving at the port (a stray packet) is skipped.
        int n = udp.Receive(datagram, sizeof datagram);
        // Lengths must match exactly, so a longer datagram that merely begins with the token is
        // refused, and a failed receive never reaches the comparison.
        if (n == static_cast<int>(expected.size()) && expected.compare(0, expected.size(), datagram, n) == 0)
            return Reachability::Reachable;
        if (!udp.IsOpen())
            return Reachability::Unknown;
    }
}

std::string MasterServerClient::ReachabilityText(Reachability r, uint16_t gamePort)
{
    const std::string port = std::to_string(gamePort);
    switch (r)
    {
    case Reachability::Reachable:
        return "Reachable from the internet on UDP port " + port;
    case Reachability::NotReachable:
        return "Not reachable directly: players will join through the master server's punch-through; "
               "forwarding UDP port " +
               port + " makes joining faster";
    default:
        return std::string();
    }
}

void MasterServerClient::AddServer(const std::string& name, int32_t players)
{
    Request([&] { return AddServerText(name, players); }, true, nullptr);
}

void MasterServerClient::RemoveServer()
{
    Request([&] { return RemoveServerText(); }, true, nullptr);
}

void MasterServerClient::RequestJoin(const std::string& address)
{
    Request([&] { return RequestJoinText(address); }, true, nullptr);
}

// The callback runs on the calling thread while Request holds the mutex, so it can read the game
// id without a lock of its own.
void MasterServerClient::ListServers(Array<Vantor::ServerInfo>& list)
{
    Request([&] { return ListServersText(); }, true,
            [&](const std::string& line)
            {
                Vantor::ServerInfo info;
                if (MasterServerReply::ParseListing(line, gameId, info))
                    list.Push(info);
            });
}

// Both callbacks run with the mutex held and the socket in use, so neither may start another
// request. Without a line handler the reply is still read, within the same limits, and discarded.
void MasterServerClient::Request(const std::function<std::string()>& build, bool gated,
                                 const MasterServerReply::LineHandler& onLine)
{
    // Tested before locking, so a skipped call returns at once instead of waiting behind a running
    // request.
    if (gated && !reachable.load())
        return;
    ScopedLock<Mutex> lock(mutex);
    socket.SetTimeout(timeout);
    bool connected = socket.OpenClient(host.c_str(), static_cast<uint16_t>(port));
    // Reflects the connect alone: a late or oversized reply leaves the master server marked
    // reachable.
    reachable = connected;
    if (!connected)
    {
        WriteLog("Failed to connect to master server\n");
        return;
    }
    const std::string text = build();
    socket.Send(text.data(), static_cast<uint32_t>(text.size()));
    // Counted from after the send, so connecting does not use up the reply's time. With a limit of
    // 5000 ms and 1200 gone, the next wait lasts at most 3800, and a server trickling single bytes
    // gains nothing.
    auto start = std::chrono::steady_clock::now();
    MasterServerReply reply;
    char block[kReceiveBlock];
    size_t total = 0;
    for (;;)
    {
        auto waited = std::chrono::steady_clock::now() - start;
        auto waitedMs = std::chrono::duration_cast<std::chrono::milliseconds>(waited).count();
        if (waitedMs >= timeout || !socket.WaitReadable(static_cast<uint32_t>(timeout - waitedMs)))
        {
            WriteLog("Master server reply took longer than %u ms; the rest is ignored\n", timeout);
            break;
        }
        int n = socket.Receive(block, sizeof block);
        if (n <= 0)
            break;
        total += static_cast<size_t>(n);
        // Checked before feeding, so the block that crosses the limit is not parsed, though lines
        // from earlier blocks have already been handled.
        if (total > maxReply)
        {
            WriteLog("Master server reply is longer than %zu bytes; the rest is ignored\n", maxReply);
            break;
        }
        if (onLine)
            reply.Feed(block, static_cast<size_t>(n), onLine);
    }
    // Also reached after a time-out or an oversized reply, so lines from a cut-off reply still
    // count.
    if (onLine)
        reply.Finish(onLine);
    socket.Close();
}

// Addresses are only collected during the request. The attempts follow after the mutex is
// released, so the multiplexer's lock is not taken while holding it.
int MasterServerClient::PollOnce()
{
    std::vector<std::string> addresses;
    // Not gated: a poll is how an unreachable master server becomes reachable again.
    Request([&] { return ListPunchRequestsText(); }, false,
            [&](const std::string& line)
            {
                std::string address;
                if (MasterServerReply::ParsePunchRequest(line, address))
                    addresses.push_back(address);
            });
    // Tested after the request, so a poll without a listener still updates the reachable flag.
    if (!listener)
        return 0;
    Vantor::SocketSystem& sockets = Vantor::SocketSystem::Instance();
    Vantor::RDPMultiplexer& mux = Vantor::RDPMultiplexer::Instance();
    int started = 0;
    for (const std::string& token : addresses)
    {
        // Counts attempts started, not addresses seen: if 3 of 40 addresses are already connected
        // and come first, the loop stops at the 36th.
        if (started >= kMaxPunchesPerPoll)
        {
            WriteLog("Master server asked for more than %d punch-throughs; the rest wait for the next poll\n",
                     kMaxPunchesPerPoll);
            break;
        }
        sockaddr_in address = sockets.MakeAddress(token, punchPort);
        // Looked up and started under the multiplexer's lock, so the connection found cannot
        // vanish (or another attempt appear) in between.
        mux.Lock();
        bool attempt = false;
        if (listener->IsListening())
        {
            Vantor::RDPConnection* known = mux.FindConnection(address, listener->GetLocalAddress());
            // A connection that was found rules out an attempt only if its remote address is the
            // requested one.
            bool talking = known && sockets.SameAddress(known->GetRemoteAddress(), address);
            attempt = !talking && listener->Connect(address, false);
        }
        mux.Unlock();
        if (!attempt)
            continue;
        ++started;
        std::printf("Attempting to punch through NAT for connecting client: %s\n", token.c_str());
        // Redirected output is usually block-buffered, and the line would otherwise show up late.
        std::fflush(stdout);
    }
    return started;
}

// The thread reads these fields without a lock. That works because they are set before it starts
// and a second call is refused while it runs.
bool MasterServerClient::StartPolling(Vantor::RDPConnection* server, uint16_t port, uint32_t intervalMs)
{
    if (pollThread.IsRunning())
        return false;
    listener = server;
    punchPort = port;
    pollInterval = intervalMs;
    {
        std::lock_guard<std::mutex> lock(wakeMutex);
        // A stop request left from an earlier run would end the new thread at its first wait.
        stopRequested = false;
    }
    return pollThread.Start(&MasterServerClient::PollMain, this);
}

// A poll already under way is not interrupted, so this can block until its request has finished or
// timed out.
void MasterServerClient::StopPolling()
{
    {
        // Setting the flag under the lock closes the gap between the thread's check and its sleep,
        // where the notification would be lost.
        std::lock_guard<std::mutex> lock(wakeMutex);
        stopRequested = true;
    }
    wake.notify_all();
    pollThread.Stop();
    pollThread.Wait();
}

int MasterServerClient::PollMain(void* self, Thread* thread)
{
    MasterServerClient& client = *static_cast<MasterServerClient*>(self);
    if (!client.reachable.load())
        return 0;
    while (thread->IsRunning())
    {
        {
            std::unique_lock<std::mutex> lock(client.wakeMutex);
            // The wait comes first, so the first poll happens one interval after the start. The
            // predicate ignores spurious wake-ups and returns at once if the stop came before the
            // wait.
            client.wake.wait_for(lock, std::chrono::milliseconds(client.pollInterval),
                                 [&] { return client.stopRequested; });
            if (client.stopRequested)
                break;
        }
        // Runs outside the lock's scope, so a stop can be requested while the exchange is in
        // progress.
        client.PollOnce();
    }
    return 0;
}
