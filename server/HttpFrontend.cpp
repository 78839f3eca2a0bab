/*
 * Binds a listening socket, hands it to libmicrohttpd and turns each HTTP request into a
 * MasterService call. Two threads meet in Connections under its mutex: the library's polling
 * thread accepts, answers and closes, while the watchdog cuts connections that overstay. Started
 * gives a connection a key, which the library keeps as its socket context; Answer uses the key to
 * mark the connection answered, and the close notice uses it to remove the entry. Stop joins the
 * watchdog, then stops the daemon, and only then frees Connections, since both threads hold raw
 * pointers to it.
 */
#include "server/HttpFrontend.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <microhttpd.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

// Returns an empty string when the library gives no address or the peer is not IPv4.
std::string ClientAddress(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    char text[INET_ADDRSTRLEN] = {};
    if (info && info->client_addr && info->client_addr->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(info->client_addr)->sin_addr, text,
                  sizeof text);
    return text;
}
} // namespace

// Every open connection, oldest first, with its deadline. A connection is cut by shutting its
// socket down (the library then sees it end and closes it in its own thread); the socket stays
// open until the library's close notice has removed the entry under the mutex, so a cut never
// reaches a descriptor the system has given to someone else.
struct HttpFrontend::Connections
{
    struct Entry
    {
        uint64_t order = 0;
        // Borrowed from the library: it is shut down here but never closed here.
        int fd = -1;
        Clock::time_point start{};
        // Set once the service has produced its reply. It moves the deadline from one request time
        // to two, and makes the connection the last choice when room is needed.
        bool answered = false;
        // Why it was cut; empty while it was not.
        std::string cut;
    };

    MasterService* service = nullptr;
    Limits limits;
    std::mutex mutex;
    // Keys only rise, so walking the map goes from the oldest connection to the newest.
    std::map<uint64_t, Entry> open;
    uint64_t next = 1; // 0 is no connection
    size_t live = 0;   // open and not cut

    std::condition_variable wake;
    bool stopping = false;
    std::thread watchdog;

    // The caller must hold the mutex. A second cut does nothing, so the first reason is kept and
    // `live` falls once per connection.
    void Cut(Entry& e, const std::string& why)
    {
        if (!e.cut.empty())
            return;
        e.cut = why;
        --live;
        shutdown(e.fd, SHUT_RDWR);
    }

    // In the library's thread, for a newly accepted connection. Returns its entry's key.
    uint64_t Started(int fd)
    {
        std::lock_guard<std::mutex> lock(mutex);
        uint64_t key = next++;
        open[key] = Entry{key, fd, Clock::now(), false, {}};
        ++live;
        // Looks for the oldest unanswered connection and settles for the oldest answered one. With
        // a limit of 2, key 1 answered, key 2 unanswered and key 3 new, `live` is 3: key 1 is
        // taken first, key 2 replaces it and ends the search, and cutting it brings `live` back to
        // 2. The newcomer itself is never picked.
        if (live > limits.connections)
        {
            Entry* victim = nullptr;
            for (auto& [k, e] : open)
                if (k != key && e.cut.empty() && (!victim || (!e.answered && victim->answered)))
                {
                    victim = &e;
                    if (!e.answered)
                        break;
                }
            if (victim)
                Cut(*victim, "cut: every connection slot was taken");
        }
        return key;
    }

    void Answered(uint64_t key)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = open.find(key);
        if (it != open.end())
            it->second.answered = true;
    }

    // In the library's thread, when it has closed the connection: what to log, if anything.
    std::string Closed(uint64_t key)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = open.find(key);
        if (it == open.end())
            return std::string();
        std::string why = it->second.cut;
        // A connection that was cut has already left the count in Cut; lowering it again would let
        // in more than the limit.
        if (why.empty())
            --live;
        // Covers connections that ended by themselves before an answer, such as a client that hung
        // up. An answered one gives an empty string and no log line.
        if (why.empty() && !it->second.answered)
            why = "no request answered";
        open.erase(it);
        return why;
    }

    // Body of the watchdog thread. With requestSeconds at 10, an unanswered connection is cut at
    // 10 s and an answered one at 20 s, each up to about 100 ms late.
    void Watch()
    {
        const auto request = std::chrono::seconds(limits.requestSeconds);
        std::unique_lock<std::mutex> lock(mutex);
        while (!stopping)
        {
            // The mutex is released while waiting, so the library's thread can add and remove
            // entries. An early wake does no harm, because each pass compares the clock anew.
            wake.wait_for(lock, std::chrono::milliseconds(100));
            Clock::time_point now = Clock::now();
            for (auto& [key, e] : open)
            {
                if (!e.answered && now - e.start >= request)
                    Cut(e, "cut: no whole request within " + std::to_string(limits.requestSeconds) + " s");
                else if (now - e.start >= 2 * request)
                    Cut(e, "cut: open for " + std::to_string(2 * limits.requestSeconds) + " s");
            }
        }
    }
};

namespace
{
// Called by the library when a connection starts and again when it closes. The entry's key travels
// in the context pointer, cast to a pointer-sized integer.
void OnConnection(void* cls, MHD_Connection* connection, void** context,
                  enum MHD_ConnectionNotificationCode code)
{
    auto& connections = *static_cast<HttpFrontend::Connections*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED)
    {
        const MHD_ConnectionInfo* info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        *context = reinterpret_cast<void*>(
            static_cast<uintptr_t>(connections.Started(info ? info->connect_fd : -1)));
        return;
    }
    // Closed releases the connections' mutex before LogUnhandled takes the service's. The two are
    // never held together, so they cannot deadlock.
    std::string why = connections.Closed(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(*context)));
    if (!why.empty())
        connections.service->LogUnhandled(ClientAddress(connection), why);
    *context = nullptr;
}

// Keeps at most 32 distinct names. For a repeated name the first value stays, so "a=1&a=2" gives
// 1, and a name without a value gets an empty string.
enum MHD_Result CollectArgument(void* cls, enum MHD_ValueKind, const char* key, const char* value)
{
    auto* args = static_cast<std::map<std::string, std::string>*>(cls);
    if (key && args->size() < 32)
        args->emplace(key, value ? value : "");
    return MHD_YES;
}

// The library calls this several times per request: once to announce it, once for each piece of a
// body, and a last time with no upload data, when the reply is made.
enum MHD_Result Answer(void* cls, MHD_Connection* connection, const char* url, const char* method,
                       const char*, const char*, size_t* uploadSize, void** state)
{
    auto& connections = *static_cast<HttpFrontend::Connections*>(cls);
    // The first call only announces the request; a body (never expected) is read and dropped.
    if (*state == nullptr)
    {
        *state = connection;
        // The pointer stored in the state is only a non-null mark that tells later calls from the
        // first; it is not read back.
        return MHD_YES;
    }
    if (*uploadSize != 0)
    {
        *uploadSize = 0;
        // Setting the size to zero tells the library that the bytes were consumed.
        return MHD_YES;
    }
    MasterService::Request request;
    request.clientAddress = ClientAddress(connection);
    request.method = method ? method : "";
    request.target = url ? url : "";
    MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, &CollectArgument, &request.args);
    MasterService::Response reply = connections.service->Handle(request);
    const MHD_ConnectionInfo* held = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    // Marked only after Handle returns, so time spent in the service counts towards the request
    // deadline.
    if (held && held->socket_context)
        connections.Answered(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(held->socket_context)));
    // The library must copy the body, because `reply` is gone when this function returns while the
    // bytes may still be waiting to be sent.
    MHD_Response* response = MHD_create_response_from_buffer(
        reply.body.size(), const_cast<char*>(reply.body.data()), MHD_RESPMEM_MUST_COPY);
    if (!response)
        return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.contentType.c_str());
    // One request per connection, which is why a single `answered` flag and one start time are
    // enough.
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    enum MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(reply.status), response);
    // Drops only our reference; a queued response is kept alive by the library until it has been
    // sent.
    MHD_destroy_response(response);
    return queued;
}
} // namespace

HttpFrontend::HttpFrontend() = default;

HttpFrontend::~HttpFrontend()
{
    Stop();
}

// May be called again on a running front end: the earlier run is stopped first. Failures after the
// socket is made go through Stop, which releases whatever exists by then.
bool HttpFrontend::Start(MasterService& service, const std::string& bindAddress, uint16_t wantedPort,
                         const Limits& limits, std::string& error)
{
    Stop();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(wantedPort);
    if (inet_pton(AF_INET, bindAddress.empty() ? "0.0.0.0" : bindAddress.c_str(), &address.sin_addr) != 1)
    {
        error = "not an IPv4 address: " + bindAddress;
        return false;
    }
    listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (listenFd < 0 || bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listenFd, 64) != 0)
    {
        error = std::string("cannot listen: ") + std::strerror(errno);
        Stop();
        return false;
    }
    // Reads the bound address back, so that with wantedPort 0 `port` holds the number the system
    // chose.
    socklen_t len = sizeof address;
    getsockname(listenFd, reinterpret_cast<sockaddr*>(&address), &len);
    port = ntohs(address.sin_port);
    // Must exist before the daemon starts, as the library may call back with this pointer at once.
    connections = std::make_unique<Connections>();
    connections->service = &service;
    connections->limits = limits;
    // One polling thread: requests reach the service (and its one database connection) in turn.
    // The library's own bound is above ours, so that a newcomer is let in while the connection
    // it displaces closes.
    daemon = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL, 0, nullptr, nullptr, &Answer, connections.get(),
        MHD_OPTION_LISTEN_SOCKET, listenFd, MHD_OPTION_CONNECTION_LIMIT, limits.connections + 64,
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, limits.connectionsPerAddress, MHD_OPTION_CONNECTION_TIMEOUT,
        limits.timeoutSeconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits.memoryPerConnection,
        MHD_OPTION_NOTIFY_CONNECTION, &OnConnection, connections.get(), MHD_OPTION_END);
    if (!daemon)
    {
        error = "the HTTP library did not start";
        Stop();
        return false;
    }
    // The library closes the socket it was given when it stops.
    listenFd = -1;
    // Started last, so the failure paths above have no thread to join. Connections accepted before
    // it runs are still timed correctly, since Started records their start.
    connections->watchdog = std::thread([c = connections.get()] { c->Watch(); });
    return true;
}

// Works from any partly started state and may be called twice, because each step checks what it
// releases.
void HttpFrontend::Stop()
{
    if (connections && connections->watchdog.joinable())
    {
        {
            std::lock_guard<std::mutex> lock(connections->mutex);
            connections->stopping = true;
        }
        connections->wake.notify_all();
        connections->watchdog.join();
    }
    if (daemon)
    {
        // Must come before connections.reset(): closing the remaining connections still triggers
        // OnConnection, which uses that object.
        MHD_stop_daemon(daemon);
        daemon = nullptr;
    }
    if (listenFd >= 0)
    {
        close(listenFd);
        listenFd = -1;
    }
    connections.reset();
}
