/*
 * Supplies the filters for synthesising sounds, brings a finished sound to a target loudness and
 * writes it as WAV or Ogg Vorbis. The filters keep their past outputs between calls, so each voice
 * needs its own instance, fed in sample order. Finish cleans and fades a signal, then repeatedly
 * limits it and measures it with IntegratedLoudness until the gain fits. The writers take the
 * samples as they are, so Finish belongs before them.
 */
#include "tools/baker/Sound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vorbis/vorbisenc.h>

namespace Bake
{
namespace Sound
{
// Bandwidth sets the pole radius r and frequency its angle. A positive bandwidth keeps r below 1,
// so ringing dies away: 100 Hz gives about 0.993. The past outputs are left alone, so a sounding
// filter can be retuned.
void Resonator::Set(float f, float bw)
{
    float r = std::exp(-kPi * bw / kRate);
    b1 = 2 * r * std::cos(2 * kPi * f / kRate);
    b2 = -r * r;
    a0 = 1 - r;
}

float Resonator::operator()(float x)
{
    float y = a0 * x + b1 * y1 + b2 * y2;
    y2 = y1;
    y1 = y;
    return y;
}

void Formant::Set(float f, float bw)
{
    float r = std::exp(-kPi * bw / kRate);
    b = 2 * r * std::cos(2 * kPi * f / kRate);
    c = -r * r;
    // For a constant input the output settles at a / (1 - b - c) times it, which this makes
    // exactly 1.
    a = 1 - b - c;
}

float Formant::operator()(float x)
{
    float y = a * x + b * y1 + c * y2;
    y2 = y1;
    y1 = y;
    return y;
}

float LowPass::operator()(float x, float cutoff)
{
    // The share of the gap to the input closed per sample: about 0.13 at 1000 Hz, and 0 at a
    // cutoff of 0, which holds the output still.
    float a = 1 - std::exp(-2 * kPi * cutoff / kRate);
    y += a * (x - y);
    return y;
}

float Smooth(float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    // A quarter of the way in the ramp has reached only 0.15.
    return 0.5f - 0.5f * std::cos(kPi * t);
}

namespace
{
// Second-order filter with its leading feedback coefficient scaled to 1; the defaults pass the
// input through. Doubles matter because the 38 Hz high pass has poles very close to the unit
// circle.
struct Biquad
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double operator()(double x)
    {
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        return y;
    }
};

// The two stages of the K weighting, designed for our sample rate from their analogue
// prototypes (a +4 dB shelf above about 1.7 kHz and a high pass at 38 Hz).
void KWeighting(Biquad& shelf, Biquad& highPass)
{
    const double pi = 3.14159265358979323846;
    // The tangent corrects the frequency shift of the bilinear transform, so the corner lands
    // where intended at kRate.
    double K = std::tan(pi * 1681.974450955533 / kRate);
    double Vh = std::pow(10.0, 3.999843853973347 / 20), Vb = std::pow(Vh, 0.4996667741545416);
    double Q = 0.7071752369554196, a0 = 1 + K / Q + K * K;
    shelf.b0 = (Vh + Vb * K / Q + K * K) / a0;
    shelf.b1 = 2 * (K * K - Vh) / a0;
    shelf.b2 = (Vh - Vb * K / Q + K * K) / a0;
    shelf.a1 = 2 * (K * K - 1) / a0;
    shelf.a2 = (1 - K / Q + K * K) / a0;
    K = std::tan(pi * 38.13547087602444 / kRate);
    Q = 0.5003270373238773;
    a0 = 1 + K / Q + K * K;
    // These sum to zero, so a constant offset adds nothing to the loudness.
    highPass.b0 = 1, highPass.b1 = -2, highPass.b2 = 1;
    highPass.a1 = 2 * (K * K - 1) / a0;
    highPass.a2 = (1 - K / Q + K * K) / a0;
}

// Unchanged up to the knee, then bent towards the ceiling with no jump in slope. With knee 0.6 and
// ceiling 1, an input of 1 gives 0.90. The ceiling must lie above the knee.
float Limit(float x, float knee, float ceiling)
{
    float m = std::fabs(x);
    if (m <= knee)
        return x;
    float y = knee + (ceiling - knee) * std::tanh((m - knee) / (ceiling - knee));
    return x < 0 ? -y : y;
}
} // namespace

double IntegratedLoudness(const Samples& s)
{
    if (s.empty())
        return -200;
    Biquad shelf, highPass;
    KWeighting(shelf, highPass);
    std::vector<double> z(s.size());
    for (size_t i = 0; i < s.size(); ++i)
    {
        double y = highPass(shelf(s[i]));
        z[i] = y * y;
    }
    // One second gives 7 blocks of 17640 samples, 4410 apart. The minimum hop of 1 keeps the loop
    // moving when the sound has fewer than four samples.
    size_t block = std::min(s.size(), size_t(kRate * 0.4)), hop = std::max<size_t>(1, block / 4);
    std::vector<double> power;
    for (size_t start = 0; start + block <= s.size(); start += hop)
    {
        double sum = 0;
        for (size_t i = start; i < start + block; ++i)
            sum += z[i];
        power.push_back(sum / block);
    }
    // The floor keeps silence from reaching log10(0).
    auto lufs = [](double p) { return -0.691 + 10 * std::log10(std::max(p, 1e-20)); };
    auto gatedMean = [&](double threshold)
    {
        double sum = 0;
        int n = 0;
        for (double p : power)
            if (lufs(p) > threshold)
                sum += p, ++n;
        return n ? sum / n : 0.0;
    };
    double absolute = gatedMean(-70);
    if (absolute <= 0)
        return -200;
    // The second pass averages only blocks louder than 10 below the first mean, so pauses do not
    // pull the result down. The loudest block is at least the mean, so some block remains.
    return lufs(gatedMean(lufs(absolute) - 10));
}

// The order matters: the DC blocker would disturb finished fades, and the loudness must be
// measured on the faded sound.
void Finish(Samples& s, float targetLufs, float fadeInMs, float fadeOutMs, float ceilingDb)
{
    // A DC blocker first: a lopsided wave wastes headroom and thumps when it starts and stops.
    float x1 = 0, y1 = 0;
    for (float& v : s)
    {
        float y = v - x1 + 0.9995f * y1;
        x1 = v, y1 = y;
        v = y;
    }
    // At least one sample each, so a fade time of 0 does not divide by zero.
    int in = std::max(1, Len(fadeInMs / 1000)), out = std::max(1, Len(fadeOutMs / 1000));
    for (int i = 0; i < int(s.size()); ++i)
    {
        float k = Smooth(float(i) / in) * Smooth(float(int(s.size()) - 1 - i) / out);
        s[i] *= k;
    }
    const float ceiling = std::pow(10.0f, ceilingDb / 20), knee = ceiling * 0.6f;
    float peak = 0;
    for (float v : s)
        peak = std::max(peak, std::fabs(v));
    // Silence cannot be raised to a target, and the gain below would divide by zero.
    if (peak <= 0)
        return;
    // Raise the gain until the limited signal has the target loudness; the drive is capped so a
    // recipe that cannot get there ends up loud but not squashed flat.
    const Samples raw = s;
    // Starts with the peak at the ceiling and allows at most six times that, about 15.6 dB more.
    float gain = ceiling / peak, maxGain = gain * 6;
    for (int iteration = 0; iteration < 16; ++iteration)
    {
        // Starts from raw on each pass, so limiting never piles up.
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = Limit(raw[i] * gain, knee, ceiling);
        double error = targetLufs - IntegratedLoudness(s);
        if (std::fabs(error) < 0.05)
            break;
        // An error of 6 dB doubles the gain, but the limiter swallows part of that, hence the
        // repeats.
        gain = std::min(maxGain, gain * float(std::pow(10.0, error / 20)));
    }
}

bool SaveWav(const std::string& path, const Samples& s)
{
    std::vector<uint8_t> bytes;
    SpanWriter w(bytes);
    uint32_t data = uint32_t(s.size() * 2);
    w.Bytes("RIFF", 4);
    // Counts what follows these first 8 bytes: 36 more header bytes and the samples.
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
    // Clamping first prevents wrap-around in 16 bits; -1 becomes -32767, mirroring +1.
    for (float v : s)
        w.U16(uint16_t(int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f))));
    return WriteFile(path, bytes);
}

bool SaveOgg(const std::string& path, const Samples& s)
{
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
    // Vorbis audio must begin on a fresh page, so the three headers are forced out here.
    flushPages(true);
    size_t pos = 0;
    bool done = false;
    while (!done)
    {
        size_t n = std::min<size_t>(1024, s.size() - pos);
        // Writing 0 samples tells the encoder that the sound has ended; the loop below then drains
        // what it still holds.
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
                // Takes out only pages that are ready; the forced flush after the loop writes the
                // rest.
                flushPages(false);
            }
        }
        if (n == 0)
            done = true;
    }
    flushPages(true);
    // The encoder states refer to vi, so it is cleared last.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return WriteFile(path, bytes);
}
} // namespace Sound
} // namespace Bake
