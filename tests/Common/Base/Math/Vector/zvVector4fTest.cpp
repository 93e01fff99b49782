/*
 * Pins down the results of four-lane vector and scalar SIMD code: constants bit by bit, arithmetic
 * within stated tolerances, and the reports that misuse raises. Comparisons go through bitsOf
 * where one unit in the last place matters, and through near4 or EXPECT_NEAR where a tolerance is
 * given. A misuse test opens a zvTest::MessageCapture, makes the bad call and then searches the
 * capture for the message id or text, so the capture has to exist before the call. The only data
 * the tests share is the read-only constant table.
 */
#include <Common/Base/Math/Vector/zvVector4Util.h>
#include <Common/Base/Math/zvMath.h>
#include <Common/Base/Math/zvMathTestUtil.h>
#include <Support/zvTestSupport.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace zvMathTest;

namespace
{
    // Lanes are held as integers so that a comparison tells 0 from -0 and sees an error of one
    // unit in the last place, which a float comparison with a tolerance would let through.
    struct ConstantRow
    {
        int index;
        zvUint32 bits[4];
    };

    // The patterns of 1.0f and -1.0f, which differ in the sign bit alone.
    constexpr zvUint32 F1 = 0x3F800000u, FM1 = 0xBF800000u;

    // Every entry, by its bit patterns.
    const ConstantRow s_constantRows[] = {
        {ZV_QUADREAL_MINUS1, {FM1, FM1, FM1, FM1}},
        {ZV_QUADREAL_0, {0, 0, 0, 0}},
        {ZV_QUADREAL_1, {F1, F1, F1, F1}},
        {ZV_QUADREAL_2, {0x40000000u, 0x40000000u, 0x40000000u, 0x40000000u}},
        {ZV_QUADREAL_3, {0x40400000u, 0x40400000u, 0x40400000u, 0x40400000u}},
        {ZV_QUADREAL_4, {0x40800000u, 0x40800000u, 0x40800000u, 0x40800000u}},
        {ZV_QUADREAL_5, {0x40A00000u, 0x40A00000u, 0x40A00000u, 0x40A00000u}},
        {ZV_QUADREAL_6, {0x40C00000u, 0x40C00000u, 0x40C00000u, 0x40C00000u}},
        {ZV_QUADREAL_7, {0x40E00000u, 0x40E00000u, 0x40E00000u, 0x40E00000u}},
        {ZV_QUADREAL_8, {0x41000000u, 0x41000000u, 0x41000000u, 0x41000000u}},
        {ZV_QUADREAL_15, {0x41700000u, 0x41700000u, 0x41700000u, 0x41700000u}},
        {ZV_QUADREAL_16, {0x41800000u, 0x41800000u, 0x41800000u, 0x41800000u}},
        {ZV_QUADREAL_255, {0x437F0000u, 0x437F0000u, 0x437F0000u, 0x437F0000u}},
        {ZV_QUADREAL_256, {0x43800000u, 0x43800000u, 0x43800000u, 0x43800000u}},
        {ZV_QUADREAL_2_POW_23, {0x4B000000u, 0x4B000000u, 0x4B000000u, 0x4B000000u}},
        {ZV_QUADREAL_INV_0, {0, 0, 0, 0}},
        {ZV_QUADREAL_INV_1, {F1, F1, F1, F1}},
        {ZV_QUADREAL_INV_2, {0x3F000000u, 0x3F000000u, 0x3F000000u, 0x3F000000u}},
        {ZV_QUADREAL_INV_3, {0x3EAAAAABu, 0x3EAAAAABu, 0x3EAAAAABu, 0x3EAAAAABu}},
        {ZV_QUADREAL_INV_4, {0x3E800000u, 0x3E800000u, 0x3E800000u, 0x3E800000u}},
        {ZV_QUADREAL_INV_5, {0x3E4CCCCDu, 0x3E4CCCCDu, 0x3E4CCCCDu, 0x3E4CCCCDu}},
        {ZV_QUADREAL_INV_6, {0x3E2AAAABu, 0x3E2AAAABu, 0x3E2AAAABu, 0x3E2AAAABu}},
        {ZV_QUADREAL_INV_7, {0x3E124925u, 0x3E124925u, 0x3E124925u, 0x3E124925u}},
        {ZV_QUADREAL_INV_8, {0x3E000000u, 0x3E000000u, 0x3E000000u, 0x3E000000u}},
        {ZV_QUADREAL_INV_15, {0x3D888889u, 0x3D888889u, 0x3D888889u, 0x3D888889u}},
        {ZV_QUADREAL_INV_127, {0x3C010204u, 0x3C010204u, 0x3C010204u, 0x3C010204u}},
        {ZV_QUADREAL_INV_226, {0x3B90FDBCu, 0x3B90FDBCu, 0x3B90FDBCu, 0x3B90FDBCu}},
        {ZV_QUADREAL_INV_255, {0x3B808081u, 0x3B808081u, 0x3B808081u, 0x3B808081u}},
        {ZV_QUADREAL_1000, {F1, 0, 0, 0}},
        {ZV_QUADREAL_0100, {0, F1, 0, 0}},
        {ZV_QUADREAL_0010, {0, 0, F1, 0}},
        {ZV_QUADREAL_0001, {0, 0, 0, F1}},
        {ZV_QUADREAL_MAX, {0x7F7FFFEEu, 0x7F7FFFEEu, 0x7F7FFFEEu, 0x7F7FFFEEu}},
        {ZV_QUADREAL_ROOT_MAX, {0x5F7FFFF0u, 0x5F7FFFF0u, 0x5F7FFFF0u, 0x5F7FFFF0u}},
        {ZV_QUADREAL_EPS, {0x34000000u, 0x34000000u, 0x34000000u, 0x34000000u}},
        {ZV_QUADREAL_EPS_SQRD, {0x28800000u, 0x28800000u, 0x28800000u, 0x28800000u}},
        {ZV_QUADREAL_MIN, {0x00800000u, 0x00800000u, 0x00800000u, 0x00800000u}},
        {ZV_QUADREAL_MINUS_MAX, {0xFF7FFFEEu, 0xFF7FFFEEu, 0xFF7FFFEEu, 0xFF7FFFEEu}},
        {ZV_QUADREAL_MINUS_MIN, {0x80800000u, 0x80800000u, 0x80800000u, 0x80800000u}},
        {ZV_QUADREAL_M1P1M1P1, {FM1, F1, FM1, F1}},
        {ZV_QUADREAL_P1M1P1M1, {F1, FM1, F1, FM1}},
        {ZV_QUADREAL_1010, {F1, 0, F1, 0}},
        {ZV_QUADREAL_1100, {F1, F1, 0, 0}},
        {ZV_QUADREAL_0011, {0, 0, F1, F1}},
        {ZV_QUADREAL_1248, {F1, 0x40000000u, 0x40800000u, 0x41000000u}},
        {ZV_QUADREAL_8421, {0x41000000u, 0x40800000u, 0x40000000u, F1}},
        {ZV_QUADREAL_257_OVER_256, {0x3F808000u, 0x3F808000u, 0x3F808000u, 0x3F808000u}},
        {ZV_QUADREAL_30000_SHIFT16, {0x4EEA6000u, 0x4EEA6000u, 0x4EEA6000u, 0x4EEA6000u}},
        {ZV_QUADREAL_INV_30000_SHIFT16, {0x300BCF65u, 0x300BCF65u, 0x300BCF65u, 0x300BCF65u}},
        {ZV_QUADREAL_PI, {0x40490FDBu, 0x40490FDBu, 0x40490FDBu, 0x40490FDBu}},
        {ZV_QUADREAL_PI_HALF, {0x3FC90FDBu, 0x3FC90FDBu, 0x3FC90FDBu, 0x3FC90FDBu}},
        {ZV_QUADREAL_PI_QUARTER, {0x3F490FDBu, 0x3F490FDBu, 0x3F490FDBu, 0x3F490FDBu}},
        {ZV_QUADREAL_FOUR_PI_THIRD, {0x40860A92u, 0x40860A92u, 0x40860A92u, 0x40860A92u}},
        {ZV_QUADREAL_TWO_PI, {0x40C90FDBu, 0x40C90FDBu, 0x40C90FDBu, 0x40C90FDBu}},
        {ZV_QUADREAL_FOUR_PI, {0x41490FDBu, 0x41490FDBu, 0x41490FDBu, 0x41490FDBu}},
        {ZV_QUADREAL_DEG2RAD, {0x3C8EFA35u, 0x3C8EFA35u, 0x3C8EFA35u, 0x3C8EFA35u}},
        {ZV_QUADREAL_RAD2DEG, {0x42652EE0u, 0x42652EE0u, 0x42652EE0u, 0x42652EE0u}},
    };
} // namespace

TEST(zvVectorConstants, TableHoldsTheListedBitPatterns)
{
    // A new row needs a new count here. An assertion that ends the test is used so that the loop
    // does not run on a table of the wrong length. The bad-index loop in ReadingMisuseAsserts
    // expects 58 to be rejected, so a constant at that index would break it too.
    ASSERT_EQ(ZV_COUNT_OF(s_constantRows), 57);
    for (const ConstantRow& row : s_constantRows)
    {
        const zvVector4f& v = zvVector4f::getConstant(row.index);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(bitsOf(v.getComponent(i)), row.bits[i]) << "constant " << row.index << " lane " << i;
        // A constant may be read as a zvSimdReal exactly when its four lanes agree.
        // ZV_QUADREAL_1010 holds {F1, 0, F1, 0} and must be refused, while ZV_QUADREAL_INV_0 with
        // four zero lanes must be accepted.
        const bool equalLanes = row.bits[0] == row.bits[1] && row.bits[1] == row.bits[2] && row.bits[2] == row.bits[3];
        EXPECT_EQ(zvIsSimdRealConstant(row.index), equalLanes) << "constant " << row.index;
    }
    // The scalar names have to agree with the table. This maximum lies 17 representable steps
    // below the largest finite float, 0x7F7FFFFF, so it must not be replaced by the limit from the
    // standard library.
    EXPECT_EQ(bitsOf(zvSimdReal_Max.getReal()), 0x7F7FFFEEu);
    EXPECT_EQ(bitsOf(ZV_REAL_MAX), 0x7F7FFFEEu);
    EXPECT_EQ(ZV_REAL_EPSILON, zvSimdReal_Eps.getReal());
}

TEST(zvVectorConstants, ReadingMisuseAsserts)
{
    {
        zvTest::MessageCapture cap;
        const zvSimdReal s = zvSimdReal::getConstant(ZV_QUADREAL_1000);
        EXPECT_TRUE(cap.hasId(0x909FF234));
        EXPECT_TRUE(cap.contains("not a simdreal constant"));
        // The misuse is reported but the read still returns a value, here lane 0 of {1, 0, 0, 0}.
        EXPECT_EQ(s.getReal(), 1.0f);
    }
    {
        // The block opens a fresh capture, because the test for no messages would fail if the
        // report from the block above were still in it.
        zvTest::MessageCapture cap;
        EXPECT_EQ(zvSimdReal::getConstant(ZV_QUADREAL_PI).getReal(), zvSimdReal_Pi.getReal());
        EXPECT_TRUE(cap.lines().empty());
    }
    // 0 and 58 are rejected as well as the negative index, so a zero-initialised index is caught
    // and does not quietly name a constant.
    for (int bad : {0, 58, -3})
    {
        zvTest::MessageCapture cap;
        zvVector4f::getConstant(bad);
        EXPECT_EQ(cap.countId(0x2771FAA0), 1) << bad;
        EXPECT_TRUE(cap.contains("unknown vector constant"));
    }
}

TEST(zvVector4f, ReciprocalAndRootZeroRules)
{
    // Lanes 0 and 2 hold both signed zeros, so the zero rule has to catch -0 as well as +0. The
    // other lanes have reciprocals that a float holds exactly, which is why the full-accuracy case
    // can ask for a tolerance of 0.
    const zvVector4f a(0.0f, 4.0f, -0.0f, 0.25f);
    zvVector4f r;
    r.setReciprocal<ZV_ACCURACY_FAST, ZV_DIV_RESULT_ZERO>(a);
    EXPECT_TRUE(near4(r, 0.0f, 0.25f, 0.0f, 4.0f, 1e-6f));
    r.setReciprocal<ZV_ACCURACY_FULL, ZV_DIV_RESULT_ZERO>(a);
    EXPECT_TRUE(near4(r, 0.0f, 0.25f, 0.0f, 4.0f, 0.0f));
    r.setReciprocal<ZV_ACCURACY_FAST, ZV_DIV_RESULT_MAX>(a);
    EXPECT_EQ(bitsOf(r.getComponent<0>()), 0x7F7FFFEEu);
    r.setReciprocal<ZV_ACCURACY_FAST, ZV_DIV_UNCHECKED>(a);
    // Either outcome is accepted: a raw estimate of 1/0 is infinite, but a refinement step that
    // multiplies it by the zero input turns it into NaN.
    EXPECT_TRUE(std::isinf(r.getComponent<0>()) || std::isnan(r.getComponent<0>()));

    // Division by zero under the max rule takes the numerator's sign.
    zvVector4f d;
    // Lane by lane: -3/0 gives the negative maximum, 3/0 the positive one, and 6/2 stays an
    // ordinary quotient, so the rule must touch only the lanes with a zero divisor.
    d.setDiv<ZV_ACCURACY_FAST, ZV_DIV_RESULT_MAX>(zvVector4f(-3.0f, 3.0f, 6.0f, 0.0f),
                                                  zvVector4f(0.0f, 0.0f, 2.0f, 1.0f));
    EXPECT_EQ(bitsOf(d.getComponent<0>()), 0xFF7FFFEEu);
    EXPECT_EQ(bitsOf(d.getComponent<1>()), 0x7F7FFFEEu);
    EXPECT_NEAR(d.getComponent<2>(), 3.0f, 1e-6f);

    const zvVector4f s(0.0f, 4.0f, -1.0f, 2.0f);
    // The zero rule of the inverse root covers negative arguments too: 0 and -1 both give 0, while
    // 4 gives 0.5 and 2 gives about 0.7071.
    r.setSqrtInverse<ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>(s);
    EXPECT_TRUE(near4(r, 0.0f, 0.5f, 0.0f, 0.70710678f, 1e-6f));
    r.setSqrtInverse<ZV_ACCURACY_FULL, ZV_SQRT_RESULT_ZERO>(s);
    EXPECT_TRUE(near4(r, 0.0f, 0.5f, 0.0f, 0.70710678f, 1e-7f));
    // The fast root is 0 for arguments <= 0 whatever the rule.
    r.setSqrt<ZV_ACCURACY_FAST, ZV_SQRT_UNCHECKED>(s);
    EXPECT_TRUE(near4(r, 0.0f, 2.0f, 0.0f, 1.41421356f, 1e-6f));
    r.setSqrt<ZV_ACCURACY_FULL, ZV_SQRT_RESULT_ZERO>(s);
    EXPECT_TRUE(near4(r, 0.0f, 2.0f, 0.0f, 1.41421356f, 0.0f + 1e-7f));

    zvVector4f zero;
    zero.setZero();
    // The inverse length of a zero vector is 0, not infinity, so normalizing it leaves zeros and
    // no NaN. zvVectorNf::normalize differs: it turns a zero vector into the first axis.
    EXPECT_EQ(zero.lengthInverse<3>().getReal(), 0.0f);
    EXPECT_EQ(zero.length<3>().getReal(), 0.0f);
    zero.normalize<4>();
    EXPECT_TRUE(near4(zero, 0, 0, 0, 0, 0.0f));

    zvSimdReal sr;
    sr.setReciprocal<ZV_ACCURACY_FAST, ZV_DIV_RESULT_ZERO>(zvSimdReal(0.0f));
    EXPECT_EQ(sr.getReal(), 0.0f);
}

TEST(zvVector4f, FastEstimatesAreRefinedOnce)
{
    // One Newton step on a 12-bit estimate leaves about 23 bits.
    for (zvReal x : {0.001f, 0.3f, 1.0f, 7.0f, 12345.0f, 3.0e20f})
    {
        zvSimdReal r, q;
        r.setReciprocal<ZV_ACCURACY_FAST, ZV_DIV_UNCHECKED>(zvSimdReal(x));
        q.setSqrtInverse<ZV_ACCURACY_FAST, ZV_SQRT_UNCHECKED>(zvSimdReal(x));
        // Multiplying the result back by x makes the error relative, so one bound serves inputs
        // from 0.001 to 3e20. The root in the next line is taken in double to keep its own
        // rounding out of the measured error.
        EXPECT_NEAR(r.getReal() * x, 1.0f, 4e-7f) << x;
        EXPECT_NEAR(q.getReal() * std::sqrt(double(x)), 1.0, 4e-7) << x;
    }
    zvVector4f v(3.0f, 4.0f, 0.0f, 0.0f);
    EXPECT_NEAR(v.length<3>().getReal(), 5.0f, 5e-6f);
    v.normalize<3>();
    EXPECT_NEAR(v.lengthSquared<3>().getReal(), 1.0f, 1e-6f);
}

TEST(zvVector4f, FloorFollowsTheTwoPow23Steps)
{
    struct Row
    {
        // The rows sit on the edges of the method. 8388607.5 is the largest float that still has a
        // fraction; from 2^23 upwards every float is whole, so 1e10 must come back unchanged.
        // 0.99999994 is the largest float below 1 and must not round up, and whole negatives such
        // as -3 must not drop to -4.
        zvReal in, out;
    } rows[] = {{2.5f, 2.0f},   {-0.5f, -1.0f},   {-2.5f, -3.0f},          {3.0f, 3.0f},
                {-3.0f, -3.0f}, {0.0f, 0.0f},     {0.99999994f, 0.0f},     {-1e-3f, -1.0f},
                {1e10f, 1e10f}, {-1e10f, -1e10f}, {8388607.5f, 8388607.0f}};
    for (const Row& row : rows)
    {
        zvVector4f v;
        v.setAll(row.in);
        // Source and destination are the same vector, so the method must not overwrite lanes it
        // still has to read.
        v.setFloor(v);
        EXPECT_EQ(v.getComponent<2>(), row.out) << row.in;
        EXPECT_EQ(zvMath::floor(row.in), row.out) << row.in;
    }
    // Truncation goes towards zero, unlike the floor above: -2.7 gives -2 here, where floor would
    // give -3.
    EXPECT_EQ(zvMath::truncateToInt(-2.7f), -2);
    EXPECT_EQ(zvMath::truncateToInt(2.7f), 2);
}

TEST(zvVector4f, IndexOfExtremeComponents)
{
    // The template argument limits the search, so the 9 in w is ignored. Of the two equal maxima
    // in lanes 1 and 2 the higher index wins.
    EXPECT_EQ(zvVector4f(2, 5, 5, 9).getIndexOfMaxComponent<3>(), 2);
    EXPECT_EQ(zvVector4f(7, 5, 5, 9).getIndexOfMaxComponent<3>(), 0);
    // Magnitudes are compared: -7 and 7 tie, and again the higher index is returned.
    EXPECT_EQ(zvVector4f(-7, 3, 7, 0).getIndexOfMaxAbsComponent<3>(), 2);
    EXPECT_EQ(zvVector4f(-8, 3, 7, 100).getIndexOfMaxAbsComponent<3>(), 0);
    // Ties go the other way for the minimum: lanes 1, 2 and 3 are equal and the lowest index is
    // returned.
    EXPECT_EQ(zvVector4f(3, 1, 1, 1).getIndexOfMinComponent<4>(), 1);
    EXPECT_EQ(zvVector4f(3, 2, 2, -1).getIndexOfMinComponent<4>(), 3);

    zvTest::MessageCapture cap;
    const zvReal nan = std::numeric_limits<zvReal>::quiet_NaN();
    // NaN compares unequal even to itself, so no lane can match the minimum. The call reports this
    // and falls back to index 0, which callers could mistake for a real answer.
    EXPECT_EQ(zvVector4f(nan, nan, nan, nan).getIndexOfMinComponent<4>(), 0);
    EXPECT_TRUE(cap.hasId(0x02842FB1));
    EXPECT_TRUE(cap.contains("inconsistent min value of self"));
}

TEST(zvVector4f, LaneOperations)
{
    zvVector4f c;
    // The w inputs 5 and 7 must not leak into the result, whose w is 0.
    c.setCross(zvVector4f(1, 2, 3, 5), zvVector4f(4, 5, 6, 7));
    EXPECT_TRUE(near4(c, -3, 6, -3, 0, 0.0f));

    zvVector4f n;
    // The argument is a count of leading lanes, not a lane index: 1 negates x alone and 3 negates
    // x, y and z.
    n.setNeg<1>(zvVector4f(1, 2, 3, 4));
    EXPECT_TRUE(near4(n, -1, 2, 3, 4, 0.0f));
    n.setNeg<3>(zvVector4f(1, 2, 3, 4));
    EXPECT_TRUE(near4(n, -1, -2, -3, 4, 0.0f));

    zvVector4f w;
    w.setXYZ_W(zvVector4f(1, 2, 3, 4), zvVector4f(5, 6, 7, 8));
    EXPECT_TRUE(near4(w, 1, 2, 3, 8, 0.0f));
    w.setXYZ_0(w);
    EXPECT_TRUE(near4(w, 1, 2, 3, 0, 0.0f));

    // The second operand's w is taken as 1 whatever it holds: 1 + 2 + 3 + 4 = 10, with the 100
    // ignored.
    EXPECT_EQ(zvVector4f(1, 2, 3, 4).dot4xyz1(zvVector4f(1, 1, 1, 100)).getReal(), 10.0f);
    EXPECT_EQ(zvVector4f(1, 2, 3, 4).horizontalAdd<3>().getReal(), 6.0f);
    EXPECT_EQ(zvVector4f(1, 9, 3, 40).horizontalMax<3>().getReal(), 9.0f);
    // The tolerance applies per lane: x differs by 0.05, within 0.1. The w lanes, 99 against 0,
    // count only in the four-lane form below.
    EXPECT_TRUE(zvVector4f(1, 2, 3, 99).allEqual<3>(zvVector4f(1.05f, 2, 3, 0), zvSimdReal(0.1f)));
    EXPECT_FALSE(zvVector4f(1, 2, 3, 99).allEqual<4>(zvVector4f(1.05f, 2, 3, 0), zvSimdReal(0.1f)));
    const zvReal nan = std::numeric_limits<zvReal>::quiet_NaN();
    EXPECT_TRUE(zvVector4f(1, 2, 3, nan).isOk<3>());
    EXPECT_FALSE(zvVector4f(1, 2, 3, nan).isOk<4>());
    // Only the first N lanes count; the largest floats and denormals are finite, either infinity is not.
    const zvReal inf = std::numeric_limits<zvReal>::infinity();
    EXPECT_TRUE(zvVector4f(3.4e38f, -3.4e38f, 1e-40f, inf).isFinite<3>());
    EXPECT_FALSE(zvVector4f(3.4e38f, -3.4e38f, 1e-40f, inf).isFinite<4>());
    EXPECT_FALSE(zvVector4f(1, -inf, 3, 4).isFinite<3>());
    EXPECT_FALSE(zvVector4f(nan, 2, 3, 4).isFinite<1>());
    EXPECT_TRUE(zvVector4f(0.6f, 0.8f, 0, 7).isNormalized<3>(zvSimdReal(1e-4f)));

    zvVector4fComparison m = zvVector4f(1, 5, 2, 8).less(zvVector4f(2, 2, 2, 9));
    // Lane i sets bit i. 1 < 2 and 8 < 9 hold, 5 < 2 and 2 < 2 do not, so bits 0 and 3 give 1 + 8
    // = 9.
    EXPECT_EQ(m.getMask(), 0x9);
    EXPECT_TRUE(m.anyIsSet());
    EXPECT_FALSE(m.allAreSet<zvVector4ComparisonMask::MASK_XYZ>());
    zvVector4f s;
    // Set lanes take the first value and clear lanes the second.
    s.setSelect(m, zvVector4f(1, 1, 1, 1), zvVector4f(0, 0, 0, 0));
    EXPECT_TRUE(near4(s, 1, 0, 0, 1, 0.0f));
}

// A lane written by index replaces that lane's bits alone: the others keep theirs, NaN payloads and
// negative zeros included.
TEST(zvVector4f, SetComponentReplacesOneLaneBitForBit)
{
    // These patterns are easily damaged: a NaN payload, a negative zero and the smallest denormal,
    // which arithmetic under flush-to-zero could turn into 0.
    const zvUint32 in[4] = {0x7FC01234u, 0x80000000u, 0x00000001u, 0xBF800000u};
    // A signalling NaN; an arithmetic operation on it would set its quiet bit, so only a plain
    // move of the bits passes.
    const zvUint32 put = 0xFF812345u;
    zvReal putReal;
    std::memcpy(&putReal, &put, 4);
    for (int lane = 0; lane < 4; ++lane)
    {
        // _mm_load_ps and _mm_store_ps need a 16-byte aligned address.
        alignas(16) zvReal lanes[4];
        std::memcpy(lanes, in, sizeof(lanes));
        zvVector4f v;
        v.m_quad = _mm_load_ps(lanes);
        // The lane is a template argument and must be known at compile time, so the loop variable
        // has to be mapped to four separate calls.
        switch (lane)
        {
        case 0: v.setComponent<0>(putReal); break;
        case 1: v.setComponent<1>(putReal); break;
        case 2: v.setComponent<2>(putReal); break;
        default: v.setComponent<3>(putReal); break;
        }
        _mm_store_ps(lanes, v.m_quad);
        zvUint32 out[4];
        std::memcpy(out, lanes, sizeof(out));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(i == lane ? put : in[i], out[i]) << "lane " << lane << ", read " << i;
    }
}

TEST(zvVector4f, MisuseAsserts)
{
    zvVector4f v(1, 2, 3, 4);
    {
        zvTest::MessageCapture cap;
        v.getComponent(4);
        EXPECT_TRUE(cap.hasId(0x6D0C31D7));
        EXPECT_TRUE(cap.contains("index out of bounds for component access"));
    }
    {
        zvTest::MessageCapture cap;
        zvVector4fComparison c;
        // A mask has one bit per lane, so 15 is the largest value and 16 the first that does not
        // fit.
        c.set(16);
        EXPECT_TRUE(cap.hasId(0x557DAC2A));
        c.set(5);
        EXPECT_EQ(c.getMask(), 5);
    }
    {
        zvTest::MessageCapture cap;
        // The array is 16-byte aligned, so buf + 1 lies 4 bytes past a boundary: wrong for a
        // vector-aligned load, right for an element-aligned one. The count staying at 1 after the
        // second load proves that it raised nothing.
        alignas(16) zvReal buf[8] = {0, 1, 2, 3, 4, 5, 6, 7};
        v.load<4, ZV_IO_VECTOR_ALIGNED>(buf + 1);
        EXPECT_EQ(cap.countId(0x64211C2F), 1);
        EXPECT_TRUE(cap.contains("pointer must be aligned for SIMD."));
        v.load<4, ZV_IO_ELEMENT_ALIGNED>(buf + 1);
        EXPECT_EQ(cap.countId(0x64211C2F), 1);
        EXPECT_TRUE(near4(v, 1, 2, 3, 4, 0.0f));
    }
    {
        zvTest::MessageCapture cap;
        zvSimdReal a(1.0f);
        // Only x is greater than zero, so the mask is mixed. A scalar select reports such a mask.
        a.setSelect(zvVector4f(1, 0, 0, 0).greaterZero(), a, a);
        EXPECT_TRUE(cap.hasId(0x0C78F08E));
        EXPECT_TRUE(cap.contains("illegal compare mask"));
    }
}

TEST(zvVector4f, Int24InWUnderBothNames)
{
    zvVector4f v(1, 2, 3, 4);
    v.setInt24W(0x123456);
    // The integer fills the low 24 bits and the top byte is 0x3F. Any stored value therefore reads
    // as an ordinary float from 0.5 to just under 2, never as a NaN or denormal.
    EXPECT_EQ(bitsOf(v.getComponent<3>()), 0x3F123456u);
    EXPECT_EQ(v.getInt24W(), 0x123456);
    EXPECT_EQ(v.loadInt24FromW(), 0x123456);
    EXPECT_TRUE(near4(v, 1, 2, 3, v.getComponent<3>(), 0.0f));
    v.storeInt24InW(7);
    EXPECT_EQ(v.getInt24W(), 7);

    zvTest::MessageCapture cap;
    // 1 << 24 is the first value that needs a 25th bit. 0xFFFFFF still fits, so the count must not
    // rise after it.
    v.setInt24W(1 << 24);
    EXPECT_EQ(cap.countId(0xF0781100), 1);
    EXPECT_TRUE(cap.contains("can only store 24 bit integer"));
    v.storeInt24InW(0xFFFFFF);
    EXPECT_EQ(cap.countId(0xF0781100), 1);
}

TEST(zvVector4f, LoadsAndStoresOfDoublesAndHalves)
{
    // The fourth value is beyond the float range; a three-lane load has to leave it out.
    alignas(32) zvDouble64 d[4] = {1.5, -2.25, 3.0, 1e300};
    zvVector4f v;
    v.load<3, ZV_IO_VECTOR_ALIGNED>(d);
    EXPECT_TRUE(near3(v, 1.5f, -2.25f, 3.0f, 0.0f));
    // The nines mark untouched elements: a two-lane store must leave o[2] as it was.
    alignas(32) zvDouble64 o[4] = {9, 9, 9, 9};
    v.store<2, ZV_IO_VECTOR_ALIGNED>(o);
    EXPECT_EQ(o[0], 1.5);
    EXPECT_EQ(o[1], -2.25);
    EXPECT_EQ(o[2], 9.0);

    zvHalf h[4];
    // The half keeps the upper 16 bits of the float pattern: 0x3F800000 becomes 0x3F80. The third
    // value is 0x3F808000, whose lower part is lost, so it reads back as 1.0.
    zvVector4f(1.0f, -2.0f, 1.0039063f, 0.0f).store<4>(h);
    EXPECT_EQ(zvUint16(h[0].m_value), 0x3F80);
    EXPECT_EQ(zvUint16(h[1].m_value), 0xC000);
    zvVector4f back;
    back.load<4>(h);
    EXPECT_TRUE(near4(back, 1.0f, -2.0f, 1.0f, 0.0f, 0.0f));

    zvTest::MessageCapture cap;
    back.load<2>(reinterpret_cast<const zvHalf*>(reinterpret_cast<const char*>(h) + 1));
    EXPECT_TRUE(cap.contains("pointer must be aligned to native size of zvHalf."));
}

TEST(zvVector4Util, UnitPerpendicular)
{
    zvVector4f p;
    // The input's w plays no part and the result's w is 0. The result is perpendicular because
    // -0.7071 + 0.7071 + 0 = 0; a zero input, which has no direction, gives zero.
    zvVector4Util::computeUnitPerpendicular(zvVector4f(1, 1, 1, 5), p);
    EXPECT_TRUE(near4(p, -0.70710678f, 0.70710678f, 0.0f, 0.0f, 1e-6f));
    zvVector4Util::computeUnitPerpendicular(zvVector4f(0, 0, 1, 5), p);
    EXPECT_TRUE(near4(p, -1.0f, 0.0f, 0.0f, 0.0f, 1e-6f));
    zvVector4Util::computeUnitPerpendicular(zvVector4f(0, 0, 0, 0), p);
    EXPECT_TRUE(near4(p, 0, 0, 0, 0, 0.0f));
}

TEST(zvVector4Util, Atan2Quadrants)
{
    struct Row
    {
        // Sine comes first, as in std::atan2. The pairs need not have unit length, and those with
        // c = 0 lie where a plain s / c would divide by zero.
        zvReal s, c;
    } rows[] = {{0, 1}, {1, 1}, {1, 0}, {1, -1}, {0.3f, -2}, {-1, -1}, {-1, 0}, {-2, 0.5f}, {0, -1}, {5, 0.01f}};
    for (const Row& r : rows)
        EXPECT_NEAR(zvVector4Util::atan2(zvSimdReal(r.s), zvSimdReal(r.c)).getReal(), std::atan2(r.s, r.c), 2e-5f)
            << r.s << "," << r.c;
    EXPECT_EQ(zvVector4Util::atan2(zvSimdReal(0.0f), zvSimdReal(0.0f)).getReal(), 0.0f);
}

TEST(zvVector4Util, PackIntoUint32TruncatesAndWraps)
{
    // x * 116.36363 + 0.5, truncated, + 128, low byte; x in the lowest byte.
    const zvUint32 packed = zvVector4Util::packQuaternionIntoUint32(zvVector4f(0.5f, -0.5f, 0.0f, 1.1f));
    // 0.5 * 116.36363 + 0.5 = 58.68, truncated to 58, plus 128 is 186.
    EXPECT_EQ(186u, packed & 0xFF);
    EXPECT_EQ(71u, (packed >> 8) & 0xFF) << "-57.68 truncates towards zero";
    EXPECT_EQ(128u, (packed >> 16) & 0xFF);
    EXPECT_EQ(0u, packed >> 24) << "128 + 128 wraps";
    zvVector4f back;
    zvVector4Util::unpackUint32IntoQuaternion(packed, back);
    EXPECT_NEAR(0.5f, back.getComponent(0), 0.01f);
    // The bound is wider than for x because truncation towards zero costs a negative value more:
    // -57 / 116.36363 is about -0.4898. The w lane is left out, since its wrapped byte no longer
    // stands for 1.1.
    EXPECT_NEAR(-0.5f, back.getComponent(1), 0.02f);
    EXPECT_EQ(0.0f, back.getComponent(2));

    // Products beyond the integer range saturate as the hardware conversion does (NaN to the low limit).
    const zvUint32 huge = zvVector4Util::packQuaternionIntoUint32(zvVector4f(2e7f, -2e7f, std::nanf(""), 0.0f));
    // 2e7 * 116.36363 exceeds 2^31. The upper limit 0x7FFFFFFF plus 128 has the low byte 0x7F, and
    // the lower limit 0x80000000 plus 128 has 0x80. NaN and 0 give 0x80 as well.
    EXPECT_EQ(0x8080807Fu, huge);
}
