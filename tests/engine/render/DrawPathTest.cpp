// What a frame asks of the driver: GL calls counted by name while a render layer draws.
#define ZARNOK_GL_COUNTER_IMPLEMENTATION
#include "core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/Effect.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFile.h"
#include "engine/render/RenderLayer.h"
#include "engine/render/TGA.h"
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

// A texture with render states, opaque or blended: materials of one effect differ only in their
// texture, so a frame of several of them has little to change between them.
const char kOpaque[] = R"(
param float4x4 WorldViewProjection : WorldViewProjection
param sampler2D Map
technique T
{
    pass
    {
        depthtest on
        depthfunc LEqual
        depthwrite on
        cull on back
        blend off
        vertex <<<
        varying vec2 uv;
        void main() { uv = gl_MultiTexCoord0.xy; gl_Position = WorldViewProjection * gl_Vertex; }
        >>>
        fragment <<<
        varying vec2 uv;
        void main() { gl_FragColor = texture2D(Map, uv); }
        >>>
    }
}
)";
const char kBlended[] = R"(
param float4x4 WorldViewProjection : WorldViewProjection
param sampler2D Map
technique T
{
    pass
    {
        depthtest on
        depthfunc LEqual
        depthwrite off
        cull off
        blend on SrcAlpha OneMinusSrcAlpha
        vertex <<<
        varying vec2 uv;
        void main() { uv = gl_MultiTexCoord0.xy; gl_Position = WorldViewProjection * gl_Vertex; }
        >>>
        fragment <<<
        varying vec2 uv;
        void main() { gl_FragColor = texture2D(Map, uv); }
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
        SetTextureRoot(folder.Path());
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
        SetTextureRoot("data/");
        SetLogSink(nullptr);
    }

    // A red square from x0 to x1 over the full height at depth z, drawn with the material.
    void WriteQuad(const std::string& name, const std::string& material, float x0, float x1, float z = 0)
    {
        MeshBuilder b;
        const float c[4][2] = {{x0, -5}, {x1, -5}, {x1, 5}, {x0, 5}};
        for (int i = 0; i < 4; ++i)
        {
            b.AddVertex({c[i][0], c[i][1], z});
            b.geometry.colours.Push({1, 0, 0, 1});
            b.geometry.normals.Push({0, 0, 1});
            b.geometry.uv1.Push({0.5f, 0.5f});
        }
        b.AddTriangle(0, 1, 2);
        b.AddTriangle(0, 2, 3);
        b.AddSubset(0, 6, material);
        b.storage = MeshGeometry::BufferObjects;
        ASSERT_TRUE(b.Save(folder.Path() + name));
    }

    // A 1 x 1 texture of one colour (r, g, b, a).
    void WriteTexture(const std::string& name, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
    {
        const uint8_t bgra[4] = {b, g, r, a};
        ASSERT_TRUE(TGA::Write(folder.Path() + name, bgra, 1, 1, 32));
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

// Materials of one effect one after another set its states, program and texture once, and a
// state another material changed is set back: four columns of opaque red, red, blended white at
// half strength over the blue background and opaque green whose alpha of one half must not blend.
// What other code leaves behind between frames (depth test off, blending on, front faces culled,
// another texture and no program) does not carry into the next frame, which draws the same picture; the
// nearer of two overlapping squares, drawn first, hides the farther one.
TEST_F(DrawPath, PassesSetOnlyTheStatesThatChange)
{
    ASSERT_TRUE(folder.Write("opaque.fx", kOpaque));
    ASSERT_TRUE(folder.Write("blended.fx", kBlended));
    WriteTexture("red.tga", 255, 0, 0, 255);
    WriteTexture("white.tga", 255, 255, 255, 128);
    WriteTexture("green.tga", 0, 255, 0, 128);
    WriteTexture("grey.tga", 128, 128, 128, 255);
    const struct
    {
        const char* material;
        const char* text;
    } materials[] = {
        {"red1.mat", "effect opaque.fx\npass\n{\n vertexformat position uvcoord1\n Map red.tga\n}\n"},
        {"red2.mat", "effect opaque.fx\npass\n{\n vertexformat position uvcoord1\n Map red.tga\n}\n"},
        {"half.mat", "effect blended.fx\nrenderorder 1\npass\n{\n vertexformat position uvcoord1\n Map "
                     "white.tga\n}\n"},
        {"green.mat", "effect opaque.fx\nrenderorder 2\npass\n{\n vertexformat position uvcoord1\n Map "
                      "green.tga\n}\n"},
        {"grey.mat", "effect opaque.fx\nrenderorder 3\npass\n{\n vertexformat position uvcoord1\n Map "
                     "grey.tga\n}\n"},
    };
    for (const auto& m : materials)
        ASSERT_TRUE(folder.Write(m.material, m.text));
    // Columns of a quarter each; the grey square lies behind the red ones (farther from the camera
    // at z 5) and is drawn last.
    WriteQuad("a.mdl", "red1.mat", -5, -2.5f);
    WriteQuad("b.mdl", "red2.mat", -2.5f, 0);
    WriteQuad("c.mdl", "half.mat", 0, 2.5f);
    WriteQuad("d.mdl", "green.mat", 2.5f, 5);
    WriteQuad("e.mdl", "grey.mat", -5, 0, -1);
    std::vector<Mesh*> meshes;
    for (const char* name : {"a.mdl", "b.mdl", "c.mdl", "d.mdl", "e.mdl"})
    {
        meshes.push_back(LoadMesh(name));
        ASSERT_NE(meshes.back(), nullptr) << log;
        layer.Add(meshes.back());
    }
    // The opaque pass writes the texture's alpha too.
    const std::vector<uint8_t> red{255, 0, 0, 255}, green{0, 255, 0, 128};
    auto expectPicture = [&](const char* when)
    {
        SCOPED_TRACE(when);
        EXPECT_EQ(ctx.Pixel(8, 32), red);
        EXPECT_EQ(ctx.Pixel(24, 32), red);
        const std::vector<uint8_t> half = ctx.Pixel(40, 32);
        EXPECT_NEAR(half[0], 128, 2);
        EXPECT_NEAR(half[1], 128, 2);
        EXPECT_NEAR(half[2], 255, 2);
        EXPECT_EQ(ctx.Pixel(56, 32), green);
    };
    glEnable(GL_DEPTH_TEST);
    Frame();
    expectPicture("first frame");

    GLCallCounter::Reset();
    Frame();
    expectPicture("second frame");
    // Three changes of program and one unbind at the end; the two red materials share their
    // texture, and each state is set where it changes (and reset once at the end).
    EXPECT_EQ(GLCallCounter::Calls("glUseProgram"), 4);
    EXPECT_EQ(GLCallCounter::Calls("glBindTexture"), 4);
    EXPECT_LE(GLCallCounter::Calls("glActiveTexture"), 1);
    EXPECT_EQ(GLCallCounter::Calls("glDepthFunc"), 2);
    EXPECT_EQ(GLCallCounter::Calls("glDepthMask"), 3);
    EXPECT_EQ(GLCallCounter::Calls("glCullFace"), 1);
    // Texture coordinates on unit 0 need no switch of the client unit: only switching every
    // array off as the layer starts and ends goes through the units.
    EXPECT_LE(GLCallCounter::Calls("glClientActiveTextureARB"), 12);
    EXPECT_EQ(GLCallCounter::Calls("glEnable"), 4);
    // Five state changes and the six clip planes switched off as the layer ends.
    EXPECT_EQ(GLCallCounter::Calls("glDisable"), 11);

    GLuint other = 0;
    glGenTextures(1, &other);
    glBindTexture(GL_TEXTURE_2D, other);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    Effect::UnbindProgram();
    Frame();
    expectPicture("after other code changed the states");
    glDeleteTextures(1, &other);
    for (Mesh* m : meshes)
        layer.Remove(m);
}

// A long layer reaches the renderer in pieces at material boundaries (a quarter of its
// triangles each, so three hand-overs before the last material), a short one in one piece;
// the picture is the same either way: the columns of the last material drawn cover the left
// half, the first material's the right half.
TEST_F(DrawPath, LongLayersReachTheRendererInPieces)
{
    // Eight materials of 600 triangles each (a grid of 15 x 20 squares over one column).
    const int kMaterials = 8;
    std::vector<Mesh*> meshes;
    for (int m = 0; m < kMaterials; ++m)
    {
        const std::string material = "grid" + std::to_string(m) + ".mat";
        ASSERT_TRUE(folder.Write(material, "effect tint.fx\nrenderorder " + std::to_string(m) +
                                               "\npass\n{\n    vertexformat position colour\n}\n"));
        MeshBuilder b;
        const float x0 = m < kMaterials / 2 ? 0.0f : -5.0f;
        for (int row = 0; row <= 20; ++row)
            for (int col = 0; col <= 15; ++col)
            {
                b.AddVertex({x0 + 5.0f * col / 15, -5.0f + 10.0f * row / 20, 0.0f});
                b.geometry.colours.Push({m < kMaterials / 2 ? 1.0f : 0.0f, 1.0f, 0.0f, 1.0f});
            }
        for (int row = 0; row < 20; ++row)
            for (int col = 0; col < 15; ++col)
            {
                const uint32_t v = uint32_t(row * 16 + col);
                b.AddTriangle(v, v + 1, v + 17);
                b.AddTriangle(v, v + 17, v + 16);
            }
        b.AddSubset(0, 1800, material);
        b.storage = MeshGeometry::BufferObjects;
        const std::string name = "grid" + std::to_string(m) + ".mdl";
        ASSERT_TRUE(b.Save(folder.Path() + name));
        meshes.push_back(LoadMesh(name));
        ASSERT_NE(meshes.back(), nullptr) << log;
        layer.Add(meshes.back());
    }
    glColor4f(1, 1, 1, 1);
    GLCallCounter::Reset();
    Frame();
    EXPECT_EQ(GLCallCounter::Calls("glFlush"), 3);
    EXPECT_EQ(ctx.Pixel(16, 32), (std::vector<uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(ctx.Pixel(48, 32), (std::vector<uint8_t>{255, 255, 0, 255}));

    // Two of them make a layer too short to split.
    for (int m = 1; m < kMaterials - 1; ++m)
        layer.Remove(meshes[m]);
    GLCallCounter::Reset();
    Frame();
    EXPECT_EQ(GLCallCounter::Calls("glFlush"), 0);
    EXPECT_EQ(ctx.Pixel(16, 32), (std::vector<uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(ctx.Pixel(48, 32), (std::vector<uint8_t>{255, 255, 0, 255}));
    layer.Remove(meshes[0]);
    layer.Remove(meshes[kMaterials - 1]);
}
