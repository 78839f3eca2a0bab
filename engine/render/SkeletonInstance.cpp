/*
 * Plays weighted animation tracks on a skeleton and keeps one pose matrix per bone. Update moves
 * the clocks, samples every track for each bone, blends the results into a local rotation and
 * position, and in a second pass multiplies in the parent's pose. SetSkeleton has to come first,
 * because it sizes the poses that Update only overwrites and DrawDebug reads.
 */
#include "engine/render/SkeletonInstance.h"

#include "engine/render/Animation.h"
#include "engine/render/Effect.h"
#include "engine/render/GLFunctions.h"
#include "engine/render/Skeleton.h"

#include <SDL2/SDL_opengl.h>
#include <cmath>

namespace Vantor
{
namespace
{
// The integer part of a track clock, kept in range however large the clock has grown.
long long ClockTicks(float time)
{
    // Written as a negated "less than" so that NaN also gives 0. Converting a float beyond the
    // range of long long is undefined, hence the limit just below 2^63.
    if (!(std::fabs(time) < 9.0e18f))
        return 0;
    return static_cast<long long>(time);
}

// The time a key sequence is sampled at: looped over the last key's time. A last key at
// time 0 or before gives no loop length and everything samples at 0.
long long LoopTime(long long time, long long length)
{
    if (length <= 0)
        return 0;
    // With a last key at 100, a clock of 250 samples 50 and a clock of 100 samples 0. A negative
    // time stays negative and so falls before a first key at 0.
    return time % length;
}

// Keys must be in ascending time order: the scan stops at the first key at or after the looped
// time. No keys give none, and a single key gives its value whatever the time.
template <typename Key, typename Value, typename Lerp>
Value SampleKeys(const Array<Key>& keys, long long time, Value none, Value (*value)(const Key&), Lerp lerp)
{
    if (keys.count == 0)
        return none;
    if (keys.count == 1)
        return value(keys[0]);
    long long t = LoopTime(time, keys[keys.count - 1].time);
    for (int k = 0; k < keys.count; ++k)
    {
        if (keys[k].time == t)
            return value(keys[k]);
        if (keys[k].time > t)
        {
            if (k == 0)
                return value(keys[0]);
            const Key& prev = keys[k - 1];
            const Key& next = keys[k];
            // The earlier keys were all passed over, so prev.time < t < next.time and the divisor
            // is not zero. Keys at 10 and 30 with t at 15 give f = 5 / 20 = 0.25.
            float f = float(t - prev.time) / float(double(next.time) - double(prev.time));
            return lerp(value(prev), value(next), f);
        }
    }
    // Reached when every key lies before t, as when all key times are negative and t is 0.
    return value(keys[keys.count - 1]);
}

Quaternion RotationOf(const RotationKey& k)
{
    return {k.x, k.y, k.z, k.w};
}
Vector3 PositionOf(const PositionKey& k)
{
    return {k.x, k.y, k.z};
}
} // namespace

int SkeletonInstance::SetSkeleton(Skeleton* s)
{
    skeleton = s;
    poses = Array<Matrix4>();
    int n = BoneCount();
    poses.Reserve(n);
    for (int i = 0; i < n; ++i)
        poses.Push(Matrix4::Identity());
    return n;
}

int SkeletonInstance::BoneCount() const
{
    return skeleton ? skeleton->bones.count : 0;
}

int SkeletonInstance::AddTrack(Animation* animation, float weight, int startTime)
{
    AnimationTrack track;
    track.animation = animation;
    track.weight = weight;
    track.time = float(startTime);
    return tracks.Push(track);
}

void SkeletonInstance::Sample(const AnimationBoneTrack* track, long long time, Quaternion& rotation,
                              Vector3& position)
{
    if (!track)
    {
        rotation = Quaternion();
        position = Vector3();
        return;
    }
    // Rotation and position keys each loop over their own last key, so the two may repeat with
    // different periods.
    rotation = SampleKeys<RotationKey, Quaternion>(track->rotationKeys, time, Quaternion(), RotationOf,
                                                   [](const Quaternion& a, const Quaternion& b, float f)
                                                   { return Quaternion::Slerp(a, b, f).Normalised(); });
    position = SampleKeys<PositionKey, Vector3>(track->positionKeys, time, Vector3(), PositionOf,
                                                [](const Vector3& a, const Vector3& b, float f)
                                                { return a * (1.0f - f) + b * f; });
}

void SkeletonInstance::Update(int step)
{
    if (!skeleton)
        return;
    const int bones = skeleton->bones.count;
    Array<Quaternion> rotations;
    Array<Vector3> positions;
    rotations.Reserve(bones);
    positions.Reserve(bones);

    for (int i = 0; i < bones; ++i)
    {
        Quaternion rotation;
        Vector3 position;
        for (int j = 0; j < tracks.count; ++j)
        {
            // With 20 bones and a step of 1, a clock at 100 is sampled at 101 for bone 0 and at
            // 120 for bone 19, and the next Update goes on from 120. Moving the advance out of the
            // bone loop would change the playback speed.
            AnimationTrack& track = tracks[j];
            // Every track's clock moves once per bone, before that bone is sampled.
            track.time += float(step);
            const AnimationBoneTrack* boneTrack = nullptr;
            // Tracks are matched to bones by index. A bone beyond the animation's tracks gets the
            // values of a track without keys, and these still take part in the blend.
            if (track.animation && i < track.animation->tracks.count)
                boneTrack = &track.animation->tracks[i];
            Quaternion r;
            Vector3 p;
            Sample(boneTrack, ClockTicks(track.time), r, p);
            if (j == 0)
            {
                rotation = r;
                position = p;
            }
            else
            {
                // The base track's weight says how much of the blend so far is kept.
                float w = tracks[0].weight;
                // With a base weight of 0.5 and three tracks, the first two end up with a quarter
                // each and the last with half. The weights of later tracks are not read here.
                rotation = Quaternion::Slerp(r, rotation, w);
                position = p * (1.0f - w) + position * w;
            }
        }
        rotations.Push(rotation);
        positions.Push(position);
    }

    // The poses were sized in SetSkeleton, so the smaller count keeps the index in range if the
    // skeleton's bone count has changed since.
    for (int i = 0; i < bones && i < poses.count; ++i)
    {
        Matrix4 pose = Matrix4::FromQuaternion(rotations[i]);
        pose.SetTranslation(positions[i]);
        int parent = skeleton->bones[i].parent;
        // The local matrix stands on the left and is applied first, as in pose * world. The parent
        // must have a lower index than the bone, otherwise its matrix here is still the one from
        // the previous Update.
        if (parent != i && parent >= 0 && parent < poses.count)
            pose = pose * poses[parent];
        poses[i] = pose;
    }
}

void SkeletonInstance::DrawDebug(const Matrix4& world) const
{
    Vantor::Effect::UnbindProgram();
    // Bits 0, 1 and 2 of a corner's index choose the sign of x, y and z, so corner 5 is (+, -, +).
    // Each edge joins two corners that differ in one bit.
    static const int edges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                                     {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    glColor3f(1.0f, 0.0f, 0.0f);
    glBegin(GL_LINES);
    for (int i = 0; i < poses.count; ++i)
    {
        Matrix4 m = poses[i] * world;
        Vector3 corners[8];
        for (int c = 0; c < 8; ++c)
            corners[c] =
                m.TransformPoint({(c & 1) ? 0.1f : -0.1f, (c & 2) ? 0.1f : -0.1f, (c & 4) ? 0.1f : -0.1f});
        for (const auto& e : edges)
        {
            glVertex3f(corners[e[0]].x, corners[e[0]].y, corners[e[0]].z);
            glVertex3f(corners[e[1]].x, corners[e[1]].y, corners[e[1]].z);
        }
    }
    glEnd();
}
} // namespace Vantor
