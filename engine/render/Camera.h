#pragma once
#include "engine/math/Matrix4.h"
#include "engine/math/Vector3.h"

namespace Vantor
{
// A perspective projection, an orientation and a position; the view matrix is derived from them
// once per update. Free flight steers the camera with the mouse and W, A, S, D, Space and Left
// Control through the input system. Main thread only.
class Camera
{
public:
    // 90-degree field of view, aspect 1.33, near 0.01, far 1000; free flight on.
    Camera();
    virtual ~Camera() = default;

    // Free flight first (when on), then the view.
    virtual void Update();
    // Turns and moves by the input of the last poll; true while Left Control is held.
    virtual bool UpdateFreeFlight();
    // view := inverse of the basis (rotation transposed, translation -axis . position).
    virtual void BuildView();

    // Note the order: far before near.
    void SetPerspective(float fovDegrees, float aspect, float farPlane, float nearPlane);
    // World up is (0, 1, 0); a target straight above or below leaves the right axis degenerate.
    void LookAt(const Vector3& position, const Vector3& target);
    void SetPosition(float x, float y, float z) { basis.SetRow(3, Vector3(x, y, z), 1.0f); }
    void SetPosition(const Vector3& p) { basis.SetRow(3, p, 1.0f); }
    void SetFreeFlight(bool on) { freeFlight = on; }
    void SetSpeed(float s) { speed = s; }

    // Loads projection and view into GL's projection and model-view matrices.
    void Apply() const;

    const Matrix4& Projection() const { return projection; }
    const Matrix4& View() const { return view; }
    const Matrix4& Basis() const { return basis; }
    Vector3 Position() const { return basis.Row(3); }
    Vector3 Right() const { return basis.Row(0); }
    Vector3 Up() const { return basis.Row(1); }
    Vector3 Back() const { return basis.Row(2); }
    bool FreeFlight() const { return freeFlight; }
    float Speed() const { return speed; }
    float Near() const { return nearPlane; }
    float Far() const { return farPlane; }

private:
    float yaw = 0.0f;
    float pitch = 0.0f;
    Matrix4 projection;
    Matrix4 basis;
    Matrix4 view;
    bool freeFlight = true;
    float speed = 0.025f;
    float lookDivisor = 5.0f;
    float farPlane = 1000.0f;
    float nearPlane = 0.01f;
};
} // namespace Vantor
