// Sound effects synthesised in code: explosions, the pickup chime, the drop thud, the kick, the
// teleport sweep and two laughs made with a small formant voice. Mono 16-bit WAV at 22050 Hz,
// plus one Ogg Vorbis sample encoded with libvorbisenc.
#include "tools/baker/Bake.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>
#include <vorbis/vorbisenc.h>

namespace Bake
{
namespace
{
const int kRate = 22050;
using Samples = std::vector<float>;

int Len(float seconds)
{
    return int(seconds * kRate);
}

void Normalise(Samples& s, float peak = 0.9f)
{
    float m = 0;
    for (float v : s)
        m = std::max(m, std::fabs(v));
    if (m > 0)
        for (float& v : s)
            v *= peak / m;
    // Short fades at both ends, so no sample starts or stops with a click.
    int fade = std::min<int>(int(s.size()) / 4, 64);
    for (int i = 0; i < fade; ++i)
    {
        s[i] *= float(i) / fade;
        s[s.size() - 1 - i] *= float(i) / fade;
    }
}

bool SaveWav(const std::string& path, Samples s)
{
    Normalise(s);
    std::vector<uint8_t> bytes;
    SpanWriter w(bytes);
    uint32_t data = uint32_t(s.size() * 2);
    w.Bytes("RIFF", 4);
    w.U32(36 + data);
    w.Bytes("WAVEfmt ", 8);
    w.U32(16);
    w.U16(1); // PCM
    w.U16(1);
    w.U32(kRate);
    w.U32(kRate * 2);
    w.U16(2);
    w.U16(16);
    w.Bytes("data", 4);
    w.U32(data);
    for (float v : s)
        w.U16(uint16_t(int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f))));
    return WriteFile(path, bytes);
}

// Two-pole resonator (band pass) at frequency f with bandwidth bw.
struct Resonator
{
    Resonator(float f, float bw) { Set(f, bw); }
    void Set(float f, float bw)
    {
        float r = std::exp(-kPi * bw / kRate);
        b1 = 2 * r * std::cos(2 * kPi * f / kRate);
        b2 = -r * r;
        a0 = 1 - r;
    }
    float operator()(float x)
    {
        float y = a0 * x + b1 * y1 + b2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
    float a0 = 0, b1 = 0, b2 = 0, y1 = 0, y2 = 0;
};

// One-pole low pass with a cutoff that may change per sample.
struct LowPass
{
    float operator()(float x, float cutoff)
    {
        float a = 1 - std::exp(-2 * kPi * cutoff / kRate);
        y += a * (x - y);
        return y;
    }
    float y = 0;
};

Samples Explosion(uint32_t seed, float seconds, float rumbleHz, float crack)
{
    Samples s(Len(seconds));
    Random rnd(seed);
    LowPass lp1, lp2;
    float phase = 0;
    for (size_t i = 0; i < s.size(); ++i)
    {
        float t = float(i) / kRate;
        float env = std::exp(-t * 3.0f / seconds) * std::min(1.0f, t * 400);
        float noise = rnd.Range(-1, 1);
        // Noise darkening as the blast dies, a bright crack at the start, and a falling thump.
        float cutoff = 180 + 2600 * std::exp(-t * 12);
        float body = lp2(lp1(noise, cutoff), cutoff) * 6.0f;
        float snap = noise * crack * 0.6f * std::exp(-t * 50);
        float f = rumbleHz * (0.5f + 0.5f * std::exp(-t * 6));
        phase += 2 * kPi * f / kRate;
        float thump = std::sin(phase) * std::exp(-t * 5) * 1.2f;
        // Crackle: sparse pops in the tail.
        float pop = (rnd.Unit() < 0.002f * std::exp(-t * 2)) ? rnd.Range(-1, 1) * 0.8f : 0;
        s[i] = (body + snap + thump) * env + pop * env;
    }
    return s;
}

Samples Chime()
{
    // Rising major arpeggio of bell-like tones.
    Samples s(Len(0.5f));
    const float notes[4] = {659.3f, 830.6f, 987.8f, 1318.5f};
    for (int n = 0; n < 4; ++n)
    {
        int start = Len(0.06f * n);
        for (size_t i = start; i < s.size(); ++i)
        {
            float t = float(i - start) / kRate;
            float env = std::exp(-t * 9) * std::min(1.0f, t * 500);
            float f = notes[n];
            s[i] += env * (std::sin(2 * kPi * f * t) + 0.4f * std::sin(2 * kPi * 2 * f * t) +
                           0.15f * std::sin(2 * kPi * 3.01f * f * t));
        }
    }
    return s;
}

Samples Thud()
{
    // A bomb set down: a short falling low tone with a soft knock.
    Samples s(Len(0.25f));
    Random rnd(3);
    LowPass lp;
    float phase = 0;
    for (size_t i = 0; i < s.size(); ++i)
    {
        float t = float(i) / kRate;
        phase += 2 * kPi * (70 + 110 * std::exp(-t * 30)) / kRate;
        float knock = lp(rnd.Range(-1, 1), 900) * std::exp(-t * 60) * 3;
        s[i] = (std::sin(phase) * std::exp(-t * 18) + knock) * std::min(1.0f, t * 1000);
    }
    return s;
}

Samples Kick()
{
    // A boot meeting a bomb: sharp click, hollow knock, then a short whoosh away.
    Samples s(Len(0.35f));
    Random rnd(9);
    Resonator knock(420, 60), whoosh(1500, 900);
    for (size_t i = 0; i < s.size(); ++i)
    {
        float t = float(i) / kRate;
        float n = rnd.Range(-1, 1);
        float click = n * std::exp(-t * 250);
        float k = knock(n) * 8 * std::exp(-t * 35);
        whoosh.Set(900 + 2500 * t, 900);
        float w = whoosh(n) * 2.5f * std::exp(-std::pow((t - 0.14f) / 0.07f, 2.0f));
        s[i] = click + k + w;
    }
    return s;
}

Samples Teleport()
{
    // A rising shimmer: a sine sweep with vibrato, doubled a little detuned, and sparkles.
    Samples s(Len(0.9f));
    Random rnd(17);
    float p1 = 0, p2 = 0;
    for (size_t i = 0; i < s.size(); ++i)
    {
        float t = float(i) / kRate;
        float f = 300 * std::pow(6.0f, t / 0.9f) * (1 + 0.03f * std::sin(2 * kPi * 14 * t));
        p1 += 2 * kPi * f / kRate;
        p2 += 2 * kPi * f * 1.5f * 1.005f / kRate;
        float env = std::sin(kPi * t / 0.9f);
        float sparkle = rnd.Unit() < 0.004f ? rnd.Range(-1, 1) : 0;
        s[i] = env * (std::sin(p1) * 0.6f + std::sin(p2) * 0.3f) + sparkle * 0.4f * env;
    }
    return s;
}

// A formant voice: a band-limited sawtooth at the pitch, breath noise for "h", and three
// resonators for the vowel.
struct Syllable
{
    float start, aspiration, voiced; // seconds
    float f0Start, f0End;            // pitch over the voiced part
    float f1, f2, f3;                // vowel formants
    float loudness;
};

Samples Voice(const std::vector<Syllable>& syllables, float seconds, uint32_t seed, float vibrato,
              float breath)
{
    Samples s(Len(seconds));
    Random rnd(seed);
    for (const Syllable& sy : syllables)
    {
        Resonator r1(sy.f1, 90), r2(sy.f2, 120), r3(sy.f3, 180);
        int a = Len(sy.start), len = Len(sy.aspiration + sy.voiced);
        float phase = 0;
        // Each syllable is made on its own and brought to its loudness, so vowels and pitches
        // that excite the formants differently still sound evenly loud.
        Samples one(len, 0.0f);
        for (int i = 0; i < len && a + i < int(s.size()); ++i)
        {
            float t = float(i) / kRate;
            float vt = t - sy.aspiration;
            float src = rnd.Range(-1, 1) * breath;
            float voicing = 0;
            if (vt > -0.01f)
            {
                float k = std::clamp(vt / std::max(sy.voiced, 0.01f), 0.0f, 1.0f);
                float f0 = sy.f0Start + (sy.f0End - sy.f0Start) * k;
                f0 *= 1 + vibrato * std::sin(2 * kPi * 6.5f * vt) + rnd.Range(-0.01f, 0.01f);
                phase += 2 * kPi * f0 / kRate;
                float saw = 0;
                for (int h = 1; h * f0 < 5000; ++h)
                    saw += std::sin(phase * h) / h;
                voicing = saw * std::clamp((vt + 0.01f) / 0.02f, 0.0f, 1.0f) * std::exp(-k * 1.2f);
                src = src * 0.25f + voicing;
            }
            else
                src *= 1.5f * std::clamp(t / 0.015f, 0.0f, 1.0f);
            float end = std::clamp((sy.aspiration + sy.voiced - t) / 0.03f, 0.0f, 1.0f);
            float y = r1(src) * 1.0f + r2(src) * 0.7f + r3(src) * 0.35f;
            one[i] = y * end;
        }
        float peak = 0;
        for (float v : one)
            peak = std::max(peak, std::fabs(v));
        for (int i = 0; i < len && a + i < int(s.size()); ++i)
            s[a + i] += peak > 0 ? one[i] / peak * sy.loudness : 0;
    }
    return s;
}

Samples InsaneLaugh()
{
    // Fast, high, climbing "hihi-haha-haaa" that cracks at the end.
    std::vector<Syllable> syl;
    float t = 0.02f;
    for (int i = 0; i < 11; ++i)
    {
        float f0 = 330 + i * 22 + ((i & 1) ? 40 : 0);
        bool hi = i < 4;
        float dur = 0.09f - i * 0.002f;
        syl.push_back(
            {t, 0.035f, dur, f0 * 1.05f, f0 * 0.92f, hi ? 380.0f : 820.0f, hi ? 2200.0f : 1250.0f, 2800, 1});
        t += 0.035f + dur + 0.03f;
    }
    syl.push_back({t + 0.05f, 0.05f, 0.6f, 560, 380, 850, 1300, 2700, 1.2f});
    return Voice(syl, t + 0.8f, 29, 0.04f, 0.5f);
}

Samples EvilLaugh()
{
    // Low "mwa-ha-ha-ha-haaa", each "ha" a step lower, with a dark echo.
    std::vector<Syllable> syl;
    syl.push_back({0.02f, 0.0f, 0.32f, 120, 150, 300, 900, 2400, 0.8f}); // "mwa" starts closed
    syl.push_back({0.2f, 0.02f, 0.2f, 150, 135, 750, 1100, 2450, 1});
    float t = 0.55f;
    for (int i = 0; i < 4; ++i)
    {
        float f0 = 135 - i * 9;
        syl.push_back({t, 0.06f, 0.15f, f0 * 1.08f, f0 * 0.9f, 720, 1080, 2400, 1});
        t += 0.3f;
    }
    syl.push_back({t + 0.05f, 0.07f, 0.8f, 110, 82, 700, 1050, 2350, 1.2f});
    Samples s = Voice(syl, t + 1.3f, 31, 0.025f, 0.35f);
    // Two echoes give it a hall.
    for (size_t i = s.size(); i-- > 0;)
    {
        int d1 = Len(0.11f), d2 = Len(0.23f);
        if (int(i) >= d1)
            s[i] += s[i - d1] * 0.35f;
        if (int(i) >= d2)
            s[i] += s[i - d2] * 0.2f;
    }
    return s;
}

Samples Jingle()
{
    // A short fanfare: five notes of a major chord with a square-ish tone.
    Samples s(Len(1.4f));
    const float notes[5] = {523.3f, 659.3f, 784.0f, 659.3f, 1046.5f};
    const float starts[5] = {0, 0.15f, 0.3f, 0.45f, 0.6f};
    for (int n = 0; n < 5; ++n)
    {
        int a = Len(starts[n]);
        float len = n == 4 ? 0.8f : 0.15f;
        for (int i = 0; i < Len(len) && a + i < int(s.size()); ++i)
        {
            float t = float(i) / kRate;
            float env = std::min(1.0f, t * 200) * std::exp(-t * (n == 4 ? 3.0f : 8.0f));
            float f = notes[n];
            float v = std::sin(2 * kPi * f * t) + std::sin(2 * kPi * 3 * f * t) / 3 +
                      std::sin(2 * kPi * 5 * f * t) / 5;
            s[a + i] += v * env * 0.5f;
        }
    }
    return s;
}

bool SaveOgg(const std::string& path, Samples s)
{
    Normalise(s);
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, 1, kRate, 0.4f))
    {
        vorbis_info_clear(&vi);
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "ENCODER", "zarnok_baker");
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 1); // a fixed serial number keeps the file the same on every bake
    std::vector<uint8_t> bytes;
    SpanWriter w(bytes);
    auto flushPages = [&](bool force)
    {
        ogg_page og;
        while (force ? ogg_stream_flush(&os, &og) : ogg_stream_pageout(&os, &og))
        {
            w.Bytes(og.header, og.header_len);
            w.Bytes(og.body, og.body_len);
        }
    };
    ogg_packet header, comm, code;
    vorbis_analysis_headerout(&vd, &vc, &header, &comm, &code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comm);
    ogg_stream_packetin(&os, &code);
    flushPages(true);
    size_t pos = 0;
    bool done = false;
    while (!done)
    {
        size_t n = std::min<size_t>(1024, s.size() - pos);
        if (n == 0)
            vorbis_analysis_wrote(&vd, 0);
        else
        {
            float** buf = vorbis_analysis_buffer(&vd, int(n));
            for (size_t i = 0; i < n; ++i)
                buf[0][i] = s[pos + i];
            vorbis_analysis_wrote(&vd, int(n));
            pos += n;
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1)
        {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op))
            {
                ogg_stream_packetin(&os, &op);
                flushPages(false);
            }
        }
        if (n == 0)
            done = true;
    }
    flushPages(true);
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return WriteFile(path, bytes);
}
} // namespace

void BakeSounds(Context& ctx)
{
    struct Wav
    {
        const char* name;
        Samples samples;
    };
    Wav wavs[] = {{"explode01.wav", Explosion(101, 1.3f, 70, 0.8f)},
                  {"explode02.wav", Explosion(202, 1.6f, 55, 0.5f)},
                  {"explode03.wav", Explosion(303, 1.1f, 85, 1.0f)},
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
