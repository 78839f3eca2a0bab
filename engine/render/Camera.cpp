/*
 * Turns mouse and key input, or a LookAt target, into a camera basis, and derives from it the view
 * matrix that Apply loads beside the projection. The basis holds the right, up and back axes and
 * the position as rows, and the camera looks along minus back. Changes to the basis reach the view
 * only through BuildView, which Update runs last.
 */
#include "engine/render/Camera.h"

#include "engine/input/InputSystem.h"
#include "engine/render/RenderDevice.h"

#include <cmath>

namespace Vantor
{
namespace
{
// Scan codes of the free-flight keys.
const int keyW = 17;
const int keyS = 31;
const int keyA = 30;
const int keyD = 32;
const int keySpace = 57;
const int keyLeftControl = 29;

// Rows (1, 0, 0), (0, cos, -sin), (0, sin, cos).
Matrix4 PitchMatrix(float a)
{
    Matrix4 r;
    r.At(1, 1) = std::cos(a);
    r.At(1, 2) = -std::sin(a);
    r.At(2, 1) = std::sin(a);
    r.At(2, 2) = std::cos(a);
    return r;
}

// Rows (cos, 0, sin), (0, 1, 0), (-sin, 0, cos).
Matrix4 YawMatrix(float a)
{
    Matrix4 r;
    r.At(0, 0) = std::cos(a);
    r.At(0, 2) = std::sin(a);
    r.At(2, 0) = -std::sin(a);
    r.At(2, 2) = std::cos(a);
    return r;
}
} // namespace

Camera::Camera()
{
    SetPerspective(90.0f, 1.33f, 1000.0f, 0.01f);
}

void Camera::SetPerspective(float fovDegrees, float aspect, float f, float n)
{
    farPlane = f;
    nearPlane = n;
    // The factor 0.01745 is about pi / 180. At 90 degrees the half angle's tangent is 1, so c is
    // about 1 and the x scale at aspect 1.33 about 0.75.
    float c = 1.0f / std::tan(fovDegrees / 2.0f * 0.01745f);
    projection = Matrix4::Zero();
    projection[0] = c / aspect;
    projection[5] = c;
    // Together with elements 11 and 14 this maps depth -n to -1 and -f to 1 once divided by w,
    // which is -z.
    projection[10] = (n + f) / (n - f);
    projection[11] = -1.0f;
    projection[14] = 2.0f * n * f / (n - f);
}

void Camera::LookAt(const Vector3& position, const Vector3& target)
{
    Vector3 back = (position - target).Normalised();
    // This is world up crossed with back. From (0, 0, 5) towards the origin, back is (0, 0, 1),
    // right (1, 0, 0) and up (0, 1, 0).
    Vector3 right = Vector3(back.z, 0.0f, -back.x).Normalised();
    Vector3 up = back.Cross(right).Normalised();
    // Yaw and pitch are not changed here, so a free-flight update replaces this orientation and
    // keeps only the position.
    basis.SetRow(0, right, 0.0f);
    basis.SetRow(1, up, 0.0f);
    basis.SetRow(2, back, 0.0f);
    basis.SetRow(3, position, 1.0f);
}

void Camera::Update()
{
    if (freeFlight)
        UpdateFreeFlight();
    BuildView();
}

bool Camera::UpdateFreeFlight()
{
    InputSystem* input = GetInputSystem();
    if (!input)
        return false;
    int dx = 0, dy = 0;
    input->MouseMotion(dx, dy);
    yaw += static_cast<float>(dx);
    pitch += static_cast<float>(dy);

    // With the default divisor d is 200: a motion of 200 units turns the camera by one radian.
    float d = 1000.0f / lookDivisor;
    // Pitch stands on the left, so the right axis is (cos yaw, 0, sin yaw) and stays level however
    // far the camera tilts.
    Matrix4 orientation = PitchMatrix(pitch / d) * YawMatrix(yaw / d);
    Vector3 right = orientation.Row(0);
    Vector3 up = orientation.Row(1);
    Vector3 back = orientation.Row(2);

    Vector3 position = basis.Row(3);
    // Steps are per update, not per second. Opposite keys cancel, and Space and Left Control move
    // along world y whatever the pitch.
    if (input->KeyDown(keyS))
        position += back * speed;
    if (input->KeyDown(keyW))
        position -= back * speed;
    if (input->KeyDown(keyA))
        position -= right * speed;
    if (input->KeyDown(keyD))
        position += right * speed;
    if (input->KeyDown(keySpace))
        position.y += speed;
    bool lowering = input->KeyDown(keyLeftControl);
    if (lowering)
        position.y -= speed;

    basis.SetRow(0, right, 0.0f);
    basis.SetRow(1, up, 0.0f);
    basis.SetRow(2, back, 0.0f);
    basis.SetRow(3, position, 1.0f);
    return lowering;
}

void Camera::BuildView()
{
    Vector3 right = basis.Row(0);
    Vector3 up = basis.Row(1);
    Vector3 back = basis.Row(2);
    Vector3 position = basis.Row(3);
    view = Matrix4();
    for (int i = 0; i < 3; ++i)
    {
        view.At(i, 0) = (&right.x)[i];
        view.At(i, 1) = (&up.x)[i];
        view.At(i, 2) = (&back.x)[i];
        view.At(i, 3) = 0.0f;
    }
    // With unrotated axes and position (0, 0, 5) the last row is (0, 0, -5), which takes the eye
    // to the origin.
    view.SetRow(3, Vector3(-right.Dot(position), -up.Dot(position), -back.Dot(position)), 1.0f);
}

void Camera::Apply() const
{
    RenderDevice* device = GetRenderDevice();
    if (!device)
        return;
    device->LoadMatrix(projection, 1);
    device->LoadMatrix(view, 0);
}
} // namespace Vantor
