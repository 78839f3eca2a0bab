/*
 * Turns a match's records into bytes and back. A file is a plain header followed by one zlib
 * stream of tagged records: updates, round ends and a closing record that counts the updates.
 * ReplayWriter is opened first, takes records as they happen and ends the stream in Finish.
 * ReadReplay checks the header, inflates the stream in memory and decodes it with Cursor, whose
 * lasting failure state lets decoders read several fields before testing. Encoders and decoders
 * mirror each other field by field, so a change to one needs the same change in the other.
 */
#include "game/replay/ReplayFile.h"

#include "core/Log.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#ifndef ZARNOK_VERSION
#define ZARNOK_VERSION "unknown"
#endif

const char* const kDigestFieldNames[kDigestFields] = {"blocks", "pickups", "bombs", "figures"};

namespace
{
const char kMagic[4] = {'Z', 'R', 'P', 'L'};

// These values are stored as the first byte of each record, so renumbering them makes existing
// files unreadable.
enum RecordTag : uint8_t
{
    kTagStep = 1,
    kTagRoundEnd = 2,
    kTagEnd = 3,
};

enum StepFlags : uint8_t
{
    kStepTimeUp = 1,
    kStepFlows = 2,
    kStepMessages = 4,
    kStepJoined = 8,
};

// Reads from a span; every read checks what is left, and the first failure sticks.
class Cursor
{
public:
    Cursor(const uint8_t* d, size_t n) : data(d), size(n) {}
    bool Ok() const { return ok; }
    bool AtEnd() const { return pos >= size; }
    size_t Pos() const { return pos; }
    const char* Why() const { return why; }
    // Only the first reason is kept, since later failures follow from it. ReadReplay compares the
    // text "cut short" to tell a truncated file from a damaged one, so that wording must stay the
    // same wherever a read runs out of bytes.
    void Fail(const char* reason)
    {
        if (ok)
            why = reason;
        ok = false;
    }

    uint8_t U8()
    {
        if (!ok || pos + 1 > size)
            return Fail("cut short"), 0;
        return data[pos++];
    }
    uint32_t U32()
    {
        // pos moves only after a successful check and so never passes size, which keeps the
        // subtraction from wrapping.
        if (!ok || size - pos < 4 || pos > size)
            return Fail("cut short"), 0;
        uint32_t v = static_cast<uint32_t>(data[pos]) | static_cast<uint32_t>(data[pos + 1]) << 8 |
                     static_cast<uint32_t>(data[pos + 2]) << 16 | static_cast<uint32_t>(data[pos + 3]) << 24;
        pos += 4;
        return v;
    }
    // Reads seven bits per byte, lowest group first, until a byte without the high bit: 0xAC 0x02
    // gives 0x2C + (2 << 7) = 300. Ten bytes that all carry the high bit are rejected. The limit
    // lets callers bound a count before they loop or allocate by it.
    uint64_t Var(uint64_t limit)
    {
        uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7)
        {
            uint8_t b = U8();
            if (!ok)
                return 0;
            v |= static_cast<uint64_t>(b & 0x7f) << shift;
            if ((b & 0x80) == 0)
            {
                if (v > limit)
                    return Fail("a count beyond its limit"), 0;
                return v;
            }
        }
        return Fail("a malformed number"), 0;
    }
    std::string String()
    {
        size_t n = static_cast<size_t>(Var(ReplayLimits::kString));
        if (!ok || size - pos < n)
            return Fail("cut short"), std::string();
        std::string s(reinterpret_cast<const char*>(data + pos), n);
        pos += n;
        return s;
    }
    bool Bytes(size_t n, std::vector<uint8_t>& out)
    {
        if (!ok || size - pos < n)
            return Fail("cut short"), false;
        out.assign(data + pos, data + pos + n);
        pos += n;
        return true;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    bool ok = true;
    const char* why = "";
};

void EncodePlayer(std::vector<uint8_t>& b, const ReplayPlayer& p)
{
    PutU32(b, static_cast<uint32_t>(p.number));
    PutU32(b, static_cast<uint32_t>(p.colour));
    PutString(b, p.control);
    b.push_back(static_cast<uint8_t>((p.human ? 1 : 0) | (p.localInput ? 2 : 0)));
}

ReplayPlayer DecodePlayer(Cursor& c)
{
    ReplayPlayer p;
    p.number = static_cast<int32_t>(c.U32());
    p.colour = static_cast<int32_t>(c.U32());
    p.control = c.String();
    uint8_t flags = c.U8();
    p.human = (flags & 1) != 0;
    p.localInput = (flags & 2) != 0;
    return p;
}

// Reads all fields first and judges them afterwards: failed reads yield zeros, so the range checks
// mean something only once Ok is confirmed.
bool DecodeHeader(Cursor& c, ReplayHeader& h)
{
    h.version = c.String();
    h.role = c.U8();
    h.mode = c.String();
    h.roundsPerMap = static_cast<int32_t>(c.U32());
    h.timeLimit = static_cast<int32_t>(c.U32());
    h.seed = c.U32();
    h.aiCanWin = c.U8() != 0;
    h.aiInStats = c.U8() != 0;
    size_t levels = static_cast<size_t>(c.Var(ReplayLimits::kLevels));
    for (size_t i = 0; c.Ok() && i < levels; ++i)
        h.levels.push_back(c.String());
    h.mapIndex = static_cast<int32_t>(c.U32());
    h.startClock = c.U32();
    h.waitFor = static_cast<int32_t>(c.U32());
    size_t players = static_cast<size_t>(c.Var(ReplayLimits::kPlayers));
    for (size_t i = 0; c.Ok() && i < players; ++i)
        h.players.push_back(DecodePlayer(c));
    if (!c.Ok())
        return false;
    if (h.role > kRoleClient)
        return c.Fail("an unknown network role"), false;
    if (h.roundsPerMap < 0 || h.roundsPerMap > 1000000 || h.timeLimit < 0 || h.timeLimit > 100000 ||
        h.waitFor < 0 || h.waitFor > 64)
        return c.Fail("rounds or time limit out of range"), false;
    // A client's recording may have an empty rotation, and its mapIndex is then not checked; code
    // that indexes levels must test for that first.
    if (h.levels.empty() && h.role != kRoleClient)
        return c.Fail("no level"), false;
    if (!h.levels.empty() && (h.mapIndex < 0 || static_cast<size_t>(h.mapIndex) >= h.levels.size()))
        return c.Fail("a level index outside the rotation"), false;
    return true;
}

// Optional parts come in the order flows, joined, answers, messages, which is not the order of the
// flag bits. Answers have no flag: their count is present even when it is 0. On failure s may be
// half filled, and ReadReplay drops it.
bool DecodeStep(Cursor& c, ReplayStep& s, uint32_t previousClock)
{
    // Unsigned addition wraps, so a clock that passes its maximum still decodes: 0xFFFFFFF0 plus a
    // difference of 32 gives 0x10.
    s.clock = previousClock + static_cast<uint32_t>(c.Var(UINT32_MAX));
    uint8_t flags = c.U8();
    if (flags & ~(kStepTimeUp | kStepFlows | kStepMessages | kStepJoined))
        return c.Fail("unknown step flags"), false;
    s.timeUp = (flags & kStepTimeUp) != 0;
    if (flags & kStepFlows)
    {
        size_t n = static_cast<size_t>(c.Var(ReplayLimits::kPerStep));
        for (size_t i = 0; c.Ok() && i < n; ++i)
        {
            uint8_t phase = c.U8();
            uint8_t flow = c.U8();
            if (phase >= kPhaseCount || flow < kFlowNextRound || flow > kFlowEndMatch)
                return c.Fail("an unknown match-flow call"), false;
            s.flows.push_back({phase, flow});
        }
    }
    if (flags & kStepJoined)
    {
        size_t n = static_cast<size_t>(c.Var(ReplayLimits::kPlayers));
        for (size_t i = 0; c.Ok() && i < n; ++i)
            s.joined.push_back(DecodePlayer(c));
    }
    size_t answers = static_cast<size_t>(c.Var(ReplayLimits::kFigureSlots));
    for (size_t i = 0; c.Ok() && i < answers; ++i)
    {
        ReplayAnswers a;
        a.slot = static_cast<uint32_t>(c.Var(ReplayLimits::kFigureSlots - 1));
        a.count = static_cast<uint32_t>(c.Var(ReplayLimits::kQuestions));
        // Answers are packed eight to a byte, lowest bits first: a count of 10 takes (10 + 7) / 8
        // = 2 bytes, the second shifted up by 8. The shifted value is 64 bits wide, so kQuestions
        // must not exceed 64.
        for (uint32_t b = 0; c.Ok() && b < (a.count + 7) / 8; ++b)
            a.bits |= static_cast<uint64_t>(c.U8()) << (8 * b);
        s.answers.push_back(a);
    }
    if (flags & kStepMessages)
    {
        size_t n = static_cast<size_t>(c.Var(ReplayLimits::kPerStep));
        for (size_t i = 0; c.Ok() && i < n; ++i)
        {
            ReplayMessage m;
            m.kind = static_cast<int32_t>(c.U32());
            m.value = static_cast<int32_t>(c.U32());
            if (m.kind < kEventPayload || m.kind > kEventClientRemoved || m.value < 0)
                return c.Fail("an unknown network event"), false;
            size_t len = static_cast<size_t>(c.Var(ReplayLimits::kMessageBytes));
            c.Bytes(len, m.bytes);
            s.messages.push_back(std::move(m));
        }
    }
    return c.Ok();
}

// Inflates at most kBodyBytes. `ended` tells whether the stream's end was found; a stream that
// just stops (a file cut off) is not an error here.
bool Inflate(const uint8_t* data, size_t size, std::vector<uint8_t>& body, bool& ended, std::string& error)
{
    ended = false;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
    {
        error = "the decompressor could not start";
        return false;
    }
    zs.next_in = const_cast<Bytef*>(data);
    zs.avail_in = static_cast<uInt>(size);
    uint8_t chunk[16384];
    bool ok = true;
    while (true)
    {
        zs.next_out = chunk;
        zs.avail_out = sizeof(chunk);
        int r = inflate(&zs, Z_NO_FLUSH);
        size_t got = sizeof(chunk) - zs.avail_out;
        // Tested before the chunk is added, so body never grows past the limit however far the
        // input expands.
        if (body.size() + got > ReplayLimits::kBodyBytes)
        {
            error =
                "its records unpack to more than " + std::to_string(ReplayLimits::kBodyBytes >> 20) + " MB";
            ok = false;
            break;
        }
        body.insert(body.end(), chunk, chunk + got);
        if (r == Z_STREAM_END)
        {
            ended = true;
            break;
        }
        // The input ran out before the end of the stream. The loop leaves with ok still true and
        // ended false, so the caller can use what was unpacked.
        if (r == Z_BUF_ERROR || (r == Z_OK && zs.avail_in == 0 && got == 0))
            break;
        if (r != Z_OK)
        {
            error = std::string("its compressed records are damaged (") + (zs.msg ? zs.msg : "zlib") + ")";
            ok = false;
            break;
        }
    }
    if (ok && ended && zs.avail_in != 0)
    {
        error = "it holds bytes after its records";
        ok = false;
    }
    inflateEnd(&zs);
    return ok;
}
} // namespace

const char* ReplayGameVersion()
{
    return ZARNOK_VERSION;
}

void PutU32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Inverse of Cursor::Var. The cast keeps the low seven bits with the continuation bit set: 300
// gives 0xAC, then 300 >> 7 = 2 ends the number as 0x02. Values below 128 take one byte.
void PutVar(std::vector<uint8_t>& b, uint64_t v)
{
    while (v >= 0x80)
    {
        b.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    b.push_back(static_cast<uint8_t>(v));
}

// Longer strings are cut to kString bytes, because Cursor::String refuses anything longer and the
// file could not be read back. The cut goes by bytes and may split a multi-byte character.
void PutString(std::vector<uint8_t>& b, const std::string& s)
{
    size_t n = s.size() < ReplayLimits::kString ? s.size() : ReplayLimits::kString;
    PutVar(b, n);
    b.insert(b.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
}

std::vector<uint8_t> EncodeHeader(const ReplayHeader& h)
{
    std::vector<uint8_t> b;
    PutString(b, h.version);
    b.push_back(h.role);
    PutString(b, h.mode);
    PutU32(b, static_cast<uint32_t>(h.roundsPerMap));
    PutU32(b, static_cast<uint32_t>(h.timeLimit));
    PutU32(b, h.seed);
    b.push_back(h.aiCanWin ? 1 : 0);
    b.push_back(h.aiInStats ? 1 : 0);
    PutVar(b, h.levels.size());
    for (const std::string& l : h.levels)
        PutString(b, l);
    PutU32(b, static_cast<uint32_t>(h.mapIndex));
    PutU32(b, h.startClock);
    PutU32(b, static_cast<uint32_t>(h.waitFor));
    PutVar(b, h.players.size());
    for (const ReplayPlayer& p : h.players)
        EncodePlayer(b, p);
    return b;
}

// The clock goes as the difference from the previous update's.
std::vector<uint8_t> EncodeStep(const ReplayStep& s, uint32_t previousClock)
{
    std::vector<uint8_t> b;
    b.push_back(kTagStep);
    PutVar(b, s.clock - previousClock);
    // Empty parts are left out, and only their flag bit tells. An update with nothing to report
    // whose clock advanced by 16 is four bytes: tag 1, difference 16, flags 0, answer count 0.
    uint8_t flags = (s.timeUp ? kStepTimeUp : 0) | (s.flows.empty() ? 0 : kStepFlows) |
                    (s.messages.empty() ? 0 : kStepMessages) | (s.joined.empty() ? 0 : kStepJoined);
    b.push_back(flags);
    if (!s.flows.empty())
    {
        PutVar(b, s.flows.size());
        for (const auto& f : s.flows)
        {
            b.push_back(f.first);
            b.push_back(f.second);
        }
    }
    if (!s.joined.empty())
    {
        PutVar(b, s.joined.size());
        for (const ReplayPlayer& p : s.joined)
            EncodePlayer(b, p);
    }
    PutVar(b, s.answers.size());
    for (const ReplayAnswers& a : s.answers)
    {
        PutVar(b, a.slot);
        PutVar(b, a.count);
        for (uint32_t i = 0; i < (a.count + 7) / 8; ++i)
            b.push_back(static_cast<uint8_t>(a.bits >> (8 * i)));
    }
    if (!s.messages.empty())
    {
        PutVar(b, s.messages.size());
        for (const ReplayMessage& m : s.messages)
        {
            PutU32(b, static_cast<uint32_t>(m.kind));
            PutU32(b, static_cast<uint32_t>(m.value));
            PutVar(b, m.bytes.size());
            b.insert(b.end(), m.bytes.begin(), m.bytes.end());
        }
    }
    return b;
}

std::vector<uint8_t> EncodeRoundEnd(const ReplayRoundEnd& r)
{
    std::vector<uint8_t> b;
    b.push_back(kTagRoundEnd);
    PutVar(b, r.round);
    PutVar(b, r.step);
    for (uint32_t d : r.digest)
        PutU32(b, d);
    return b;
}

// Returns true also for a recording that was cut off: out then holds the whole records before the
// break, and complete stays false. On failure error says why and out may be partly filled, so it
// should not be used.
bool ReadReplay(const uint8_t* data, size_t size, Replay& out, std::string& error)
{
    out = Replay();
    if (size > ReplayLimits::kFileBytes)
    {
        error = "it is larger than " + std::to_string(ReplayLimits::kFileBytes >> 20) + " MB";
        return false;
    }
    // 12 is the fixed start: magic, format and header length, four bytes each. The size is tested
    // first so that memcmp and the later size - 12 stay within the data.
    if (size < 12 || !data || std::memcmp(data, kMagic, 4) != 0)
    {
        error = "it is not a Zarnok replay";
        return false;
    }
    Cursor top(data + 4, size - 4);
    uint32_t format = top.U32();
    uint32_t headerBytes = top.U32();
    if (format != kReplayFormat)
    {
        error = "its format " + std::to_string(format) + " is not this version's " +
                std::to_string(kReplayFormat);
        return false;
    }
    if (headerBytes > ReplayLimits::kHeaderBytes || headerBytes > size - 12)
    {
        error = "its header is cut short or too long";
        return false;
    }
    Cursor head(data + 12, headerBytes);
    if (!DecodeHeader(head, out.header) || !head.AtEnd())
    {
        error = std::string("its header is damaged (") + (head.Ok() ? "bytes left over" : head.Why()) + ")";
        return false;
    }

    std::vector<uint8_t> body;
    bool ended = false;
    if (!Inflate(data + 12 + headerBytes, size - 12 - headerBytes, body, ended, error))
        return false;
    Cursor c(body.data(), body.size());
    // Clocks are stored as differences, so steps must be decoded in order, starting from the
    // header's startClock.
    uint32_t clock = out.header.startClock;
    while (!c.AtEnd())
    {
        uint8_t tag = c.U8();
        if (tag == kTagStep)
        {
            ReplayStep s;
            if (DecodeStep(c, s, clock))
            {
                for (const ReplayAnswers& a : s.answers)
                    if (a.slot >= out.header.players.size() + ReplayLimits::kFigureSlots)
                        c.Fail("a figure outside the match");
                clock = s.clock;
                out.steps.push_back(std::move(s));
            }
        }
        else if (tag == kTagRoundEnd)
        {
            ReplayRoundEnd r;
            r.round = static_cast<uint32_t>(c.Var(UINT32_MAX));
            r.step = static_cast<uint32_t>(c.Var(UINT32_MAX));
            for (uint32_t& d : r.digest)
                d = c.U32();
            // Rounds are numbered from 1 without gaps: after two rounds the next record must say
            // 3. Its step may be at most one past the updates read so far.
            if (c.Ok() && (r.step > out.steps.size() + 1 || r.round != out.rounds.size() + 1))
                c.Fail("a round's end out of order");
            if (c.Ok())
                out.rounds.push_back(r);
        }
        else if (tag == kTagEnd)
        {
            uint64_t steps = c.Var(UINT32_MAX);
            if (c.Ok() && steps != out.steps.size())
                c.Fail("an end record that counts other steps");
            if (c.Ok() && !c.AtEnd())
                c.Fail("records after the end");
            if (c.Ok())
                out.complete = true;
        }
        else
        {
            c.Fail("an unknown record");
        }
        if (!c.Ok())
        {
            // A record the file stops in the middle of is what a crash leaves; anything else is
            // damage.
            if (!ended && std::strcmp(c.Why(), "cut short") == 0)
                break;
            error = std::string("its records are damaged (") + c.Why() + ")";
            return false;
        }
    }
    // Finish writes the end record before it ends the stream, so an ended stream must contain one.
    // A stream that just stops may lack it and still be accepted.
    if (ended && !out.complete)
    {
        error = "its records end without their end record";
        return false;
    }
    return true;
}

bool ReadReplayFile(const std::string& path, Replay& out, std::string& error)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
    {
        error = std::strerror(errno);
        return false;
    }
    struct stat info;
    // Asks the open handle, not the path, so the answers are about the very file that is read.
    if (fstat(fileno(f), &info) != 0 || !S_ISREG(info.st_mode))
    {
        std::fclose(f);
        error = "it is not a file";
        return false;
    }
    if (static_cast<uint64_t>(info.st_size) > ReplayLimits::kFileBytes)
    {
        std::fclose(f);
        error = "it is larger than " + std::to_string(ReplayLimits::kFileBytes >> 20) + " MB";
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
    // Only the bytes really read are passed on, so a short read is parsed like a cut file. An
    // empty file gives 0 and is refused as no replay.
    size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return ReadReplay(bytes.data(), got, out, error);
}

// Does not call Finish, so a writer dropped in mid-match leaves a recording that reads back as
// incomplete.
ReplayWriter::~ReplayWriter()
{
    Close();
}

bool ReplayWriter::Open(const std::string& path, const ReplayHeader& header)
{
    Close();
    file = std::fopen(path.c_str(), "wb");
    if (!file)
    {
        WriteLog("Replay %s could not be created (%s); this match is not recorded\n", path.c_str(),
                 std::strerror(errno));
        return false;
    }
    std::vector<uint8_t> head(kMagic, kMagic + 4);
    std::vector<uint8_t> fields = EncodeHeader(header);
    PutU32(head, kReplayFormat);
    PutU32(head, static_cast<uint32_t>(fields.size()));
    head.insert(head.end(), fields.begin(), fields.end());
    // Level 6 costs a few microseconds per update; the records are small and repetitive.
    if (deflateInit(&zs, 6) != Z_OK)
    {
        Close();
        return false;
    }
    zsOpen = true;
    lastClock = header.startClock;
    // The header stays outside the compressed stream and is flushed at once, so it can be read
    // even if the program stops before the first update.
    written = std::fwrite(head.data(), 1, head.size(), file);
    std::fflush(file);
    return true;
}

// Compresses one record. zlib must be called again as long as it fills the whole chunk, since more
// output may be waiting; a chunk with room left means it is done. Z_BUF_ERROR does not break the
// loop, because here it only says that nothing was left to write.
void ReplayWriter::Deflate(const std::vector<uint8_t>& record, int flush)
{
    if (!file || !zsOpen)
        return;
    zs.next_in = const_cast<Bytef*>(record.data());
    zs.avail_in = static_cast<uInt>(record.size());
    uint8_t chunk[8192];
    do
    {
        zs.next_out = chunk;
        zs.avail_out = sizeof(chunk);
        if (deflate(&zs, flush) == Z_STREAM_ERROR)
            break;
        size_t n = sizeof(chunk) - zs.avail_out;
        if (n > 0)
            written += std::fwrite(chunk, 1, n, file);
    } while (zs.avail_out == 0);
    if (flush != Z_NO_FLUSH)
        std::fflush(file);
}

void ReplayWriter::WriteStep(const ReplayStep& step)
{
    // Z_SYNC_FLUSH brings out all pending output up to a byte boundary, so everything up to this
    // update can be inflated even if the program stops now. lastClock may change only after
    // encoding, which needs the previous value.
    Deflate(EncodeStep(step, lastClock), Z_SYNC_FLUSH);
    lastClock = step.clock;
    ++steps;
}

void ReplayWriter::WriteRoundEnd(const ReplayRoundEnd& round)
{
    // Leaves steps and lastClock alone: the end record counts updates only, and the next step's
    // difference still starts from the last update.
    Deflate(EncodeRoundEnd(round), Z_SYNC_FLUSH);
}

void ReplayWriter::Finish()
{
    if (!file)
        return;
    std::vector<uint8_t> end{kTagEnd};
    PutVar(end, steps);
    // Z_FINISH writes the stream's end, which Inflate reports as ended. After Close the file
    // pointer is null, so a second Finish does nothing.
    Deflate(end, Z_FINISH);
    Close();
}

void ReplayWriter::Close()
{
    // Without Finish the stream just stops after its last flushed block, as after a crash.
    if (zsOpen)
    {
        deflateEnd(&zs);
        zsOpen = false;
    }
    if (file)
        std::fclose(file);
    file = nullptr;
}
