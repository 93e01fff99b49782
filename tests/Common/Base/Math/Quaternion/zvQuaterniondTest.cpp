/*
 * Checks double-precision quaternions, rotation matrices and transforms against closed formulas
 * and against each other. Euler angles serve as the usual way to build a rotation, so the first
 * test settles their argument order before the later ones rely on it. The remaining tests cover
 * blending, conversion to a matrix and back, and transforms multiplied by their inverse, which
 * must return a point to where it started.
 */
#include <Common/Base/Math/Matrix/zvMatrix3d.h>
#include <Common/Base/Math/Matrix/zvTransformd.h>
#include <Common/Base/Math/QTransform/zvQTransformd.h>
#include <Common/Base/Math/QsTransform/zvQsTransformd.h>
#include <Common/Base/Math/Quaternion/zvQuaterniond.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>

TEST(Quaterniond, EulerAnglesAndValidity)
{
    const double a = 0.9;
    const double s = std::sin(a / 2), c = std::cos(a / 2);
    zvQuaterniond q;
    // Turning one angle at a time shows the argument order: the first argument turns about y, the
    // second about z and the third about x. A quaternion stores half the angle, hence sin(a / 2)
    // and cos(a / 2).
    q.setFromEulerAngles(0.0, 0.0, a);
    EXPECT_TRUE(q.m_vec.allEqual<4>(zvVector4d(s, 0, 0, c), zvSimdDouble64(1e-15)));
    q.setFromEulerAngles(a, 0.0, 0.0);
    EXPECT_TRUE(q.m_vec.allEqual<4>(zvVector4d(0, s, 0, c), zvSimdDouble64(1e-15)));
    q.setFromEulerAngles(0.0, a, 0.0);
    EXPECT_TRUE(q.m_vec.allEqual<4>(zvVector4d(0, 0, s, c), zvSimdDouble64(1e-15)));

    zvQuaterniond qy, qz, qx, t, expect;
    qy.setFromEulerAngles(0.4, 0.0, 0.0);
    qz.setFromEulerAngles(0.0, -1.3, 0.0);
    qx.setFromEulerAngles(0.0, 0.0, 2.2);
    // The full product is qY * (qZ * qX), so the x rotation acts on a vector first and the y
    // rotation last.
    t.setMul(qz, qx);
    expect.setMul(qy, t);
    q.setFromEulerAngles(0.4, -1.3, 2.2);
    EXPECT_TRUE(q.m_vec.allEqual<4>(expect.m_vec, zvSimdDouble64(1e-15)));

    // The tolerance applies to the squared length: 1.0009 still passes and 1.0011 does not, so the
    // limit lies between them.
    zvQuaterniond n(0, 0, 0, std::sqrt(1.0009));
    EXPECT_TRUE(n.isNormalized());
    n.set(0, 0, 0, std::sqrt(1.0011));
    EXPECT_FALSE(n.isNormalized());

    zvTest::MessageCapture cap;
    q.setAxisAngle(zvVector4d(2, 0, 0), 1.0);
    EXPECT_TRUE(cap.hasId(0x34BD3B6E));
}

TEST(Quaterniond, SlerpSwitchesToLinearNearEqual)
{
    // Cosine 0.999: normalised linear blend of the two.
    const double ang = std::acos(0.999);
    zvQuaterniond a, b, r;
    a.setIdentity();
    b.set(std::sin(ang), 0, 0, std::cos(ang));
    r.setSlerp(a, b, zvSimdDouble64(0.5));
    // Length of the unnormalised midpoint, whose x is 0.5 * sin(ang) and whose w is 0.5 + 0.5 *
    // cos(ang). Dividing by it gives the expected unit quaternion.
    const double len = std::sqrt(0.25 * std::sin(ang) * std::sin(ang) + std::pow(0.5 + 0.5 * std::cos(ang), 2));
    EXPECT_NEAR(r.m_vec.getComponent<0>(), 0.5 * std::sin(ang) / len, 1e-7);
    EXPECT_NEAR(r.m_vec.getComponent<3>(), (0.5 + 0.5 * std::cos(ang)) / len, 1e-7);
    // A little further apart (0.9989) the blend is spherical: the two differ by far more than 1e-7.
    const double ang2 = std::acos(0.9989);
    b.set(std::sin(ang2), 0, 0, std::cos(ang2));
    // A quarter of the way is needed to tell the blends apart: at one half, a normalised linear
    // blend and a spherical one coincide by symmetry.
    r.setSlerp(a, b, zvSimdDouble64(0.25));
    EXPECT_NEAR(r.m_vec.getComponent<0>(), std::sin(0.25 * ang2), 1e-7);

    b.set(1, 0, 0, 0); // 180 degrees about x: a true slerp
    r.setSlerp(a, b, zvSimdDouble64(0.5));
    EXPECT_NEAR(r.m_vec.getComponent<0>(), std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(r.m_vec.getComponent<3>(), std::sqrt(0.5), 1e-6);
}

TEST(Quaterniond, RotationsAndTransforms)
{
    zvQuaterniond q;
    q.setFromEulerAngles(0.3, 0.2, 0.1);
    zvRotationd r;
    r.setFromQuaternion(q);
    EXPECT_TRUE(r.isOk());
    // invert works in place, so it runs on a copy and r stays available for the transpose. The
    // inverse of a rotation is its transpose.
    zvMatrix3d inv = r;
    ASSERT_EQ(inv.invert(zvSimdDouble64(1e-4)), ZV_SUCCESS);
    zvMatrix3d rt;
    rt.setTranspose(r);
    // The determinant's reciprocal is the single-precision estimate refined once.
    EXPECT_TRUE(inv.isApproximatelyEqual(rt, 1e-6));

    zvTransformd t, ti, id;
    t.set(q, zvVector4d(1, 2, 3));
    ti.setInverse(t);
    id.setMul(t, ti);
    zvVector4d p;
    id.transformPosition(zvVector4d(5, -6, 7), p);
    EXPECT_TRUE(p.allEqual<3>(zvVector4d(5, -6, 7), zvSimdDouble64(1e-12)));

    zvMatrix3d singular;
    singular.setZero();
    // A zero matrix has determinant zero, so invert must return failure.
    EXPECT_EQ(singular.invert(zvSimdDouble64(1e-12)), ZV_FAILURE);
}

TEST(Quaterniond, RotationRoundTripAndQTransform)
{
    for (const double a : {0.2, 2.0, 3.1})
    {
        zvQuaterniond q, back;
        q.setFromEulerAngles(a, -0.5 * a, 0.25);
        zvRotationd r;
        r.setFromQuaternion(q);
        back.setFromRotation(r);
        // q and -q are the same rotation and the matrix does not record which one it came from.
        // The sign is aligned before the components are compared.
        if (back.m_vec.dot<4>(q.m_vec).isLessZero())
            back.m_vec.setNeg<4>(back.m_vec);
        EXPECT_TRUE(back.m_vec.allEqual<4>(q.m_vec, zvSimdDouble64(1e-6))) << a;

        zvVector4d v(1, -2, 3), viaQ, viaR;
        q.rotateDirection(v, viaQ);
        r.multiplyVector(v, viaR);
        EXPECT_TRUE(viaQ.allEqual<3>(viaR, zvSimdDouble64(1e-12))) << a;
    }

    zvQuaterniond q;
    q.setFromEulerAngles(0.7, 0.1, -0.3);
    zvQTransformd t(q, zvVector4d(4, 5, 6)), ti, id;
    EXPECT_TRUE(t.isOk());
    ti.setInverse(t);
    // The inverse stands on the left here, while the zvTransformd test puts it on the right.
    id.setMul(ti, t);
    zvVector4d p;
    id.transformPosition(zvVector4d(1, 2, 3), p);
    EXPECT_TRUE(p.allEqual<3>(zvVector4d(1, 2, 3), zvSimdDouble64(1e-12)));

    zvQsTransformd qs;
    qs.setIdentity();
    // With identity rotation and translation only the scale acts, so (1, 1, 1) must become exactly
    // (2, 3, 4).
    qs.m_scale.set(2, 3, 4, 1);
    qs.transformPosition(zvVector4d(1, 1, 1), p);
    EXPECT_TRUE(p.allExactlyEqual<3>(zvVector4d(2, 3, 4)));
}
