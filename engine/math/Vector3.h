/*
 * Three-component float vector with the arithmetic, products and length functions that geometry
 * code needs. Operators return new values except the compound assignments and Normalise, which
 * change the vector in place. Length and Normalised both build on Dot.
 */
#pragma once
#include <cmath>

namespace Vantor
{
struct Vector3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Vector3() = default;
    Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vector3 operator-() const { return {-x, -y, -z}; }
    Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    Vector3& operator+=(const Vector3& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    Vector3& operator-=(const Vector3& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    Vector3& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    // Exact per component, so rounding differences make vectors unequal.
    bool operator==(const Vector3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const Vector3& o) const { return !(*this == o); }

    float Dot(const Vector3& o) const { return x * o.x + y * o.y + z * o.z; }
    // Order matters: X cross Y gives +Z, Y cross X gives -Z. Parallel vectors give zero.
    Vector3 Cross(const Vector3& o) const
    {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    float Length() const { return std::sqrt(Dot(*this)); }
    // A zero vector stays zero.
    Vector3 Normalised() const
    {
        float l = Length();
        // The test avoids dividing by zero. (3, 4, 0) has length 5 and becomes (0.6, 0.8, 0).
        return l > 0.0f ? *this * (1.0f / l) : *this;
    }
    void Normalise() { *this = Normalised(); }
};

// Lets the scalar stand on the left, which a member operator cannot do.
inline Vector3 operator*(float s, const Vector3& v)
{
    return v * s;
}
} // namespace Vantor
