/*
 * Compares a 128-bit SIMD integer with the compiler's __int128, used as the reference. Operands
 * are copied in and results copied out as raw bytes, so the conversion does not lean on the
 * arithmetic being tested. A seeded generator feeds one randomized test, and tables of chosen
 * values cover carries between the 64-bit halves, extreme shift counts, unsigned division, gcd and
 * overflow messages. Results that may wrap are computed as unsigned and then cast back.
 */
#include <Common/Base/Math/LargeInt/zvInt64Vector4.h>
#include <Common/Base/Math/zvMath.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace
{
    typedef __int128 I128;
    typedef unsigned __int128 U128;

    zvSimdInt128 make(I128 v)
    {
        zvSimdInt128 r;
        std::memcpy(&r.m_quad, &v, 16);
        return r;
    }
    I128 value(const zvSimdInt128& a)
    {
        I128 v;
        std::memcpy(&v, &a.m_quad, 16);
        return v;
    }
    // Shifting an unsigned one allows n = 127, which yields the most negative value.
    I128 pow2(int n)
    {
        return I128(U128(1) << n);
    }
    const I128 kMin = I128(U128(1) << 127);

    // Values with long runs of ones and zeros, so carries cross the halves.
    struct Values
    {
        std::mt19937_64 m_rng{0x51D1128};
        I128 next()
        {
            // Drawing the words in separate statements fixes their order. Calls inside one
            // expression could be evaluated in either order and change the sequence between
            // compilers.
            const zvUint64 lo = m_rng();
            const zvUint64 hi = m_rng();
            switch (m_rng() % 4)
            {
            case 0:
                return I128((U128(hi) << 64) | lo);
            case 1:
                // The low half is all ones and the shift copies the sign, so a negative value
                // gains a run of ones at the top and a positive one a run of zeros.
                return I128((U128(hi) << 64) | ~zvUint64(0)) >> (m_rng() % 128);
            case 2:
                // Gives zero or a negative number whose magnitude fits in 64 bits, so its upper
                // half is all ones unless it is zero.
                return -I128(lo >> (m_rng() % 64));
            default:
                // The left shift leaves up to 127 zeros at the bottom, under a run of ones from
                // the upper half.
                return I128(U128(~zvUint64(0)) << 64 | lo) << (m_rng() % 128);
            }
        }
    };

    // Walks down from bit 127 to the first set bit, which is slow but plain enough to serve as
    // reference. For 2^64 it stops at i = 64 and returns 63.
    int referenceClz(I128 v)
    {
        for (int i = 127; i >= 0; i--)
            if ((U128(v) >> i) & 1)
                return 127 - i;
        return 128;
    }
} // namespace

TEST(SimdInt128, EveryOperationAgreesWithInt128)
{
    Values gen;
    for (int iter = 0; iter < 100000; iter++)
    {
        const I128 a = gen.next();
        const I128 b = gen.next();
        const zvSimdInt128 va = make(a);
        const zvSimdInt128 vb = make(b);
        zvSimdInt128 r;

        r.add(va, vb);
        ASSERT_EQ(value(r), I128(U128(a) + U128(b))) << iter;
        r = va;
        r.increment();
        ASSERT_EQ(value(r), I128(U128(a) + 1)) << iter;
        r.setNeg(va);
        ASSERT_EQ(value(r), I128(U128(0) - U128(a))) << iter;
        r.setAbs(va);
        ASSERT_EQ(value(r), a < 0 ? I128(U128(0) - U128(a)) : a) << iter;
        r.setShiftRightU<25>(va);
        ASSERT_EQ(value(r), I128(U128(a) >> 25));
        r.setShiftRightU<53>(va);
        ASSERT_EQ(value(r), I128(U128(a) >> 53));
        r.setShiftRightS<53>(va);
        ASSERT_EQ(value(r), a >> 53);
        r.setShiftLeftBits<4>(va);
        ASSERT_EQ(value(r), I128(U128(a) << 4));
        r.setShiftLeftBytes<8>(va);
        ASSERT_EQ(value(r), I128(U128(a) << 64));
        r.setShiftRightBytes<2>(va);
        ASSERT_EQ(value(r), I128(U128(a) >> 16));
        // Counts run from -6 to 133 to go past both ends. A negative count must leave the value
        // unchanged and 128 or more must give zero, cases the built-in shift leaves undefined.
        const int n = int(zvUint64(b) % 140) - 6;
        r.shiftLeft(va, n);
        ASSERT_EQ(value(r), n < 0 ? a : (n >= 128 ? 0 : I128(U128(a) << n))) << n;
        ASSERT_EQ(va.countLeadingZeros(), referenceClz(a)) << iter;

        zvSimdInt128 p0, p1;
        zvSimdInt128::mulU64U32(va, vb, p0, p1);
        // Each 64-bit half of a is multiplied by the low 32 bits of the matching half of b. Such a
        // product needs up to 96 bits, hence one 128-bit output per half.
        const U128 a0 = zvUint64(U128(a)), a1 = zvUint64(U128(a) >> 64);
        const U128 b0 = zvUint32(U128(b)), b1 = zvUint32(U128(b) >> 64);
        ASSERT_EQ(U128(value(p0)), a0 * b0);
        ASSERT_EQ(U128(value(p1)), a1 * b1);
        r.mulLowU64U32(va, vb);
        // Each half keeps the low 64 bits of its own product, and nothing carries from the lower
        // half into the upper one.
        ASSERT_EQ(U128(value(r)), (U128(zvUint64(a1 * b1)) << 64) | zvUint64(a0 * b0));

        zvVector4fComparison m;
        va.lessZero(m);
        // The sign fills all four mask bits, so the same mask can drive setSelect over the whole
        // value. A set mask picks the first operand, vb.
        ASSERT_EQ(m.getMask(), a < 0 ? 0xF : 0);
        r.setSelect(m, vb, va);
        ASSERT_EQ(value(r), a < 0 ? b : a);
    }
}

TEST(SimdInt128, EdgeValues)
{
    struct Row
    {
        I128 m_in;
        int m_clz;
    };
    for (const Row& row : {Row{0, 128}, Row{1, 127}, Row{pow2(64), 63}, Row{-1, 0}, Row{kMin, 0}})
        EXPECT_EQ(make(row.m_in).countLeadingZeros(), row.m_clz);

    zvSimdInt128 r;
    // The most negative value has no positive counterpart, so negation and absolute value both
    // return it unchanged.
    r.setNeg(make(kMin));
    EXPECT_EQ(value(r), kMin);
    r.setAbs(make(kMin));
    EXPECT_EQ(value(r), kMin);
    r.setAbs(make(-5));
    EXPECT_EQ(value(r), 5);

    // The carry out of the low half must reach the high half; from -1 it runs through both halves
    // and drops off the top.
    r = make(I128(~zvUint64(0)));
    r.increment();
    EXPECT_EQ(value(r), pow2(64));
    r = make(-1);
    r.increment();
    EXPECT_EQ(value(r), 0);
    r.add(make(I128(0xFFFFFFFF00000000ull)), make(I128(0x0000000100000000ull)));
    EXPECT_EQ(value(r), pow2(64));
    // This sum sets bit 63 without carrying out of the low half, so the upper half must stay 0.
    r.add(make(I128(0x7FFFFFFFFFFFFFFFll)), make(1));
    EXPECT_EQ(value(r), pow2(63));

    // Of the two set bits in 3, only the lowest survives a shift by 127, landing on the sign bit.
    r.shiftLeft(make(3), 127);
    EXPECT_EQ(value(r), kMin);
    r.shiftLeft(make(3), 128);
    EXPECT_EQ(value(r), 0);
    r.shiftLeft(make(3), -1);
    EXPECT_EQ(value(r), 3);
    r.shiftLeft(make(3), 0);
    EXPECT_EQ(value(r), 3);

    r.setShiftRightS<53>(make(-1));
    EXPECT_EQ(value(r), -1);
    r.setShiftRightS<53>(make(pow2(53)));
    EXPECT_EQ(value(r), 1);
    r.setShiftRightS<53>(make(-pow2(53)));
    EXPECT_EQ(value(r), -1);
    r.setShiftRightU<53>(make(-1));
    // A logical shift by 53 leaves 128 - 53 = 75 ones, where the arithmetic shift above keeps -1.
    EXPECT_EQ(value(r), pow2(75) - 1);

    // The signed setter extends the sign through the upper bits, while the unsigned setters fill
    // them with zeros.
    r.setFromInt32(-7);
    EXPECT_EQ(value(r), -7);
    r.setFromUint32(0xFFFFFFFFu);
    EXPECT_EQ(value(r), I128(0xFFFFFFFFu));
    r.setFromUint64(~zvUint64(0));
    EXPECT_EQ(value(r), I128(~zvUint64(0)));
}

namespace
{
    struct BinaryRow
    {
        I128 m_a;
        I128 m_b;
        I128 m_expected;
    };
} // namespace

TEST(SimdInt128, GcdAndQuotient)
{
    // Operands count as unsigned: -1 is 2^128 - 1, a multiple of 3, so its gcd with 3 is 3. A zero
    // operand returns the other one, and two zeros give 0.
    for (const BinaryRow& row :
         {BinaryRow{0, 0, 0}, BinaryRow{0, 12, 12}, BinaryRow{12, 0, 12}, BinaryRow{pow2(100), pow2(64) * 3, pow2(64)},
          BinaryRow{48, 18, 6}, BinaryRow{kMin, kMin, kMin}, BinaryRow{-1, 3, 3}})
    {
        zvSimdInt128 r;
        r.gcd(make(row.m_a), make(row.m_b));
        EXPECT_EQ(value(r), row.m_expected);
    }
    EXPECT_EQ(zvMath::gcd64(48, 18), 6u);
    EXPECT_EQ(zvMath::gcd64(0, 18), 18u);
    EXPECT_EQ(zvMath::gcd64(1ull << 63, 3ull << 40), 1ull << 40);

    // Division is unsigned too. 2^127 leaves a remainder of 2 when divided by 3, hence the - 2 in
    // the expected quotient, and 2^128 - 1 over 2^64 is 2^64 - 1.
    for (const BinaryRow& row : {BinaryRow{7, 7, 1}, BinaryRow{6, 7, 0}, BinaryRow{kMin, 3, I128((U128(kMin) - 2) / 3)},
                                 BinaryRow{-1, 1, -1}, BinaryRow{-1, -1, 1}, BinaryRow{-1, pow2(64), pow2(64) - 1}})
    {
        zvSimdInt128 r;
        r.divUnsigned(make(row.m_a), make(row.m_b));
        EXPECT_EQ(U128(value(r)), U128(row.m_expected));
    }

    // A zero divisor would leave the remainder unchanged on every pass.
    zvTest::MessageCapture capture;
    // Starting from 5 shows that a zero divisor really writes 0 to the result, along with the
    // message.
    zvSimdInt128 r = make(5);
    r.divUnsigned(make(9), make(0));
    EXPECT_EQ(value(r), 0);
    EXPECT_TRUE(capture.hasId(0x72F8C17B));
}

TEST(SimdInt128, ProductsShiftsAndCounts)
{
    // These products fit in 128 bits, so the signs must come out right and no overflow message may
    // appear.
    for (const BinaryRow& row : {BinaryRow{-pow2(64), -3, 3 * pow2(64)}, BinaryRow{pow2(100), 0, 0},
                                 BinaryRow{-7, 5, -35}, BinaryRow{kMin + 1, -1, -(kMin + 1)}})
    {
        zvTest::MessageCapture capture;
        zvSimdInt128 r;
        r.mulInt64(make(row.m_a), zvInt64(row.m_b));
        EXPECT_EQ(value(r), row.m_expected);
        EXPECT_FALSE(capture.hasId(0x6AE1E28F));
    }
    {
        zvTest::MessageCapture capture;
        zvSimdInt128 r;
        // The exact product is 2^140, beyond 128 bits, and must be reported exactly once.
        r.mulInt64(make(pow2(100)), zvInt64(1) << 40);
        EXPECT_EQ(capture.countId(0x6AE1E28F), 1);
        EXPECT_TRUE(capture.contains("r2.equalZero().anyIsSet()"));
    }

    zvSimdInt128 r;
    r.shiftRightLogical(make(-1), 127);
    EXPECT_EQ(value(r), 1);
    r.shiftRightLogical(make(kMin + 5), 0);
    EXPECT_EQ(value(r), kMin + 5);
    r.shiftRightLogical(make(-1), 64);
    EXPECT_EQ(value(r), I128(~zvUint64(0)));

    // The second field holds the expected count here. Zero counts as 128, and 2^64 has an empty
    // low half, so the count must go on into the upper one.
    for (const BinaryRow& row : {BinaryRow{0, 128, 0}, BinaryRow{pow2(64), 64, 0}, BinaryRow{1, 0, 0},
                                 BinaryRow{kMin, 127, 0}, BinaryRow{pow2(63) * 3, 63, 0}})
        EXPECT_EQ(make(row.m_a).countTrailingZeros(), int(row.m_b));

    EXPECT_TRUE(make(0).equalZero().anyIsSet());
    // The low half of 2^64 is zero, so a test that looked at either half alone would wrongly call
    // the whole value zero.
    EXPECT_FALSE(make(pow2(64)).equalZero().anyIsSet());
    EXPECT_FALSE(make(1).equalZero().anyIsSet());
    // The two-operand form packs both answers into one mask, with the first operand in bits 0 and
    // 1. The second is nonzero, so the upper two bits stay clear.
    EXPECT_EQ(zvSimdInt128::equalZero(make(0), make(pow2(90))).getMask(), 0x3);

    zvVector4fComparison all, none;
    all.set<0xF>();
    none.set<0>();
    r.setNegIf(make(9), all);
    EXPECT_EQ(value(r), -9);
    r.setNegIf(make(9), none);
    EXPECT_EQ(value(r), 9);
}
