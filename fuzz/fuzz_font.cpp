// Font descriptor parser: any bytes must parse or fail without reading past the input.
#include "engine/render/Font.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Vantor::FontDescriptor descriptor;
    Vantor::ParseFontDescriptor(reinterpret_cast<const char*>(data), size, descriptor);
    return 0;
}
