#pragma once
#include "core/Array.h"
#include "engine/math/Matrix4.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace Vantor
{
class Animation;
class Skeleton;
struct AnimationBoneTrack;

// One playing animation: the animation (not owned), its weight and its own clock.
struct AnimationTrack
{
    Animation* animation = nullptr;
    float weight = 1.0f;
    float time = 0.0f;
};

// The animation state of one character: a skeleton (not owned), the playing tracks (the first
// is the base layer) and one pose matrix per bone. Main thread only.
class SkeletonInstance
{
public:
    // Replaces the poses with one identity per bone; returns the bone count.
    int SetSkeleton(Skeleton* skeleton);
    int BoneCount() const;
    Skeleton* GetSkeleton() const { return skeleton; }

    // Returns the index of the new track; its clock starts at startTime.
    int AddTrack(Animation* animation, float weight, int startTime);
    // The owner may change weight and time at any time. Caller guarantees a valid index.
    AnimationTrack& Track(int index) { return tracks[index]; }
    int TrackCount() const { return tracks.count; }

    // Advances every track's clock once per bone by step and evaluates the poses. Nothing
    // happens without a skeleton.
    void Update(int step);

    // A small red line box per bone, transformed by pose * world, in the current GL matrices.
    void DrawDebug(const Matrix4& world) const;

    const Matrix4& Pose(int bone) const { return poses[bone]; }
    const Array<Matrix4>& Poses() const { return poses; }

    // Key sampling of one bone track at an integer time: looping, slerp between rotation
    // keys and linear between position keys. A null track samples as one without keys.
    static void Sample(const AnimationBoneTrack* track, long long time, Quaternion& rotation,
                       Vector3& position);

private:
    Array<Matrix4> poses;
    Skeleton* skeleton = nullptr;
    Array<AnimationTrack> tracks;
};
} // namespace Vantor
