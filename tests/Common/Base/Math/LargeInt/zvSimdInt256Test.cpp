/*
 * Checks 256-bit integers, built from a high and a low 128-bit half, together with 128-bit
 * products and three-component vectors of 128-bit integers. Hand-computed cases run in each build.
 * When GMP is available, generated operands are also converted to arbitrary-precision numbers, the
 * operation is done exactly there, and the outcome is cut back to the width of the result where it
 * may wrap. Both conversions start from the same 64-bit words; the signed or unsigned reading is
 * chosen by whether a zero word is put on top.
 */
#include <Common/Base/Math/LargeInt/zvSimdInt256.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#if ZV_TEST_HAVE_GMP
#include <Support/zvGmpReference.h>
#endif

#include <cstring>
#include <random>
#include <vector>

namespace
{
    typedef __int128 I128;
    typedef unsigned __int128 U128;

    zvSimdInt128 make128(I128 v)
    {
        zvSimdInt128 r;
        r.setU128(U128(v));
        return r;
    }
    I128 pow2(int n)
    {
        return I128(U128(1) << n);
    }
    const I128 kMin = I128(U128(1) << 127);

    /// 2^n - 1 for n <= 256, or (hi, lo) set directly.
    zvSimdInt256 make256(I128 hi, I128 lo)
    {
        zvSimdInt256 r;
        r.m_hi = make128(hi);
        r.m_lo = make128(lo);
        return r;
    }
    // Extends the sign into the upper half, so fromSmall(-1) has all 256 bits set, whereas
    // make256(0, -1) is 2^128 - 1.
    zvSimdInt256 fromSmall(I128 v)
    {
        zvSimdInt256 r;
        r.setFromInt128(make128(v));
        return r;
    }
    void expect256(const zvSimdInt256& r, I128 hi, I128 lo)
    {
        EXPECT_EQ(r.m_hi.getU128(), U128(hi));
        EXPECT_EQ(r.m_lo.getU128(), U128(lo));
    }
} // namespace

TEST(SimdInt256, EdgeValues)
{
    zvSimdInt256 r;
    // The low half overflows from all ones to zero and its carry becomes the 1 in the high half.
    r.add(make256(0, -1), fromSmall(1));
    expect256(r, 1, 0);
    r = fromSmall(-1);
    r.increment();
    expect256(r, 0, 0);
    r = make256(0, -1);
    r.increment();
    expect256(r, 1, 0);

    struct ClzRow
    {
        zvSimdInt256 m_v;
        int m_clz;
    };
    // The rows with one empty half check that the count moves on to the low half only when the
    // high half is zero: (1, 0) gives 127 and (0, -1) gives 128.
    for (const ClzRow& row : {ClzRow{fromSmall(0), 256}, ClzRow{fromSmall(1), 255}, ClzRow{fromSmall(-1), 0},
                              ClzRow{make256(1, 0), 127}, ClzRow{make256(0, -1), 128}})
        EXPECT_EQ(row.m_v.countLeadingZeros(), row.m_clz);

    r.shiftLeft(fromSmall(1), 255);
    expect256(r, kMin, 0);
    r.shiftRightLogical(fromSmall(-1), 255);
    expect256(r, 0, 1);
    // A count of 0 must change neither half, and 128 must move one half whole into the other.
    // These are the edges where bits stop being shared between the halves.
    r.shiftLeft(make256(5, 7), 0);
    expect256(r, 5, 7);
    r.shiftRightLogical(make256(5, 7), 0);
    expect256(r, 5, 7);
    r.shiftLeft(make256(5, 7), 128);
    expect256(r, 7, 0);
    r.shiftRightLogical(make256(5, 7), 128);
    expect256(r, 0, 5);

    // This is -2^255, the one value whose absolute value does not fit, so it comes back unchanged.
    r.setAbs(make256(kMin, 0));
    expect256(r, kMin, 0);
    r.setAbs(fromSmall(-3));
    expect256(r, 0, 3);
    r.sub(fromSmall(2), fromSmall(5));
    // 2 - 5 = -3 borrows through the low half, which leaves the high half at -1.
    expect256(r, -1, -3);

    // (-2^127)^2 = 2^254, which is 2^126 in the high half. With -2^63 as second factor the product
    // is 2^190, or 2^62 in the high half.
    r.setMulInt128(make128(kMin), make128(kMin));
    expect256(r, pow2(126), 0);
    r.setMulInt64(make128(kMin), INT64_MIN);
    expect256(r, pow2(62), 0);
    // Zero times a negative number must not pick up a sign in either half.
    r.setMulInt128(make128(0), make128(-4));
    expect256(r, 0, 0);
    r.setMulUnsigned64(make128(-1), ~zvUint64(0));
    // (2^128 - 1)(2^64 - 1) = 2^192 - 2^128 - 2^64 + 1
    expect256(r, pow2(64) - 2, I128(U128(0) - (U128(1) << 64) + 1));

    zvInt64Vector4 a, b;
    // The unit x and y vectors have the unit z vector as cross product. The nines in the fourth
    // lane must have no effect.
    a.set(1, 0, 0, 9);
    b.set(0, 1, 0, 9);
    zvInt128Vector3 v;
    v.setCross(a, b);
    EXPECT_EQ(v.m_x.getU128(), 0u);
    EXPECT_EQ(v.m_y.getU128(), 0u);
    EXPECT_EQ(v.m_z.getU128(), 1u);
    a.set(-3, 4, 0, 1);
    b.set(5, -6, 7, 1);
    v.setMulLanes(a, b);
    EXPECT_EQ(I128(v.m_x.getU128()), -15);
    EXPECT_EQ(I128(v.m_y.getU128()), -24);
    EXPECT_EQ(I128(v.m_z.getU128()), 0);
}

#if ZV_TEST_HAVE_GMP
namespace
{
    using zvTest::Mpz;

    // Words go in lowest first and are read as two's complement, so the top bit of the last word
    // gives the sign.
    Mpz ref(const zvSimdInt128& a)
    {
        const std::uint64_t w[2] = {a.getLow64(), a.getHigh64()};
        return zvTest::mpzFromWords(w, 2);
    }
    Mpz refUnsigned(const zvSimdInt128& a)
    {
        // The extra zero word on top keeps the sign bit clear, so the same bits are read as a
        // nonnegative number.
        const std::uint64_t w[3] = {a.getLow64(), a.getHigh64(), 0};
        return zvTest::mpzFromWords(w, 3);
    }
    Mpz ref(const zvSimdInt256& a)
    {
        const std::uint64_t w[4] = {a.m_lo.getLow64(), a.m_lo.getHigh64(), a.m_hi.getLow64(), a.m_hi.getHigh64()};
        return zvTest::mpzFromWords(w, 4);
    }
    Mpz refUnsigned(const zvSimdInt256& a)
    {
        const std::uint64_t w[5] = {a.m_lo.getLow64(), a.m_lo.getHigh64(), a.m_hi.getLow64(), a.m_hi.getHigh64(), 0};
        return zvTest::mpzFromWords(w, 5);
    }
    /// v modulo 2^256, signed.
    Mpz wrap256(const Mpz& v)
    {
        // Keeps the low four words and reads them back as signed, so 2^255 returns as -2^255 just
        // as in a fixed 256-bit register.
        std::uint64_t w[4];
        zvTest::mpzToWords(v, w, 4);
        return zvTest::mpzFromWords(w, 4);
    }
    Mpz mul(const Mpz& a, const Mpz& b)
    {
        Mpz r;
        mpz_mul(r.get(), a.get(), b.get());
        return r;
    }
    Mpz add(const Mpz& a, const Mpz& b)
    {
        Mpz r;
        mpz_add(r.get(), a.get(), b.get());
        return r;
    }

    // 0, +-1, +-2^k, +-2^k +- 1, the most negative value, then random values
    // of random lengths; the same seed every run.
    class Operands
    {
    public:
        explicit Operands(int bits) : m_bits(bits)
        {
            // Makes six entries for each power of two: three offsets, each with both signs. k = 0
            // with s = -1 yields zero, and k = bits - 1 with s = 0 negated yields the most
            // negative value.
            for (int k = 0; k < bits; k++)
            {
                for (int s = -1; s <= 1; s++)
                {
                    m_special.push_back({k, s, false});
                    m_special.push_back({k, s, true});
                }
            }
        }
        /// Little-endian words of the next operand, bits / 64 of them.
        void next(std::uint64_t* w)
        {
            const int n = m_bits / 64;
            std::memset(w, 0, size_t(n) * 8);
            // About a third of the operands come from the special list, since random words would
            // hardly ever hit these boundaries.
            if (m_rng() % 3 == 0)
            {
                // +-(2^k + s), built in the words modulo 2^bits.
                const Special& sp = m_special[m_rng() % m_special.size()];
                Mpz v = zvTest::mpzPow2(sp.m_k);
                Mpz s(sp.m_s);
                mpz_add(v.get(), v.get(), s.get());
                if (sp.m_neg)
                    mpz_neg(v.get(), v.get());
                zvTest::mpzToWords(v, w, n);
                return;
            }
            for (int i = 0; i < n; i++)
                w[i] = m_rng();
            // Picks a length from 0 to m_bits and clears the bits above it. With len = 70, word 0
            // stays whole and word 1 keeps its low 6 bits. The tests run in this order so that the
            // shift count in the last branch lies between 1 and 63.
            const int len = int(m_rng() % unsigned(m_bits + 1));
            for (int i = 0; i < n; i++)
            {
                const int low = 64 * i;
                if (len <= low)
                    w[i] = 0;
                else if (len < low + 64)
                    w[i] &= (std::uint64_t(1) << (len - low)) - 1;
            }
            if (m_rng() & 1)
            {
                // Negate: complement plus one.
                unsigned carry = 1;
                for (int i = 0; i < n; i++)
                {
                    // The carry moves on only while the words so far were zero, since only then
                    // does complement plus one give zero again. The words {0, 5} become {0, -5}.
                    w[i] = ~w[i] + carry;
                    carry = carry && w[i] == 0;
                }
            }
        }
        zvSimdInt128 next128()
        {
            // Room for four words covers either operand width, although a 128-bit generator fills
            // just the two that are used here.
            std::uint64_t w[4];
            next(w);
            zvSimdInt128 r;
            r.setU128((U128(w[1]) << 64) | w[0]);
            return r;
        }
        zvSimdInt256 next256()
        {
            // Needs a generator built for 256 bits, because next() writes only m_bits / 64 words
            // and the upper two would otherwise be left unset.
            std::uint64_t w[4];
            next(w);
            zvSimdInt256 r;
            r.m_lo.setU128((U128(w[1]) << 64) | w[0]);
            r.m_hi.setU128((U128(w[3]) << 64) | w[2]);
            return r;
        }
        // Public because the tests draw shift counts and choices from the same sequence. An added
        // or removed draw changes the operands that follow.
        std::mt19937_64 m_rng{0x256D1FF};

    private:
        struct Special
        {
            int m_k;
            int m_s;
            bool m_neg;
        };
        int m_bits;
        std::vector<Special> m_special;
    };
} // namespace

TEST(SimdInt256, Int128OperationsAgreeWithGmp)
{
    Operands gen(128);
    for (int iter = 0; iter < 20000; iter++)
    {
        const zvSimdInt128 a = gen.next128();
        const zvSimdInt128 b = gen.next128();
        // Half the multipliers are full-width, and the rest are shifted down by a random count so
        // that more products stay under the bound checked below.
        const zvInt64 m =
            zvInt64(gen.m_rng() % 2 ? b.getLow64() : zvUint64(zvInt64(b.getLow64()) >> (gen.m_rng() % 64)));
        const Mpz ra = ref(a), ua = refUnsigned(a), ub = refUnsigned(b);
        zvSimdInt128 r;

        r.sub(a, b);
        Mpz d;
        mpz_sub(d.get(), ra.get(), ref(b).get());
        std::uint64_t w[2];
        // The exact difference may need 129 bits, so it is reduced to two words before the
        // comparison.
        zvTest::mpzToWords(d, w, 2);
        ASSERT_TRUE(ref(r) == zvTest::mpzFromWords(w, 2)) << iter;

        zvSimdInt256 p;
        zvSimdInt128::mulUnsigned256(a, b, p);
        ASSERT_TRUE(refUnsigned(p) == mul(ua, ub)) << iter;
        zvSimdInt128 p0, p1;
        // The first output is the product of the low halves and the second that of the high
        // halves, both unsigned.
        zvSimdInt128::mulUnsigned64(a, b, p0, p1);
        ASSERT_TRUE(refUnsigned(p0) ==
                    mul(refUnsigned(make128(I128(a.getLow64()))), refUnsigned(make128(I128(b.getLow64())))));
        ASSERT_TRUE(refUnsigned(p1) ==
                    mul(refUnsigned(make128(I128(a.getHigh64()))), refUnsigned(make128(I128(b.getHigh64())))));

        // mulInt64 only where the exact product fits, so no report is expected.
        const Mpz pm = mul(ra, ref(make128(I128(m))));
        // The limit is on the magnitude of the product, which may therefore exceed the signed
        // range. For that reason the expected value is also passed through two words before
        // comparing.
        Mpz bound = zvTest::mpzPow2(128);
        Mpz absPm;
        mpz_abs(absPm.get(), pm.get());
        if (mpz_cmp(absPm.get(), bound.get()) < 0)
        {
            r.mulInt64(a, m);
            std::uint64_t pw[2];
            zvTest::mpzToWords(pm, pw, 2);
            ASSERT_TRUE(ref(r) == zvTest::mpzFromWords(pw, 2)) << iter;
        }

        const int n = int(gen.m_rng() % 128);
        r.shiftRightLogical(a, n);
        Mpz sh;
        // Floor division of a nonnegative number by 2^n is the same as a logical right shift.
        mpz_fdiv_q_2exp(sh.get(), ua.get(), unsigned(n));
        ASSERT_TRUE(refUnsigned(r) == sh) << iter;
        // Zero has no set bit for mpz_scan1 to find, so the expected 128 is supplied separately.
        ASSERT_EQ(a.countTrailingZeros(), mpz_sgn(ua.get()) ? int(mpz_scan1(ua.get(), 0)) : 128);

        r.gcd(a, b);
        Mpz g;
        mpz_gcd(g.get(), ua.get(), ub.get());
        ASSERT_TRUE(refUnsigned(r) == g) << iter;
        // Zero is among the special operands, and GMP cannot divide by it, so those iterations
        // leave the quotient out.
        if (mpz_sgn(ub.get()))
        {
            r.divUnsigned(a, b);
            Mpz q;
            mpz_fdiv_q(q.get(), ua.get(), ub.get());
            ASSERT_TRUE(refUnsigned(r) == q) << iter;
        }
    }
}

TEST(SimdInt256, Int256OperationsAgreeWithGmp)
{
    Operands gen256(256), gen128(128);
    for (int iter = 0; iter < 20000; iter++)
    {
        const zvSimdInt256 a = gen256.next256();
        const zvSimdInt256 b = gen256.next256();
        const Mpz ra = ref(a), rb = ref(b);
        zvSimdInt256 r;

        r.add(a, b);
        ASSERT_TRUE(ref(r) == wrap256(add(ra, rb))) << iter;
        r.sub(a, b);
        Mpz d;
        mpz_sub(d.get(), ra.get(), rb.get());
        ASSERT_TRUE(ref(r) == wrap256(d)) << iter;
        r.setNeg(a);
        Mpz ng;
        mpz_neg(ng.get(), ra.get());
        ASSERT_TRUE(ref(r) == wrap256(ng)) << iter;
        r.setAbs(a);
        Mpz ab;
        mpz_abs(ab.get(), ra.get());
        ASSERT_TRUE(ref(r) == wrap256(ab)) << iter;
        r = a;
        r.increment();
        ASSERT_TRUE(ref(r) == wrap256(add(ra, Mpz(1)))) << iter;

        const int n = int(gen256.m_rng() % 256);
        r.shiftLeft(a, n);
        Mpz sl;
        // The reference shift loses no bits at the top; wrap256 then drops what a 256-bit result
        // cannot hold.
        mpz_mul_2exp(sl.get(), ra.get(), unsigned(n));
        ASSERT_TRUE(ref(r) == wrap256(sl)) << iter;
        r.shiftRightLogical(a, n);
        Mpz sr;
        mpz_fdiv_q_2exp(sr.get(), refUnsigned(a).get(), unsigned(n));
        ASSERT_TRUE(refUnsigned(r) == sr) << iter;
        const Mpz ua = refUnsigned(a);
        // The count is 256 minus the number of significant bits. mpz_sizeinbase reports 1 for
        // zero, which would give 255, so zero is handled on its own.
        ASSERT_EQ(a.countLeadingZeros(), mpz_sgn(ua.get()) ? 256 - int(mpz_sizeinbase(ua.get(), 2)) : 256) << iter;
        ASSERT_EQ(a.lessUnsigned(b), mpz_cmp(ua.get(), refUnsigned(b).get()) < 0);

        // Products of 128-bit and 64-bit factors are exact.
        const zvSimdInt128 x = gen128.next128();
        const zvSimdInt128 y = gen128.next128();
        const zvInt64 m = zvInt64(y.getLow64());
        const Mpz rx = ref(x), ry = ref(y);
        r.setMulInt128(x, y);
        ASSERT_TRUE(ref(r) == mul(rx, ry)) << iter;
        r.setMulInt64(x, m);
        ASSERT_TRUE(ref(r) == mul(rx, ref(make128(I128(m))))) << iter;
        // The same factors are now read as unsigned, so a negative x counts as x + 2^128 and both
        // references use the unsigned form.
        r.setMulUnsigned64(x, y.getLow64());
        ASSERT_TRUE(refUnsigned(r) == mul(refUnsigned(x), refUnsigned(make128(I128(y.getLow64()))))) << iter;
        // addMul adds to what r already holds, so r is loaded with a first. Unlike the product
        // alone, the sum can pass 256 bits and needs wrapping.
        r = a;
        r.addMul(x, y);
        ASSERT_TRUE(ref(r) == wrap256(add(ra, mul(rx, ry)))) << iter;

        zvInt128Vector3 u, v;
        u.m_x = x;
        u.m_y = y;
        u.m_z = gen128.next128();
        v.m_x = gen128.next128();
        v.m_y = gen128.next128();
        v.m_z = gen128.next128();
        // Three products near 2^254 wrap when summed, like the kit's sum.
        r.setDot3(u, v);
        ASSERT_TRUE(ref(r) == wrap256(add(add(mul(ref(u.m_x), ref(v.m_x)), mul(ref(u.m_y), ref(v.m_y))),
                                          mul(ref(u.m_z), ref(v.m_z)))))
            << iter;
        zvInt64Vector4 mv;
        mv.set(zvInt64(v.m_x.getLow64()), zvInt64(v.m_y.getHigh64()), zvInt64(v.m_z.getLow64()), 1);
        r.setDot3Int64(u, mv);
        const Mpz mx = ref(make128(I128(mv.getComponent<0>()))), my = ref(make128(I128(mv.getComponent<1>()))),
                  mz = ref(make128(I128(mv.getComponent<2>())));
        // No wrapping is applied: each product is at most 2^190 in magnitude, so the three
        // together always fit. The fourth lane of mv, set to 1, must not contribute.
        ASSERT_TRUE(ref(r) == add(add(mul(ref(u.m_x), mx), mul(ref(u.m_y), my)), mul(ref(u.m_z), mz))) << iter;

        zvInt64Vector4 na, nb;
        na.set(zvInt64(x.getLow64()), zvInt64(x.getHigh64()), zvInt64(y.getLow64()), 0);
        nb.set(zvInt64(y.getHigh64()) >> 2, zvInt64(u.m_z.getLow64()) >> 2, zvInt64(u.m_z.getHigh64()) >> 2, 0);
        // After this in-place shift the components of both vectors lie between -2^61 and 2^61. A
        // product is then at most 2^122 in magnitude, and a difference of two at most 2^123.
        na.setShiftRightS64(na, 2);
        zvInt128Vector3 c;
        c.setMulLanes(na, nb);
        const Mpz ax = ref(make128(I128(na.getComponent<0>()))), ay = ref(make128(I128(na.getComponent<1>()))),
                  az = ref(make128(I128(na.getComponent<2>())));
        const Mpz bx = ref(make128(I128(nb.getComponent<0>()))), by = ref(make128(I128(nb.getComponent<1>()))),
                  bz = ref(make128(I128(nb.getComponent<2>())));
        ASSERT_TRUE(ref(c.m_x) == mul(ax, bx) && ref(c.m_y) == mul(ay, by) && ref(c.m_z) == mul(az, bz)) << iter;
        // Components below 2^62 keep the cross product inside 128 bits.
        c.setCross(na, nb);
        Mpz cx, cy, cz;
        // The temporaries returned by mul live until the end of the full statement, so the
        // pointers from get() stay valid during the subtraction.
        mpz_sub(cx.get(), mul(ay, bz).get(), mul(az, by).get());
        mpz_sub(cy.get(), mul(az, bx).get(), mul(ax, bz).get());
        mpz_sub(cz.get(), mul(ax, by).get(), mul(ay, bx).get());
        ASSERT_TRUE(ref(c.m_x) == cx && ref(c.m_y) == cy && ref(c.m_z) == cz) << iter;
    }
}
#else
// Without GMP the two comparison tests keep their names and show up as skipped, so the gap is
// visible in the test report.
TEST(SimdInt256, Int128OperationsAgreeWithGmp)
{
    GTEST_SKIP() << "libgmp-dev is not installed";
}
TEST(SimdInt256, Int256OperationsAgreeWithGmp)
{
    GTEST_SKIP() << "libgmp-dev is not installed";
}
#endif
