#pragma once
#include <cstdint>

namespace Vantor
{
class RDPPacket;

// Something datagrams can be read from.
class NetworkStream
{
public:
    enum PollBits
    {
        Readable = 1,
        Writable = 2,
        Error = 4,
    };

    virtual ~NetworkStream() = default;
    // Readiness bits without waiting; 0 when there is no socket or nothing is ready.
    virtual int Poll() = 0;
    // Reads one datagram into the packet (appending its bytes and setting its address); the
    // datagram's length, or 0 or less when nothing was read.
    virtual int Receive(RDPPacket& packet) = 0;
};
} // namespace Vantor
