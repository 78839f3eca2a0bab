#include "engine/render/Animation.h"

#include "core/Log.h"
#include "engine/render/Skeleton.h"
#include "engine/render/SkeletonInstance.h"
#include "engine/render/SpanReader.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/LogCapture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <malloc.h>
#include <string>
#include <vector>

using namespace Vantor;

namespace
{
AnimationBoneTrack MakeTrack(std::vector<RotationKey> rotations, std::vector<PositionKey> positions)
{
    AnimationBoneTrack t;
    for (const RotationKey& k : rotations)
        t.rotationKeys.Push(k);
    for (const PositionKey& k : positions)
        t.positionKeys.Push(k);
    return t;
}

// A skeleton of n independent roots, so every pose is its own bone's sample.
Skeleton RootSkeleton(int n)
{
    Skeleton s;
    for (int i = 0; i < n; ++i)
    {
        Bone b;
        b.parent = i;
        s.bones.Push(b);
    }
    return s;
}

void ExpectTranslation(const Matrix4& m, float x, float y, float z, const std::string& what = "")
{
    EXPECT_NEAR(m[12], x, 1e-4f) << what;
    EXPECT_NEAR(m[13], y, 1e-4f) << what;
    EXPECT_NEAR(m[14], z, 1e-4f) << what;
}
} // namespace

TEST(Animation, ParsesTracksWritesThemBackAndRejectsLies)
{
    std::vector<uint8_t> bytes;
    detail::SpanWriter out(bytes);
    out.U32(2);
    out.U32(1); // track 0: one rotation key, no position keys
    out.Floats(std::vector<float>{0, 0, 0.5f, 0.5f}.data(), 4);
    out.I32(0);
    out.U32(0);
    out.U32(0); // track 1: no rotation keys, two position keys
    out.U32(2);
    out.Floats(std::vector<float>{1, 2, 3}.data(), 3);
    out.I32(0);
    out.Floats(std::vector<float>{4, 5, 6}.data(), 3);
    out.I32(250);

    Animation a;
    ASSERT_TRUE(a.Parse(bytes.data(), bytes.size(), "mem.anm"));
    ASSERT_EQ(a.tracks.count, 2);
    EXPECT_FLOAT_EQ(a.tracks[0].rotationKeys[0].z, 0.5f);
    EXPECT_EQ(a.tracks[1].positionKeys[1].time, 250);
    EXPECT_FLOAT_EQ(a.tracks[1].positionKeys[1].y, 5.0f);
    EXPECT_EQ(a.Length(), 250);
    std::vector<uint8_t> again;
    a.Write(again);
    EXPECT_EQ(again, bytes);

    // A lying count anywhere fails the whole file with a log line.
    struct Case
    {
        const char* what;
        size_t cutTo;
        size_t patchAt;
        uint32_t value;
    } cases[] = {
        {"empty", 0, 0, 0},
        {"2^31 tracks", bytes.size(), 0, 0x80000000u},
        {"rotation count past the end", bytes.size(), 4, 1000},
        {"position count 2^32-1", bytes.size(), 4 + 4 + 20, 0xffffffffu},
        {"last key cut", bytes.size() - 2, 0, 2},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> b(bytes.begin(), bytes.begin() + c.cutTo);
        if (b.size() >= c.patchAt + 4)
            for (int i = 0; i < 4; ++i)
                b[c.patchAt + i] = uint8_t(c.value >> (8 * i));
        LogCapture log;
        Animation bad;
        EXPECT_FALSE(bad.Parse(b.data(), b.size(), "bad.anm")) << c.what;
        EXPECT_EQ(bad.tracks.count, 0) << c.what;
        EXPECT_NE(log.text.find("Bad animation file: bad.anm"), std::string::npos) << c.what;
    }
}

// A file of many empty tracks (8 bytes each) is held in a small multiple of its size: the
// reader builds no key blocks for empty tracks and no second copy of the tracks.
TEST(Animation, MemoryIsBoundedByTheBytesPresent)
{
    const uint32_t count = 200000;
    std::vector<uint8_t> bytes;
    detail::SpanWriter out(bytes);
    out.U32(count);
    for (uint32_t t = 0; t < count; ++t)
    {
        out.U32(0);
        out.U32(0);
    }
    Animation a;
    const size_t before = mallinfo2().uordblks;
    ASSERT_TRUE(a.Parse(bytes.data(), bytes.size(), "empty_tracks.anm"));
    const size_t held = mallinfo2().uordblks - before;
    EXPECT_EQ(a.tracks.count, int(count));
    EXPECT_EQ(a.tracks[int(count) - 1].rotationKeys.count, 0);
    EXPECT_LE(held, 6 * bytes.size()) << held << " bytes held for a file of " << bytes.size();
    // An empty track still takes keys when asked.
    a.tracks[0].positionKeys.Push(PositionKey{});
    EXPECT_EQ(a.tracks[0].positionKeys.count, 1);
}

TEST(Animation, LengthComesFromTheSecondTrack)
{
    struct Case
    {
        const char* what;
        std::vector<AnimationBoneTrack> tracks;
        int length;
    } cases[] = {
        {"no tracks", {}, 0},
        {"one track", {MakeTrack({{0, 0, 0, 1, 0}, {0, 0, 0, 1, 900}}, {})}, 0},
        {"second track's last rotation key",
         {MakeTrack({{0, 0, 0, 1, 900}}, {}),
          MakeTrack({{0, 0, 0, 1, 0}, {0, 0, 0, 1, 400}}, {{0, 0, 0, 700}})},
         400},
        {"position keys when no rotation keys",
         {MakeTrack({}, {}), MakeTrack({}, {{0, 0, 0, 0}, {1, 1, 1, 120}})},
         120},
        {"second track empty", {MakeTrack({{0, 0, 0, 1, 50}}, {}), MakeTrack({}, {})}, 0},
    };
    for (const Case& c : cases)
    {
        Animation a;
        for (const AnimationBoneTrack& t : c.tracks)
            a.tracks.Push(t);
        EXPECT_EQ(a.Length(), c.length) << c.what;
    }
}

TEST(SkeletonInstance, KeySampling)
{
    AnimationBoneTrack track = MakeTrack({{0, 0, 0, 1, 0}, {0, 0, 0, 2, 10}, {0, 0, 1, 0, 20}},
                                         {{0, 0, 0, 0}, {10, 0, 0, 10}, {10, 20, 0, 20}});
    AnimationBoneTrack single = MakeTrack({{0, 0.6f, 0, 0.8f, 30}}, {{1, 2, 3, 30}});
    Quaternion r;
    Vector3 p;

    // Exactly on a key: that key, not normalised.
    SkeletonInstance::Sample(&track, 10, r, p);
    EXPECT_EQ(r, Quaternion(0, 0, 0, 2));
    EXPECT_EQ(p, Vector3(10, 0, 0));

    // Halfway: positions linear; rotations slerped from (0, 0, 0, 2) to (0, 0, 1, 0), then
    // normalised: (0, 0, 1, 2) / sqrt(5).
    SkeletonInstance::Sample(&track, 15, r, p);
    EXPECT_NEAR(p.x, 10.0f, 1e-5f);
    EXPECT_NEAR(p.y, 10.0f, 1e-5f);
    EXPECT_NEAR(r.z, 1.0f / std::sqrt(5.0f), 1e-5f);
    EXPECT_NEAR(r.w, 2.0f / std::sqrt(5.0f), 1e-5f);
    EXPECT_NEAR(r.Dot(r), 1.0f, 1e-5f);

    // The track loops over its last key's time.
    SkeletonInstance::Sample(&track, 45, r, p);
    EXPECT_NEAR(p.x, 5.0f, 1e-5f);
    SkeletonInstance::Sample(&track, 20, r, p);
    EXPECT_EQ(p, Vector3(0, 0, 0)) << "20 mod 20 is the first key";

    // One key holds its pose at every time; no keys (or no track) is the identity at the origin.
    for (long long t : {0LL, 7LL, 30LL, 123456789LL})
    {
        SkeletonInstance::Sample(&single, t, r, p);
        EXPECT_EQ(r, Quaternion(0, 0.6f, 0, 0.8f));
        EXPECT_EQ(p, Vector3(1, 2, 3));
    }
    AnimationBoneTrack empty;
    for (const AnimationBoneTrack* t : std::initializer_list<const AnimationBoneTrack*>{&empty, nullptr})
    {
        SkeletonInstance::Sample(t, 17, r, p);
        EXPECT_EQ(r, Quaternion());
        EXPECT_EQ(p, Vector3());
    }

    // Keys all at time 0 give no loop length; the first key is used rather than dividing by 0.
    AnimationBoneTrack flat = MakeTrack({}, {{1, 0, 0, 0}, {2, 0, 0, 0}});
    SkeletonInstance::Sample(&flat, 99, r, p);
    EXPECT_EQ(p, Vector3(1, 0, 0));
}

// Every track's clock moves once per bone: with 20 bones and a step of 5 it gains 100 per
// update, and bone i is sampled at the old time + (i + 1) * step.
TEST(SkeletonInstance, ClockAdvancesOncePerBone)
{
    Skeleton skeleton = RootSkeleton(20);
    Animation walk;
    for (int i = 0; i < 20; ++i)
        walk.tracks.Push(MakeTrack({}, {{0, 0, 0, 0}, {400, 0, 0, 400}}));
    ASSERT_EQ(walk.Length(), 400);

    SkeletonInstance inst;
    EXPECT_EQ(inst.BoneCount(), 0);
    ASSERT_EQ(inst.SetSkeleton(&skeleton), 20);
    EXPECT_EQ(inst.AddTrack(&walk, 1.0f, 0), 0);
    inst.Update(5);
    EXPECT_FLOAT_EQ(inst.Track(0).time, 100.0f);
    for (int i = 0; i < 20; ++i)
        ExpectTranslation(inst.Pose(i), 5.0f * (i + 1), 0, 0, "bone " + std::to_string(i));

    // In the fifth update the clock runs from 405 to 500: one loop of 400 later, the same poses.
    for (int u = 0; u < 4; ++u)
        inst.Update(5);
    EXPECT_FLOAT_EQ(inst.Track(0).time, 500.0f);
    ExpectTranslation(inst.Pose(0), 5.0f, 0, 0);
    ExpectTranslation(inst.Pose(19), 100.0f, 0, 0);
}

// The blend reads the first track's weight: 1 keeps the first track, 0 takes the second,
// whatever weight the second track has.
TEST(SkeletonInstance, BlendUsesFirstTrackWeight)
{
    Skeleton skeleton = RootSkeleton(1);
    Quaternion turned = Quaternion::FromAxisAngle(0, 1, 0, 1.0f);
    Animation idle, walk;
    idle.tracks.Push(MakeTrack({{0, 0, 0, 1, 0}}, {{1, 0, 0, 0}}));
    walk.tracks.Push(MakeTrack({{turned.x, turned.y, turned.z, turned.w, 0}}, {{0, 0, 3, 0}}));

    struct Case
    {
        float firstWeight;
        float secondWeight;
        Matrix4 expected;
    } cases[] = {
        {1.0f, 0.0f, Matrix4::Translation(1, 0, 0)},
        {1.0f, 0.7f, Matrix4::Translation(1, 0, 0)},
        {0.0f, 1.0f, Matrix4::FromQuaternion(turned) * Matrix4::Translation(0, 0, 3)},
        {0.0f, 0.2f, Matrix4::FromQuaternion(turned) * Matrix4::Translation(0, 0, 3)},
    };
    for (const Case& c : cases)
    {
        SkeletonInstance inst;
        inst.SetSkeleton(&skeleton);
        inst.AddTrack(&idle, c.firstWeight, 0);
        inst.AddTrack(&walk, c.secondWeight, 0);
        inst.Update(5);
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(inst.Pose(0)[k], c.expected[k], 1e-5f)
                << c.firstWeight << "/" << c.secondWeight << " @" << k;
    }

    // Half and half: positions meet in the middle.
    SkeletonInstance inst;
    inst.SetSkeleton(&skeleton);
    inst.AddTrack(&idle, 0.5f, 0);
    inst.AddTrack(&walk, 0.5f, 0);
    inst.Update(5);
    ExpectTranslation(inst.Pose(0), 0.5f, 0, 1.5f);
}

TEST(SkeletonInstance, PosesComposeThroughParentsAndNoTracksIsIdentity)
{
    Skeleton skeleton = RootSkeleton(3);
    skeleton.bones[1].parent = 0;
    skeleton.bones[2].parent = 1;
    Quaternion quarter = Quaternion::FromAxisAngle(0, 0, 1, float(M_PI / 2));
    Animation a;
    a.tracks.Push(MakeTrack({{quarter.x, quarter.y, quarter.z, quarter.w, 0}}, {{0, 1, 0, 0}}));
    a.tracks.Push(MakeTrack({}, {{1, 0, 0, 0}}));
    // Bone 2 has no track in this animation: identity relative to its parent.

    SkeletonInstance inst;
    inst.SetSkeleton(&skeleton);
    inst.Update(5);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(inst.Pose(i), Matrix4::Identity()) << "no tracks, bone " << i;

    inst.AddTrack(&a, 1.0f, 0);
    inst.Update(5);
    ExpectTranslation(inst.Pose(0), 0, 1, 0);
    // (1, 0, 0) turned a quarter about z is (0, 1, 0), then moved up by the parent.
    ExpectTranslation(inst.Pose(1), 0, 2, 0);
    ExpectTranslation(inst.Pose(2), 0, 2, 0);
    Vector3 tip = inst.Pose(2).TransformPoint({1, 0, 0});
    EXPECT_NEAR(tip.x, 0.0f, 1e-5f);
    EXPECT_NEAR(tip.y, 3.0f, 1e-5f);
}

// The debug view: one red line box per bone at its pose, moved by the world matrix.
TEST(SkeletonInstance, DrawDebugOutlinesEveryBone)
{
    GLTestContext ctx(64, 64);
    REQUIRE_GL(ctx);
    Skeleton skeleton = RootSkeleton(2);
    Animation a;
    a.tracks.Push(MakeTrack({}, {{-0.2f, 0, 0, 0}}));
    a.tracks.Push(MakeTrack({}, {{0.2f, 0, 0, 0}}));
    SkeletonInstance inst;
    inst.SetSkeleton(&skeleton);
    inst.AddTrack(&a, 1.0f, 0);
    inst.Update(5);

    // Looking down -z at the plane z = 0; x and y of +-0.4 reach the edges (80 pixels a unit).
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-0.4, 0.4, -0.4, 0.4, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Boxes of 0.2 lifted by 0.1: centres (-0.2, 0.1) and (0.2, 0.1).
    inst.DrawDebug(Matrix4::Translation(0, 0.1f, 0));

    std::vector<uint8_t> p(64 * 64 * 4);
    glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    int red[2] = {0, 0};
    int stray = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const uint8_t* c = &p[(y * 64 + x) * 4];
            if (c[0] == 0)
                continue;
            EXPECT_EQ(c[1], 0);
            float wx = (x + 0.5f) / 80.0f - 0.4f, wy = (y + 0.5f) / 80.0f - 0.4f;
            if (wy > -0.03f && wy < 0.23f && wx > -0.33f && wx < -0.07f)
                ++red[0];
            else if (wy > -0.03f && wy < 0.23f && wx > 0.07f && wx < 0.33f)
                ++red[1];
            else
                ++stray;
        }
    EXPECT_GT(red[0], 20);
    EXPECT_GT(red[1], 20);
    EXPECT_EQ(stray, 0);
    // Outlines, not filled: the centre of a box stays clear.
    EXPECT_EQ(ctx.Pixel(int((0.2f + 0.4f) * 80), int((0.1f + 0.4f) * 80))[0], 0);
}
