#include "server/HttpFrontend.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
std::string ClientAddress(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    char text[INET_ADDRSTRLEN] = {};
    if (info && info->client_addr && info->client_addr->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(info->client_addr)->sin_addr, text,
                  sizeof text);
    return text;
}

// A connection that ends without an answer from the service (a malformed request line, one over
// the memory bound, a client too slow or gone) still gets its log line.
struct ConnectionNote
{
    bool answered = false;
};

void OnConnection(void* cls, MHD_Connection* connection, void** context,
                  enum MHD_ConnectionNotificationCode code)
{
    if (code == MHD_CONNECTION_NOTIFY_STARTED)
    {
        *context = new ConnectionNote;
        return;
    }
    auto* note = static_cast<ConnectionNote*>(*context);
    if (note && !note->answered)
        static_cast<MasterService*>(cls)->LogUnhandled(ClientAddress(connection), "no request answered");
    delete note;
    *context = nullptr;
}

enum MHD_Result CollectArgument(void* cls, enum MHD_ValueKind, const char* key, const char* value)
{
    auto* args = static_cast<std::map<std::string, std::string>*>(cls);
    if (key && args->size() < 32)
        args->emplace(key, value ? value : "");
    return MHD_YES;
}

enum MHD_Result Answer(void* cls, MHD_Connection* connection, const char* url, const char* method,
                       const char*, const char*, size_t* uploadSize, void** state)
{
    MasterService& service = *static_cast<MasterService*>(cls);
    // The first call only announces the request; a body (never expected) is read and dropped.
    if (*state == nullptr)
    {
        *state = connection;
        return MHD_YES;
    }
    if (*uploadSize != 0)
    {
        *uploadSize = 0;
        return MHD_YES;
    }
    MasterService::Request request;
    request.clientAddress = ClientAddress(connection);
    request.method = method ? method : "";
    request.target = url ? url : "";
    MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, &CollectArgument, &request.args);
    MasterService::Response reply = service.Handle(request);
    const MHD_ConnectionInfo* held = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    if (held && held->socket_context)
        static_cast<ConnectionNote*>(held->socket_context)->answered = true;
    MHD_Response* response = MHD_create_response_from_buffer(
        reply.body.size(), const_cast<char*>(reply.body.data()), MHD_RESPMEM_MUST_COPY);
    if (!response)
        return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.contentType.c_str());
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    enum MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(reply.status), response);
    MHD_destroy_response(response);
    return queued;
}
} // namespace

HttpFrontend::~HttpFrontend()
{
    Stop();
}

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
    socklen_t len = sizeof address;
    getsockname(listenFd, reinterpret_cast<sockaddr*>(&address), &len);
    port = ntohs(address.sin_port);
    // One polling thread: requests reach the service (and its one database connection) in turn.
    daemon = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL, 0, nullptr, nullptr, &Answer, &service,
        MHD_OPTION_LISTEN_SOCKET, listenFd, MHD_OPTION_CONNECTION_LIMIT, limits.connections,
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, limits.connectionsPerAddress, MHD_OPTION_CONNECTION_TIMEOUT,
        limits.timeoutSeconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits.memoryPerConnection,
        MHD_OPTION_NOTIFY_CONNECTION, &OnConnection, &service, MHD_OPTION_END);
    if (!daemon)
    {
        error = "the HTTP library did not start";
        Stop();
        return false;
    }
    // The library closes the socket it was given when it stops.
    listenFd = -1;
    return true;
}

void HttpFrontend::Stop()
{
    if (daemon)
    {
        MHD_stop_daemon(daemon);
        daemon = nullptr;
    }
    if (listenFd >= 0)
    {
        close(listenFd);
        listenFd = -1;
    }
}
