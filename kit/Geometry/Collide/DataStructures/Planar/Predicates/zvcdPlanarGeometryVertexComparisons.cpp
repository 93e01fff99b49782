#include <Geometry/Collide/DataStructures/Planar/Predicates/zvcdPlanarGeometryPredicates.h>

#include <Geometry/Collide/DataStructures/Planar/Memory/zvcdPlanarGeometryPlanesCollection.h>

#include <cmath>

typedef zvcdPlanarGeometryPredicates Predicates;

namespace
{
    typedef zvcdPlanarGeometryPrimitives::Plane Plane;

    /// Two-bit results of the sign classes, indexed by {first negative, first
    /// zero, second negative, second zero}: the entry minus one is the sign of
    /// first - second, 3 leaves it to the magnitudes.
    constexpr zvUint32 SIGN_CLASS_TABLE = 0x5252AE03u;

    ZV_FORCE_INLINE int classMask(bool firstNegative, bool firstZero, bool secondNegative, bool secondZero)
    {
        return int(firstNegative) | (int(firstZero) << 1) | (int(secondNegative) << 2) | (int(secondZero) << 3);
    }

    void reportAssert(zvUint32 id, const char* text, const char* path, int line)
    {
        if (zvError::messageAssert(int(id), text, path, line))
        {
            zvPlatform::debugBreak();
        }
    }

    // Signs and zeros read on the words in memory: a round trip through the
    // vector comparisons costs more than the whole quick compare.
    ZV_FORCE_INLINE bool isZero(const zvSimdInt256& v)
    {
        return (v.m_hi.getU128() | v.m_lo.getU128()) == 0;
    }
    ZV_FORCE_INLINE bool isZero(const zvSimdInt512& v)
    {
        return (v.m_hi.m_hi.getU128() | v.m_hi.m_lo.getU128() | v.m_lo.m_hi.getU128() | v.m_lo.m_lo.getU128()) == 0;
    }
    ZV_FORCE_INLINE bool isNegative(const zvSimdInt256& v)
    {
        return (v.m_hi.getU128() >> 127) != 0;
    }
    ZV_FORCE_INLINE bool isNegative(const zvSimdInt512& v)
    {
        return isNegative(v.m_hi);
    }

    /// a/b against c/d. Same-sign fractions compare |a| |d| with |c| |b| in
    /// double width: one pair of products costs less than the divisions of a
    /// continued-fraction expansion, which neighbouring values make long.
    template <typename T> int compareFractionsT(const T& a, const T& b, const T& c, const T& d)
    {
        const bool aZero = isZero(a), cZero = isZero(c);
        const bool firstNegative = !aZero && (isNegative(a) != isNegative(b));
        const bool secondNegative = !cZero && (isNegative(c) != isNegative(d));
        const int mask = classMask(firstNegative, aZero, secondNegative, cZero);
        const int entry = int((SIGN_CLASS_TABLE >> (2 * mask)) & 3u);
        if (entry != 3)
        {
            return entry - 1;
        }
        if (mask != 0 && mask != 5)
        {
            reportAssert(0x2D843CBF, "(signsMask == 0) || (signsMask == 5)", "Common/Base/Math/LargeInt/zvSimdInt",
                         690);
        }
        // The magnitudes are read unsigned, so |-2^(n-1)| counts as 2^(n-1).
        const int u = zvSimdInt512::compareAbsProducts(a, d, c, b);
        return mask == 5 ? -u : u;
    }

    /// The sign of L - R from sign(L) and sign(R); false when both are
    /// nonzero with the same sign, s then that sign.
    bool decideBySigns(int signL, int signR, int& out, int& s, zvUint32 assertId, int assertLine)
    {
        const int mask = classMask(signL < 0, signL == 0, signR < 0, signR == 0);
        const int entry = int((SIGN_CLASS_TABLE >> (2 * mask)) & 3u);
        if (entry != 3)
        {
            out = entry - 1;
            return true;
        }
        if (mask != 0 && mask != 5)
        {
            reportAssert(assertId, "(signsMask == 0) || (signsMask == 5)",
                         "Geometry/Collide/DataStructures/Planar/Predicates/zvcdPlanarGeometryPredicates", assertLine);
        }
        s = mask == 5 ? -1 : 1;
        return false;
    }

    /// The numerators of axes i and j and the denominator of a vertex.
    struct ExactVertex
    {
        zvSimdInt256 m_i, m_j, m_w;

        ExactVertex(const Plane* planes, int i, int j)
        {
            zvSimdInt256 c[3];
            zvSimdInt256* out[3] = {ZV_NULL, ZV_NULL, ZV_NULL};
            out[i] = &c[i];
            out[j] = &c[j];
            Predicates::computeIntersectionExact(planes, out[0], out[1], out[2], &m_w);
            m_i = c[i];
            m_j = c[j];
        }
    };

    /// n_a w_b - n_b w_a.
    ZV_FORCE_INLINE zvSimdInt512 crossDifference(const zvSimdInt256& na, const zvSimdInt256& wa, const zvSimdInt256& nb,
                                                 const zvSimdInt256& wb)
    {
        zvSimdInt512 r;
        r.setMul(na, wb);
        r.mulSub(nb, wa);
        r.setAbs(r);
        return r;
    }

    /// sign(|AB_i| |BC_j| - |AB_j| |BC_i|) on the exact differences.
    int compareCrossTerms(const ExactVertex& a, const ExactVertex& b, const ExactVertex& c)
    {
        const zvSimdInt512 abI = crossDifference(a.m_i, a.m_w, b.m_i, b.m_w);
        const zvSimdInt512 abJ = crossDifference(a.m_j, a.m_w, b.m_j, b.m_w);
        const zvSimdInt512 bcI = crossDifference(b.m_i, b.m_w, c.m_i, c.m_w);
        const zvSimdInt512 bcJ = crossDifference(b.m_j, b.m_w, c.m_j, c.m_w);
        return Predicates::compareFractions512(abI, abJ, bcI, bcJ);
    }

    ZV_FORCE_INLINE int supportSign(const Plane& support, int k)
    {
        zvInt64Vector4 n;
        support.getExactNormal(n);
        const zvInt64 c = k == 0 ? n.getComponent<0>() : (k == 1 ? n.getComponent<1>() : n.getComponent<2>());
        return c < 0 ? -1 : 1;
    }

    constexpr double REL_WIDEN = 1.0 / 16777216.0;

    /// The interval of (n +- en) / (d +- ed) from its four endpoint quotients,
    /// widened by 2^-24 of each bound's magnitude. The quotients come from a
    /// double reciprocal, whose error the widening covers many times over.
    void quotientInterval(double n, double en, double d, double ed, double& lo, double& hi)
    {
        const double ns[2] = {n - en, n + en};
        const double ds[2] = {d - ed, d + ed};
        lo = 1.797e308;
        hi = -1.797e308;
        for (double den : ds)
        {
            const double r = den != 0.0 ? 1.0 / den : 0.0;
            for (double num : ns)
            {
                const double q = den != 0.0 ? num * r : std::copysign(1.797e308, num);
                lo = q < lo ? q : lo;
                hi = q > hi ? q : hi;
            }
        }
        lo -= std::fabs(lo) * REL_WIDEN;
        hi += std::fabs(hi) * REL_WIDEN;
    }

    /// +1 when the first interval lies above the second, -1 below, 0 when they overlap.
    ZV_FORCE_INLINE int compareIntervals(double lo1, double hi1, double lo2, double hi2)
    {
        if (hi2 < lo1)
            return 1;
        if (hi1 < lo2)
            return -1;
        return 0;
    }

    constexpr double COORDINATE_MARGIN = 19.0;
    constexpr double DELTA_MARGIN = 457.0;
} // namespace

void Predicates::divideWithRemainder(const zvSimdInt256& x, const zvSimdInt256& y, zvSimdInt256& q, zvSimdInt256& r)
{
    zvSimdInt512::divideUnsigned(x, y, q, r);
}

void Predicates::divideWithRemainder512(const zvSimdInt512& x, const zvSimdInt512& y, zvSimdInt512& q, zvSimdInt512& r)
{
    zvSimdInt512::divideUnsigned(x, y, q, r);
}

int Predicates::compareFractions(const zvSimdInt256& a, const zvSimdInt256& b, const zvSimdInt256& c,
                                 const zvSimdInt256& d)
{
    return compareFractionsT(a, b, c, d);
}

int Predicates::compareFractions512(const zvSimdInt512& a, const zvSimdInt512& b, const zvSimdInt512& c,
                                    const zvSimdInt512& d)
{
    return compareFractionsT(a, b, c, d);
}

int Predicates::projectedOrientation(const Plane* vA, const Plane* vB, const Plane* vC, const Plane& support, int i,
                                     int j, int k)
{
    const ExactVertex a(vA, i, j), b(vB, i, j), c(vC, i, j);
    const int sAi = compareFractions(a.m_i, a.m_w, b.m_i, b.m_w);
    const int sAj = compareFractions(a.m_j, a.m_w, b.m_j, b.m_w);
    const int sBi = compareFractions(b.m_i, b.m_w, c.m_i, c.m_w);
    const int sBj = compareFractions(b.m_j, b.m_w, c.m_j, c.m_w);
    int value, s;
    if (!decideBySigns(sAi * sBj, sAj * sBi, value, s, 0x0B126644, 466))
    {
        value = s * compareCrossTerms(a, b, c);
    }
    return value * supportSign(support, k);
}

int Predicates::compareCrossTermMagnitudes(const Plane* vA, const Plane* vB, const Plane* vC, int i, int j)
{
    const ExactVertex a(vA, i, j), b(vB, i, j), c(vC, i, j);
    return compareCrossTerms(a, b, c);
}

bool Predicates::compareIntervalRatios(double n1, double en1, double d1, double ed1, double n2, double en2, double d2,
                                       double ed2, int& signOut)
{
    // A denominator interval that reaches 0 bounds no quotient.
    if (!(std::fabs(d1) > ed1) || !(std::fabs(d2) > ed2))
    {
        return false;
    }
    double lo1, hi1, lo2, hi2;
    quotientInterval(n1, en1, d1, ed1, lo1, hi1);
    quotientInterval(n2, en2, d2, ed2, lo2, hi2);
    const int r = compareIntervals(lo1, hi1, lo2, hi2);
    if (r == 0)
    {
        return false;
    }
    signOut = r;
    return true;
}

int Predicates::approxProjectedOrientation(const Plane* vA, const Plane* vB, const Plane* vC, const Plane& support,
                                           int i, int j, int k)
{
    const Plane* vs[3] = {vA, vB, vC};
    double t[3][2], w[3];
    for (int v = 0; v < 3; v++)
    {
        zvcdErrorBoundedVector4d p;
        computeIntersectionApprox(vs[v][0].m_dEqn, vs[v][1].m_dEqn, vs[v][2].m_dEqn, p);
        t[v][0] = p.m_approx.getComponent(i);
        t[v][1] = p.m_approx.getComponent(j);
        w[v] = p.m_approx.getComponent<3>();
        // Also false for a NaN.
        if (!(std::fabs(w[v]) >= DET3_MARGIN))
        {
            return 3;
        }
    }
    double lo[3][2], hi[3][2];
    for (int v = 0; v < 3; v++)
    {
        for (int a = 0; a < 2; a++)
        {
            quotientInterval(t[v][a], COORDINATE_MARGIN, w[v], DET3_MARGIN, lo[v][a], hi[v][a]);
        }
    }
    // cmp(A, B) and cmp(B, C) on axes i (0) and j (1).
    int signs[2][2];
    for (int pair = 0; pair < 2; pair++)
    {
        for (int a = 0; a < 2; a++)
        {
            const int r = compareIntervals(lo[pair][a], hi[pair][a], lo[pair + 1][a], hi[pair + 1][a]);
            if (r == 0)
            {
                return 3;
            }
            signs[pair][a] = r;
        }
    }
    int value, s;
    if (!decideBySigns(signs[0][0] * signs[1][1], signs[0][1] * signs[1][0], value, s, 0x1C7CD802, 632))
    {
        const auto delta = [&](int p, int q, int a) { return std::fabs(t[p][a] * w[q] - t[q][a] * w[p]); };
        int f;
        if (!compareIntervalRatios(delta(0, 1, 0), DELTA_MARGIN, delta(0, 1, 1), DELTA_MARGIN, delta(1, 2, 0),
                                   DELTA_MARGIN, delta(1, 2, 1), DELTA_MARGIN, f))
        {
            f = compareCrossTermMagnitudes(vA, vB, vC, i, j);
        }
        value = s * f;
    }
    return value * supportSign(support, k);
}

void Predicates::computeLineDirectionExact(const Plane& pa, const Plane& pb, zvInt32 (&out)[4])
{
    zvInt64Vector4 na, nb;
    pa.getExactNormal(na);
    pb.getExactNormal(nb);
    zvInt128Vector3 cross;
    cross.setCross(na, nb);
    const __int128 c[3] = {__int128(cross.m_x.getU128()), __int128(cross.m_y.getU128()), __int128(cross.m_z.getU128())};
    unsigned __int128 mag[3];
    for (int a = 0; a < 3; a++)
    {
        mag[a] = c[a] < 0 ? (unsigned __int128)0 - (unsigned __int128)c[a] : (unsigned __int128)c[a];
    }
    int m = 0;
    for (int a = 1; a < 3; a++)
    {
        if (mag[a] >= mag[m])
        {
            m = a;
        }
    }
    out[3] = 0;
    if (mag[m] == 0)
    {
        // Parallel planes have no line; nothing to divide by.
        reportAssert(0x65C143C8, "!origB.equalZero().anyIsSet()", "Common/Base/Math/LargeInt/zvSimdInt", 626);
        out[0] = out[1] = out[2] = 0;
        return;
    }
    zvSimdInt256 den;
    den.m_hi.setZero();
    den.m_lo.setU128(mag[m]);
    for (int a = 0; a < 3; a++)
    {
        if (a == m)
        {
            out[a] = 0x10000000;
            continue;
        }
        // |c_a| 2^28 needs up to 129 bits.
        zvSimdInt256 num, q, r;
        num.m_hi.setZero();
        num.m_lo.setU128(mag[a]);
        num.shiftLeft(num, 28);
        zvSimdInt512::divideUnsigned(num, den, q, r);
        const zvInt32 v = zvInt32(q.m_lo.getU128());
        out[a] = ((c[a] < 0) != (c[m] < 0)) ? -v : v;
    }
}
