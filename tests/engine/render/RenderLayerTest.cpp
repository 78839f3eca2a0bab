#include "engine/render/RenderLayer.h"

#include "core/Log.h"
#include "engine/render/Animation.h"
#include "engine/render/Camera.h"
#include "engine/render/Effect.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFile.h"
#include "engine/render/Skeleton.h"
#include "engine/render/SkeletonInstance.h"
#include "engine/render/SpanReader.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/TempFolder.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Vantor;

namespace
{
Material* OrderedMaterial(const std::string& name, int order)
{
    Material* m = new Material();
    EXPECT_TRUE(m->LoadFromText(name, "renderorder " + std::to_string(order) + "\n"));
    return m;
}

// A mesh of one subset per material (null allowed), without geometry.
Mesh* MeshWith(std::vector<Material*> materials)
{
    Mesh* m = new Mesh();
    for (Material* mat : materials)
    {
        MeshSubset s;
        s.material = mat;
        m->subsets.Push(s);
    }
    return m;
}

std::vector<std::string> Order(const RenderLayer& layer)
{
    std::vector<std::string> names;
    for (int i = 0; i < layer.MaterialCount(); ++i)
        names.push_back(layer.MaterialAt(i)->Name());
    return names;
}
} // namespace

// Materials are kept in ascending render order; among equal orders the one added last comes
// first. Subsets without a material are not filed.
TEST(RenderLayer, FilesMaterialsInRenderOrder)
{
    Material* a = OrderedMaterial("a", 0);
    Material* b = OrderedMaterial("b", 5);
    Material* c = OrderedMaterial("c", 0);
    Material* d = OrderedMaterial("d", -2);
    struct Case
    {
        std::vector<std::vector<Material*>> meshes;
        std::vector<std::string> order;
    } cases[] = {
        {{{a}, {b}}, {"a", "b"}}, {{{b}, {a}}, {"a", "b"}},
        {{{a}, {c}}, {"c", "a"}}, {{{a, b, c}, {d, nullptr}}, {"d", "c", "a", "b"}},
        {{{nullptr}}, {}},
    };
    for (const Case& k : cases)
    {
        RenderLayer layer;
        std::vector<Mesh*> meshes;
        for (const auto& mats : k.meshes)
        {
            meshes.push_back(MeshWith(mats));
            layer.Add(meshes.back());
        }
        EXPECT_EQ(Order(layer), k.order);
        for (Mesh* m : meshes)
            delete m;
    }

    // Removing takes out the mesh's entries and the nodes they leave empty, nothing else; a
    // mesh never added changes nothing.
    RenderLayer layer;
    Mesh* first = MeshWith({a, b});
    Mesh* second = MeshWith({a});
    Mesh* stranger = MeshWith({a, b, c});
    layer.Add(first);
    layer.Add(second);
    layer.Remove(stranger);
    EXPECT_EQ(layer.MeshCount(), 2);
    EXPECT_EQ(Order(layer), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(layer.EntryCount(0), 2);
    layer.Remove(first);
    EXPECT_EQ(layer.MeshCount(), 1);
    EXPECT_EQ(Order(layer), (std::vector<std::string>{"a"}));
    EXPECT_EQ(layer.EntryCount(0), 1);
    layer.Remove(first);
    EXPECT_EQ(layer.EntryCount(0), 1);
    layer.Remove(second);
    EXPECT_EQ(layer.MaterialCount(), 0);
    // Without a camera nothing is drawn.
    layer.Add(first);
    EXPECT_EQ(layer.Draw(), 0);
    layer.Remove(first);
    for (Mesh* m : {first, second, stranger})
        delete m;
    for (Material* m : {a, b, c, d})
        delete m;
}

namespace
{
const char kColourEffect[] = R"(param float4x4 WorldViewProjection : WorldViewProjection
param float4 Colour = 1 1 1 1
technique Flat
{
    pass
    {
        vertex <<<
        void main() { gl_Position = WorldViewProjection * gl_Vertex; }
        >>>
        fragment <<<
        void main() { gl_FragColor = Colour; }
        >>>
    }
}
)";

// Two bone influences read from the texture-coordinate sets the material's vertex format gives
// them: weights on set 0, bone numbers on set 1.
const char kSkinEffect[] = R"(param float4x4 WorldViewProjection : WorldViewProjection
param float4x4 Bones[4] : Bones
technique Skinned
{
    pass
    {
        vertex <<<
        void main()
        {
            vec4 w = gl_MultiTexCoord0;
            vec4 b = gl_MultiTexCoord1;
            vec4 p = (Bones[int(b.x)] * gl_Vertex) * w.x + (Bones[int(b.y)] * gl_Vertex) * w.y;
            gl_Position = WorldViewProjection * vec4(p.xyz, 1.0);
        }
        >>>
        fragment <<<
        void main() { gl_FragColor = vec4(1.0, 1.0, 0.0, 1.0); }
        >>>
    }
}
)";

typedef std::vector<uint8_t> Rgba;
const Rgba kClear = {0, 0, 255, 255};

// A 64 x 64 view of the plane z = 0 from (0, 0, 5): world x or y of +-5 reaches the edges, so
// world (x, y) is pixel 32 + 6.4 * (x, y).
class RenderLayerGL : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_GL(ctx);
        ASSERT_TRUE(folder.Ok());
        dir = folder.Path();
        EffectCache().SetRoot(dir);
        MaterialCache().SetRoot(dir);
        SetMeshRoot(dir);
        SetLogSink([this](const std::string& s) { log += s; });
        Write("colour.fx", kColourEffect);
        Write("skin.fx", kSkinEffect);
        camera.SetPerspective(90.0f, 1.0f, 100.0f, 0.1f);
        camera.LookAt({0, 0, 5}, {0, 0, 0});
        camera.BuildView();
        layer.SetCamera(&camera);
    }
    void TearDown() override
    {
        ReleaseAllMeshes();
        MaterialCache().ReleaseAll();
        EffectCache().ReleaseAll();
        EffectCache().SetRoot("data/");
        MaterialCache().SetRoot("data/");
        SetMeshRoot("data/");
        SetLogSink(nullptr);
    }

    void Write(const std::string& name, const std::string& text) { ASSERT_TRUE(folder.Write(name, text)); }

    // A square from -half to +half in x and y at z = 0, one subset with the material.
    void WriteQuad(const std::string& name, const std::string& material, uint32_t storage,
                   uint32_t indexCount, float half = 2.0f)
    {
        MeshBuilder b;
        const float c[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int i = 0; i < 4; ++i)
        {
            b.AddVertex({c[i][0] * half, c[i][1] * half, 0});
            b.geometry.normals.Push({0, 0, 1});
            // Left corners lean on bone 0, right ones on bone 1.
            float w = c[i][0] < 0 ? 0.75f : 0.25f;
            b.geometry.weights.Push({w, 1.0f - w, 0, 0});
            b.geometry.boneIndices.Push({0, 1, -1, -1});
        }
        b.AddTriangle(0, 1, 2);
        b.AddTriangle(0, 2, 3);
        b.AddSubset(0, indexCount, material);
        b.storage = storage;
        ASSERT_TRUE(b.Save(dir + name));
    }

    int DrawFrame()
    {
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return layer.Draw();
    }

    Rgba At(float x, float y) const { return ctx.Pixel(int(32 + 6.4f * x), int(32 + 6.4f * y)); }

    std::vector<uint8_t> Frame() const
    {
        std::vector<uint8_t> p(size_t(ctx.w) * ctx.h * 4);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, ctx.w, ctx.h, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        return p;
    }

    GLTestContext ctx{64, 64};
    TempFolder folder{"layer"};
    std::string dir;
    std::string log;
    Camera camera;
    RenderLayer layer;
};

// Sets the effect's Colour for its own mesh only, as the game's actors do.
struct TintCallback : Mesh::Callback
{
    void OnDraw(Mesh* mesh, Material* material, int, uint32_t) override
    {
        ++calls;
        if (mesh == owner)
            material->GetEffect()->SetVector("Colour", r, g, b, 1.0f);
    }
    Mesh* owner = nullptr;
    float r = 0, g = 0, b = 0;
    int calls = 0;
};
} // namespace

// The callback's colour shows where the mesh is (moved by its world matrix) and the clear
// colour elsewhere, from buffer objects and from client memory alike. A subset with index count
// 0 draws nothing from buffer objects but the whole index array from client memory.
TEST_F(RenderLayerGL, CallbackColourShowsWhereTheMeshIs)
{
    Write("colour.mat", "effect colour.fx\npass\n{\n    vertexformat position\n}\n");
    struct Case
    {
        uint32_t storage;
        uint32_t indexCount;
        bool drawn;
        int triangles;
    } cases[] = {
        {MeshGeometry::BufferObjects, 6, true, 2},
        {MeshGeometry::ClientMemory, 6, true, 2},
        {MeshGeometry::BufferObjects, 0, false, 0},
        {MeshGeometry::ClientMemory, 0, true, 0},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        const std::string name = "quad" + std::to_string(n++) + ".mdl";
        WriteQuad(name, "colour.mat", c.storage, c.indexCount);
        Mesh* mesh = LoadMesh(name);
        ASSERT_NE(mesh, nullptr) << log;
        ASSERT_NE(mesh->Subset(0).material, nullptr) << log;
        EXPECT_EQ(mesh->Geometry()->storage, c.storage);
        mesh->SetTransform(Matrix4::Translation(2, 0, 0));
        TintCallback tint;
        tint.owner = mesh;
        tint.r = 1.0f;
        tint.g = 0.5f;
        mesh->SetCallback(&tint);
        layer.Add(mesh);

        EXPECT_EQ(DrawFrame(), c.triangles) << name;
        EXPECT_EQ(tint.calls, 1);
        const Rgba inside = c.drawn ? Rgba{255, 128, 0, 255} : kClear;
        EXPECT_EQ(At(3, 1), inside) << name;
        EXPECT_EQ(At(1, -1.5f), inside) << name;
        EXPECT_EQ(At(-1, 0), kClear) << name << " (inside the quad before it was moved)";
        EXPECT_EQ(At(4.5f, 0), kClear) << name;
        layer.Remove(mesh);
        mesh->SetCallback(nullptr);
        ReleaseMesh(mesh);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Two overlapping quads: where they overlap the later-drawn material shows. A lower render
// order always draws earlier; among equal orders the material added last draws first.
TEST_F(RenderLayerGL, RenderOrderDecidesWhichMaterialCovers)
{
    struct Case
    {
        int redOrder;
        int greenOrder;
        Rgba overlap;
    } cases[] = {
        {1, 0, {255, 0, 0, 255}},
        {0, 1, {0, 255, 0, 255}},
        {-3, -3, {255, 0, 0, 255}}, // red added first, so green draws first
    };
    for (const Case& c : cases)
    {
        Write("red.mat", "effect colour.fx\nrenderorder " + std::to_string(c.redOrder) +
                             "\npass\n{\n vertexformat position\n Colour 1 0 0 1\n}\n");
        Write("green.mat", "effect colour.fx\nrenderorder " + std::to_string(c.greenOrder) +
                               "\npass\n{\n vertexformat position\n Colour 0 1 0 1\n}\n");
        WriteQuad("red.mdl", "red.mat", MeshGeometry::BufferObjects, 6);
        WriteQuad("green.mdl", "green.mat", MeshGeometry::BufferObjects, 6);
        Mesh* red = LoadMesh("red.mdl");
        Mesh* green = LoadMesh("green.mdl");
        ASSERT_TRUE(red && green) << log;
        red->SetTransform(Matrix4::Translation(1, 0, 0));
        green->SetTransform(Matrix4::Translation(-1, 0, 0));
        layer.Add(red);
        layer.Add(green);

        EXPECT_EQ(DrawFrame(), 4);
        EXPECT_EQ(At(0, 0), c.overlap) << c.redOrder << "/" << c.greenOrder;
        EXPECT_EQ(At(2.5f, 0), Rgba({255, 0, 0, 255}));
        EXPECT_EQ(At(-2.5f, 0), Rgba({0, 255, 0, 255}));
        EXPECT_EQ(At(0, 2.5f), kClear);

        layer.Remove(red);
        layer.Remove(green);
        ReleaseAllMeshes();
        MaterialCache().ReleaseAll();
    }
}

// Whatever the layer draws last, no program of it stays bound for the fixed-function text and
// GUI drawn after it, also when the last material in render order has no effect to draw with.
TEST_F(RenderLayerGL, NoProgramStaysBoundAfterTheLayer)
{
    Write("colour.mat", "effect colour.fx\npass\n{\n vertexformat position\n}\n");
    Write("late.mat", "renderorder 5\n");
    Write("nopass.fx", "technique Empty\n{\n}\n");
    Write("nopass.mat", "effect nopass.fx\nrenderorder 6\n");
    for (const char* late : {"", "late.mat", "nopass.mat"})
    {
        const bool withLate = *late != 0;
        WriteQuad("a.mdl", "colour.mat", MeshGeometry::BufferObjects, 6);
        WriteQuad("b.mdl", withLate ? late : "colour.mat", MeshGeometry::BufferObjects, 6);
        Mesh* a = LoadMesh("a.mdl");
        Mesh* b = LoadMesh("b.mdl");
        ASSERT_TRUE(a && b) << log;
        layer.Add(a);
        if (withLate)
            layer.Add(b);
        EXPECT_EQ(DrawFrame(), 2) << late;
        EXPECT_EQ(At(0, 0), Rgba({255, 255, 255, 255})) << late;
        GLint program = -1;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        EXPECT_EQ(program, 0) << late;
        layer.Remove(a);
        layer.Remove(b);
        ReleaseAllMeshes();
    }
}

// One pose, skinned by the effect from the bone matrices and by the processor into the
// mesh's private positions, gives the same picture.
TEST_F(RenderLayerGL, GpuAndProcessorSkinningAgree)
{
    Write("skin.mat", "effect skin.fx\npass\n{\n vertexformat position weights bones\n}\n");
    Write("plain.mat", "effect colour.fx\npass\n{\n vertexformat position\n Colour 1 1 0 1\n}\n");
    WriteQuad("gpu.mdl", "skin.mat", MeshGeometry::BufferObjects, 6, 1.0f);
    WriteQuad("cpu.mdl", "plain.mat", MeshGeometry::BufferObjects, 6, 1.0f);

    Skeleton skeleton;
    for (int i = 0; i < 2; ++i)
    {
        Bone bone;
        bone.parent = i;
        skeleton.bones.Push(bone);
    }
    Animation pose;
    AnimationBoneTrack t0, t1;
    t0.positionKeys.Push({2, 0, 0, 0});
    t1.positionKeys.Push({0, 2, 0, 0});
    pose.tracks.Push(t0);
    pose.tracks.Push(t1);
    SkeletonInstance instance;
    instance.SetSkeleton(&skeleton);
    instance.AddTrack(&pose, 1.0f, 0);
    instance.Update(5);

    std::vector<uint8_t> frames[2];
    const char* names[2] = {"gpu.mdl", "cpu.mdl"};
    for (int k = 0; k < 2; ++k)
    {
        Mesh* mesh = LoadMesh(names[k]);
        ASSERT_NE(mesh, nullptr) << log;
        mesh->SetSkeletonInstance(&instance);
        EXPECT_EQ(mesh->GpuSkinned(), k == 0);
        EXPECT_EQ(mesh->SkinnedGeometry() != nullptr, k == 1);
        layer.Add(mesh);
        EXPECT_EQ(DrawFrame(), 2);
        frames[k] = Frame();
        // Left corners move by (1.5, 0.5), right ones by (0.5, 1.5): the square becomes a
        // parallelogram over x 0.5 .. 1.5.
        EXPECT_EQ(At(1, 1), Rgba({255, 255, 0, 255})) << names[k];
        EXPECT_EQ(At(-0.5f, 0), kClear) << names[k];
        EXPECT_EQ(At(1, -0.5f), kClear) << names[k];
        layer.Remove(mesh);
        mesh->SetSkeletonInstance(nullptr);
    }
    ASSERT_EQ(frames[0].size(), frames[1].size());
    int differing = 0;
    for (size_t i = 0; i < frames[0].size(); i += 4)
        if (frames[0][i] != frames[1][i] || frames[0][i + 1] != frames[1][i + 1] ||
            frames[0][i + 2] != frames[1][i + 2])
            ++differing;
    // Rounding may move a pixel on an edge, no more.
    EXPECT_LE(differing, 4);
}
