#pragma once

// The sphere's ray cast, inline for the casts that use it: the sphere's own
// (which never reports inside hits) and the capsule's caps. zvpSphereShape::raySphere
// is the same cast out of line.

#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>

namespace zvpSphereRayCast
{
    /// True when the line from + s*d passes the centre farther than sqrt(r2) by a clear margin, from plain
    /// products: a c > b^2 with c = (1 - 2^-14)|p|^2 - r2, a = |d|^2, b = -p.d (the sums' lanes 0, 1, 2 and 3
    /// hold a, -b, |p|^2 and c). The true a(|p|^2 - r2) - b^2 then exceeds about 2^-14 a|p|^2, far above the
    /// rounding of this test and of the exact cast's disc a(r2 - |q|^2), both within about 2^-18 of
    /// a(|p|^2 + r2) < 2a|p|^2: q is the rounded closest point, and an error of its parameter moves q along d,
    /// which only adds to |q|^2. NaN never culls, nor do a or |p|^2 below 2^-30, which keeps the margin far
    /// above what flushing to zero loses. Overflow needs no bound: b^2 = inf never culls, a c = inf only
    /// where |p|^2 - r2 exceeds b^2 / a by the margin, and the exact cast misses then even if it overflows.
    ZV_FORCE_INLINE bool lineMissesSphere(const zvVector4f& sums, zvSimdReal a, zvSimdReal b)
    {
        zvVector4fComparison culls;
        culls.setAnd(sums.greaterEqual(zvVector4f(_mm_set1_ps(0x1p-30f))), (a * sums.broadcast<3>()) > b * b);
        return culls.allAreSet<0x5>();
    }

    /// EARLY_MISSES false leaves every ray to the exact path, which decides the same.
    template <bool EARLY_MISSES = true>
    ZV_FORCE_INLINE int castRayAgainstSphere(const zvVector4f& from, const zvVector4f& to, zvSimdReal radius,
                                             bool hitFromInside, zvSimdReal& fractionInOut, zvVector4f& normalOut)
    {
        zvVector4f d;
        d.setSub(to, from);
        zvVector4f dd, pd, pp, c;
        dd.setMul(d, d);
        pd.setMul(from, d);
        pp.setMul(from, from);
        c.setMul(pp, zvSimdReal(1.0f - 0x1p-14f));
        const zvSimdReal r2 = radius * radius;
        // r2 leaves through the x lane, so the transpose sums c as well.
        c.m_quad = _mm_sub_ss(c.m_quad, r2.m_real);
        zvVector4f sums;
        sums.setHorizontalAdd3(dd, pd, pp, c);
        const zvSimdReal a = sums.broadcast<0>();
        const zvSimdReal b = -sums.broadcast<1>();

        if constexpr (EARLY_MISSES)
        {
            // Only rejects rays the exact path rejects too.
            if (lineMissesSphere(sums, a, b))
                return zvpSphereShape::RAY_SPHERE_MISS;
        }

        // Through the closest point of the line: more accurate than b^2 - a(|p|^2 - r^2) for far starts.
        const zvSimdReal invA = a.reciprocal<ZV_ACCURACY_FAST, ZV_DIV_RESULT_MAX>();
        zvVector4f q;
        q.setAddMul(from, d, b * invA);
        const zvSimdReal disc = (r2 - q.lengthSquared<3>()) * a;
        if (!disc.isGreaterEqualZero())
            return zvpSphereShape::RAY_SPHERE_MISS;

        const zvSimdReal root = disc.sqrt();
        zvSimdReal t = b - root;
        int result = zvpSphereShape::RAY_SPHERE_HIT;
        if (!t.isGreaterEqualZero())
        {
            if (!hitFromInside)
                return zvpSphereShape::RAY_SPHERE_MISS;
            t = b + root;
            if (!t.isGreaterEqualZero())
                return zvpSphereShape::RAY_SPHERE_MISS;
            result = zvpSphereShape::RAY_SPHERE_HIT_FROM_INSIDE;
        }
        if (!t.isLess(fractionInOut * a))
            return zvpSphereShape::RAY_SPHERE_MISS;

        const zvSimdReal f = t * invA;
        zvVector4f h;
        h.setAddMul(from, d, f);
        h.normalize<3>();
        normalOut = h;
        fractionInOut = f;
        return result;
    }
} // namespace zvpSphereRayCast
