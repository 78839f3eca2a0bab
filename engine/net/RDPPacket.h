#pragma once
#include <cstdint>
#include <netinet/in.h>
#include <vector>

namespace Vantor
{
// A growable byte buffer with a read position and a peer address: the sender of a received
// datagram, the destination of one to be sent. Received packets still carry their 12-byte
// header; payloads handed back by Receive do not.
class RDPPacket
{
public:
    RDPPacket();
    RDPPacket(const void* bytes, uint32_t n);

    // Appends n bytes; returns n.
    uint32_t Append(const void* bytes, uint32_t n);
    // Copies min(n, bytes left) from the read position and advances the position by n (not by
    // the number copied); returns the number copied. Past the end it copies nothing.
    uint32_t Read(void* dest, uint32_t n);
    // Copies n bytes from `offset` when they all lie inside the buffer, else copies nothing and
    // returns 0. The read position does not move.
    uint32_t Peek(void* dest, uint32_t n, uint32_t offset) const;
    void SetAddress(const sockaddr_in& a) { address = a; }
    const sockaddr_in& GetAddress() const { return address; }

    const uint8_t* Data() const { return data.data(); }
    uint8_t* Data() { return data.data(); }
    uint32_t Length() const { return static_cast<uint32_t>(data.size()); }
    uint32_t Position() const { return position; }
    void SetPosition(uint32_t p) { position = p; }
    // Drops every byte and rewinds; the address stays.
    void Clear();

private:
    std::vector<uint8_t> data;
    uint32_t position = 0;
    sockaddr_in address{};
};
} // namespace Vantor
