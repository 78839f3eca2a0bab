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
uint32_t ReadU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
} // namespace

bool CheckWavImage(const uint8_t* data, size_t size)
{
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return false;
    size_t pos = 12;
    while (size - pos >= 8)
    {
        uint32_t length = ReadU32(data + pos + 4);
        bool isData = std::memcmp(data + pos, "data", 4) == 0;
        pos += 8;
        if (length > size - pos)
            return false;
        pos += length;
        if (isData)
            return true;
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
    return read == FileRead::Ok && CheckWavImage(bytes.data(), bytes.size()) ? WavCheck::Ok
                                                                             : WavCheck::Corrupt;
}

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
    vorbis_info* info = ov_info(&vf, -1);
    if (!info || info->channels < 1 || info->channels > 2)
    {
        // Only mono and stereo buffers exist; more channels would be played as garbled stereo.
        ov_clear(&vf);
        WriteLog("Error decoding file");
        return false;
    }
    out.stereo = info->channels != 1;
    out.frequency = static_cast<int>(info->rate);

    char scratch[32768];
    int bitstream = 0;
    for (;;)
    {
        long got = ov_read(&vf, scratch, sizeof(scratch), 0, 2, 1, &bitstream);
        if (got == 0)
            break;
        if (got < 0)
        {
            ov_clear(&vf);
            WriteLog("Error decoding file");
            out.data.clear();
            return false;
        }
        if (out.data.size() + static_cast<size_t>(got) > maxBytes)
        {
            ov_clear(&vf);
            WriteLog("Sound too long, more than %zu bytes: %s\n", maxBytes, path.c_str());
            out.data.clear();
            out.data.shrink_to_fit();
            return false;
        }
        out.data.insert(out.data.end(), scratch, scratch + got);
    }
    ov_clear(&vf);
    return true;
}
} // namespace detail
} // namespace Vantor
