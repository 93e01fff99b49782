/*
 * Checks how single-precision quaternions are built from three Euler angles, first one axis at a
 * time against half-angle sines and cosines, then all three at once against an explicit product.
 * The arguments are the angles about y, z and x, in that order.
 */
#include <Common/Base/Math/Quaternion/zvQuaternionf.h>

#include <Common/Base/Math/zvMathTestUtil.h>

#include <gtest/gtest.h>

#include <cmath>

using zvMathTest::near4;

TEST(QuaternionEuler, SingleAxesAndComposition)
{
    zvQuaternionf q;
    q.setFromEulerAngles(0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(near4(q.m_vec, 0, 0, 0, 1, 0));

    const float a = 0.7f;
    const float s = std::sin(a / 2), c = std::cos(a / 2);
    q.setFromEulerAngles(0.0f, 0.0f, a);
    EXPECT_TRUE(near4(q.m_vec, s, 0, 0, c, 1e-6f)); // about x
    q.setFromEulerAngles(a, 0.0f, 0.0f);
    EXPECT_TRUE(near4(q.m_vec, 0, s, 0, c, 1e-6f)); // about y
    q.setFromEulerAngles(0.0f, a, 0.0f);
    EXPECT_TRUE(near4(q.m_vec, 0, 0, s, c, 1e-6f)); // about z
    q.setFromEulerAngles(float(M_PI / 2), 0.0f, 0.0f);
    EXPECT_TRUE(near4(q.m_vec, 0, std::sin(float(M_PI / 4)), 0, std::cos(float(M_PI / 4)), 1e-6f));

    // qY(a1) * qZ(a2) * qX(a3).
    const float a1 = 0.3f, a2 = -1.1f, a3 = 2.0f;
    zvQuaternionf qy, qz, qx, t, expect;
    qy.setFromEulerAngles(a1, 0.0f, 0.0f);
    qz.setFromEulerAngles(0.0f, a2, 0.0f);
    qx.setFromEulerAngles(0.0f, 0.0f, a3);
    t.setMul(qz, qx);
    expect.setMul(qy, t);
    q.setFromEulerAngles(a1, a2, a3);
    EXPECT_TRUE(q.m_vec.allEqual<4>(expect.m_vec, zvSimdReal(1e-6f)));

    zvQuaternionf viaSimd;
    // The overload that takes SIMD scalars must give bit-for-bit the same quaternion as the one
    // that takes plain floats.
    viaSimd.setFromEulerAngles(zvSimdReal(a1), zvSimdReal(a2), zvSimdReal(a3));
    EXPECT_TRUE(viaSimd.m_vec.allExactlyEqual<4>(q.m_vec));
}
