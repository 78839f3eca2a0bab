#pragma once
// Internal to engine/audio: the checks and decoders behind SoundSystem::GetBuffer. Kept apart from
// the OpenAL calls so that tests can drive them with small files of their own.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Vantor
{
namespace detail
{
// Largest sample block any one sound file may decode to. Game sounds are a few seconds long;
// anything past this is a broken or hostile file, not a sound effect.
constexpr size_t kMaxSampleBytes = 64u * 1024u * 1024u;

// Highest sample rate a WAV file may state.
constexpr uint32_t kMaxWavRate = 384000;

// True when the bytes are a RIFF/WAVE image whose chunks all fit inside it, up to and including
// the "data" chunk, with a "fmt " chunk before it that the WAV reader can decode: PCM of 8 or
// 16 bits or 8-bit mu-law, one or two channels, a rate of 1 to kMaxWavRate and a block size that
// matches. The WAV reader allocates each chunk's stated length before reading it and divides by
// the frame size it computes from the format, so lying lengths and formats must be caught here.
bool CheckWavImage(const uint8_t* data, size_t size);

enum class WavCheck
{
    Ok,
    CannotOpen,
    Corrupt, // also a file larger than kMaxSampleBytes
};

// Reads the file (at most kMaxSampleBytes) and checks it with CheckWavImage.
WavCheck CheckWavFile(const std::string& path);

struct DecodedSamples
{
    bool stereo = false;
    int frequency = 0;
    std::vector<char> data; // 16-bit signed little-endian, interleaved
};

// Decodes an Ogg Vorbis file completely. False with out.data empty when the file cannot be
// opened or is not Ogg Vorbis (nothing logged), or when decoding fails or would pass maxBytes
// (logged). The format and rate are filled in as soon as the stream header has been read.
bool DecodeOggFile(const std::string& path, DecodedSamples& out, size_t maxBytes = kMaxSampleBytes);
// The same decoder over bytes in memory (the file's image), for tests and fuzzing.
bool DecodeOggImage(const uint8_t* data, size_t size, DecodedSamples& out, size_t maxBytes = kMaxSampleBytes);
} // namespace detail
} // namespace Vantor
