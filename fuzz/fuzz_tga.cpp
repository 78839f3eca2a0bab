// Any bytes as a TGA file: must fail or decode without reading past the input or allocating
// more than the input can back.
#include "engine/render/TGA.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Vantor::TGA image;
    image.LoadFromMemory(data, size);
    return 0;
}
