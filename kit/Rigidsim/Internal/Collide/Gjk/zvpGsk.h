#pragma once

// Physics GSK: closest features and separating plane of two convex shapes,
// searched on their cores (vertex hulls) in A's space and warm-started from
// the pair's cache. The radii are subtracted by the callers.

#include <Common/Base/Math/Collide/zvLineSegmentUtil.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Geometry/Internal/Algorithms/Gsk/zvcdVertex.h>
#include <Rigidsim/Internal/Collide/Gjk/zvpGskCache.h>
#include <Rigidsim/Internal/Collide/Gjk/zvpGskOut.h>

class zvpConvexShape;

enum zvpGskStatus
{
    ZVP_GSK_OK = 0,
    ZVP_GSK_PENETRATING = 4
};

class alignas(16) zvpGsk
{
public:
    enum ReduceDimensionResult
    {
        DIRECTION_FOUND = 0,
        /// The origin is enclosed, an edge pierces a triangle, or the dimension pair is invalid.
        ENCLOSED = 1
    };

    struct GetClosesetPointInput
    {
        const zvTransformf* m_aTb;
        const zvTransformf* m_transformA;
        const zvpConvexShape* m_shapeA;
        const zvpConvexShape* m_shapeB;
        /// Largest gap between the radius-grown surfaces that still gives a point.
        zvReal m_tolerance;
    };

    /// Loads dims, limits and vertices from the cache (flags cleared). An invalid cache is
    /// reported and rebuilt with zvpGskCache::init first.
    void init(const zvpConvexShape* shapeA, const zvpConvexShape* shapeB, const zvTransformf& aTb, zvpGskCache& cache);

    zvpGskStatus getClosestFeature(const zvpConvexShape* shapeA, const zvpConvexShape* shapeB, const zvTransformf& aTb,
                                   zvVector4f& planeOut);
    /// Fills the plane, the point on A's core and the distance of out.
    void getClosestPoint(const zvVector4f& plane, zvpGskOut& out) const;
    /// Ids of each side rotated so the highest comes first, cyclic order kept.
    void writeToCache(zvpGskCache& cache) const;

    /// ZV_FAILURE when the surfaces are at least input.m_tolerance apart (point untouched).
    /// The cache is rewritten whenever the features changed.
    static zvResult getClosestPointUsingCache(const GetClosesetPointInput& input, zvpGskCache& cache,
                                              zvVector4f& separatingNormalOut, zvVector4f& pointOut);

    /// Plane and point of a fixed feature pair (vertices in A's space); hint is the expected normal.
    static void calcFeaturePlane(const zvVector4f* verticesA, const zvVector4f* verticesBinA, int dimA, int dimB, const zvVector4f& hint,
                                 zvVector4f& pointOut, zvVector4f& planeOut);

    // Simplex reduction.
    ReduceDimensionResult reduceDimension();
    int checkPointTriangle(const zvVector4f& p, const zvVector4f& t0, const zvVector4f& t1, const zvVector4f& t2, bool store,
                           bool triangleIsA);
    int checkPointTetrahedron(const zvVector4f* t, const zvVector4f& p, zvReal sign) const;
    static int resolveTetrahedronFaces(const zvVector4f& p, const zvVector4f* t, zvReal* d);
    /// 0 direction found, 1 pierced, 2 reduced to edge-edge. edgeIsA: A holds the edge.
    int reduceEdgeTriangle(bool edgeIsA, bool edgeFlag, int side);
    void handlePenetration(const zvpConvexShape* shapeA, const zvpConvexShape* shapeB, const zvTransformf& aTb);
    void reduceAfterPenetration();

    int m_dimA;
    int m_dimB;
    int m_maxDimA;
    int m_maxDimB;
    int m_doNotHandlePenetration;
    int m_featureChange;
    zvcdVertex m_verticesA[4];
    zvcdVertex m_verticesBinA[4];
    zvcdVertex m_verticesBinB[4];
    zvVector4f m_closestDir;
    zvLineSegmentUtil::ClosestLineSegLineSegResult m_edgeEdgeResult;
    zvVector4f m_triangleAreas;
    int m_lastDimB;
    int m_lastSide;

private:
    void dropA(int k);
    void dropB(int k);
    void copyA(int dst, int src) { m_verticesA[dst] = m_verticesA[src]; }
    void copyB(int dst, int src)
    {
        m_verticesBinA[dst] = m_verticesBinA[src];
        m_verticesBinB[dst] = m_verticesBinB[src];
    }
    void swapSide(bool sideA, int i, int j);
    /// Keeps the pair (slot i, slot j) of the triangle side in slots 0, 1 by dropping the third.
    void dropFromSide(bool sideA, int k)
    {
        if (sideA)
            dropA(k);
        else
            dropB(k);
    }
    int edgeEdge(const zvVector4f& a0, const zvVector4f& a1, const zvVector4f& b0, const zvVector4f& b1);
    /// Reduction of a point against the triangle of the other side; returns true when a direction was found.
    bool reducePointTriangle(bool triangleIsA, bool& found);
};
