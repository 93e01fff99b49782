#include <Geometry/Collide/DataStructures/Planar/Predicates/zvcdPlanarGeometryPredicates.h>

namespace
{
    /// The low 256 bits of b times d.
    zvSimdInt256 mulUnsigned32(const zvSimdInt256& b, zvUint32 d)
    {
        zvSimdInt256 lo, hi;
        lo.setMulUnsigned64(b.m_lo, d);
        hi.setMulUnsigned64(b.m_hi, d);
        hi.shiftLeft(hi, 128);
        lo.add(lo, hi);
        return lo;
    }
} // namespace

int zvcdPlanarGeometryPredicates::exactRatioToReal(const zvSimdInt256& num, const zvSimdInt256& den)
{
    zvSimdInt256 a, b;
    a.setAbs(num);
    b.setAbs(den);
    if (b.equalZero().anyIsSet())
    {
        // With a zero divisor no pass of the division would shrink the remainder.
        ZV_ASSERT(0x65C143C8, false, "!b.equalZero().anyIsSet()");
        return 0;
    }

    zvVector4fComparison negN, negD;
    num.lessZero(negN);
    den.lessZero(negD);
    const bool negative = !a.equalZero().anyIsSet() && (negN.anyIsSet() != negD.anyIsSet());

    // The quotient reaches 2^31 exactly when floor(a / 2^31) >= b; the
    // magnitudes are read unsigned, so |-2^255| counts as 2^255.
    zvSimdInt256 aHigh;
    aHigh.shiftRightLogical(a, 31);
    if (!aHigh.lessUnsigned(b))
    {
        ZV_ASSERT(0x3AD9A760, false, "dx256.m_hi.equalZero().anyIsSet()");
        return negative ? -0x7FFFFFFF : 0x7FFFFFFF;
    }

    // Estimate from the top 64 bits of b: with s = max(0, L - 64), a >> s
    // stays below 2^95 and floor((a >> s) / (b >> s)) exceeds the quotient
    // by at most one, so b times the estimate cannot pass 2^256.
    const int len = 256 - b.countLeadingZeros();
    const int shift = len > 64 ? len - 64 : 0;
    zvSimdInt256 aTop, bTop;
    aTop.shiftRightLogical(a, shift);
    bTop.shiftRightLogical(b, shift);
    zvUint32 q = zvUint32(aTop.m_lo.getU128() / bTop.m_lo.getLow64());
    zvSimdInt256 prod = mulUnsigned32(b, q);
    if (a.lessUnsigned(prod))
    {
        q--;
        prod.sub(prod, b);
    }
    a.sub(a, prod);
    while (!a.lessUnsigned(b))
    {
        q++;
        a.sub(a, b);
    }
    return negative ? -zvInt32(q) : zvInt32(q);
}
