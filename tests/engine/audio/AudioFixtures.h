#pragma once
// Sample files the audio tests write for themselves: PCM WAV images and Ogg Vorbis streams.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>
#include <vorbis/vorbisenc.h>

namespace audiotest
{
inline void Put16(std::vector<uint8_t>& b, uint16_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    Put16(b, static_cast<uint16_t>(v));
    Put16(b, static_cast<uint16_t>(v >> 16));
}

// A 16-bit PCM WAV image of the given interleaved samples.
inline std::vector<uint8_t> WavImage(const std::vector<int16_t>& samples, int channels, int rate)
{
    std::vector<uint8_t> b;
    uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    Put32(b, 36 + dataBytes);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(b, 16);
    Put16(b, 1);
    Put16(b, static_cast<uint16_t>(channels));
    Put32(b, static_cast<uint32_t>(rate));
    Put32(b, static_cast<uint32_t>(rate * channels * 2));
    Put16(b, static_cast<uint16_t>(channels * 2));
    Put16(b, 16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    Put32(b, dataBytes);
    for (int16_t s : samples)
        Put16(b, static_cast<uint16_t>(s));
    return b;
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

inline std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    int c;
    while ((c = std::fgetc(f)) != EOF)
        bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return bytes;
}

// OpenAL Soft reads its configuration once, on first use: point it at the wave-file backend
// before any test opens a device. Every device open truncates the output file, and CTest runs
// the cases as parallel processes, so each process works in a folder of its own.
struct WaveBackend
{
    WaveBackend()
    {
        home = std::filesystem::current_path();
        dir = home / ("proc-" + std::to_string(getpid()));
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        std::filesystem::current_path(dir, ec);
        output = (dir / "mix.wav").string();
        std::string conf = (dir / "alsoft.conf").string();
        // The limiter off: what is measured is the game's own mix.
        std::string text =
            "[general]\ndrivers = wave\noutput-limiter = false\n[wave]\nfile = " + output + "\n";
        WriteFile(conf, std::vector<uint8_t>(text.begin(), text.end()));
        setenv("ALSOFT_CONF", conf.c_str(), 1);
        setenv("ALSOFT_DRIVERS", "wave", 1);
    }
    ~WaveBackend()
    {
        std::error_code ec;
        std::filesystem::current_path(home, ec);
        std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path home;
    std::filesystem::path dir;
    std::string output;
};
// A sine tone of `frames` frames at `rate`, all channels alike.
inline std::vector<int16_t> Tone(int frames, int channels, int rate, float hz = 440.0f)
{
    std::vector<int16_t> s;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s.push_back(static_cast<int16_t>(12000.0 * std::sin(6.2831853 * hz * i / rate)));
    return s;
}

// Loud noise with a falling envelope, the way an explosion sounds.
inline std::vector<int16_t> Blast(int frames, unsigned seed = 12345)
{
    std::vector<int16_t> s;
    unsigned state = seed;
    for (int i = 0; i < frames; ++i)
    {
        state = state * 1103515245u + 12345u;
        float noise = static_cast<float>((state >> 16) & 0x7fff) / 16384.0f - 1.0f;
        float env = 1.0f - static_cast<float>(i) / static_cast<float>(frames);
        s.push_back(static_cast<int16_t>(noise * env * 30000.0f));
    }
    return s;
}

// A steady level with a short smooth rise: cutting it anywhere but at silence is a step.
inline std::vector<int16_t> Hold(int frames, int rate, int16_t level)
{
    std::vector<int16_t> s;
    const int rise = rate / 100;
    for (int i = 0; i < frames; ++i)
    {
        double k = i < rise ? 0.5 - 0.5 * std::cos(3.14159265 * i / rise) : 1.0;
        s.push_back(static_cast<int16_t>(level * k));
    }
    return s;
}

// The samples of a WAV file as floats in [-1, 1], channels interleaved: 16-bit PCM or 32-bit
// float, plain or extensible, the forms OpenAL Soft's wave output writes.
inline std::vector<float> WavSamples(const std::vector<uint8_t>& b, int* channels = nullptr)
{
    std::vector<float> out;
    auto u16 = [&](size_t at) { return uint16_t(b[at] | b[at + 1] << 8); };
    auto u32 = [&](size_t at) { return uint32_t(u16(at) | uint32_t(u16(at + 2)) << 16); };
    if (b.size() < 12)
        return out;
    int tag = 0, bits = 0;
    for (size_t pos = 12; pos + 8 <= b.size();)
    {
        uint32_t size = u32(pos + 4);
        size_t body = pos + 8;
        size_t end = size > b.size() - body ? b.size() : body + size;
        if (b[pos] == 'f' && b[pos + 1] == 'm' && end - body >= 16)
        {
            tag = u16(body);
            if (channels)
                *channels = u16(body + 2);
            bits = u16(body + 14);
            if (tag == 0xFFFE && end - body >= 26)
                tag = u16(body + 24);
        }
        else if (b[pos] == 'd' && b[pos + 1] == 'a')
        {
            for (size_t i = body; i + (bits / 8) <= end; i += bits / 8)
            {
                if (tag == 3 && bits == 32)
                {
                    uint32_t v = u32(i);
                    float f;
                    std::memcpy(&f, &v, 4);
                    out.push_back(f);
                }
                else if (tag == 1 && bits == 16)
                    out.push_back(int16_t(u16(i)) / 32768.0f);
                else
                    return out;
            }
            return out;
        }
        pos = body + size + (size & 1);
    }
    return out;
}

// An Ogg Vorbis stream of `frames` frames of a tone.
inline std::vector<uint8_t> OggImage(int frames, int channels, int rate)
{
    std::vector<uint8_t> out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, 0.2f) != 0)
        return out;
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 7);
    ogg_packet header, comm, code;
    vorbis_analysis_headerout(&vd, &vc, &header, &comm, &code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comm);
    ogg_stream_packetin(&os, &code);
    ogg_page og;
    auto emit = [&out](const ogg_page& page)
    {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    while (ogg_stream_flush(&os, &og) != 0)
        emit(og);

    auto drain = [&]()
    {
        while (vorbis_analysis_blockout(&vd, &vb) == 1)
        {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op))
            {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og) != 0)
                    emit(og);
            }
        }
    };
    std::vector<int16_t> pcm = Tone(frames, channels, rate);
    const int chunk = 1024;
    for (int done = 0; done < frames; done += chunk)
    {
        int n = frames - done < chunk ? frames - done : chunk;
        float** buffer = vorbis_analysis_buffer(&vd, n);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                buffer[c][i] = pcm[(done + i) * channels + c] / 32768.0f;
        vorbis_analysis_wrote(&vd, n);
        drain();
    }
    // End of stream.
    vorbis_analysis_wrote(&vd, 0);
    drain();
    while (ogg_stream_flush(&os, &og) != 0)
        emit(og);
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}
} // namespace audiotest
