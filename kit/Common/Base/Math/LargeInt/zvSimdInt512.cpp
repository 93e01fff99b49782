#include <Common/Base/Math/LargeInt/zvSimdInt512.h>

#include <Common/Base/System/Error/zvError.h>

#include <algorithm>
#include <cstring>

namespace
{
    typedef unsigned __int128 U128;

    /// Little-endian limbs with the arithmetic the division and products need.
    template <int N> struct Limbs
    {
        zvUint64 m_w[N];

        ZV_FORCE_INLINE bool isZero() const
        {
            zvUint64 o = 0;
            for (int i = 0; i < N; i++)
                o |= m_w[i];
            return o == 0;
        }
        ZV_FORCE_INLINE int bitLength() const
        {
            for (int i = N - 1; i >= 0; i--)
            {
                if (m_w[i])
                    return 64 * i + 64 - __builtin_clzll(m_w[i]);
            }
            return 0;
        }
        ZV_FORCE_INLINE bool less(const Limbs& b) const
        {
            for (int i = N - 1; i >= 0; i--)
            {
                if (m_w[i] != b.m_w[i])
                    return m_w[i] < b.m_w[i];
            }
            return false;
        }
        ZV_FORCE_INLINE void subInPlace(const Limbs& b)
        {
            zvUint64 borrow = 0;
            for (int i = 0; i < N; i++)
            {
                const U128 d = U128(m_w[i]) - b.m_w[i] - borrow;
                m_w[i] = zvUint64(d);
                borrow = zvUint64(d >> 64) & 1;
            }
        }
        ZV_FORCE_INLINE void addInPlace(const Limbs& b)
        {
            zvUint64 carry = 0;
            for (int i = 0; i < N; i++)
            {
                const U128 s = U128(m_w[i]) + b.m_w[i] + carry;
                m_w[i] = zvUint64(s);
                carry = zvUint64(s >> 64);
            }
        }
        void shiftLeft(const Limbs& a, int n)
        {
            const int words = n >> 6, bits = n & 63;
            for (int i = N - 1; i >= 0; i--)
            {
                const int j = i - words;
                const zvUint64 hi = j >= 0 ? a.m_w[j] : 0;
                const zvUint64 lo = j - 1 >= 0 ? a.m_w[j - 1] : 0;
                m_w[i] = bits ? (hi << bits) | (lo >> (64 - bits)) : hi;
            }
        }
        void shiftRight(const Limbs& a, int n)
        {
            const int words = n >> 6, bits = n & 63;
            for (int i = 0; i < N; i++)
            {
                const int j = i + words;
                const zvUint64 lo = j < N ? a.m_w[j] : 0;
                const zvUint64 hi = j + 1 < N ? a.m_w[j + 1] : 0;
                m_w[i] = bits ? (lo >> bits) | (hi << (64 - bits)) : lo;
            }
        }
        ZV_FORCE_INLINE void shiftRightOne()
        {
            for (int i = 0; i < N - 1; i++)
                m_w[i] = (m_w[i] >> 1) | (m_w[i + 1] << 63);
            m_w[N - 1] >>= 1;
        }
        ZV_FORCE_INLINE void negate()
        {
            zvUint64 carry = 1;
#pragma GCC unroll 8
            for (int i = 0; i < N; i++)
            {
                const U128 s = U128(~m_w[i]) + carry;
                m_w[i] = zvUint64(s);
                carry = zvUint64(s >> 64);
            }
        }
        ZV_FORCE_INLINE void absInPlace()
        {
            if (m_w[N - 1] >> 63)
            {
                negate();
            }
        }
    };

    template <int N> ZV_FORCE_INLINE void setZero(Limbs<N>& a)
    {
        for (int i = 0; i < N; i++)
            a.m_w[i] = 0;
    }

    /// Shift and subtract from the top bit of the quotient down: one step per
    /// quotient bit, so a division with a small quotient costs a few steps.
    template <int N> void divide(const Limbs<N>& x, const Limbs<N>& y, Limbs<N>& q, Limbs<N>& r)
    {
        r = x;
        setZero(q);
        const int lx = x.bitLength(), ly = y.bitLength();
        if (lx < ly)
        {
            return;
        }
        const int shift = lx - ly;
        Limbs<N> d;
        d.shiftLeft(y, shift);
        for (int i = shift; i >= 0; i--)
        {
            if (!r.less(d))
            {
                r.subInPlace(d);
                q.m_w[i >> 6] |= zvUint64(1) << (i & 63);
            }
            d.shiftRightOne();
        }
    }

    ZV_FORCE_INLINE void toLimbs(const zvSimdInt256& v, Limbs<4>& out)
    {
        const U128 lo = v.m_lo.getU128(), hi = v.m_hi.getU128();
        out.m_w[0] = zvUint64(lo);
        out.m_w[1] = zvUint64(lo >> 64);
        out.m_w[2] = zvUint64(hi);
        out.m_w[3] = zvUint64(hi >> 64);
    }
    ZV_FORCE_INLINE void fromLimbs(const Limbs<4>& w, zvSimdInt256& out)
    {
        out.m_lo.setU128((U128(w.m_w[1]) << 64) | w.m_w[0]);
        out.m_hi.setU128((U128(w.m_w[3]) << 64) | w.m_w[2]);
    }
    /// Read straight from the words, which costs less than a round trip
    /// through the 128-bit halves: the halves lie high first, each a
    /// little-endian pair of limbs.
    ZV_FORCE_INLINE void toLimbs(const zvSimdInt512& v, Limbs<8>& out)
    {
        static_assert(sizeof(v) == sizeof(out.m_w), "a value is its limbs");
        zvUint64 w[8];
        std::memcpy(w, &v, sizeof(w));
#pragma GCC unroll 8
        for (int i = 0; i < 8; i++)
            out.m_w[i] = w[(3 - i / 2) * 2 + (i & 1)];
    }
    ZV_FORCE_INLINE void fromLimbs(const Limbs<8>& w, zvSimdInt512& out)
    {
        out.setLimbs(w.m_w);
    }

    /// The full unsigned product of two N-limb values.
    template <int N> void mulUnsigned(const Limbs<N>& a, const Limbs<N>& b, Limbs<2 * N>& out)
    {
        setZero(out);
        for (int i = 0; i < N; i++)
        {
            zvUint64 carry = 0;
            for (int j = 0; j < N; j++)
            {
                const U128 t = U128(a.m_w[i]) * b.m_w[j] + out.m_w[i + j] + carry;
                out.m_w[i + j] = zvUint64(t);
                carry = zvUint64(t >> 64);
            }
            out.m_w[i + N] = carry;
        }
    }

    /// The top 64 bits of a value of bitLength bits, shifted up when it has fewer (exact then).
    template <int N> ZV_FORCE_INLINE zvUint64 top64(const Limbs<N>& v, int bitLength)
    {
        if (bitLength <= 64)
        {
            return v.m_w[0] << (64 - bitLength);
        }
        const int shift = bitLength - 64, word = shift >> 6, bits = shift & 63;
        const zvUint64 lo = v.m_w[word] >> bits;
        return bits ? lo | (v.m_w[word + 1] << (64 - bits)) : lo;
    }

    /// The sign of a b - c d from the bit lengths and the top 64 bits alone,
    /// or 2 when they leave it open.
    template <int N>
    int compareProductsByTops(const Limbs<N>& a, const Limbs<N>& b, const Limbs<N>& c, const Limbs<N>& d, int la,
                              int lb, int lc, int ld)
    {
        if (la == 0 || lb == 0 || lc == 0 || ld == 0)
        {
            const bool abZero = la == 0 || lb == 0, cdZero = lc == 0 || ld == 0;
            return abZero ? (cdZero ? 0 : -1) : 1;
        }
        // 2^(la + lb - 2) <= a b < 2^(la + lb).
        const int e1 = la + lb, e2 = lc + ld;
        if (e1 >= e2 + 2)
            return 1;
        if (e2 >= e1 + 2)
            return -1;
        // a b lies in [t t', (t + 1)(t' + 1)) times 2^(e1 - 128), c d likewise with e2.
        const zvUint64 ta = top64(a, la), tb = top64(b, lb), tc = top64(c, lc), td = top64(d, ld);
        const U128 loAB = U128(ta) * tb, loCD = U128(tc) * td;
        U128 hiAB, hiCD;
        if (__builtin_add_overflow(loAB, U128(ta) + tb + 1, &hiAB) ||
            __builtin_add_overflow(loCD, U128(tc) + td + 1, &hiCD))
            return 2;
        if (e1 == e2)
        {
            if (hiAB <= loCD)
                return -1;
            if (hiCD <= loAB)
                return 1;
            return 2;
        }
        // One power of two apart: halve the bounds of the larger exponent's partner.
        // Values, not references: a reference to either makes the compiler
        // spill both and reload them as vectors, a store-forwarding stall.
        const bool firstBig = e1 > e2;
        const U128 loBig = firstBig ? loAB : loCD, hiBig = firstBig ? hiAB : hiCD;
        const U128 loSmall = firstBig ? loCD : loAB, hiSmall = firstBig ? hiCD : hiAB;
        const int bigFirst = firstBig ? 1 : -1;
        if (loBig >= (hiSmall >> 1) + (hiSmall & 1))
            return bigFirst; // 2 loBig >= hiSmall
        if (hiBig <= (loSmall >> 1))
            return -bigFirst; // 2 hiBig <= loSmall
        return 2;
    }

    /// The sign of a b - c d for n-limb a, b, c, d, exact, from the top
    /// column of limb products down. After the columns from k up, the
    /// difference is T 2^(64 k) plus the difference of the two products' lower
    /// columns, below n 2^(64 k + 64) (1 + 2^-63) < 2^(64 k + 68) in
    /// magnitude: once |T| >= 2^68 its sign is the answer, and until then T
    /// fits a signed three-word sum. Near-equal products thus skip the columns
    /// below their difference. Each column's products go into that sum, so no
    /// carry runs along a row, and the fixed size unrolls completely.
    template <int n>
    int compareExactProducts(const zvUint64* a, const zvUint64* b, const zvUint64* c, const zvUint64* d)
    {
        // T is top:acc, top its signed high word.
        U128 acc = 0;
        zvUint64 top = 0;
#pragma GCC unroll 16
        for (int k = 2 * n - 2; k >= 0; k--)
        {
            if (k < 2 * n - 2)
            {
                // T 2^64: |T| < 2^68, so the words above acc's high one were its sign.
                top = zvUint64(acc >> 64);
                acc <<= 64;
            }
#pragma GCC unroll 8
            for (int i = k < n ? 0 : k - n + 1; i <= (k < n ? k : n - 1); i++)
            {
                const U128 p = U128(a[i]) * b[k - i];
                acc += p;
                top += acc < p;
                const U128 q = U128(c[i]) * d[k - i];
                top -= acc < q;
                acc -= q;
            }
            // T >> 64, to within the words the sum keeps.
            const __int128 high = __int128((U128(top) << 64) | (acc >> 64));
            if (high >= 16)
                return 1;
            if (high < -16)
                return -1;
        }
        // After the last column T is the whole difference, and |T| < 2^68.
        const __int128 high = __int128((U128(top) << 64) | (acc >> 64));
        return high < 0 ? -1 : (acc != 0 ? 1 : 0);
    }

    typedef int (*CompareExactFn)(const zvUint64*, const zvUint64*, const zvUint64*, const zvUint64*);
    template <int N> struct CompareExactTable;
    template <> struct CompareExactTable<4>
    {
        static constexpr CompareExactFn fns[4] = {&compareExactProducts<1>, &compareExactProducts<2>,
                                                  &compareExactProducts<3>, &compareExactProducts<4>};
    };
    template <> struct CompareExactTable<8>
    {
        static constexpr CompareExactFn fns[8] = {
            &compareExactProducts<1>, &compareExactProducts<2>, &compareExactProducts<3>, &compareExactProducts<4>,
            &compareExactProducts<5>, &compareExactProducts<6>, &compareExactProducts<7>, &compareExactProducts<8>};
    };

    template <typename T, int N> int compareProducts(const T& a, const T& b, const T& c, const T& d, bool absolute)
    {
        Limbs<N> la, lb, lc, ld;
        toLimbs(a, la);
        toLimbs(b, lb);
        toLimbs(c, lc);
        toLimbs(d, ld);
        if (absolute)
        {
            la.absInPlace();
            lb.absInPlace();
            lc.absInPlace();
            ld.absInPlace();
        }
        const int na = la.bitLength(), nb = lb.bitLength(), nc = lc.bitLength(), nd = ld.bitLength();
        const int quick = compareProductsByTops(la, lb, lc, ld, na, nb, nc, nd);
        if (quick != 2)
        {
            return quick;
        }
        // Only the limbs the largest operand fills take part: zero high limbs add nothing.
        const int bits = std::max(std::max(na, nb), std::max(nc, nd));
        return CompareExactTable<N>::fns[(bits - 1) >> 6](la.m_w, lb.m_w, lc.m_w, ld.m_w);
    }

    /// The magnitude of a 256-bit value as limbs, and its sign.
    ZV_FORCE_INLINE void magnitude(const zvSimdInt256& v, Limbs<4>& out, bool& negative)
    {
        toLimbs(v, out);
        negative = (out.m_w[3] >> 63) != 0;
        out.absInPlace();
    }

    void signedProduct(const zvSimdInt256& a, const zvSimdInt256& b, Limbs<8>& out)
    {
        Limbs<4> ua, ub;
        bool na, nb;
        magnitude(a, ua, na);
        magnitude(b, ub, nb);
        mulUnsigned(ua, ub, out);
        if (na != nb)
        {
            out.negate();
        }
    }

    void reportZeroDivisor()
    {
        if (zvError::messageAssert(int(0x65C143C8), "!origB.equalZero().anyIsSet()",
                                   "Common/Base/Math/LargeInt/zvSimdInt", 626))
        {
            zvPlatform::debugBreak();
        }
    }

    template <typename T, int N> void divideValues(const T& x, const T& y, T& q, T& r)
    {
        Limbs<N> lx, ly, lq, lr;
        toLimbs(x, lx);
        toLimbs(y, ly);
        if (ly.isZero())
        {
            reportZeroDivisor();
            q.setZero();
            r = x;
            return;
        }
        divide(lx, ly, lq, lr);
        fromLimbs(lq, q);
        fromLimbs(lr, r);
    }
} // namespace

void zvSimdInt512::add(const zvSimdInt512& a, const zvSimdInt512& b)
{
    Limbs<8> la, lb;
    toLimbs(a, la);
    toLimbs(b, lb);
    la.addInPlace(lb);
    fromLimbs(la, *this);
}

void zvSimdInt512::sub(const zvSimdInt512& a, const zvSimdInt512& b)
{
    Limbs<8> la, lb;
    toLimbs(a, la);
    toLimbs(b, lb);
    la.subInPlace(lb);
    fromLimbs(la, *this);
}

void zvSimdInt512::increment()
{
    Limbs<8> l;
    toLimbs(*this, l);
    for (int i = 0; i < 8; i++)
    {
        if (++l.m_w[i] != 0)
        {
            break;
        }
    }
    fromLimbs(l, *this);
}

void zvSimdInt512::shiftLeft(const zvSimdInt512& a, int n)
{
    Limbs<8> la, r;
    toLimbs(a, la);
    r.shiftLeft(la, n & 511);
    fromLimbs(r, *this);
}

void zvSimdInt512::shiftRightLogical(const zvSimdInt512& a, int n)
{
    Limbs<8> la, r;
    toLimbs(a, la);
    r.shiftRight(la, n & 511);
    fromLimbs(r, *this);
}

int zvSimdInt512::countLeadingZeros() const
{
    Limbs<8> l;
    toLimbs(*this, l);
    return 512 - l.bitLength();
}

void zvSimdInt512::setMul(const zvSimdInt256& a, const zvSimdInt256& b)
{
    Limbs<8> p;
    signedProduct(a, b, p);
    fromLimbs(p, *this);
}

void zvSimdInt512::mulSub(const zvSimdInt256& a, const zvSimdInt256& b)
{
    Limbs<8> p, t;
    signedProduct(a, b, p);
    toLimbs(*this, t);
    t.subInPlace(p);
    fromLimbs(t, *this);
}

void zvSimdInt512::divideUnsigned(const zvSimdInt512& x, const zvSimdInt512& y, zvSimdInt512& q, zvSimdInt512& r)
{
    divideValues<zvSimdInt512, 8>(x, y, q, r);
}

void zvSimdInt512::divideUnsigned(const zvSimdInt256& x, const zvSimdInt256& y, zvSimdInt256& q, zvSimdInt256& r)
{
    divideValues<zvSimdInt256, 4>(x, y, q, r);
}

int zvSimdInt512::compareProductsUnsigned(const zvSimdInt256& a, const zvSimdInt256& b, const zvSimdInt256& c,
                                          const zvSimdInt256& d)
{
    return compareProducts<zvSimdInt256, 4>(a, b, c, d, false);
}

int zvSimdInt512::compareProductsUnsigned(const zvSimdInt512& a, const zvSimdInt512& b, const zvSimdInt512& c,
                                          const zvSimdInt512& d)
{
    return compareProducts<zvSimdInt512, 8>(a, b, c, d, false);
}

int zvSimdInt512::compareAbsProducts(const zvSimdInt256& a, const zvSimdInt256& b, const zvSimdInt256& c,
                                     const zvSimdInt256& d)
{
    return compareProducts<zvSimdInt256, 4>(a, b, c, d, true);
}

int zvSimdInt512::compareAbsProducts(const zvSimdInt512& a, const zvSimdInt512& b, const zvSimdInt512& c,
                                     const zvSimdInt512& d)
{
    return compareProducts<zvSimdInt512, 8>(a, b, c, d, true);
}
