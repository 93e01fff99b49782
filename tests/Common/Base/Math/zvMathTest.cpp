/*
 * Compares the scalar and vector math functions with the standard library, each within its own
 * tolerance, and covers edge inputs such as out-of-range, non-finite and signed zero values. The
 * last test changes the processor's floating-point control register and the enabled state of a
 * message, both of which outlive it, so it has to put them back.
 */
#include <Common/Base/Math/zvMath.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Math/zvMathTestUtil.h>
#include <Support/zvTestSupport.h>

#include <cmath>
#include <limits>
#include <xmmintrin.h>

using namespace zvMathTest;

TEST(zvMath, AccurateSineAndCosine)
{
    EXPECT_EQ(zvMath::sin(zvSimdReal_PiHalf).getReal(), 1.0f);
    EXPECT_EQ(zvMath::cos(zvSimdReal_0).getReal(), 1.0f);
    EXPECT_EQ(zvMath::sin(zvSimdReal_0).getReal(), 0.0f);
    EXPECT_NEAR(zvMath::cos(zvSimdReal_Pi).getReal(), -1.0f, 1e-7f);
    // The range spans about three turns each way, so angles outside one period are covered too.
    for (zvReal x = -20.0f; x <= 20.0f; x += 0.37f)
    {
        zvSimdReal s, c;
        zvMath::sinCos(zvSimdReal(x), s, c);
        EXPECT_NEAR(s.getReal(), std::sin(double(x)), 3e-7) << x;
        EXPECT_NEAR(c.getReal(), std::cos(double(x)), 3e-7) << x;
        EXPECT_LE(s.getReal(), 1.0f);
    }
    const zvVector4f v = zvMath::sin(zvVector4f(0.5f, -0.5f, 3.0f, -3.0f));
    EXPECT_TRUE(near4(v, std::sin(0.5f), std::sin(-0.5f), std::sin(3.0f), std::sin(-3.0f), 3e-7f));
}

TEST(zvMath, FastSineAndCosine)
{
    // The approximation is tried only within -pi to pi, at a far looser bound than the accurate
    // version.
    for (zvReal x = -3.14f; x < 3.14f; x += 0.05f)
    {
        zvSimdReal s, c;
        zvMath::sinCosApproximation(zvSimdReal(x), s, c);
        EXPECT_NEAR(s.getReal(), std::sin(x), 1.1e-3f) << x;
        EXPECT_NEAR(c.getReal(), std::cos(x), 1.1e-3f) << x;
    }
}

TEST(zvMath, ArcSineAndCosine)
{
    // The step is 1/16, exact in binary, so the loop lands on -1, 0 and 1 without drift.
    for (zvReal x = -1.0f; x <= 1.0f; x += 0.0625f)
    {
        EXPECT_NEAR(zvMath::asin(zvSimdReal(x)).getReal(), std::asin(x), 1e-6f) << x;
        EXPECT_NEAR(zvMath::acos(zvSimdReal(x)).getReal(), std::acos(x), 1e-6f) << x;
    }
    // Out-of-range arguments are clamped, tiny ones pass through.
    EXPECT_NEAR(zvMath::asin(zvSimdReal(1.5f)).getReal(), 1.5707964f, 1e-6f);
    EXPECT_NEAR(zvMath::acos(zvSimdReal(-1.5f)).getReal(), 3.1415927f, 1e-6f);
    EXPECT_EQ(zvMath::asin(zvSimdReal(-5e-5f)).getReal(), -5e-5f);
}

TEST(zvMath, WrapAngleEndsOnNonFiniteInput)
{
    const zvReal pi = 3.14159265f;
    // 3 pi + 0.5 less two full turns is -pi + 0.5.
    EXPECT_NEAR(zvMath::wrapAngle(zvSimdReal(3.0f * pi + 0.5f)).getReal(), -pi + 0.5f, 1e-5f);
    EXPECT_NEAR(zvMath::wrapAngle(zvSimdReal(-7.0f)).getReal(), -7.0f + 2 * pi, 1e-5f);
    EXPECT_EQ(zvMath::wrapAngle(zvSimdReal(1.0f)).getReal(), 1.0f);
    // Floats near 1e7 are a whole unit apart, so only the range of the result is tested.
    const zvReal big = zvMath::wrapAngle(zvSimdReal(1e7f)).getReal();
    EXPECT_TRUE(big >= -pi - 1e-3f && big <= pi + 1e-3f) << big;

    // No number of turns brings infinity into range; the call must still return, with a non-finite
    // result.
    for (zvReal bad : {std::numeric_limits<zvReal>::quiet_NaN(), std::numeric_limits<zvReal>::infinity(),
                       -std::numeric_limits<zvReal>::infinity()})
        EXPECT_FALSE(zvMath::isFinite(zvMath::wrapAngle(zvSimdReal(bad)).getReal()));
}

TEST(zvMath, ScalarHelpers)
{
    // Bits are compared because -0.0f == 0.0f would hold even if the sign survived.
    EXPECT_EQ(bitsOf(zvMath::fabs(-0.0f)), 0u);
    EXPECT_EQ(zvMath::fabs(-2.5f), 2.5f);
    EXPECT_TRUE(zvMath::equal(1.0f, 1.000009f));
    EXPECT_FALSE(zvMath::equal(1.0f, 1.0001f));
    EXPECT_EQ(zvMath::sqrt(16.0f), 4.0f);
    EXPECT_EQ(zvMath::sqrtInverse(4.0f), 0.5f);
    EXPECT_FALSE(zvMath::isFinite(std::numeric_limits<zvReal>::infinity()));
    EXPECT_TRUE(zvMath::isFinite(ZV_REAL_MAX));
    EXPECT_TRUE(zvMath::isPower2(64));
    // Zero needs its own case: the usual test x & (x - 1) gives 0 for it as well.
    EXPECT_FALSE(zvMath::isPower2(0));
}

TEST(zvMath, DenormalWarningAppearsOnce)
{
    const unsigned int csr = _mm_getcsr();
    zvError::getInstance().setEnabled(int(0xDE404A11), true);
    {
        zvTest::MessageCapture cap;
        zvMath::checkFlushDenormals();
        EXPECT_TRUE(cap.lines().empty()); // the fixture flushes denormals
    }
    // Bit 15 of the register is flush-to-zero; clearing it provokes the warning.
    _mm_setcsr(csr & ~0x8000u);
    {
        zvTest::MessageCapture cap;
        zvMath::checkFlushDenormals();
        zvMath::checkFlushDenormals();
        EXPECT_EQ(cap.countId(0xDE404A11), 1);
        EXPECT_TRUE(cap.contains("Flushing denormals is required inside Zentov code."));
        EXPECT_TRUE(cap.contains("\"Using the Math Library\""));
    }
    _mm_setcsr(csr);
    // The first warning switches its own message off, which is why the second call is silent. The
    // id is enabled again for later callers.
    EXPECT_FALSE(zvError::getInstance().isEnabled(int(0xDE404A11)));
    zvError::getInstance().setEnabled(int(0xDE404A11), true);
}
