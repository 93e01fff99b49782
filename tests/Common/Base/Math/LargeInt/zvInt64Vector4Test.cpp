/*
 * Checks a vector of four 64-bit lanes against scalar arithmetic done on the same numbers. One
 * randomized test builds two vectors from a fixed seed, applies one operation at a time, copies
 * the result back into an array and compares it lane by lane with the C++ expression. The other
 * tests use hand-computed rows for wrapping, rounding, ties, direction scaling, wide dot products
 * and division by zero. Expected values that may overflow are computed as unsigned or 128-bit
 * integers, because signed overflow is undefined in C++ while the vector lanes are expected to
 * wrap.
 */
#include <Common/Base/Math/LargeInt/zvInt64Vector4.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

namespace
{
    typedef __int128 I128;
    const zvInt64 kMin64 = std::numeric_limits<zvInt64>::min();

    zvInt64Vector4 make(zvInt64 x, zvInt64 y, zvInt64 z, zvInt64 w)
    {
        zvInt64Vector4 v;
        v.set(x, y, z, w);
        return v;
    }
    void lanes(const zvInt64Vector4& v, zvInt64 out[4])
    {
        for (int i = 0; i < 4; i++)
            out[i] = v.getComponent(i);
    }
    void words(const zvIntVector& v, zvInt32 out[4])
    {
        v.store(out);
    }

    // Mixes four distributions so that short, long, negative and boundary values all turn up.
    // Uniform 64-bit numbers alone would almost never have many leading zeros or lie next to the
    // most negative value.
    zvInt64 randomLane(std::mt19937_64& rng)
    {
        const zvUint64 r = rng();
        switch (rng() % 4)
        {
        case 0:
            return zvInt64(r);
        case 1:
            return zvInt64(r >> (rng() % 64));
        // The shift is at least 1, so the value before negation is at most 2^63 - 1 and the minus
        // sign cannot overflow.
        case 2:
            return -zvInt64(r >> (rng() % 63 + 1));
        default:
            // Near zero or near the most negative value, where negation and shifts wrap.
            return zvInt64(zvUint64(rng() % 5) - 2u + ((rng() & 1) ? zvUint64(kMin64) : 0u));
        }
    }
    // __builtin_clzll is undefined for 0, so zero is answered separately with the full width.
    int clz64(zvUint64 v)
    {
        return v ? __builtin_clzll(v) : 64;
    }
} // namespace

TEST(Int64Vector4, EveryOperationAgreesWithScalarLanes)
{
    // The fixed seed repeats the same operands in each run, so a failing iteration can be
    // reproduced.
    std::mt19937_64 rng(0x164);
    for (int iter = 0; iter < 100000; iter++)
    {
        zvInt64 a[4], b[4], r[4];
        for (int i = 0; i < 4; i++)
        {
            a[i] = randomLane(rng);
            b[i] = randomLane(rng);
        }
        const zvInt64Vector4 va = make(a[0], a[1], a[2], a[3]);
        const zvInt64Vector4 vb = make(b[0], b[1], b[2], b[3]);
        // Counts stay within 0 to 63, since the scalar shifts used as reference are undefined from
        // 64 on.
        const int n = int(rng() % 64);
        // Bit i of the mask belongs to lane i. With mask 5, lanes 0 and 2 are negated by
        // setFlipSign and taken from the first operand by setSelect.
        const int mask = int(rng() % 16);
        zvVector4fComparison m;
        m.set(mask);
        zvInt64Vector4 v;

        v.setNeg(va);
        lanes(v, r);
        // Subtracting from zero as unsigned gives the wrapped result even for the most negative
        // lane, which maps to itself.
        for (int i = 0; i < 4; i++)
            ASSERT_EQ(zvUint64(r[i]), 0 - zvUint64(a[i]));
        v.setAbs(va);
        lanes(v, r);
        for (int i = 0; i < 4; i++)
            ASSERT_EQ(zvUint64(r[i]), a[i] < 0 ? 0 - zvUint64(a[i]) : zvUint64(a[i]));
        v.setFlipSign(va, m);
        lanes(v, r);
        for (int i = 0; i < 4; i++)
            ASSERT_EQ(zvUint64(r[i]), ((mask >> i) & 1) ? 0 - zvUint64(a[i]) : zvUint64(a[i]));
        v.setSelect(m, va, vb);
        lanes(v, r);
        for (int i = 0; i < 4; i++)
            ASSERT_EQ(r[i], ((mask >> i) & 1) ? a[i] : b[i]);
        v.setShiftRightS64(va, n);
        lanes(v, r);
        // The scalar shift copies the sign bit in, so -5 >> 1 is -3. The logical shift checked
        // next fills with zeros instead.
        for (int i = 0; i < 4; i++)
            ASSERT_EQ(r[i], a[i] >> n) << n;
        v.setShiftRightU(va, n);
        lanes(v, r);
        for (int i = 0; i < 4; i++)
            ASSERT_EQ(zvUint64(r[i]), zvUint64(a[i]) >> n);
        v.setShiftLeft(va, n);
        lanes(v, r);
        for (int i = 0; i < 4; i++)
            ASSERT_EQ(zvUint64(r[i]), zvUint64(a[i]) << n);

        // The float-sized and double-sized comparisons must both report one bit per 64-bit lane,
        // with lane 0 in bit 0.
        zvVector4fComparison neg;
        va.lessZero(neg);
        zvVector4dComparison negD;
        va.lessZero(negD);
        const int signs = int(a[0] < 0) | int(a[1] < 0) << 1 | int(a[2] < 0) << 2 | int(a[3] < 0) << 3;
        ASSERT_EQ(neg.getMask(), signs);
        ASSERT_EQ(negD.getMask(), signs);

        zvVector4d d;
        va.convertToDouble(d);
        alignas(32) double dv[4];
        d.store<4>(dv);
        for (int i = 0; i < 4; i++)
            ASSERT_EQ(dv[i], double(a[i]));

        zvIntVector lz;
        va.countLeadingZeros(lz);
        zvInt32 w[4];
        words(lz, w);
        // Only the first three lanes are counted. The fourth output is required to be 0 whatever
        // a[3] holds.
        for (int i = 0; i < 3; i++)
            ASSERT_EQ(w[i], clz64(zvUint64(a[i])));
        ASSERT_EQ(w[3], 0);

        // The fourth lane takes no part. Strictly smaller lanes before k and no larger ones after
        // it mean that a tie must yield the lowest index.
        const int k = va.getIndexOfMaxComponent();
        for (int i = 0; i < 3; i++)
            ASSERT_TRUE(i < k ? a[i] < a[k] : a[i] <= a[k]) << k;

        zvSimdInt128 t;
        // Lane 2 is the upper half and lane 3 the lower half of the 128-bit value. The unsigned
        // cast keeps a negative a[3] from spreading its sign over the upper half.
        const I128 wide = (I128(a[2]) << 64) | I128(zvUint64(a[3]));
        std::memcpy(&t.m_quad, &wide, 16);
        // Preloading vb lets the check on r[0] notice a write that reaches beyond the last two
        // lanes.
        v = vb;
        v.setZwFrom128(t);
        lanes(v, r);
        ASSERT_EQ(r[0], b[0]);
        ASSERT_EQ(r[2], a[2]);
        ASSERT_EQ(r[3], a[3]);
        const zvSimdInt128 back = va.getWz128();
        ASSERT_EQ(std::memcmp(&back.m_quad, &wide, 16), 0);
    }
}

TEST(Int64Vector4, EdgeValues)
{
    zvInt64 r[4];
    zvInt64Vector4 v;
    // The arithmetic shift rounds toward minus infinity, so -1 stays -1 while 5 drops to 0.
    v.setShiftRightS64(make(-1, -(1 << 14), 1 << 14, 5), 14);
    lanes(v, r);
    EXPECT_EQ(r[0], -1);
    EXPECT_EQ(r[1], -1);
    EXPECT_EQ(r[2], 1);
    EXPECT_EQ(r[3], 0);
    v.setShiftRightS64(make(-1, kMin64, 3, 7), 0);
    lanes(v, r);
    EXPECT_EQ(r[1], kMin64);
    EXPECT_EQ(r[3], 7);
    v.setNeg(make(kMin64, 0, 0, 0));
    EXPECT_EQ(v.getComponent<0>(), kMin64);

    zvVector4d d;
    // Doubles between 2^53 and 2^54 are 2 apart, so both odd inputs lie halfway. 2^53 + 1 goes
    // down to 2^53 and 2^53 + 3 goes up to 2^53 + 4, the neighbours with an even significand.
    make((zvInt64(1) << 53) + 1, kMin64, (zvInt64(1) << 53) + 3, -1).convertToDouble(d);
    alignas(32) double dv[4];
    d.store<4>(dv);
    EXPECT_EQ(dv[0], 9007199254740992.0);
    EXPECT_EQ(dv[1], -9223372036854775808.0);
    EXPECT_EQ(dv[2], 9007199254740996.0); // tie to even
    EXPECT_EQ(dv[3], -1.0);

    zvIntVector lz;
    make(0, 1, -1, 12345).countLeadingZeros(lz);
    zvInt32 w[4];
    words(lz, w);
    EXPECT_EQ(w[0], 64);
    EXPECT_EQ(w[1], 63);
    EXPECT_EQ(w[2], 0);
    EXPECT_EQ(w[3], 0);

    // The 100 in the last lane is ignored, and of the two sevens the one with the lower index
    // wins.
    EXPECT_EQ(make(5, 7, 7, 100).getIndexOfMaxComponent(), 1);
    EXPECT_EQ(make(-3, -1, -2, 0).getIndexOfMaxComponent(), 1);
    EXPECT_EQ(make(4, 4, 4, 4).getIndexOfMaxComponent(), 0);

    v = make(1, 2, 3, 4);
    v.setComponent<2>(-9);
    v.zeroComponent<1>();
    lanes(v, r);
    EXPECT_EQ(r[0], 1);
    EXPECT_EQ(r[1], 0);
    EXPECT_EQ(r[2], -9);
    EXPECT_EQ(r[3], 4);
    // Source and destination are the same object, so the shift has to work in place: -9 * 16 =
    // -144.
    v.setShiftLeft<4>(v);
    EXPECT_EQ(v.getComponent<2>(), -144);
}

// Each input is shifted right by 14, then scaled down only if its largest magnitude needs more
// than 31 bits. In these rows the dominant lane comes out positive: where it is negative, the
// three lanes are negated together. For 2^45 there are 18 leading zeros, so the shift is 33 - 18 =
// 15, giving 2^30, while -2^44 becomes -2^29 and 1 vanishes. The fourth output is 0 even for an
// input of 77 * s.
TEST(Int64Vector4, DirectionKeepsThirtyOneBitsOfTheDominantLane)
{
    struct Row
    {
        zvInt64 m_in[4];
        zvInt32 m_out[4];
    };
    const zvInt64 s = zvInt64(1) << 14; // undone by the shift right by 14
    const Row rows[] = {
        // Shifted normal (0, 0, -2^40): shift 33 - 23 = 10, lanes negated first.
        {{0, 0, -(zvInt64(1) << 40) * s, 77 * s}, {0, 0, 1 << 30, 0}},
        // Small dominant lanes are not scaled up.
        {{3 * s, -5 * s, 1 * s, 0}, {-3, 5, -1, 0}},
        {{(zvInt64(1) << 45) * s, -(zvInt64(1) << 44) * s, 1 * s, 0}, {1 << 30, -(1 << 29), 0, 0}},
    };
    for (const Row& row : rows)
    {
        zvIntVector out;
        make(row.m_in[0], row.m_in[1], row.m_in[2], row.m_in[3]).getDirectionInt32(out);
        zvInt32 w[4];
        words(out, w);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(w[i], row.m_out[i]) << i;
    }
}

TEST(Int64Vector4, DotProductsWithIntegerPoints)
{
    // Two products of nearly 2^72 add up to nearly 2^73, which no 64-bit result can hold. The
    // fourth lanes, 77 and 5, must not enter the sum.
    const zvInt64 n = (zvInt64(1) << 49) - 1;
    const int p = (1 << 23) - 1;
    zvInt64Vector4 normal;
    normal.set(n, -n, n, 77);
    zvIntVector point;
    point.set(p, 0, p, 5);
    zvSimdInt128 exact;
    normal.dot3Exact(point, exact);
    const __int128 expected = __int128(2) * n * p;
    EXPECT_GT(expected, __int128(INT64_MAX));
    EXPECT_EQ(static_cast<__int128>(exact.getU128()), expected);
    // The 64-bit form keeps only the low bits.
    EXPECT_EQ(normal.dot3(point), zvInt64(zvUint64(static_cast<unsigned __int128>(expected))));

    // The x and y products cancel, leaving (-n) * (-2^24) = n * 2^24.
    normal.set(-n, -n, -n, 0);
    point.set(-p, p, -(1 << 24), 0);
    normal.dot3Exact(point, exact);
    EXPECT_EQ(static_cast<__int128>(exact.getU128()), __int128(n) * (1 << 24));

    zvIntVector a, b;
    a.set(INT32_MIN, INT32_MIN, 3, 9);
    b.set(INT32_MIN, -1, 4, 9);
    // The terms are 2^62, 2^31 and 12; the nines in the fourth lane are left out.
    EXPECT_EQ(a.dot3(b), zvInt64(zvUint64(zvInt64(1) << 62) + zvUint64(zvInt64(1) << 31) + 12u));
    a.set(INT32_MIN, INT32_MIN, INT32_MIN, 0);
    // Three times 2^62 passes the signed maximum and wraps to -2^62.
    EXPECT_EQ(a.dot3(a), zvInt64(zvUint64(3) << 62));
}

TEST(Int64Vector4, LaneQuotients)
{
    zvInt64Vector4 a, b, q;
    // Lanes are read as unsigned, so -1 stands for 2^64 - 1 and half of it is 2^63 - 1.
    a.set(-1, 100, 7, 1);
    b.set(2, 7, 7, 3);
    q.divUnsigned(a, b);
    EXPECT_EQ(zvUint64(q.getComponent<0>()), ~zvUint64(0) / 2);
    EXPECT_EQ(q.getComponent<1>(), 14);
    EXPECT_EQ(q.getComponent<2>(), 1);
    EXPECT_EQ(q.getComponent<3>(), 0);

    zvTest::MessageCapture capture;
    // A zero divisor gives 0 in its own lane and a captured message, while the other lanes still
    // divide normally.
    b.set(0, 7, 7, 3);
    q.divUnsigned(a, b);
    EXPECT_EQ(q.getComponent<0>(), 0);
    EXPECT_EQ(q.getComponent<1>(), 14);
    EXPECT_TRUE(capture.hasId(0x2C7E5D19));
}
