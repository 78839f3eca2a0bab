#pragma once
#include "core/Array.h"
#include "engine/net/ServerInfo.h"

#include <cstdint>
#include <netinet/in.h>
#include <vector>

namespace Vantor
{
// A plain TCP or UDP socket with a receive buffer, outside the reliable protocol: LAN discovery
// broadcasts and HTTP requests to the master server. No locking: one thread at a time. Failures
// log "Failed at ...: <errno>" and return false / 0.
class NetSocket
{
public:
    enum Type
    {
        TCP = 0,
        UDP = 1,
    };
    static constexpr uint32_t kChunk = 32768;
    // Datagrams one UDP Update reads at most, so a flood cannot keep the caller reading forever;
    // the rest stay queued for the next Update.
    static constexpr int kMaxDatagramsPerUpdate = 256;

    explicit NetSocket(int type = UDP) : type(type) {}
    ~NetSocket() { Close(); }
    NetSocket(const NetSocket&) = delete;
    NetSocket& operator=(const NetSocket&) = delete;

    // host null: none (UDP then broadcasts: SO_BROADCAST and sends to 255.255.255.255:sendPort).
    // TCP connects to host:port; UDP binds host-or-wildcard:port and sends to host:sendPort.
    bool OpenClient(const char* host, uint16_t port, uint16_t sendPort = 0);
    // As OpenClient but always binds (wildcard, or for UDP with a host that host) at port; TCP
    // then listens with a backlog of 1.
    bool OpenServer(const char* host, uint16_t port, uint16_t sendPort = 0);
    bool Send(const void* bytes, uint32_t length);
    // One recv/recvfrom into `buffer`. On UDP with a list, each complete 268-byte LAN reply
    // record of the datagram is appended to it. An error, or 0 on TCP (the peer closed), closes
    // the socket and gives 0; an empty UDP datagram gives 0 and leaves it open.
    int Receive(void* buffer, uint32_t size, Array<ServerInfo>* servers = nullptr);
    // UDP first empties the buffer. While readable, appends what arrives (UDP: at most
    // kMaxDatagramsPerUpdate datagrams); the total read.
    int Update(Array<ServerInfo>* servers = nullptr);
    // Copies min(n, buffered) bytes from the front of the buffer and keeps the rest.
    uint32_t Read(void* dest, uint32_t n);
    // Readiness bits as NetworkStream::Poll.
    int Poll();
    // Waits up to `milliseconds` until a Receive would not block (data, the peer's close or an
    // error); false when the time ran out first or the socket is closed.
    bool WaitReadable(uint32_t milliseconds);
    void Close();

    // TCP only, applied at the next OpenClient: connecting, and each later send or receive, give
    // up after this many milliseconds (0: wait without limit, the default). A peer that never
    // answers then cannot hold the calling thread.
    void SetTimeout(uint32_t milliseconds) { timeout = milliseconds; }

    bool IsOpen() const { return handle >= 0; }
    int GetType() const { return type; }
    uint32_t Buffered() const { return static_cast<uint32_t>(buffer.size()); }
    const sockaddr_in& GetLocalAddress() const { return localAddress; }
    const sockaddr_in& GetSendAddress() const { return sendAddress; }
    // UDP: who sent the first datagram the last Update read (zero when it read none).
    const sockaddr_in& GetFirstSender() const { return firstSender; }
    void SetSendAddress(const sockaddr_in& a) { sendAddress = a; }

private:
    bool Open(const char* host, uint16_t port, uint16_t sendPort, bool server);
    bool ConnectWithin(const sockaddr_in& address);

    int type = UDP;
    int handle = -1;
    uint32_t timeout = 0;
    std::vector<uint8_t> buffer;
    sockaddr_in sendAddress{};
    sockaddr_in localAddress{};
    sockaddr_in firstSender{};
};
} // namespace Vantor
