#pragma once

// A 256-bit two's-complement integer as two 128-bit halves, the high half
// first, and three 128-bit integers for exact cross products of plane
// normals. Determinants of plane triples need up to 255 bits; every product
// into these types is exact, sums and shifts wrap modulo 2^256.

#include <Common/Base/Math/LargeInt/zvInt64Vector4.h>

class zvInt128Vector3;

class alignas(16) zvSimdInt256
{
public:
    ZV_FORCE_INLINE void setZero()
    {
        m_hi.setZero();
        m_lo.setZero();
    }
    /// a sign-extended.
    ZV_FORCE_INLINE void setFromInt128(const zvSimdInt128& a)
    {
        m_lo = a;
        m_hi.setU128(static_cast<unsigned __int128>(static_cast<__int128>(a.getU128()) >> 127));
    }

    ZV_FORCE_INLINE void add(const zvSimdInt256& a, const zvSimdInt256& b)
    {
        const unsigned __int128 lo = a.m_lo.getU128() + b.m_lo.getU128();
        m_hi.setU128(a.m_hi.getU128() + b.m_hi.getU128() + (lo < a.m_lo.getU128()));
        m_lo.setU128(lo);
    }
    ZV_FORCE_INLINE void increment()
    {
        const unsigned __int128 lo = m_lo.getU128() + 1;
        m_hi.setU128(m_hi.getU128() + (lo == 0));
        m_lo.setU128(lo);
    }
    ZV_FORCE_INLINE void setNeg(const zvSimdInt256& a)
    {
        m_hi.setNot(a.m_hi);
        m_lo.setNot(a.m_lo);
        increment();
    }
    /// -a where the words of m are set (all ones or all zeros), else a.
    ZV_FORCE_INLINE void setNegIf(const zvSimdInt256& a, const zvVector4fComparison& m)
    {
        zvSimdInt256 n;
        n.setNeg(a);
        m_hi.setSelect(m, n.m_hi, a.m_hi);
        m_lo.setSelect(m, n.m_lo, a.m_lo);
    }
    ZV_FORCE_INLINE void sub(const zvSimdInt256& a, const zvSimdInt256& b)
    {
        zvSimdInt256 n;
        n.setNeg(b);
        add(a, n);
    }
    /// |a|; -2^255 stays -2^255.
    ZV_FORCE_INLINE void setAbs(const zvSimdInt256& a)
    {
        zvVector4fComparison neg;
        a.lessZero(neg);
        setNegIf(a, neg);
    }

    /// a << n, 0 <= n <= 255; bits above 255 are lost.
    ZV_FORCE_INLINE void shiftLeft(const zvSimdInt256& a, int n)
    {
        const unsigned __int128 hi = a.m_hi.getU128(), lo = a.m_lo.getU128();
        n &= 255;
        if (n >= 128)
        {
            m_hi.setU128(lo << (n - 128));
            m_lo.setZero();
        }
        else if (n > 0)
        {
            m_hi.setU128((hi << n) | (lo >> (128 - n)));
            m_lo.setU128(lo << n);
        }
        else
        {
            *this = a;
        }
    }
    /// a >> n with zero fill (also for negative a), 0 <= n <= 255.
    ZV_FORCE_INLINE void shiftRightLogical(const zvSimdInt256& a, int n)
    {
        const unsigned __int128 hi = a.m_hi.getU128(), lo = a.m_lo.getU128();
        n &= 255;
        if (n >= 128)
        {
            m_lo.setU128(hi >> (n - 128));
            m_hi.setZero();
        }
        else if (n > 0)
        {
            m_lo.setU128((lo >> n) | (hi << (128 - n)));
            m_hi.setU128(hi >> n);
        }
        else
        {
            *this = a;
        }
    }
    /// Leading zero bits, 0..256 (0 for negative values).
    ZV_FORCE_INLINE int countLeadingZeros() const
    {
        const int h = m_hi.countLeadingZeros();
        return h == 128 ? 128 + m_lo.countLeadingZeros() : h;
    }

    /// All words set when the value is zero.
    ZV_FORCE_INLINE zvVector4fComparison equalZero() const
    {
        zvSimdInt128 o;
        o.setOr(m_hi, m_lo);
        return o.equalZero();
    }
    /// All words set when the value is negative.
    ZV_FORCE_INLINE void lessZero(zvVector4fComparison& maskOut) const { m_hi.lessZero(maskOut); }
    /// True when this is below b as unsigned 256-bit values.
    ZV_FORCE_INLINE bool lessUnsigned(const zvSimdInt256& b) const
    {
        const unsigned __int128 h = m_hi.getU128(), bh = b.m_hi.getU128();
        return h < bh || (h == bh && m_lo.getU128() < b.m_lo.getU128());
    }
    ZV_FORCE_INLINE bool equal(const zvSimdInt256& b) const
    {
        return m_hi.getU128() == b.m_hi.getU128() && m_lo.getU128() == b.m_lo.getU128();
    }

    /// Unsigned a times unsigned m, exact (at most 192 bits).
    void setMulUnsigned64(const zvSimdInt128& a, zvUint64 m);
    /// Signed a times the signed 64-bit value mHi:mLo, exact.
    void setMulInt64(const zvSimdInt128& a, zvInt32 mLo, zvInt32 mHi);
    ZV_FORCE_INLINE void setMulInt64(const zvSimdInt128& a, zvInt64 m)
    {
        setMulInt64(a, zvInt32(zvUint32(zvUint64(m))), zvInt32(zvUint32(zvUint64(m) >> 32)));
    }
    /// Signed a times signed b, exact.
    void setMulInt128(const zvSimdInt128& a, const zvSimdInt128& b);
    /// This + a * b.
    ZV_FORCE_INLINE void addMul(const zvSimdInt128& a, const zvSimdInt128& b)
    {
        zvSimdInt256 p;
        p.setMulInt128(a, b);
        add(*this, p);
    }
    /// v.x m.x + v.y m.y + v.z m.z, exact, summed x, y, z in turn.
    void setDot3Int64(const zvInt128Vector3& v, const zvInt64Vector4& m);
    /// u.x v.x + u.y v.y + u.z v.z, exact, summed x, y, z in turn.
    void setDot3(const zvInt128Vector3& u, const zvInt128Vector3& v);

    // Bits 128-255, then bits 0-127.
    zvSimdInt128 m_hi;
    zvSimdInt128 m_lo;
};

static_assert(sizeof(zvSimdInt256) == 32, "zvSimdInt256 is two registers, high half first");

class alignas(16) zvInt128Vector3
{
public:
    ZV_FORCE_INLINE void sub(const zvInt128Vector3& a, const zvInt128Vector3& b)
    {
        m_x.sub(a.m_x, b.m_x);
        m_y.sub(a.m_y, b.m_y);
        m_z.sub(a.m_z, b.m_z);
    }
    /// (a.x b.x, a.y b.y, a.z b.z), exact; the w lanes take no part.
    void setMulLanes(const zvInt64Vector4& a, const zvInt64Vector4& b);
    /// a x b, exact for components below 2^62 in magnitude.
    void setCross(const zvInt64Vector4& a, const zvInt64Vector4& b);
    /// (s m.x, s m.y, s m.z); each product must fit 128 bits (reported otherwise).
    void setMulInt64(const zvSimdInt128& s, const zvInt64Vector4& m);
    /// This - (s m.x, s m.y, s m.z), by the same product rule.
    void subMulInt64(const zvSimdInt128& s, const zvInt64Vector4& m);

    zvSimdInt128 m_x;
    zvSimdInt128 m_y;
    zvSimdInt128 m_z;
};

ZV_FORCE_INLINE void zvSimdInt128::mulUnsigned256(const zvSimdInt128& a, const zvSimdInt128& b, zvSimdInt256& out)
{
    const unsigned __int128 m64 = ~zvUint64(0);
    const unsigned __int128 ua = a.getU128(), ub = b.getU128();
    const unsigned __int128 a0 = ua & m64, a1 = ua >> 64, b0 = ub & m64, b1 = ub >> 64;
    const unsigned __int128 p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    // The middle column: at most three 64-bit values, so no overflow of 128 bits.
    const unsigned __int128 mid = (p00 >> 64) + (p01 & m64) + (p10 & m64);
    out.m_lo.setU128((mid << 64) | (p00 & m64));
    out.m_hi.setU128(p11 + (p01 >> 64) + (p10 >> 64) + (mid >> 64));
}
