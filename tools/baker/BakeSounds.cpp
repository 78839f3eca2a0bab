// Sound effects synthesised in code: three explosions, the pickup chime, the drop thud, the kick,
// the teleport sweep, two laughs made with a small formant voice and the jingle. Mono 16-bit WAV
// and one Ogg Vorbis file at 44.1 kHz.
//
// Every sound is balanced by its integrated loudness, by kind: explosions are the loudest thing
// in a round, voices sit below them, foley below the voices, and the pickup chime and the menu
// jingle are the softest, since they come often and must not tire. Every note and syllable has
// its own smooth attack and release, and every file fades to silence before it ends.
#include "tools/baker/Sound.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Bake
{
namespace
{
using namespace Sound;

const float kExplosionLufs = -13, kVoiceLufs = -17, kFoleyLufs = -19, kChimeLufs = -21.5f;

// ---------------------------------------------------------------- explosions
struct Blast
{
    uint32_t seed = 1;
    float seconds = 1.5f;
    float thumpFrom = 90, thumpTo = 40, thumpDecay = 5; // the falling low tone under the blast
    float crack = 0.5f;                                 // the bright first instant
    float body = 2400, bodyDecay = 10;                  // noise brightness and how fast it darkens
    float crackle = 0;                                  // debris pops in the tail, per second
    float echoDelay = 0, echoGain = 0;                  // a second, lower burst
    float roll = 0;                                     // rolling-thunder modulation of the tail (Hz)
};

Samples Explosion(const Blast& b)
{
    Samples s(Len(b.seconds));
    Random rnd(b.seed);
    LowPass lp1, lp2, crackLp, popAttack, air1, air2;
    Resonator pop(1400, 1100);
    float phase = 0, popLevel = 0;
    for (size_t i = 0; i < s.size(); ++i)
    {
        float t = float(i) / kRate;
        float env = std::exp(-t * 3.2f / b.seconds);
        float noise = rnd.Range(-1, 1);
        float cutoff = 160 + b.body * std::exp(-t * b.bodyDecay);
        float body = lp2(lp1(noise, cutoff), cutoff) * 5.0f;
        float crack = crackLp(noise, 5000) * b.crack * 2.5f * std::exp(-t * 45);
        float f = b.thumpTo + (b.thumpFrom - b.thumpTo) * std::exp(-t * 9);
        phase += 2 * kPi * f / kRate;
        float thump = std::sin(phase) * std::exp(-t * b.thumpDecay) * 1.3f;
        float roll = b.roll > 0 ? 0.65f + 0.35f * std::sin(2 * kPi * b.roll * t + 2 * t * t) : 1;
        float tail = t < 0.15f ? 1 : roll;
        // Debris: band-passed noise under short swells, so it crackles without a step.
        if (b.crackle > 0 && t > 0.08f && rnd.Unit() < b.crackle / kRate)
            popLevel = rnd.Range(0.4f, 1.0f) * 3.5f;
        float debris = pop(noise * popAttack(popLevel, 400));
        popLevel *= 0.998f;
        s[i] = (body * tail + crack + thump) * env + debris * env * 0.5f;
    }
    if (b.echoDelay > 0)
    {
        // A darker copy of the blast arrives later: the double boom of a blast among walls.
        int d = Len(b.echoDelay);
        LowPass dark;
        for (size_t i = s.size(); i-- > size_t(d);)
            s[i] += dark(s[i - d], 500) * b.echoGain;
    }
    // Past the first crack the air takes the top off the blast: what is left rumbles.
    for (size_t i = 0; i < s.size(); ++i)
    {
        float air = 1800 + 15000 * std::exp(-float(i) / kRate * 60);
        s[i] = air2(air1(s[i], air), air);
    }
    Finish(s, kExplosionLufs, 1.5f, 120);
    return s;
}

// ---------------------------------------------------------------- tones
// A bell-like note: two partials and a slightly inharmonic third, with a soft attack.
float Bell(float f, float t)
{
    return std::sin(2 * kPi * f * t) + 0.35f * std::sin(2 * kPi * 2 * f * t) +
           0.12f * std::sin(2 * kPi * 3.01f * f * t);
}

Samples Chime()
{
    // A rising major arpeggio; every note rings out completely before the file ends.
    Samples s(Len(1.1f));
    const float notes[4] = {659.3f, 830.6f, 987.8f, 1318.5f};
    for (int n = 0; n < 4; ++n)
    {
        int start = Len(0.065f * n);
        for (size_t i = start; i < s.size(); ++i)
        {
            float t = float(i - start) / kRate;
            s[i] += Smooth(t / 0.006f) * std::exp(-t * 7) * Bell(notes[n], t) * 0.5f;
        }
    }
    Finish(s, kChimeLufs, 1, 150);
    return s;
}

Samples Jingle()
{
    // A short fanfare: five notes of a major chord in a soft square-ish tone. Each note is
    // released with a ramp before the next begins, and the last one rings out to silence.
    const float notes[5] = {523.3f, 659.3f, 784.0f, 659.3f, 1046.5f};
    const float starts[5] = {0, 0.15f, 0.3f, 0.45f, 0.6f};
    Samples s(Len(2.2f));
    for (int n = 0; n < 5; ++n)
    {
        int a = Len(starts[n]);
        float len = n == 4 ? 1.55f : 0.17f, release = n == 4 ? 0.5f : 0.04f;
        for (int i = 0; i < Len(len) && a + i < int(s.size()); ++i)
        {
            float t = float(i) / kRate, f = notes[n];
            float env = Smooth(t / 0.008f) * Smooth((len - t) / release) * std::exp(-t * (n == 4 ? 2.2f : 5));
            float v = std::sin(2 * kPi * f * t) + std::sin(2 * kPi * 3 * f * t) / 4 +
                      std::sin(2 * kPi * 5 * f * t) / 9 + std::sin(2 * kPi * 7 * f * t) / 16;
            s[a + i] += v * env * 0.4f;
        }
    }
    Finish(s, kChimeLufs, 1, 100);
    return s;
}

// ---------------------------------------------------------------- foley
Samples Thud()
{
    // A bomb set down: a short falling low tone with a soft knock.
    Samples s(Len(0.35f));
    Random rnd(3);
    LowPass lp, lp2;
    float phase = 0;
    for (size_t i = 0; i < s.size(); ++i)
    {
        float t = float(i) / kRate;
        phase += 2 * kPi * (70 + 110 * std::exp(-t * 30)) / kRate;
        float knock = lp2(lp(rnd.Range(-1, 1), 900), 1500) * std::exp(-t * 60) * 4;
        s[i] = std::sin(phase) * std::exp(-t * 16) + knock;
    }
    Finish(s, kFoleyLufs, 1, 60);
    return s;
}

Samples Kick()
{
    // A boot meeting a bomb: the thump of the toe (a low tone dropping fast), the hollow knock of
    // the casing, then a short whoosh as the bomb slides away.
    Samples s(Len(0.45f));
    Random rnd(9);
    Resonator knock(380, 70), whoosh(1500, 900);
    LowPass clickLp;
    float phase = 0;
    for (size_t i = 0; i < s.size(); ++i)
    {
        float t = float(i) / kRate;
        float n = rnd.Range(-1, 1);
        phase += 2 * kPi * (55 + 120 * std::exp(-t * 45)) / kRate;
        float thump = std::sin(phase) * std::exp(-t * 22) * 1.4f;
        float click = clickLp(n, 2500) * std::exp(-t * 300) * 2;
        float k = knock(n) * 6 * std::exp(-t * 40);
        whoosh.Set(800 + 2200 * t, 900);
        float w = whoosh(n) * 1.2f * std::exp(-std::pow((t - 0.16f) / 0.07f, 2.0f));
        s[i] = thump + click + k + w;
    }
    Finish(s, kFoleyLufs, 1, 60);
    return s;
}

Samples Teleport()
{
    // A rising shimmer: a sine sweep with vibrato, a detuned fifth above it and sparkles, each
    // sparkle a short windowed ping rather than a single-sample spike.
    const float T = 1.0f;
    Samples s(Len(T));
    Random rnd(17);
    float p1 = 0, p2 = 0;
    for (size_t i = 0; i < s.size(); ++i)
    {
        float t = float(i) / kRate;
        float f = 300 * std::pow(6.0f, t / T) * (1 + 0.03f * std::sin(2 * kPi * 14 * t));
        p1 += 2 * kPi * f / kRate;
        p2 += 2 * kPi * f * 1.5f * 1.005f / kRate;
        s[i] = std::sin(kPi * t / T) * (std::sin(p1) * 0.6f + std::sin(p2) * 0.3f);
    }
    for (int k = 0; k < 26; ++k)
    {
        int at = Len(rnd.Range(0.05f, T - 0.1f)), len = Len(0.025f);
        float f = rnd.Range(2200, 4800), a = rnd.Range(0.08f, 0.18f);
        for (int i = 0; i < len && at + i < int(s.size()); ++i)
        {
            float u = float(i) / len;
            s[at + i] += a * std::sin(kPi * u) * std::sin(kPi * u) * std::sin(2 * kPi * f * i / kRate);
        }
    }
    Finish(s, kFoleyLufs - 1, 1, 80);
    return s;
}

// ---------------------------------------------------------------- voices
// A cascade formant voice. The source is a glottal buzz whose harmonics fall off steeply (a
// saw's 1/h sounds like a kazoo), with a little jitter, and breath noise that pulses with it.
struct Vowel
{
    float f1, f2, f3;
};
const Vowel kA = {780, 1250, 2550}, kE = {500, 1900, 2600}, kI = {330, 2250, 2950}, kM = {300, 1000, 2400};

struct Syllable
{
    float start;          // seconds
    float breath, voiced; // the "h" and the vowel, seconds
    float f0From, f0To;   // pitch over the vowel
    Vowel from, to;       // formants glide from one vowel to the other
    float level;
    float pulses = 0; // "ha-a-a": the vowel pulses at this rate (Hz), 0 for a steady vowel
};

Samples Voice(const std::vector<Syllable>& syllables, float seconds, uint32_t seed, float fry)
{
    Samples s(Len(seconds));
    Random rnd(seed);
    for (const Syllable& sy : syllables)
    {
        Formant r1, r2, r3;
        LowPass jitter, breathLp;
        const int a = Len(sy.start), len = Len(sy.breath + sy.voiced);
        Samples one(len, 0.0f);
        float phase = 0;
        for (int i = 0; i < len; ++i)
        {
            float t = float(i) / kRate, vt = t - sy.breath;
            float k = std::clamp(vt / sy.voiced, 0.0f, 1.0f);
            Vowel v = {sy.from.f1 + (sy.to.f1 - sy.from.f1) * k, sy.from.f2 + (sy.to.f2 - sy.from.f2) * k,
                       sy.from.f3 + (sy.to.f3 - sy.from.f3) * k};
            if (i % 32 == 0)
                r1.Set(v.f1, 90), r2.Set(v.f2, 110), r3.Set(v.f3, 170);
            float f0 = (sy.f0From + (sy.f0To - sy.f0From) * k) * (1 + jitter(rnd.Range(-1, 1), 30) * 0.25f);
            phase += 2 * kPi * f0 / kRate;
            float buzz = 0;
            for (int h = 1; h * f0 < 4500; ++h)
                buzz += std::sin(phase * h) / std::pow(float(h), 1.7f);
            // A touch of the octave below gives the low voice its growl.
            buzz += fry * std::sin(phase * 0.5f);
            float noise = breathLp(rnd.Range(-1, 1), 3500);
            float voicing = Smooth((vt + 0.005f) / 0.03f);
            float pulse =
                sy.pulses > 0 ? 0.55f + 0.45f * std::cos(2 * kPi * sy.pulses * std::max(vt, 0.0f)) : 1;
            // The "h": breath alone, rising; then the vowel with breath riding on each cycle.
            float aspiration = Smooth(t / 0.02f) * (1 - voicing) * 0.9f;
            float src = noise * (aspiration + voicing * 0.12f * (0.6f + 0.4f * std::cos(phase))) +
                        buzz * voicing * std::exp(-k * 0.9f) * pulse;
            float env = Smooth((sy.breath + sy.voiced - t) / 0.05f);
            one[i] = r3(r2(r1(src))) * env;
        }
        // Syllables are brought to their level one by one, so vowels and pitches that ring the
        // formants differently still sound evenly loud.
        float peak = 0;
        for (float x : one)
            peak = std::max(peak, std::fabs(x));
        for (int i = 0; i < len && a + i < int(s.size()); ++i)
            s[a + i] += peak > 0 ? one[i] / peak * sy.level : 0;
    }
    return s;
}

Samples InsaneLaugh()
{
    // Fast, high and climbing: "hee-hee-hee-hi-ha-ha-ha-HA" getting wilder, then a long cracked
    // "haaa-a-a" that falls away.
    std::vector<Syllable> syl;
    float t = 0.03f;
    for (int i = 0; i < 10; ++i)
    {
        float f0 = 340 + i * 18 + ((i & 1) ? 35 : 0);
        Vowel v = i < 4 ? kI : (i < 6 ? kE : kA);
        float dur = 0.085f - i * 0.002f;
        syl.push_back({t, 0.03f, dur, f0 * 1.08f, f0 * 0.9f, v, v, 0.8f + 0.03f * i});
        t += 0.03f + dur + 0.035f;
    }
    syl.push_back({t + 0.04f, 0.05f, 0.75f, 620, 340, kA, kE, 1.15f, 7.5f});
    Samples s = Voice(syl, t + 1.0f, 29, 0);
    Finish(s, kVoiceLufs, 2, 120);
    return s;
}

Samples EvilLaugh()
{
    // Low and slow: "mwa-ha-ha-ha-haaa", each "ha" a step lower, the last one rolling, with a
    // dark hall behind it.
    std::vector<Syllable> syl;
    syl.push_back({0.03f, 0.0f, 0.34f, 115, 150, kM, kA, 0.85f});
    float t = 0.5f;
    for (int i = 0; i < 4; ++i)
    {
        float f0 = 150 - i * 9;
        syl.push_back({t, 0.05f, 0.13f, f0 * 1.06f, f0 * 0.86f, kA, kA, 1});
        t += 0.3f;
    }
    syl.push_back({t + 0.06f, 0.08f, 0.9f, 135, 85, kA, kA, 1.2f, 6});
    Samples s = Voice(syl, t + 1.5f, 31, 0.25f);
    // A dark, faint hall: strong enough to be heard, too weak to fill the gaps between the
    // "ha"s (a laugh is its gaps as much as its syllables).
    const Samples dry = s;
    LowPass dark1, dark2;
    const int d1 = Len(0.11f), d2 = Len(0.23f);
    for (size_t i = 0; i < s.size(); ++i)
    {
        float e1 = int(i) >= d1 ? dry[i - d1] : 0, e2 = int(i) >= d2 ? dry[i - d2] : 0;
        s[i] += dark1(e1, 1200) * 0.16f + dark2(e2, 800) * 0.09f;
    }
    Finish(s, kVoiceLufs, 2, 150);
    return s;
}
} // namespace

void BakeSounds(Context& ctx)
{
    // Three different blasts: a deep boom, a sharp crack with crackling debris, and a rolling
    // double boom.
    Blast boom, crack, rolling;
    boom.seed = 101, boom.seconds = 1.6f, boom.thumpFrom = 85, boom.thumpTo = 36, boom.thumpDecay = 3.5f;
    boom.crack = 0.35f, boom.body = 1800, boom.bodyDecay = 7, boom.crackle = 6;
    crack.seed = 202, crack.seconds = 1.25f, crack.thumpFrom = 120, crack.thumpTo = 55, crack.thumpDecay = 7;
    crack.crack = 1.0f, crack.body = 3200, crack.bodyDecay = 14, crack.crackle = 40;
    rolling.seed = 303, rolling.seconds = 2.0f, rolling.thumpFrom = 70, rolling.thumpTo = 30;
    rolling.thumpDecay = 2.5f, rolling.crack = 0.5f, rolling.body = 2200, rolling.bodyDecay = 9;
    rolling.echoDelay = 0.16f, rolling.echoGain = 0.8f, rolling.roll = 4.5f, rolling.crackle = 4;

    struct Wav
    {
        const char* name;
        Samples samples;
    };
    Wav wavs[] = {{"explode01.wav", Explosion(boom)},
                  {"explode02.wav", Explosion(crack)},
                  {"explode03.wav", Explosion(rolling)},
                  {"pickup.wav", Chime()},
                  {"drop.wav", Thud()},
                  {"kick.wav", Kick()},
                  {"teleport.wav", Teleport()},
                  {"Voice_InsaneLaugh.wav", InsaneLaugh()},
                  {"Voice_EvilLaugh.wav", EvilLaugh()}};
    for (Wav& w : wavs)
        ctx.Check(SaveWav(ctx.out + w.name, w.samples), w.name);
    ctx.Check(SaveOgg(ctx.out + "jingle.ogg", Jingle()), "jingle.ogg");
}
} // namespace Bake
