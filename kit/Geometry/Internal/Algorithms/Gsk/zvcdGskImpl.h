#pragma once

// Iteration state of the geometry-side GSK and its templates over the shape
// interface type, so that the support query and the reduction expand inline.

#include <Geometry/Internal/Algorithms/Gsk/zvcdGsk.h>

/// Plain record, uninitialised on construction; dimA and dimB live in the caller.
struct zvcdGskImpl
{
    enum ReduceDimensionResult
    {
        REDUCE_DIMENSION_OK = 0,
        REDUCE_DIMENSION_PENETRATION = 1
    };

    zvVector4f m_triangleAreas;
    int m_lastDimB;
    zvcdVertex m_verticesA[4];
    zvcdVertex m_verticesBinA[4];
    /// Current search direction of the ray cast.
    zvVector4f m_searchDirection;
    /// Closest point on A's edge of the segment-segment case.
    zvVector4f m_pointOnA;

    // Closest points (templates in zvcdGskImpl.inl)
    template <typename SHAPE_INTERFACE>
    int getClosestPointUsingCache(const SHAPE_INTERFACE& shapeInterface, const void* shapeA, const void* shapeB,
                                  const zvcdGsk::GetClosestPointInput& input, zvcdGsk::Cache& cache,
                                  zvcdGsk::GetClosestPointOutput& output);
    template <typename SHAPE_INTERFACE>
    int getClosestPoint(const SHAPE_INTERFACE& shapeInterface, const void* shapeA, const void* shapeB,
                        const zvcdGsk::GetClosestPointInput& input, const zvcdVertex* verticesBinB, int& dimA, int& dimB,
                        zvcdGsk::GetClosestPointOutput& output);
    /// Writes the ids of the final simplex and the info byte.
    void writeCache(int dimA, int dimB, int status, zvcdGsk::Cache& cache) const;

    // Ray cast
    template <typename SHAPE_INTERFACE>
    bool rayCast(const SHAPE_INTERFACE& shapeInterface, const void* shapeA, const void* shapeB, const zvcdGsk::RayCastInput& input,
                 const zvcdGsk::Cache& cache, zvVector4f& fractionInOut, zvVector4f& normalOut);

    // Simplex reduction
    int reduceDimension(int& dimA, int& dimB, zvVector4f& p, bool baseTest);
    int checkPointTriangle(const zvVector4f& q, zvcdVertex* t, bool oriented, zvVector4f& p);
    int checkPointTetrahedron(const zvVector4f& q, const zvcdVertex* t, zvSimdReal sign, bool baseTest) const;
    int reducePointSegment(const zvVector4f& q, zvcdVertex* s, bool segmentIsB, int segmentDim, zvVector4f& p) const;
    int reduceSegmentTriangle(zvcdVertex* e, zvcdVertex* t, bool newTriangle, zvVector4f& p);

    // Penetration depth: statuses 1 to 3; updates dims, the simplex, output and supportOut.
    int solvePenetration(const zvcdGskBase::ShapeInterface& shapeInterface, const void* shapeA, const void* shapeB,
                         const zvcdGsk::GetClosestPointInput& input, int* dimA, int* dimB, zvcdGsk::GetClosestPointOutput& output,
                         zvVector4f* supportOut);
};
static_assert(sizeof(zvcdGskImpl) == 192);

#include <Geometry/Internal/Algorithms/Gsk/zvcdGskImpl.inl>
