#include <Geometry/Collide/DataStructures/Planar/Predicates/zvcdPlanarGeometryPredicates.h>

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

    // Long division by whole chunks: 2^(L-1) <= b < 2^L, so t = a >> L never
    // exceeds a / b and the remainder at least halves per pass.
    const int len = 256 - b.countLeadingZeros();
    zvUint32 q = 0;
    while (len < 256)
    {
        zvSimdInt256 t;
        t.shiftRightLogical(a, len);
        if (t.equalZero().anyIsSet())
        {
            break;
        }
        const zvUint32 d = zvUint32(t.m_lo.getLow64());
        q += d;
        zvSimdInt256 bd;
        bd.setMulUnsigned64(b.m_lo, d);
        zvSimdInt256 hd;
        hd.setMulUnsigned64(b.m_hi, d);
        // b * d = b.lo * d + (b.hi * d) << 128, kept to 256 bits.
        hd.shiftLeft(hd, 128);
        bd.add(bd, hd);
        a.sub(a, bd);
    }
    while (!a.lessUnsigned(b))
    {
        q++;
        a.sub(a, b);
    }
    return negative ? -zvInt32(q) : zvInt32(q);
}
