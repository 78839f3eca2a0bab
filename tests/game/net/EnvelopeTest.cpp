/*
 * Checks the wire format of the envelope in both directions. Messages from the builders are
 * compared byte by byte with fixed offsets and then parsed back, while hand-made ones, whose
 * stated lengths may disagree with their real size, go through the parser to see which it accepts.
 * The two helpers write length fields independently of the bytes present, which the real builders
 * give no way to do.
 */
#include "game/net/Envelope.h"

#include "tests/game/net/NetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// `length` and `dataSize` are only written into the header; `actualData` alone sets how many bytes
// exist. Create(28, 3, 2) therefore claims three data bytes while holding two.
Bytes Create(uint32_t length, uint32_t dataSize, size_t actualData, uint8_t subtype = kManagementCreate)
{
    Bytes b(kEnvelopeHeaderSize + kCreateHeaderSize + actualData, 0);
    b[0] = kEnvelopeObjectManagement;
    WriteU32(&b[1], length);
    b[5] = subtype;
    WriteU32(&b[26], dataSize);
    return b;
}

Bytes Object(uint32_t length, size_t actualPayload)
{
    Bytes b(kEnvelopeHeaderSize + kObjectHeaderSize + actualPayload, 0);
    b[0] = kEnvelopeObjectMessage;
    WriteU32(&b[1], length);
    return b;
}
} // namespace

// The literal offsets pin the layout, so a change made alike to builder and parser still fails
// here. The length field leaves out the five bytes of type and length: a 22-byte object message
// states 17.
TEST(Envelope, BuiltMessagesReadBackWithTheirLayout)
{
    Bytes payload = Text("hello");
    Bytes m = BuildObjectMessage(4, 5, kAudienceOwner, payload.data(), payload.size());
    ASSERT_EQ(m.size(), 17u + 5u);
    EXPECT_EQ(m[0], 0);
    EXPECT_EQ(ReadU32(&m[1]), 12u + 5u);
    EXPECT_EQ(ReadI32(&m[5]), 4);
    EXPECT_EQ(ReadI32(&m[9]), 5);
    EXPECT_EQ(ReadI32(&m[13]), 1);

    Envelope e;
    ASSERT_TRUE(ParseEnvelope(m.data(), m.size(), e));
    EXPECT_EQ(e.type, kEnvelopeObjectMessage);
    EXPECT_EQ(e.object.sender, 4);
    EXPECT_EQ(e.object.netId, 5);
    EXPECT_EQ(e.object.audience, 1);
    EXPECT_EQ(std::string(e.object.payload, e.object.payload + e.object.payloadLength), "hello");

    Bytes data = Text("abc");
    CreateRecord r;
    r.owner = 2;
    r.requester = 2;
    r.classIndex = 7;
    r.netId = 101;
    r.pendingIndex = 3;
    r.keep = true;
    r.data = data.data();
    r.dataSize = data.size();
    Bytes c = BuildCreateMessage(r);
    ASSERT_EQ(c.size(), 31u + 3u);
    EXPECT_EQ(c[0], 2);
    EXPECT_EQ(ReadU32(&c[1]), 3u + 26u);
    EXPECT_EQ(c[5], 0);
    EXPECT_EQ(ReadI32(&c[6]), 2);
    EXPECT_EQ(ReadI32(&c[10]), 2);
    EXPECT_EQ(ReadI32(&c[14]), 7);
    EXPECT_EQ(ReadI32(&c[18]), 101);
    EXPECT_EQ(ReadI32(&c[22]), 3);
    EXPECT_EQ(ReadU32(&c[26]), 3u);
    EXPECT_EQ(c[30], 1);

    // The same envelope is parsed into again, so the type left by the object message has to be
    // replaced.
    ASSERT_TRUE(ParseEnvelope(c.data(), c.size(), e));
    EXPECT_EQ(e.type, kEnvelopeObjectManagement);
    EXPECT_EQ(e.create.classIndex, 7);
    EXPECT_EQ(e.create.netId, 101);
    EXPECT_EQ(e.create.pendingIndex, 3);
    EXPECT_TRUE(e.create.keep);
    EXPECT_EQ(std::string(e.create.data, e.create.data + e.create.dataSize), "abc");
}

TEST(Envelope, LengthsAreCheckedAgainstTheBytesReceived)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        bool ok;
        size_t payloadOrData; // when ok
    };
    // The stated length decides, not the buffer's end: 14 less the 12 header bytes gives a payload
    // of 2, and the other four bytes are ignored.
    Bytes trailing = Object(12 + 2, 6); // says 2 payload bytes, 6 present
    // The huge length guards the bounds check against wrapping: 0xFFFFFFFF plus the five leading
    // bytes is 4 in 32 bits, which would seem to fit.
    const Case cases[] = {
        {"empty", {}, false, 0},
        {"four bytes (an id message)", {2, 0, 0, 0}, false, 0},
        {"object, length beyond payload", Object(12 + 10, 3), false, 0},
        {"object, length below header", Object(11, 0), false, 0},
        {"object, huge length", Object(0xFFFFFFFFu, 0), false, 0},
        {"object, exact", Object(12 + 3, 3), true, 3},
        {"object, extra bytes after the stated length", trailing, true, 2},
        {"create, length below header", Create(25, 0, 0), false, 0},
        {"create, data size beyond what is left", Create(26 + 2, 3, 2), false, 0},
        {"create, data size negative", Create(26, 0xFFFFFFFFu, 0), false, 0},
        {"create, length beyond payload", Create(26 + 8, 8, 4), false, 0},
        {"create, unknown subtype", Create(26, 0, 0, 1), false, 0},
        {"create, exact", Create(26 + 4, 4, 4), true, 4},
        {"management, empty", Bytes{2, 0, 0, 0, 0}, false, 0},
        {"unknown type", Bytes{1, 0, 0, 0, 0}, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh capture for each case keeps the line counts below from including earlier
        // refusals.
        LogCapture log;
        Envelope e;
        bool ok = ParseEnvelope(c.bytes.data(), c.bytes.size(), e, "test");
        EXPECT_EQ(ok, c.ok);
        if (!ok)
        {
            // A refusal logs exactly one line, and an accepted message logs none.
            EXPECT_EQ(log.lines.size(), 1u);
            continue;
        }
        EXPECT_TRUE(log.lines.empty());
        size_t got = e.type == kEnvelopeObjectMessage ? e.object.payloadLength : e.create.dataSize;
        EXPECT_EQ(got, c.payloadOrData);
    }
}
