#pragma once

// Closest point of a point to a triangle with the feature it lies on, and the per-triangle caches
// that make repeated tests against the same triangle cheap. A triangle is three points T0, T1, T2.

#include <Common/Base/Math/Vector/zvVector4f.h>

/// The triangle feature of a result: count 3 (vertices 0, 1, 2) is the face, 2 an edge given by its
/// two end vertices, 1 a vertex. Used to weld normals at shared edges.
struct zvpFeatureOutput
{
    zvUint8 m_numFeatures;
    zvUint16 m_featureIds[3];
};
static_assert(sizeof(zvpFeatureOutput) == 8);

namespace zvpCollideTriangleUtil
{
    /// With e0 = T0 - T1, e1 = T2 - T1 and D the Gram determinant of e0, e1.
    struct ClosestPointTriangleCache
    {
        zvReal m_QQ;           ///< |e0|^2 / D
        zvReal m_RR;           ///< |e1|^2 / D
        zvReal m_QR;           ///< (e0 . e1) / D
        zvReal m_invTriNormal; ///< 1 / |e0 x e1|
    };

    /// Lane k: inverse length of the edge opposite vertex k; lane 3: inverse length of the normal
    /// n = (T2 - T1) x (T0 - T2), whose length is m_normalLen.
    struct PointTriangleDistanceCache
    {
        zvVector4f m_invEdgeLen;
        zvReal m_normalLen;
    };

    struct ClosestPointTriangleResult
    {
        zvVector4f m_hitDirection; ///< unit, from the triangle towards the point
        zvReal m_distance;         ///< never negative
    };

    enum ClosestPointTriangleStatus
    {
        ON_FACE = 0,
        ON_EDGE_OR_VERTEX = 1
    };

    /// prev(k) = (k + 2) mod 3, next(k) = (k + 1) mod 3. Edge k runs from T(next k) to T(prev k).
    ZV_FORCE_INLINE int prevIndex(int k)
    {
        return (k + 2) % 3;
    }
    ZV_FORCE_INLINE int nextIndex(int k)
    {
        return (k + 1) % 3;
    }

    void setupClosestPointTriangleCache(const zvVector4f* triangle, ClosestPointTriangleCache& cache);

    /// Face region within 0.001 on every barycentric weight; otherwise the nearest edge or vertex.
    /// A degenerate triangle with no region is reported and answers its nearest vertex.
    ClosestPointTriangleStatus closestPointTriangle(const zvVector4f& point, const zvVector4f* triangle,
                                                    const ClosestPointTriangleCache& cache,
                                                    ClosestPointTriangleResult& result,
                                                    zvpFeatureOutput* feature = nullptr);

    void setupPointTriangleDistanceCache(const zvVector4f* triangle, PointTriangleDistanceCache& cache);

    /// Transposed edge planes and the plane of the triangle: for a point p relative to T0,
    /// planes[0] * p.x + planes[1] * p.y + planes[2] * p.z + planes[3] holds in lanes 0..2 the signed
    /// distances outside edges 0..2 and in lane 3 the height above the triangle plane.
    void calcTrianglePlaneEquations(const zvVector4f* triangle, const PointTriangleDistanceCache& cache,
                                    zvVector4f* planes, zvVector4f& normalOut);
} // namespace zvpCollideTriangleUtil
