// The board kept as a picture between frames: a frame drawn from it is the frame drawn in full,
// and it is drawn again when the camera moves or a crate breaks.
#include "core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/Effect.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFile.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/RenderLayer.h"
#include "engine/render/RenderWindow.h"
#include "game/Scene.h"
#include "tests/support/TempFolder.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace Vantor;

namespace
{
const char kColourEffect[] = R"(param float4x4 WorldViewProjection : WorldViewProjection
param float4 Colour = 1 1 1 1
technique Flat
{
    pass
    {
        depthtest on
        depthfunc LEqual
        depthwrite on
        cull off
        blend off
        vertex <<<
        void main() { gl_Position = WorldViewProjection * gl_Vertex; }
        >>>
        fragment <<<
        void main() { gl_FragColor = Colour; }
        >>>
    }
}
)";

constexpr int kW = 160, kH = 120;

class SceneStill : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.Ok());
        dir = folder.Path();
        EffectCache().SetRoot(dir);
        MaterialCache().SetRoot(dir);
        SetMeshRoot(dir);
        SetLogSink([this](const std::string& s) { log += s; });
        ASSERT_TRUE(folder.Write("colour.fx", kColourEffect));
        ASSERT_TRUE(window.CreateMultisampled("still test", kW, kH, 32, false, GetParam())) << SDL_GetError();
        device = CreateRenderDevice();
        ASSERT_TRUE(device->Initialise(&window)) << log;
        device->SetClearColour(0.2f, 0.3f, 0.4f, 1.0f);
    }
    void TearDown() override
    {
        ReleaseAllMeshes();
        MaterialCache().ReleaseAll();
        EffectCache().ReleaseAll();
        EffectCache().SetRoot("data/");
        MaterialCache().SetRoot("data/");
        SetMeshRoot("data/");
        DestroyRenderDevice();
        window.Release();
        SetLogSink(nullptr);
    }

    // A square of the colour lying in the plane y = 0, turned about y by `turn` radians: its
    // slanted edges are what the smoothing pass works on.
    Mesh* Square(const std::string& name, float half, float r, float g, float b)
    {
        EXPECT_TRUE(
            folder.Write(name + ".mat", "effect colour.fx\npass\n{\n    vertexformat position\n    Colour " +
                                            std::to_string(r) + " " + std::to_string(g) + " " +
                                            std::to_string(b) + " 1\n}\n"));
        MeshBuilder builder;
        const float c[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& k : c)
            builder.AddVertex({k[0] * half, 0, k[1] * half});
        builder.AddTriangle(0, 1, 2);
        builder.AddTriangle(0, 2, 3);
        builder.AddSubset(0, 6, name + ".mat");
        EXPECT_TRUE(builder.Save(dir + name + ".mdl"));
        return LoadMesh(name + ".mdl");
    }

    static void Place(Mesh* mesh, float x, float y, float z, float turn)
    {
        Matrix4 world = Matrix4::RotationY(turn);
        world.m[12] = x;
        world.m[13] = y;
        world.m[14] = z;
        mesh->SetTransform(world);
    }

    std::vector<uint8_t> Frame(Scene& scene, bool keep)
    {
        scene.SetKeepStill(keep);
        device->BeginFrame(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene.Render();
        std::vector<uint8_t> p(size_t(kW) * kH * 4);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return p;
    }

    // The frame from the kept picture against the frame drawn in full, same state.
    void ExpectSameAsFull(Scene& scene, const char* what)
    {
        const std::vector<uint8_t> full = Frame(scene, false);
        const std::vector<uint8_t> kept = Frame(scene, true);
        size_t differing = 0;
        for (size_t i = 0; i < full.size(); ++i)
            differing += full[i] != kept[i];
        EXPECT_EQ(differing, 0u) << what;
    }

    static std::vector<uint8_t> PixelOf(const std::vector<uint8_t>& frame, int x, int y)
    {
        const uint8_t* p = &frame[(size_t(y) * kW + x) * 4];
        return {p[0], p[1], p[2]};
    }

    TempFolder folder{"still"};
    std::string dir;
    std::string log;
    RenderWindow window;
    RenderDevice* device = nullptr;
};
} // namespace

TEST_P(SceneStill, KeptBoardGivesTheFullFrameAndFollowsCameraAndCrates)
{
    Scene scene;
    Camera& camera = scene.GetCamera();
    camera.SetFreeFlight(false);
    camera.SetPerspective(60.0f, float(kW) / kH, 100.0f, 0.5f);
    camera.LookAt({0, 8, 6}, {0, 0, 0});
    camera.BuildView();
    RenderLayer* layer = scene.Layer(scene.AddLayer(&camera));

    Mesh* floor = Square("floor", 6.0f, 0.2f, 0.6f, 0.2f);
    Mesh* crate = Square("crate", 1.0f, 0.8f, 0.4f, 0.2f);
    Mesh* figure = Square("figure", 0.8f, 1.0f, 0.0f, 0.0f);
    ASSERT_TRUE(floor && crate && figure) << log;
    Place(floor, 0, 0, 0, 0.3f);
    Place(crate, -2.0f, 0.5f, 0, 0.5f);
    Place(figure, 1.5f, 0.6f, 0.5f, 0.2f);
    floor->SetStill(true);
    crate->SetStill(true);
    layer->Add(floor);
    layer->Add(crate);
    layer->Add(figure);

    ExpectSameAsFull(scene, "first frame");
    EXPECT_EQ(scene.StillRedraws(), 1);
    // The frame shows the board, the crate and the figure, not only the clear colour.
    const std::vector<uint8_t> first = Frame(scene, true);
    auto sees = [&](const std::vector<uint8_t>& frame, std::vector<uint8_t> rgb)
    {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (PixelOf(frame, x, y) == rgb)
                    return true;
        return false;
    };
    EXPECT_TRUE(sees(first, {51, 153, 51}));
    EXPECT_TRUE(sees(first, {204, 102, 51}));
    EXPECT_TRUE(sees(first, {255, 0, 0}));
    EXPECT_EQ(scene.StillRedraws(), 1);

    // What moves is drawn over the kept picture each frame, which stays as it is.
    Place(figure, -1.8f, 0.7f, 0.3f, 0.9f);
    ExpectSameAsFull(scene, "figure moved onto the crate");
    EXPECT_EQ(scene.StillRedraws(), 1);

    // A shaken camera, and one back where it stood: each a new picture.
    camera.LookAt({0.15f, 8.1f, 6}, {0, 0, 0});
    camera.BuildView();
    ExpectSameAsFull(scene, "camera moved");
    EXPECT_EQ(scene.StillRedraws(), 2);
    camera.LookAt({0, 8, 6}, {0, 0, 0});
    camera.BuildView();
    ExpectSameAsFull(scene, "camera back");
    EXPECT_EQ(scene.StillRedraws(), 3);

    // A wider window's projection, then the crate breaks.
    camera.SetPerspective(60.0f, 1.6f, 100.0f, 0.5f);
    ExpectSameAsFull(scene, "projection changed");
    EXPECT_EQ(scene.StillRedraws(), 4);
    layer->Remove(crate);
    ExpectSameAsFull(scene, "crate broken");
    EXPECT_EQ(scene.StillRedraws(), 5);
    EXPECT_FALSE(sees(Frame(scene, true), {204, 102, 51}));

    // Without still meshes nothing is kept.
    layer->Remove(floor);
    ExpectSameAsFull(scene, "no board");
    EXPECT_EQ(scene.StillRedraws(), 5);
    layer->Remove(figure);
    for (Mesh* m : {floor, crate, figure})
        ReleaseMesh(m);
    EXPECT_EQ(log.find("cannot"), std::string::npos) << log;
}

// Antialiasing off draws into the window itself, 2 on a software renderer through the edge
// smoothing pass.
INSTANTIATE_TEST_SUITE_P(Antialiasing, SceneStill, ::testing::Values(0, 2));
