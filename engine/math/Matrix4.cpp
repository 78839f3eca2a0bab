/*
 * Builds, combines and inverts 4x4 matrices and applies them to points and directions. The
 * builders start from the default-constructed identity and overwrite just the elements they need,
 * so an untouched element keeps its 0 or 1. Products read left to right: Scale * RotationZ *
 * Translation scales first and moves last. SetRow is the one function here that changes its own
 * matrix; the others build their result separately, so m = m * o or m = m.Transposed() works.
 */
#include "engine/math/Matrix4.h"

#include <cmath>

namespace Vantor
{
Matrix4 Matrix4::Zero()
{
    Matrix4 r;
    // A new Matrix4 is the identity, so its diagonal ones have to be cleared too.
    for (float& v : r.m)
        v = 0.0f;
    return r;
}

Matrix4 Matrix4::Translation(float x, float y, float z)
{
    Matrix4 r;
    r.m[12] = x;
    r.m[13] = y;
    r.m[14] = z;
    return r;
}

Matrix4 Matrix4::Scale(float x, float y, float z)
{
    Matrix4 r;
    r.m[0] = x;
    r.m[5] = y;
    r.m[10] = z;
    return r;
}

// A positive angle turns +Y towards +Z: at a quarter turn c = 0 and s = 1, so row 1 becomes (0, 0,
// 1).
Matrix4 Matrix4::RotationX(float a)
{
    Matrix4 r;
    float c = std::cos(a), s = std::sin(a);
    r.m[5] = c;
    r.m[6] = s;
    r.m[9] = -s;
    r.m[10] = c;
    return r;
}

// A positive angle turns +Z towards +X. The minus sign therefore sits in row 0 here, while the X
// and Z rotations have it in the later of their two rows.
Matrix4 Matrix4::RotationY(float a)
{
    Matrix4 r;
    float c = std::cos(a), s = std::sin(a);
    r.m[0] = c;
    r.m[2] = -s;
    r.m[8] = s;
    r.m[10] = c;
    return r;
}

// A positive angle turns +X towards +Y: (1, 0, 0) becomes (c, s, 0).
Matrix4 Matrix4::RotationZ(float a)
{
    Matrix4 r;
    float c = std::cos(a), s = std::sin(a);
    r.m[0] = c;
    r.m[1] = s;
    r.m[4] = -s;
    r.m[5] = c;
    return r;
}

// Needs a unit quaternion, since nothing is normalised here; another length gives rows that are
// not a pure rotation. The signs match the axis builders: for a turn a about Z, z = sin(a/2) and w
// = cos(a/2), so m[1] = 2wz = sin(a), as in RotationZ.
Matrix4 Matrix4::FromQuaternion(const Quaternion& q)
{
    Matrix4 r;
    float x = q.x, y = q.y, z = q.z, w = q.w;
    r.m[0] = 1 - 2 * y * y - 2 * z * z;
    r.m[1] = 2 * x * y + 2 * w * z;
    r.m[2] = 2 * x * z - 2 * w * y;
    r.m[4] = 2 * x * y - 2 * w * z;
    r.m[5] = 1 - 2 * x * x - 2 * z * z;
    r.m[6] = 2 * y * z + 2 * w * x;
    r.m[8] = 2 * x * z + 2 * w * y;
    r.m[9] = 2 * y * z - 2 * w * x;
    r.m[10] = 1 - 2 * x * x - 2 * y * y;
    return r;
}

Matrix4 Matrix4::operator*(const Matrix4& o) const
{
    Matrix4 r = Zero();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k)
                s += m[i * 4 + k] * o.m[k * 4 + j];
            r.m[i * 4 + j] = s;
        }
    return r;
}

// Exact comparison without tolerance: matrices that differ by rounding are unequal, and one
// holding a NaN does not even equal itself.
bool Matrix4::operator==(const Matrix4& o) const
{
    for (int i = 0; i < 16; ++i)
        if (m[i] != o.m[i])
            return false;
    return true;
}

Matrix4 Matrix4::Transposed() const
{
    Matrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i * 4 + j] = m[j * 4 + i];
    return r;
}

Matrix4 Matrix4::Inverse(bool* ok) const
{
    // Cofactor method: inv receives the transposed cofactors (the adjugate), and dividing them by
    // the determinant gives the inverse.
    const float* a = m;
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];

    // Expands along the first row of the matrix, reusing the four cofactors already in the first
    // column of inv. Scale(2, 4, 5) has inv[0] = 20 and det = 40, so element 0 of the result is 20
    // / 40 = 0.5.
    float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    // Just an exact zero, an infinity or a NaN counts as singular. A tiny determinant passes and
    // gives very large elements.
    if (det == 0.0f || !std::isfinite(det))
    {
        if (ok)
            *ok = false;
        return Matrix4();
    }
    Matrix4 r;
    float d = 1.0f / det;
    for (int i = 0; i < 16; ++i)
        r.m[i] = inv[i] * d;
    if (ok)
        *ok = true;
    return r;
}

// The fourth column is not read and there is no division by w, so the result is complete for
// affine matrices but not for a perspective projection.
Vector3 Matrix4::TransformPoint(const Vector3& v) const
{
    return {v.x * m[0] + v.y * m[4] + v.z * m[8] + m[12], v.x * m[1] + v.y * m[5] + v.z * m[9] + m[13],
            v.x * m[2] + v.y * m[6] + v.z * m[10] + m[14]};
}

// Leaves out elements 12-14, so moving an object does not alter its directions. Scale still
// applies: a unit vector may come out with another length.
Vector3 Matrix4::TransformVector(const Vector3& v) const
{
    return {v.x * m[0] + v.y * m[4] + v.z * m[8], v.x * m[1] + v.y * m[5] + v.z * m[9],
            v.x * m[2] + v.y * m[6] + v.z * m[10]};
}

// r must be 0 to 3. Row 3 holds the translation, where an affine matrix needs w = 1; its other
// rows need w = 0.
void Matrix4::SetRow(int r, const Vector3& v, float w)
{
    m[r * 4] = v.x;
    m[r * 4 + 1] = v.y;
    m[r * 4 + 2] = v.z;
    m[r * 4 + 3] = w;
}
} // namespace Vantor
