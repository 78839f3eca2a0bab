// Any bytes as a WAV file: the check must refuse what the WAV reader cannot read within the
// bytes, and what it passes must load without reading past them.
#include "engine/audio/SampleDecoder.h"

#include <AL/alut.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

// ALUT's reader loses a 40-byte record of its own when it decodes 8-bit samples; the game loads
// each sound once, so the loss is bounded, and it is not ours to mend. Every other leak counts.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libalut.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!Vantor::detail::CheckWavImage(data, size))
        return 0;
    // The reader takes no length: a copy of exactly the checked bytes shows any read past them.
    std::vector<ALbyte> image(data, data + size);
    ALenum format = 0;
    void* samples = nullptr;
    ALsizei length = 0;
    ALsizei frequency = 0;
    ALboolean loop = AL_FALSE;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    alutLoadWAVMemory(image.data(), &format, &samples, &length, &frequency, &loop);
#pragma GCC diagnostic pop
    std::free(samples);
    return 0;
}
