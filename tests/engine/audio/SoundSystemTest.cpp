#include "engine/audio/SoundSystem.h"

#include "core/Log.h"
#include "engine/audio/SampleDecoder.h"
#include "engine/audio/Sound.h"
#include "tests/engine/audio/AudioFixtures.h"
#include "tests/support/LogCapture.h"

#include <AL/al.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Vantor;
using namespace audiotest;

namespace
{
const WaveBackend& Backend()
{
    static WaveBackend backend;
    return backend;
}
const WaveBackend& backendBeforeMain = Backend();

constexpr int kRate = 22050;

void WriteFixtures()
{
    mkdir("data", 0755);
    WriteFile("data/long.wav", WavImage(Tone(kRate * 2, 1, kRate), 1, kRate));
    WriteFile("data/short.wav", WavImage(Tone(kRate / 50, 1, kRate), 1, kRate));
    WriteFile("data/blast.wav", WavImage(Blast(kRate / 8), 1, kRate));
    WriteFile("data/hold.wav", WavImage(Hold(kRate, kRate, 26000), 1, kRate));
    WriteFile("data/silent.wav", WavImage(std::vector<int16_t>(kRate * 2, 0), 1, kRate));
    std::vector<uint8_t> wav = WavImage(Tone(1000, 1, kRate), 1, kRate);
    WriteFile("data/truncated.wav", std::vector<uint8_t>(wav.begin(), wav.begin() + 30));
    std::vector<uint8_t> lying = wav;
    lying[40] = 0xf0;
    lying[41] = lying[42] = 0xff;
    lying[43] = 0x7f;
    WriteFile("data/lying.wav", lying);
    // An odd-length chunk before the format, with its pad byte: valid.
    std::vector<uint8_t> padded(wav.begin(), wav.begin() + 12);
    padded.insert(padded.end(), {'J', 'U', 'N', 'K', 3, 0, 0, 0, 'a', 'b', 'c', 0});
    padded.insert(padded.end(), wav.begin() + 12, wav.end());
    WriteFile("data/padded.wav", padded);
    WriteFile("data/notes.txt", wav);

    std::vector<uint8_t> mono = OggImage(kRate / 2, 1, kRate);
    WriteFile("data/mono.ogg", mono);
    WriteFile("data/MONO.OGG", mono);
    WriteFile("data/stereo.ogg", OggImage(44100 / 4, 2, 44100));
    // Cut inside the audio, after the headers.
    std::vector<uint8_t> longer = OggImage(kRate * 4, 1, kRate);
    WriteFile("data/cut.ogg", std::vector<uint8_t>(longer.begin(), longer.end() - 1500));
    WriteFile("data/garbage.ogg", wav);
}

class SoundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static bool written = false;
        if (!written)
            WriteFixtures();
        written = true;
        SetLogSink([this](const std::string& line) { log += line; });
        CreateSoundSystem();
        ASSERT_NE(GetSoundSystem(), nullptr);
        ASSERT_TRUE(GetSoundSystem()->HasDevice()) << log;
    }
    void TearDown() override
    {
        DestroySoundSystem();
        SetLogSink(nullptr);
    }

    // The wave backend mixes in real time; a short sample is done within a few hundred ms.
    static bool WaitUntilStopped(const Sound& sound)
    {
        for (int i = 0; i < 400 && sound.IsPlaying(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return !sound.IsPlaying();
    }

    static int InUse()
    {
        int n = 0;
        for (SoundSource* s : GetSoundSystem()->sources)
            n += s->inUse ? 1 : 0;
        return n;
    }

    std::string log;
};
} // namespace

TEST_F(SoundTest, PoolOfSixteenDropsTheSeventeenthSound)
{
    EXPECT_EQ(GetSoundSystem()->sources.count, 16);
    // The start-up lines: the device, then one status line per pooled source.
    ASSERT_EQ(log.rfind("OpenAL Initilised using: ", 0), 0u) << log;
    std::string pool;
    for (int i = 0; i < 16; ++i)
        pool += "new SoundSource\t[OK]\n";
    EXPECT_EQ(log.substr(log.find('\n') + 1), pool) << log;
    std::vector<Sound*> sounds;
    for (int i = 0; i < 17; ++i)
    {
        sounds.push_back(CreateSound("long.wav"));
        ASSERT_NE(sounds.back(), nullptr);
    }
    EXPECT_EQ(GetSoundSystem()->buffers.count, 1) << "one shared buffer for one path";
    for (Sound* s : sounds)
        s->Play();
    GetSoundSystem()->Update();
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(sounds[i]->IsPlaying()) << i;
    EXPECT_FALSE(sounds[16]->IsPlaying());
    EXPECT_EQ(sounds[16]->source, nullptr);
    for (Sound* s : sounds)
        DeleteSound(s);
    EXPECT_EQ(InUse(), 0);
}

TEST_F(SoundTest, ReplayUsesASecondSourceAndADeletedHandleLeavesItsSamplePlaying)
{
    Sound* a = CreateSound("long.wav");
    Sound* b = CreateSound("short.wav");
    ASSERT_TRUE(a && b);
    a->Play();
    SoundSource* first = a->source;
    a->Play();
    SoundSource* second = a->source;
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(InUse(), 2);

    DeleteSound(a);
    EXPECT_FALSE(second->inUse);
    EXPECT_TRUE(first->inUse) << "the earlier play returns to the pool on its own";
    ALint state = 0;
    alGetSourcei(second->source, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PLAYING) << "the sample keeps playing";

    // Idle sources come first: the orphaned sample is not cut while others are free.
    b->Play();
    ASSERT_NE(b->source, nullptr);
    EXPECT_NE(b->source, second);
    EXPECT_NE(b->source, first);
    EXPECT_TRUE(b->IsPlaying());
    alGetSourcei(second->source, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PLAYING);
    DeleteSound(b);
}

// With no idle source, a new sound takes the oldest orphaned one: it fades first and the new
// sound starts at the next Update. In the mix the steady level glides to silence instead of
// dropping in one sample (a click).
TEST_F(SoundTest, AnOrphanedSampleFadesBeforeItsSourceIsTaken)
{
    std::vector<Sound*> busy;
    for (int i = 0; i < 15; ++i)
    {
        busy.push_back(CreateSound("silent.wav"));
        busy.back()->Play();
    }
    Sound* held = CreateSound("hold.wav");
    Sound* next = CreateSound("silent.wav");
    ASSERT_TRUE(held && next);
    held->Play();
    SoundSource* orphan = held->source;
    ASSERT_NE(orphan, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    DeleteSound(held);

    next->Play();
    EXPECT_EQ(next->source, nullptr) << "waits for the fade";
    ALint state = 0;
    alGetSourcei(orphan->source, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PLAYING);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    GetSoundSystem()->Update();
    ASSERT_EQ(next->source, orphan);
    EXPECT_TRUE(next->IsPlaying());
    ALint attached = 0;
    alGetSourcei(orphan->source, AL_BUFFER, &attached);
    EXPECT_EQ(static_cast<ALuint>(attached), next->buffer->buffer);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    // A handle destroyed while it waits is forgotten: the source goes back to the pool.
    Sound* waiting = CreateSound("silent.wav");
    Sound* orphan2 = CreateSound("hold.wav");
    DeleteSound(next);
    orphan2->Play(); // the idle source next left behind
    DeleteSound(orphan2);
    waiting->Play();
    DeleteSound(waiting);
    GetSoundSystem()->Update();

    for (Sound* s : busy)
        DeleteSound(s);
    DestroySoundSystem();
    std::vector<float> mix = WavSamples(ReadFile(Backend().output));
    ASSERT_GT(mix.size(), 1000u);
    float peak = 0, step = 0;
    for (size_t i = 0; i < mix.size(); ++i)
    {
        peak = std::max(peak, std::fabs(mix[i]));
        if (i >= 2)
            step = std::max(step, std::fabs(mix[i] - mix[i - 2])); // two channels interleaved
    }
    EXPECT_GT(peak, 0.1f) << "the steady level is heard";
    EXPECT_LT(step, 0.05f) << "peak " << peak;
}

TEST_F(SoundTest, UpdateHandsFinishedSourcesBack)
{
    Sound* a = CreateSound("short.wav");
    Sound* b = CreateSound("long.wav");
    ASSERT_TRUE(a && b);
    a->Play();
    SoundSource* used = a->source;
    GetSoundSystem()->Update();
    EXPECT_TRUE(used->inUse) << "still playing";
    ASSERT_TRUE(WaitUntilStopped(*a));
    GetSoundSystem()->Update();
    EXPECT_FALSE(used->inUse);

    // The stale handle neither reports nor frees the source once another sound has it.
    b->Play();
    ASSERT_EQ(b->source, used);
    EXPECT_FALSE(a->IsPlaying());
    DeleteSound(a);
    EXPECT_TRUE(used->inUse);
    EXPECT_TRUE(b->IsPlaying());
    DeleteSound(b);
}

TEST_F(SoundTest, HandlesOutlivingTheSystemAreSafeToUseAndDelete)
{
    Sound* s = CreateSound("long.wav");
    ASSERT_NE(s, nullptr);
    s->Play();
    ASSERT_TRUE(s->IsPlaying());
    // The shutdown order destroys the system before the actors that hold sounds.
    DestroySoundSystem();
    EXPECT_FALSE(s->IsPlaying());
    s->Play();
    // A later system does not take the old buffer for one of its own.
    CreateSoundSystem();
    s->Play();
    DeleteSound(s);
}

TEST_F(SoundTest, FilesAreLoadedByExtensionAndCheckedBeforeUse)
{
    struct Case
    {
        const char* name;
        bool loads;
        int hasSamples; // -1: either
        const char* logged;
    } cases[] = {
        {"long.wav", true, true, "Loading sound: data/long.wav\n"},
        {"padded.wav", true, true, nullptr},
        {"mono.ogg", true, true, nullptr},
        {"MONO.OGG", true, true, nullptr},
        {"notes.txt", false, false, "Unsupported file extension\n"},
        {"missing.wav", false, false, "Failed to load WAV: "},
        {"truncated.wav", false, false, "Failed to load WAV: "},
        {"lying.wav", false, false, "Failed to load WAV: "},
        // Ogg files that do not decode still give a handle; it plays silently.
        {"missing.ogg", true, false, nullptr},
        {"garbage.ogg", true, false, nullptr},
        {"cut.ogg", true, -1, nullptr},
    };
    for (const Case& c : cases)
    {
        log.clear();
        Sound* s = CreateSound(c.name);
        EXPECT_EQ(s != nullptr, c.loads) << c.name << "\n" << log;
        if (c.logged)
        {
            EXPECT_NE(log.find(c.logged), std::string::npos) << c.name << "\n" << log;
        }
        if (s)
        {
            if (c.hasSamples >= 0)
            {
                EXPECT_EQ(s->buffer->size > 0, c.hasSamples == 1) << c.name;
            }
            Sound* again = CreateSound(c.name);
            EXPECT_EQ(again->buffer, s->buffer) << c.name << ": cached by path";
            DeleteSound(again);
            s->Play();
            GetSoundSystem()->Update();
        }
        DeleteSound(s);
    }
}

TEST_F(SoundTest, OggGivesSixteenBitBuffersAtTheFilesRate)
{
    struct Case
    {
        const char* name;
        int channels;
        int rate;
    } cases[] = {{"mono.ogg", 1, kRate}, {"stereo.ogg", 2, 44100}};
    for (const Case& c : cases)
    {
        Sound* s = CreateSound(c.name);
        ASSERT_NE(s, nullptr) << c.name;
        ALint bits = 0, channels = 0, rate = 0, size = 0;
        alGetBufferi(s->buffer->buffer, AL_BITS, &bits);
        alGetBufferi(s->buffer->buffer, AL_CHANNELS, &channels);
        alGetBufferi(s->buffer->buffer, AL_FREQUENCY, &rate);
        alGetBufferi(s->buffer->buffer, AL_SIZE, &size);
        EXPECT_EQ(bits, 16) << c.name;
        EXPECT_EQ(channels, c.channels) << c.name;
        EXPECT_EQ(rate, c.rate) << c.name;
        // The encoder pads to whole blocks at most; the decoded length is the written length.
        EXPECT_NEAR(size, c.rate / (c.channels == 1 ? 2 : 4) * c.channels * 2, 4096) << c.name;
        DeleteSound(s);
    }
}

TEST_F(SoundTest, AnExplosionIsHeardInTheMix)
{
    Sound* blast = CreateSound("blast.wav");
    ASSERT_NE(blast, nullptr);
    blast->Play();
    ASSERT_TRUE(WaitUntilStopped(*blast));
    DeleteSound(blast);
    // Closing the device finishes the output file.
    DestroySoundSystem();

    std::vector<uint8_t> mix = ReadFile(Backend().output);
    ASSERT_GT(mix.size(), 44u);
    size_t loud = 0;
    for (size_t i = 44; i < mix.size(); ++i)
        loud += mix[i] != 0 ? 1 : 0;
    // An eighth of a second of noise at 22 kHz leaves thousands of non-zero bytes at any rate.
    EXPECT_GT(loud, 2000u);
}

TEST(OggDecoder, StopsAtTheSizeCapWithNoData)
{
    mkdir("data", 0755);
    WriteFile("data/cap.ogg", OggImage(kRate, 1, kRate));
    LogCapture log;
    detail::DecodedSamples out;
    EXPECT_TRUE(detail::DecodeOggFile("data/cap.ogg", out));
    EXPECT_GT(out.data.size(), 40000u);
    EXPECT_FALSE(detail::DecodeOggFile("data/cap.ogg", out, 10000));
    EXPECT_TRUE(out.data.empty());
    EXPECT_TRUE(log.Contains("Sound too long"));
}

// The check reads the fmt chunk as the WAV reader will: a format it cannot decode, or one whose
// frame size is zero or does not match, is corrupt before the reader ever divides by it.
TEST(WavCheck, FormatChunkMustBeOneTheReaderDecodes)
{
    const std::vector<uint8_t> good = WavImage(Tone(100, 2, 22050), 2, 22050);
    // Offsets into the fmt chunk's contents, which start at byte 20.
    const size_t kTag = 20, kChannels = 22, kRateAt = 24, kAlign = 32, kBits = 34, kFmtLength = 16;
    auto patched = [&](size_t at, uint32_t value, int bytes)
    {
        std::vector<uint8_t> b = good;
        for (int i = 0; i < bytes; ++i)
            b.at(at + i) = uint8_t(value >> (8 * i));
        return b;
    };
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
    } cases[] = {
        {"stereo 16-bit PCM", good, true},
        {"mono 8-bit PCM", patched(kChannels, 1, 2), false}, // block size still says 4
        {"float samples", patched(kTag, 3, 2), false},
        {"no channels", patched(kChannels, 0, 2), false},
        {"six channels", patched(kChannels, 6, 2), false},
        {"12-bit samples", patched(kBits, 12, 2), false},
        {"0 bits", patched(kBits, 0, 2), false},
        {"rate 0", patched(kRateAt, 0, 4), false},
        {"rate 2^31", patched(kRateAt, 0x80000000u, 4), false},
        {"block size 0", patched(kAlign, 0, 2), false},
        {"fmt chunk of 8 bytes", patched(kFmtLength, 8, 4), false},
        {"no fmt chunk before the data", patched(12, 0x20207878, 4), false}, // "xx  " chunk
    };
    for (const Case& c : cases)
        EXPECT_EQ(detail::CheckWavImage(c.bytes.data(), c.bytes.size()), c.ok) << c.what;

    std::vector<uint8_t> mono8 = patched(kChannels, 1, 2);
    mono8[kAlign] = 1;
    mono8[kBits] = 8;
    EXPECT_TRUE(detail::CheckWavImage(mono8.data(), mono8.size())) << "mono 8-bit with its block size";
}
