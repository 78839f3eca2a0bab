// Any bytes as a HDR file: must fail or decode without reading past the input or allocating
// more than the input can back.
#include "engine/render/HDR.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Vantor::HDR image;
    if (image.LoadFromMemory(data, size))
        image.ToFloat();
    return 0;
}
