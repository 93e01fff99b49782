#pragma once

// A 512-bit two's-complement integer as two 256-bit halves, the high half
// first. The exact vertex comparisons form differences of products of two
// 256-bit determinants, which need up to 511 bits; products into this type
// are exact, sums and shifts wrap modulo 2^512. The operations work on eight
// 64-bit limbs, least significant first.

#include <Common/Base/Math/LargeInt/zvSimdInt256.h>

class alignas(16) zvSimdInt512
{
public:
    enum
    {
        NUM_LIMBS = 8,
    };

    /// The limbs of this value, least significant first.
    ZV_FORCE_INLINE void getLimbs(zvUint64 (&w)[NUM_LIMBS]) const
    {
        split(m_lo.m_lo, w[0], w[1]);
        split(m_lo.m_hi, w[2], w[3]);
        split(m_hi.m_lo, w[4], w[5]);
        split(m_hi.m_hi, w[6], w[7]);
    }
    ZV_FORCE_INLINE void setLimbs(const zvUint64 (&w)[NUM_LIMBS])
    {
        join(w[0], w[1], m_lo.m_lo);
        join(w[2], w[3], m_lo.m_hi);
        join(w[4], w[5], m_hi.m_lo);
        join(w[6], w[7], m_hi.m_hi);
    }

    ZV_FORCE_INLINE void setZero()
    {
        m_hi.setZero();
        m_lo.setZero();
    }
    /// a sign-extended.
    ZV_FORCE_INLINE void setFromInt256(const zvSimdInt256& a)
    {
        zvVector4fComparison negative;
        a.lessZero(negative);
        m_lo = a;
        const unsigned __int128 fill = negative.anyIsSet() ? ~static_cast<unsigned __int128>(0) : 0;
        m_hi.m_hi.setU128(fill);
        m_hi.m_lo.setU128(fill);
    }

    void add(const zvSimdInt512& a, const zvSimdInt512& b);
    void sub(const zvSimdInt512& a, const zvSimdInt512& b);
    void increment();
    ZV_FORCE_INLINE void setNeg(const zvSimdInt512& a)
    {
        m_hi.m_hi.setNot(a.m_hi.m_hi);
        m_hi.m_lo.setNot(a.m_hi.m_lo);
        m_lo.m_hi.setNot(a.m_lo.m_hi);
        m_lo.m_lo.setNot(a.m_lo.m_lo);
        increment();
    }
    /// a where the words of m are set (all ones or all zeros), else b.
    ZV_FORCE_INLINE void setSelect(const zvVector4fComparison& m, const zvSimdInt512& a, const zvSimdInt512& b)
    {
        m_hi.m_hi.setSelect(m, a.m_hi.m_hi, b.m_hi.m_hi);
        m_hi.m_lo.setSelect(m, a.m_hi.m_lo, b.m_hi.m_lo);
        m_lo.m_hi.setSelect(m, a.m_lo.m_hi, b.m_lo.m_hi);
        m_lo.m_lo.setSelect(m, a.m_lo.m_lo, b.m_lo.m_lo);
    }
    /// |a|; -2^511 stays -2^511 (its magnitude read unsigned).
    ZV_FORCE_INLINE void setAbs(const zvSimdInt512& a)
    {
        zvSimdInt512 n;
        n.setNeg(a);
        zvVector4fComparison negative;
        a.lessZero(negative);
        setSelect(negative, n, a);
    }

    /// a << n, 0 <= n < 512; bits above 511 are lost.
    void shiftLeft(const zvSimdInt512& a, int n);
    /// a >> n with zero fill, 0 <= n < 512.
    void shiftRightLogical(const zvSimdInt512& a, int n);
    /// Leading zero bits, 0..512 (0 for negative values).
    int countLeadingZeros() const;
    /// Bits of the value read unsigned: 512 - countLeadingZeros.
    ZV_FORCE_INLINE int getBitLength() const { return 512 - countLeadingZeros(); }

    ZV_FORCE_INLINE zvVector4fComparison equalZero() const
    {
        zvSimdInt128 o;
        o.setOr(m_hi.m_hi, m_hi.m_lo);
        o.setOr(o, m_lo.m_hi);
        o.setOr(o, m_lo.m_lo);
        return o.equalZero();
    }
    ZV_FORCE_INLINE void lessZero(zvVector4fComparison& maskOut) const { m_hi.lessZero(maskOut); }
    /// True when this is below b as unsigned 512-bit values.
    ZV_FORCE_INLINE bool lessUnsigned(const zvSimdInt512& b) const
    {
        return m_hi.lessUnsigned(b.m_hi) || (m_hi.equal(b.m_hi) && m_lo.lessUnsigned(b.m_lo));
    }
    ZV_FORCE_INLINE bool equal(const zvSimdInt512& b) const { return m_hi.equal(b.m_hi) && m_lo.equal(b.m_lo); }

    /// Signed a times signed b, exact (through the magnitudes and a final sign).
    void setMul(const zvSimdInt256& a, const zvSimdInt256& b);
    /// This - a b.
    void mulSub(const zvSimdInt256& a, const zvSimdInt256& b);

    /// x = q y + r, 0 <= r < y, for x and y read as unsigned. A zero divisor
    /// is reported and gives q = 0, r = x.
    static void divideUnsigned(const zvSimdInt512& x, const zvSimdInt512& y, zvSimdInt512& q, zvSimdInt512& r);
    /// The same on 256-bit values.
    static void divideUnsigned(const zvSimdInt256& x, const zvSimdInt256& y, zvSimdInt256& q, zvSimdInt256& r);

    /// The sign of a b - c d for a, b, c, d read as unsigned, on the exact
    /// double-width products.
    static int compareProductsUnsigned(const zvSimdInt256& a, const zvSimdInt256& b, const zvSimdInt256& c,
                                       const zvSimdInt256& d);
    static int compareProductsUnsigned(const zvSimdInt512& a, const zvSimdInt512& b, const zvSimdInt512& c,
                                       const zvSimdInt512& d);
    /// The sign of |a| |b| - |c| |d| for two's-complement a, b, c, d, the magnitudes read
    /// unsigned (so |-2^(n-1)| counts as 2^(n-1)); the magnitudes are taken on the words, which
    /// costs less than a round trip through the vector halves.
    static int compareAbsProducts(const zvSimdInt256& a, const zvSimdInt256& b, const zvSimdInt256& c,
                                  const zvSimdInt256& d);
    static int compareAbsProducts(const zvSimdInt512& a, const zvSimdInt512& b, const zvSimdInt512& c,
                                  const zvSimdInt512& d);

    // Bits 256-511, then bits 0-255.
    zvSimdInt256 m_hi;
    zvSimdInt256 m_lo;

private:
    static ZV_FORCE_INLINE void split(const zvSimdInt128& v, zvUint64& lo, zvUint64& hi)
    {
        const unsigned __int128 u = v.getU128();
        lo = zvUint64(u);
        hi = zvUint64(u >> 64);
    }
    static ZV_FORCE_INLINE void join(zvUint64 lo, zvUint64 hi, zvSimdInt128& v)
    {
        v.setU128((static_cast<unsigned __int128>(hi) << 64) | lo);
    }
};

static_assert(sizeof(zvSimdInt512) == 64, "zvSimdInt512 is two 256-bit halves, high half first");
