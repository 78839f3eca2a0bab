#pragma once
#include <cstdint>

// The datagram format of the reliable datagram protocol, in one place. Every datagram starts
// with a 12-byte little-endian header; only DATA carries a payload after it.
//
//   offset 0  size 1  kind (flags below)
//   offset 1  size 3  padding, sent as zero, ignored on receipt
//   offset 4  size 4  channel id, signed; -1 for connection-level packets
//   offset 8  size 4  sequence number, unsigned; 0 where the kind has none
//   offset 12 size n  payload
namespace Vantor
{
namespace rdp
{
enum Kind : uint8_t
{
    SYN = 0x01, // open request; also the keep-alive probe
    ACK = 0x02, // only ever sent together with SYN
    SYN_ACK = 0x03,
    RST = 0x04,
    DATA = 0x20,
    POLL = 0x40, // acknowledgement request on a reliable channel
    DACK = 0x80, // cumulative data acknowledgement on a reliable channel
};

constexpr uint32_t kKindOffset = 0;
constexpr uint32_t kChannelOffset = 4;
constexpr uint32_t kSequenceOffset = 8;
constexpr uint32_t kHeaderSize = 12;
// Receive buffer size: the largest datagram taken off a socket.
constexpr uint32_t kMaxDatagram = 2048;
constexpr uint32_t kMaxPayload = kMaxDatagram - kHeaderSize;
// Channel id of connection-level packets and of the control channel.
constexpr int32_t kControlChannel = -1;

struct Header
{
    uint8_t kind = 0;
    int32_t channel = kControlChannel;
    uint32_t sequence = 0;
};

inline void WriteHeader(uint8_t* out, const Header& h)
{
    out[0] = h.kind;
    out[1] = out[2] = out[3] = 0;
    uint32_t c = static_cast<uint32_t>(h.channel);
    for (int i = 0; i < 4; ++i)
    {
        out[kChannelOffset + i] = static_cast<uint8_t>(c >> (8 * i));
        out[kSequenceOffset + i] = static_cast<uint8_t>(h.sequence >> (8 * i));
    }
}

// False (and `h` unchanged) when fewer than kHeaderSize bytes are present.
inline bool ReadHeader(const uint8_t* data, uint32_t length, Header& h)
{
    if (!data || length < kHeaderSize)
        return false;
    uint32_t c = 0, s = 0;
    for (int i = 0; i < 4; ++i)
    {
        c |= static_cast<uint32_t>(data[kChannelOffset + i]) << (8 * i);
        s |= static_cast<uint32_t>(data[kSequenceOffset + i]) << (8 * i);
    }
    h.kind = data[kKindOffset];
    h.channel = static_cast<int32_t>(c);
    h.sequence = s;
    return true;
}
} // namespace rdp
} // namespace Vantor
