#pragma once
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace Vantor
{
// Sixteen floats for row vectors (v' = v * M): rows are the basis axes, translation sits in
// elements 12-14, and A * B applies A first. The layout is what OpenGL takes unchanged.
struct Matrix4
{
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    Matrix4() = default;

    float& operator[](int i) { return m[i]; }
    float operator[](int i) const { return m[i]; }
    float& At(int row, int col) { return m[row * 4 + col]; }
    float At(int row, int col) const { return m[row * 4 + col]; }

    static Matrix4 Identity() { return Matrix4(); }
    static Matrix4 Zero();
    static Matrix4 Translation(float x, float y, float z);
    static Matrix4 Translation(const Vector3& v) { return Translation(v.x, v.y, v.z); }
    static Matrix4 Scale(float x, float y, float z);
    static Matrix4 RotationX(float radians);
    static Matrix4 RotationY(float radians);
    static Matrix4 RotationZ(float radians);
    // Rotation of a unit quaternion, translation zero.
    static Matrix4 FromQuaternion(const Quaternion& q);

    Matrix4 operator*(const Matrix4& o) const;
    bool operator==(const Matrix4& o) const;

    Matrix4 Transposed() const;
    // General 4x4 inverse; a singular matrix gives the identity and ok = false.
    Matrix4 Inverse(bool* ok = nullptr) const;

    // Point transform (w = 1, with translation).
    Vector3 TransformPoint(const Vector3& v) const;
    // Direction transform (w = 0).
    Vector3 TransformVector(const Vector3& v) const;

    Vector3 Row(int r) const { return {m[r * 4], m[r * 4 + 1], m[r * 4 + 2]}; }
    void SetRow(int r, const Vector3& v, float w);
    Vector3 GetTranslation() const { return Row(3); }
    void SetTranslation(const Vector3& v)
    {
        m[12] = v.x;
        m[13] = v.y;
        m[14] = v.z;
    }
};
} // namespace Vantor
