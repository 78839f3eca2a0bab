// Skeleton file decoder on arbitrary bytes, then one evaluation of the decoded hierarchy.
#include "core/Log.h"
#include "engine/render/Skeleton.h"
#include "engine/render/SkeletonInstance.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetLogSink([](const std::string&) {});
    Vantor::Skeleton skeleton;
    if (!skeleton.Parse(data, size, "fuzz.skl"))
        return 0;
    Vantor::SkeletonInstance instance;
    instance.SetSkeleton(&skeleton);
    instance.Update(5);
    return 0;
}
