// Any bytes as an Ogg Vorbis file: decoding must fail or finish within its size cap.
#include "engine/audio/SampleDecoder.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Vantor::detail::DecodedSamples out;
    Vantor::detail::DecodeOggImage(data, size, out, 1u << 20);
    return 0;
}
