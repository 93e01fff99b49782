#pragma once

// Penetration depth of two overlapping convex shapes: completes the GSK's
// simplex to a tetrahedron inside A - B, then expands a winged-edge polytope
// towards the face nearest the origin. Restarts on numerical trouble; after
// the last attempt a direction-sampling search answers.

#include <Geometry/Internal/Algorithms/Gsk/zvcdGsk.h>
#include <Geometry/Internal/Types/zvcdWingedEdge.h>

class zvcdConvexPenetrationUtil
{
public:
    enum Result
    {
        RESULT_CONVERGED = 1,
        RESULT_BACKUP = 2,
        RESULT_LIMIT = 3,
        /// An attempt failed; never returned by the solver entry.
        RESULT_FAILED = 7
    };
    enum
    {
        MAX_ATTEMPTS = 20
    };

    /// The first three fields of zvcdWingedEdge::Vertex.
    struct SupportVertex
    {
        zvVector4f m_position;
        zvVector4f m_pointA;
        zvVector4f m_pointB;
    };

    zvcdConvexPenetrationUtil(const zvcdGskBase::ShapeInterface* shapeInterface, const void* shapeA, const void* shapeB,
                              const zvTransformf& transform, zvReal tolerance, zvVector4f* supportA, zvVector4f* supportB,
                              zvVector4f* simplex, int simplexSize);

    /// A vertex of A minus B extreme along d (any length); B point in A's space with B's id in w.
    void getSupportingVertex(const zvVector4f& d, SupportVertex& out) const;
    /// The better of the searches along d and -d from reference point r (ties take -d).
    void searchBothDirections(const zvVector4f& d, const zvVector4f& r, SupportVertex& out, zvSimdReal& distance) const;
    void pushSimplexVertex(int currentSimplexSize, const SupportVertex& v);

    /// Success with a tetrahedron of non-zero volume; failure with status 1 (touching, output
    /// written) or 7 (cannot complete).
    zvResult completeSimplex(zvcdGsk::GetClosestPointOutput& output, int& status);

    /// 1 or 3 with the output written, or 7 after the last failed attempt.
    int calcPenetrationDepth(zvcdGsk::GetClosestPointOutput& output);
    /// One expansion step of the polytope towards vertex.
    int expandHull(zvcdWingedEdge& hull, zvcdWingedEdge::Triangle* t, zvcdWingedEdge::Vertex* vertex);
    void computeResult(zvcdWingedEdge& hull, zvcdWingedEdge::Triangle* t, zvcdGsk::GetClosestPointOutput& output);
    /// Direction sampling; writes the output and entry 0 of both arrays.
    void backupPenetration(zvcdGsk::GetClosestPointOutput& output);
    /// Barycentric coordinates of the origin's projection into the triangle (all 0 when degenerate).
    static zvVector4f calcBarycentricOfOrigin(const zvVector4f& v0, const zvVector4f& v1, const zvVector4f& v2);

    zvTransformf m_transform;
    zvVector4f m_tolerance;
    const zvcdGskBase::ShapeInterface* m_shapeInterface;
    zvVector4f m_toleranceSquared;
    const void* m_shapeA;
    const void* m_shapeB;
    int m_numRetries;
    zvVector4f* m_supportA;
    zvVector4f* m_supportB;
    zvVector4f* m_simplex;
    int m_simplexSize;

private:
    void writeTouching(zvcdGsk::GetClosestPointOutput& output, zvSimdReal distance, const zvVector4f& normal, const zvVector4f& point) const;
    void segmentPerpendicular(const zvVector4f& e, zvVector4f& p) const;
};
