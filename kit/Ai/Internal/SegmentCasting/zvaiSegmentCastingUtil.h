#pragma once

// Where a moving segment meets one planar polygon. A cast translates the
// segment [leftStart, rightStart] by a displacement D and answers, along the
// segment's position u in [0, 1], the fraction v of D at which each point
// reaches the polygon (a line in u). A turned cast moves the left end from
// leftStart to leftEnd and the right end from rightStart to rightEnd over
// the bilinear patch between them and answers only the u that hit (slope 0,
// offset 0). Results go into an empty partition whose pieces carry intData.
//
// A polygon is an edge list (two points per edge) and its unit normal; the
// turned cast needs it convex and counter-clockwise seen from the normal.

#include <Ai/Internal/SegmentCasting/zvaiIntervalPartition.h>

#include <Common/Base/Math/Matrix/zvMatrix4f.h>
#include <Common/Base/Math/Vector/zvVector4f.h>

class zvGeometry;
class zvaiNavMesh;
class zvaiNavMeshInstance;
class zvaiEdgeGeometry;
class zvaiFaceEdges;

class zvaiSegmentCastingUtil
{
public:
    /// A translation (turned false: leftStart, rightStart, displacement) or a turn
    /// (leftStart, rightStart, leftEnd, rightEnd).
    struct Motion
    {
        Motion(const zvVector4f& leftStart, const zvVector4f& rightStart, const zvVector4f& displacement);
        Motion(const zvVector4f& leftStart, const zvVector4f& rightStart, const zvVector4f& leftEnd,
               const zvVector4f& rightEnd);

        zvVector4f m_points[4];
        bool m_turned;
    };

    // Kernels: true when the partition (empty on entry) received something.

    static bool castSegmentAgainstPolygon(const zvVector4f& leftStart, const zvVector4f& rightStart,
                                          const zvVector4f& displacement, const zvVector4f* edgePoints,
                                          int numEdgePoints, const zvVector4f& normal, int intData,
                                          zvaiIntervalPartition& partition);
    static bool castTurnedSegmentAgainstPolygon(const zvVector4f& leftStart, const zvVector4f& rightStart,
                                                const zvVector4f& leftEnd, const zvVector4f& rightEnd,
                                                const zvVector4f* edgePoints, int numEdgePoints,
                                                const zvVector4f& normal, int intData,
                                                zvaiIntervalPartition& partition);
    /// Either kernel, as the motion says.
    static bool castAgainstPolygon(const Motion& motion, const zvVector4f* edgePoints, int numEdgePoints,
                                   const zvVector4f& normal, int intData, zvaiIntervalPartition& partition);

    /// The u in [0, 1] where 0 <= v(u) <= 1 on the curve v(u) = -(b u + d) / (a u + c), coefficients (a, b, c, d).
    static bool appendRangeWithinPatch(const zvVector4f& curve, zvaiIntervalPartition& partition);
    /// The u where the edge plane (its patch coefficients) is positive along the curve; infinite ends
    /// are written as -+3.40282e38.
    static bool appendRangeInsideEdge(const zvVector4f& curve, const zvVector4f& edgePlane,
                                      zvaiIntervalPartition& partition);

    // Wrappers: the polygon from its source, then the kernel.

    static bool castSegmentAgainstGeometryTriangle(const zvVector4f& leftStart, const zvVector4f& rightStart,
                                                   const zvVector4f& displacement, const zvGeometry& geometry,
                                                   int triangleIndex, int intData, zvaiIntervalPartition& partition);
    static bool castTurnedSegmentAgainstGeometryTriangle(const zvVector4f& leftStart, const zvVector4f& rightStart,
                                                         const zvVector4f& leftEnd, const zvVector4f& rightEnd,
                                                         const zvGeometry& geometry, int triangleIndex, int intData,
                                                         zvaiIntervalPartition& partition);
    /// The single hit interval through intervalOut.
    static bool castSegmentAgainstTriangle(const zvVector4f& leftStart, const zvVector4f& rightStart,
                                           const zvVector4f& displacement, const zvVector4f& a, const zvVector4f& b,
                                           const zvVector4f& c, int intData,
                                           zvaiIntervalPartition::Interval& intervalOut);
    static bool castTurnedSegmentAgainstTriangle(const zvVector4f& leftStart, const zvVector4f& rightStart,
                                                 const zvVector4f& leftEnd, const zvVector4f& rightEnd,
                                                 const zvVector4f& a, const zvVector4f& b, const zvVector4f& c,
                                                 int intData, zvaiIntervalPartition& partition);
    /// The parallelogram A, B, B + E, A + E.
    static bool castSegmentAgainstExtrudedEdge(const zvVector4f& leftStart, const zvVector4f& rightStart,
                                               const zvVector4f& displacement, const zvVector4f& edgeStart,
                                               const zvVector4f& edgeEnd, const zvVector4f& extrusion, int intData,
                                               zvaiIntervalPartition& partition);
    static bool castTurnedSegmentAgainstExtrudedEdge(const zvVector4f& leftStart, const zvVector4f& rightStart,
                                                     const zvVector4f& leftEnd, const zvVector4f& rightEnd,
                                                     const zvVector4f& edgeStart, const zvVector4f& edgeEnd,
                                                     const zvVector4f& extrusion, int intData,
                                                     zvaiIntervalPartition& partition);
    static bool castSegmentAgainstNavMeshFace(const zvVector4f& leftStart, const zvVector4f& rightStart,
                                              const zvVector4f& displacement, const zvaiNavMesh& mesh, int faceIndex,
                                              int intData, zvaiIntervalPartition& partition);
    static bool castTurnedSegmentAgainstNavMeshFace(const zvVector4f& leftStart, const zvVector4f& rightStart,
                                                    const zvVector4f& leftEnd, const zvVector4f& rightEnd,
                                                    const zvaiNavMesh& mesh, int faceIndex, int intData,
                                                    zvaiIntervalPartition& partition);
    /// Stored vertex positions, no transform; hidden faces are never hit.
    static bool castSegmentAgainstNavMeshInstanceFace(const zvVector4f& leftStart, const zvVector4f& rightStart,
                                                      const zvVector4f& displacement,
                                                      const zvaiNavMeshInstance& instance, int faceIndex, int intData,
                                                      zvaiIntervalPartition& partition);
    static bool castTurnedSegmentAgainstNavMeshInstanceFace(const zvVector4f& leftStart, const zvVector4f& rightStart,
                                                            const zvVector4f& leftEnd, const zvVector4f& rightEnd,
                                                            const zvaiNavMeshInstance& instance, int faceIndex,
                                                            int intData, zvaiIntervalPartition& partition);
    static bool castSegmentAgainstEdgeGeometryFace(const zvVector4f& leftStart, const zvVector4f& rightStart,
                                                   const zvVector4f& displacement, const zvaiEdgeGeometry& geometry,
                                                   const zvaiFaceEdges& faceEdges, int faceIndex, int intData,
                                                   zvaiIntervalPartition& partition);
    static bool castTurnedSegmentAgainstEdgeGeometryFace(const zvVector4f& leftStart, const zvVector4f& rightStart,
                                                         const zvVector4f& leftEnd, const zvVector4f& rightEnd,
                                                         const zvaiEdgeGeometry& geometry,
                                                         const zvaiFaceEdges& faceEdges, int faceIndex, int intData,
                                                         zvaiIntervalPartition& partition);

    // Polygon sources shared by the wrappers.

    static bool castAgainstGeometryTriangle(const Motion& motion, const zvGeometry& geometry, int triangleIndex,
                                            int intData, zvaiIntervalPartition& partition);
    static bool castAgainstTriangle(const Motion& motion, const zvVector4f& a, const zvVector4f& b, const zvVector4f& c,
                                    int intData, zvaiIntervalPartition& partition);
    static bool castAgainstExtrudedEdge(const Motion& motion, const zvVector4f& edgeStart, const zvVector4f& edgeEnd,
                                        const zvVector4f& extrusion, int intData, zvaiIntervalPartition& partition);
    static bool castAgainstNavMeshFace(const Motion& motion, const zvaiNavMesh& mesh, int faceIndex, int intData,
                                       zvaiIntervalPartition& partition);
    static bool castAgainstNavMeshInstanceFace(const Motion& motion, const zvaiNavMeshInstance& instance, int faceIndex,
                                               int intData, zvaiIntervalPartition& partition);
    static bool castAgainstEdgeGeometryFace(const Motion& motion, const zvaiEdgeGeometry& geometry,
                                            const zvaiFaceEdges& faceEdges, int faceIndex, int intData,
                                            zvaiIntervalPartition& partition);

    /// Columns: X along end - start, Y = up x X made normal to up, up, and start (w 1); length in every component.
    static void calcSegmentFrame(const zvVector4f& start, const zvVector4f& end, const zvVector4f& up,
                                 zvMatrix4f& frameOut, zvSimdReal& lengthOut);
};
