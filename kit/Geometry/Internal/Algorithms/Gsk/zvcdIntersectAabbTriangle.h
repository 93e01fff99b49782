#pragma once

// Separating-axis overlap tests of a box and a triangle, and of two
// triangles. Touching counts as overlap; only x, y and z are read.

#include <Common/Base/Math/Aabb/zvAabb.h>

/// 1 when the closed box and the triangle overlap, else 0.
int zvcdIntersectAabbTriangle(const zvAabb& box, const zvVector4f& v0, const zvVector4f& v1, const zvVector4f& v2);
/// 1 when the triangles p[0..2] and q[0..2] overlap, else 0.
int zvcdIntersectTriangleTriangle(const zvVector4f* p, const zvVector4f* q);

namespace zvcdTriangleOverlap
{
    /// Per lane k: min and max of axis_k . p_i over the three points.
    void calcInterval(const zvVector4f* axes, const zvVector4f* points, zvVector4f& minOut, zvVector4f& maxOut);
    /// out[k] = v[k] x d.
    void cross4(const zvVector4f* v, const zvVector4f& d, zvVector4f* out);
    /// Per lane: (minA <= maxB) and (minB <= maxA).
    zvVector4fComparison intervalsOverlap(const zvVector4f& minA, const zvVector4f& maxA, const zvVector4f& minB, const zvVector4f& maxB);
    /// Projects both triangles onto four axes and ANDs their overlap into mask.
    void accumulateOverlap(const zvVector4f* axes, const zvVector4f* p, const zvVector4f* q, zvVector4fComparison& mask);
}
