// Exact vertex comparisons: fractions of wide integers, the projected turn of
// three plane-triple vertices and its interval filter, and the exact line
// direction; tables of known cases, then GMP's rationals and CGAL's exact
// two-dimensional orientation on seeded and near-degenerate inputs.

#include <Geometry/Collide/DataStructures/Planar/Predicates/zvcdPlanarGeometryPredicates.h>
#include <Geometry/Collide/DataStructures/Planar/zvcdPlanarTestPlanes.h>

#include <Support/zvTestSupport.h>

#if ZV_TEST_HAVE_GMP
#include <Support/zvGmpReference.h>
#endif
#if ZV_TEST_HAVE_CGAL
#include <CGAL/Cartesian.h>
#include <CGAL/Gmpq.h>
#endif

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace
{
    typedef zvcdPlanarGeometryPredicates P;
    typedef zvcdPlanarGeometryPrimitives::Plane Plane;
    using zvTest::makePlanarPlane;

    zvSimdInt256 s256(long v)
    {
        zvSimdInt128 x;
        x.setU128((unsigned __int128)(__int128)v);
        zvSimdInt256 r;
        r.setFromInt128(x);
        return r;
    }
    // Widening through s256 gives both fraction forms the same small signed inputs.
    zvSimdInt512 s512(long v)
    {
        zvSimdInt512 r;
        r.setFromInt256(s256(v));
        return r;
    }

    /// Plane triples of three vertices on one support plane.
    struct Triple
    {
        // Wrapping the array in a struct lets a vertex be returned by value and kept in arrays,
        // while m_p is what the predicates receive.
        Plane m_p[3];
    };
    // The vertex is the common point of the three planes, with the support in slot 0. Nothing here
    // checks that they do meet in one point, so callers must choose independent planes or test the
    // determinant.
    Triple vertexOn(const Plane& support, const Plane& a, const Plane& b)
    {
        return {{support, a, b}};
    }
} // namespace

TEST(PlanarVertexComparisons, FractionTable)
{
    const struct
    {
        // The expected value is the sign of a/b - c/d, and either denominator may be negative. For
        // example 3/-4 against 1/4 gives -1, and 1/-1 equals -1/1. The pair 13/8 and 8/5 is close:
        // the cross products are 65 and 64.
        long a, b, c, d;
        int expected;
    } rows[] = {
        {5, 2, 2, 1, 1},   {2, 1, 5, 2, -1},  {4, 2, 6, 3, 0},  {-1, 3, -1, 2, 1},   {0, 5, 0, -7, 0},
        {3, -4, 1, 4, -1}, {-3, -4, 3, 4, 0}, {0, 3, 1, 9, -1}, {0, 3, -1, 9, 1},    {7, 3, 0, -2, 1},
        {-7, 3, 0, 1, -1}, {1, 3, 1, 2, -1},  {13, 8, 8, 5, 1}, {-13, 8, -8, 5, -1}, {1, -1, -1, 1, 0},
    };
    for (const auto& r : rows)
    {
        EXPECT_EQ(P::compareFractions(s256(r.a), s256(r.b), s256(r.c), s256(r.d)), r.expected)
            << r.a << "/" << r.b << " vs " << r.c << "/" << r.d;
        EXPECT_EQ(P::compareFractions512(s512(r.a), s512(r.b), s512(r.c), s512(r.d)), r.expected)
            << r.a << "/" << r.b << " vs " << r.c << "/" << r.d;
    }
}

TEST(PlanarVertexComparisons, IntervalRatios)
{
    const struct
    {
        // Each ratio is (n ± en) / (d ± ed), and the comparison is decided only when the two
        // ranges are disjoint. In the first row 99/11 = 9 is the least value of the first ratio
        // and 11/9 = 1.22 the greatest of the second, so the sign is 1. Equality is never decided
        // here, even with zero error.
        double n1, en1, d1, ed1, n2, en2, d2, ed2;
        bool decided;
        int sign;
    } rows[] = {
        {100, 1, 10, 1, 10, 1, 10, 1, true, 1},      // about 10 against about 1
        {10, 1, 10, 1, 100, 1, 10, 1, true, -1},     // and the other way round
        {100, 5, 10, 1, 90, 5, 10, 1, false, 0},     // [8.6, 13.1] meets [7.7, 10.6]
        {-50, 1, 10, 0.5, 50, 1, 10, 0.5, true, -1}, // signed numerators
        {100, 1, 1, 2, 1, 1, 10, 1, false, 0},       // a denominator interval that holds 0
        {7, 0, 2, 0, 7, 0, 2, 0, false, 0},          // equal exact ratios overlap
    };
    for (const auto& r : rows)
    {
        int sign = 0;
        EXPECT_EQ(P::compareIntervalRatios(r.n1, r.en1, r.d1, r.ed1, r.n2, r.en2, r.d2, r.ed2, sign), r.decided)
            << r.n1 << "/" << r.d1 << " vs " << r.n2 << "/" << r.d2;
        // The sign has a meaning only for a decided comparison, so undecided rows leave it
        // unchecked.
        if (r.decided)
        {
            EXPECT_EQ(sign, r.sign);
        }
    }
}

TEST(PlanarVertexComparisons, DivisionByZeroGivesNoQuotient)
{
    zvTest::MessageCapture capture;
    // q starts at 5 to show that a zero divisor overwrites the quotient with 0. The remainder
    // becomes the dividend, so 41 = q * 0 + r still holds.
    zvSimdInt256 q = s256(5), r;
    P::divideWithRemainder(s256(41), s256(0), q, r);
    EXPECT_TRUE(capture.hasId(0x65C143C8));
    EXPECT_TRUE(q.equalZero().anyIsSet());
    EXPECT_TRUE(r.equal(s256(41)));
    zvSimdInt512 q5, r5;
    P::divideWithRemainder512(s512(41), s512(0), q5, r5);
    EXPECT_TRUE(q5.equalZero().anyIsSet());
    EXPECT_TRUE(r5.equal(s512(41)));
    // An ordinary division into the same variables follows, 41 = 6 * 6 + 5, to show that nothing
    // of the failed call remains.
    P::divideWithRemainder(s256(41), s256(6), q, r);
    EXPECT_TRUE(q.equal(s256(6)) && r.equal(s256(5)));
}

TEST(PlanarVertexComparisons, LineDirection)
{
    const struct
    {
        // The expected direction is the cross product of the normals divided by its largest
        // component and scaled by 2^28. That component therefore comes out as +0x10000000 whatever
        // its sign, which is why swapping a and b in the second row changes nothing. In the last
        // row -8/12 * 2^28 = -178956970.67 truncates to -0x0AAAAAAA.
        zvInt64 a[3], b[3];
        zvInt32 expected[3];
    } rows[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 0x10000000}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, 0x10000000}},
        // c = (0, -1, 1): ties go to z; y is -1 of it.
        {{1, 0, 0}, {0, 1, 1}, {0, -0x10000000, 0x10000000}},
        // c = (3, 0, -2)... a = (0, 2, 0), b = (1, 0, 1.5) scaled: (0,4,0) x (2,0,3) = (12, 0, -8).
        {{0, 4, 0}, {2, 0, 3}, {0x10000000, 0, -0x0AAAAAAA}},
    };
    for (const auto& r : rows)
    {
        zvInt32 out[4];
        // The offsets 5 and -3 are arbitrary, since a line's direction depends on the normals
        // alone.
        P::computeLineDirectionExact(makePlanarPlane(r.a[0], r.a[1], r.a[2], 5),
                                     makePlanarPlane(r.b[0], r.b[1], r.b[2], -3), out);
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(out[k], r.expected[k]) << k;
    }
    zvTest::MessageCapture capture;
    // The second normal is -2 times the first, so the cross product is zero and there is no
    // direction. Nonzero starting values show that the call writes the zeros itself.
    zvInt32 out[4] = {1, 2, 3, 4};
    P::computeLineDirectionExact(makePlanarPlane(1, 2, 3, 0), makePlanarPlane(-2, -4, -6, 7), out);
    EXPECT_TRUE(capture.hasId(0x65C143C8));
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 0);
}

TEST(PlanarVertexComparisons, ProjectedOrientationCases)
{
    // Support z = 10 (normal +z), vertical planes through the corners of a
    // triangle (0,0), (100,0), (0,100), and a line through three collinear points.
    const Plane s = makePlanarPlane(0, 0, 1, -10);
    const Plane x0 = makePlanarPlane(1, 0, 0, 0), y0 = makePlanarPlane(0, 1, 0, 0);
    // A plane holds the points with n.p + offset = 0, so the plane x = 100 has the offset -100.
    const Plane x100 = makePlanarPlane(1, 0, 0, -100), y100 = makePlanarPlane(0, 1, 0, -100);
    const Plane diag = makePlanarPlane(1, -1, 0, 0);
    const Triple a = vertexOn(s, x0, y0), b = vertexOn(s, x100, y0), c = vertexOn(s, x0, y100);
    // The indices name the two projected axes and then the dropped one. Seen in x and y, the
    // corners (0,0), (100,0), (0,100) turn counterclockwise, which is 1 for a support normal with
    // positive z. Swapping two corners negates the result.
    EXPECT_EQ(P::projectedOrientation(a.m_p, b.m_p, c.m_p, s, 0, 1, 2), 1);
    EXPECT_EQ(P::projectedOrientation(a.m_p, c.m_p, b.m_p, s, 0, 1, 2), -1);
    // Component k of the support normal flipped.
    const Plane sFlipped = zvTest::flippedPlanarPlane(s);
    // The vertices still hold the unflipped s, so the sign change comes only from the support
    // passed separately.
    EXPECT_EQ(P::projectedOrientation(a.m_p, b.m_p, c.m_p, sFlipped, 0, 1, 2), -1);
    // (0,0), (100,100) on the diagonal, (50, 50) too.
    const Triple d1 = vertexOn(s, diag, y100), d2 = vertexOn(s, diag, makePlanarPlane(0, 1, 0, -50));
    EXPECT_EQ(P::projectedOrientation(a.m_p, d2.m_p, d1.m_p, s, 0, 1, 2), 0);
    // Equal x of a and c: the intervals overlap.
    EXPECT_EQ(P::approxProjectedOrientation(a.m_p, c.m_p, b.m_p, s, 0, 1, 2), 3);

    // The intervals are 19 units wide on the scaled numerators, some 150
    // units of coordinate for these planes: the next points lie farther apart.
    const zvInt64 u = 1000;
    // Coordinates are given in thousands: at(100, 10) is the point (100000, 10000) on the support.
    const auto at = [&](zvInt64 x, zvInt64 y)
    { return vertexOn(s, makePlanarPlane(1, 0, 0, -x * u), makePlanarPlane(0, 1, 0, -y * u)); };
    const Triple o = at(0, 0), g = at(100, 10), h = at(40, 90), k = at(200, 50);
    // These are (50000, 50000) and (100000, 100000), on one line with o. The filter's answer 0
    // means collinear, while 3 means that it could not decide.
    const Triple m1 = vertexOn(s, diag, makePlanarPlane(0, 1, 0, -50 * u));
    const Triple m2 = vertexOn(s, diag, makePlanarPlane(0, 1, 0, -100 * u));
    // Collinear points pass every interval test; only the exact fallback gives 0.
    EXPECT_EQ(P::approxProjectedOrientation(o.m_p, m1.m_p, m2.m_p, s, 0, 1, 2), 0);
    // Decided by the signs alone, then by the magnitudes of same-sign products.
    EXPECT_EQ(P::approxProjectedOrientation(o.m_p, g.m_p, h.m_p, s, 0, 1, 2), 1);
    // In thousands the turn is (0 - 100)(10 - 50) - (0 - 10)(100 - 200) = 4000 - 1000. Both
    // products are positive, so signs alone cannot decide. For h the products are 8000 and -600,
    // where they can.
    EXPECT_EQ(P::approxProjectedOrientation(o.m_p, g.m_p, k.m_p, s, 0, 1, 2), 1);
    EXPECT_EQ(P::approxProjectedOrientation(o.m_p, k.m_p, g.m_p, s, 0, 1, 2), -1);
    EXPECT_EQ(P::projectedOrientation(o.m_p, g.m_p, k.m_p, s, 0, 1, 2), 1);
    EXPECT_EQ(P::projectedOrientation(o.m_p, k.m_p, g.m_p, s, 0, 1, 2), -1);
    // |0 - 100| |10 - 50| against |0 - 10| |100 - 200|.
    EXPECT_EQ(P::compareCrossTermMagnitudes(o.m_p, g.m_p, k.m_p, 0, 1), 1);
    // Reversing the vertices and swapping the axes leaves the same two products, 4000 against
    // 1000, so the answer must stay 1.
    EXPECT_EQ(P::compareCrossTermMagnitudes(k.m_p, g.m_p, o.m_p, 1, 0), 1);

    // A vertex of nearly dependent planes, (7, 9, 11), is below the determinant margin.
    const zvInt64 big = zvInt64(1) << 40;
    const Plane n1 = makePlanarPlane(big, 0, 0, -big * 7), n2 = makePlanarPlane(0, big, 0, -big * 9);
    // The third normal is the sum of the first two plus (0, 0, 1). The determinant is therefore
    // only 2^80, although all three normals are about 2^40 long.
    const Plane n3 = makePlanarPlane(big, big, 1, -big * 16 - 11);
    const Triple weak = {{n1, n2, n3}};
    EXPECT_EQ(P::approxProjectedOrientation(weak.m_p, b.m_p, c.m_p, s, 0, 1, 2), 3);
    // The filter declines with 3, so the full predicate has to decide exactly. With z dropped,
    // (7,9), (100,0), (0,100) give 9300 - 900 = 8400, a positive turn. The weak vertex has z = 11
    // and lies off the support, which does not affect the projection.
    EXPECT_EQ(P::projectedOrientation(weak.m_p, b.m_p, c.m_p, s, 0, 1, 2), 1);
}

#if ZV_TEST_HAVE_GMP

namespace
{
    using zvTest::Mpz;

    Mpz toMpz(const zvSimdInt256& v)
    {
        // The four words are passed from least to most significant. Negative values are converted
        // too, so the top bit of the last word has to count as the sign.
        const unsigned __int128 lo = v.m_lo.getU128(), hi = v.m_hi.getU128();
        const std::uint64_t w[4] = {std::uint64_t(lo), std::uint64_t(lo >> 64), std::uint64_t(hi),
                                    std::uint64_t(hi >> 64)};
        return zvTest::mpzFromWords(w, 4);
    }
    void fromMpz(const Mpz& m, zvSimdInt256& out)
    {
        std::uint64_t w[4];
        zvTest::mpzToWords(m, w, 4);
        out.m_lo.setU128((unsigned __int128)w[1] << 64 | w[0]);
        out.m_hi.setU128((unsigned __int128)w[3] << 64 | w[2]);
    }
    // The two overloads differ only in the output type, which lets compareConverted pick the width
    // from its template argument.
    void fromMpz(const Mpz& m, zvSimdInt512& out)
    {
        std::uint64_t w[8];
        zvTest::mpzToWords(m, w, 8);
        // The words are copied one by one because the library's 64-bit type and std::uint64_t need
        // not be the same type.
        zvUint64 l[8];
        for (int i = 0; i < 8; i++)
            l[i] = w[i];
        out.setLimbs(l);
    }

    // Returns the sign of a/b - c/d from GMP's rationals. Both b and d must be nonzero, because
    // canonicalizing a zero denominator divides by zero.
    int referenceCompare(const Mpz& a, const Mpz& b, const Mpz& c, const Mpz& d)
    {
        mpq_t x, y;
        mpq_init(x);
        mpq_init(y);
        mpq_set_num(x, a.get());
        mpq_set_den(x, b.get());
        // Comparison needs canonical operands: this removes common factors and moves a negative
        // sign from the denominator to the numerator.
        mpq_canonicalize(x);
        mpq_set_num(y, c.get());
        mpq_set_den(y, d.get());
        mpq_canonicalize(y);
        const int r = mpq_cmp(x, y);
        mpq_clear(x);
        mpq_clear(y);
        // GMP promises only the sign of the comparison, so it is reduced to -1, 0 or 1 to match
        // the predicates.
        return (r > 0) - (r < 0);
    }

    struct FractionGen
    {
        std::mt19937_64 m_rng;
        explicit FractionGen(std::uint64_t seed) : m_rng(seed) {}

        /// A random signed value below 2^(bits - 1) in magnitude, never zero when asked.
        Mpz value(int bits, bool nonZero)
        {
            for (;;)
            {
                Mpz r;
                // The length is drawn first, from 1 to bits - 1, so short operands come up as
                // often as long ones. Drawing the value directly would make nearly all of them
                // full length.
                const int n = 1 + int(m_rng() % unsigned(bits - 1));
                for (int i = 0; i < n; i += 32)
                {
                    mpz_mul_2exp(r.get(), r.get(), 32);
                    mpz_add_ui(r.get(), r.get(), (unsigned long)(m_rng() & 0xFFFFFFFFu));
                }
                // The loop appends whole 32-bit words, so the excess is cut off here: n = 40
                // collects 64 bits and keeps the low 40.
                mpz_fdiv_r_2exp(r.get(), r.get(), unsigned(n));
                if (m_rng() & 1)
                    mpz_neg(r.get(), r.get());
                if (!nonZero || mpz_sgn(r.get()) != 0)
                    return r;
            }
        }
    };

    // This overload and the next one pair each width with its own comparison function, so that
    // compareConverted needs no branch on the type.
    int compareAs(const zvSimdInt256* x)
    {
        return P::compareFractions(x[0], x[1], x[2], x[3]);
    }
    int compareAs(const zvSimdInt512* x)
    {
        return P::compareFractions512(x[0], x[1], x[2], x[3]);
    }
    template <typename T> int compareConverted(const Mpz& a, const Mpz& b, const Mpz& c, const Mpz& d)
    {
        const Mpz* m[4] = {&a, &b, &c, &d};
        T x[4];
        for (int i = 0; i < 4; i++)
            fromMpz(*m[i], x[i]);
        return compareAs(x);
    }

    /// Checks both widths on one quadruple (the 256-bit form only when it fits).
    template <int BITS> void checkQuadruple(const Mpz& a, const Mpz& b, const Mpz& c, const Mpz& d)
    {
        // The assertions below return only from this function. Callers have to ask HasFatalFailure
        // themselves if they want to stop.
        const int expected = referenceCompare(a, b, c, d);
        if (BITS == 256)
        {
            // Values made for 512 bits would not fit here, whereas 256-bit values go through both
            // widths and must give the same answer.
            ASSERT_EQ(compareConverted<zvSimdInt256>(a, b, c, d), expected);
        }
        ASSERT_EQ(compareConverted<zvSimdInt512>(a, b, c, d), expected);
    }

    template <int BITS> void fractionDifferential(std::uint64_t seed)
    {
        FractionGen g(seed);
        for (int iter = 0; iter < 1500; iter++)
        {
            SCOPED_TRACE(iter);
            const Mpz a = g.value(BITS, false), b = g.value(BITS, true), c = g.value(BITS, false),
                      d = g.value(BITS, true);
            checkQuadruple<BITS>(a, b, c, d);
            // Neighbours: (a +- 1)/b, and a/b against itself scaled.
            Mpz n;
            // Fractions over the same b whose numerators differ by one are easily confused by an
            // inexact comparison. The sign of b decides which of them is larger.
            mpz_add_ui(n.get(), a.get(), 1);
            checkQuadruple<BITS>(a, b, n, b);
            mpz_sub_ui(n.get(), a.get(), 1);
            checkQuadruple<BITS>(n, b, a, b);
            checkQuadruple<BITS>(a, b, a, b);
            // Despite the names, these are the operands divided by 16. Multiplying by 13 then
            // stays below the starting magnitude, so nothing overflows, and the two fractions are
            // equal although their terms differ.
            Mpz half_a, half_b;
            mpz_tdiv_q_2exp(half_a.get(), a.get(), 4);
            mpz_tdiv_q_2exp(half_b.get(), b.get(), 4);
            // A divisor below 16 in magnitude shrinks to zero and cannot serve as a denominator.
            if (mpz_sgn(half_b.get()) != 0)
            {
                Mpz sa, sb;
                mpz_mul_ui(sa.get(), half_a.get(), 13);
                mpz_mul_ui(sb.get(), half_b.get(), 13);
                checkQuadruple<BITS>(half_a, half_b, sa, sb);
            }
            if (::testing::Test::HasFatalFailure())
                return;
        }
        // Consecutive convergents of long continued fractions: their cross
        // products differ by one.
        for (int iter = 0; iter < 300; iter++)
        {
            // The recurrence starts from 1/0 and a random integer over 1, whose cross products
            // differ by one, and each step keeps that difference. From 2/1 the term 3 gives 7/3,
            // and 2 * 3 - 7 * 1 = -1.
            Mpz p0(1), q0(0), p1, q1(1);
            mpz_set_ui(p1.get(), (unsigned long)(1 + g.m_rng() % 9));
            // Stopping eight bits short of the width leaves room for the sign.
            const int limit = BITS - 8;
            while (int(mpz_sizeinbase(p1.get(), 2)) < limit && int(mpz_sizeinbase(q1.get(), 2)) < limit)
            {
                // Odd rounds draw terms of 1 to 3, which grow slowly and give long expansions.
                // Even rounds draw up to 1000 and reach the limit in fewer steps.
                const unsigned long t = (unsigned long)(1 + g.m_rng() % (iter % 2 ? 3 : 1000));
                Mpz p2, q2;
                mpz_mul_ui(p2.get(), p1.get(), t);
                mpz_add(p2.get(), p2.get(), p0.get());
                mpz_mul_ui(q2.get(), q1.get(), t);
                mpz_add(q2.get(), q2.get(), q0.get());
                // The new pair is tested before it is taken over, so p1 and q1 never pass the
                // limit.
                if (int(mpz_sizeinbase(p2.get(), 2)) >= limit || int(mpz_sizeinbase(q2.get(), 2)) >= limit)
                    break;
                p0 = p1;
                q0 = q1;
                p1 = p2;
                q1 = q2;
            }
            // q0 is 0 until a first step is taken, and 1/0 is not a fraction to compare.
            if (mpz_sgn(q0.get()) == 0)
                continue;
            checkQuadruple<BITS>(p0, q0, p1, q1);
            checkQuadruple<BITS>(p1, q1, p0, q0);
            // Both values are now negative, one through its numerator and the other through its
            // denominator, so sign handling meets the closest possible pair.
            Mpz np, nq;
            mpz_neg(np.get(), p1.get());
            mpz_neg(nq.get(), q0.get());
            checkQuadruple<BITS>(np, q1, p0, nq);
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }

    /// Every quadruple over values at the edges of the range: zero, one, the
    /// largest magnitudes and the most negative value, full-width random
    /// values and their neighbours, and lengths on either side of a limb.
    template <int BITS> void fractionRangeEdges(std::uint64_t seed)
    {
        std::mt19937_64 rng(seed);
        std::vector<Mpz> pool;
        // Stores v together with -v, so v must have a negation that fits the width.
        const auto add = [&](const Mpz& v)
        {
            pool.push_back(v);
            Mpz n;
            mpz_neg(n.get(), v.get());
            pool.push_back(n);
        };
        Mpz top;
        // 2^(BITS - 1) itself does not fit the signed width, so only its negation goes into the
        // pool, without add.
        mpz_ui_pow_ui(top.get(), 2, BITS - 1);
        Mpz mostNegative;
        mpz_neg(mostNegative.get(), top.get());
        pool.push_back(mostNegative);
        pool.push_back(Mpz(0));
        add(Mpz(1));
        Mpz v;
        mpz_sub_ui(v.get(), top.get(), 1);
        add(v);
        mpz_sub_ui(v.get(), top.get(), 2);
        add(v);
        // 2^64 - 1 fills one 64-bit limb exactly and 2^65 - 1 spills into the next. The other two
        // lengths do the same one limb below the full width: 192 and 193 bits for BITS = 256.
        for (int bits : {64, 65, BITS - 64, BITS - 63})
        {
            mpz_ui_pow_ui(v.get(), 2, unsigned(bits));
            mpz_sub_ui(v.get(), v.get(), 1);
            add(v);
        }
        for (int i = 0; i < 2; i++)
        {
            Mpz r;
            for (int w = 0; w < BITS / 32; w++)
            {
                mpz_mul_2exp(r.get(), r.get(), 32);
                mpz_add_ui(r.get(), r.get(), (unsigned long)(rng() & 0xFFFFFFFFu));
            }
            mpz_fdiv_r_2exp(r.get(), r.get(), BITS - 2);
            // Forcing this bit makes the value exactly BITS - 1 bits long, the greatest length a
            // positive value can have.
            mpz_setbit(r.get(), BITS - 2);
            add(r);
            mpz_add_ui(r.get(), r.get(), 1);
            add(r);
        }
        const size_t n = pool.size();
        // q is read as a four-digit number in base n, one digit for each operand, so a single loop
        // visits every combination. The pool holds 24 values, which makes 331776 quadruples before
        // zero denominators are dropped.
        for (size_t q = 0; q < n * n * n * n; q++)
        {
            const size_t i = q % n, j = q / n % n, k = q / (n * n) % n, l = q / (n * n * n);
            if (mpz_sgn(pool[j].get()) == 0 || mpz_sgn(pool[l].get()) == 0)
                continue;
            checkQuadruple<BITS>(pool[i], pool[j], pool[k], pool[l]);
            if (::testing::Test::HasFatalFailure())
            {
                // The pool indices are printed here because no trace marks the failing quadruple.
                ADD_FAILURE() << BITS << " bits, values " << i << "/" << j << " vs " << k << "/" << l;
                return;
            }
        }
    }
} // namespace

TEST(PlanarVertexComparisons, FractionsAgreeWithGmp)
{
    fractionDifferential<256>(0xF4AC256);
    fractionDifferential<512>(0xF4AC512);
}

TEST(PlanarVertexComparisons, FractionsAtTheRangeEdgesAgreeWithGmp)
{
    fractionRangeEdges<256>(0xED6E256);
    if (!HasFatalFailure())
        fractionRangeEdges<512>(0xED6E512);
}

TEST(PlanarVertexComparisons, LineDirectionIsTheTruncatedRatio)
{
    std::mt19937_64 rng(0x11DE);
    for (int iter = 0; iter < 2000; iter++)
    {
        const auto component = [&]()
        {
            // A length of 1 to 48 bits keeps the shift below at 16 to 63, inside the range defined
            // for a 64-bit word.
            const int bits = 1 + int(rng() % 48);
            zvInt64 v = zvInt64(rng() >> (64 - bits));
            return (rng() & 1) ? -v : v;
        };
        zvInt64 a[3], b[3];
        for (int k = 0; k < 3; k++)
        {
            // Every seventh round sets the y component of the first normal to zero, which random
            // draws would seldom do.
            a[k] = iter % 7 == 0 && k == 1 ? 0 : component();
            b[k] = component();
        }
        if ((a[0] | a[1] | a[2]) == 0 || (b[0] | b[1] | b[2]) == 0)
            continue;
        const Plane pa = makePlanarPlane(a[0], a[1], a[2], 1), pb = makePlanarPlane(b[0], b[1], b[2], 2);
        // The reference reads the normals back from the planes instead of using a and b, so both
        // sides work on what the planes hold.
        zvInt64Vector4 na, nb;
        pa.getExactNormal(na);
        pb.getExactNormal(nb);
        const __int128 ua[3] = {na.getComponent<0>(), na.getComponent<1>(), na.getComponent<2>()};
        const __int128 ub[3] = {nb.getComponent<0>(), nb.getComponent<1>(), nb.getComponent<2>()};
        // Components below 2^48 give products below 2^96, so the cross product is exact in 128
        // bits.
        const __int128 c[3] = {ua[1] * ub[2] - ua[2] * ub[1], ua[2] * ub[0] - ua[0] * ub[2],
                               ua[0] * ub[1] - ua[1] * ub[0]};
        const auto mag = [](__int128 v) { return v < 0 ? -v : v; };
        int m = 0;
        // Using >= lets a later axis win a tie, the same rule as in the table above, where y and z
        // tie and z is chosen.
        for (int k = 1; k < 3; k++)
            if (mag(c[k]) >= mag(c[m]))
                m = k;
        // The largest component is zero only when the normals are parallel, and then there is no
        // ratio to compare.
        if (c[m] == 0)
            continue;
        zvInt32 out[4];
        P::computeLineDirectionExact(pa, pb, out);
        for (int k = 0; k < 3; k++)
        {
            const auto toMpz128 = [](__int128 v)
            {
                const std::uint64_t w[2] = {std::uint64_t((unsigned __int128)v),
                                            std::uint64_t((unsigned __int128)v >> 64)};
                return zvTest::mpzFromWords(w, 2);
            };
            Mpz num = toMpz128(c[k]), den = toMpz128(c[m]), q;
            // Scaling by 2^28 before dividing keeps the fraction bits. On the largest axis the
            // numerator is 2^28 times the denominator, so the result there is exactly 2^28.
            mpz_mul_2exp(num.get(), num.get(), 28);
            mpz_tdiv_q(q.get(), num.get(), den.get());
            ASSERT_EQ(long(out[k]), mpz_get_si(q.get())) << iter << " axis " << k;
        }
    }
}

#else

TEST(PlanarVertexComparisons, FractionsAgreeWithGmp)
{
    GTEST_SKIP() << "libgmp-dev is not installed";
}

#endif

#if ZV_TEST_HAVE_CGAL

namespace
{
    // Rational coordinates make the reference orientation exact, with no rounding at all.
    typedef CGAL::Cartesian<CGAL::Gmpq> Exact;

    // The denominator must be nonzero. The conversion uses toMpz from the GMP section, so this
    // section needs that one enabled too.
    CGAL::Gmpq coordinate(const zvSimdInt256& num, const zvSimdInt256& den)
    {
        const Mpz n = toMpz(num), d = toMpz(den);
        return CGAL::Gmpq(CGAL::Gmpz(n.get()), CGAL::Gmpz(d.get()));
    }
    // The intersection is homogeneous: dividing components i and j by w gives the point with the
    // third axis dropped. Triples with a zero determinant have to be filtered out before this is
    // called.
    Exact::Point_2 projected(const Triple& t, int i, int j)
    {
        zvSimdInt256 c[3], w;
        P::computeIntersectionExact(t.m_p, &c[0], &c[1], &c[2], &w);
        return Exact::Point_2(coordinate(c[i], w), coordinate(c[j], w));
    }

    struct PlaneGen
    {
        std::mt19937_64 m_rng;
        explicit PlaneGen(std::uint64_t seed) : m_rng(seed) {}
        // Both ends are included, hence the + 1: range(-5, 5) has 11 possible values.
        zvInt64 range(zvInt64 lo, zvInt64 hi) { return lo + zvInt64(m_rng() % zvUint64(hi - lo + 1)); }
        /// A plane through (px, py, pz) with a random normal of up to bits bits.
        Plane through(zvInt64 px, zvInt64 py, zvInt64 pz, int bits)
        {
            const zvInt64 lim = (zvInt64(1) << bits) - 1;
            zvInt64 n[3];
            do
            {
                for (auto& x : n)
                    x = range(-lim, lim);
            } while ((n[0] | n[1] | n[2]) == 0);
            // The offset is -(n.p), so the plane passes through the point exactly. A 48-bit
            // component times a coordinate of about 20 bits exceeds 64 bits, so the sum is formed
            // in 128.
            const __int128 w = -(__int128(n[0]) * px + __int128(n[1]) * py + __int128(n[2]) * pz);
            return makePlanarPlane(n[0], n[1], n[2], w, true);
        }
    };
} // namespace

TEST(PlanarVertexComparisons, ProjectedOrientationAgreesWithCgal)
{
    PlaneGen g(0x0E1E27A);
    // Up to 1500 * 3 = 4500 filter calls are counted. The closing check wants more than a fifth of
    // them decided, so a filter that always answered 3 would fail even though it is never wrong.
    int decidedByApprox = 0, total = 0;
    for (int iter = 0; iter < 1500; iter++)
    {
        SCOPED_TRACE(iter);
        // A support through a random point; vertices are the support with two
        // more planes each. Near-degenerate rows put the vertices on or next
        // to one line of the support.
        const int bits = iter % 3 == 0 ? 48 : (iter % 3 == 1 ? 20 : 6);
        const zvInt64 cx = g.range(1000, 1 << 20), cy = g.range(1000, 1 << 20), cz = g.range(1000, 1 << 20);
        const Plane support = g.through(cx, cy, cz, bits);
        // Kind 0 gives general vertices and kind 1 three collinear ones. Kinds 2 and 3 keep two
        // vertices on the line and move the third slightly to one side or the other. As 3 and 4
        // share no factor, each kind meets each normal size.
        const int kind = iter % 4;
        const Plane line = g.through(cx, cy, cz, bits);
        Triple v[3];
        for (int t = 0; t < 3; t++)
        {
            const zvInt64 dx = g.range(-5000, 5000), dy = g.range(-5000, 5000), dz = g.range(-5000, 5000);
            const Plane other = g.through(cx + dx, cy + dy, cz + dz, bits);
            if (kind == 0)
            {
                v[t] = vertexOn(support, g.through(cx + dx, cy + dy, cz + dz, bits), other);
            }
            else if (kind == 1 || t < 2)
            {
                // On the line of support and line: collinear exactly.
                v[t] = vertexOn(support, line, other);
            }
            else
            {
                // One unit off the line.
                Plane shifted = line;
                zvInt64Vector4 n;
                line.getExactNormal(n);
                zvSimdInt128 o;
                line.getExactOffset(o);
                // The normal stays and only the offset changes by one, which moves the plane by
                // 1/|n|. With 48-bit normals that is a tiny fraction of a coordinate unit.
                shifted = makePlanarPlane(n.getComponent<0>(), n.getComponent<1>(), n.getComponent<2>(),
                                          __int128(o.getU128()) + (kind == 2 ? 1 : -1));
                v[t] = vertexOn(support, shifted, other);
            }
        }
        bool degenerate = false;
        for (const Triple& t : v)
        {
            bool neg, zero;
            // A zero determinant means that the three planes have no single common point, and the
            // reference would divide by w = 0.
            P::exactDet3Sign(t.m_p[0], t.m_p[1], t.m_p[2], neg, zero);
            degenerate = degenerate || zero;
        }
        if (degenerate)
            continue;
        zvInt64Vector4 sn;
        support.getExactNormal(sn);
        const zvInt64 comps[3] = {sn.getComponent<0>(), sn.getComponent<1>(), sn.getComponent<2>()};
        for (int k = 0; k < 3; k++)
        {
            // Taking the axes in cyclic order keeps the projected pair right-handed for each
            // dropped axis: k = 1 gives z and x.
            const int i = (k + 1) % 3, j = (k + 2) % 3;
            // The reference sees only the projection, so its sign is turned by component k of the
            // support normal. If that component is zero, the support projects to a line and the
            // orientation is 0, so the factor does not matter.
            const int expected =
                int(CGAL::orientation(projected(v[0], i, j), projected(v[1], i, j), projected(v[2], i, j))) *
                (comps[k] < 0 ? -1 : 1);
            ASSERT_EQ(P::projectedOrientation(v[0].m_p, v[1].m_p, v[2].m_p, support, i, j, k), expected) << k;
            ASSERT_EQ(P::projectedOrientation(v[0].m_p, v[2].m_p, v[1].m_p, support, i, j, k), -expected) << k;
            if (kind == 1)
            {
                ASSERT_EQ(expected, 0);
            }
            const int approx = P::approxProjectedOrientation(v[0].m_p, v[1].m_p, v[2].m_p, support, i, j, k);
            total++;
            // The filter may decline with 3, but an answer it does give must agree with the exact
            // one.
            if (approx != 3)
            {
                ASSERT_EQ(approx, expected) << k;
                decidedByApprox++;
            }
            // The magnitudes compare like the exact products.
            const Exact::Point_2 a = projected(v[0], i, j), b = projected(v[1], i, j), c = projected(v[2], i, j);
            // The comparison is made only when both differences along the second axis are nonzero.
            if (a.y() != b.y() && b.y() != c.y())
            {
                const CGAL::Gmpq l = CGAL::abs((a.x() - b.x()) * (b.y() - c.y()));
                const CGAL::Gmpq r = CGAL::abs((a.y() - b.y()) * (b.x() - c.x()));
                ASSERT_EQ(P::compareCrossTermMagnitudes(v[0].m_p, v[1].m_p, v[2].m_p, i, j), l < r ? -1 : (r < l)) << k;
            }
        }
    }
    // The filter must decide most general cases by itself.
    EXPECT_GT(decidedByApprox, total / 5);
}

#else

// Without CGAL the test remains listed under its name and reports itself as skipped.
TEST(PlanarVertexComparisons, ProjectedOrientationAgreesWithCgal)
{
    GTEST_SKIP() << "libcgal-dev is not installed";
}

#endif
