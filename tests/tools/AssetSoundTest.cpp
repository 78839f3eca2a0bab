// The game's sounds through the real sound system (OpenAL Soft on its null backend), and a few
// measurements that say they sound like what they are named.
#include "engine/audio/SampleDecoder.h"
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

// Integrated loudness (LUFS) of a mono signal as broadcast meters measure it: K-weighted, 400 ms
// blocks every 100 ms, absolute gate at -70 LUFS and relative gate 10 LU below the ungated mean.
// A sound shorter than a block is one block.
double Loudness(const std::vector<float>& s, int rate)
{
    struct Biquad
    {
        double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        double Run(double x)
        {
            double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1, x1 = x, y2 = y1, y1 = y;
            return y;
        }
    };
    const double pi = 3.14159265358979323846;
    double K = std::tan(pi * 1681.974450955533 / rate), Q = 0.7071752369554196;
    double Vh = std::pow(10.0, 3.999843853973347 / 20), Vb = std::pow(Vh, 0.4996667741545416);
    double n = 1 + K / Q + K * K;
    Biquad shelf{(Vh + Vb * K / Q + K * K) / n, 2 * (K * K - Vh) / n, (Vh - Vb * K / Q + K * K) / n,
                 2 * (K * K - 1) / n, (1 - K / Q + K * K) / n};
    K = std::tan(pi * 38.13547087602444 / rate), Q = 0.5003270373238773, n = 1 + K / Q + K * K;
    Biquad high{1, -2, 1, 2 * (K * K - 1) / n, (1 - K / Q + K * K) / n};
    std::vector<double> z;
    for (float v : s)
    {
        double y = high.Run(shelf.Run(v));
        z.push_back(y * y);
    }
    size_t block = std::min(z.size(), size_t(rate * 4 / 10)), hop = std::max<size_t>(1, block / 4);
    std::vector<double> blocks;
    for (size_t at = 0; block > 0 && at + block <= z.size(); at += hop)
    {
        double sum = 0;
        for (size_t i = at; i < at + block; ++i)
            sum += z[i];
        blocks.push_back(sum / block);
    }
    auto lufs = [](double p) { return -0.691 + 10 * std::log10(std::max(p, 1e-20)); };
    auto mean = [&](double gate)
    {
        double sum = 0;
        int count = 0;
        for (double b : blocks)
            if (lufs(b) > gate)
                sum += b, ++count;
        return count ? sum / count : 0.0;
    };
    return lufs(mean(lufs(mean(-70)) - 10));
}

float Db(float amplitude)
{
    return 20 * std::log10(std::max(amplitude, 1e-9f));
}

// Any shipped sound: our WAV files directly, the Ogg one through the engine's decoder.
std::vector<float> AnySamples(const std::string& name, int& rate)
{
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".ogg") != 0)
        return Samples(name, rate);
    Vantor::detail::DecodedSamples d;
    std::vector<float> s;
    if (!Vantor::detail::DecodeOggFile(kData + name, d) || d.stereo)
        return s;
    rate = d.frequency;
    for (size_t i = 0; i + 1 < d.data.size(); i += 2)
        s.push_back(int16_t(uint8_t(d.data[i]) | uint8_t(d.data[i + 1]) << 8) / 32768.0f);
    return s;
}

// Bursts of sound (syllables, hits): rises of the 10 ms loudness envelope above half its
// maximum after it has fallen below a fifth of it.
std::vector<float> Bursts(const std::vector<float>& s, int rate)
{
    const int frame = rate / 100;
    std::vector<float> env;
    for (size_t at = 0; at + frame <= s.size(); at += frame)
    {
        float e = 0;
        for (int i = 0; i < frame; ++i)
            e += s[at + i] * s[at + i];
        env.push_back(std::sqrt(e / frame));
    }
    float top = env.empty() ? 0 : *std::max_element(env.begin(), env.end());
    std::vector<float> starts;
    bool quiet = true;
    for (size_t i = 0; i < env.size(); ++i)
    {
        if (quiet && env[i] > top * 0.5f)
            starts.push_back(i * 0.01f), quiet = false;
        else if (env[i] < top * 0.2f)
            quiet = true;
    }
    return starts;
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
                          {"explode03.wav", 0.5f, 3},    {"pickup.wav", 0.1f, 1.5f},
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

// Mixed in a round, the kinds must keep their order of loudness (explosions over voices over
// foley over the chime and the jingle), no sound may click where a note or syllable changes,
// and every one has faded out before its last sample.
TEST(GameSounds, LoudnessBalancedByKindWithoutClicksAndFadedOut)
{
    struct Kind
    {
        float minLufs, maxLufs;
    };
    const Kind explosion{-15, -11}, voice{-19.5f, -15}, foley{-22.5f, -17}, soft{-24.5f, -19.5f};
    struct Case
    {
        const char* name;
        Kind kind;
        bool onset; // an explosion may start with a crack
    };
    const Case cases[] = {{"explode01.wav", explosion, true},
                          {"explode02.wav", explosion, true},
                          {"explode03.wav", explosion, true},
                          {"Voice_InsaneLaugh.wav", voice, false},
                          {"Voice_EvilLaugh.wav", voice, false},
                          {"drop.wav", foley, false},
                          {"kick.wav", foley, false},
                          {"teleport.wav", foley, false},
                          {"pickup.wav", soft, false},
                          {"jingle.ogg", soft, false}};
    // A step this large in one sample at 44.1 kHz is a click; the brightest tones here move at
    // most about a third of it.
    const float kMaxStep = 0.25f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        int rate = 0;
        std::vector<float> s = AnySamples(c.name, rate);
        ASSERT_GT(s.size(), 1000u);
        EXPECT_EQ(rate, 44100);
        double lufs = Loudness(s, rate);
        float peak = 0, step = std::fabs(s[0]), tail = 0;
        size_t onsetEnd = c.onset ? size_t(rate / 20) : 0, tailStart = s.size() - rate / 100;
        for (size_t i = 0; i < s.size(); ++i)
        {
            peak = std::max(peak, std::fabs(s[i]));
            if (i > onsetEnd)
                step = std::max(step, std::fabs(s[i] - s[i - 1]));
            if (i >= tailStart)
                tail = std::max(tail, std::fabs(s[i]));
        }
        RecordProperty(std::string(c.name) + "_lufs", std::to_string(lufs));
        std::printf("%-22s %6.1f LUFS  peak %6.1f dBFS  step %.3f  last 10 ms %6.1f dBFS\n", c.name, lufs,
                    Db(peak), step, Db(tail));
        EXPECT_GE(lufs, c.kind.minLufs);
        EXPECT_LE(lufs, c.kind.maxLufs);
        EXPECT_LE(Db(peak), -0.5f);
        EXPECT_GE(Db(peak), -20.0f);
        EXPECT_LE(step, kMaxStep);
        EXPECT_LT(Db(tail), -40.0f);
    }
}

TEST(GameSounds, ExplosionsDifferLaughsLaughAndTheKickThumps)
{
    int rate = 0;
    // No two blasts share a recipe: they differ in length or in how much of them is rumble.
    const char* blasts[3] = {"explode01.wav", "explode02.wav", "explode03.wav"};
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j)
        {
            std::vector<float> a = Samples(blasts[i], rate), b = Samples(blasts[j], rate);
            float seconds = std::fabs(float(a.size()) - float(b.size())) / rate;
            float rumble = std::fabs(LowShare(a, rate, 150) - LowShare(b, rate, 150));
            EXPECT_TRUE(seconds > 0.15f || rumble > 0.1f) << blasts[i] << " vs " << blasts[j];
        }
    // A laugh is a run of separate "ha"s at a speaking pace, not one drone.
    for (const char* laugh : {"Voice_InsaneLaugh.wav", "Voice_EvilLaugh.wav"})
    {
        std::vector<float> starts = Bursts(Samples(laugh, rate), rate);
        ASSERT_GE(starts.size(), 5u) << laugh;
        float perSecond = (starts.size() - 1) / (starts.back() - starts.front());
        EXPECT_GT(perSecond, 2.0f) << laugh;
        EXPECT_LT(perSecond, 10.0f) << laugh;
    }
    // The kick lands with a low thump under its knock.
    EXPECT_GT(LowShare(Samples("kick.wav", rate), rate, 200), 0.3f);
}
