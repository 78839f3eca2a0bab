/*
 * Wraps one non-waiting UDP socket and moves datagrams between it and RDPPacket objects. The
 * constructor opens the socket, Bind gives it its address, and Poll, Receive and Send then work on
 * the handle until Close sets it to -1, after which they return at once. The locks and the send
 * filter are shared by all streams of the process.
 */
#include "engine/net/UDPStream.h"

#include "engine/net/RDPPacket.h"
#include "engine/net/RDPWire.h"

#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Vantor
{
namespace
{
// Process-wide: one mutex for all binds, one for all receives, one for all sends. Never
// destroyed, so a thread still sending during exit finds them.
struct StreamLocks
{
    std::mutex bind;
    std::mutex receive;
    std::mutex send;
    std::mutex filter;
    UDPStream::SendFilter sendFilter;
};

StreamLocks& Locks()
{
    static StreamLocks* locks = new StreamLocks;
    return *locks;
}
} // namespace

UDPStream::UDPStream()
{
    Locks();
    handle = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    // Keeps a program started through exec from inheriting the socket and holding its port.
    if (handle >= 0)
        fcntl(handle, F_SETFD, FD_CLOEXEC);
}

UDPStream::~UDPStream()
{
    Close();
}

bool UDPStream::Bind(const sockaddr_in& a)
{
    std::lock_guard<std::mutex> lock(Locks().bind);
    if (handle < 0)
        return false;
    if (bind(handle, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) != 0)
        return false;
    address = a;
    // A request for port 0 gets a port from the system; record the real one.
    sockaddr_in bound{};
    socklen_t len = sizeof(bound);
    // Only the port is taken over; the IP address stays as requested, even when it means all local
    // addresses.
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&bound), &len) == 0)
        address.sin_port = bound.sin_port;
    return true;
}

int UDPStream::Poll()
{
    if (handle < 0)
        return 0;
    pollfd p{handle, POLLIN | POLLOUT, 0};
    if (poll(&p, 1, 0) <= 0)
        return 0;
    int bits = 0;
    if (p.revents & POLLIN)
        bits |= Readable;
    if (p.revents & POLLOUT)
        bits |= Writable;
    // The system reports these two conditions although they were not asked for in the events
    // field.
    if (p.revents & (POLLERR | POLLNVAL))
        bits |= Error;
    return bits;
}

int UDPStream::Receive(RDPPacket& packet)
{
    if (handle < 0)
        return -1;
    uint8_t buffer[rdp::kMaxDatagram];
    sockaddr_in from{};
    socklen_t len = sizeof(from);
    ssize_t n;
    {
        std::lock_guard<std::mutex> lock(Locks().receive);
        // MSG_TRUNC: a datagram larger than the buffer reports its full size and is refused.
        n = recvfrom(handle, buffer, sizeof(buffer), MSG_DONTWAIT | MSG_TRUNC,
                     reinterpret_cast<sockaddr*>(&from), &len);
    }
    // An empty datagram gives 0; an empty queue, a socket error and an oversized datagram all give
    // -1. The oversized one has already left the queue, so the next call reads the one behind it.
    if (n <= 0 || n > static_cast<ssize_t>(sizeof(buffer)))
        return n > 0 ? -1 : static_cast<int>(n);
    packet.Append(buffer, static_cast<uint32_t>(n));
    packet.SetAddress(from);
    return static_cast<int>(n);
}

int UDPStream::Send(const sockaddr_in& to, const RDPPacket& packet)
{
    if (handle < 0)
        return -1;
    {
        // The filter runs under its mutex, so it must not send through a stream or call
        // SetSendFilter. The block ends before the send lock is taken, so the two are not held
        // together.
        std::lock_guard<std::mutex> lock(Locks().filter);
        if (Locks().sendFilter && !Locks().sendFilter(address, to, packet.Data(), packet.Length()))
            return static_cast<int>(packet.Length());
    }
    std::lock_guard<std::mutex> lock(Locks().send);
    ssize_t n = sendto(handle, packet.Data(), packet.Length(), MSG_NOSIGNAL,
                       reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    return n < 0 ? -1 : static_cast<int>(n);
}

void UDPStream::Close()
{
    if (handle >= 0)
        close(handle);
    // Makes a second Close, such as the destructor's, do nothing; the system may have given the
    // old number to another file by then.
    handle = -1;
}

void UDPStream::SetSendFilter(SendFilter filter)
{
    std::lock_guard<std::mutex> lock(Locks().filter);
    Locks().sendFilter = std::move(filter);
}
} // namespace Vantor
