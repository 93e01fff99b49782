#pragma once

// The last answer of the penetration solve: the direction of least overlap (or
// largest gap) of two convex shapes sampled from their support mappings alone,
// the six axes first, then ten passes of four candidates around the best so far
// with a step shrinking by 0.495 each pass. 46 direction evaluations, no memory.

#include <Geometry/Internal/Algorithms/Gsk/zvcdVertex.h>
#include <Rigidsim/Internal/Collide/Gjk/zvpGskOut.h>

class zvpConvexShape;

class zvpSeparatingDirectionSearch
{
public:
    /// The best direction so far, in A's space.
    struct Candidate
    {
        /// A's support point against the direction, its vertex id in w.
        zvcdVertex m_vertexA;
        /// B's support point along the direction in B's own space, its vertex id in w.
        zvcdVertex m_vertexBinB;
        /// Unit direction with the separation (A - B) . d along it in w.
        zvVector4f m_directionAndSeparation;
    };

    /// Tries direction d (A's space): the record takes it only when its separation is strictly greater.
    static void evaluateSeparatingDirection(const zvpConvexShape* shapeA, const zvpConvexShape* shapeB,
                                            const zvTransformf& aTb, const zvVector4f& d, Candidate& record);

    /// Writes the best direction with the separation in w, A's support point and the separation
    /// to out, and both support vertices (B's in B's space) to the two vectors.
    static void searchSeparatingDirection(const zvpConvexShape* shapeA, const zvpConvexShape* shapeB,
                                          const zvTransformf& aTb, zvVector4f& vertexA, zvVector4f& vertexBinB,
                                          zvpGskOut& out);
};
