/*
 * Casts a single ray, four rays at once or a moving sphere against one triangle. The two
 * single-ray tests share crossPlane, which rejects segments that do not cross the plane and
 * otherwise hands back the fraction, the normal and three signed edge values; they differ in how
 * they judge those signs. The bundle test works lane by lane on the hit points and narrows a
 * candidate mask that finally selects which output lanes change. The sphere cast moves its centre
 * forward by the gap to the closest point until the gap stops shrinking. The tolerance global is
 * shared state, read by zvcdIntersectRayTriangle alone.
 */
#include <Geometry/Internal/Algorithms/Gsk/zvcdIntersectRayTriangle.h>

zvVector4f g_zvcdRayTriangleTolerance(2e-4f, 2e-4f, 2e-4f, 2e-4f);

namespace
{
    ZV_FORCE_INLINE zvVector4f sub(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f r;
        r.setSub(a, b);
        return r;
    }
    ZV_FORCE_INLINE zvVector4f cross(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f r;
        r.setCross(a, b);
        return r;
    }
    ZV_FORCE_INLINE bool isFinite3(const zvVector4f& v)
    {
        // An ordered less-than is false for NaN as well as for infinity, so one comparison rules
        // out both; the mask 7 leaves w out.
        const __m128 a = zvSseMath::quadAbs(v.m_quad);
        return (_mm_movemask_ps(_mm_cmplt_ps(a, _mm_set1_ps(3.40282347e38f))) & 7) == 7;
    }
    /// Square-root estimate: reciprocal-square-root estimate times the value, 0 for values <= 0.
    ZV_FORCE_INLINE __m128 sqrtEstimate(__m128 x)
    {
        // The estimate for 0 is infinity, and infinity times 0 is NaN; the mask turns such a lane
        // into 0, so a zero-length edge does not spoil the tolerances.
        return _mm_and_ps(_mm_cmpgt_ps(x, _mm_setzero_ps()), _mm_mul_ps(_mm_rsqrt_ps(x), x));
    }
    /// Lanes x, y, z = the three dot products a_i . b_i.
    ZV_FORCE_INLINE zvVector4f dot3x3(const zvVector4f& a0, const zvVector4f& b0, const zvVector4f& a1, const zvVector4f& b1,
                                      const zvVector4f& a2, const zvVector4f& b2)
    {
        zvVector4f r;
        r.set(a0.dot<3>(b0), a1.dot<3>(b1), a2.dot<3>(b2), zvSimdReal_0);
        return r;
    }

    // Results of crossPlane, filled in only when it returns true. m_d0 is the origin's plane
    // distance scaled by the length of the face normal, so its sign is meaningful but its size is
    // not a distance; m_edgeValues holds edges 01, 12 and 20 in x, y and z.
    struct PlaneCrossing
    {
        zvVector4f m_normal;
        zvVector4f m_fraction;
        zvVector4f m_edgeValues;
        zvSimdReal m_d0;
    };

    /// The shared plane step; false when the segment does not cross the plane (nothing computed).
    bool crossPlane(const zvcdRay& ray, const zvVector4f& v0, const zvVector4f& v1, const zvVector4f& v2, const zvVector4f& fraction,
                    PlaneCrossing& out)
    {
        const zvVector4f n = cross(sub(v2, v0), sub(v1, v0));
        const zvSimdReal f = fraction.getX();
        const zvVector4f o0 = sub(ray.m_origin, v0);
        const zvSimdReal d0 = o0.dot<3>(n);
        zvVector4f end;
        // The segment ends at the incoming fraction, so passing the nearest hit so far limits the
        // test to closer crossings.
        end.setAddMul(o0, ray.m_direction, f);
        const zvSimdReal d1 = end.dot<3>(n);
        // Also false for NaN: non-finite input never hits.
        if (!((d0 * d1).getReal() < 0.0f))
            return false;
        out.m_d0 = d0;
        out.m_normal.setFlipSign(n, d0);
        // Both distances carry the same normal length, which cancels in the ratio: f = 1, d0 = 2
        // and d1 = -6 give 1 * 2 / 8 = 0.25.
        out.m_fraction.setAll(f * d0 * (d0 - d1).reciprocal<ZV_ACCURACY_FAST, ZV_DIV_RESULT_ZERO>());

        zvVector4f twoO;
        twoO.setAdd(ray.m_origin, ray.m_origin);
        const zvVector4f e01 = sub(v1, v0), e12 = sub(v2, v1), e20 = sub(v0, v2);
        zvVector4f m01, m12, m20;
        // Each m is twice the vector from the edge's midpoint to the origin, so an edge value is
        // twice the triple product of that vector, the edge and the direction. Its sign tells on
        // which side of the edge the ray passes. No hit point is needed, which keeps the rounding
        // of the fraction out of the inside test.
        m01.setSub(twoO, v0);
        m01.sub(v1);
        m12.setSub(twoO, v1);
        m12.sub(v2);
        m20.setSub(twoO, v2);
        m20.sub(v0);
        out.m_edgeValues = dot3x3(m01, cross(e01, ray.m_direction), m12, cross(e12, ray.m_direction), m20, cross(e20, ray.m_direction));
        return true;
    }
}

int zvcdIntersectRayTriangle(const zvcdRay& ray, const zvVector4f& v0, const zvVector4f& v1, const zvVector4f& v2, int flags,
                             zvVector4f& fractionInOut, zvVector4f& normalOut)
{
    PlaneCrossing c;
    if (!crossPlane(ray, v0, v1, v2, fractionInOut, c))
        return 0;
    int result = c.m_d0.isGreaterEqualZero() ? 1 : 2;

    const zvVector4f e01 = sub(v1, v0), e12 = sub(v2, v1), e20 = sub(v0, v2);
    const zvReal eps = 1.1920929e-07f;
    const zvVector4f o0 = sub(ray.m_origin, v0);
    const __m128 lens2 = _mm_setr_ps(ray.m_direction.lengthSquared<3>().getReal(), o0.lengthSquared<3>().getReal(), 0.0f, 0.0f);
    alignas(16) float lens[4];
    _mm_store_ps(lens, sqrtEstimate(lens2));
    const zvReal dirLen = lens[0], originDist = lens[1];
    zvVector4f edgeLen2;
    edgeLen2.set(e01.lengthSquared<3>(), e12.lengthSquared<3>(), e20.lengthSquared<3>(), zvSimdReal_0);
    zvVector4f tol;
    tol.m_quad = sqrtEstimate(edgeLen2.m_quad);
    // An edge value is at most 2 * edge length * direction length * distance between ray and edge,
    // so this scaling turns an allowed distance into edge-value units; the eps term widens it for
    // far origins. Edge 1, direction 10 and origin distance 100 give 20 * (1.19e-5 + 2e-4), about
    // 0.0042.
    tol.mul(zvSimdReal(dirLen * 2.0f) * (zvSimdReal(eps * originDist) + g_zvcdRayTriangleTolerance.getX()));
    zvVector4f negTol;
    negTol.setNeg<4>(tol);
    const bool anyNeg = c.m_edgeValues.less(negTol).anyIsSet<zvVector4ComparisonMask::MASK_XYZ>();
    const bool anyPos = c.m_edgeValues.greater(tol).anyIsSet<zvVector4ComparisonMask::MASK_XYZ>();
    // The sign of an inside ray depends on the side it comes from, so only a mix of clearly
    // negative and clearly positive values is a miss; a value within tolerance agrees with either.
    if (anyNeg && anyPos)
        result = 0;
    if (result != 0 && (flags & (1 << (result - 1))))
        result = 0;

    if (result != 0 && (flags & ZVCD_RAY_TRIANGLE_TRIM_VERTICES))
    {
        zvVector4f c01 = cross(e01, ray.m_direction), c12 = cross(e12, ray.m_direction), c20 = cross(e20, ray.m_direction);
        c01.normalize<3, ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>();
        c12.normalize<3, ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>();
        c20.normalize<3, ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>();
        zvVector4f m0, m1, m2;
        // At a sharp corner the tolerance bands of two edges meet well beyond the vertex: at 10
        // degrees, 2e-4 / sin(5 degrees) is about 0.0023. The sum of the two unit edge normals
        // lies along the corner's bisector, and measuring along it bounds that overshoot.
        m0.setAdd(c20, c01);
        m1.setAdd(c01, c12);
        m2.setAdd(c12, c20);
        zvVector4f w = dot3x3(sub(ray.m_origin, v0), m0, sub(ray.m_origin, v1), m1, sub(ray.m_origin, v2), m2);
        // The edge normals point outwards only when d0 is positive; the flip makes a positive w
        // mean beyond the vertex from both sides.
        w.setFlipSign(w, c.m_d0);
        zvVector4f mLen2;
        mLen2.set(m0.lengthSquared<3>(), m1.lengthSquared<3>(), m2.lengthSquared<3>(), zvSimdReal_0);
        zvVector4f limit;
        limit.m_quad = sqrtEstimate(mLen2.m_quad);
        // The bisector sums are not unit vectors, so the limit is scaled by their lengths instead
        // of normalising them.
        limit.mul(zvSimdReal(2.0f * eps * originDist) + g_zvcdRayTriangleTolerance.getX());
        if (w.greater(limit).anyIsSet<zvVector4ComparisonMask::MASK_XYZ>())
            result = 0;
    }
    if (result != 0)
    {
        fractionInOut = c.m_fraction;
        normalOut = c.m_normal;
    }
    return result;
}

int zvcdIntersectRayTriangleFraction(const zvcdRay& ray, const zvVector4f& v0, const zvVector4f& v1, const zvVector4f& v2, int flags,
                                     zvVector4f& fractionInOut, zvVector4f& normalOut)
{
    PlaneCrossing c;
    if (!crossPlane(ray, v0, v1, v2, fractionInOut, c))
        return 0;
    const int neg = c.m_edgeValues.lessZero().getMask<zvVector4ComparisonMask::MASK_XYZ>();
    // All three negative is an inside hit from side 1, none negative is one from side 2. A value
    // of exactly 0 counts as not negative, so a ray through an edge misses from side 1 but can hit
    // from side 2.
    int result = neg == 7 ? 1 : (neg == 0 ? 2 : 0);
    if (result != 0 && (flags & (1 << (result - 1))))
        result = 0;
    if (result != 0)
    {
        fractionInOut = c.m_fraction;
        normalOut = c.m_normal;
    }
    return result;
}

zvVector4fComparison zvcdIntersectRayBundleTriangle(const zvcdRayBundle& bundle, const zvVector4f& v0, const zvVector4f& v1,
                                                    const zvVector4f& v2, zvSimdReal tolerance, zvFourTransposedPoints& normalsOut,
                                                    zvVector4f& fractionsInOut)
{
    // This normal is the opposite of the one in crossPlane; the sign of d0 turns it towards the
    // start before output.
    const zvVector4f n = cross(sub(v1, v0), sub(v2, v0));
    const __m128 nx = n.broadcast<0>().m_real, ny = n.broadcast<1>().m_real, nz = n.broadcast<2>().m_real;
    __m128 dir[3], rel[3];
    const __m128 vs0[3] = {v0.broadcast<0>().m_real, v0.broadcast<1>().m_real, v0.broadcast<2>().m_real};
    for (int i = 0; i < 3; ++i)
    {
        dir[i] = _mm_sub_ps(bundle.m_end[i].m_quad, bundle.m_start[i].m_quad);
        rel[i] = _mm_sub_ps(bundle.m_start[i].m_quad, vs0[i]);
    }
    auto dotN = [&](const __m128* v) { return _mm_add_ps(_mm_add_ps(_mm_mul_ps(v[0], nx), _mm_mul_ps(v[1], ny)), _mm_mul_ps(v[2], nz)); };
    const __m128 zero = _mm_setzero_ps();
    const __m128 d0 = dotN(rel);
    const __m128 dn = dotN(dir);
    const __m128 d1 = _mm_add_ps(d0, dn);
    const __m128 t = _mm_sub_ps(zero, _mm_mul_ps(d0, zvSseMath::quadReciprocal<ZV_ACCURACY_FAST, ZV_DIV_RESULT_ZERO>(dn)));
    // Unlike in crossPlane, a start exactly on the plane counts as a crossing, at fraction 0, if
    // the end is off the plane. An end on the plane does not count.
    const __m128 crosses = _mm_or_ps(_mm_cmplt_ps(_mm_mul_ps(d0, d1), zero), _mm_and_ps(_mm_cmpeq_ps(d0, zero), _mm_cmpneq_ps(d1, zero)));
    __m128 cand = _mm_and_ps(_mm_and_ps(crosses, _mm_cmplt_ps(t, fractionsInOut.m_quad)), bundle.m_activeMask.m_mask);
    if (_mm_movemask_ps(cand) == 0)
        return zvVector4fComparison(zero);

    __m128 p[3];
    for (int i = 0; i < 3; ++i)
        p[i] = _mm_add_ps(bundle.m_start[i].m_quad, _mm_mul_ps(t, dir[i]));
    const zvSimdReal n2 = n.lengthSquared<3>();
    // The value g below, divided by |n|^2, is the barycentric weight of the corner opposite the
    // edge, so the tolerance is a share of the triangle and not a distance: 0.01 accepts weights
    // down to -0.01.
    const __m128 thr = _mm_sub_ps(zero, _mm_mul_ps(tolerance.m_real, n2.m_real));
    const zvVector4f* verts[3] = {&v0, &v1, &v2};
    for (int e = 0; e < 3; ++e)
    {
        const zvVector4f& vi = *verts[e];
        const zvVector4f& vj = *verts[(e + 1) % 3];
        const __m128 a[3] = {_mm_sub_ps(p[0], vi.broadcast<0>().m_real), _mm_sub_ps(p[1], vi.broadcast<1>().m_real),
                             _mm_sub_ps(p[2], vi.broadcast<2>().m_real)};
        const __m128 b[3] = {_mm_sub_ps(p[0], vj.broadcast<0>().m_real), _mm_sub_ps(p[1], vj.broadcast<1>().m_real),
                             _mm_sub_ps(p[2], vj.broadcast<2>().m_real)};
        // n x (P - Vi)
        const __m128 cx = _mm_sub_ps(_mm_mul_ps(ny, a[2]), _mm_mul_ps(nz, a[1]));
        const __m128 cy = _mm_sub_ps(_mm_mul_ps(nz, a[0]), _mm_mul_ps(nx, a[2]));
        const __m128 cz = _mm_sub_ps(_mm_mul_ps(nx, a[1]), _mm_mul_ps(ny, a[0]));
        const __m128 g = _mm_add_ps(_mm_add_ps(_mm_mul_ps(b[0], cx), _mm_mul_ps(b[1], cy)), _mm_mul_ps(b[2], cz));
        cand = _mm_and_ps(cand, _mm_cmple_ps(thr, g));
    }
    zvVector4f nhat;
    nhat.setMul(n, n2.sqrtInverse<ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>());
    const __m128 sign = _mm_and_ps(d0, zvSseMath::signMask());
    const __m128 comps[3] = {nhat.broadcast<0>().m_real, nhat.broadcast<1>().m_real, nhat.broadcast<2>().m_real};
    for (int i = 0; i < 3; ++i)
    {
        const __m128 comp = _mm_xor_ps(comps[i], sign);
        normalsOut.m_vertices[i].m_quad = zvSseMath::select(cand, comp, normalsOut.m_vertices[i].m_quad);
    }
    fractionsInOut.m_quad = zvSseMath::select(cand, t, fractionsInOut.m_quad);
    return zvVector4fComparison(cand);
}

namespace
{
    /// Closest point of triangle (v0, v1, v2) with normal n to x, per the sphere cast's rules.
    zvVector4f sphereCastClosestPoint(const zvVector4f& x, const zvVector4f& v0, const zvVector4f& v1, const zvVector4f& v2,
                                      const zvVector4f& n)
    {
        // Each value is positive when x projects to the inner side of that edge. A triangle
        // without area has n = 0 and gives three zeros, which sends it to the edge branch, where
        // no normal is used.
        const zvReal i0 = cross(sub(v1, v0), sub(x, v0)).dot<3>(n).getReal();
        const zvReal i1 = cross(sub(v2, v1), sub(x, v1)).dot<3>(n).getReal();
        const zvReal i2 = cross(sub(v0, v2), sub(x, v2)).dot<3>(n).getReal();
        if (i0 > 0.0f && i1 > 0.0f && i2 > 0.0f)
        {
            const zvSimdReal n2 = n.lengthSquared<3>();
            const zvSimdReal inv = n2.reciprocal<ZV_ACCURACY_FAST, ZV_DIV_RESULT_ZERO>();
            zvVector4f q;
            q.setSubMul(x, n, sub(x, v0).dot<3>(n) * inv);
            return q;
        }
        auto edgePoint = [&](const zvVector4f& a, const zvVector4f& b, zvReal& dist2) {
            const zvVector4f e = sub(b, a);
            const zvSimdReal e2 = e.lengthSquared<3>();
            zvReal u = 0.0f;
            if (e2.isGreaterZero())
            {
                u = (sub(x, a).dot<3>(e) * e2.reciprocal<ZV_ACCURACY_FAST, ZV_DIV_RESULT_ZERO>()).getReal();
                u = zvClamp(u, 0.0f, 1.0f);
            }
            zvVector4f q;
            q.setAddMul(a, e, zvSimdReal(u));
            dist2 = x.distanceToSquared(q).getReal();
            return q;
        };
        zvReal d01, d12, d20;
        const zvVector4f q01 = edgePoint(v0, v1, d01);
        const zvVector4f q12 = edgePoint(v1, v2, d12);
        const zvVector4f q20 = edgePoint(v2, v0, d20);
        // On a tie edge 12 wins, then 01, because the comparisons are strict.
        zvVector4f best = q12;
        zvReal bestD = d12;
        if (d01 < bestD)
        {
            best = q01;
            bestD = d01;
        }
        if (d20 < bestD)
            best = q20;
        return best;
    }
}

int zvcdIntersectSphereCastTriangle(const zvcdRay& ray, zvSimdReal radius, const zvVector4f& v0, const zvVector4f& v1,
                                    const zvVector4f& v2, zvVector4f& fractionOut, zvVector4f& planeOut)
{
    // Non-finite input would keep the advancement from ever settling: no hit.
    zvVector4f r4;
    r4.setAll(radius);
    if (!isFinite3(ray.m_origin) || !isFinite3(ray.m_direction) || !ray.m_direction.isOk<4>() || !isFinite3(r4) || !isFinite3(v0) ||
        !isFinite3(v1) || !isFinite3(v2))
        return 0;
    const zvVector4f n = cross(sub(v1, v0), sub(v2, v0));
    zvSimdReal lambda = zvSimdReal_0;
    zvVector4f x = ray.m_origin;
    zvSimdReal best = zvSimdReal_Max;
    zvVector4f plane;
    plane.setZero();
    for (;;)
    {
        const zvVector4f q = sphereCastClosestPoint(x, v0, v1, v2, n);
        zvVector4f nhat = sub(x, q);
        nhat.normalize<3, ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>();
        plane.setXYZ_W(nhat, -nhat.dot<3>(q));
        const zvSimdReal separation = nhat.dot<3>(x) - nhat.dot<3>(q) - radius;
        // Conservative advancement to the closest feature's plane; never through the triangle.
        const zvSimdReal approach = -ray.m_direction.dot<3>(nhat);
        // A sphere that already touches, or does not approach, stays where it is; the next pass
        // measures the same gap, sees no progress and ends the loop. An initial overlap can
        // therefore hit at fraction 0.
        if (separation.isGreaterZero() && approach.isGreaterZero())
        {
            // approach is the gap closed per unit of fraction. With the centre 5 above the face,
            // radius 1 and direction (0, 0, -10), the gap is 4 and the step 4 / 10 = 0.4; the next
            // gap is 0, and the pass after that stops.
            const zvSimdReal step = separation / approach;
            lambda = lambda + step;
            x.setAddMul(x, ray.m_direction, step);
        }
        const zvSimdReal progress = best - separation;
        best.setMin(best, separation);
        // The negated test lets a NaN progress end the loop too.
        if (!progress.isGreaterEqual(zvSimdReal_Eps))
            break;
    }
    // The loop also settles when the sphere passes by and a gap remains, so a hit needs a smallest
    // gap under 1e-4 as well as a fraction within the ray's limit.
    if (lambda.getReal() <= ray.m_direction.getComponent<3>() && best.getReal() < 1e-4f)
    {
        fractionOut.setAll(lambda);
        planeOut = plane;
        return 1;
    }
    return 0;
}
