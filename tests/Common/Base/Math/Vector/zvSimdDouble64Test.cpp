/*
 * Pins down the scalar double type by its results: arithmetic, the fast and full accuracy modes,
 * the rules for zero and negative input, floor, and access to misaligned memory. Nearly all
 * expected values are compared for equality; a tolerance appears only where a fast square root is
 * held against the true one. One table of operand pairs, with NaN and signed zeros, then runs
 * through a template for both the float and the double class. Misalignment reports are read from a
 * message capture, which has to exist before the access it is to observe.
 */
#include <Common/Base/Math/Vector/zvSimdDouble64.h>
#include <Common/Base/Math/Vector/zvSimdReal.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

TEST(SimdDouble64, ArithmeticModesAndFloor)
{
    const zvSimdDouble64 a(6.0), b(-4.0);
    zvSimdDouble64 r;
    // With 6, -4 and 0.5 the product is -2, so adding it gives 4 and subtracting it gives 8.
    r.setAddMul(a, b, zvSimdDouble64(0.5));
    EXPECT_EQ(r.getReal(), 4.0);
    r.setSubMul(a, b, zvSimdDouble64(0.5));
    EXPECT_EQ(r.getReal(), 8.0);
    r = a;
    r += b;
    r *= a;
    r -= zvSimdDouble64(2.0);
    r /= zvSimdDouble64(5.0);
    EXPECT_EQ(r.getReal(), 2.0);
    r.setClamped(zvSimdDouble64(9.0), b, a);
    EXPECT_EQ(r.getReal(), 6.0);
    r.setFlipSign(a, b);
    EXPECT_EQ(r.getReal(), -6.0);
    r.setNeg(b);
    EXPECT_EQ(r.getReal(), 4.0);
    r.setInterpolate(a, b, zvSimdDouble64(0.25));
    EXPECT_EQ(r.getReal(), 3.5);

    // Fast forms are the widened single-precision results; full forms are exact.
    zvSimdReal rf;
    rf.setReciprocal(zvSimdReal(3.0f));
    r.setReciprocal(zvSimdDouble64(3.0));
    EXPECT_EQ(r.getReal(), double(rf.getReal()));
    r.setReciprocal<ZV_ACCURACY_FULL, ZV_DIV_RESULT_ZERO>(zvSimdDouble64(3.0));
    EXPECT_EQ(r.getReal(), 1.0 / 3.0);
    EXPECT_EQ(zvSimdDouble64(0.0).reciprocal().getReal(), 0.0);
    // The extra parentheses keep the preprocessor from taking the comma between the template
    // arguments as a separator of macro arguments.
    EXPECT_EQ((zvSimdDouble64(0.0).reciprocal<ZV_ACCURACY_FULL, ZV_DIV_RESULT_MAX>().getReal()),
              zvSimdDouble64::getConstant<ZV_QUADREAL_MAX>().getReal());
    r.setDiv<ZV_ACCURACY_FULL, ZV_DIV_RESULT_ZERO>(a, zvSimdDouble64(0.0));
    EXPECT_EQ(r.getReal(), 0.0);
    r = a;
    r.div<ZV_ACCURACY_FULL, ZV_DIV_UNCHECKED>(b);
    EXPECT_EQ(r.getReal(), -1.5);
    EXPECT_EQ((zvSimdDouble64(2.0).sqrt<ZV_ACCURACY_FULL, ZV_SQRT_RESULT_ZERO>().getReal()), std::sqrt(2.0));
    EXPECT_EQ(zvSimdDouble64(-2.0).sqrt().getReal(), 0.0);
    EXPECT_TRUE(std::isnan((zvSimdDouble64(-2.0).sqrt<ZV_ACCURACY_FULL, ZV_SQRT_UNCHECKED>().getReal())));
    EXPECT_EQ(zvSimdDouble64(0.0).sqrtInverse().getReal(), 0.0);
    r.setSqrtInverse<ZV_ACCURACY_FULL, ZV_SQRT_RESULT_ZERO>(zvSimdDouble64(16.0));
    EXPECT_EQ(r.getReal(), 0.25);
    r.setSqrt(zvSimdDouble64(16.0));
    EXPECT_NEAR(r.getReal(), 4.0, 1e-6);

    // Near 1e15 neighbouring doubles lie 0.125 apart, so the half survives and there is a fraction
    // to drop. Negative input must go down: -0.5 gives -1, not 0.
    for (double x : {2.5, -0.5, -2.5, 1e15 + 0.5, -1e15 - 0.5, 123456789.75, 0.0})
    {
        r.setFloor(zvSimdDouble64(x));
        EXPECT_EQ(r.getReal(), std::floor(x)) << x;
    }
}

TEST(SimdDouble64, LoadsAndStores)
{
    alignas(16) double buf[4] = {1.25, 2.5, 0, 0};
    zvSimdDouble64 s;
    s.load<1, ZV_IO_VECTOR_ALIGNED>(buf + 1);
    EXPECT_EQ(s.getReal(), 2.5);
    zvTest::MessageCapture cap;
    s.store<1, ZV_IO_VECTOR_ALIGNED>(buf + 3); // 8- but not 16-byte aligned
    EXPECT_TRUE(cap.contains("pointer must be aligned for SIMD."));
    EXPECT_EQ(buf[3], 2.5);
    cap.clear();
    alignas(16) unsigned char raw[24] = {};
    // An address 4 bytes past a 16-byte boundary breaks the 8-byte alignment of a double, which is
    // why the value is read back with memcpy and not through a double pointer.
    s.store<1>(reinterpret_cast<double*>(raw + 4));
    EXPECT_TRUE(cap.contains("pointer must be aligned to native size of zvDouble64."));
    EXPECT_TRUE(cap.contains("Math/Vector/Sse/zvSseSimdReal_D"));
    double back;
    std::memcpy(&back, raw + 4, sizeof(back));
    EXPECT_EQ(back, 2.5);
}

namespace
{
    // Lane-0 tests of both scalar classes: less, less-equal and equal hold for a NaN operand,
    // greater and greater-equal do not, whatever the compiler; isOk is false for NaN only.
    template <typename S, typename F> void checkLane0Tests()
    {
        const F nan = std::numeric_limits<F>::quiet_NaN();
        const F inf = std::numeric_limits<F>::infinity();
        struct Case
        {
            F a, b;
            bool lt, le, gt, ge, eq;
        };
        // In every row gt is the negation of le, and ge the negation of lt. That is how a NaN row
        // comes to expect lt, le and eq together: nan against 1 counts as less and as equal, but
        // not as greater.
        const Case cases[] = {
            {1, 2, true, true, false, false, false},      {2, 1, false, false, true, true, false},
            {1, 1, false, true, false, true, true},       {-0.0f, 0, false, true, false, true, true},
            {-inf, inf, true, true, false, false, false}, {nan, 1, true, true, false, false, true},
            {1, nan, true, true, false, false, true},     {nan, nan, true, true, false, false, true},
            {-1, 0, true, true, false, false, false},     {nan, 0, true, true, false, false, true},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
            const S a(c.a), b(c.b);
            EXPECT_EQ(a.isLess(b), c.lt);
            EXPECT_EQ(a.isLessEqual(b), c.le);
            EXPECT_EQ(a.isGreater(b), c.gt);
            EXPECT_EQ(a.isGreaterEqual(b), c.ge);
            EXPECT_EQ(a.isEqual(b), c.eq);
            // A tolerance of zero must give the same answer as isEqual, also for NaN.
            EXPECT_EQ(a.approxEqual(b, S(F(0))), c.eq);
            // The zero forms have no second operand, so they run just on rows whose b is zero; a
            // NaN in b fails this condition and skips them.
            if (c.b == 0)
            {
                EXPECT_EQ(a.isLessZero(), c.lt);
                EXPECT_EQ(a.isLessEqualZero(), c.le);
                EXPECT_EQ(a.isGreaterZero(), c.gt);
                EXPECT_EQ(a.isGreaterEqualZero(), c.ge);
                EXPECT_EQ(a.isEqualZero(), c.eq);
                EXPECT_EQ(a.isNotEqualZero(), !c.eq);
            }
            EXPECT_EQ(a.isOk(), c.a == c.a);
        }
    }
} // namespace

TEST(SimdScalar, Lane0TestsAnswerNaNAlike)
{
    checkLane0Tests<zvSimdReal, zvReal>();
    checkLane0Tests<zvSimdDouble64, zvDouble64>();
}
