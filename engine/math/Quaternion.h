#pragma once
#include <cmath>

namespace Vantor
{
struct Quaternion
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    Quaternion() = default;
    Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    float Dot(const Quaternion& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
    Quaternion operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
    Quaternion operator+(const Quaternion& o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
    Quaternion operator-() const { return {-x, -y, -z, -w}; }
    bool operator==(const Quaternion& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }

    // Unit length; a zero quaternion stays zero.
    Quaternion Normalised() const
    {
        float l = std::sqrt(Dot(*this));
        return l > 0.0f ? *this * (1.0f / l) : *this;
    }

    // Rotation of `radians` about a unit axis.
    static Quaternion FromAxisAngle(float ax, float ay, float az, float radians)
    {
        float s = std::sin(radians * 0.5f);
        return {ax * s, ay * s, az * s, std::cos(radians * 0.5f)};
    }

    // Spherical interpolation along the shorter arc; near-parallel inputs blend linearly.
    // The result is not normalised.
    static Quaternion Slerp(const Quaternion& a, Quaternion b, float f)
    {
        float d = a.Dot(b);
        if (d < 0.0f)
        {
            b = -b;
            d = -d;
        }
        if (1.0f - d > 0.0001f)
        {
            float theta = std::acos(d);
            float s = std::sin(theta);
            return a * (std::sin((1.0f - f) * theta) / s) + b * (std::sin(f * theta) / s);
        }
        return a * (1.0f - f) + b * f;
    }
};
} // namespace Vantor
