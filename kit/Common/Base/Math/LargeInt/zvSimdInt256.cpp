/*
 * Multiplies, divides and takes the gcd of wide integers, and builds 3D dot and cross products
 * from them. Signed 128-bit products split each factor into magnitude and sign, multiply unsigned
 * and negate at the end if the signs differ. The narrower signed 256-bit multiply widens its
 * factor and takes that same route. Cross products yield 128-bit components, which the dot
 * products then multiply and sum in 256 bits.
 */
#include <Common/Base/Math/LargeInt/zvSimdInt256.h>

namespace
{
    typedef unsigned __int128 U128;

    // Magnitude of a signed 128-bit value as unsigned (2^127 for the most negative one).
    ZV_FORCE_INLINE U128 magnitude(U128 v, bool& negative)
    {
        negative = (v >> 127) != 0;
        return negative ? U128(0) - v : v;
    }
} // namespace

void zvSimdInt128::mulInt64(const zvSimdInt128& a, zvInt64 m)
{
    bool negA;
    const U128 ua = magnitude(a.getU128(), negA);
    const bool negM = m < 0;
    // Only the low 64 bits of um hold the magnitude: for m = -3 the subtraction gives 2^128 - 2^64
    // + 3, so both products below must mask um.
    const U128 um = negM ? U128(0) - U128(zvUint64(m)) : U128(zvUint64(m));
    const U128 low = (ua & ~zvUint64(0)) * (um & ~zvUint64(0));
    const U128 high = (ua >> 64) * (um & ~zvUint64(0));
    // high << 64 plus low: the bits above 127 are high's top half and the carry of the middle word.
    const U128 mid = (low >> 64) + (high & ~zvUint64(0));
    zvSimdInt128 r2;
    r2.setU128((high >> 64) + (mid >> 64));
    ZV_ASSERT(0x6AE1E28F, r2.equalZero().anyIsSet(), "r2.equalZero().anyIsSet()");
    const U128 p = (mid << 64) | (low & ~zvUint64(0));
    setU128((negA != negM) ? U128(0) - p : p);
}

void zvSimdInt128::gcd(const zvSimdInt128& a, const zvSimdInt128& b)
{
    U128 x = a.getU128(), y = b.getU128();
    if (x == 0 || y == 0)
    {
        setU128(x | y);
        return;
    }
    const int tx = a.countTrailingZeros(), ty = b.countTrailingZeros();
    const int k = tx < ty ? tx : ty;
    // x becomes odd and stays odd, so factors of two left in y are not common and the loop can
    // drop them. gcd(12, 18): k = 1, x = 3, y = 9; y goes 9, 6, 3, 0, and 3 << 1 = 6.
    x >>= tx;
    y >>= k;
    do
    {
        zvSimdInt128 t;
        t.setU128(y);
        y >>= t.countTrailingZeros();
        if (y < x)
        {
            const U128 s = x;
            x = y;
            y = s;
        }
        y -= x;
    } while (y != 0);
    setU128(x << k);
}

void zvSimdInt128::divUnsigned(const zvSimdInt128& a, const zvSimdInt128& origB)
{
    if (origB.equalZero().anyIsSet())
    {
        // Every pass would leave the remainder unchanged: stop here.
        ZV_ASSERT(0x72F8C17B, false, "!origB.equalZero().anyIsSet()");
        setZero();
        return;
    }
    const U128 b = origB.getU128();
    const int len = 128 - origB.countLeadingZeros();
    U128 r = a.getU128(), q = 0;
    // As b < 2^len, r >> len never exceeds r / b, so r cannot go below zero. 100 / 7: len = 3, t =
    // 12 leaves 16, t = 2 leaves 2, q = 14. With len = 128 the shift would be undefined, hence the
    // guard.
    while (len < 128 && (r >> len) != 0)
    {
        const U128 t = r >> len;
        q += t;
        r -= t * b;
    }
    // Here r < 2^len <= 2b, so at most one subtraction remains.
    while (r >= b)
    {
        q += 1;
        r -= b;
    }
    setU128(q);
}

void zvSimdInt256::setMulUnsigned64(const zvSimdInt128& a, zvUint64 m)
{
    zvSimdInt128 mm;
    mm.setFromUint64(m);
    zvSimdInt128::mulUnsigned256(a, mm, *this);
}

void zvSimdInt256::setMulInt64(const zvSimdInt128& a, zvInt32 mLo, zvInt32 mHi)
{
    // The cast of mLo to unsigned stops its sign from spreading over mHi: mLo = -1, mHi = 0 means
    // 4294967295.
    const zvInt64 m = zvInt64((zvUint64(zvUint32(mHi)) << 32) | zvUint32(mLo));
    zvSimdInt128 b;
    b.setU128(U128(__int128(m)));
    setMulInt128(a, b);
}

void zvSimdInt256::setMulInt128(const zvSimdInt128& a, const zvSimdInt128& b)
{
    bool negA, negB;
    zvSimdInt128 ua, ub;
    ua.setU128(magnitude(a.getU128(), negA));
    ub.setU128(magnitude(b.getU128(), negB));
    zvSimdInt128::mulUnsigned256(ua, ub, *this);
    // A zero factor gives a zero product, whose negation is zero again.
    if (negA != negB)
    {
        setNeg(*this);
    }
}

void zvSimdInt256::setDot3Int64(const zvInt128Vector3& v, const zvInt64Vector4& m)
{
    zvSimdInt256 p;
    setMulInt64(v.m_x, m.getComponent<0>());
    p.setMulInt64(v.m_y, m.getComponent<1>());
    add(*this, p);
    p.setMulInt64(v.m_z, m.getComponent<2>());
    add(*this, p);
}

void zvSimdInt256::setDot3(const zvInt128Vector3& u, const zvInt128Vector3& v)
{
    // Partial sums may wrap modulo 2^256; the result is right whenever the full sum fits.
    setMulInt128(u.m_x, v.m_x);
    addMul(u.m_y, v.m_y);
    addMul(u.m_z, v.m_z);
}

namespace
{
    ZV_FORCE_INLINE void mulInt64Exact(zvInt64 a, zvInt64 b, zvSimdInt128& out)
    {
        out.setU128(U128(__int128(a) * __int128(b)));
    }
} // namespace

void zvInt128Vector3::setMulLanes(const zvInt64Vector4& a, const zvInt64Vector4& b)
{
    mulInt64Exact(a.getComponent<0>(), b.getComponent<0>(), m_x);
    mulInt64Exact(a.getComponent<1>(), b.getComponent<1>(), m_y);
    mulInt64Exact(a.getComponent<2>(), b.getComponent<2>(), m_z);
}

void zvInt128Vector3::setCross(const zvInt64Vector4& a, const zvInt64Vector4& b)
{
    zvInt64Vector4 ra, rb;
    // (a.y, a.z, a.x) * (b.z, b.x, b.y) - (a.z, a.x, a.y) * (b.y, b.z, b.x)
    ra.set(a.getComponent<1>(), a.getComponent<2>(), a.getComponent<0>(), 0);
    rb.set(b.getComponent<2>(), b.getComponent<0>(), b.getComponent<1>(), 0);
    zvInt128Vector3 p;
    p.setMulLanes(ra, rb);
    ra.set(a.getComponent<2>(), a.getComponent<0>(), a.getComponent<1>(), 0);
    rb.set(b.getComponent<1>(), b.getComponent<2>(), b.getComponent<0>(), 0);
    zvInt128Vector3 q;
    q.setMulLanes(ra, rb);
    sub(p, q);
}

void zvInt128Vector3::setMulInt64(const zvSimdInt128& s, const zvInt64Vector4& m)
{
    // s must not be a component of this object, since it is read again after m_x is written.
    m_x.mulInt64(s, m.getComponent<0>());
    m_y.mulInt64(s, m.getComponent<1>());
    m_z.mulInt64(s, m.getComponent<2>());
}

void zvInt128Vector3::subMulInt64(const zvSimdInt128& s, const zvInt64Vector4& m)
{
    // The temporary keeps s intact even when it is a component of this object.
    zvInt128Vector3 p;
    p.setMulInt64(s, m);
    sub(*this, p);
}
