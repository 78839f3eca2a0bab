#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The message envelope every net-object message travels in: one payload on one channel, all
// integers little-endian.
//
//   0  u8   type (EnvelopeType)
//   1  u32  length: bytes that follow these five
//   object message (type 0):       5 sender, 9 net id, 13 audience, 17 payload (length - 12)
//   object management (type 2):    5 subtype (0 = create), 6 owner, 10 requester, 14 class index,
//                                  18 net id, 22 pending index, 26 data size n, 30 keep, 31 data
//
// Decoding works on a byte span and never reads past it, so it can be fed straight from the wire.

enum EnvelopeType : uint8_t
{
    kEnvelopeObjectMessage = 0,
    kEnvelopeObjectManagement = 2,
};

enum ManagementSubtype : uint8_t
{
    kManagementCreate = 0,
};

constexpr size_t kEnvelopeHeaderSize = 5;
constexpr size_t kObjectHeaderSize = 12; // sender, net id, audience
constexpr size_t kCreateHeaderSize = 26; // subtype .. keep, before the creation data

// Audience of an object message: who acts on it.
enum Audience : int32_t
{
    kAudienceServer = 0,
    kAudienceOwner = 1,
    kAudienceEveryone = 2,
};

struct ObjectMessage
{
    int32_t sender = 0;
    int32_t netId = -1;
    int32_t audience = kAudienceEveryone;
    const uint8_t* payload = nullptr; // points into the decoded bytes
    size_t payloadLength = 0;
};

struct CreateRecord
{
    int32_t owner = 0;
    int32_t requester = 0;
    int32_t classIndex = -1;
    int32_t netId = 0;
    int32_t pendingIndex = -1;
    bool keep = false;
    const uint8_t* data = nullptr; // points into the decoded bytes (or the caller's data when building)
    size_t dataSize = 0;
};

struct Envelope
{
    uint8_t type = 0;
    ObjectMessage object; // valid for kEnvelopeObjectMessage
    CreateRecord create;  // valid for kEnvelopeObjectManagement (subtype create)
};

// Decodes one received payload. Returns false and logs one line, prefixed with `who`, when the
// payload is shorter than its headers, its length field disagrees with the bytes present, the
// creation-data size runs past the record, or the type or subtype is unknown. Bytes after the
// envelope's stated length are ignored. On success the pointers in `out` point into `bytes`.
bool ParseEnvelope(const uint8_t* bytes, size_t size, Envelope& out, const char* who = "net");

std::vector<uint8_t> BuildObjectMessage(int32_t sender, int32_t netId, int32_t audience, const void* payload,
                                        size_t length);
std::vector<uint8_t> BuildCreateMessage(const CreateRecord& record);

// Little-endian helpers for the fields above; the caller guarantees the four bytes exist.
inline uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline int32_t ReadI32(const uint8_t* p)
{
    return static_cast<int32_t>(ReadU32(p));
}
inline void WriteU32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
