/*
 * Opens, reads, writes and polls one IPv4 socket, TCP or UDP, and collects incoming bytes for
 * later use. Both open functions go through Open, which first closes any earlier socket. Update
 * then loops over Poll and Receive, filling the buffer that Read empties from the front; LAN
 * replies are parsed in Receive, while datagram borders are still known. A handle of -1 means
 * closed, and each operation checks for it, so calls after a failure return false or 0.
 */
#include "engine/net/NetSocket.h"

#include "core/Log.h"
#include "engine/net/SocketSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace Vantor
{
bool NetSocket::OpenClient(const char* host, uint16_t port, uint16_t sendPort)
{
    return Open(host, port, sendPort, false);
}

bool NetSocket::OpenServer(const char* host, uint16_t port, uint16_t sendPort)
{
    return Open(host, port, sendPort, true);
}

bool NetSocket::Open(const char* host, uint16_t port, uint16_t sendPort, bool server)
{
    SocketSystem& sockets = SocketSystem::Instance();
    Close();
    // TCP has no broadcast, so a null host is refused in both roles. The earlier socket is already
    // closed by then.
    if (type == TCP && !host)
        return false;
    handle = socket(AF_INET, type == TCP ? SOCK_STREAM : SOCK_DGRAM, type == TCP ? IPPROTO_TCP : IPPROTO_UDP);
    if (handle < 0)
    {
        WriteLog("Failed at socket: %ld\n", static_cast<long>(errno));
        handle = -1;
        return false;
    }
    // Keeps programs started through exec from inheriting the socket and holding its port.
    fcntl(handle, F_SETFD, FD_CLOEXEC);
    if (!host)
    {
        int on = 1;
        // Without this option the system rejects sends to the broadcast address.
        if (setsockopt(handle, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) != 0)
        {
            WriteLog("Failed at setsockopt: %ld\n", static_cast<long>(errno));
            Close();
            return false;
        }
    }
    sockaddr_in address = host ? sockets.MakeAddress(host, port) : sockets.MakeAnyAddress(port);
    if (type == UDP)
    {
        sendAddress =
            host ? sockets.MakeAddress(host, sendPort) : sockets.MakeAddress("255.255.255.255", sendPort);
        sockaddr_in bindTo = address;
        // A server binds the wildcard unless it is a UDP socket given a host.
        if (server && !host)
            bindTo = sockets.MakeAnyAddress(port);
        if (bind(handle, reinterpret_cast<sockaddr*>(&bindTo), sizeof(bindTo)) != 0)
        {
            WriteLog("Failed at bind: %ld\n", static_cast<long>(errno));
            Close();
            return false;
        }
        localAddress = bindTo;
        // With port 0 the system picks a free port, so the real number has to be asked for. If
        // that fails, localAddress keeps the requested port.
        sockaddr_in bound{};
        socklen_t len = sizeof(bound);
        if (getsockname(handle, reinterpret_cast<sockaddr*>(&bound), &len) == 0)
            localAddress.sin_port = bound.sin_port;
        return true;
    }
    if (!server)
    {
        if (!ConnectWithin(address))
        {
            WriteLog("Failed to connect: %ld\n", static_cast<long>(errno));
            Close();
            return false;
        }
        return true;
    }
    sockaddr_in any = sockets.MakeAnyAddress(port);
    if (bind(handle, reinterpret_cast<sockaddr*>(&any), sizeof(any)) != 0)
    {
        WriteLog("Failed at bind: %ld\n", static_cast<long>(errno));
        Close();
        return false;
    }
    localAddress = any;
    if (listen(handle, 1) != 0)
    {
        WriteLog("Failed at listen: %ld\n", static_cast<long>(errno));
        Close();
        return false;
    }
    return true;
}

// Connects without waiting longer than `timeout`: starts a non-blocking connect, polls for its
// end, then restores blocking mode. Failures leave the reason in errno, which Open logs before
// closing the socket, so the mode needs no restoring on those paths.
bool NetSocket::ConnectWithin(const sockaddr_in& address)
{
    const sockaddr* to = reinterpret_cast<const sockaddr*>(&address);
    if (timeout == 0)
        return connect(handle, to, sizeof(address)) == 0;
    int flags = fcntl(handle, F_GETFL, 0);
    fcntl(handle, F_SETFL, flags | O_NONBLOCK);
    if (connect(handle, to, sizeof(address)) != 0)
    {
        // EINPROGRESS means the attempt is under way. A connect that succeeds at once skips this
        // whole block.
        if (errno != EINPROGRESS)
            return false;
        pollfd p{handle, POLLOUT, 0};
        // Anything but 1 is failure, reported as a timeout. poll does not set errno when time runs
        // out, so it is set here for the log.
        if (poll(&p, 1, static_cast<int>(timeout)) != 1)
        {
            errno = ETIMEDOUT;
            return false;
        }
        // Writable means merely that the attempt has ended; SO_ERROR tells whether it succeeded,
        // for example 0 or ECONNREFUSED.
        int error = 0;
        socklen_t len = sizeof(error);
        getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &len);
        if (error != 0)
        {
            errno = error;
            return false;
        }
    }
    fcntl(handle, F_SETFL, flags);
    // Splits milliseconds into seconds and microseconds: 2500 becomes 2 s and 500000 us. A recv
    // that exceeds the limit returns -1, and Receive then closes the socket.
    timeval limit{static_cast<time_t>(timeout / 1000), static_cast<suseconds_t>((timeout % 1000) * 1000)};
    setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    setsockopt(handle, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    return true;
}

bool NetSocket::Send(const void* bytes, uint32_t length)
{
    if (handle < 0)
        return false;
    // MSG_NOSIGNAL turns a write to a closed TCP peer into an error return; otherwise SIGPIPE
    // could end the process. Unlike Receive, a failed Send leaves the socket open.
    ssize_t n = type == TCP ? send(handle, bytes, length, MSG_NOSIGNAL)
                            : sendto(handle, bytes, length, MSG_NOSIGNAL,
                                     reinterpret_cast<const sockaddr*>(&sendAddress), sizeof(sendAddress));
    return n >= 0;
}

int NetSocket::Receive(void* dest, uint32_t size, Array<ServerInfo>* servers)
{
    if (handle < 0)
        return 0;
    ssize_t n;
    if (type == TCP)
    {
        n = recv(handle, dest, size, 0);
    }
    else
    {
        sockaddr_in from{};
        socklen_t len = sizeof(from);
        n = recvfrom(handle, dest, size, 0, reinterpret_cast<sockaddr*>(&from), &len);
        // A zero family marks "none yet", as Update resets it, so later datagrams do not replace
        // the first sender. An empty datagram counts too.
        if (n >= 0 && firstSender.sin_family == 0)
            firstSender = from;
    }
    // An empty datagram is not the end of anything: on UDP anyone can send one, and closing on
    // it would let a single stray packet end LAN discovery for the rest of the run.
    if (n == 0 && type == UDP)
        return 0;
    if (n <= 0)
    {
        Close();
        return 0;
    }
    if (type == UDP && servers)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(dest);
        // Advances in whole records and ignores a remainder: with 268-byte records, 600 bytes give
        // records at 0 and 268, and the last 64 bytes are skipped.
        for (size_t at = 0; at + lan::kRecordSize <= static_cast<size_t>(n); at += lan::kRecordSize)
            servers->Push(lan::ParseReply(bytes + at));
    }
    return static_cast<int>(n);
}

int NetSocket::Update(Array<ServerInfo>* servers)
{
    // TCP is a stream, so its unread bytes must survive until Read takes them. For UDP the buffer
    // holds just the latest Update's datagrams, joined without borders.
    if (type == UDP)
    {
        buffer.clear();
        firstSender = sockaddr_in{};
    }
    int total = 0;
    std::vector<uint8_t> chunk(kChunk);
    int datagrams = 0;
    // Bit 1 also covers a hang-up, so Receive gets to see the peer's close; it then resets handle
    // and the loop ends.
    while (handle >= 0 && (Poll() & 1))
    {
        if (type == UDP && datagrams++ >= kMaxDatagramsPerUpdate)
            break;
        int n = Receive(chunk.data(), kChunk, servers);
        // An empty datagram stops this Update as well; those queued behind it wait for the next
        // call.
        if (n <= 0)
            break;
        buffer.insert(buffer.end(), chunk.begin(), chunk.begin() + n);
        total += n;
    }
    return total;
}

// Works on the buffer alone, so bytes received before the peer closed can still be read
// afterwards. With 10 buffered, Read(dest, 4) returns 4 and leaves 6.
uint32_t NetSocket::Read(void* dest, uint32_t n)
{
    uint32_t take = n < buffer.size() ? n : static_cast<uint32_t>(buffer.size());
    if (take)
    {
        std::copy(buffer.begin(), buffer.begin() + take, static_cast<uint8_t*>(dest));
        buffer.erase(buffer.begin(), buffer.begin() + take);
    }
    return take;
}

bool NetSocket::WaitReadable(uint32_t milliseconds)
{
    if (handle < 0)
        return false;
    pollfd p{handle, POLLIN, 0};
    // poll reports errors and hang-ups without being asked, so they count as readable. An
    // interrupted or failed poll gives false, like a timeout.
    return poll(&p, 1, static_cast<int>(milliseconds)) == 1;
}

// Returns at once with 1 for readable or hung up, 2 for writable and 4 for an error, added
// together: a connected socket with data waiting typically gives 3.
int NetSocket::Poll()
{
    if (handle < 0)
        return 0;
    pollfd p{handle, POLLIN | POLLOUT, 0};
    int r = poll(&p, 1, 0);
    if (r < 0)
    {
        WriteLog("Failed at socket: %ld\n", static_cast<long>(errno));
        return 0;
    }
    if (r == 0)
        return 0;
    int bits = 0;
    if (p.revents & (POLLIN | POLLHUP))
        bits |= 1;
    if (p.revents & POLLOUT)
        bits |= 2;
    if (p.revents & (POLLERR | POLLNVAL))
        bits |= 4;
    return bits;
}

void NetSocket::Close()
{
    if (handle >= 0 && close(handle) != 0)
        WriteLog("Failed at socket: %ld\n", static_cast<long>(errno));
    // Reset even if close reported an error, so the descriptor is not closed twice; its number may
    // already belong to another file. Repeated calls do nothing.
    handle = -1;
}
} // namespace Vantor
