/*
 * Checks the double comparison mask on its own and as the result of scalar and vector comparisons.
 * Small integers serve as the model: each mask from 0 to 15 is turned into lanes, combined, read
 * back and compared with the same integer operation. The float classes act as reference for index
 * searches and scalar comparisons. Beyond the mask value, lanes must be whole, because a select
 * works on all 64 bits while a mask read sees just the sign bits.
 */
#include <Common/Base/Math/Vector/zvVector4d.h>
#include <Common/Base/Math/Vector/zvVector4f.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <limits>

namespace
{
    // Bit 0 stands for x and bit 3 for w. A value outside 0 to 15 is reported by set, which then
    // uses its low four bits.
    zvVector4dComparison fromMask(int m)
    {
        zvVector4dComparison c;
        c.set(m);
        return c;
    }

    /// Each 64-bit lane all ones or all zeros (a half-set lane would select garbage).
    bool lanesAreWhole(const zvVector4dComparison& c)
    {
        // _mm_store_pd needs a 16-byte aligned target. x and y land in v[0] and v[1], z and w in
        // v[2] and v[3].
        alignas(16) zvUint64 v[4];
        _mm_store_pd(reinterpret_cast<double*>(v), c.m_xy);
        _mm_store_pd(reinterpret_cast<double*>(v + 2), c.m_zw);
        for (zvUint64 x : v)
            if (x != 0 && x != ~zvUint64(0))
                return false;
        return true;
    }
} // namespace

TEST(Vector4dComparison, MasksAndLaneLogicOverAllPairs)
{
    for (int a = 0; a < 16; a++)
    {
        const zvVector4dComparison ca = fromMask(a);
        ASSERT_EQ(ca.getMask(), a);
        ASSERT_TRUE(lanesAreWhole(ca));
        zvVector4fComparison fa;
        // The float comparison with the same mask supplies the expected index, also for mask 0,
        // where no lane is set.
        fa.set(a);
        EXPECT_EQ(ca.getIndexOfLastComponentSet(), fa.getIndexOfLastComponentSet());
        EXPECT_EQ(ca.getIndexOfFirstComponentSet(), fa.getIndexOfFirstComponentSet());
        EXPECT_EQ(ca.anyIsSet(), a != 0);
        EXPECT_EQ(ca.allAreSet(), a == 15);
        EXPECT_EQ(ca.allAreSet<zvVector4ComparisonMask::MASK_XYZ>(), (a & 7) == 7);
        EXPECT_EQ(ca.anyIsSet<zvVector4ComparisonMask::MASK_ZW>(), (a & 12) != 0);
        EXPECT_EQ(ca.getMask<zvVector4ComparisonMask::MASK_YW>(), a & 10);
        zvVector4dComparison n;
        n.setNot(ca);
        EXPECT_EQ(n.getMask(), ~a & 15);
        EXPECT_TRUE(lanesAreWhole(n));
        for (int b = 0; b < 16; b++)
        {
            const zvVector4dComparison cb = fromMask(b);
            zvVector4dComparison r;
            r.setAnd(ca, cb);
            EXPECT_EQ(r.getMask(), a & b);
            r.setOr(ca, cb);
            EXPECT_EQ(r.getMask(), a | b);
            // Keeps the lanes that are set in the first operand and clear in the second: 6 and 2
            // give 4. The SSE and-not intrinsic negates its first operand instead, so operand
            // order matters here.
            r.setAndNot(ca, cb);
            EXPECT_EQ(r.getMask(), a & ~b);
            r.setXor(ca, cb);
            EXPECT_EQ(r.getMask(), a ^ b);
            // Mask 5 takes x and z from ca, y and w from cb; a = 15 with b = 0 gives 5.
            r.setSelect(fromMask(5), ca, cb);
            EXPECT_EQ(r.getMask(), (a & 5) | (b & ~5));
        }
    }
    zvVector4dComparison c;
    c.set<zvVector4ComparisonMask::MASK_XW>();
    EXPECT_EQ(c.getMask(), 9);
    EXPECT_TRUE(lanesAreWhole(c));
}

TEST(Vector4dComparison, IllegalRuntimeMaskAsserts)
{
    zvTest::MessageCapture cap;
    for (int m : {0, 7, 15})
        fromMask(m);
    EXPECT_TRUE(cap.lines().empty());
    for (int m : {16, -1, 255})
    {
        // Cleared for each value so that the count of 1 below belongs to this call alone.
        cap.clear();
        const zvVector4dComparison c = fromMask(m);
        EXPECT_EQ(cap.countId(0x557DAC2A), 1) << m;
        EXPECT_TRUE(cap.contains("illegal mask value handed in"));
        EXPECT_TRUE(cap.contains("Math/Vector/Sse/zvSseVector4Comparison_D"));
        EXPECT_EQ(c.getMask(), m & 15); // goes on with the low four bits
    }
}

TEST(Vector4dComparison, ScalarComparisonsAndSelect)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row
    {
        double a, b;
    };
    const Row rows[] = {{1, 2}, {2, 1}, {-0.0, 0.0}, {-3, -3}, {nan, 1}, {1, nan}};
    for (const Row& r : rows)
    {
        SCOPED_TRACE(::testing::Message() << r.a << " vs " << r.b);
        const zvSimdDouble64 a(r.a), b(r.b);
        // The row values are exact in float, so narrowing loses nothing and the float class can
        // serve as reference.
        const zvSimdReal af(float(r.a)), bf(float(r.b));
        // Scalar comparisons fill all four lanes alike, as in single precision.
        EXPECT_EQ((a < b).getMask(), (af < bf).getMask());
        EXPECT_EQ((a <= b).getMask(), (af <= bf).getMask());
        EXPECT_EQ((a > b).getMask(), (af > bf).getMask());
        EXPECT_EQ((a >= b).getMask(), (af >= bf).getMask());
        EXPECT_EQ(a.equal(b).getMask(), af.equal(bf).getMask());
        EXPECT_EQ(a.lessZero().getMask(), af.lessZero().getMask());
        EXPECT_EQ(a.greaterZero().getMask(), af.greaterZero().getMask());
        EXPECT_EQ(a.equalZero().getMask(), af.equalZero().getMask());
        EXPECT_EQ(a.isLess(b), af.isLess(bf));
        EXPECT_EQ(a.isLessEqual(b), af.isLessEqual(bf));
        EXPECT_EQ(a.isGreater(b), af.isGreater(bf));
        EXPECT_EQ(a.isGreaterEqual(b), af.isGreaterEqual(bf));
        EXPECT_EQ(a.isEqual(b), af.isEqual(bf));
        EXPECT_EQ(a.isLessZero(), af.isLessZero());
        EXPECT_EQ(a.isLessEqualZero(), af.isLessEqualZero());
        EXPECT_EQ(a.isGreaterZero(), af.isGreaterZero());
        EXPECT_EQ(a.isGreaterEqualZero(), af.isGreaterEqualZero());
        EXPECT_EQ(a.isEqualZero(), af.isEqualZero());
        EXPECT_EQ(a.isNotEqualZero(), af.isNotEqualZero());
        EXPECT_EQ(a.isSignBitSet(), af.isSignBitSet());
        EXPECT_EQ(a.isOk(), af.isOk());
        // For 1 against 2 the difference equals the tolerance, so both classes must treat the
        // border alike.
        EXPECT_EQ(a.approxEqual(b, zvSimdDouble64(1.0)), af.approxEqual(bf, zvSimdReal(1.0f)));
    }

    zvTest::MessageCapture cap;
    zvSimdDouble64 s;
    s.setSelect(zvSimdDouble64(1.0) < zvSimdDouble64(2.0), zvSimdDouble64(7.0), zvSimdDouble64(9.0));
    EXPECT_EQ(s.getReal(), 7.0);
    s.setSelect(zvSimdDouble64(3.0) < zvSimdDouble64(2.0), zvSimdDouble64(7.0), zvSimdDouble64(9.0));
    EXPECT_EQ(s.getReal(), 9.0);
    EXPECT_TRUE(cap.lines().empty());

    // A lane comparison of a vector used as a scalar condition: the lanes disagree.
    const zvVector4dComparison mixed = zvVector4d(1, 1, 5, 5).less(zvVector4d(2, 2, 2, 2));
    // 1 < 2 holds in x and y while 5 < 2 fails in z and w, so the mask is 3, neither 0 nor 15.
    s.setSelect(mixed, zvSimdDouble64(7.0), zvSimdDouble64(9.0));
    EXPECT_EQ(cap.countId(0x0C78F08E), 1);
    EXPECT_TRUE(cap.contains("illegal compare mask"));
    EXPECT_TRUE(cap.contains("Math/Vector/Sse/zvSseSimdReal_D"));
    EXPECT_EQ(s.getReal(), 7.0); // goes on with the (x, y) half
    cap.clear();
    // Called directly, the check reports under the id that the caller passes in.
    zvSimdDouble64::assertCompareMask(mixed, 0x05831C04);
    EXPECT_EQ(cap.countId(0x05831C04), 1);
}
