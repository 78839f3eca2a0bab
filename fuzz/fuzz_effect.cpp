// Effect text parser on arbitrary bytes (no GL: programs are only collected, not compiled).
#include "engine/render/EffectParser.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Vantor::EffectSource source;
    std::string listing;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!Vantor::ParseEffectSource(text, "fuzz.fx", source, listing) && listing.empty())
        __builtin_trap(); // a refused file always says why
    return 0;
}
