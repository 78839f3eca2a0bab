// Recordings on disk: what the writer leaves (finished, or stopped as by a crash) reads back as
// written, and every kind of damaged, cut or oversized file is refused with its reason, never
// followed.
#include "game/replay/ReplayFile.h"

#include "../../support/TempFolder.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace
{
// The header encodes the same way on each call, which the tests rely on: its encoded length
// locates the first record byte, and single fields are spoiled on copies. With two levels,
// mapIndex 1 is the last valid index; the refusal test uses 2.
ReplayHeader SampleHeader()
{
    ReplayHeader h;
    h.version = ReplayGameVersion();
    h.mode = "Deathmatch";
    h.roundsPerMap = 2;
    h.timeLimit = 3;
    h.seed = 77;
    h.aiCanWin = true;
    h.levels = {"classic", "desert"};
    h.mapIndex = 1;
    h.startClock = 5000;
    h.players = {{0, 0, "Left Keyboard", true, true}, {1, 2, "AI", false, false}};
    return h;
}

ReplayStep SampleStep(uint32_t i)
{
    ReplayStep s;
    // The extra millisecond on every third step makes the gaps uneven: 5001, 5033, 5066, 5100
    // gives 32, 33 and 34, so a reader that assumed a fixed step would fail the comparison.
    s.clock = 5000 + 33 * i + (i % 3 == 0 ? 1 : 0);
    s.timeUp = i == 9;
    if (i == 4)
        s.flows = {{kPhaseMenu, kFlowNextRound}, {kPhasePlay, kFlowPause}};
    // Each entry's bits fit its count: i & 31 needs at most 5, and 0x1555555 has its top bit at
    // position 24, so it fills all 25 even after the xor with a small i.
    s.answers = {{0, 5, i & 31u}, {1, 25, 0x1555555u ^ i}};
    // One message without bytes and one with five, so that a zero length and a real payload are
    // both read back from the same step.
    if (i == 6)
        s.messages = {{kEventClientAdded, 2, {}}, {kEventPayload, 1, {1, 2, 3, 4, 5}}};
    return s;
}

// Gives an empty vector when the file can't be opened, so a failed recording shows up as a refused
// replay in the caller.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb"))
    {
        // An int, not a char: a 0xFF byte in the compressed data must stay distinct from EOF, or
        // the copy would stop there.
        int c;
        while ((c = std::fgetc(f)) != EOF)
            bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    return bytes;
}

// A recording of ten steps and one round's end, finished or not.
std::vector<uint8_t> Recording(const TempFolder& folder, bool finish)
{
    std::string path = folder.Path() + (finish ? "done.replay" : "cut.replay");
    ReplayWriter w;
    EXPECT_TRUE(w.Open(path, SampleHeader()));
    for (uint32_t i = 0; i < 10; ++i)
    {
        // The round's end goes between the eighth and ninth step records, so the reader has to
        // collect rounds and steps separately from one mixed stream. Its number is 1 because a
        // first round numbered 2 is refused as out of order.
        if (i == 8)
            w.WriteRoundEnd({1, 9, {1, 2, 3, 4}});
        w.WriteStep(SampleStep(i));
    }
    if (finish)
        w.Finish();
    else
    {
        // What a process that dies leaves: the flushed bytes, no end.
        std::vector<uint8_t> bytes = ReadAll(path);
        // The bytes are taken while w is still alive, so nothing its destructor may do can reach
        // the result.
        return bytes;
    }
    return ReadAll(path);
}

// A file of the right shape around a hand-made header and body.
std::vector<uint8_t> Assemble(const std::vector<uint8_t>& header, const std::vector<uint8_t>& body,
                              bool compress = true)
{
    // Twelve bytes come before the header: the four letters, the format at offset 4 and the
    // header's length at offset 8, both numbers with the low byte first. The header follows
    // uncompressed; only the records after it are packed. The damage cases below index into these
    // offsets.
    std::vector<uint8_t> out = {'Z', 'R', 'P', 'L'};
    PutU32(out, kReplayFormat);
    PutU32(out, static_cast<uint32_t>(header.size()));
    out.insert(out.end(), header.begin(), header.end());
    if (!compress)
    {
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
    // n starts as the worst-case capacity and compress2 replaces it with the real packed size, so
    // only the first n bytes of z belong in the file.
    uLongf n = compressBound(body.size());
    std::vector<uint8_t> z(n);
    compress2(z.data(), &n, body.data(), body.size(), 6);
    out.insert(out.end(), z.begin(), z.begin() + static_cast<long>(n));
    return out;
}

// Joins encoded records into one unpacked stream. Each entry must be a single record with at least
// its kind byte, since the first byte decides whether it counts as a step.
std::vector<uint8_t> Body(std::initializer_list<std::vector<uint8_t>> records, bool end = true)
{
    std::vector<uint8_t> b;
    uint32_t steps = 0;
    for (const auto& r : records)
    {
        b.insert(b.end(), r.begin(), r.end());
        steps += r[0] == 1;
    }
    // The end record is kind 3 followed by the number of steps. Passing false leaves it off, for
    // cases that need a missing or wrong end.
    if (end)
    {
        b.push_back(3);
        PutVar(b, steps);
    }
    return b;
}
} // namespace

TEST(ReplayFile, WhatIsWrittenReadsBackWhetherFinishedOrCutOff)
{
    TempFolder folder("replay");
    ASSERT_TRUE(folder.Ok());
    for (bool finish : {true, false})
    {
        SCOPED_TRACE(finish ? "finished" : "stopped without its end");
        std::vector<uint8_t> bytes = Recording(folder, finish);
        Replay r;
        std::string error;
        ASSERT_TRUE(ReadReplay(bytes.data(), bytes.size(), r, error)) << error;
        EXPECT_EQ(r.complete, finish);
        EXPECT_EQ(r.header.version, ReplayGameVersion());
        EXPECT_EQ(r.header.levels, (std::vector<std::string>{"classic", "desert"}));
        EXPECT_EQ(r.header.mapIndex, 1);
        EXPECT_EQ(r.header.seed, 77u);
        ASSERT_EQ(r.header.players.size(), 2u);
        EXPECT_EQ(r.header.players[1].control, "AI");
        EXPECT_TRUE(r.header.players[0].localInput);
        ASSERT_EQ(r.steps.size(), 10u);
        for (uint32_t i = 0; i < 10; ++i)
        {
            const ReplayStep want = SampleStep(i);
            const ReplayStep& got = r.steps[i];
            EXPECT_EQ(got.clock, want.clock) << i;
            EXPECT_EQ(got.timeUp, want.timeUp) << i;
            EXPECT_EQ(got.flows, want.flows) << i;
            // Fatal checks on the sizes, because the lines after them index into the vectors.
            ASSERT_EQ(got.answers.size(), 2u);
            EXPECT_EQ(got.answers[1].count, 25u);
            EXPECT_EQ(got.answers[1].bits, want.answers[1].bits) << i;
            ASSERT_EQ(got.messages.size(), want.messages.size());
            if (!want.messages.empty())
            {
                EXPECT_EQ(got.messages[1].bytes, want.messages[1].bytes);
                EXPECT_EQ(got.messages[0].kind, kEventClientAdded);
            }
        }
        ASSERT_EQ(r.rounds.size(), 1u);
        EXPECT_EQ(r.rounds[0].step, 9u);
        EXPECT_EQ(r.rounds[0].digest[3], 4u);
    }

    // Cut anywhere after the header, a recording keeps the updates before the cut: the reader
    // never refuses it and never yields more of it than a longer piece does.
    std::vector<uint8_t> bytes = Recording(folder, false);
    // The 12 fixed bytes plus the encoded header: the shortest piece that must still be accepted,
    // with no steps in it.
    const size_t headerEnd = 12 + EncodeHeader(SampleHeader()).size();
    size_t previous = 0;
    // Both ends are included, so the last pass reads the whole unfinished file. Even that is not
    // complete, since no end record was written, but it must yield all ten steps.
    for (size_t size = headerEnd; size <= bytes.size(); ++size)
    {
        Replay r;
        std::string error;
        ASSERT_TRUE(ReadReplay(bytes.data(), size, r, error)) << size << ": " << error;
        EXPECT_FALSE(r.complete);
        EXPECT_GE(r.steps.size(), previous) << size;
        previous = r.steps.size();
        if (size == headerEnd)
        {
            EXPECT_TRUE(r.steps.empty());
        }
    }
    EXPECT_EQ(previous, 10u);
}

TEST(ReplayFile, DamagedCutAndOversizedFilesAreRefusedWithTheirReason)
{
    TempFolder folder("replay");
    ASSERT_TRUE(folder.Ok());
    const std::vector<uint8_t> good = Recording(folder, true);
    const std::vector<uint8_t> header = EncodeHeader(SampleHeader());
    // 5000 is the sample header's startClock, so step 0, at 5001, is encoded as it would be at the
    // start of a recording.
    auto step = [](ReplayStep s) { return EncodeStep(s, 5000); };
    // The body is a valid empty one, so the changed header field is the only thing left to refuse.
    auto withHeader = [&](std::function<void(ReplayHeader&)> change)
    {
        ReplayHeader h = SampleHeader();
        change(h);
        return Assemble(EncodeHeader(h), Body({}));
    };
    std::vector<uint8_t> longString = header;
    // The version's length claims 300 bytes.
    longString[0] = 0xAC;
    // Lengths are stored seven bits at a time, low group first: 0xAC gives 44 with more to follow,
    // and 0x02 adds 2 * 128, making 300.
    longString.insert(longString.begin() + 1, 0x02);
    std::vector<uint8_t> manyPlayers;
    {
        ReplayHeader h = SampleHeader();
        h.players.clear();
        manyPlayers = EncodeHeader(h);
        // The player count is the header's last byte (0): claim a thousand.
        manyPlayers.back() = 0xE8;
        // The same encoding: 0xE8 gives 104 and 0x07 adds 7 * 128, making 1000, with no player
        // data behind it.
        manyPlayers.push_back(0x07);
    }
    std::vector<uint8_t> flipped = good;
    // Xor with a nonzero value changes each of these twenty bytes for certain. The file must be at
    // least 40 bytes long, or the unsigned subtraction would wrap.
    for (size_t i = good.size() - 40; i < good.size() - 20; ++i)
        flipped[i] ^= 0x5A;
    std::vector<uint8_t> tooManyAnswers;
    {
        // A step with no flags and one answer entry: figure 0 with 65 answers. The nine 0xFF bytes
        // added next are enough for 65 bits, so the count itself must be the reason and not a
        // record cut short.
        tooManyAnswers = {1, 0, 0, 1, 0, 65};
        tooManyAnswers.resize(tooManyAnswers.size() + 9, 0xFF);
    }
    std::vector<uint8_t> hugeMessage = {1, 0, 4, 0, 1};
    PutU32(hugeMessage, kEventPayload);
    PutU32(hugeMessage, 2);
    // Claims 1048576 bytes and supplies none: the length has to be refused against the limit
    // before the missing bytes matter.
    PutVar(hugeMessage, 1u << 20);
    // Zeros pack very small, so the file itself stays modest and only the unpacked size passes the
    // limit.
    std::vector<uint8_t> zeros(ReplayLimits::kBodyBytes + 1024, 0);

    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        // A fragment looked up inside the error text, so the rest of the wording may change
        // freely.
        const char* reason;
    };
    std::vector<Case> cases = {
        {"empty", {}, "not a Zarnok replay"},
        {"another kind of file", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0}, "not a Zarnok replay"},
        {"another format",
         [&]
         {
             auto b = good;
             b[4] = 9;
             return b;
         }(),
         "format 9"},
        {"header longer than the file",
         [&]
         {
             // Sets the two low bytes of the header's length, claiming at least 65535 bytes, far
             // more than the file holds.
             auto b = good;
             b[8] = 0xFF;
             b[9] = 0xFF;
             return b;
         }(),
         "header is cut short or too long"},
        {"header beyond its limit",
         [&]
         {
             auto b = good;
             b[10] = 0x10;
             return b;
         }(),
         "header is cut short or too long"},
        {"a string beyond its limit", Assemble(longString, Body({})), "beyond its limit"},
        {"a thousand players", Assemble(manyPlayers, Body({})), "beyond its limit"},
        {"bytes after the header's fields",
         [&]
         {
             // Assemble counts the extra byte in the header's length, so it lies inside the header
             // but after its last field.
             auto h = header;
             h.push_back(0);
             return Assemble(h, Body({}));
         }(),
         "bytes left over"},
        {"a level outside the rotation", withHeader([](ReplayHeader& h) { h.mapIndex = 2; }), "level index"},
        {"no level", withHeader([](ReplayHeader& h) { h.levels.clear(); }), "no level"},
        {"an unknown role", withHeader([](ReplayHeader& h) { h.role = 7; }), "unknown network role"},
        {"a negative time limit", withHeader([](ReplayHeader& h) { h.timeLimit = -1; }), "out of range"},
        {"damaged compressed records", flipped, "damaged"},
        {"records not compressed", Assemble(header, Body({step(SampleStep(0))}), false), "damaged"},
        {"an unknown record", Assemble(header, Body({{9, 1, 2}})), "an unknown record"},
        {"unknown step flags", Assemble(header, Body({{1, 0, 0x80, 0}})), "unknown step flags"},
        {"an unknown match-flow call", Assemble(header, Body({{1, 0, 2, 1, 0, 9, 0}})), "unknown match-flow"},
        {"more answers than a figure can give", Assemble(header, Body({tooManyAnswers})), "beyond its limit"},
        {"a message beyond its limit", Assemble(header, Body({hugeMessage})), "beyond its limit"},
        {"an unknown network event",
         Assemble(header,
                  [&]
                  {
                      // Flag 4 announces messages: no answers, then one message with event number
                      // 7 and an empty payload, so the event is all that is wrong.
                      std::vector<uint8_t> b = {1, 0, 4, 0, 1};
                      PutU32(b, 7);
                      PutU32(b, 0);
                      b.push_back(0);
                      return Body({b});
                  }()),
         "unknown network event"},
        {"an end that counts other steps",
         Assemble(header,
                  [&]
                  {
                      // Built without its end so that a false one can follow, claiming 5 steps
                      // where there is 1.
                      auto b = Body({step(SampleStep(0))}, false);
                      b.push_back(3);
                      b.push_back(5);
                      return b;
                  }()),
         "counts other steps"},
        {"records after the end",
         Assemble(header,
                  [&]
                  {
                      auto b = Body({});
                      auto s = step(SampleStep(0));
                      b.insert(b.end(), s.begin(), s.end());
                      return b;
                  }()),
         "records after the end"},
        {"a round's end out of order", Assemble(header, Body({EncodeRoundEnd({2, 0, {}})})), "out of order"},
        {"a finished stream without its end", Assemble(header, Body({step(SampleStep(0))}, false)),
         "without their end record"},
        {"records that unpack beyond the limit", Assemble(header, zeros), "unpack to more than"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Fresh for each case, so a message left by an earlier one can't satisfy the check.
        Replay r;
        std::string error;
        EXPECT_FALSE(ReadReplay(c.bytes.data(), c.bytes.size(), r, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }

    // A file larger than any recording is refused before it is read.
    std::string big = folder.Path() + "big.replay";
    ASSERT_TRUE(folder.Write("big.replay", "ZRPL"));
    // Grows the file to one byte past the limit without writing the data. The right opening
    // letters stay in place, so size is the reason expected.
    ASSERT_EQ(truncate(big.c_str(), static_cast<off_t>(ReplayLimits::kFileBytes) + 1), 0);
    Replay r;
    std::string error;
    EXPECT_FALSE(ReadReplayFile(big, r, error));
    EXPECT_NE(error.find("larger than"), std::string::npos) << error;
    EXPECT_FALSE(ReadReplayFile(folder.Path() + "missing.replay", r, error));
    EXPECT_FALSE(ReadReplayFile(folder.Path(), r, error));
}
