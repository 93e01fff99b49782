/*
 * Checks an exact division of signed 256-bit integers that returns its quotient as an int. Fixed
 * tables cover truncation, saturation and zero divisors, while a message capture alive during the
 * calls shows whether anything was reported. A seeded random run then compares the results with
 * GMP, or is skipped when GMP is not available.
 */
#include <Geometry/Collide/DataStructures/Planar/Predicates/zvcdPlanarGeometryPredicates.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#if ZV_TEST_HAVE_GMP
#include <Support/zvGmpReference.h>
#endif

#include <random>

namespace
{
    typedef __int128 I128;
    typedef unsigned __int128 U128;

    zvSimdInt256 fromInt128(I128 v)
    {
        // The cast keeps the two's complement bits of v. Negative rows depend on the widening to
        // 256 bits carrying the sign into the upper half.
        zvSimdInt128 s;
        s.setU128(U128(v));
        zvSimdInt256 r;
        r.setFromInt128(s);
        return r;
    }
    /// sign * 2^n + add.
    zvSimdInt256 pow2Plus(int n, I128 add, bool negative = false)
    {
        zvSimdInt256 r, one;
        one = fromInt128(1);
        r.shiftLeft(one, n);
        r.add(r, fromInt128(add));
        if (negative)
        {
            // Negation comes last and covers add as well: n = 3 and add = 1 give -9, not -7.
            r.setNeg(r);
        }
        return r;
    }
} // namespace

TEST(PlanarGeometryPredicates, ExactRatioToRealTruncatesTowardZero)
{
    struct Row
    {
        zvSimdInt256 m_num;
        zvSimdInt256 m_den;
        int m_expected;
    };
    // The quotient -2^150 / (2^120 + 1) lies just inside -2^30, so truncation gives -1073741823.
    // The last two rows are the largest magnitudes that are returned without a report.
    const Row rows[] = {
        {fromInt128(7), fromInt128(2), 3},
        {fromInt128(-7), fromInt128(2), -3},
        {fromInt128(7), fromInt128(-2), -3},
        {fromInt128(-7), fromInt128(-2), 3},
        {fromInt128(0), fromInt128(5), 0},
        {fromInt128(0), fromInt128(-5), 0},
        {fromInt128(-1), fromInt128(3), 0},
        {pow2Plus(150, 0, true), pow2Plus(120, 1), -1073741823},
        {pow2Plus(200, -1), pow2Plus(200, -1), 1},
        {pow2Plus(254, 0), pow2Plus(224, 0), 1 << 30},
        {fromInt128((I128(1) << 31) - 1), fromInt128(1), 0x7FFFFFFF},
        {fromInt128(-((I128(1) << 31) - 1)), fromInt128(1), -0x7FFFFFFF},
    };
    zvTest::MessageCapture capture;
    for (const Row& row : rows)
        EXPECT_EQ(zvcdPlanarGeometryPredicates::exactRatioToReal(row.m_num, row.m_den), row.m_expected);
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
}

TEST(PlanarGeometryPredicates, ExactRatioToRealReportsWhatItCannotAnswer)
{
    struct Row
    {
        zvSimdInt256 m_num;
        zvSimdInt256 m_den;
        int m_expected;
        zvUint32 m_id;
    };
    // 2^255 sets only the sign bit, so as a signed value this is -2^255, whose magnitude has no
    // positive counterpart in 256 bits.
    zvSimdInt256 mostNegative = pow2Plus(255, 0);
    const Row rows[] = {
        // A zero divisor would never shrink the remainder.
        {fromInt128(7), fromInt128(0), 0, 0x65C143C8},
        {fromInt128(0), fromInt128(0), 0, 0x65C143C8},
        // Quotients of 2^31 and above saturate instead of wrapping or looping.
        {fromInt128(I128(1) << 31), fromInt128(1), 0x7FFFFFFF, 0x3AD9A760},
        {fromInt128(-(I128(1) << 31)), fromInt128(1), -0x7FFFFFFF, 0x3AD9A760},
        {pow2Plus(130, 0), fromInt128(1), 0x7FFFFFFF, 0x3AD9A760},
        {mostNegative, fromInt128(1), -0x7FFFFFFF, 0x3AD9A760},
        {mostNegative, fromInt128(-3), 0x7FFFFFFF, 0x3AD9A760},
    };
    for (const Row& row : rows)
    {
        // A new capture for each row makes the count of one belong to a single call.
        zvTest::MessageCapture capture;
        EXPECT_EQ(zvcdPlanarGeometryPredicates::exactRatioToReal(row.m_num, row.m_den), row.m_expected);
        EXPECT_EQ(capture.countId(row.m_id), 1) << capture.text();
    }
    // The most negative divisor is 2^255 in magnitude.
    zvTest::MessageCapture capture;
    // Equal operands give 1, and 2^254 / -2^255 = -0.5 truncates to 0. Neither may report
    // anything.
    EXPECT_EQ(zvcdPlanarGeometryPredicates::exactRatioToReal(mostNegative, mostNegative), 1);
    EXPECT_EQ(zvcdPlanarGeometryPredicates::exactRatioToReal(pow2Plus(254, 0), mostNegative), 0);
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
}

#if ZV_TEST_HAVE_GMP
TEST(PlanarGeometryPredicates, ExactRatioToRealAgreesWithGmp)
{
    std::mt19937_64 rng(0x7A710);
    for (int iter = 0; iter < 20000; iter++)
    {
        // A divisor of random length and a quotient below 2^31 in magnitude.
        std::uint64_t dw[4], qw[4];
        for (int i = 0; i < 4; i++)
            dw[i] = rng();
        // With d below 2^224 and a quotient below 2^31, the numerator stays below 2^255 and fits
        // the signed width.
        const int dlen = 1 + int(rng() % 224);
        zvTest::Mpz d = zvTest::mpzFromWords(dw, 4);
        mpz_fdiv_r_2exp(d.get(), d.get(), unsigned(dlen));
        if (mpz_sgn(d.get()) == 0)
            mpz_set_ui(d.get(), 1);
        // The shift of 33 to 63 leaves a quotient of 31 bits down to 1 bit, so small quotients are
        // tested too.
        qw[0] = rng() >> (33 + rng() % 31);
        zvTest::Mpz n;
        mpz_mul_ui(n.get(), d.get(), qw[0]);
        // The remainder lies in 0..d-1, so adding it to qw[0] * d leaves the quotient at qw[0].
        // Signs are applied only afterwards, which is why the reference truncates toward zero.
        zvTest::Mpz rem = zvTest::mpzFromWords(dw, 4);
        mpz_fdiv_r(rem.get(), rem.get(), d.get());
        mpz_add(n.get(), n.get(), rem.get());
        if (rng() & 1)
            mpz_neg(n.get(), n.get());
        if (rng() & 1)
            mpz_neg(d.get(), d.get());
        zvTest::Mpz q;
        mpz_tdiv_q(q.get(), n.get(), d.get());

        std::uint64_t nw[4];
        zvTest::mpzToWords(n, nw, 4);
        zvTest::mpzToWords(d, dw, 4);
        zvSimdInt256 sn, sd;
        // Words run from least to most significant, two to each 128-bit half.
        sn.m_lo.setU128((U128(nw[1]) << 64) | nw[0]);
        sn.m_hi.setU128((U128(nw[3]) << 64) | nw[2]);
        sd.m_lo.setU128((U128(dw[1]) << 64) | dw[0]);
        sd.m_hi.setU128((U128(dw[3]) << 64) | dw[2]);
        ASSERT_EQ(zvcdPlanarGeometryPredicates::exactRatioToReal(sn, sd), int(mpz_get_si(q.get()))) << iter;
    }
}
#else
// The test keeps its name in both builds, so a run without GMP lists it as skipped.
TEST(PlanarGeometryPredicates, ExactRatioToRealAgreesWithGmp)
{
    GTEST_SKIP() << "libgmp-dev is not installed";
}
#endif
