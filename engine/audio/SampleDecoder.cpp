/*
 * Checks WAV images and decodes Ogg Vorbis into 16-bit samples, refusing input that breaks the
 * size or format limits. The WAV side walks the chunk list without decoding anything. The Ogg side
 * has two entries, a file and a block of memory, which differ only in how the stream is opened;
 * both then hand it to DecodeOpened, which reads it to the end and clears it on every path.
 */
#include "engine/audio/SampleDecoder.h"

#include "core/Log.h"
#include "engine/render/SpanReader.h"

#include <cstdio>
#include <cstring>
#include <vorbis/vorbisfile.h>

namespace Vantor
{
namespace detail
{
namespace
{
uint16_t ReadU16(const uint8_t* p)
{
    // Built byte by byte, so neither the alignment of p nor the host's byte order matters.
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t ReadU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
} // namespace

bool CheckWavFormat(const uint8_t* fmt, uint32_t length)
{
    // The fields read below end at byte 16; a longer chunk is accepted and its extra bytes are
    // ignored.
    if (length < 16)
        return false;
    const uint16_t tag = ReadU16(fmt);
    const uint16_t channels = ReadU16(fmt + 2);
    const uint32_t rate = ReadU32(fmt + 4);
    const uint16_t blockAlign = ReadU16(fmt + 12);
    const uint16_t bits = ReadU16(fmt + 14);
    // What the WAV reader decodes into mono or stereo buffers: PCM of 8 or 16 bits and mu-law.
    const bool pcm = tag == 1 && (bits == 8 || bits == 16);
    const bool muLaw = tag == 7 && bits == 8;
    if (!(pcm || muLaw) || channels < 1 || channels > 2)
        return false;
    if (rate < 1 || rate > kMaxWavRate)
        return false;
    // For example, 16-bit stereo needs 2 * 16 / 8 = 4 bytes a frame, and 8-bit mono needs 1.
    return blockAlign == channels * bits / 8;
}

bool CheckWavImage(const uint8_t* data, size_t size)
{
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return false;
    size_t pos = 12;
    bool format = false;
    // pos never passes size, so this unsigned subtraction cannot wrap; fewer than 8 bytes left
    // cannot hold another chunk header.
    while (size - pos >= 8)
    {
        uint32_t length = ReadU32(data + pos + 4);
        bool isData = std::memcmp(data + pos, "data", 4) == 0;
        bool isFormat = std::memcmp(data + pos, "fmt ", 4) == 0;
        pos += 8;
        // Compared with what is left rather than as pos + length, which could overflow where
        // size_t is 32 bits.
        if (length > size - pos)
            return false;
        if (isFormat)
        {
            // The reader divides by the frame size it computes from these fields.
            if (!CheckWavFormat(data + pos, length))
                return false;
            format = true;
        }
        pos += length;
        // The walk ends at the first "data" chunk, so a "fmt " chunk after it does not count and
        // trailing bytes go unchecked.
        if (isData)
            return format;
        // Chunks are padded to even lengths; the WAV reader skips the pad byte too.
        if ((length & 1) != 0)
        {
            if (pos >= size)
                return false;
            ++pos;
        }
    }
    // No sample data at all.
    return false;
}

WavCheck CheckWavFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FileRead read = ReadFileLimited(path, bytes, kMaxSampleBytes);
    if (read == FileRead::CannotOpen)
        return WavCheck::CannotOpen;
    // Any read result other than CannotOpen and Ok ends up as Corrupt, and the image is checked
    // only after a complete read.
    return read == FileRead::Ok && CheckWavImage(bytes.data(), bytes.size()) ? WavCheck::Ok
                                                                             : WavCheck::Corrupt;
}

namespace
{
// Decodes an opened stream completely and clears it; the caller's file goes with it.
bool DecodeOpened(OggVorbis_File& vf, const std::string& name, DecodedSamples& out, size_t maxBytes)
{
    vorbis_info* info = ov_info(&vf, -1);
    if (!info || info->channels < 1 || info->channels > 2)
    {
        // Only mono and stereo buffers exist; more channels would be played as garbled stereo.
        ov_clear(&vf);
        WriteLog("Error decoding file");
        return false;
    }
    // Set before any samples are decoded, so both fields stay filled in when a later read fails.
    out.stereo = info->channels != 1;
    out.frequency = static_cast<int>(info->rate);

    char scratch[32768];
    int bitstream = 0;
    for (;;)
    {
        // The arguments 0, 2, 1 ask for little-endian, 2-byte, signed samples, the layout
        // DecodedSamples promises. One call may return far less than the buffer holds, hence the
        // loop until 0.
        long got = ov_read(&vf, scratch, sizeof(scratch), 0, 2, 1, &bitstream);
        if (got == 0)
            break;
        // A negative result also covers a gap in the data; it fails the whole sound instead of
        // being skipped.
        if (got < 0)
        {
            ov_clear(&vf);
            WriteLog("Error decoding file");
            out.data.clear();
            return false;
        }
        // Tested before the append, so out.data never grows past maxBytes; exactly maxBytes is
        // still accepted.
        if (out.data.size() + static_cast<size_t>(got) > maxBytes)
        {
            ov_clear(&vf);
            WriteLog("Sound too long, more than %zu bytes: %s\n", maxBytes, name.c_str());
            out.data.clear();
            out.data.shrink_to_fit();
            return false;
        }
        out.data.insert(out.data.end(), scratch, scratch + got);
    }
    ov_clear(&vf);
    return true;
}

struct MemoryStream
{
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t at = 0;
};

size_t ReadMemory(void* into, size_t size, size_t count, void* source)
{
    MemoryStream& m = *static_cast<MemoryStream*>(source);
    size_t want = size == 0 ? 0 : count;
    // Counts whole items, as fread does: with 10 bytes left and a size of 4, at most 2 items are
    // copied and at moves by 8.
    size_t left = (m.size - m.at) / (size == 0 ? 1 : size);
    size_t n = want < left ? want : left;
    std::memcpy(into, m.data + m.at, n * size);
    m.at += n * size;
    return n;
}

int SeekMemory(void* source, ogg_int64_t offset, int whence)
{
    MemoryStream& m = *static_cast<MemoryStream*>(source);
    ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? ogg_int64_t(m.at) : ogg_int64_t(m.size);
    ogg_int64_t to = base + offset;
    // The end itself is a valid position, from which reads return 0; a refused seek leaves at
    // unchanged.
    if (to < 0 || to > ogg_int64_t(m.size))
        return -1;
    m.at = size_t(to);
    return 0;
}

long TellMemory(void* source)
{
    return long(static_cast<MemoryStream*>(source)->at);
}
} // namespace

bool DecodeOggFile(const std::string& path, DecodedSamples& out, size_t maxBytes)
{
    out = DecodedSamples();
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    OggVorbis_File vf;
    if (ov_open(file, &vf, nullptr, 0) != 0)
    {
        // ov_open takes the file only when it succeeds.
        std::fclose(file);
        return false;
    }
    return DecodeOpened(vf, path, out, maxBytes);
}

bool DecodeOggImage(const uint8_t* data, size_t size, DecodedSamples& out, size_t maxBytes)
{
    out = DecodedSamples();
    MemoryStream stream{data, size, 0};
    // There is no close callback because the caller owns the bytes. The stream lives on this stack
    // frame, which is long enough since DecodeOpened clears vf before it returns.
    ov_callbacks callbacks = {ReadMemory, SeekMemory, nullptr, TellMemory};
    OggVorbis_File vf;
    if (ov_open_callbacks(&stream, &vf, nullptr, 0, callbacks) != 0)
        return false;
    return DecodeOpened(vf, "(memory)", out, maxBytes);
}
} // namespace detail
} // namespace Vantor
