#pragma once
#include "server/MasterService.h"

#include <cstdint>
#include <memory>
#include <string>

struct MHD_Daemon;

// Serves a MasterService over HTTP with libmicrohttpd on one IPv4 address. The library accepts
// the game's requests as they are (an HTTP/1.0 request line with an absolute URI, line feeds
// only, no header lines) as well as a browser's. Connections are bounded in number (in all and
// per address), in memory and in time, so slow or many clients cannot exhaust the program:
// a connection has `requestSeconds` from its accept to its answer however its bytes trickle in,
// and twice that in all; and a connection arriving when every slot is taken is let in while
// the oldest unanswered one is cut, so a crowd of slow clients delays others by no more than
// one request's time. Cut connections get a log line of their own.
class HttpFrontend
{
public:
    struct Limits
    {
        unsigned connections = 256;
        unsigned connectionsPerAddress = 8;
        unsigned timeoutSeconds = 10;
        unsigned requestSeconds = 10;
        size_t memoryPerConnection = 32 * 1024;
    };

    HttpFrontend();
    ~HttpFrontend();
    HttpFrontend(const HttpFrontend&) = delete;
    HttpFrontend& operator=(const HttpFrontend&) = delete;

    // Listens on bindAddress:port (port 0: one the system picks, see Port). False, with `error`,
    // when the address cannot be bound or the library does not start.
    bool Start(MasterService& service, const std::string& bindAddress, uint16_t port, const Limits& limits,
               std::string& error);
    void Stop();
    uint16_t Port() const { return port; }

    struct Connections;

private:
    std::unique_ptr<Connections> connections;
    MHD_Daemon* daemon = nullptr;
    int listenFd = -1;
    uint16_t port = 0;
};
