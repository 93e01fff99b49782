#include <Common/Base/Math/Vector/zvVector4d.h>
#include <Common/Base/Math/zvMathd.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

TEST(Vector4d, LayoutConstantsAndArithmetic)
{
    EXPECT_EQ(std::bit_cast<zvUint64>(zvVector4d::getConstant<ZV_QUADREAL_EPS>().getComponent<0>()),
              0x3CB0000000000000ull);
    EXPECT_EQ(zvVector4d::getConstant<ZV_QUADREAL_EPS_SQRD>().getComponent<3>(), std::ldexp(1.0, -104));
    EXPECT_EQ(std::bit_cast<zvUint64>(zvSimdDouble64::getConstant<ZV_QUADREAL_MAX>().getReal()), 0x7FEFFCD7672F2096ull);
    EXPECT_EQ(std::bit_cast<zvUint64>(zvSimdDouble64::getConstant<ZV_QUADREAL_ROOT_MAX>().getReal()),
              0x5F22087C1AEB65DCull);
    EXPECT_EQ(zvVector4d::getConstant<ZV_QUADREAL_PI>().getComponent<2>(), M_PI);
    initVectorConstantsDouble();

    const zvVector4d a(1, 2, 3, 4), b(5, 6, 7, 8);
    EXPECT_EQ(a.dot<4>(b).getReal(), 70.0);
    EXPECT_EQ(a.dot<3>(b).getReal(), 38.0);
    zvVector4d c;
    c.setCross(a, b);
    EXPECT_TRUE(c.allExactlyEqual<3>(zvVector4d(-4, 8, -4)));
    c.setNeg<3>(a);
    EXPECT_TRUE(c.allExactlyEqual<4>(zvVector4d(-1, -2, -3, 4)));
    EXPECT_EQ(a.less(b).getMask(), 15);
    EXPECT_EQ(zvVector4d(1, 9, 1, 9).less(zvVector4d(5, 5, 5, 5)).getMask(), 1 + 4);

    alignas(32) double out[8];
    zvTest::MessageCapture cap;
    a.store<4, ZV_IO_VECTOR_ALIGNED>(out + 2); // 16-byte but not 32-byte aligned
    EXPECT_TRUE(cap.hasId(0x64211C2F));
    EXPECT_EQ(out[5], 4.0);
}

TEST(Vector4d, FastNormalisationCarriesSinglePrecision)
{
    zvVector4d v(3, 4, 0, 0);
    v.normalize<3>();
    const double err = std::fabs(v.length<3>().getReal() - 1.0);
    EXPECT_LT(err, 1e-6);
    EXPECT_GT(err, 1e-15); // refined in float, not in double

    zvVector4d z;
    z.setZero();
    EXPECT_EQ(z.normalizeWithLength<3>().getReal(), 0.0);
    EXPECT_TRUE(z.allExactlyEqual<4>(zvVector4d(0, 0, 0, 0)));
}

TEST(Vector4d, DoubleSineCosineAndArcSine)
{
    for (double x = -10.0; x <= 10.0; x += 0.173)
    {
        zvSimdDouble64 s, c;
        zvMath::sinCos(zvSimdDouble64(x), s, c);
        EXPECT_NEAR(s.getReal(), std::sin(x), 1e-15) << x;
        EXPECT_NEAR(c.getReal(), std::cos(x), 1e-15) << x;
    }
    for (double x = -1.0; x <= 1.0; x += 0.0625)
    {
        EXPECT_NEAR(zvMath::asin(zvSimdDouble64(x)).getReal(), std::asin(x), 1e-15) << x;
        EXPECT_NEAR(zvMath::acos(zvSimdDouble64(x)).getReal(), std::acos(x), 1e-15) << x;
    }
}

TEST(Vector4d, DivisionRootsAndSelection)
{
    const zvVector4d a(1, 4, 9, -1), z(2, 0, 3, 4);
    zvVector4d r;
    r.setDiv(a, z);
    EXPECT_TRUE(r.allExactlyEqual<4>(zvVector4d(0.5, 0, 3, -0.25)));
    r.setSqrt(a);
    EXPECT_TRUE(r.allExactlyEqual<4>(zvVector4d(1, 2, 3, 0)));
    r.setReciprocal(z);
    EXPECT_TRUE(r.allEqual<4>(zvVector4d(0.5, 0, 1.0 / 3, 0.25), zvSimdDouble64(1e-7)));
    EXPECT_EQ(r.getComponent<1>(), 0.0);
    r.setSelect(a.greater(z), a, z);
    EXPECT_TRUE(r.allExactlyEqual<4>(zvVector4d(2, 4, 9, 4)));
}
