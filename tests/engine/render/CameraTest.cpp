#include "engine/render/Camera.h"

#include "engine/input/InputSystem.h"

#include <cmath>
#include <gtest/gtest.h>

using Vantor::Camera;
using Vantor::Matrix4;
using Vantor::Vector3;

namespace
{
void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Clip-space depth over w of a view-space point on the axis.
float NdcDepth(const Matrix4& p, float viewZ)
{
    float z = viewZ * p[10] + p[14];
    float w = viewZ * p[11] + p[15];
    return z / w;
}

// The input system the free-flight camera reads, created for one test.
struct InputFixture : ::testing::Test
{
    void SetUp() override { input = Vantor::CreateInputSystem(); }
    void TearDown() override { Vantor::DestroyInputSystem(); }
    void Hold(std::initializer_list<int> codes, int mouseX = 0, int mouseY = 0)
    {
        Vantor::InputSnapshot s;
        for (int c : codes)
            s.keys[c] = 0x80;
        s.mouseX = mouseX;
        s.mouseY = mouseY;
        input->ApplySnapshot(s);
    }
    Vantor::InputSystem* input = nullptr;
};
} // namespace

TEST(Camera, GameCameraLooksDownAtTheArena)
{
    Camera camera;
    Vector3 position(0, 120, -60);
    camera.LookAt(position, Vector3(0, 0, -1));
    camera.BuildView();

    Vector3 back = camera.Back();
    EXPECT_GT(back.y, 0.85f);
    EXPECT_LT(back.z, 0.0f);
    ExpectNear(back, Vector3(0, 120, -59).Normalised());
    ExpectNear(camera.Right(), Vector3(-1, 0, 0));
    EXPECT_NEAR(camera.Up().Dot(back), 0.0f, 1e-5f);
    EXPECT_NEAR(camera.Up().Length(), 1.0f, 1e-5f);
    // Up leans towards +z: the far edge of the board is at the top of the screen.
    ExpectNear(camera.Up(), Vector3(0, 59, 120).Normalised());

    ExpectNear(camera.View().TransformPoint(position), Vector3(0, 0, 0));
    // The target lies straight ahead, on the negative view axis.
    Vector3 target = camera.View().TransformPoint(Vector3(0, 0, -1));
    EXPECT_NEAR(target.x, 0.0f, 1e-3f);
    EXPECT_NEAR(target.y, 0.0f, 1e-3f);
    EXPECT_NEAR(target.z, -Vector3(0, 120, -59).Length(), 1e-3f);

    Matrix4 identity = camera.View() * camera.Basis();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(identity[i], Matrix4()[i], 1e-5f) << i;
}

TEST(Camera, PerspectiveTakesFarBeforeNear)
{
    struct Case
    {
        float fov, aspect, farPlane, nearPlane;
    } cases[] = {{20, 1.33f, 500, 10}, {60, 1.33f, 500, 1}, {90, 1.33f, 1000, 0.01f}};
    for (const Case& c : cases)
    {
        Camera camera;
        camera.SetPerspective(c.fov, c.aspect, c.farPlane, c.nearPlane);
        EXPECT_FLOAT_EQ(camera.Near(), c.nearPlane);
        EXPECT_FLOAT_EQ(camera.Far(), c.farPlane);
        const Matrix4& p = camera.Projection();
        float cot = 1.0f / std::tan(c.fov / 2.0f * 0.01745f);
        EXPECT_FLOAT_EQ(p[0], cot / c.aspect);
        EXPECT_FLOAT_EQ(p[5], cot);
        EXPECT_FLOAT_EQ(p[11], -1.0f);
        EXPECT_FLOAT_EQ(p[15], 0.0f);
        for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13})
            EXPECT_EQ(p[i], 0.0f) << i;
        EXPECT_NEAR(NdcDepth(p, -c.nearPlane), -1.0f, 1e-3f);
        EXPECT_NEAR(NdcDepth(p, -c.farPlane), 1.0f, 1e-3f);
    }

    // Construction gives the 90-degree default.
    Camera fresh;
    // 0.01745 per degree is a little short of pi/180, so cot(45) comes out as 1.0003.
    EXPECT_NEAR(fresh.Projection()[5], 1.0003f, 1e-4f);
    EXPECT_FLOAT_EQ(fresh.Near(), 0.01f);
    EXPECT_FLOAT_EQ(fresh.Far(), 1000.0f);
    EXPECT_TRUE(fresh.FreeFlight());
    EXPECT_FLOAT_EQ(fresh.Speed(), 0.025f);
}

TEST_F(InputFixture, FreeFlightOffIgnoresMouseAndKeys)
{
    Camera camera;
    camera.SetFreeFlight(false);
    camera.LookAt(Vector3(0, 120, -60), Vector3(0, 0, -1));
    Matrix4 before = camera.Basis();
    Hold({17, 30, 57}, 300, -200);
    camera.Update();
    EXPECT_TRUE(camera.Basis() == before);
    ExpectNear(camera.View().TransformPoint(Vector3(0, 120, -60)), Vector3(0, 0, 0));
}

TEST_F(InputFixture, FreeFlightMovesAlongItsAxes)
{
    struct Case
    {
        std::initializer_list<int> keys;
        Vector3 move; // for a camera with no turn: right +x, up +y, back +z
        bool lowering;
    } cases[] = {
        {{17}, {0, 0, -1}, false},         // W: forward
        {{31}, {0, 0, 1}, false},          // S
        {{30}, {-1, 0, 0}, false},         // A
        {{32}, {1, 0, 0}, false},          // D
        {{57}, {0, 1, 0}, false},          // Space
        {{29}, {0, -1, 0}, true},          // Left Control
        {{17, 32, 57}, {1, 1, -1}, false}, // keys add up
        {{}, {0, 0, 0}, false},
    };
    for (const Case& c : cases)
    {
        Camera camera;
        camera.SetSpeed(0.5f);
        camera.SetPosition(1, 2, 3);
        Hold(c.keys);
        EXPECT_EQ(camera.UpdateFreeFlight(), c.lowering);
        camera.BuildView();
        ExpectNear(camera.Position(), Vector3(1, 2, 3) + c.move * 0.5f);
        ExpectNear(camera.View().TransformPoint(camera.Position()), Vector3(0, 0, 0));
    }

    // Mouse motion accumulates: 200 counts at divisor 5 turn by 1 radian, keys follow the turn.
    Camera camera;
    camera.SetSpeed(1.0f);
    Hold({}, 100, 0);
    camera.Update();
    Hold({17}, 100, 0);
    camera.Update();
    // Ry(1): rows (cos, 0, sin), (0, 1, 0), (-sin, 0, cos); forward is -back.
    ExpectNear(camera.Back(), Vector3(-std::sin(1.0f), 0, std::cos(1.0f)));
    ExpectNear(camera.Position(), Vector3(std::sin(1.0f), 0, -std::cos(1.0f)));

    // Pitch: Rx rows (1, 0, 0), (0, cos, -sin), (0, sin, cos).
    Camera tilted;
    Hold({}, 0, 200);
    tilted.Update();
    ExpectNear(tilted.Up(), Vector3(0, std::cos(1.0f), -std::sin(1.0f)));
    ExpectNear(tilted.Back(), Vector3(0, std::sin(1.0f), std::cos(1.0f)));
}
