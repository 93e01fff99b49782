/*
 * Checks the 512-bit integer against hand-picked edge values, a plain schoolbook product and,
 * where libgmp is available, arbitrary-precision arithmetic. Inputs begin as limb arrays with the
 * lowest limb first, become SIMD values, and come back as limbs or Mpz numbers to be compared. The
 * product comparison is tested on rows built to sit beside its shortcuts as well as on random
 * values. The generators have fixed seeds, so a failing iteration number can be reproduced; adding
 * or reordering a draw changes the values that follow it.
 */
#include <Common/Base/Math/LargeInt/zvSimdInt512.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#if ZV_TEST_HAVE_GMP
#include <Support/zvGmpReference.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace
{
    // w[0] is the least significant word. The copy into zvUint64 limbs goes element by element, so
    // it doesn't depend on zvUint64 and std::uint64_t being the same type.
    zvSimdInt512 fromWords(const std::uint64_t (&w)[8])
    {
        zvSimdInt512 r;
        zvUint64 limbs[8];
        for (int i = 0; i < 8; i++)
            limbs[i] = w[i];
        r.setLimbs(limbs);
        return r;
    }
    // Sign-extends by hand: the low word takes v and the other seven repeat its sign. small(-5) is
    // 0xFF...FB followed by seven words of ones, while small(5) has seven zero words.
    zvSimdInt512 small(long v)
    {
        const std::uint64_t fill = v < 0 ? ~std::uint64_t(0) : 0;
        const std::uint64_t w[8] = {std::uint64_t(v), fill, fill, fill, fill, fill, fill, fill};
        return fromWords(w);
    }
    // The cast to signed __int128 comes first so that v is sign-extended to 128 bits;
    // setFromInt128 then carries the sign on to 256.
    zvSimdInt256 small256(long v)
    {
        zvSimdInt256 r;
        zvSimdInt128 x;
        x.setU128((unsigned __int128)(__int128)v);
        r.setFromInt128(x);
        return r;
    }
} // namespace

TEST(SimdInt512, EdgeValues)
{
    // All 512 bits are ones, which gives no leading zeros here, the longest carry chain in the add
    // below and the expected result of 0 - 1.
    zvSimdInt512 a = small(-1), b;
    EXPECT_EQ(a.countLeadingZeros(), 0);
    b.setAbs(a);
    EXPECT_TRUE(b.equal(small(1)));
    b.add(a, small(1));
    EXPECT_TRUE(b.equalZero().anyIsSet());
    // The carry runs through every limb.
    b.sub(small(0), small(1));
    EXPECT_TRUE(b.equal(a));
    b.shiftLeft(small(1), 511);
    zvVector4fComparison negative;
    b.lessZero(negative);
    EXPECT_TRUE(negative.anyIsSet());
    // Shifts in place, with source and destination the same object. A logical shift must bring
    // zeros in from the top and give 1; an arithmetic one would spread the sign bit and give -1.
    b.shiftRightLogical(b, 511);
    EXPECT_TRUE(b.equal(small(1)));
    EXPECT_EQ(b.getBitLength(), 1);
    EXPECT_EQ(small(0).countLeadingZeros(), 512);
    // Sign extension of a negative 256-bit value.
    zvSimdInt512 w;
    w.setFromInt256(small256(-5));
    EXPECT_TRUE(w.equal(small(-5)));
    w.setMul(small256(-3), small256(7));
    EXPECT_TRUE(w.equal(small(-21)));
    // Accumulates onto the product above: -21 - (-3 * -7) = -21 - 21 = -42.
    w.mulSub(small256(-3), small256(-7));
    EXPECT_TRUE(w.equal(small(-42)));
}

// The compare reads a value's limbs straight from its words: the halves high first, each
// 128-bit half a little-endian pair of limbs.
static_assert(offsetof(zvSimdInt512, m_hi) == 0 && offsetof(zvSimdInt512, m_lo) == 32, "512-bit halves");
// The same high-half-first order one level down. Together with the 512-bit check it puts the top
// 128 bits at byte 0 and the lowest 128 at byte 48.
static_assert(offsetof(zvSimdInt256, m_hi) == 0 && offsetof(zvSimdInt256, m_lo) == 16, "256-bit halves");
static_assert(offsetof(zvSimdInt128, m_quad) == 0 && sizeof(zvSimdInt128) == 16, "a 128-bit value is its register");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "each 128-bit half holds its low limb first");

// Ties the memory layout to limb numbering with random contents, so that two swapped limbs can't
// pass by being equal. The static_asserts fix the offsets of the members; this shows which limb
// setLimbs puts in each.
TEST(SimdInt512, WordsLieAsTheCompareReadsThem)
{
    std::mt19937_64 rng(0x5eed512);
    for (int iter = 0; iter < 64; iter++)
    {
        zvUint64 limbs[8], words[8], back[8];
        for (zvUint64& l : limbs)
            l = rng();
        zvSimdInt512 v;
        v.setLimbs(limbs);
        std::memcpy(words, &v, sizeof(words));
        v.getLimbs(back);
        for (int i = 0; i < 8; i++)
        {
            EXPECT_EQ(back[i], limbs[i]) << iter << ", limb " << i;
            // i / 2 picks the 128-bit half, counted down from the top, and i & 1 the limb within
            // it. Limb 0 lies in word 6, limb 5 in word (3 - 2) * 2 + 1 = 3, and limb 7 in word 1.
            EXPECT_EQ(words[(3 - i / 2) * 2 + (i & 1)], limbs[i]) << iter << ", limb " << i;
        }
    }
}

namespace
{
    /// The sign of a b - c d on n-limb unsigned values, by schoolbook products.
    int referenceCompare(const zvUint64* a, const zvUint64* b, const zvUint64* c, const zvUint64* d, int n)
    {
        auto product = [n](const zvUint64* x, const zvUint64* y, zvUint64* out)
        {
            std::fill(out, out + 2 * n, 0);
            for (int i = 0; i < n; i++)
            {
                unsigned __int128 carry = 0;
                for (int j = 0; j < n; j++)
                {
                    // Can't overflow: the largest product plus two full limbs is (2^64 - 1)^2 + 2
                    // (2^64 - 1) = 2^128 - 1.
                    const unsigned __int128 t = (unsigned __int128)x[i] * y[j] + out[i + j] + carry;
                    out[i + j] = zvUint64(t);
                    carry = t >> 64;
                }
                // Assigned, not added: rows before i reach no higher than out[i + n - 1], so this
                // limb is still zero.
                out[i + n] = zvUint64(carry);
            }
        };
        zvUint64 ab[16], cd[16];
        product(a, b, ab);
        product(c, d, cd);
        // The highest limb that differs decides; reaching the end means the products are equal.
        for (int i = 2 * n - 1; i >= 0; i--)
        {
            if (ab[i] != cd[i])
                return ab[i] > cd[i] ? 1 : -1;
        }
        return 0;
    }

    /// x + delta on n limbs, delta small and of either sign, wrapping.
    void addSmall(zvUint64* x, int n, long delta)
    {
        // A negative delta is added as its two's complement, with ones in the limbs above the
        // first. For delta = -1 and x = 2^64, limb 0 becomes all ones with no carry, and limb 1
        // becomes 1 + (2^64 - 1) = 0 with a carry out. The carry out of the top limb is dropped.
        const zvUint64 fill = delta < 0 ? ~zvUint64(0) : 0;
        unsigned __int128 carry = 0;
        for (int i = 0; i < n; i++)
        {
            const unsigned __int128 t = (unsigned __int128)x[i] + (i == 0 ? zvUint64(delta) : fill) + carry;
            x[i] = zvUint64(t);
            carry = t >> 64;
        }
    }

    // One comparison of a b with c d. Limbs are stored lowest first; when n is 4 the upper four
    // stay zero.
    struct ProductRow
    {
        zvUint64 a[8], b[8], c[8], d[8];
        const char* what;
    };

    /// x - y on n limbs, wrapping.
    void subtract(zvUint64* x, const zvUint64* y, int n)
    {
        zvUint64 borrow = 0;
        for (int i = 0; i < n; i++)
        {
            const unsigned __int128 t = (unsigned __int128)x[i] - y[i] - borrow;
            x[i] = zvUint64(t);
            // A negative difference wraps in 128 bits and leaves the upper half all ones, so its
            // lowest bit is the borrow. For 0 - 1 the limb becomes 2^64 - 1 and the borrow 1.
            borrow = zvUint64(t >> 64) & 1;
        }
    }

    /// Products near the compare's shortcuts at n limbs, a b - c d = -t: a = P, b = P - 1 - t,
    /// c = P - 1, d = P - t for P a power of two. c's limbs are all ones, so c d's columns
    /// carry far into those above, which a b's single products never do: summed from the top
    /// without those carries, the columns favour a b by up to some 2^68 at their scale while
    /// the answer goes the other way. t is 1 (one apart, across the borrow chains), 2^(64 k + 68)
    /// and one either side of it, where the columns from k up may decide.
    std::vector<ProductRow> nearProducts(int n)
    {
        std::vector<ProductRow> rows;
        auto power = [n](zvUint64* x, int bit)
        {
            std::fill(x, x + n, 0);
            x[bit / 64] = zvUint64(1) << (bit % 64);
        };
        // Each pair stands for t = 2^first + second, so {0, 0} is t = 1.
        std::vector<std::pair<int, long>> ts = {{0, 0}};
        // Keeps the exponent under 64 n - 2. For n = 4 that gives 68, 132 and 196; the next, 260,
        // would lie outside the four limbs.
        for (int k = 0; 64 * k + 68 < 64 * n - 2; k++)
        {
            for (long edge : {-1L, 0L, 1L})
                ts.push_back({64 * k + 68, edge});
        }
        // Places P at the top bit, just below it, at the bottom of the top limb and in the middle
        // of that limb, so the leading limbs of the factors range from nearly empty to full.
        for (int bit : {64 * n - 1, 64 * n - 2, 64 * (n - 1), 64 * n - 33})
        {
            for (const auto& [tBit, edge] : ts)
            {
                // Keeps t below P - 1, so that b = P - 1 - t doesn't wrap and a b - c d = -t
                // holds. With n = 4 and P = 2^192, the three rows around t = 2^196 are dropped.
                if (tBit + 1 >= bit)
                    continue;
                ProductRow r{};
                zvUint64 t[8];
                power(t, tBit);
                addSmall(t, n, edge);
                power(r.a, bit);
                std::copy(r.a, r.a + n, r.b);
                addSmall(r.b, n, -1);
                // c has to be copied while b still holds P - 1, before t is taken off b on the
                // next line.
                std::copy(r.b, r.b + n, r.c);
                subtract(r.b, t, n);
                std::copy(r.a, r.a + n, r.d);
                subtract(r.d, t, n);
                r.what = tBit == 0  ? "t = 1"
                         : edge < 0 ? "t = 2^(64k+68) - 1"
                         : edge > 0 ? "t = 2^(64k+68) + 1"
                                    : "t = 2^(64k+68)";
                rows.push_back(r);
            }
        }
        return rows;
    }

    // Left without a general definition: the two specialisations below are the widths the compare
    // is tested with, and another T would fail to link.
    template <typename T> T fromLimbsOf(const zvUint64* w);
    template <> zvSimdInt512 fromLimbsOf<zvSimdInt512>(const zvUint64* w)
    {
        zvUint64 limbs[8];
        std::copy(w, w + 8, limbs);
        zvSimdInt512 r;
        r.setLimbs(limbs);
        return r;
    }
    // Reads four limbs, the low pair into m_lo and the high pair into m_hi; anything above w[3] is
    // ignored.
    template <> zvSimdInt256 fromLimbsOf<zvSimdInt256>(const zvUint64* w)
    {
        zvSimdInt256 r;
        r.m_lo.setU128(((unsigned __int128)w[1] << 64) | w[0]);
        r.m_hi.setU128(((unsigned __int128)w[3] << 64) | w[2]);
        return r;
    }

    // n must be the limb count of T, 8 for zvSimdInt512 and 4 for zvSimdInt256, or the reference
    // and the compare would see different numbers.
    template <typename T> void checkNearProducts(int n)
    {
        for (const ProductRow& r : nearProducts(n))
        {
            const T a = fromLimbsOf<T>(r.a), b = fromLimbsOf<T>(r.b), c = fromLimbsOf<T>(r.c), d = fromLimbsOf<T>(r.d);
            const int expected = referenceCompare(r.a, r.b, r.c, r.d, n);
            EXPECT_EQ(zvSimdInt512::compareProductsUnsigned(a, b, c, d), expected) << n << " limbs, " << r.what;
            // Checks the rows themselves: each has a b - c d = -t with t positive, so a reference
            // result other than -1 means nearProducts built a wrong row.
            EXPECT_EQ(expected, -1) << n << " limbs, " << r.what;
            // Swapping the two sides must flip the sign, swapping the factors within each side
            // must keep it, and a product against itself must give 0. A shortcut that favours one
            // argument position fails one of these.
            EXPECT_EQ(zvSimdInt512::compareProductsUnsigned(c, d, a, b), -expected) << n << " limbs, " << r.what;
            EXPECT_EQ(zvSimdInt512::compareProductsUnsigned(b, a, d, c), expected) << n << " limbs, " << r.what;
            EXPECT_EQ(zvSimdInt512::compareProductsUnsigned(a, b, a, b), 0) << n << " limbs, " << r.what;
        }
    }
} // namespace

TEST(SimdInt512, ProductsAtTheCompareShortcutsAgreeWithSchoolbook)
{
    checkNearProducts<zvSimdInt512>(8);
    checkNearProducts<zvSimdInt256>(4);
}

TEST(SimdInt512, DivisionByZeroIsReported)
{
    zvTest::MessageCapture capture;
    // q starts at 3 so that the zero expected below must have been written by the division.
    zvSimdInt512 q = small(3), r;
    zvSimdInt512::divideUnsigned(small(17), small(0), q, r);
    EXPECT_TRUE(capture.hasId(0x65C143C8));
    EXPECT_TRUE(capture.contains("!origB.equalZero().anyIsSet()"));
    EXPECT_TRUE(q.equalZero().anyIsSet());
    // On a zero divisor the remainder is the dividend, so q * 0 + r still equals it.
    EXPECT_TRUE(r.equal(small(17)));

    zvSimdInt256 q2, r2;
    zvSimdInt512::divideUnsigned(small256(9), small256(0), q2, r2);
    // The capture spans both calls, so 2 means that the 256-bit overload reported once more under
    // the same id.
    EXPECT_EQ(capture.countId(0x65C143C8), 2);
    EXPECT_TRUE(q2.equalZero().anyIsSet());
    EXPECT_TRUE(r2.equal(small256(9)));
}

#if ZV_TEST_HAVE_GMP

namespace
{
    using zvTest::Mpz;

    Mpz toMpz(const zvSimdInt512& v)
    {
        zvUint64 limbs[8];
        v.getLimbs(limbs);
        std::uint64_t w[8];
        for (int i = 0; i < 8; i++)
            w[i] = limbs[i];
        return zvTest::mpzFromWords(w, 8);
    }
    // Puts the four words in ascending order. The result is signed, so a value with its top bit
    // set comes out negative; callers that want the unsigned reading add 2^256.
    Mpz toMpz(const zvSimdInt256& v)
    {
        const unsigned __int128 lo = v.m_lo.getU128(), hi = v.m_hi.getU128();
        const std::uint64_t w[4] = {std::uint64_t(lo), std::uint64_t(lo >> 64), std::uint64_t(hi),
                                    std::uint64_t(hi >> 64)};
        return zvTest::mpzFromWords(w, 4);
    }
    /// Unsigned reading of the 512 bits.
    Mpz toMpzUnsigned(const zvSimdInt512& v)
    {
        Mpz r = toMpz(v);
        if (mpz_sgn(r.get()) < 0)
            mpz_add(r.get(), r.get(), zvTest::mpzPow2(512).get());
        return r;
    }
    // Passes the exact result through eight words and back, giving the signed number that wrapping
    // 512-bit arithmetic would hold. For example, 2^511 comes back as -2^511.
    Mpz wrap512(const Mpz& v)
    {
        std::uint64_t w[8];
        zvTest::mpzToWords(v, w, 8);
        return zvTest::mpzFromWords(w, 8);
    }

    /// Values of random bit lengths, signs and runs of ones and zeros.
    struct Gen
    {
        std::mt19937_64 m_rng{0x512D1FF};

        // About one word in five is all zeros and one in five all ones. Such runs give long carry
        // and borrow chains, which uniformly random words would almost never produce.
        std::uint64_t word()
        {
            switch (m_rng() % 5)
            {
            case 0:
                return 0;
            case 1:
                return ~std::uint64_t(0);
            default:
                return m_rng();
            }
        }
        zvSimdInt512 value512(int maxBits)
        {
            std::uint64_t w[8];
            for (auto& x : w)
                x = word();
            zvSimdInt512 v = fromWords(w);
            // Draws the length first, from 1 to maxBits, so short values are as likely as long
            // ones. The shift below then keeps that many top bits; leading zeros in them can make
            // the value shorter, or zero.
            const int bits = 1 + int(m_rng() % unsigned(maxBits));
            v.shiftRightLogical(v, 512 - bits);
            if (m_rng() & 1)
                v.setNeg(v);
            return v;
        }
        zvSimdInt256 value256(int maxBits)
        {
            const zvSimdInt512 v = value512(maxBits);
            // Keeps the low half. With maxBits = 256 a value can fill all 256 bits, and its top
            // bit then reads as the sign.
            return v.m_lo;
        }
    };
} // namespace

TEST(SimdInt512, OperationsAgreeWithGmp)
{
    Gen g;
    for (int iter = 0; iter < 3000; iter++)
    {
        const zvSimdInt512 a = g.value512(512), b = g.value512(512);
        const Mpz ma = toMpz(a), mb = toMpz(b);
        zvSimdInt512 r;
        Mpz e;
        r.add(a, b);
        mpz_add(e.get(), ma.get(), mb.get());
        ASSERT_TRUE(toMpz(r) == wrap512(e)) << iter;
        r.sub(a, b);
        mpz_sub(e.get(), ma.get(), mb.get());
        // mpz results are exact and may need more than 512 bits, so the expected value is wrapped
        // before comparing. This also covers the negation and magnitude of -2^511, which wrap back
        // to themselves.
        ASSERT_TRUE(toMpz(r) == wrap512(e)) << iter;
        r.setNeg(a);
        mpz_neg(e.get(), ma.get());
        ASSERT_TRUE(toMpz(r) == wrap512(e)) << iter;
        r.setAbs(a);
        mpz_abs(e.get(), ma.get());
        ASSERT_TRUE(toMpz(r) == wrap512(e)) << iter;
        const int n = int(g.m_rng() % 512);
        r.shiftLeft(a, n);
        mpz_mul_2exp(e.get(), ma.get(), unsigned(n));
        ASSERT_TRUE(toMpz(r) == wrap512(e)) << iter;
        r.shiftRightLogical(a, n);
        // Uses the unsigned reading because a logical shift brings in zeros; dividing a negative
        // number would give a different quotient.
        mpz_tdiv_q_2exp(e.get(), toMpzUnsigned(a).get(), unsigned(n));
        ASSERT_TRUE(toMpzUnsigned(r) == e) << iter;
        // mpz_sizeinbase returns 1 for zero, whereas the bit length of zero must be 0, hence the
        // separate case.
        ASSERT_EQ(a.getBitLength(),
                  int(mpz_sgn(toMpzUnsigned(a).get()) ? mpz_sizeinbase(toMpzUnsigned(a).get(), 2) : 0));
        ASSERT_EQ(a.lessUnsigned(b), mpz_cmp(toMpzUnsigned(a).get(), toMpzUnsigned(b).get()) < 0);

        // Full products of 256-bit values, including the most negative one.
        const zvSimdInt256 x = iter == 0 ? small256(0) : g.value256(256), y = g.value256(256);
        r.setMul(x, y);
        mpz_mul(e.get(), toMpz(x).get(), toMpz(y).get());
        // No wrapping here: a signed 256-bit product always fits, the largest being (-2^255)^2 =
        // 2^510.
        ASSERT_TRUE(toMpz(r) == e) << iter;
        zvSimdInt512 acc = a;
        acc.mulSub(x, y);
        // e still holds x * y from the setMul check, so this has to stay ahead of any other use of
        // e.
        mpz_sub(e.get(), ma.get(), e.get());
        ASSERT_TRUE(toMpz(acc) == wrap512(e)) << iter;

        // Double-width products compared unsigned, ties included.
        {
            // On each third iteration c d is b a, an exact tie with swapped factors; random values
            // would hardly ever give one.
            const zvSimdInt512 c = iter % 3 ? g.value512(512) : b, d = iter % 3 ? g.value512(512) : a;
            // This r is the right-hand GMP product and hides the SIMD r outside the block.
            Mpz l, r;
            mpz_mul(l.get(), toMpzUnsigned(a).get(), toMpzUnsigned(b).get());
            mpz_mul(r.get(), toMpzUnsigned(c).get(), toMpzUnsigned(d).get());
            const int expected = mpz_cmp(l.get(), r.get());
            // mpz_cmp promises a sign and not a magnitude, so it is reduced to -1, 0 or 1 first.
            ASSERT_EQ(zvSimdInt512::compareProductsUnsigned(a, b, c, d), (expected > 0) - (expected < 0)) << iter;
            const auto unsigned256 = [](const zvSimdInt256& v)
            {
                Mpz m = toMpz(v);
                if (mpz_sgn(m.get()) < 0)
                    mpz_add(m.get(), m.get(), zvTest::mpzPow2(256).get());
                return m;
            };
            mpz_mul(l.get(), unsigned256(a.m_lo).get(), unsigned256(b.m_lo).get());
            mpz_mul(r.get(), unsigned256(c.m_lo).get(), unsigned256(d.m_lo).get());
            const int expected256 = mpz_cmp(l.get(), r.get());
            ASSERT_EQ(zvSimdInt512::compareProductsUnsigned(a.m_lo, b.m_lo, c.m_lo, d.m_lo),
                      (expected256 > 0) - (expected256 < 0))
                << iter;
            // The same on the magnitudes of signed values.
            const auto magnitudeProductSign = [&](auto&& ma, auto&& mb, auto&& mc, auto&& md)
            {
                mpz_abs(ma.get(), ma.get());
                mpz_abs(mb.get(), mb.get());
                mpz_abs(mc.get(), mc.get());
                mpz_abs(md.get(), md.get());
                mpz_mul(l.get(), ma.get(), mb.get());
                mpz_mul(r.get(), mc.get(), md.get());
                const int s = mpz_cmp(l.get(), r.get());
                return (s > 0) - (s < 0);
            };
            ASSERT_EQ(zvSimdInt512::compareAbsProducts(a, b, c, d),
                      magnitudeProductSign(toMpz(a), toMpz(b), toMpz(c), toMpz(d)))
                << iter;
            ASSERT_EQ(zvSimdInt512::compareAbsProducts(x, y, c.m_lo, d.m_lo),
                      magnitudeProductSign(toMpz(x), toMpz(y), toMpz(c.m_lo), toMpz(d.m_lo)))
                << iter;
            {
                // Ties and near ties whose factors' bit lengths split differently: x (2y)
                // against (2x) y and against (2x + 1) y.
                const zvSimdInt512 px = g.value512(iter % 2 ? 250 : 70), py = g.value512(250);
                zvSimdInt512 ux, uy, x2, y2, x2p;
                ux.setAbs(px);
                uy.setAbs(py);
                x2.shiftLeft(ux, 1);
                y2.shiftLeft(uy, 1);
                x2p = x2;
                x2p.increment();
                for (const zvSimdInt512* third : {&x2, &x2p})
                {
                    ASSERT_EQ(zvSimdInt512::compareAbsProducts(ux, y2, *third, uy),
                              magnitudeProductSign(toMpz(ux), toMpz(y2), toMpz(*third), toMpz(uy)))
                        << iter;
                }
            }
            if (iter == 0)
            {
                // The most negative value's magnitude is read as 2^255, one above the largest.
                zvSimdInt256 lowest, highest, one = small256(1);
                lowest.shiftLeft(one, 255);
                // Adding -1 to the pattern 100...0 gives 011...1, the largest positive value 2^255
                // - 1.
                highest.add(lowest, small256(-1));
                EXPECT_EQ(zvSimdInt512::compareAbsProducts(lowest, one, highest, one), 1);
                EXPECT_EQ(zvSimdInt512::compareAbsProducts(lowest, lowest, highest, highest), 1);
            }
        }

        // Quotients of every size, small divisors included.
        zvSimdInt512 dx, dy = g.value512(iter % 4 == 0 ? 8 : 512), q, rem;
        dx.setAbs(a);
        dy.setAbs(dy);
        // Neither side can divide by zero. Skipping here also leaves out the 256-bit division, but
        // the random draws of the iteration are already done, so later iterations see the same
        // values.
        if (dy.equalZero().anyIsSet())
            continue;
        zvSimdInt512::divideUnsigned(dx, dy, q, rem);
        Mpz eq, er;
        mpz_tdiv_qr(eq.get(), er.get(), toMpzUnsigned(dx).get(), toMpzUnsigned(dy).get());
        ASSERT_TRUE(toMpzUnsigned(q) == eq) << iter;
        ASSERT_TRUE(toMpzUnsigned(rem) == er) << iter;

        zvSimdInt256 x2, y2, q2, r2;
        x2.setAbs(x);
        y2.setAbs(y);
        if (y2.equalZero().anyIsSet())
            continue;
        zvSimdInt512::divideUnsigned(x2, y2, q2, r2);
        zvSimdInt512 wx, wy;
        // Widened with zero high halves so that the comparison is unsigned. The magnitude of
        // -2^255 is 2^255, which the 256-bit toMpz would read as negative; the quotient and
        // remainder are widened for the same reason.
        wx.m_hi.setZero();
        wx.m_lo = x2;
        wy.m_hi.setZero();
        wy.m_lo = y2;
        mpz_tdiv_qr(eq.get(), er.get(), toMpzUnsigned(wx).get(), toMpzUnsigned(wy).get());
        zvSimdInt512 wq, wr;
        wq.m_hi.setZero();
        wq.m_lo = q2;
        wr.m_hi.setZero();
        wr.m_lo = r2;
        ASSERT_TRUE(toMpzUnsigned(wq) == eq) << iter;
        ASSERT_TRUE(toMpzUnsigned(wr) == er) << iter;
    }
}

#else

// Keeps the same test name when GMP is absent, so a run reports it as skipped and it doesn't
// silently disappear.
TEST(SimdInt512, OperationsAgreeWithGmp)
{
    GTEST_SKIP() << "libgmp-dev is not installed";
}

#endif
