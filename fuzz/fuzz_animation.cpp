// Animation file decoder on arbitrary bytes, then a few evaluations on a small skeleton.
#include "core/Log.h"
#include "engine/render/Animation.h"
#include "engine/render/Skeleton.h"
#include "engine/render/SkeletonInstance.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Discards log lines, which would otherwise slow each run.
    SetLogSink([](const std::string&) {});
    Vantor::Animation animation;
    // Rejected input ends here; only animations that parse reach the skeleton.
    if (!animation.Parse(data, size, "fuzz.anm"))
        return 0;
    animation.Length();
    Vantor::Skeleton skeleton;
    for (int i = 0; i < 4; ++i)
    {
        Vantor::Bone bone;
        // Gives parents 0, 0, 1, 2: a single chain whose first bone names itself as parent.
        bone.parent = i == 0 ? 0 : i - 1;
        skeleton.bones.Push(bone);
    }
    Vantor::SkeletonInstance instance;
    instance.SetSkeleton(&skeleton);
    instance.AddTrack(&animation, 0.5f, 0);
    // The same animation is added twice, so both tracks read the same parsed data.
    instance.AddTrack(&animation, 0.5f, 3);
    for (int i = 0; i < 3; ++i)
        instance.Update(7);
    return 0;
}
