#include <Geometry/Collide/DataStructures/Planar/Predicates/zvcdPlanarGeometryPredicates.h>

#include <Geometry/Collide/DataStructures/Planar/Memory/zvcdPlanarGeometryPlanesCollection.h>

#include <cmath>
#include <cstring>

#include <emmintrin.h>

typedef zvcdPlanarGeometryPredicates Predicates;

namespace
{
    typedef __int128 I128;
    typedef zvcdPlanarGeometryPrimitives::Plane Plane;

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

    /// The exact equation as four 128-bit values: nx, ny, nz, w.
    struct ExactEquation
    {
        I128 m_c[4];

        explicit ExactEquation(const Plane& p)
        {
            zvInt64Vector4 n;
            p.getExactNormal(n);
            zvSimdInt128 w;
            p.getExactOffset(w);
            m_c[0] = n.getComponent<0>();
            m_c[1] = n.getComponent<1>();
            m_c[2] = n.getComponent<2>();
            m_c[3] = I128(w.getU128());
        }
    };

    ZV_FORCE_INLINE zvSimdInt128 toSimd(I128 v)
    {
        zvSimdInt128 r;
        r.setU128((unsigned __int128)v);
        return r;
    }

    /// u.i v.j - u.j v.i. Normal components stay below 2^49 and offsets below
    /// 2^74, so every minor stays below 2^124 and fits.
    ZV_FORCE_INLINE I128 minor2(const ExactEquation& u, const ExactEquation& v, int i, int j)
    {
        return u.m_c[i] * v.m_c[j] - u.m_c[j] * v.m_c[i];
    }

    typedef unsigned __int128 U128;

    /// A 256-bit two's-complement sum in plain registers: the determinant
    /// stages only need its sign, and moving every partial product through
    /// the SSE form of zvSimdInt256 cost more than the products.
    struct Sum256
    {
        U128 m_hi = 0, m_lo = 0;

        /// This + a b, or - a b when negate is set; |a b| stays below 2^255.
        ZV_FORCE_INLINE void addProduct(I128 a, I128 b, bool negate)
        {
            const bool negative = ((a < 0) != (b < 0)) != negate;
            const U128 ua = a < 0 ? U128(0) - U128(a) : U128(a);
            const U128 ub = b < 0 ? U128(0) - U128(b) : U128(b);
            const U128 m64 = ~zvUint64(0);
            const U128 a0 = ua & m64, a1 = ua >> 64, b0 = ub & m64, b1 = ub >> 64;
            const U128 p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
            const U128 mid = (p00 >> 64) + (p01 & m64) + (p10 & m64);
            U128 lo = (mid << 64) | (p00 & m64);
            U128 hi = p11 + (p01 >> 64) + (p10 >> 64) + (mid >> 64);
            if (negative)
            {
                hi = ~hi + (lo == 0 ? 1 : 0);
                lo = U128(0) - lo;
            }
            m_lo += lo;
            m_hi += hi + (m_lo < lo ? 1 : 0);
        }
        ZV_FORCE_INLINE bool isNegative() const { return (m_hi >> 127) != 0; }
        ZV_FORCE_INLINE bool isZero() const { return m_hi == 0 && m_lo == 0; }
    };

    /// The exact 4x4 determinant by the minors of rows 0, 1 and of rows 2, 3.
    Sum256 exactDet4(const Plane& p0, const Plane& p1, const Plane& p2, const Plane& p3)
    {
        const ExactEquation e0(p0), e1(p1), e2(p2), e3(p3);
        // Column pairs (i, j) and their complements, with the expansion's signs.
        static const int pairs[6][4] = {{0, 1, 2, 3}, {0, 2, 1, 3}, {0, 3, 1, 2},
                                        {1, 2, 0, 3}, {1, 3, 0, 2}, {2, 3, 0, 1}};
        static const bool negate[6] = {false, true, false, false, true, false};
        Sum256 sum;
        for (int k = 0; k < 6; k++)
        {
            sum.addProduct(minor2(e0, e1, pairs[k][0], pairs[k][1]), minor2(e2, e3, pairs[k][2], pairs[k][3]),
                           negate[k]);
        }
        return sum;
    }

    ZV_FORCE_INLINE double det2(const double* u, const double* v, int i, int j)
    {
        return u[i] * v[j] - u[j] * v[i];
    }

    /// The double det4 by the minors of rows 0, 1 and of rows 2, 3. Its error
    /// stays far below the fixed margin also for planes far from the origin,
    /// whose offsets near 2^24 make terms near 2^27 (about 5e-9 at most over
    /// the far cases tried).
    double approxDet4(const double* r0, const double* r1, const double* r2, const double* r3)
    {
        static const int pairs[6][4] = {{0, 1, 2, 3}, {0, 2, 1, 3}, {0, 3, 1, 2},
                                        {1, 2, 0, 3}, {1, 3, 0, 2}, {2, 3, 0, 1}};
        double det = 0.0;
        for (int k = 0; k < 6; k++)
        {
            const double t = det2(r0, r1, pairs[k][0], pairs[k][1]) * det2(r2, r3, pairs[k][2], pairs[k][3]);
            det = (k == 1 || k == 4) ? det - t : det + t;
        }
        return det;
    }

    ZV_FORCE_INLINE Predicates::Orientation combine(bool det3Negative, bool det3Zero, bool det4Negative, bool det4Zero)
    {
        if (det3Zero || det4Zero)
        {
            return Predicates::ON_PLANE;
        }
        return det3Negative != det4Negative ? Predicates::BEHIND : Predicates::IN_FRONT_OF;
    }

    /// Steps 3 and 4: the sign of det3 (exact when needed), and whether the
    /// double det4 decides.
    ZV_FORCE_INLINE void det3Stage(const Plane& p0, const Plane& p1, const Plane& p2, bool& negative, bool& zero)
    {
        zero = false;
        if (!Predicates::approxDet3Sign(p0, p1, p2, negative))
        {
            Predicates::exactDet3Sign(p0, p1, p2, negative, zero);
        }
    }

    ZV_FORCE_INLINE void makeKey(const zvUint32* ids, zvUint32 (&key)[4])
    {
        const zvUint32 mask = zvcdPlanarGeometryPrimitives::INVALID_PLANE_ID;
        key[0] = ids[0] & mask;
        key[1] = ids[1] & mask;
        key[2] = ids[2] & mask;
        key[3] = ids[3];
        Predicates::sortPlaneIndices(key);
    }

    ZV_FORCE_INLINE double distance(const double* e, const zvVector4d& v)
    {
        return Predicates::approxDistance(e, v);
    }

    /// Whether (pa, pb, pc, p) is exactly singular for every listed p.
    bool allExactDet4Zero(const Plane& pa, const Plane& pb, const Plane& pc, const Plane* planes, int count)
    {
        for (int i = 0; i < count; i++)
        {
            if (!exactDet4(pa, pb, pc, planes[i]).isZero())
            {
                return false;
            }
        }
        return true;
    }

    // Error-bounded values, each with a bound of its distance from the exact
    // quantity, and their operations two at a time: each result carries the rounding of
    // its own operation beside the bounds of its operands, for a + b and
    // a - b: ulp(r) + ea + eb; for a b: ulp(r) + ea eb + eb |a| + ea |b|,
    // added left to right.
    struct Bounded2
    {
        __m128d m_v;
        __m128d m_e;
    };

    ZV_FORCE_INLINE __m128d ulp2(__m128d v)
    {
        const __m128i e = _mm_and_si128(_mm_srli_epi64(_mm_castpd_si128(v), 52), _mm_set1_epi64x(0x7FF));
        // e fits the low half of its lane; the high halves compare 0 > 0.
        const __m128i above = _mm_cmpgt_epi32(e, _mm_set1_epi64x(52));
        const __m128i mask = _mm_shuffle_epi32(above, _MM_SHUFFLE(2, 2, 0, 0));
        return _mm_castsi128_pd(_mm_and_si128(_mm_slli_epi64(_mm_sub_epi64(e, _mm_set1_epi64x(52)), 52), mask));
    }
    ZV_FORCE_INLINE __m128d abs2(__m128d v)
    {
        return _mm_andnot_pd(_mm_set1_pd(-0.0), v);
    }
    ZV_FORCE_INLINE Bounded2 bAdd2(const Bounded2& a, const Bounded2& b)
    {
        const __m128d r = _mm_add_pd(a.m_v, b.m_v);
        return {r, _mm_add_pd(_mm_add_pd(ulp2(r), a.m_e), b.m_e)};
    }
    ZV_FORCE_INLINE Bounded2 bSub2(const Bounded2& a, const Bounded2& b)
    {
        const __m128d r = _mm_sub_pd(a.m_v, b.m_v);
        return {r, _mm_add_pd(_mm_add_pd(ulp2(r), a.m_e), b.m_e)};
    }
    ZV_FORCE_INLINE Bounded2 bMul2(const Bounded2& a, const Bounded2& b)
    {
        const __m128d r = _mm_mul_pd(a.m_v, b.m_v);
        __m128d e = _mm_add_pd(ulp2(r), _mm_mul_pd(a.m_e, b.m_e));
        e = _mm_add_pd(e, _mm_mul_pd(b.m_e, abs2(a.m_v)));
        e = _mm_add_pd(e, _mm_mul_pd(a.m_e, abs2(b.m_v)));
        return {r, e};
    }
    /// A plane's four coefficients as the pairs (0, 1) and (2, 3), each with its bound.
    struct BoundedRow
    {
        Bounded2 m_lo;
        Bounded2 m_hi;
    };
    /// The coefficients' units in the last place two at a time, as ulp takes each; the offset's bound adds cuts.
    ZV_FORCE_INLINE BoundedRow boundedRow(const double* row, __m128d cuts)
    {
        const __m128d lo = _mm_loadu_pd(row);
        const __m128d hi = _mm_loadu_pd(row + 2);
        return {{lo, ulp2(lo)}, {hi, _mm_add_pd(ulp2(hi), cuts)}};
    }
    /// Coefficient a in lane 0, coefficient b in lane 1.
    template <int a, int b> ZV_FORCE_INLINE Bounded2 pick(const BoundedRow& r)
    {
        const Bounded2& x = a < 2 ? r.m_lo : r.m_hi;
        const Bounded2& y = b < 2 ? r.m_lo : r.m_hi;
        constexpr int imm = (a & 1) | ((b & 1) << 1);
        return {_mm_shuffle_pd(x.m_v, y.m_v, imm), _mm_shuffle_pd(x.m_e, y.m_e, imm)};
    }
    /// Lane i of x in lane 0, lane j of y in lane 1, the values' signs flipped where sign has them.
    template <int i, int j> ZV_FORCE_INLINE Bounded2 lanes(const Bounded2& x, const Bounded2& y, __m128d sign)
    {
        constexpr int imm = i | (j << 1);
        return {_mm_xor_pd(_mm_shuffle_pd(x.m_v, y.m_v, imm), sign), _mm_shuffle_pd(x.m_e, y.m_e, imm)};
    }
} // namespace

template <int N> void Predicates::OrientationCacheBase<N>::construct()
{
    m_multipliers[0] = 73856093u;
    m_multipliers[1] = 19349663u;
    m_multipliers[2] = 83492791u;
    m_multipliers[3] = 52448047u;
    m_numHits = 0;
    m_numQueries = 0;
    m_entries.clear();
    m_entries.reserveExactly(NUM_ENTRIES);
    m_entries.setSize(NUM_ENTRIES);
    if (m_entries.getSize() == NUM_ENTRIES)
    {
        std::memset(static_cast<void*>(m_entries.begin()), 0xFF, sizeof(Entry) * NUM_ENTRIES);
    }
}

template struct zvcdPlanarGeometryPredicates::OrientationCacheBase<12>;

void Predicates::sortPlaneIndices(zvUint32 (&key)[4])
{
    const auto exchange = [&key](int i, int j)
    {
        if (key[j] < key[i])
        {
            const zvUint32 t = key[i];
            key[i] = key[j];
            key[j] = t;
        }
    };
    exchange(0, 1);
    exchange(0, 2);
    exchange(1, 2);
}

Predicates::Orientation Predicates::approximatePointOrientation(const zvVector4d& point, const double* dEqn)
{
    const double d = distance(dEqn, point);
    if (d > 0.0)
    {
        return IN_FRONT_OF;
    }
    return d == 0.0 ? ON_PLANE : BEHIND;
}

bool Predicates::approxDet3Sign(const Plane& p0, const Plane& p1, const Plane& p2, bool& negativeOut)
{
    const double* a = p0.m_dEqn;
    const double* b = p1.m_dEqn;
    const double* c = p2.m_dEqn;
    const double det = a[0] * det2(b, c, 1, 2) + a[1] * det2(b, c, 2, 0) + a[2] * det2(b, c, 0, 1);
    negativeOut = det < 0.0;
    // A NaN fails the comparison and goes to the exact test.
    return std::fabs(det) >= DET3_MARGIN;
}

bool Predicates::approxDet4Sign(const Plane& p0, const Plane& p1, const Plane& p2, const Plane& p3, bool& negativeOut)
{
    const double det = approxDet4(p0.m_dEqn, p1.m_dEqn, p2.m_dEqn, p3.m_dEqn);
    negativeOut = det < 0.0;
    return std::fabs(det) >= DET4_MARGIN;
}

void Predicates::exactDet3Sign(const Plane& p0, const Plane& p1, const Plane& p2, bool& negativeOut, bool& zeroOut)
{
    zvInt64Vector4 n0, n1, n2;
    p0.getExactNormal(n0);
    p1.getExactNormal(n1);
    p2.getExactNormal(n2);
    zvInt128Vector3 cross;
    cross.setCross(n1, n2);
    zvSimdInt256 det;
    det.setDot3Int64(cross, n0);
    zvVector4fComparison neg;
    det.lessZero(neg);
    negativeOut = neg.anyIsSet();
    zeroOut = det.equalZero().anyIsSet();
}

void Predicates::exactDet4Sign(const Plane& p0, const Plane& p1, const Plane& p2, const Plane& p3, bool& negativeOut,
                               bool& zeroOut)
{
    const Sum256 det = exactDet4(p0, p1, p2, p3);
    negativeOut = det.isNegative();
    zeroOut = det.isZero();
}

Predicates::Orientation Predicates::exactOrientation(const Plane& p0, const Plane& p1, const Plane& p2, const Plane& p3,
                                                     const zvUint32* ids, OrientationCache* cache)
{
    bool det3Negative, det3Zero;
    det3Stage(p0, p1, p2, det3Negative, det3Zero);
    bool det4Negative;
    if (approxDet4Sign(p0, p1, p2, p3, det4Negative))
    {
        return combine(det3Negative, det3Zero, det4Negative, false);
    }
    if (cache == ZV_NULL || cache->m_entries.getSize() != OrientationCache::NUM_ENTRIES)
    {
        bool det4Zero;
        exactDet4Sign(p0, p1, p2, p3, det4Negative, det4Zero);
        return combine(det3Negative, det3Zero, det4Negative, det4Zero);
    }
    zvUint32 key[4];
    makeKey(ids, key);
    const int index = cache->getIndex(key);
    OrientationCache::Entry& entry = cache->m_entries[index];
    cache->m_numQueries++;
    if ((entry.m_words[0] >> 3) == key[0] && (entry.m_words[1] >> 3) == key[1] && (entry.m_words[2] >> 3) == key[2] &&
        (entry.m_words[3] >> 3) == key[3])
    {
        cache->m_numHits++;
        return Orientation(entry.m_words[3] & 7);
    }
    bool det4Zero;
    exactDet4Sign(p0, p1, p2, p3, det4Negative, det4Zero);
    const Orientation result = combine(det3Negative, det3Zero, det4Negative, det4Zero);
    entry.m_words[0] = key[0] << 3;
    entry.m_words[1] = key[1] << 3;
    entry.m_words[2] = key[2] << 3;
    entry.m_words[3] = (key[3] << 3) | zvUint32(result);
    return result;
}

int Predicates::exactOrientationUncached(const Plane& p0, const Plane& p1, const Plane& p2, const Plane& p3)
{
    return 0x10 | int(exactOrientation(p0, p1, p2, p3, ZV_NULL, ZV_NULL));
}

Predicates::Orientation Predicates::orientation(const zvVector4d& approxVertex, const Plane& p0, const Plane& p1,
                                                const Plane& p2, const Plane& p3, const zvUint32* ids,
                                                OrientationCache* cache)
{
    Orientation side;
    if (vertexSide(approxVertex, p3.m_dEqn, ids, side))
    {
        return side;
    }
    return exactOrientation(p0, p1, p2, p3, ids, cache);
}

void Predicates::computeIntersectionExact(const Plane* planes, zvSimdInt256* x, zvSimdInt256* y, zvSimdInt256* z,
                                          zvSimdInt256* w)
{
    const ExactEquation e0(planes[0]), e1(planes[1]), e2(planes[2]);
    // det[k0 k1 k2] expanded along the first row, the minors from the other two.
    const auto det3 = [&](int k0, int k1, int k2, zvSimdInt256& out)
    {
        out.setMulInt128(toSimd(e0.m_c[k0]), toSimd(minor2(e1, e2, k1, k2)));
        out.addMul(toSimd(e0.m_c[k1]), toSimd(minor2(e1, e2, k2, k0)));
        out.addMul(toSimd(e0.m_c[k2]), toSimd(minor2(e1, e2, k0, k1)));
    };
    if (x)
    {
        det3(3, 1, 2, *x);
        x->setNeg(*x);
    }
    if (y)
    {
        det3(0, 3, 2, *y);
        y->setNeg(*y);
    }
    if (z)
    {
        det3(0, 1, 3, *z);
        z->setNeg(*z);
    }
    if (w)
    {
        det3(0, 1, 2, *w);
    }
}

void Predicates::computeIntersectionApprox(const double* p0, const double* p1, const double* p2,
                                           zvcdErrorBoundedVector4d& out)
{
    // The stored offsets are the exact ones cut to multiples of 2^-28, so
    // their bound carries that beside the unit in the last place; without
    // it a vertex of nearly dependent planes could be trusted far from the
    // planes' true intersection.
    const __m128d cuts = _mm_set_pd(0x1.0p-28, 0.0);
    // Each row's coefficients (0, 1) and (2, 3) with their bounds, kept in
    // registers: the pairs below are shuffled out of them, not stored and
    // reloaded lane by lane.
    const BoundedRow r0 = boundedRow(p0, cuts), r1 = boundedRow(p1, cuts), r2 = boundedRow(p2, cuts);
    // The six minors m(u, w) = r1u r2w - r1w r2u of rows 1 and 2, each once,
    // in pairs (01, 23), (02, 13), (03, 12); a minor with its columns
    // swapped rounds to exactly the negated value with the same bound.
    const Bounded2 m0123 = bSub2(bMul2(pick<0, 2>(r1), pick<1, 3>(r2)), bMul2(pick<1, 3>(r1), pick<0, 2>(r2)));
    const Bounded2 m0213 = bSub2(bMul2(pick<0, 1>(r1), pick<2, 3>(r2)), bMul2(pick<2, 3>(r1), pick<0, 1>(r2)));
    const Bounded2 m0312 = bSub2(bMul2(pick<0, 1>(r1), pick<3, 2>(r2)), bMul2(pick<3, 2>(r1), pick<0, 1>(r2)));
    // det(k0, k1, k2) = r0k0 m(k1, k2) + r0k1 m(k2, k0) + r0k2 m(k0, k1), added
    // left to right, for (dx, dy) = det(3, 1, 2), det(0, 3, 2) and
    // (dz, dw) = det(0, 1, 3), det(0, 1, 2).
    const __m128d negLo = _mm_set_pd(0.0, -0.0), negHi = _mm_set_pd(-0.0, 0.0), negBoth = _mm_set1_pd(-0.0);
    // (m12, -m23), (m23, -m02), (-m13, m03), (m13, m12), (-m03, -m02), (m01, m01).
    const Bounded2 xy = bAdd2(bAdd2(bMul2(pick<3, 0>(r0), lanes<1, 1>(m0312, m0123, negHi)),
                                    bMul2(pick<1, 3>(r0), lanes<1, 0>(m0123, m0213, negHi))),
                              bMul2(pick<2, 2>(r0), lanes<1, 0>(m0213, m0312, negLo)));
    const Bounded2 zw = bAdd2(bAdd2(bMul2(pick<0, 0>(r0), lanes<1, 1>(m0213, m0312, _mm_setzero_pd())),
                                    bMul2(pick<1, 1>(r0), lanes<0, 0>(m0312, m0213, negBoth))),
                              bMul2(pick<3, 2>(r0), lanes<0, 0>(m0123, m0123, _mm_setzero_pd())));
    double v[4], e[4];
    _mm_storeu_pd(v, xy.m_v);
    _mm_storeu_pd(v + 2, zw.m_v);
    _mm_storeu_pd(e, xy.m_e);
    _mm_storeu_pd(e + 2, zw.m_e);
    out.m_approx.set(-v[0], -v[1], -v[2], v[3]);
    out.m_errorBound.set(e[0], e[1], e[2], e[3]);
}

bool Predicates::vertexOnPlanes(const Plane& pa, const Plane& pb, const Plane& pc, const Plane* planes, int count)
{
    for (int i = 0; i < count; i++)
    {
        const double det = approxDet4(pa.m_dEqn, pb.m_dEqn, pc.m_dEqn, planes[i].m_dEqn);
        if (std::fabs(det) >= DET4_MARGIN)
        {
            return false;
        }
    }
    return allExactDet4Zero(pa, pb, pc, planes, count);
}

bool Predicates::approxVertexOnPlanes(const zvVector4d& approxVertex, const Plane& pa, const Plane& pb, const Plane& pc,
                                      const Plane* planes, int count)
{
    for (int i = 0; i < count; i++)
    {
        if (std::fabs(distance(planes[i].m_dEqn, approxVertex)) >= DISTANCE_MARGIN)
        {
            return false;
        }
    }
    return allExactDet4Zero(pa, pb, pc, planes, count);
}

int Predicates::planesShareLine(const Plane& pa, const Plane& pb, const Plane& pc)
{
    zvcdErrorBoundedVector4d approx;
    computeIntersectionApprox(pa.m_dEqn, pb.m_dEqn, pc.m_dEqn, approx);
    const zvVector4d& v = approx.m_approx;
    if (std::fabs(v.getComponent<0>()) >= 19.0 || std::fabs(v.getComponent<1>()) >= 19.0 ||
        std::fabs(v.getComponent<2>()) >= 19.0 || std::fabs(v.getComponent<3>()) >= DET3_MARGIN)
    {
        return 0;
    }
    const Plane copy[3] = {pa, pb, pc};
    zvSimdInt256 x, y, z, w;
    computeIntersectionExact(copy, &x, &y, &z, &w);
    return (x.equalZero().anyIsSet() && y.equalZero().anyIsSet() && z.equalZero().anyIsSet() &&
            w.equalZero().anyIsSet())
               ? 1
               : 0;
}

void Predicates::computeLineDirectionKey(const Plane& pa, const Plane& pb, zvUint32 (&keyOut)[4])
{
    const double* a = pa.m_dEqn;
    const double* b = pb.m_dEqn;
    const double c[4] = {det2(a, b, 1, 2), det2(a, b, 2, 0), det2(a, b, 0, 1), 0.0};
    int m = 0;
    for (int i = 1; i < 3; i++)
    {
        if (std::fabs(c[i]) >= std::fabs(c[m]))
        {
            m = i;
        }
    }
    // Parallel normals give q infinite and every lane NaN, which maps like the dominant lane.
    const double q = -2147483648.0 / c[m];
    for (int i = 0; i < 4; i++)
    {
        const double f = c[i] * q + 0.5;
        zvInt32 v;
        if (f >= 2147483648.0)
        {
            v = 0x7FFFFFFF;
        }
        else if (f < -2147483648.0 || f != f)
        {
            v = zvInt32(0x80000000u);
        }
        else
        {
            v = zvInt32(f);
        }
        const zvUint32 u = zvUint32(v);
        keyOut[i] = (u >> 2) + ((u >> 1) & 1u);
    }
}

int Predicates::exactRatioToReal(const zvSimdInt256& num, const zvSimdInt256& den)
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
