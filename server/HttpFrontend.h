#pragma once
#include "server/MasterService.h"

#include <cstdint>
#include <string>

struct MHD_Daemon;

// Serves a MasterService over HTTP with libmicrohttpd on one IPv4 address. The library accepts
// the game's requests as they are (an HTTP/1.0 request line with an absolute URI, line feeds
// only, no header lines) as well as a browser's. Connections are bounded in number (in all and
// per address), in memory and in time, so slow or many clients cannot exhaust the program.
class HttpFrontend
{
public:
    struct Limits
    {
        unsigned connections = 256;
        unsigned connectionsPerAddress = 8;
        unsigned timeoutSeconds = 10;
        size_t memoryPerConnection = 32 * 1024;
    };

    HttpFrontend() = default;
    ~HttpFrontend();
    HttpFrontend(const HttpFrontend&) = delete;
    HttpFrontend& operator=(const HttpFrontend&) = delete;

    // Listens on bindAddress:port (port 0: one the system picks, see Port). False, with `error`,
    // when the address cannot be bound or the library does not start.
    bool Start(MasterService& service, const std::string& bindAddress, uint16_t port, const Limits& limits,
               std::string& error);
    void Stop();
    uint16_t Port() const { return port; }

private:
    MHD_Daemon* daemon = nullptr;
    int listenFd = -1;
    uint16_t port = 0;
};
