#pragma once

// Precomputes the per-triangle welding words of triangle meshes: for each
// edge, the sector of the angle under which the surface continues across it.
// A collection is welded against the triangles of placed tree shapes (usually
// a tree over the collection itself), where a neighbour may cover an edge only
// in part; single triangles are welded from their exact edge-sharing
// neighbours or from an explicit neighbour list.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Rigidsim/Collide/Shape/zvpShapeKey.h>
#include <Rigidsim/Collide/Util/Welding/zvpWeldingUtility.h>

class zvpShapeCollection;
class zvpBvTreeShape;

class zvpMeshWeldingUtility
{
public:
    /// Passed where open edges are welded; any non-zero value welds them.
    enum WindingConsistency
    {
        WINDING_IGNORE_CONSISTENCY = 0,
        WINDING_TEST_CONSISTENCY = 1
    };

    /// A tree shape placed in the space of the mesh being welded.
    struct NeighbourShape
    {
        zvTransformf m_transform;
        const zvpBvTreeShape* m_bvTreeShape;
    };

    /// A part of an edge, 0 at its first vertex and 1 at its second, covered by a neighbour at an angle.
    struct EdgeInterval
    {
        zvReal m_start;
        zvReal m_end;
        zvReal m_angle;
    };

    /// The covered parts of one edge while it is welded.
    class EdgeAngleAccumulator
    {
    public:
        /// An edge nothing covers counts as flat with weldOpenEdges, else as folded by pi.
        explicit EdgeAngleAccumulator(bool weldOpenEdges);
        /// Failure when the list cannot grow: the interval is lost and the edge's angle is unknown.
        zvResult addInterval(zvReal start, zvReal end, zvReal angle);
        /// Runs of angles within 0.001 merge; the smallest angle of a run covering 0.6 of the edge wins,
        /// 0 when none does and the default with no interval at all.
        zvReal getEdgeAngle();

        zvReal m_defaultAngle;
        zvArray<EdgeInterval> m_intervals;
    };

    /// Writes the words of every triangle of collection (placed by meshTransform) from the triangles of
    /// the neighbour shapes. Collections that are not triangle meshes are reported and fail. Out of memory is
    /// reported and fails, leaving the collection without welding (WELDING_TYPE_NONE) rather than with
    /// words worked out from part of the neighbours.
    static zvResult computeWeldingInfoWithShapes(const zvTransformf& meshTransform, zvpShapeCollection* collection,
                                                 zvpWeldingUtility::WeldingType weldingType,
                                                 const zvArray<NeighbourShape>& neighbourShapes, bool weldOpenEdges,
                                                 bool markInconsistentEdges);

    /// The common case: bvTree is built over collection itself.
    static zvResult computeWeldingInfo(zvpShapeCollection* collection, const zvpBvTreeShape* bvTree,
                                       zvpWeldingUtility::WeldingType weldingType, bool weldOpenEdges,
                                       bool markInconsistentEdges);

    /// The word of triangle key of bvTree's container from its exact edge-sharing neighbours; failure for a
    /// degenerate triangle (word 0) or, with checkWinding, an inconsistently wound neighbour.
    static zvResult calcWeldingInfoForTriangle(zvpShapeKey key, const zvpBvTreeShape* bvTree, bool checkWinding,
                                               zvUint16& weldingInfoOut);

    /// Whether every edge-sharing neighbour of triangle key is wound consistently with it.
    static bool checkTriangleWinding(zvpShapeKey key, const zvpBvTreeShape* bvTree);

    /// The word of triangle (three points) against numNeighbours triangles stored one after the other;
    /// the triangle itself must not be among them.
    static zvUint16 calcWeldingInfoFromNeighbours(const zvVector4f* triangle, const zvVector4f* neighbours,
                                                  int numNeighbours, zvUint8 weldOpenEdges, zvReal tolerance);
    /// The same word into wordOut; failure (wordOut 0) when the edges' interval lists cannot grow.
    static zvResult calcWeldingInfoFromNeighbours(const zvVector4f* triangle, const zvVector4f* neighbours,
                                                  int numNeighbours, zvUint8 weldOpenEdges, zvReal tolerance,
                                                  zvUint16& wordOut);

    /// What a neighbour gives the words of every triangle it neighbours, worked out once: whether it is
    /// degenerate, its normal and the five planes of its prism grown by the tolerance.
    struct NeighbourPrism
    {
        zvVector4f m_normal;
        zvVector4f m_planes[5];
        bool m_degenerate;
    };
    static void calcNeighbourPrism(const zvVector4f* neighbour, zvReal tolerance, NeighbourPrism& prismOut);

    /// calcWeldingInfoFromNeighbours one neighbour at a time, for meshes whose triangles each neighbour
    /// many others: begin with the triangle, add its neighbours' prisms in order, then take the word.
    /// The edges' interval lists keep their room from one triangle to the next.
    class TriangleWelder
    {
    public:
        TriangleWelder(zvUint8 weldOpenEdges, zvReal tolerance);
        void begin(const zvVector4f* triangle);
        /// Failure when an edge's interval list cannot grow: the word is then unknown.
        zvResult add(const NeighbourPrism& prism);
        /// 0 without neighbours or for a degenerate triangle.
        zvUint16 getWord();

    private:
        EdgeAngleAccumulator m_edges[3];
        zvVector4f m_corners[3];
        /// Each edge's unit direction, and the unit vector across it in the triangle's plane.
        zvVector4f m_directions[3];
        zvVector4f m_across[3];
        zvVector4f m_normal;
        zvReal m_tolerance;
        int m_numNeighbours;
        bool m_degenerate;
    };

    static void setEdgeCode(zvUint16& word, int edge, int code);
    static ZV_FORCE_INLINE int getEdgeCode(zvUint16 word, int edge) { return (word >> (5 * edge)) & 31; }

    /// unit((p1 - p0) x (p2 - p1)); zero for a triangle without area.
    static void calcTriangleNormal(const zvVector4f& p0, const zvVector4f& p1, const zvVector4f& p2,
                                   zvVector4f& normalOut);
    /// The fold across an edge of direction edgeDir from a triangle of normal n to a neighbour of normal m,
    /// in [-pi, pi]: positive for a convex fold.
    static zvReal calcEdgeAngle(const zvVector4f& n, const zvVector4f& edgeDir, const zvVector4f& m);
};
