#include "engine/render/Mesh.h"

#include "core/Log.h"
#include "engine/render/Animation.h"
#include "engine/render/MeshFile.h"
#include "engine/render/Skeleton.h"
#include "engine/render/SkeletonInstance.h"
#include "engine/render/SpanReader.h"
#include "tests/support/LogCapture.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace Vantor;

namespace
{
// A quad of two triangles with every array filled and two subsets.
void FillQuad(MeshBuilder& b)
{
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    MeshGeometry& g = b.geometry;
    for (int i = 0; i < 4; ++i)
    {
        b.AddVertex({corners[i][0], corners[i][1], 0.5f * i});
        g.normals.Push({0, 0, 1});
        g.colours.Push({0.1f * i, 0.2f, 0.3f, 1.0f});
        g.uv1.Push({0.5f * i, 1.0f});
        g.uv2.Push({1.0f, 0.25f * i});
        g.weights.Push({0.5f, 0.5f, 0, 0});
        g.boneIndices.Push({0, 1, 0, 0});
        g.tangents.Push({1, 0, 0});
        g.binormals.Push({0, 1, float(i)});
    }
    b.AddTriangle(0, 1, 2);
    b.AddTriangle(0, 2, 3);
    b.AddSubset(0, 3, "one.mat");
    b.AddSubset(3, 3, "");
    b.subsets[1].reserved = 77;
}

std::vector<uint8_t> QuadBytes()
{
    MeshBuilder b;
    FillQuad(b);
    return b.Bytes();
}

void Patch(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// Offsets into QuadBytes(): two 16-byte subset heads, the first with an 8-byte name.
constexpr size_t kFirstNameLength = 12 + 12;
constexpr size_t kGeometryChunk = 12 + 16 + 8 + 16;
constexpr size_t kIndexCount = kGeometryChunk + 12;
constexpr size_t kFirstIndex = kIndexCount + 4;
constexpr size_t kPositionCount = kFirstIndex + 6 * 4;
constexpr size_t kUv1Count = kPositionCount + 4 + 4 * 12;
constexpr size_t kNormalCount = kUv1Count + 4 + 4 * 8 + 4 + 4 * 8;
} // namespace

TEST(MeshFile, SaveThenLoadGivesTheSameFile)
{
    std::vector<uint8_t> bytes = QuadBytes();
    ASSERT_FALSE(bytes.empty());
    // Chunk headers: the id, then the offset of the word itself.
    detail::SpanReader r(bytes.data(), bytes.size());
    EXPECT_EQ(r.U32(), kMeshSubsetChunk);
    EXPECT_EQ(r.U32(), 4u);
    detail::SpanReader g(bytes.data() + kGeometryChunk, 8);
    EXPECT_EQ(g.U32(), kMeshGeometryChunk);
    EXPECT_EQ(g.U32(), kGeometryChunk + 4);

    Array<MeshFileSubset> subsets;
    MeshGeometry geometry;
    uint32_t storage = 0;
    ASSERT_TRUE(ParseMeshFile(bytes.data(), bytes.size(), "quad.mdl", subsets, geometry, storage));
    EXPECT_EQ(storage, uint32_t(MeshGeometry::BufferObjects));
    ASSERT_EQ(subsets.count, 2);
    EXPECT_EQ(subsets[0].material, "one.mat");
    EXPECT_EQ(subsets[1].material, "");
    EXPECT_EQ(subsets[1].reserved, 77u);
    EXPECT_EQ(geometry.binormals[3].z, 3.0f);
    EXPECT_EQ(geometry.uv2[2].v, 0.5f);

    std::vector<uint8_t> again;
    WriteMeshFile(subsets, geometry, storage, again);
    EXPECT_EQ(again, bytes);

    // Through a mesh and real files: load, save, compare. The material does not exist; the
    // subset keeps its name for saving but has no material to draw with.
    ASSERT_TRUE(detail::WriteFileBytes("quad.mdl", bytes));
    LogCapture log;
    Mesh mesh;
    ASSERT_TRUE(mesh.Load("quad.mdl"));
    EXPECT_EQ(mesh.Subset(0).material, nullptr);
    EXPECT_EQ(mesh.Geometry()->name, "quad.mdl");
    EXPECT_FLOAT_EQ(mesh.BoundsRadius(), std::sqrt(2.0f + 1.5f * 1.5f));
    ASSERT_TRUE(mesh.Save("quad2.mdl"));
    std::vector<uint8_t> saved;
    ASSERT_TRUE(detail::ReadFileBytes("quad2.mdl", saved));
    // Without a GL context the geometry is kept in client memory, and saving says so.
    Patch(bytes, kGeometryChunk + 8, mesh.Geometry()->storage);
    EXPECT_EQ(saved, bytes);
    std::remove("quad.mdl");
    std::remove("quad2.mdl");
}

// What no draw ever reads does not make a file bad: uv2 is never bound, and a subset without
// material and without indices is never drawn wherever it starts.
TEST(MeshFile, AcceptsWhatNoDrawReads)
{
    struct Case
    {
        const char* what;
        int uv2;
        uint32_t unnamedFirst;
    } cases[] = {
        {"two uv2 for four positions", 2, 3},
        {"no uv2", 0, 3},
        {"unnamed empty subset past the indices", 4, 99},
    };
    for (const Case& c : cases)
    {
        MeshBuilder b;
        FillQuad(b);
        b.geometry.uv2 = Array<MeshGeometry::Float2>();
        for (int i = 0; i < c.uv2; ++i)
            b.geometry.uv2.Push({0.5f, 0.5f});
        b.subsets[1].firstIndex = c.unnamedFirst;
        b.subsets[1].indexCount = 0;
        std::vector<uint8_t> bytes = b.Bytes();
        ASSERT_FALSE(bytes.empty()) << c.what;
        LogCapture log;
        Array<MeshFileSubset> subsets;
        MeshGeometry g;
        uint32_t storage = 0;
        EXPECT_TRUE(ParseMeshFile(bytes.data(), bytes.size(), "ok.mdl", subsets, g, storage))
            << c.what << ": " << log.text;
        EXPECT_EQ(g.uv2.count, c.uv2) << c.what;
    }
}

TEST(MeshFile, BoneIndexMinusOneReadsAsZero)
{
    MeshBuilder b;
    b.AddVertex({0, 0, 0});
    b.geometry.boneIndices.Push({-1, 2, -1, 3});
    b.geometry.weights.Push({1, 0, 0, 0});
    std::vector<uint8_t> bytes = b.Bytes();
    Array<MeshFileSubset> subsets;
    MeshGeometry g;
    uint32_t storage;
    ASSERT_TRUE(ParseMeshFile(bytes.data(), bytes.size(), "m", subsets, g, storage));
    EXPECT_EQ(g.boneIndices[0].x, 0.0f);
    EXPECT_EQ(g.boneIndices[0].y, 2.0f);
    EXPECT_EQ(g.boneIndices[0].z, 0.0f);
}

// Counts that promise more bytes than the file has, names that are too long, and data a draw
// would read out of range: each fails the whole file with a log line.
TEST(MeshFile, RejectsFilesThatLie)
{
    const std::vector<uint8_t> good = QuadBytes();
    struct Case
    {
        const char* what;
        size_t at;
        uint32_t value;
        size_t cut; // bytes kept; 0 = all
    } cases[] = {
        {"empty file", 0, 0, 1},
        {"2^31 subsets", 8, 0x80000000u, 0},
        {"material name length 300", kFirstNameLength, 300, 0},
        {"material name past the end", kFirstNameLength, 250, kFirstNameLength + 20},
        {"2^31 indices", kIndexCount, 0x80000000u, 0},
        {"2^32-1 positions", kPositionCount, 0xffffffffu, 0},
        {"one position more than present", kPositionCount, 5, 0},
        {"cut inside the binormals", 0, 0, good.size() - 3},
        {"cut before the geometry chunk", 0, 0, kGeometryChunk + 4},
        {"index past the vertices", kFirstIndex + 8, 4, 0},
        {"huge index", kFirstIndex, 0xffffffffu, 0},
        {"subset past the indices", 12 + 4, 7, 0},
        {"subset start past the indices", 12, 0xfffffffeu, 0},
        {"fewer uv1 than positions", kUv1Count, 3, 0},
        {"fewer normals than positions", kNormalCount, 1, 0},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> b = good;
        if (c.value != 0 || c.at != 0)
            Patch(b, c.at, c.value);
        if (c.cut != 0)
            b.resize(c.cut == 1 ? 0 : c.cut);
        LogCapture log;
        Array<MeshFileSubset> subsets;
        MeshGeometry g;
        uint32_t storage = 0;
        EXPECT_FALSE(ParseMeshFile(b.data(), b.size(), "bad.mdl", subsets, g, storage)) << c.what;
        EXPECT_NE(log.text.find("Bad mesh file: bad.mdl"), std::string::npos) << c.what << ": " << log.text;
    }

    // A subset with a material must lie inside the indices even when it has none.
    {
        MeshBuilder b;
        FillQuad(b);
        b.subsets[0].firstIndex = 99;
        b.subsets[0].indexCount = 0;
        LogCapture log;
        EXPECT_TRUE(b.Bytes().empty()) << "a drawn subset starting past the indices";
    }

    // The writer refuses the same faults rather than make a file the loader rejects.
    MeshBuilder b;
    FillQuad(b);
    b.geometry.indices[2] = 9;
    LogCapture log;
    EXPECT_TRUE(b.Bytes().empty());
    EXPECT_FALSE(b.Save("never.mdl"));
    EXPECT_NE(log.text.find("Mesh not written"), std::string::npos);

    // An endless stream is not read without bound.
    EXPECT_FALSE(Mesh().Load("/dev/zero"));
    EXPECT_NE(log.text.find("Failed to open mesh file: /dev/zero"), std::string::npos);
}

TEST(MeshCache, FirstRequestIsTheEntryLaterOnesAreClones)
{
    ASSERT_TRUE(detail::WriteFileBytes("box.mdl", QuadBytes()));
    SetMeshRoot("");
    LogCapture log;
    Mesh* entry = LoadMesh("box.mdl");
    ASSERT_NE(entry, nullptr);
    Mesh* clone = LoadMesh("box.mdl");
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, entry);
    EXPECT_EQ(clone->Geometry(), entry->Geometry());
    EXPECT_EQ(CachedMeshCount(), 1);
    EXPECT_EQ(clone->SubsetCount(), 2);
    EXPECT_EQ(clone->BoundsRadius(), entry->BoundsRadius());

    entry->SetTransform(Matrix4::Translation(1, 2, 3));
    clone->SetTransform(Matrix4::Translation(-4, 0, 0));
    EXPECT_EQ(entry->BoundsCentre(), Vector3(1, 2, 3));
    EXPECT_EQ(clone->World()[12], -4.0f);

    // Releasing the entry without purge keeps it cached; a clone is freed, the geometry stays.
    ReleaseMesh(entry);
    EXPECT_EQ(CachedMeshCount(), 1);
    ReleaseMesh(clone);
    EXPECT_EQ(entry->Geometry()->positions.count, 4);
    // Purging while a clone is alive keeps the geometry for the clone.
    clone = LoadMesh("box.mdl");
    ReleaseMesh(entry, true);
    EXPECT_EQ(CachedMeshCount(), 0);
    EXPECT_EQ(clone->Geometry()->positions.count, 4);
    ReleaseMesh(clone);

    EXPECT_EQ(LoadMesh("missing.mdl"), nullptr);
    EXPECT_NE(log.text.find("Failed to open mesh file: missing.mdl"), std::string::npos);
    ReleaseAllMeshes();
    SetMeshRoot("data/");
    std::remove("box.mdl");
}

// Processor skinning: each vertex is the weighted sum of its position through each of its
// bones' offset * pose.
TEST(MeshSkin, ProcessorSkinningBlendsTwoInfluences)
{
    MeshBuilder b;
    b.AddVertex({1, 0, 0});
    b.geometry.weights.Push({0.25f, 0.75f, 0, 0});
    b.geometry.boneIndices.Push({0, 1, -1, -1});
    b.AddVertex({0, 2, 0});
    b.geometry.weights.Push({1, 0, 0, 0});
    b.geometry.boneIndices.Push({1, 0, 0, 0});
    b.AddVertex({0, 0, 0});
    b.geometry.weights.Push({0.5f, 0.5f, 0, 0});
    b.geometry.boneIndices.Push({7, 0, 0, 0}); // bone 7 does not exist: only the second counts
    b.AddTriangle(0, 1, 2);
    b.AddSubset(0, 3, "");
    ASSERT_TRUE(b.Save("skin.mdl"));

    Skeleton skeleton;
    for (int i = 0; i < 2; ++i)
    {
        Bone bone;
        bone.parent = i;
        skeleton.bones.Push(bone);
    }
    skeleton.bones[1].offset = Matrix4::Translation(0, -1, 0);
    Animation anim;
    AnimationBoneTrack t0, t1;
    t0.positionKeys.Push({10, 0, 0, 0});
    Quaternion q = Quaternion::FromAxisAngle(0, 0, 1, float(M_PI / 2));
    t1.rotationKeys.Push({q.x, q.y, q.z, q.w, 0});
    anim.tracks.Push(t0);
    anim.tracks.Push(t1);

    SkeletonInstance inst;
    inst.SetSkeleton(&skeleton);
    inst.AddTrack(&anim, 1.0f, 0);
    inst.Update(5);

    Mesh mesh;
    ASSERT_TRUE(mesh.Load("skin.mdl"));
    mesh.SetSkeletonInstance(&inst);
    ASSERT_NE(mesh.SkinnedGeometry(), nullptr);
    ASSERT_EQ(mesh.BoneMatrixCount(), 2);
    const Array<Vector3>& out = mesh.SkinnedGeometry()->positions;
    ASSERT_EQ(out.count, 3);
    EXPECT_EQ(mesh.SkinnedGeometry()->indices.count, 3);
    EXPECT_EQ(mesh.SkinnedGeometry()->normals.count, 0);

    // Bone 0 moves by +10 x. Bone 1 moves down 1, then turns a quarter about z.
    // (1, 0, 0): 0.25 * (11, 0, 0) + 0.75 * (1, 1, 0) = (3.5, 0.75, 0)
    EXPECT_NEAR(out[0].x, 3.5f, 1e-5f);
    EXPECT_NEAR(out[0].y, 0.75f, 1e-5f);
    // (0, 2, 0) through bone 1: (0, 1, 0) turned = (-1, 0, 0)
    EXPECT_NEAR(out[1].x, -1.0f, 1e-5f);
    EXPECT_NEAR(out[1].y, 0.0f, 1e-5f);
    // (0, 0, 0): half of bone 0 only.
    EXPECT_NEAR(out[2].x, 5.0f, 1e-5f);

    // The shared positions are untouched; a detached mesh drops its skin.
    EXPECT_EQ(mesh.Geometry()->positions[0], Vector3(1, 0, 0));
    mesh.SetSkeletonInstance(nullptr);
    EXPECT_EQ(mesh.SkinnedGeometry(), nullptr);
    std::remove("skin.mdl");
}

// The game's own meshes, skeleton and animations, as the content baker wrote them into the
// runnable folder, decode with the engine's readers and fit together.
TEST(BakedContent, MeshesSkeletonAndAnimationsDecode)
{
    namespace fs = std::filesystem;
    const fs::path data = fs::path(ZARNOK_RUN_DIR) / "data";
    if (!fs::exists(data / "character.skl"))
        GTEST_SKIP() << "no baked content in " << data << " (build the zarnok_content target)";
    LogCapture log;
    int meshes = 0;
    for (const auto& entry : fs::directory_iterator(data))
    {
        // The explosion meshes keep the upper-case extension their names have in the game.
        if (entry.path().extension() != ".mdl" && entry.path().extension() != ".MDL")
            continue;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(detail::ReadFileBytes(entry.path().string(), bytes));
        Array<MeshFileSubset> subsets;
        MeshGeometry g;
        uint32_t storage = 0;
        EXPECT_TRUE(ParseMeshFile(bytes.data(), bytes.size(), entry.path().string(), subsets, g, storage))
            << log.text;
        EXPECT_GT(g.indices.count, 0) << entry.path();
        ++meshes;
    }
    EXPECT_GT(meshes, 0);

    Skeleton skeleton;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(detail::ReadFileBytes((data / "character.skl").string(), bytes));
    ASSERT_TRUE(skeleton.Parse(bytes.data(), bytes.size(), "character.skl")) << log.text;
    for (const char* name : {"walk.anm", "idle.anm"})
    {
        Animation a;
        ASSERT_TRUE(detail::ReadFileBytes((data / name).string(), bytes));
        ASSERT_TRUE(a.Parse(bytes.data(), bytes.size(), name)) << log.text;
        EXPECT_GE(a.tracks.count, skeleton.BoneCount()) << name;
        EXPECT_GT(a.Length(), 0) << name;
    }

    // Every bone a vertex of the figure names is a bone of the skeleton.
    ASSERT_TRUE(detail::ReadFileBytes((data / "character.mdl").string(), bytes));
    Array<MeshFileSubset> subsets;
    MeshGeometry figure;
    uint32_t storage = 0;
    ASSERT_TRUE(ParseMeshFile(bytes.data(), bytes.size(), "character.mdl", subsets, figure, storage));
    ASSERT_EQ(figure.boneIndices.count, figure.positions.count);
    for (const MeshGeometry::Float4& b : figure.boneIndices)
        for (float i : {b.x, b.y, b.z, b.w})
            ASSERT_TRUE(i >= 0 && i < skeleton.BoneCount()) << i;
}
