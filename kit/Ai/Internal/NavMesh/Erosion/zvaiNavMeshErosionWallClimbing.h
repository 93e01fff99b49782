#pragma once

// The cutter silhouettes of erosion on meshes that climb walls. Bands and
// corner fans are built in the plane of the face they start in and carried
// over the surface by unfolding them across edges (zvaiWallClimbingData), so
// a distance from an edge runs over the folds between floors and walls. Every
// face reached gets its own copy of the piece, in its own plane.
//
// Unfolding a disc past a cone vertex (an interior vertex whose angles sum to
// more than a full turn, such as the foot of a box on a climbable floor) leaves
// a gap behind the vertex; a fan of the remaining radius around the vertex
// fills it.

#include <Ai/Internal/NavMesh/Erosion/zvaiNavMeshErosionSilhouettes.h>
#include <Ai/Internal/NavMesh/Erosion/zvaiWallClimbingData.h>

class zvaiNavMeshErosionWallClimbing
{
public:
    typedef zvaiNavMeshErosionSilhouettes::Store Store;
    typedef zvaiNavMeshErosionSilhouettes::FanEntry FanEntry;

    /// Segments per radian of the fans around cone vertices: steps below pi/3.
    static constexpr zvReal kConeSegmentsPerRadian = 0.95492965f;

    /// Entry 0 is 0, entry k + 1 entry k plus face k's corner angle from the data.
    static void calcFanAnglesWallClimbing(const zvArray<FanEntry>& fan, zvaiWallClimbingData& data,
                                          zvArray<zvReal>& anglesOut);
    /// As calcFanAnglesWallClimbing, with the start angle placing the direction from the point through the
    /// corner vertex at pi/2. The fan must not be empty.
    static void calcFanAnglesFromPoint(const zvArray<FanEntry>& fan, const zvVector4f& point,
                                       zvaiWallClimbingData& data, zvArray<zvReal>& anglesOut);

    /// Runs the fan around a cone vertex that a flood passes, when the vertex is over a full turn and neither
    /// too near the flood's apex nor beyond its radius.
    struct ConeVertexContext
    {
        const zvaiNavMesh* m_navMesh;
        zvReal m_radius;
        zvaiWallClimbingData* m_data;
        Store* m_store;

        /// The candidate is the start vertex of the face's edge; point is the apex in the flood's start face,
        /// transform maps that face's plane into this face's.
        void onVertex(int face, int edge, const zvVector4f& point, const zvMatrix4f& transform) const;
    };

    /// A piece in its start face's plane, registered transformed for every face a flood reaches.
    struct TransformedSilhouette
    {
        Store* m_store;
        const zvArray<zvVector4f>* m_points;

        void addToFace(int face, const zvMatrix4f& transform) const;
    };

    /// The band along an edge, in its start face's plane: left start, edge vector and extrusion r x.
    struct SegmentPiece
    {
        Store* m_store;
        zvVector4f m_left;
        zvVector4f m_edge;
        zvVector4f m_extrusion;

        /// Registers the part of the band over [uMin, uMax], carried into the face, for the face.
        void addToFace(int face, zvReal uMin, zvReal uMax, const zvMatrix4f& toFace) const;
    };

    /// The band of width r inside a boundary or blocked edge, carried over every face it reaches.
    static void expandSegment(const zvaiNavMesh& mesh, int face, int edge, zvReal r, zvaiWallClimbingData& data,
                              Store& store);
    static void floodSegment(const zvaiNavMesh& mesh, const zvVector4f& left, const zvVector4f& right,
                             const zvVector4f& dir, zvReal r, int face, zvaiWallClimbingData& data,
                             const SegmentPiece& piece, const ConeVertexContext& cone);

    /// The fan at the start vertex of the edge when the walkable angle there exceeds pi, one piece per face
    /// around the corner.
    static void extrudeCorner(const zvaiNavMesh& mesh, int face, int edge, zvReal r, zvReal segmentsPerRadian,
                              zvaiWallClimbingData& data, Store& store);
    /// The fan of radius R around the start vertex of the edge, over the angles beyond a full turn, starting
    /// behind the vertex as seen from the apex. An open fan is reported and skipped.
    static void extrudeConeVertex(const zvaiNavMesh& mesh, int face, int edge, const zvVector4f& apex, zvReal R,
                                  zvReal segmentsPerRadian, zvaiWallClimbingData& data, Store& store);
    /// Face i's part of the fan (step, end point index k = m + 1, transform M from face 0 into face i's
    /// plane): the loop corner, points fw .. lw + 1. False when the face's angles miss the fan or the heap refuses the
    /// piece.
    static bool buildFaceWedgeSilhouette(const zvVector4f& startDir, const zvVector4f& endDir, zvReal r,
                                         const zvArray<FanEntry>& fan, const zvArray<zvReal>& angles, int i,
                                         zvReal step, int endPointIndex, const zvMatrix4f& transform,
                                         zvaiWallClimbingData& data, zvArray<zvVector4f>& pieceOut);
    /// Registers the piece for every face the disc of radius R around the edge's start vertex reaches from the
    /// face through the window (zero: no limit yet), unfolded into each face's plane.
    static void floodWedge(const zvaiNavMesh& mesh, int face, int edge, const zvVector4f& windowCw,
                           const zvVector4f& windowCcw, zvReal R, zvaiWallClimbingData& data,
                           const TransformedSilhouette& silhouette, const ConeVertexContext& cone);
};
