#pragma once

// The cutter silhouettes erosion lays along a mesh's boundary: a band of the
// radius's width inside every boundary or blocked edge, and a fan of thin
// wedges filling the gap the two bands leave where the walkable surface turns
// by more than a straight angle around a corner. Each silhouette is stored once
// and registered for every face it may overlap, found by a flood from the face
// it starts in.
//
// Everything works in flattened coordinates: each coordinate in which the up
// vector is non-zero is set to 0, so up must lie along a coordinate axis.

#include <Ai/Internal/NavMesh/zvaiNavMeshErosionSilhouetteStore.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>

#include <unordered_map>
#include <utility>

class zvaiNavMeshErosionSilhouettes
{
public:
    typedef zvaiNavMeshErosion::Util::SilhouetteStore Store;

    /// One face around a corner vertex: its edge leaving the vertex and its edge arriving there.
    struct FanEntry
    {
        zvInt32 m_faceIndex;
        zvInt32 m_rightEdgeIndex;
        zvInt32 m_leftEdgeIndex;
    };

    /// Segments per radian for a polygon around a circle of the radius whose vertices lie at most error
    /// outside it. NaN when the ratio is not a number (reported).
    static zvReal segmentsPerRadian(zvReal radius, zvReal error);

    /// The faces around the start vertex of the face's edge, counter-clockwise, up to the first boundary or
    /// blocked edge or one full turn.
    static void gatherCornerFan(const zvaiNavMesh& mesh, int face, int edge, zvArray<FanEntry>& fanOut);
    /// Entry 0 is 0, entry k + 1 entry k plus face k's flattened corner angle. Empty when the heap refuses.
    static void calcFanAngles(const zvaiNavMesh& mesh, const zvVector4f& up, const zvArray<FanEntry>& fan,
                              zvArray<zvReal>& anglesOut);
    /// Sizes the angles to one more than the fan with entry 0 set to 0; false, and empty, when the heap refuses.
    static bool sizeFanAngles(const zvArray<FanEntry>& fan, zvArray<zvReal>& anglesOut);

    /// Each coordinate in which up is non-zero set to 0.
    static zvVector4f flatten(const zvVector4f& p, const zvVector4f& up);
    /// Flattened start and end of the edge, and its unit inward normal up x dir (zero when degenerate).
    static void getFlattenedEdgeWithNormal(const zvaiNavMesh& mesh, int edge, const zvVector4f& up,
                                           zvVector4f& startOut, zvVector4f& endOut, zvVector4f& normalOut);
    /// The corner angle between the leaving and the arriving edge of one face, in [-pi/2, 3pi/2).
    static zvReal calcFlattenedCornerAngle(const zvaiNavMesh& mesh, int leavingEdge, int arrivingEdge,
                                           const zvVector4f& up);

    // Segment expansion.

    /// The parts of a band's edge, in its u coordinate, each face was entered with: a face entered again
    /// is processed again only for an interval no earlier entry covers.
    class SegmentVisits
    {
    public:
        SegmentVisits() : m_ranges(16) {}
        /// False when an earlier interval of the face covers [tMin, tMax]; otherwise records it.
        bool visit(int face, zvReal tMin, zvReal tMax);

    private:
        std::unordered_multimap<int, std::pair<zvReal, zvReal>> m_ranges;
    };

    /// The band of width r inside a boundary or blocked edge, registered for every face it reaches.
    static void expandSegment(const zvaiNavMesh& mesh, int face, int edge, zvReal r, const zvVector4f& up,
                              Store& store);
    /// The closed loop L, Rs, Rs + r x, L + r x, L.
    static void buildSegmentRectangle(const zvVector4f& left, const zvVector4f& right, const zvVector4f& dir, zvReal r,
                                      zvArray<zvVector4f>& pointsOut);
    /// Registers the silhouette for every face the band over [left, right] reaches from the face.
    static void floodSegment(const zvaiNavMesh& mesh, const zvVector4f& left, const zvVector4f& right,
                             const zvVector4f& dir, zvReal r, const zvVector4f& up, int face, Store& store,
                             int silhouette);

    // Corner extrusion.

    /// The wedge fan at the start vertex of the edge when the walkable angle there exceeds pi.
    static void extrudeCorner(const zvaiNavMesh& mesh, int face, int edge, zvReal r, const zvVector4f& up,
                              zvReal segmentsPerRadian, Store& store);
    /// m + 1 wedges (c, point j, point j + 1, c) over the excess fanAngle - pi, their m + 2 boundary
    /// angles (pi/2 at startDir) and the outer radius of the arc points.
    static void buildWedgeSilhouettes(const zvVector4f& corner, const zvVector4f& startDir, const zvVector4f& endDir,
                                      zvReal fanAngle, zvReal r, const zvVector4f& up, zvReal segmentsPerRadian,
                                      zvArray<zvArray<zvVector4f>>& wedgesOut, zvArray<zvReal>& anglesOut,
                                      zvReal& outerRadiusOut);
    /// Registers the silhouette for every face the disc of radius R around the edge's start vertex reaches
    /// from the face through the window (clockwise and counter-clockwise ends; zero: no limit yet).
    static void floodWedge(const zvaiNavMesh& mesh, int face, int edge, const zvVector4f& windowCw,
                           const zvVector4f& windowCcw, zvReal R, const zvVector4f& up, Store& store, int silhouette);
    /// The intersection of the angular ranges [cw, ccw] and [windowCw, windowCcw] about axis; false when
    /// they do not overlap.
    static bool updateWindow(const zvVector4f& cw, const zvVector4f& ccw, const zvVector4f& axis,
                             zvVector4f& windowCwInOut, zvVector4f& windowCcwInOut);
};
