#pragma once

// Triangle geometries of the primitive shapes the debug display draws.

#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

namespace zvGeometryUtils
{
    /// Sets geom to exactly 5 vertices (corners c +- p +- q, then the centre c)
    /// and 4 triangles, with p = (normal x direction) * extents, q = direction * extents.
    void createPlaneGeometry(const zvVector4f& normal, const zvVector4f& inPlaneDirection, const zvVector4f& centre,
                             const zvVector4f& extents, zvGeometry& geom);

    /// Appends a capped cylinder from start to end; returns the number of vertices added, sides * (segments + 1) + 2.
    int createCylinderGeometry(const zvVector4f& end, const zvVector4f& start, zvReal radius, int numSides,
                               int numHeightSegments, zvGeometry& geom);

    /// Replaces geom by a capsule; numSides below 2 gives half spheres without rings.
    void createCapsuleGeometry(const zvVector4f& start, const zvVector4f& end, zvReal radius, int numHeightSegments,
                               int numSides, const zvTransformf& transform, zvGeometry& geom);

    /// Replaces geom by a capsule whose ends have their own radii; the larger end is the far one.
    void createTaperedCapsuleGeometry(const zvVector4f& start, const zvVector4f& end, zvReal startRadius,
                                      zvReal endRadius, int numHeightSegments, int numSides,
                                      const zvTransformf& transform, zvGeometry& geom);
} // namespace zvGeometryUtils
