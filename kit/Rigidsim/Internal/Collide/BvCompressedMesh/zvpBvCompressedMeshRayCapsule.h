#pragma once

// Ray against a capsule (the points within a radius of a segment), as the
// compressed mesh casts its capsule primitives.

#include <Geometry/Internal/Algorithms/TreeQueries/zvcdRay.h>

namespace zvpBvCompressedMesh
{
    enum CapsuleCastResult
    {
        CAPSULE_NO_HIT = 0,
        CAPSULE_HIT = 2,
        CAPSULE_HIT_FROM_INSIDE = 5
    };

    enum CapsuleHitPart
    {
        CAPSULE_CAP_0 = 1,
        CAPSULE_CAP_1 = 2,
        CAPSULE_SIDE = 3
    };

    enum
    {
        /// A ray starting inside reports where it leaves.
        CAPSULE_CAST_FROM_INSIDE = 4
    };

    /// Casts origin + t * direction, 0 <= t < fractionInOut (only x, y, z of the ray's vectors are read).
    /// On a hit writes the fraction, the unit normal and the part hit and answers CAPSULE_HIT or
    /// CAPSULE_HIT_FROM_INSIDE; otherwise writes nothing but the result. Coincident end points are cast
    /// as the sphere around p0.
    void castRayCapsule(int& resultOut, const zvcdRay& ray, const zvVector4f& p0, const zvVector4f& p1, zvReal radius,
                        zvReal& fractionInOut, zvVector4f& normalOut, int& hitPartOut, int flags);
} // namespace zvpBvCompressedMesh
