#pragma once

// The sphere's ray cast, inline for the casts that use it: the sphere's own
// (which never reports inside hits) and the capsule's caps. zvpSphereShape::raySphere
// is the same cast out of line.

#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>

namespace zvpSphereRayCast
{
    ZV_FORCE_INLINE int castRayAgainstSphere(const zvVector4f& from, const zvVector4f& to, zvSimdReal radius,
                                             bool hitFromInside, zvSimdReal& fractionInOut, zvVector4f& normalOut)
    {
        zvVector4f d;
        d.setSub(to, from);
        zvVector4f dd, pd;
        dd.setMul(d, d);
        pd.setMul(from, d);
        zvVector4f sums;
        sums.setHorizontalAdd3(dd, pd);
        const zvSimdReal a = sums.broadcast<0>();
        const zvSimdReal b = -sums.broadcast<1>();

        // Through the closest point of the line: more accurate than b^2 - a(|p|^2 - r^2) for far starts.
        const zvSimdReal invA = a.reciprocal<ZV_ACCURACY_FAST, ZV_DIV_RESULT_MAX>();
        zvVector4f q;
        q.setAddMul(from, d, b * invA);
        const zvSimdReal disc = (radius * radius - q.lengthSquared<3>()) * a;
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
