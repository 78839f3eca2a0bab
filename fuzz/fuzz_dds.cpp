// Any bytes as a DDS file: must fail or decode without reading past the input or allocating
// more than the input can back.
#include "engine/render/DDS.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Vantor::DDS image;
    image.LoadFromMemory(data, size);
    return 0;
}
