/*
 * Checks the matrix, quaternion and vector arithmetic against results worked out by hand or
 * reached by a second route. Rounded results are compared within a small absolute tolerance, and
 * exact equality is kept for values that no rounding should touch.
 */
#include "engine/math/Matrix4.h"

#include <cmath>
#include <gtest/gtest.h>

using Vantor::Matrix4;
using Vantor::Quaternion;
using Vantor::Vector3;

namespace
{
void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}
} // namespace

TEST(Matrix4, ProductAppliesLeftFirstAndTranslationInRow3)
{
    Matrix4 t = Matrix4::Translation(1, 2, 3);
    EXPECT_EQ(t[12], 1);
    EXPECT_EQ(t[13], 2);
    EXPECT_EQ(t[14], 3);
    // Points are row vectors: (1,0,0) turns to (0,1,0), then moves to (1,3,3); in the other order
    // it moves to (2,2,3), then turns to (-2,2,3).
    Matrix4 r = Matrix4::RotationZ(static_cast<float>(M_PI / 2));
    // Rotate first, then translate.
    ExpectNear((r * t).TransformPoint({1, 0, 0}), {1, 3, 3});
    // Translate first, then rotate.
    ExpectNear((t * r).TransformPoint({1, 0, 0}), {-2, 2, 3});
}

TEST(Matrix4, InverseAndTranspose)
{
    Matrix4 m = Matrix4::RotationY(0.7f) * Matrix4::Scale(2, 3, 4) * Matrix4::Translation(5, -1, 2);
    Matrix4 p = m * m.Inverse();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(p[i], Matrix4::Identity()[i], 1e-5f) << i;
    // Starts true, so the check passes only if Inverse itself reports that a zero matrix, with
    // determinant 0, cannot be inverted.
    bool ok = true;
    Matrix4::Zero().Inverse(&ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(m.Transposed().Transposed(), m);
}

TEST(Quaternion, MatrixAndSlerp)
{
    Quaternion q = Quaternion::FromAxisAngle(0, 1, 0, static_cast<float>(M_PI / 2));
    Matrix4 a = Matrix4::FromQuaternion(q);
    Matrix4 b = Matrix4::RotationY(static_cast<float>(M_PI / 2));
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a[i], b[i], 1e-6f) << i;

    Quaternion id;
    Quaternion half = Quaternion::Slerp(id, q, 0.5f);
    // Halfway through a 90 degree turn is 45 degrees, so y is sin 22.5°, about 0.383.
    Quaternion expect = Quaternion::FromAxisAngle(0, 1, 0, static_cast<float>(M_PI / 4));
    EXPECT_NEAR(half.y, expect.y, 1e-5f);
    EXPECT_NEAR(half.w, expect.w, 1e-5f);
    // Opposite hemispheres take the short way.
    Quaternion neg = Quaternion::Slerp(id, -q, 0.5f);
    // q and -q are the same rotation, so either sign of the result is accepted.
    EXPECT_NEAR(std::fabs(neg.y), expect.y, 1e-5f);
    // Nearly equal inputs blend linearly without dividing by sin 0.
    Quaternion same = Quaternion::Slerp(id, id, 0.3f);
    EXPECT_EQ(same, id);
}

TEST(Vector3, Basics)
{
    Vector3 x{1, 0, 0}, y{0, 1, 0};
    ExpectNear(x.Cross(y), {0, 0, 1});
    EXPECT_FLOAT_EQ(Vector3(3, 4, 0).Length(), 5);
    // A zero vector has no direction and must come back as zero, not NaN.
    ExpectNear(Vector3(0, 0, 0).Normalised(), {0, 0, 0});
    ExpectNear(Vector3(0, 3, 4).Normalised(), {0, 0.6f, 0.8f});
}
