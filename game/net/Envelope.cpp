/*
 * Checks received net-object messages and lays their fields out for reading, and builds the same
 * layouts for sending. Parsing works from the outside in: envelope size, stated length, type, then
 * the inner header, and each check makes the reads after it legal. Nothing is copied while
 * parsing, so the input buffer has to outlive any use of the result. The builders return a fresh
 * buffer that owns its own copy of the payload or creation data.
 */
#include "game/net/Envelope.h"

#include "core/Log.h"

#include <cstring>

// Only the half of `out` that matches the type is written. A false return can leave the type, and
// for a create message also the ids, already overwritten, so read `out` only after true.
bool ParseEnvelope(const uint8_t* bytes, size_t size, Envelope& out, const char* who)
{
    if (!bytes || size < kEnvelopeHeaderSize)
    {
        WriteLog("%s: dropped message of %zu bytes, shorter than the envelope\n", who, size);
        return false;
    }
    out.type = bytes[0];
    size_t length = ReadU32(bytes + 1);
    // Cannot wrap, because the size was checked above. A 20-byte input leaves 15 present: a length
    // of 12 passes and 16 is refused.
    size_t present = size - kEnvelopeHeaderSize;
    if (length > present)
    {
        WriteLog("%s: dropped message claiming %zu bytes with %zu present\n", who, length, present);
        return false;
    }
    const uint8_t* body = bytes + kEnvelopeHeaderSize;

    if (out.type == kEnvelopeObjectMessage)
    {
        if (length < kObjectHeaderSize)
        {
            WriteLog("%s: dropped object message with length %zu below its header\n", who, length);
            return false;
        }
        out.object.sender = ReadI32(body);
        out.object.netId = ReadI32(body + 4);
        out.object.audience = ReadI32(body + 8);
        out.object.payload = body + kObjectHeaderSize;
        // Taken from the stated length rather than the input size, which keeps trailing bytes out
        // of the payload. A length of exactly 12 gives an empty payload.
        out.object.payloadLength = length - kObjectHeaderSize;
        return true;
    }
    if (out.type == kEnvelopeObjectManagement)
    {
        if (length < 1)
        {
            WriteLog("%s: dropped empty management message\n", who);
            return false;
        }
        if (body[0] != kManagementCreate)
        {
            WriteLog("%s: dropped management message of unknown subtype %u\n", who, unsigned(body[0]));
            return false;
        }
        if (length < kCreateHeaderSize)
        {
            WriteLog("%s: dropped create message with length %zu below its header\n", who, length);
            return false;
        }
        CreateRecord& r = out.create;
        r.owner = ReadI32(body + 1);
        r.requester = ReadI32(body + 5);
        r.classIndex = ReadI32(body + 9);
        r.netId = ReadI32(body + 13);
        r.pendingIndex = ReadI32(body + 17);
        size_t n = ReadU32(body + 21);
        r.keep = body[25] != 0;
        // Subtracting from the checked length avoids the overflow that adding to an untrusted n
        // could cause. With length 30, n may be at most 4.
        if (n > length - kCreateHeaderSize)
        {
            WriteLog("%s: dropped create message with %zu bytes of creation data and %zu left\n", who, n,
                     length - kCreateHeaderSize);
            return false;
        }
        r.data = body + kCreateHeaderSize;
        r.dataSize = n;
        return true;
    }
    WriteLog("%s: dropped message of unknown type %u\n", who, unsigned(out.type));
    return false;
}

std::vector<uint8_t> BuildObjectMessage(int32_t sender, int32_t netId, int32_t audience, const void* payload,
                                        size_t length)
{
    // Three payload bytes make 5 + 12 + 3 = 20 bytes, and the length field then holds 15.
    std::vector<uint8_t> out(kEnvelopeHeaderSize + kObjectHeaderSize + length);
    out[0] = kEnvelopeObjectMessage;
    WriteU32(&out[1], static_cast<uint32_t>(kObjectHeaderSize + length));
    WriteU32(&out[5], static_cast<uint32_t>(sender));
    WriteU32(&out[9], static_cast<uint32_t>(netId));
    WriteU32(&out[13], static_cast<uint32_t>(audience));
    // With no payload the buffer ends at index 17, so that element does not exist, and the pointer
    // may be null.
    if (length)
        std::memcpy(&out[17], payload, length);
    return out;
}

std::vector<uint8_t> BuildCreateMessage(const CreateRecord& r)
{
    // Two bytes of creation data make 5 + 26 + 2 = 33 bytes, with 28 in the length field.
    std::vector<uint8_t> out(kEnvelopeHeaderSize + kCreateHeaderSize + r.dataSize);
    out[0] = kEnvelopeObjectManagement;
    WriteU32(&out[1], static_cast<uint32_t>(kCreateHeaderSize + r.dataSize));
    out[5] = kManagementCreate;
    WriteU32(&out[6], static_cast<uint32_t>(r.owner));
    WriteU32(&out[10], static_cast<uint32_t>(r.requester));
    WriteU32(&out[14], static_cast<uint32_t>(r.classIndex));
    WriteU32(&out[18], static_cast<uint32_t>(r.netId));
    WriteU32(&out[22], static_cast<uint32_t>(r.pendingIndex));
    WriteU32(&out[26], static_cast<uint32_t>(r.dataSize));
    out[30] = r.keep ? 1 : 0;
    if (r.dataSize)
        std::memcpy(&out[31], r.data, r.dataSize);
    return out;
}
