/*
 * Holds the double vector to three references: its float twin, the same formulas written out in
 * plain double, and values worked out by hand. Helpers compare lanes by bit pattern, so the sign
 * of zero counts while any NaN matches any other. Fast accuracy modes are expected to give results
 * refined in float, and several checks fail if these become more exact; full modes must hit the
 * double result itself. Misuse, such as a bad index or a misaligned pointer, is observed through a
 * message capture while the operation carries on.
 */
#include <Common/Base/Math/Vector/zvVector4d.h>
#include <Common/Base/Math/zvMathd.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

TEST(Vector4d, LayoutConstantsAndArithmetic)
{
    // The bit pattern is that of 2^-52. Comparing bits pins the constant exactly, without relying
    // on how a decimal literal is rounded.
    EXPECT_EQ(std::bit_cast<zvUint64>(zvVector4d::getConstant<ZV_QUADREAL_EPS>().getComponent<0>()),
              0x3CB0000000000000ull);
    EXPECT_EQ(zvVector4d::getConstant<ZV_QUADREAL_EPS_SQRD>().getComponent<3>(), std::ldexp(1.0, -104));
    // This pattern lies slightly below the largest finite double, 0x7FEFFFFFFFFFFFFF, so the
    // constant must not be taken for that limit.
    EXPECT_EQ(std::bit_cast<zvUint64>(zvSimdDouble64::getConstant<ZV_QUADREAL_MAX>().getReal()), 0x7FEFFCD7672F2096ull);
    EXPECT_EQ(std::bit_cast<zvUint64>(zvSimdDouble64::getConstant<ZV_QUADREAL_ROOT_MAX>().getReal()),
              0x5F22087C1AEB65DCull);
    EXPECT_EQ(zvVector4d::getConstant<ZV_QUADREAL_PI>().getComponent<2>(), M_PI);
    initVectorConstantsDouble();

    const zvVector4d a(1, 2, 3, 4), b(5, 6, 7, 8);
    // 5 + 12 + 21 + 32 = 70; the three-lane form leaves out the last product and gives 38.
    EXPECT_EQ(a.dot<4>(b).getReal(), 70.0);
    EXPECT_EQ(a.dot<3>(b).getReal(), 38.0);
    zvVector4d c;
    c.setCross(a, b);
    EXPECT_TRUE(c.allExactlyEqual<3>(zvVector4d(-4, 8, -4)));
    // Only x, y and z change sign; w keeps its 4.
    c.setNeg<3>(a);
    EXPECT_TRUE(c.allExactlyEqual<4>(zvVector4d(-1, -2, -3, 4)));
    EXPECT_EQ(a.less(b).getMask(), 15);
    // x and z are true, which are bits 1 and 4. The alternating values would show a swap of lanes
    // within a half.
    EXPECT_EQ(zvVector4d(1, 9, 1, 9).less(zvVector4d(5, 5, 5, 5)).getMask(), 1 + 4);

    alignas(32) double out[8];
    zvTest::MessageCapture cap;
    a.store<4, ZV_IO_VECTOR_ALIGNED>(out + 2); // 16-byte but not 32-byte aligned
    EXPECT_TRUE(cap.hasId(0x64211C2F));
    // The report does not stop the store: out[5] is the w lane of a write that began at out + 2.
    EXPECT_EQ(out[5], 4.0);
}

TEST(Vector4d, FastNormalisationCarriesSinglePrecision)
{
    zvVector4d v(3, 4, 0, 0);
    v.normalize<3>();
    // The length is measured in full accuracy, so the error seen here comes from normalize and not
    // from the measurement.
    const double err = std::fabs(v.length<3, ZV_ACCURACY_FULL>().getReal() - 1.0);
    EXPECT_LT(err, 1e-6);
    EXPECT_GT(err, 1e-15); // refined in float, not in double

    zvVector4d z;
    z.setZero();
    // The length of a zero vector comes back as 0 and the vector stays zero instead of turning
    // into NaN.
    EXPECT_EQ(z.normalizeWithLength<3>().getReal(), 0.0);
    EXPECT_TRUE(z.allExactlyEqual<4>(zvVector4d(0, 0, 0, 0)));
}

TEST(Vector4d, DoubleSineCosineAndArcSine)
{
    // The range covers a little over three periods, so the reduction of the angle is exercised on
    // both sides of zero.
    for (double x = -10.0; x <= 10.0; x += 0.173)
    {
        zvSimdDouble64 s, c;
        zvMath::sinCos(zvSimdDouble64(x), s, c);
        EXPECT_NEAR(s.getReal(), std::sin(x), 1e-15) << x;
        EXPECT_NEAR(c.getReal(), std::cos(x), 1e-15) << x;
    }
    // The step is 2^-4, so x is exact on every pass and the loop really reaches -1, 0 and 1, the
    // ends of the domain included.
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
    // Lane by lane this is 1/2, 4/0, 9/3 and -1/4; the zero rule turns the second into 0 and
    // leaves the others alone.
    r.setDiv<ZV_ACCURACY_FULL, ZV_DIV_RESULT_ZERO>(a, z);
    EXPECT_TRUE(r.allExactlyEqual<4>(zvVector4d(0.5, 0, 3, -0.25)));
    r.setSqrt<ZV_ACCURACY_FULL, ZV_SQRT_RESULT_ZERO>(a);
    EXPECT_TRUE(r.allExactlyEqual<4>(zvVector4d(1, 2, 3, 0)));
    r.setReciprocal(z);
    // The default reciprocal is the fast one, hence the tolerance. The zero lane is checked again
    // for equality below, since a tiny non-zero value would pass here.
    EXPECT_TRUE(r.allEqual<4>(zvVector4d(0.5, 0, 1.0 / 3, 0.25), zvSimdDouble64(1e-7)));
    EXPECT_EQ(r.getComponent<1>(), 0.0);
    // a > z holds in y and z, so these come from a and the others from z: 2, 4, 9, 4.
    r.setSelect(a.greater(z), a, z);
    EXPECT_TRUE(r.allExactlyEqual<4>(zvVector4d(2, 4, 9, 4)));
}

// ---------------------------------------------------------------------------
// Lane operations against the single-precision twin. The inputs are exact
// in float, so every operation whose result is exact must agree bit for bit.

#include <Common/Base/Math/Vector/zvVector4f.h>

#include <cstring>
#include <limits>
#include <random>

namespace
{
    // Every float value has an exact double equivalent, so widening adds no error to a comparison.
    zvVector4d widen(const zvVector4f& f)
    {
        zvVector4d d;
        d.set(f);
        return d;
    }

    // Plain == would not do: it calls -0.0 and 0.0 equal and a NaN unequal to itself. Here the two
    // zeros differ and two NaNs match whatever their payload.
    bool sameBits(double a, double b)
    {
        return (std::isnan(a) && std::isnan(b)) || std::bit_cast<zvUint64>(a) == std::bit_cast<zvUint64>(b);
    }

    /// Every lane of d is the widened lane of f (NaN matches NaN, zero signs count).
    ::testing::AssertionResult sameAsFloat(const zvVector4d& d, const zvVector4f& f, int n = 4)
    {
        for (int i = 0; i < n; i++)
        {
            const double a = d.getComponent(i), b = double(f.getComponent(i));
            if (!sameBits(a, b))
                return ::testing::AssertionFailure() << "lane " << i << ": " << a << " expected " << b;
        }
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult lanesAre(const zvVector4d& d, double x, double y, double z, double w)
    {
        const double e[4] = {x, y, z, w};
        for (int i = 0; i < 4; i++)
            if (!sameBits(d.getComponent(i), e[i]))
                return ::testing::AssertionFailure()
                       << "lane " << i << ": " << d.getComponent(i) << " expected " << e[i];
        return ::testing::AssertionSuccess();
    }

    const float kNan = std::numeric_limits<float>::quiet_NaN();

    // The operands are stored as float and widened later, so both classes start from the same
    // numbers.
    struct LaneRow
    {
        float a[4];
        float b[4];
    };
    // The rows bring ordinary values, mixed signs with signed zeros, ties for the maximum, ties
    // for the minimum, magnitudes around 2^23 where float runs out of fraction bits, and NaN on
    // either side. 8388607.5 is 2^23 - 0.5 and still exact in float.
    const LaneRow kLaneRows[] = {
        {{1, 2, 3, 4}, {5, 6, 7, 8}},
        {{-2.5f, 0.5f, -0.0f, 7}, {0.0f, -0.5f, 3, -7}},
        {{2, 5, 5, 9}, {2, -5, 5, -9}},
        {{3, 1, 1, 1}, {1, 1, 3, 1}},
        {{-1e6f, 1e-3f, 8388607.5f, -8388609.0f}, {0.25f, -1e6f, 1, 2}},
        {{kNan, 1, -1, 0}, {1, kNan, 0, -0.0f}},
    };
} // namespace

// Runs each operation once per class on the same operands and compares the lanes, so a new
// operation belongs here if its result is exact for these rows.
TEST(Vector4d, LaneOperationsMatchTheFloatTwin)
{
    for (const LaneRow& row : kLaneRows)
    {
        SCOPED_TRACE(::testing::Message() << row.a[0] << " " << row.a[1] << " " << row.a[2] << " " << row.a[3]);
        const zvVector4f af(row.a[0], row.a[1], row.a[2], row.a[3]), bf(row.b[0], row.b[1], row.b[2], row.b[3]);
        const zvVector4d a = widen(af), b = widen(bf);
        zvVector4f rf;
        zvVector4d rd;

        rf.setFloor(af);
        rd.setFloor(a);
        EXPECT_TRUE(sameAsFloat(rd, rf)) << "setFloor";
        rf.setAbs(af);
        rd.setAbs(a);
        EXPECT_TRUE(sameAsFloat(rd, rf)) << "setAbs";
        rf.setMin(af, bf);
        rd.setMin(a, b);
        EXPECT_TRUE(sameAsFloat(rd, rf)) << "setMin";
        rf.setMax(af, bf);
        rd.setMax(a, b);
        EXPECT_TRUE(sameAsFloat(rd, rf)) << "setMax";
        // In the first row the lower bounds 5 to 8 exceed the upper bound 4, so the order in which
        // the two limits are applied shows, and it must agree between the classes.
        rf.setClamped(af, bf, zvVector4f(4, 4, 4, 4));
        rd.setClamped(a, b, zvVector4d(4, 4, 4, 4));
        EXPECT_TRUE(sameAsFloat(rd, rf)) << "setClamped";
        rf.setFlipSign(af, bf);
        rd.setFlipSign(a, b);
        EXPECT_TRUE(sameAsFloat(rd, rf)) << "setFlipSign(vector)";
        // One scalar decides for all four lanes: in the second row the y of b is -0.5, so every
        // lane of a changes sign.
        rf.setFlipSign(af, bf.getY());
        rd.setFlipSign(a, b.getY());
        EXPECT_TRUE(sameAsFloat(rd, rf)) << "setFlipSign(scalar)";
        rf.setFlipSign(af, af.less(bf));
        rd.setFlipSign(a, a.less(b));
        EXPECT_TRUE(sameAsFloat(rd, rf)) << "setFlipSign(comparison)";
        rf.setSelect(af.lessEqual(bf), af, bf);
        rd.setSelect(a.lessEqual(b), a, b);
        EXPECT_TRUE(sameAsFloat(rd, rf)) << "setSelect";
        rf.setSelect<zvVector4ComparisonMask::MASK_XZ>(af, bf);
        rd.setSelect<zvVector4ComparisonMask::MASK_XZ>(a, b);
        EXPECT_TRUE(sameAsFloat(rd, rf)) << "setSelect<XZ>";
        // The zeroing operations work in place, so both targets are loaded afresh before each of
        // them.
        rf = af;
        rd = a;
        rf.zeroIfFalse(af.greater(bf));
        rd.zeroIfFalse(a.greater(b));
        EXPECT_TRUE(sameAsFloat(rd, rf)) << "zeroIfFalse";
        rf = af;
        rd = a;
        rf.zeroIfTrue(af.greater(bf));
        rd.zeroIfTrue(a.greater(b));
        EXPECT_TRUE(sameAsFloat(rd, rf)) << "zeroIfTrue";
        rf.setXYZ_W(af, bf.getX());
        rd.setXYZ_W(a, b.getX());
        EXPECT_TRUE(sameAsFloat(rd, rf)) << "setXYZ_W(scalar)";
        // Starting from b makes the untouched lane visible: after setXYZ, w must still be that of
        // b.
        rf = bf;
        rd = b;
        rf.setXYZ(af);
        rd.setXYZ(a);
        EXPECT_TRUE(sameAsFloat(rd, rf)) << "setXYZ";

        EXPECT_TRUE(sameBits(a.horizontalMax<3>().getReal(), af.horizontalMax<3>().getReal()));
        EXPECT_TRUE(sameBits(a.horizontalMax<4>().getReal(), af.horizontalMax<4>().getReal()));
        EXPECT_TRUE(sameBits(a.horizontalMin<2>().getReal(), af.horizontalMin<2>().getReal()));
        EXPECT_TRUE(sameBits(a.horizontalMin<4>().getReal(), af.horizontalMin<4>().getReal()));

        // Masks of every comparison, lane layout included.
        EXPECT_EQ(a.less(b).getMask(), af.less(bf).getMask());
        EXPECT_EQ(a.lessEqual(b).getMask(), af.lessEqual(bf).getMask());
        EXPECT_EQ(a.greater(b).getMask(), af.greater(bf).getMask());
        EXPECT_EQ(a.greaterEqual(b).getMask(), af.greaterEqual(bf).getMask());
        EXPECT_EQ(a.equal(b).getMask(), af.equal(bf).getMask());
        EXPECT_EQ(a.notEqual(b).getMask(), af.notEqual(bf).getMask());
        EXPECT_EQ(a.lessZero().getMask(), af.lessZero().getMask());
        EXPECT_EQ(a.lessEqualZero().getMask(), af.lessEqualZero().getMask());
        EXPECT_EQ(a.greaterZero().getMask(), af.greaterZero().getMask());
        EXPECT_EQ(a.greaterEqualZero().getMask(), af.greaterEqualZero().getMask());
        EXPECT_EQ(a.equalZero().getMask(), af.equalZero().getMask());
        EXPECT_EQ(a.notEqualZero().getMask(), af.notEqualZero().getMask());
        // Unlike lessZero, this looks at the sign bit alone, so the -0.0 in the second row counts
        // as set.
        EXPECT_EQ(a.signBitSet().getMask(), af.signBitSet().getMask());
        EXPECT_EQ(a.isNan().getMask(), af.isNan().getMask());

        EXPECT_EQ(a.isOk<4>(), af.isOk<4>());
        // The limits sit on borders of the rows: |-2.5| equals 2.5, the lanes of the first row
        // differ by exactly 4, and its z is exactly 3. A strict comparison in place of an
        // inclusive one in just one class would show up.
        EXPECT_EQ(a.allEqualZero<3>(zvSimdDouble64(2.5)), af.allEqualZero<3>(zvSimdReal(2.5f)));
        EXPECT_EQ(a.allEqual<4>(b, zvSimdDouble64(4.0)), af.allEqual<4>(bf, zvSimdReal(4.0f)));
        EXPECT_EQ(a.allLessEqual3(zvSimdDouble64(3.0)), af.allLessEqual3(zvSimdReal(3.0f)));
        EXPECT_EQ(a.allLess<2>(b), af.allLess<2>(bf));

        // Rows with NaN are left out because an extreme value that is NaN matches no lane, and the
        // index search reports that as inconsistent.
        if (af.isOk<4>())
        {
            EXPECT_EQ(a.getIndexOfMaxComponent<3>(), af.getIndexOfMaxComponent<3>());
            EXPECT_EQ(a.getIndexOfMaxComponent<4>(), af.getIndexOfMaxComponent<4>());
            EXPECT_EQ(a.getIndexOfMaxAbsComponent<3>(), af.getIndexOfMaxAbsComponent<3>());
            EXPECT_EQ(a.getIndexOfMinComponent<4>(), af.getIndexOfMinComponent<4>());
            EXPECT_EQ(a.getIndexOfMinComponent<3>(), af.getIndexOfMinComponent<3>());
        }
    }
    // The ties of the index searches.
    EXPECT_EQ(zvVector4d(2, 5, 5, 9).getIndexOfMaxComponent<3>(), 2);
    // Ties go to the lowest index for the minimum but to the highest for the maximum: here 1 and
    // not 3, above 2 and not 1. For absolute values -7 and 7 tie and index 2 wins.
    EXPECT_EQ(zvVector4d(3, 1, 1, 1).getIndexOfMinComponent<4>(), 1);
    EXPECT_EQ(zvVector4d(-7, 5, 7, 0).getIndexOfMaxAbsComponent<3>(), 2);
}

TEST(Vector4d, ProductsAndReductionsMatchAScalarReference)
{
    // A fixed seed gives the same engine sequence on every run, so a failure can be repeated.
    std::mt19937 rng(20261219);
    std::uniform_real_distribution<double> u(-100.0, 100.0);
    for (int iter = 0; iter < 200; iter++)
    {
        double a[4], b[4];
        for (int i = 0; i < 4; i++)
        {
            a[i] = u(rng);
            b[i] = u(rng);
        }
        const zvVector4d va(a[0], a[1], a[2], a[3]), vb(b[0], b[1], b[2], b[3]);
        zvVector4d c;
        c.setCross(va, vb);
        // Equality works because the expected terms follow the same order of operations as the
        // lanes; fusing a multiply with an add would round differently. The last lane is a product
        // minus itself, which is +0 for these finite values.
        EXPECT_TRUE(lanesAre(c, a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0],
                             a[3] * b[3] - a[3] * b[3]));
        EXPECT_EQ(va.dot<1>(vb).getReal(), a[0] * b[0]);
        // Floating-point addition is not associative, so the brackets are part of the expectation:
        // x and y are added first, then z.
        EXPECT_EQ(va.dot<3>(vb).getReal(), (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]);
        // The w of the second vector is taken as 1, so a[3] is added without a multiplication.
        EXPECT_EQ(va.dot4xyz1(vb).getReal(), ((a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]) + a[3]);
        EXPECT_EQ(va.horizontalAdd<3>().getReal(), (a[0] + a[1]) + a[2]);
        EXPECT_EQ(va.horizontalMax<3>().getReal(), std::max(std::max(a[0], a[1]), a[2]));
        EXPECT_EQ(va.horizontalMin<4>().getReal(), std::min(std::min(a[0], a[1]), std::min(a[2], a[3])));
        const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
        const double d2 = (dx * dx + dy * dy) + dz * dz;
        EXPECT_EQ(va.distanceToSquared(vb).getReal(), d2);
        // A full-accuracy root is correctly rounded and has to equal std::sqrt; the fast one below
        // gets a tolerance that grows with the distance.
        EXPECT_EQ((va.distanceTo<ZV_ACCURACY_FULL, ZV_SQRT_RESULT_ZERO>(vb).getReal()), std::sqrt(d2));
        EXPECT_NEAR(va.distanceTo(vb).getReal(), std::sqrt(d2), 1e-6 * std::sqrt(d2));
        zvVector4d s;
        s.setAddMul(va, vb, va);
        EXPECT_TRUE(lanesAre(s, a[0] + b[0] * a[0], a[1] + b[1] * a[1], a[2] + b[2] * a[2], a[3] + b[3] * a[3]));
        // With a scalar factor, the z of vb multiplies all four lanes.
        s.setSubMul(va, vb, vb.getZ());
        EXPECT_TRUE(lanesAre(s, a[0] - b[0] * b[2], a[1] - b[1] * b[2], a[2] - b[2] * b[2], a[3] - b[3] * b[2]));
        // Double floor: exact for every magnitude, where a float-sized shift constant would round nothing.
        const double big = a[0] * 1e12;
        zvVector4d f;
        // big stays within 1e14 in magnitude, where doubles are at most 1/64 apart, so the added
        // half and quarter are not lost.
        f.setFloor(zvVector4d(a[0], big, big + 0.5, -big - 0.25));
        EXPECT_TRUE(lanesAre(f, std::floor(a[0]), std::floor(big), std::floor(big + 0.5), std::floor(-big - 0.25)));
    }
    zvVector4d f;
    // The last value is 2^52 + 1. From 2^52 upwards a double has no fraction bits, so it must come
    // back unchanged.
    f.setFloor(zvVector4d(2.5, -0.5, -2.5, 4503599627370497.0));
    EXPECT_TRUE(lanesAre(f, 2, -1, -3, 4503599627370497.0));
    // -4503599627370495.5 is -(2^52 - 0.5), next to the point where fractions end, and goes down
    // to -2^52. The tiny negative value must give -1, and the value just under 1 must give 0
    // although rounding to nearest would give 1.
    f.setFloor(zvVector4d(-4503599627370495.5, 1e300, -1e-300, 0.9999999999999999));
    EXPECT_TRUE(lanesAre(f, -4503599627370496.0, 1e300, -1.0, 0.0));
    zvVector4d finite;
    // 1e200 squared overflows to infinity, and subtracting the two infinite products gives NaN in
    // w alone.
    finite.setCross(zvVector4d(1, 2, 3, 1e200), zvVector4d(4, 5, 6, 1e200));
    EXPECT_TRUE(std::isnan(finite.getComponent<3>())); // w follows the single-precision rule: inf - inf
}

namespace
{
    // Lanes exact in float: 4, 0, -4, 3.
    const zvVector4f kModeInF(4.0f, 0.0f, -4.0f, 3.0f);

    // The accuracy mode decides whether results are compared with the float twin or for equality
    // in double; the zero rule decides what lane 1 must hold. Both are template arguments, so each
    // combination is compiled as its own code.
    template <zvMathAccuracyMode A, zvMathDivByZeroMode D> void checkReciprocalAndDivide()
    {
        SCOPED_TRACE(::testing::Message() << "accuracy " << int(A) << " zero rule " << int(D));
        const zvVector4d in = widen(kModeInF);
        zvVector4d r;
        r.setReciprocal<A, D>(in);
        // Lane 1 divides -2 by 0, so the sign of the numerator can be seen in the result. Lane 2
        // is 3 / -4 = -0.75 and lane 3 is 1/3.
        const zvVector4d num(1, -2, 3, 1);
        zvVector4d q;
        q.setDiv<A, D>(num, in);
        if constexpr (A == ZV_ACCURACY_FAST)
        {
            // The estimate is refined in float: the double result is the widened float result.
            zvVector4f rf;
            rf.setReciprocal<A, D>(kModeInF);
            // Lane 1 is the zero lane, whose MAX differs between the two tables.
            zvVector4d rNoZero = r;
            // Blanking is done on a copy, because r must keep its own zero lane for the checks of
            // the zero rule below.
            rNoZero.setComponent<1>(0.0);
            rf.setComponent<1>(0.0f);
            EXPECT_TRUE(sameAsFloat(rNoZero, rf));
            // Together with the next check this bounds the error from both sides: close to 1/3,
            // yet not the double result.
            EXPECT_NE(r.getComponent<3>(), 1.0 / 3.0);
            EXPECT_NEAR(r.getComponent<3>(), 1.0 / 3.0, 1e-7);
            EXPECT_NEAR(q.getComponent<2>(), -0.75, 1e-7);
        }
        else
        {
            EXPECT_EQ(r.getComponent<0>(), 0.25);
            EXPECT_EQ(r.getComponent<3>(), 1.0 / 3.0);
            EXPECT_EQ(q.getComponent<3>(), 1.0 / 3.0);
            EXPECT_EQ(q.getComponent<2>(), -0.75);
        }
        // The limit comes from the scalar class, so the vector results must use the same value as
        // its table.
        const double max = zvSimdDouble64::getConstant<ZV_QUADREAL_MAX>().getReal();
        if constexpr (D == ZV_DIV_RESULT_ZERO)
        {
            EXPECT_EQ(r.getComponent<1>(), 0.0);
            EXPECT_EQ(q.getComponent<1>(), 0.0);
        }
        else if constexpr (D == ZV_DIV_RESULT_MAX)
        {
            // The input lane is +0, so the reciprocal is the positive maximum.
            EXPECT_EQ(r.getComponent<1>(), max);
            EXPECT_EQ(q.getComponent<1>(), -max); // the numerator's sign
        }
        else
        {
            // Computed blindly: inf, or NaN where the refinement meets 0 * inf.
            EXPECT_FALSE(std::isfinite(r.getComponent<1>()));
            EXPECT_FALSE(std::isfinite(q.getComponent<1>()));
        }
    }

    // The lanes 0 and -4 reach the rule for zero and negative input; 4 and 3 give one root that is
    // exact and one that is rounded.
    template <zvMathAccuracyMode A, zvMathNegSqrtMode S> void checkRoots()
    {
        SCOPED_TRACE(::testing::Message() << "accuracy " << int(A) << " zero rule " << int(S));
        const zvVector4d in = widen(kModeInF);
        zvVector4d inv, root;
        inv.setSqrtInverse<A, S>(in);
        root.setSqrt<A, S>(in);
        if constexpr (A == ZV_ACCURACY_FAST)
        {
            zvVector4f invf;
            invf.setSqrtInverse<A, S>(kModeInF);
            // Lanes 1 and 2 are included, so for either rule the double class must also match what
            // the float class gives for 0 and -4.
            EXPECT_TRUE(sameAsFloat(inv, invf));
            EXPECT_NEAR(inv.getComponent<3>(), 1.0 / std::sqrt(3.0), 1e-7);
            // The root is allowed ten times the error of the inverse root.
            EXPECT_NEAR(root.getComponent<3>(), std::sqrt(3.0), 1e-6);
            // The fast square root always gives 0 at and below 0.
            EXPECT_EQ(root.getComponent<1>(), 0.0);
            EXPECT_EQ(root.getComponent<2>(), 0.0);
        }
        else
        {
            EXPECT_EQ(inv.getComponent<0>(), 0.5);
            EXPECT_EQ(inv.getComponent<3>(), 1.0 / std::sqrt(3.0));
            EXPECT_EQ(root.getComponent<0>(), 2.0);
            EXPECT_EQ(root.getComponent<3>(), std::sqrt(3.0));
        }
        if constexpr (S == ZV_SQRT_RESULT_ZERO)
        {
            EXPECT_EQ(inv.getComponent<1>(), 0.0);
            EXPECT_EQ(inv.getComponent<2>(), 0.0);
            EXPECT_EQ(root.getComponent<2>(), 0.0);
        }
        else if constexpr (A == ZV_ACCURACY_FULL)
        {
            // Without the rule, 1 / sqrt(0) is infinity and sqrt(-4) is NaN. Fast unchecked mode
            // enters neither branch; its zero and negative lanes are covered by the fast block
            // above.
            EXPECT_TRUE(std::isinf(inv.getComponent<1>()));
            EXPECT_TRUE(std::isnan(inv.getComponent<2>()));
            EXPECT_TRUE(std::isnan(root.getComponent<2>()));
        }
    }
} // namespace

TEST(Vector4d, AccuracyAndZeroRules)
{
    // Both accuracy modes are paired with all zero rules, six calls for division and four for
    // roots.
    checkReciprocalAndDivide<ZV_ACCURACY_FAST, ZV_DIV_UNCHECKED>();
    checkReciprocalAndDivide<ZV_ACCURACY_FAST, ZV_DIV_RESULT_ZERO>();
    checkReciprocalAndDivide<ZV_ACCURACY_FAST, ZV_DIV_RESULT_MAX>();
    checkReciprocalAndDivide<ZV_ACCURACY_FULL, ZV_DIV_UNCHECKED>();
    checkReciprocalAndDivide<ZV_ACCURACY_FULL, ZV_DIV_RESULT_ZERO>();
    checkReciprocalAndDivide<ZV_ACCURACY_FULL, ZV_DIV_RESULT_MAX>();
    checkRoots<ZV_ACCURACY_FAST, ZV_SQRT_UNCHECKED>();
    checkRoots<ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>();
    checkRoots<ZV_ACCURACY_FULL, ZV_SQRT_UNCHECKED>();
    checkRoots<ZV_ACCURACY_FULL, ZV_SQRT_RESULT_ZERO>();

    // Lengths and normalisation by the same rules.
    const zvVector4d v(3, 4, 0, 9);
    // 9 + 16 + 0 = 25 gives 5, with w left out; the four-lane form adds 81 and takes the root of
    // 106.
    EXPECT_EQ((v.length<3, ZV_ACCURACY_FULL>().getReal()), 5.0);
    EXPECT_EQ((v.length<4, ZV_ACCURACY_FULL>().getReal()), std::sqrt(106.0));
    EXPECT_NEAR(v.length<3>().getReal(), 5.0, 5e-6);
    EXPECT_NE(v.length<3>().getReal(), 5.0);
    EXPECT_EQ((v.lengthInverse<3, ZV_ACCURACY_FULL>().getReal()), 1.0 / 5.0);
    zvVector4d n;
    n.setNormalized<3, ZV_ACCURACY_FULL>(v);
    // w is scaled too, although the length comes from x, y and z. The expected values are products
    // with 0.2 because 3.0 * 0.2 and 3.0 / 5.0 differ in the last bit.
    EXPECT_TRUE(lanesAre(n, 3.0 * 0.2, 4.0 * 0.2, 0.0, 9.0 * 0.2));
    zvVector4d zero;
    zero.setZero();
    EXPECT_EQ(zero.length<3>().getReal(), 0.0);
    EXPECT_EQ(zero.lengthInverse<3>().getReal(), 0.0);
    EXPECT_TRUE(std::isinf((zero.lengthInverse<3, ZV_ACCURACY_FULL, ZV_SQRT_UNCHECKED>().getReal())));
    n = zero;
    n.normalize<4>();
    EXPECT_TRUE(n.allExactlyEqual<4>(zero));
    n = zero;
    // Without the rule the inverse length of a zero vector is not finite, and multiplying 0 by it
    // gives NaN.
    n.normalize<3, ZV_ACCURACY_FAST, ZV_SQRT_UNCHECKED>();
    EXPECT_FALSE(n.isOk<3>());
}

TEST(Vector4d, HalfLoadsAndStores)
{
    const zvVector4d d(1.5, -2.0, 0.333333, 1e5);
    const zvVector4f f(1.5f, -2.0f, float(0.333333), 1e5f);
    alignas(8) zvHalf hd[4], hf[4];
    d.store<4, ZV_IO_VECTOR_ALIGNED>(hd);
    f.store<4, ZV_IO_VECTOR_ALIGNED>(hf);
    // Storing from double must yield the same bytes as storing the narrowed values from float,
    // including 0.333333, which half cannot hold exactly.
    EXPECT_EQ(std::memcmp(hd, hf, sizeof(hd)), 0);

    zvVector4d back;
    back.load<4>(hd);
    zvVector4f backF;
    backF.load<4>(hf);
    EXPECT_TRUE(sameAsFloat(back, backF));
    EXPECT_EQ(back.getComponent<0>(), 1.5);
    // back still holds a full four-lane load, so a 0 in w shows that the three-lane load clears
    // it.
    back.load<3>(hd);
    EXPECT_EQ(back.getComponent<3>(), 0.0);

    // Misaligned pointers report and the access still happens.
    alignas(8) unsigned char raw[16] = {};
    zvTest::MessageCapture cap;
    d.store<2>(reinterpret_cast<zvHalf*>(raw + 1));
    EXPECT_TRUE(cap.contains("pointer must be aligned to native size of zvHalf."));
    EXPECT_TRUE(cap.contains("Math/Vector/Sse/zvSseVector4_D"));
    // Both halves arrive at the odd address unchanged; memcmp reads them without needing any
    // alignment.
    EXPECT_EQ(std::memcmp(raw + 1, hd, 2 * sizeof(zvHalf)), 0);
    cap.clear();
    // This address is 2 bytes past an 8-byte boundary, which breaks the promise made by the
    // aligned mode for four halves.
    back.load<4, ZV_IO_VECTOR_ALIGNED>(reinterpret_cast<const zvHalf*>(raw + 2));
    EXPECT_TRUE(cap.contains("pointer must be aligned for SIMD."));
    EXPECT_EQ(cap.countId(0x64211C2F), 1);
}

TEST(Vector4d, ComponentConstantAndIndexAsserts)
{
    const zvVector4d v(1, 2, 3, 4);
    zvTest::MessageCapture cap;
    EXPECT_EQ(v.getComponent(4), 1.0); // reads lane 4 & 3
    EXPECT_TRUE(cap.hasId(0x6D0C31D7));
    EXPECT_TRUE(cap.contains("index out of bounds for component access"));
    EXPECT_TRUE(cap.contains("Math/Vector/Sse/zvSseVector4_D"));
    zvVector4d w = v;
    // An index in range adds no report, which is why the count below is still the 1 from the read
    // above.
    w.setComponent(2, 7.0);
    w.setComponent<1>(-1.0);
    EXPECT_TRUE(lanesAre(w, 1, -1, 7, 4));
    EXPECT_EQ(cap.countId(0x6D0C31D7), 1);

    cap.clear();
    EXPECT_EQ(zvVector4d::getConstant(ZV_QUADREAL_PI).getComponent<1>(), M_PI);
    EXPECT_EQ(zvSimdDouble64::getConstant(ZV_QUADREAL_EPS).getReal(), std::ldexp(1.0, -52));
    EXPECT_TRUE(cap.lines().empty());
    // Both 0 and ZV_QUADREAL_END are refused by the vector lookup: each gives a zero vector and
    // one report, two in all.
    EXPECT_TRUE(zvVector4d::getConstant(0).allExactlyEqual<4>(zvVector4d(0, 0, 0, 0)));
    EXPECT_TRUE(zvVector4d::getConstant(ZV_QUADREAL_END).allExactlyEqual<4>(zvVector4d(0, 0, 0, 0)));
    EXPECT_EQ(cap.countId(0x2771FAA0), 2);
    EXPECT_TRUE(cap.contains("unknown vector constant"));
    // The scalar lookup has a fallback of its own here: it reports under another id and returns 1,
    // not 0.
    EXPECT_EQ(zvSimdDouble64::getConstant(ZV_QUADREAL_1000).getReal(), 1.0);
    EXPECT_TRUE(cap.hasId(0x909FF234));
    EXPECT_TRUE(cap.contains("Math/Vector/Sse/zvSseSimdReal_D"));

    cap.clear();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const zvVector4d bad(nan, nan, nan, 1);
    // The returned index is not used, since only the report matters. NaN equals no lane, so the
    // search finds no match for its extreme value; the 1 in w lies outside the three lanes.
    bad.getIndexOfMaxComponent<3>();
    EXPECT_TRUE(cap.contains("inconsistent max value of self"));
    bad.getIndexOfMinComponent<3>();
    EXPECT_TRUE(cap.contains("inconsistent min value of self"));
    // Both searches report under the same id, so the text tells them apart and the count covers
    // the two.
    EXPECT_EQ(cap.countId(0x02842FB1), 2);
    EXPECT_TRUE(cap.contains("Math/Vector/zvVector4d"));
}
