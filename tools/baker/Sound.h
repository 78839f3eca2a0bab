#pragma once
// The baker's sound tools: small filters for synthesis, the loudness measure every sound is
// balanced by, and the writers. Mono float samples in [-1, 1] at kRate.
#include "tools/baker/Bake.h"

#include <string>
#include <vector>

namespace Bake
{
namespace Sound
{
constexpr int kRate = 44100;
using Samples = std::vector<float>;

inline int Len(float seconds)
{
    return int(seconds * kRate);
}

// Two-pole resonator (band pass) at frequency f with bandwidth bw, unity gain at its centre.
struct Resonator
{
    Resonator(float f, float bw) { Set(f, bw); }
    void Set(float f, float bw);
    float operator()(float x);
    float a0 = 0, b1 = 0, b2 = 0, y1 = 0, y2 = 0;
};

// Formant resonator of a cascade voice: unity gain at 0 Hz, so vowels stack without the lower
// formants drowning the upper ones.
struct Formant
{
    void Set(float f, float bw);
    float operator()(float x);
    float a = 1, b = 0, c = 0, y1 = 0, y2 = 0;
};

// One-pole low pass with a cutoff that may change per sample.
struct LowPass
{
    float operator()(float x, float cutoff);
    float y = 0;
};

// Raised-cosine ramp: 0 at t <= 0, 1 at t >= 1, with no corner at either end.
float Smooth(float t);

// Integrated loudness in LUFS of a mono signal (K-weighted, 400 ms blocks overlapping by 75 %,
// the absolute and relative gates). A signal shorter than one block is measured as one block.
double IntegratedLoudness(const Samples& s);

// Makes a synthesised sound ready to ship: DC removed, faded in over fadeInMs and out over the
// last fadeOutMs to exact silence, then brought to the target loudness with a soft limiter that
// keeps every sample below the ceiling (dBFS). The limiter is a smooth curve on each sample, so
// it adds no steps of its own.
void Finish(Samples& s, float targetLufs, float fadeInMs, float fadeOutMs, float ceilingDb = -1.0f);

// 16-bit mono WAV (the canonical 44-byte header) and Ogg Vorbis (fixed serial number, so the
// file is the same on every bake).
bool SaveWav(const std::string& path, const Samples& s);
bool SaveOgg(const std::string& path, const Samples& s);
} // namespace Sound
} // namespace Bake
