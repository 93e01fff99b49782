#pragma once

// Corners of the convex region bounded by a plane set, found directly: plane
// triples are intersected and the region's edges walked from corner to corner.
// A plane (nx, ny, nz, d) holds the points with n . p + d = 0; the region is where
// n . p + d <= 0 for every plane (normals point out).

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Vector/zvVector4f.h>

class zvgpPlaneSetUtil
{
public:
    typedef zvArray<zvVector4f> PlaneSet;

    struct PlaneVertex
    {
        zvVector4f m_position;
        /// The planes meeting there; -1 while unset.
        zvInt32 m_planes[3];
    };

    struct PlaneEdge
    {
        /// The two planes whose line carries the edge.
        zvInt32 m_planes[2];
        const zvVector4f* m_start;
        /// w 0.
        zvVector4f m_direction;
    };

    static zvResult intersectThreePlanes(const PlaneSet& planes, int i, int j, int k, PlaneVertex& out);
    /// Clips the line of planes i and j (running along direction) by every other plane.
    static zvResult clipPlanePairLine(const zvVector4f& direction, const PlaneSet& planes, int i, int j,
                                      PlaneVertex& endA, PlaneVertex& endB);
    /// n_i x n_j, negated when it would leave plane k.
    static void edgeDirection(const PlaneSet& planes, int i, int j, int k, zvVector4f& out);
    /// The nearest corners reached from start along the line of planes i and j; false when none, or
    /// (with out emptied) when out cannot take a corner on every plane.
    static bool marchToNextVertices(const zvVector4f& direction, const PlaneSet& planes, int i, int j,
                                    zvVector4f& start, zvArray<PlaneVertex>& out);
    /// Appends the corners reachable from edge; each edge (plane pair) is walked once. Failure, with
    /// corners as they came, when a block is refused.
    static zvResult walkEdges(const PlaneEdge& edge, const PlaneSet& planes, zvArray<PlaneEdge>& visited,
                              zvArray<zvVector4f>& corners);
    /// Drops points within the squared tolerance of a kept one; points sorted ascending by x.
    static void removeNearDuplicates(float squaredTolerance, zvArray<zvVector4f>& points, int& countOut);
    static zvResult findStartEdge(const PlaneSet& planes, int& iOut, int& jOut, PlaneVertex& endB, PlaneVertex& endA);
};
