// What a frame asks of the driver: GL calls counted by name while a render layer draws.
#define ZARNOK_GL_COUNTER_IMPLEMENTATION
#include "core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/Effect.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFile.h"
#include "engine/render/RenderLayer.h"
#include "engine/render/Texture.h"
#include "tests/support/GLCallCounter.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/TempFolder.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <new>
#include <string>
#include <vector>

using namespace Vantor;

namespace
{
std::atomic<bool> countAllocations{false};
std::atomic<long> allocations{0};
} // namespace

// Counts heap allocations while a test asks for it; otherwise the ordinary allocator. The
// replaced pair is malloc and free underneath, which the compiler cannot see across calls.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t n)
{
    if (countAllocations)
        ++allocations;
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

namespace
{
// Draws gl_Color, tinted by a value the callback sets per mesh: a colour array left on from an
// earlier draw would show here.
const char kEffect[] = R"(
param float4x4 WorldViewProjection : WorldViewProjection
param float4 Tint = 1 1 1 1
technique T
{
    pass
    {
        vertex <<<
        void main() { gl_FrontColor = gl_Color; gl_Position = WorldViewProjection * gl_Vertex; }
        >>>
        fragment <<<
        void main() { gl_FragColor = gl_Color * Tint; }
        >>>
    }
}
technique Spare
{
    pass
    {
        fragment <<<
        void main() { gl_FragColor = vec4(0.0); }
        >>>
    }
    pass
    {
        fragment <<<
        void main() { gl_FragColor = vec4(1.0); }
        >>>
    }
}
)";

struct Tint : Mesh::Callback
{
    void OnDraw(Mesh*, Material* material, int, uint32_t) override
    {
        material->GetEffect()->SetVector("Tint", 1, 1, 1, 1);
    }
};

class DrawPath : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_GL(ctx);
        ASSERT_TRUE(folder.Ok());
        GLCallCounter::Install();
        EffectCache().SetRoot(folder.Path());
        MaterialCache().SetRoot(folder.Path());
        SetMeshRoot(folder.Path());
        SetLogSink([this](const std::string& s) { log += s; });
        ASSERT_TRUE(folder.Write("tint.fx", kEffect));
        ASSERT_TRUE(folder.Write("plain.mat", "effect tint.fx\npass\n{\n    vertexformat position\n}\n"));
        ASSERT_TRUE(folder.Write("coloured.mat", "effect tint.fx\nrenderorder 1\npass\n{\n    vertexformat "
                                                 "position colour\n}\n"));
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

    // A red square from x0 to x1 over the full height, drawn with the material.
    void WriteQuad(const std::string& name, const std::string& material, float x0, float x1)
    {
        MeshBuilder b;
        const float c[4][2] = {{x0, -5}, {x1, -5}, {x1, 5}, {x0, 5}};
        for (int i = 0; i < 4; ++i)
        {
            b.AddVertex({c[i][0], c[i][1], 0});
            b.geometry.colours.Push({1, 0, 0, 1});
            b.geometry.normals.Push({0, 0, 1});
        }
        b.AddTriangle(0, 1, 2);
        b.AddTriangle(0, 2, 3);
        b.AddSubset(0, 6, material);
        b.storage = MeshGeometry::BufferObjects;
        ASSERT_TRUE(b.Save(folder.Path() + name));
    }

    void Frame()
    {
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        layer.Draw();
    }

    GLTestContext ctx{64, 64};
    TempFolder folder{"drawpath"};
    std::string log;
    Camera camera;
    RenderLayer layer;
};
} // namespace

// A hundred clones of one mesh: the parameter writes of a pass need no query of the bound
// program, the arrays stay on from one draw to the next, and nothing is left on afterwards.
TEST_F(DrawPath, CloneAfterCloneAsksLittleOfTheDriver)
{
    WriteQuad("quad.mdl", "plain.mat", -5, 5);
    std::vector<Mesh*> meshes;
    Tint tint;
    for (int i = 0; i < 100; ++i)
    {
        Mesh* m = LoadMesh("quad.mdl");
        ASSERT_NE(m, nullptr) << log;
        m->SetCallback(&tint);
        layer.Add(m);
        meshes.push_back(m);
    }
    Frame();
    GLCallCounter::Reset();
    Frame();
    EXPECT_EQ(GLCallCounter::Calls("glGetIntegerv"), 0);
    EXPECT_EQ(GLCallCounter::Calls("glDrawElements"), 100);
    // Everything is switched off once as the layer starts and once as it ends; in between the
    // arrays and buffers of the first draw serve all the others.
    EXPECT_LE(GLCallCounter::Calls("glDisableClientState"), 16);
    EXPECT_LE(GLCallCounter::Calls("glEnableClientState"), 1);
    EXPECT_LE(GLCallCounter::Calls("glBindBuffer"), 6);
    // Clones share their buffers: the arrays point at them once, and a value set again to what
    // it was is not uploaded again.
    EXPECT_LE(GLCallCounter::Calls("glVertexPointer"), 1);
    EXPECT_EQ(GLCallCounter::Calls("glUniform4fv"), 0);
    EXPECT_EQ(ctx.Pixel(32, 32), (std::vector<uint8_t>{255, 255, 255, 255}));

    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
    GLint buffer = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
    EXPECT_EQ(buffer, 0);
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &buffer);
    EXPECT_EQ(buffer, 0);
    for (Mesh* m : meshes)
    {
        layer.Remove(m);
        m->SetCallback(nullptr);
    }
}

// A draw without colours after one with them: the colour array of the first is off for the
// second, which shows the current colour (white) instead of the first mesh's red.
TEST_F(DrawPath, ArraysTheNextDrawDoesNotUseAreOff)
{
    WriteQuad("left.mdl", "coloured.mat", -5, 0);
    WriteQuad("right.mdl", "plain.mat", 0, 5);
    Mesh* left = LoadMesh("left.mdl");
    Mesh* right = LoadMesh("right.mdl");
    ASSERT_TRUE(left && right) << log;
    // The coloured material has the higher render order: swap the order by hand so the coloured
    // draw comes first and the plain one follows it.
    ASSERT_TRUE(
        folder.Write("plain.mat", "effect tint.fx\nrenderorder 2\npass\n{\n    vertexformat position\n}\n"));
    MaterialCache().ReleaseAll();
    ReleaseAllMeshes();
    left = LoadMesh("left.mdl");
    right = LoadMesh("right.mdl");
    ASSERT_TRUE(left && right) << log;
    layer.Add(left);
    layer.Add(right);
    ASSERT_EQ(layer.MaterialAt(0)->Name(), folder.Path() + "coloured.mat");
    glColor4f(1, 1, 1, 1);
    Frame();
    EXPECT_EQ(ctx.Pixel(16, 32), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(ctx.Pixel(48, 32), (std::vector<uint8_t>{255, 255, 255, 255}));
    layer.Remove(left);
    layer.Remove(right);
}

// A frame of a layer without projectors takes nothing from the heap, and resetting the texture
// units asks for their number once per context.
TEST_F(DrawPath, FramesNeitherAllocateNorQueryAgain)
{
    WriteQuad("quad.mdl", "plain.mat", -5, 5);
    Mesh* m = LoadMesh("quad.mdl");
    ASSERT_NE(m, nullptr) << log;
    layer.Add(m);
    Frame();
    allocations = 0;
    countAllocations = true;
    Frame();
    countAllocations = false;
    EXPECT_EQ(allocations.load(), 0);
    layer.Remove(m);

    ResetTextureUnits();
    GLCallCounter::Reset();
    ResetTextureUnits();
    ResetTextureUnits();
    EXPECT_EQ(GLCallCounter::Calls("glGetIntegerv"), 0);
}

// Only the chosen technique keeps its programs: the other valid one gives its two back.
TEST_F(DrawPath, TechniquesNotChosenReleaseTheirPrograms)
{
    GLCallCounter::Reset();
    Effect e;
    ASSERT_TRUE(e.LoadFromText("two.fx", kEffect)) << log;
    EXPECT_EQ(e.TechniqueName(), "T");
    EXPECT_EQ(GLCallCounter::Calls("glCreateProgram"), 3);
    EXPECT_EQ(GLCallCounter::Calls("glDeleteProgram"), 2);
}
