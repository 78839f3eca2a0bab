/*
 * Byte storage for datagrams: appends grow the vector at its end, while Read consumes from a
 * separate position that Peek ignores.
 */
#include "engine/net/RDPPacket.h"

#include <cstring>

namespace Vantor
{
RDPPacket::RDPPacket() = default;

RDPPacket::RDPPacket(const void* bytes, uint32_t n)
{
    Append(bytes, n);
}

uint32_t RDPPacket::Append(const void* bytes, uint32_t n)
{
    if (n == 0 || !bytes)
        return 0;
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    data.insert(data.end(), b, b + n);
    return n;
}

uint32_t RDPPacket::Read(void* dest, uint32_t n)
{
    uint32_t length = Length();
    uint32_t copied = 0;
    // The position may already lie past the end (it advances by the amount asked for).
    if (position < length)
    {
        // With 10 bytes, position 8 and n = 4, this copies 2; position then becomes 12, so the
        // next Read copies nothing.
        copied = n < length - position ? n : length - position;
        if (copied)
            std::memcpy(dest, data.data() + position, copied);
    }
    position += n;
    return copied;
}

uint32_t RDPPacket::Peek(void* dest, uint32_t n, uint32_t offset) const
{
    uint32_t length = Length();
    // Subtracting after the offset check keeps the unsigned arithmetic from wrapping, as offset +
    // n could.
    if (n == 0 || offset > length || n > length - offset)
        return 0;
    std::memcpy(dest, data.data() + offset, n);
    return n;
}

void RDPPacket::Clear()
{
    data.clear();
    position = 0;
}
} // namespace Vantor
