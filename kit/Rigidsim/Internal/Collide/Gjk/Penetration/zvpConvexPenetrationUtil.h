#pragma once

// Penetration depth of two convex physics shapes whose cores overlap. The
// completion of the start simplex and the polytope expansion are the geometry
// solver's; this side maps the physics shapes onto them, keeps B's points in
// B's own space and answers from a direction search when every attempt fails.

#include <Geometry/Internal/Algorithms/Gsk/zvcdConvexPenetrationUtil.h>
#include <Rigidsim/Internal/Collide/Gjk/zvpGskOut.h>

class zvpConvexShape;
class zvContactPoint;

class zvpConvexPenetrationUtil
{
public:
    enum Status
    {
        STATUS_CONVERGED = 0,
        STATUS_BACKUP = 1,
        STATUS_LIMIT = 2,
        /// An attempt failed; the solve returns it after the last attempt.
        STATUS_FAILED = 3
    };
    enum
    {
        MAX_ATTEMPTS = 20
    };

    /// Supporting vertices of two zvpConvexShape objects: A's along the
    /// direction, B's along its opposite queried in B's own space.
    class ShapeInterface : public zvcdGskBase::ShapeInterface
    {
    public:
        void getSupportingVertices(const void* shapeA, const zvVector4f& direction, const void* shapeB, const zvTransformf* aTb,
                                   zvcdVertex& vertexA, zvcdVertex& vertexB, zvcdVertex& vertexBinA) const override;
    };

    /// Returns 0 (converged or touching), 1 (the backup answered) or 2 (a polytope limit
    /// ended the expansion). Rewrites the arrays with the final feature: entries 0..2 after
    /// a polytope result, entry 0 after the backup; B's points stay in B's space.
    static int solvePenetration(const zvpConvexShape* shapeA, const zvpConvexShape* shapeB, const zvTransformf& aTb,
                                zvReal tolerance, zvVector4f* verticesA, zvVector4f* verticesBinB, zvVector4f* simplex,
                                int numPairs, zvpGskOut& out);

    /// Sampled direction search for the least overlap of A minus B; writes the unit
    /// direction (the distance in w), the (negative) distance, A's point, and entry 0 of both arrays.
    static void backupPenetration(const zvpConvexShape* shapeA, const zvpConvexShape* shapeB, const zvTransformf& aTb,
                                  zvVector4f* verticesA, zvVector4f* verticesBinB, zvpGskOut& out);

    /// Result from triangle t: walks at most ten triangles towards the one whose
    /// projection holds the origin, then writes entries 0..2 and the output.
    static void computeResult(zvcdConvexPenetrationUtil& context, zvcdWingedEdge& hull, zvcdWingedEdge::Triangle* t,
                              zvpGskOut& out);

    /// Frees shape A from every B shape at once along one direction (the first two pairs whose
    /// cores overlap are used). Success writes one contact point per pair: position on A's
    /// surface in world space, the common world normal, and in w the depth less both radii.
    /// Failure (fewer than two overlapping pairs, numerical trouble) leaves the outputs untouched.
    static void calcPenetration(zvResult& result, const zvTransformf& transformA, const zvpConvexShape* shapeA,
                                const zvpConvexShape* const* shapesB, int numPairs, const zvTransformf& aTb,
                                zvContactPoint* const* contactPointsOut);

    /// Among all face pairs of two polytopes, the shortest common way out: unit direction in
    /// x, y, z, its length in w; the chosen faces are written (unchanged when none qualifies).
    static void findClosestPlanePair(const zvcdWingedEdge& first, const zvcdWingedEdge& second, zvVector4f& directionOut,
                                     const zvcdWingedEdge::Triangle*& triangleFirstOut, const zvcdWingedEdge::Triangle*& triangleSecondOut);

    /// The solve over a prepared context; statuses as above with 3 after the last attempt.
    static int calcPenetrationDepth(zvcdConvexPenetrationUtil& context, zvpGskOut& out);
};
