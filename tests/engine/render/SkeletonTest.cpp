/*
 * Builds small skeleton files as byte vectors and runs the loader on them: a parse and write-back
 * round trip, a table of damaged files that must be refused, and the shared cache. The first two
 * tests work purely in memory, while the cache test writes a real file into the working folder.
 * That cache outlives the test, so its contents and root folder are put back at the end.
 */
#include "engine/render/Skeleton.h"

#include "core/Log.h"
#include "engine/render/SpanReader.h"
#include "tests/support/LogCapture.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace Vantor;

namespace
{
struct TestBone
{
    std::string name;
    int32_t parent = 0;
    float offsetX = 0.0f;
};

// A ".skl" image; nameLength counts the terminating zero as the files do.
std::vector<uint8_t> SkeletonBytes(const std::vector<TestBone>& bones)
{
    std::vector<uint8_t> bytes;
    detail::SpanWriter out(bytes);
    out.U32(uint32_t(bones.size()));
    for (const TestBone& b : bones)
    {
        out.U32(uint32_t(b.name.size() + 1));
        out.Bytes(b.name.c_str(), b.name.size() + 1);
        out.I32(b.parent);
        // Nine different words, 100 to 108, show a field read from the wrong place: the last one
        // comes back as reserved6[5] = 108.
        for (int i = 0; i < 9; ++i)
            out.U32(uint32_t(100 + i));
        // Unequal scales, 2 and 3, make swapped matrices visible.
        Matrix4 a = Matrix4::Scale(2, 2, 2), m = Matrix4::Scale(3, 3, 3);
        out.Floats(a.m, 16);
        out.Floats(m.m, 16);
        Matrix4 offset = Matrix4::Translation(b.offsetX, 0, 0);
        out.Floats(offset.m, 16);
    }
    return bytes;
}
} // namespace

TEST(Skeleton, ParsesBonesInFileOrderAndWritesThemBack)
{
    // The root names itself as parent: index 0 is a bone, so the loader accepts it.
    std::vector<uint8_t> bytes = SkeletonBytes({{"root", 0, -1.0f}, {"spine", 0, -2.0f}, {"head", 1, -3.0f}});
    // The count word, three name lengths, the names with their zeros, then 232 bytes a bone:
    // parent 4, nine words 36, three matrices 192.
    EXPECT_EQ(bytes.size(), 4u + 3 * 4 + 5 + 6 + 5 + 3 * 232);
    Skeleton s;
    ASSERT_TRUE(s.Parse(bytes.data(), bytes.size(), "mem.skl"));
    ASSERT_EQ(s.BoneCount(), 3);
    EXPECT_EQ(s.bones[0].name, "root");
    EXPECT_EQ(s.bones[2].name, "head");
    EXPECT_EQ(s.bones[1].parent, 0);
    EXPECT_EQ(s.bones[2].parent, 1);
    EXPECT_FLOAT_EQ(s.bones[2].offset[12], -3.0f);
    EXPECT_FLOAT_EQ(s.bones[1].matrixA[0], 2.0f);
    EXPECT_FLOAT_EQ(s.bones[1].matrixB[5], 3.0f);
    EXPECT_EQ(s.bones[1].reserved6[5], 108u);

    // Written back, the file is the same bytes; a bone the loader would refuse is not written.
    std::vector<uint8_t> again;
    ASSERT_TRUE(s.Write(again));
    EXPECT_EQ(again, bytes);
    // Three bones have indices 0 to 2, so 3 is the first bad parent.
    s.bones[2].parent = 3;
    LogCapture log;
    EXPECT_FALSE(s.Write(again));
    EXPECT_NE(log.text.find("Skeleton not written"), std::string::npos);
}

// Files whose counts or lengths promise more than is there, or a parent that is not a bone.
TEST(Skeleton, RejectsFilesThatLie)
{
    std::vector<uint8_t> good = SkeletonBytes({{"root", 0}, {"arm", 0}});
    // Overwrites four bytes, low byte first, in a copy, so that a case carries only its own
    // damage.
    auto patched = [&](size_t at, uint32_t value)
    {
        std::vector<uint8_t> b = good;
        b[at] = uint8_t(value);
        b[at + 1] = uint8_t(value >> 8);
        b[at + 2] = uint8_t(value >> 16);
        b[at + 3] = uint8_t(value >> 24);
        return b;
    };
    // Offset 0 is the bone count, 4 the first name length, and 4 + 4 + 5 = 13 the parent of
    // "root", behind its five name bytes.
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty file", {}},
        {"count word cut", {2, 0}},
        {"2^31 bones", patched(0, 0x80000000u)},
        {"one bone more than present", patched(0, 3)},
        {"name length over 256", patched(4, 300)},
        {"name runs past the end", patched(4, uint32_t(good.size()))},
        {"last record cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"parent past the bones", patched(4 + 4 + 5, 7)},
        {"negative parent", patched(4 + 4 + 5, 0xffffffffu)},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        Skeleton s;
        EXPECT_FALSE(s.Parse(c.bytes.data(), c.bytes.size(), "bad.skl")) << c.what;
        EXPECT_EQ(s.BoneCount(), 0) << c.what;
        EXPECT_NE(log.text.find("Bad skeleton file: bad.skl"), std::string::npos) << c.what;
    }
}

TEST(Skeleton, CacheLoadsOnceAndMissingFileFailsQuietly)
{
    std::vector<uint8_t> bytes = SkeletonBytes({{"root", 0}});
    ASSERT_TRUE(detail::WriteFileBytes("figure.skl", bytes));
    SkeletonCache().SetRoot("");
    Skeleton* a = LoadSkeleton("figure.skl");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Name(), "figure.skl");
    // The same pointer means the second load came from the cache.
    EXPECT_EQ(LoadSkeleton("figure.skl"), a);

    LogCapture log;
    EXPECT_EQ(LoadSkeleton("no-such.skl"), nullptr);
    EXPECT_EQ(log.text, "");
    SkeletonCache().ReleaseAll();
    SkeletonCache().SetRoot("data/");
    std::remove("figure.skl");
}
