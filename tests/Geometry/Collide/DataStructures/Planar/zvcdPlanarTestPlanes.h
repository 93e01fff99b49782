#pragma once

// Plane records from exact equations, for the planar geometry tests.

#include <Geometry/Collide/DataStructures/Planar/Memory/zvcdPlanarGeometryPlanesCollection.h>

namespace zvTest
{
    /// nx x + ny y + nz z + w, reduced by the gcd when asked.
    inline zvcdPlanarGeometryPrimitives::Plane makePlanarPlane(zvInt64 nx, zvInt64 ny, zvInt64 nz, __int128 w,
                                                               bool simplify = false)
    {
        zvInt64Vector4 n;
        n.set(nx, ny, nz, 0);
        zvSimdInt128 o;
        o.setU128((unsigned __int128)w);
        zvcdPlanarGeometryPrimitives::Plane p;
        p.setExactEquation(n, o, simplify);
        return p;
    }

    /// The opposite plane, as callers pass a flipped plane id's record.
    inline zvcdPlanarGeometryPrimitives::Plane flippedPlanarPlane(const zvcdPlanarGeometryPrimitives::Plane& p)
    {
        zvcdPlanarGeometryPrimitives::Plane f;
        f.setOpposite(p);
        return f;
    }
} // namespace zvTest
