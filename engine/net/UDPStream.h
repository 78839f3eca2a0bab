#pragma once
#include "engine/net/NetworkStream.h"

#include <functional>
#include <netinet/in.h>

namespace Vantor
{
// One UDP socket bound to one local address, shared (through the multiplexer) by every
// connection bound there. Bind, Receive and Send each run under a process-wide mutex of their
// own. Receive never waits: it reads one datagram if one is queued.
class UDPStream : public NetworkStream
{
public:
    // Creates the socket; on failure the handle is -1 (descriptor 0 is a valid one here).
    UDPStream();
    ~UDPStream() override;
    UDPStream(const UDPStream&) = delete;
    UDPStream& operator=(const UDPStream&) = delete;

    bool Bind(const sockaddr_in& address);
    int Poll() override;
    int Receive(RDPPacket& packet) override;
    // One sendto of the packet's bytes; the count sent or -1.
    int Send(const sockaddr_in& to, const RDPPacket& packet);
    void Close();

    int GetHandle() const { return handle; }
    // The bound address; after binding port 0 it holds the port the system chose.
    const sockaddr_in& GetAddress() const { return address; }

    // Test seam: consulted before every send; returning false drops the datagram (it still
    // counts as sent). Null removes it.
    using SendFilter = std::function<bool(const sockaddr_in& from, const sockaddr_in& to,
                                          const uint8_t* bytes, uint32_t length)>;
    static void SetSendFilter(SendFilter filter);

private:
    int handle = -1;
    sockaddr_in address{};
};
} // namespace Vantor
