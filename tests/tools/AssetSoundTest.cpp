// The game's sounds through the real sound system (OpenAL Soft on its null backend), and a few
// measurements that say they sound like what they are named.
#include "engine/audio/SoundSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace
{
const std::string kData = std::string(ZARNOK_RUN_DIR) + "/data/";

// Mono 16-bit samples of one of our WAV files (the canonical 44-byte header).
std::vector<float> Samples(const std::string& name, int& rate)
{
    std::ifstream in(kData + name, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> s;
    if (b.size() < 44)
        return s;
    rate = b[24] | b[25] << 8 | b[26] << 16 | b[27] << 24;
    for (size_t i = 44; i + 1 < b.size(); i += 2)
        s.push_back(int16_t(b[i] | b[i + 1] << 8) / 32768.0f);
    return s;
}

// Median pitch of the loud voiced frames, by autocorrelation between 70 and 700 Hz.
float MedianPitch(const std::vector<float>& s, int rate)
{
    const int frame = rate / 25;
    std::vector<float> pitches;
    for (size_t start = 0; start + frame * 2 < s.size(); start += frame / 2)
    {
        float energy = 0;
        for (int i = 0; i < frame; ++i)
            energy += s[start + i] * s[start + i];
        if (energy / frame < 0.005f)
            continue;
        int bestLag = 0;
        float best = 0;
        for (int lag = rate / 700; lag <= rate / 70; ++lag)
        {
            float c = 0, e = 0;
            for (int i = 0; i < frame; ++i)
                c += s[start + i] * s[start + i + lag], e += s[start + i + lag] * s[start + i + lag];
            float r = c / std::sqrt(energy * e + 1e-9f);
            if (r > best)
                best = r, bestLag = lag;
        }
        if (best > 0.5f)
            pitches.push_back(float(rate) / bestLag);
    }
    if (pitches.empty())
        return 0;
    std::sort(pitches.begin(), pitches.end());
    return pitches[pitches.size() / 2];
}

// Share of the signal's energy below the cutoff, from a one-pole low pass.
float LowShare(const std::vector<float>& s, int rate, float cutoff)
{
    float a = 1 - std::exp(-2 * 3.14159265f * cutoff / rate), y = 0, low = 0, all = 0;
    for (float v : s)
    {
        y += a * (v - y);
        low += y * y;
        all += v * v;
    }
    return all > 0 ? low / all : 0;
}
} // namespace

TEST(GameSounds, EverySoundLoadsIntoABufferOfSensibleLength)
{
    setenv("ALSOFT_DRIVERS", "null", 1);
    Vantor::SoundSystem sound;
    ASSERT_TRUE(sound.HasDevice());
    struct Case
    {
        const char* name;
        float minSeconds, maxSeconds;
    };
    // Explosions outlast the 8 ticks of the flames, so the explosion actor lives on its sound.
    const Case cases[] = {{"explode01.wav", 0.5f, 3},    {"explode02.wav", 0.5f, 3},
                          {"explode03.wav", 0.5f, 3},    {"pickup.wav", 0.1f, 1},
                          {"drop.wav", 0.05f, 0.6f},     {"kick.wav", 0.05f, 0.6f},
                          {"teleport.wav", 0.3f, 2},     {"Voice_InsaneLaugh.wav", 1, 4},
                          {"Voice_EvilLaugh.wav", 1, 4}, {"jingle.ogg", 0.5f, 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Vantor::SoundBuffer* b = sound.GetBuffer(kData + c.name);
        ASSERT_NE(b, nullptr);
        ASSERT_NE(b->format, 0);
        ASSERT_GT(b->frequency, 0);
        // 16-bit mono.
        float seconds = b->size / 2.0f / b->frequency;
        EXPECT_GE(seconds, c.minSeconds);
        EXPECT_LE(seconds, c.maxSeconds);
    }
}

TEST(GameSounds, SoundsHaveTheCharacterTheirNamesPromise)
{
    int rate = 0;
    // Explosions rumble: most of their energy lies below 600 Hz; the pickup chime rings above it.
    for (const char* e : {"explode01.wav", "explode02.wav", "explode03.wav"})
        EXPECT_GT(LowShare(Samples(e, rate), rate, 600), 0.5f) << e;
    EXPECT_LT(LowShare(Samples("pickup.wav", rate), rate, 600), 0.4f);
    // The evil laugh is a low voice, the insane one a high, cracking one.
    float evil = MedianPitch(Samples("Voice_EvilLaugh.wav", rate), rate);
    float insane = MedianPitch(Samples("Voice_InsaneLaugh.wav", rate), rate);
    RecordProperty("evil_laugh_hz", int(evil));
    RecordProperty("insane_laugh_hz", int(insane));
    EXPECT_GT(evil, 70) << evil;
    EXPECT_LT(evil, 180);
    EXPECT_GT(insane, 1.8f * evil) << "evil " << evil << " Hz, insane " << insane << " Hz";
}
