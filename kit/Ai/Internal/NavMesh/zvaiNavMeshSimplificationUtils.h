#pragma once

// The simplification's names for its settings records, which the path-finding
// library defines because the generation settings embed them.

#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshSimplificationSettings.h>
#include <Common/Base/Algorithm/Sort/zvRadixSort.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/PointerMultiMap/zvMultiMap.h>
#include <Common/Base/Math/Vector/zvVector2f.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Internal/GeometryProcessing/Triangulator/zvgpTriangulatorBase.h>

class zvaiNavMesh;
class zvaiNavMeshGenerationSettings;
class zvaiEdgeGeometryRaycaster;
class zvBitField;
class zvaiNavMeshGenerationProgressCallback;
struct zvaiSimplificationTimers;
struct zvaiPartitionTimers;
struct zvaiSimplifySegmentsTimers;
struct zvaiSimplifySegmentsConvexTimers;
class zvcdDynamicAabbTree;
struct zvContainerHeapAllocator;
template <typename ALLOCATOR, typename VERTEX_BASE, typename TRIANGLE_BASE, typename EDGE_DATA, typename POLICY,
          int RESERVED0, int G, int D, int RESERVED1>
class zvgpTriangulatorType;

/// The simplification's triangulator: 23-bit domain, a tag list on every half-edge.
typedef zvgpTriangulatorType<zvContainerHeapAllocator, zvgpTriangulatorBase::VertexBase,
                             zvgpTriangulatorBase::TriangleBase, zvgpTriangulatorBase::DefaultEdgeData,
                             zvgpTriangulatorBase::DenseEdgeDataPolicy, -1, 4, 23, 0>
    zvaiPartitionTriangulator;

class zvaiNavMeshSimplificationUtils
{
public:
    typedef zvaiNavMeshSimplificationSettings Settings;
    typedef zvaiNavMeshSimplificationExtraVertexSettings ExtraVertexSettings;

    /// A chain of input edges along one partition's border with the same neighbour all the way.
    /// Every border between two partitions is traced from both sides, so such a segment has a twin
    /// running the other way; mesh-boundary segments have none.
    struct Segment
    {
        /// First face data word of the first face of the segment's partition.
        int m_material = 0;
        /// -1 when the main settings apply, else the index of the override that does.
        int m_settingsIndex = -1;
        int m_partition = -1;
        /// -1 on the mesh boundary.
        int m_oppositePartition = -1;
        /// Input-mesh edges, in the winding order of the partition's faces.
        zvArray<int> m_boundary;
        /// Output vertex indices: each edge's start, then the last edge's end; empty until the
        /// segments get vertices.
        zvArray<int> m_indices;

        Segment() = default;
        Segment(const Segment&) = default;
        Segment& operator=(const Segment&) = default;
        /// The arrays' own copies may fail for want of memory; a move, as when the segment array
        /// grows or is sorted, hands the storage over instead and cannot lose a segment's edges.
        Segment(Segment&& other) noexcept { *this = static_cast<Segment&&>(other); }
        Segment& operator=(Segment&& other) noexcept
        {
            m_material = other.m_material;
            m_settingsIndex = other.m_settingsIndex;
            m_partition = other.m_partition;
            m_oppositePartition = other.m_oppositePartition;
            m_boundary.swap(other.m_boundary);
            m_indices.swap(other.m_indices);
            return *this;
        }

        bool isOK() const { return m_indices.isEmpty() || m_indices.getSize() == m_boundary.getSize() + 1; }
        /// A loop: its first and last vertex indices are equal.
        bool isClosed() const { return m_indices.getSize() > 0 && m_indices[0] == m_indices.back(); }
    };

    // Steps 12 to 15: clean-up, boundary edge filter, partitioning and border tracing, with the
    // bookkeeping that keeps the mesh and the segments consistent. Every zvResult is ZV_FAILURE
    // when memory runs out or when the mesh's indices point outside its arrays.

    /// Least-squares plane through added points.
    class PlaneFitter;
    /// Grows one partition face by face (zvaiNavMeshSimplificationPartitioner.h).
    class Partitioner;

    /// Merges the vertices at the two ends of opposite edges where the merge moves none beyond the
    /// shared (interior) or boundary vertex limits of the settings that apply.
    static zvResult mergeSharedVerticesSelectively(const zvaiNavMeshGenerationSettings& settings, zvaiNavMesh& mesh);
    /// Needs 16 bytes of scratch per edge; the mesh is unchanged.
    static zvResult sortEdgesByVertexPair(const zvaiNavMesh& mesh);
    /// Makes an edge degenerate where its opposite is, and the opposite where the edge is.
    static void matchDegenerateTwins(zvaiNavMesh& mesh);
    /// Drops zero-length edges and the faces left with fewer than 3 edges; a 2-edge face's two
    /// neighbours become opposites.
    static zvResult removeDegenerateEdges(zvaiNavMesh& mesh);
    /// True when merged stays within the horizontal and vertical limits of both v1 and v2 (each
    /// judged with the boundary limits when it is a boundary vertex). upAxis 0 to 2.
    static bool isVertexMergeWithinTolerance(int upAxis, const Settings& settings, const zvVector4f& v1,
                                             const zvVector4f& v2, const zvVector4f& merged, bool v1IsBoundary,
                                             bool v2IsBoundary);
    /// Groups the vertices that opposite edges say are one: the count per group and the vertices
    /// group by group, ascending within a group.
    static zvResult groupVerticesByOppositeEdges(const zvaiNavMesh& mesh, zvArray<int>& elementsPerGroupOut,
                                                 zvArray<int>& verticesByGroupOut);
    /// Moves each such group to its average and renames it to its smallest index.
    static zvResult weldVerticesByOppositeEdges(zvaiNavMesh& mesh);
    /// Reports segments whose twins or edge totals do not match the mesh; changes nothing.
    static zvResult validateSegments(const zvaiNavMesh& mesh, const zvArrayBase<Segment>& segments,
                                     const zvArrayBase<int>& facesPerPartition, const zvArrayBase<int>& partitionFaces,
                                     const zvArrayBase<int>& removableEdges);
    /// Fills every segment's m_indices, appending each input vertex to verticesOut the first time
    /// a segment reaches it; inputToOutput maps input to output vertex indices (-1: not output yet;
    /// entries are added up to the input vertex count, earlier ones kept).
    static zvResult assignSegmentVertices(const zvaiNavMesh& mesh, zvArrayBase<Segment>& segments,
                                          zvArray<zvVector4f>& verticesOut, zvArray<int>& inputToOutput);
    /// Sets the bit of every vertex where a border between two partitions meets a third one.
    static zvResult findUnremovableVertices(const zvaiNavMesh& mesh, const zvArrayBase<int>& facesPerPartition,
                                            const zvArrayBase<int>& partitionFaces,
                                            const zvArrayBase<Segment>& segments, zvBitField& unremovableVerticesOut);
    /// Fills m_material and m_settingsIndex (the smaller volume-less override of the two sides' materials).
    static zvResult assignSegmentMaterialsAndSettings(const zvaiNavMeshGenerationSettings& settings,
                                                      const zvaiNavMesh& mesh,
                                                      const zvArrayBase<int>& facesPerPartition,
                                                      const zvArrayBase<int>& partitionFaces,
                                                      zvArrayBase<Segment>& segments);
    /// True when b runs back along exactly a's edges with the partitions swapped.
    static bool areTwinSegments(const zvArrayBase<zvVector4f>& vertices, const Segment& a, const Segment& b,
                                const zvaiNavMesh& mesh, zvResult& resultOut);
    /// Room for n segments; on failure every segment is destroyed and the array left empty.
    static zvResult reserveSegments(zvArray<Segment>& segments, int n);

    /// Cuts the faces into connected partitions of one face data value each that the growth test
    /// accepts. Removable edge groups (edgesPerGroup sizes, removableEdges their edges) survive only
    /// when one partition holds all their faces; on success both hold the survivors.
    static zvResult partitionNavMesh(const zvaiNavMesh& mesh, const zvaiNavMesh& referenceMesh,
                                     const zvaiNavMeshGenerationSettings& settings, zvaiPartitionTimers& timers,
                                     zvArray<int>& facesPerPartitionOut, zvArray<int>& partitionFacesOut,
                                     zvArray<int>& edgesPerGroupInOut, zvArray<int>& removableEdgesInOut);
    /// Grows each partition along the six signed axes and keeps the largest; partitionAxesOut gets
    /// its axis (0 -X, 1 +X, 2 -Y, 3 +Y, 4 -Z, 5 +Z). A face whose normal is not finite is a
    /// partition of its own, with axis 5.
    static zvResult partitionNavMeshPerAxis(const zvaiNavMesh& mesh, const zvaiNavMesh& referenceMesh,
                                            const zvaiNavMeshGenerationSettings& settings, zvaiPartitionTimers& timers,
                                            zvArray<int>& facesPerPartitionOut, zvArray<int>& partitionAxesOut,
                                            zvArray<int>& partitionFacesOut);
    /// Finds the small boundary edge groups that the cutting geometry does not explain. For each,
    /// appends its size and edges when both arrays are given, and sets its edges' bits when the bit
    /// field (at least one bit per edge) is given. ZV_FAILURE when memory runs out.
    static zvResult filterBoundaryEdges(const zvaiNavMeshGenerationSettings& settings, const zvaiNavMesh& mesh,
                                        const zvaiEdgeGeometryRaycaster* raycaster, zvArray<int>* groupSizesOut,
                                        zvArray<int>* removableEdgeIndicesOut, zvBitField* removableEdgesOut);
    /// Traces the partition borders into segments sorted by (partition, opposite, edge count);
    /// removable edges are never traced. ZV_FAILURE also when a border walk does not close within
    /// the edge count (inconsistent twins).
    static zvResult traceSegments(const zvaiNavMesh& mesh, const zvArrayBase<int>& facesPerPartition,
                                  const zvArrayBase<int>& partitionFaces, zvArray<Segment>& segmentsOut,
                                  const zvArrayBase<int>& removableEdges);
    /// True when every face's edge range, every edge's vertices and every opposite index lie inside
    /// the mesh's arrays; the stages refuse other meshes.
    static bool areMeshIndicesInRange(const zvaiNavMesh& mesh);

    /// Writes the simplified mesh into meshOut: 2 (SIMPLIFICATION_OK) when done, 1 (FAILED) when
    /// memory ran out or meshOut is mesh (then nothing is touched), 0 (CANCELLED) when the callback
    /// stopped it. mesh is working storage: after step 17 it has no faces, edges or vertices left.
    static int simplifyNavMesh(const zvaiNavMeshGenerationSettings& settings, zvaiNavMesh& mesh, zvaiNavMesh& meshOut,
                               zvaiSimplificationTimers& timers, const zvaiEdgeGeometryRaycaster* raycaster,
                               zvaiNavMeshGenerationProgressCallback* callback);

    /// Merges the vertices of opposite edges that sit at nearly the same place where that moves
    /// none too far. ZV_FAILURE when memory runs out.
    static zvResult selectiveMergeShared(const zvaiNavMeshGenerationSettings& settings, zvaiNavMesh& mesh);
    /// Sets, in removableEdgesOut (one bit per edge of mesh), the boundary edges simplification
    /// would remove. ZV_FAILURE when memory runs out.
    static zvResult filterBoundaryEdges(const zvaiNavMeshGenerationSettings& settings, const zvaiNavMesh& mesh,
                                        const zvaiEdgeGeometryRaycaster* raycaster, zvArray<int>* groupSizesOut,
                                        zvArray<int>* removableEdgeIndicesOut, zvBitField& removableEdgesOut);

    // Face merging: removes shared edges while the merged face stays convex, nearly planar, within
    // the edge limit and within one material (and, with a partition array, one partition).

    /// Merges faces across edges until no edge can go; faces replaced by merges are removed at the
    /// end. heightLimit may be null (the settings' m_maxPartitionHeightError then applies);
    /// facePartitions, one partition per face, may be null and is kept in step. ZV_FAILURE when
    /// memory runs out.
    static zvResult hertelMehlhorn(const zvaiNavMeshGenerationSettings& settings, zvaiNavMesh& mesh,
                                   const zvReal* heightLimit, zvArray<int>* facePartitions);
    /// Material -> index of the last volume-less override with that material (few entries).
    struct MaterialOverride
    {
        int m_material;
        int m_overrideIndex;
    };
    typedef zvArray<MaterialOverride> MaterialOverrideMap;
    /// True when the faces on both sides of edge may become one face.
    static bool canMergeAcrossEdge(const MaterialOverrideMap& materialToOverride, int edgeIndex,
                                   const zvaiNavMeshGenerationSettings& settings, const zvaiNavMesh& mesh,
                                   const zvReal* heightLimit, const zvArray<int>* facePartitions, zvResult& resultOut);
    /// Appends the union of the two faces of edge (its material and partition are the first
    /// face's) and lists both faces in removedFaces; the faces themselves stay until removed.
    static void mergeAcrossEdge(zvResult& resultOut, int edgeIndex, zvaiNavMesh& mesh, zvArray<int>& removedFaces,
                                zvArray<int>* facePartitions);
    /// True when the points lie within limit of their fitted plane, measured along its normal.
    static bool isWithinHeightLimit(const zvArrayBase<zvVector4f>& points, zvReal limit);
    /// 2-D coordinates of the points in the plane of the unit normal (rotated onto +Z).
    static void projectToPlane2d(const zvVector4f& normal, const zvArrayBase<zvVector4f>& verticesIn,
                                 zvArrayBase<zvVector2f>& verticesOut);

    // Extra vertices: points along borders (user vertices near a border edge, evenly spaced
    // splits of long edges) and their mirrored insertion into twin partition borders.

    /// The polyline start .. end (w: parameter 0 .. 1) with the free user vertices within
    /// m_userVertexOnBoundaryTolerance of its interior (their used bits get set) and, when the
    /// settings split this kind of border (boundary: the mesh's own border), evenly spaced points
    /// so that no piece is longer than the split length. ZV_FAILURE when memory runs out.
    static zvResult generateSegmentPoints(const zvVector4f& start, const zvVector4f& end,
                                          const ExtraVertexSettings& settings, bool boundary,
                                          const zvArrayBase<zvVector4f>& userVertices, zvBitField& usedUserVertices,
                                          zvArray<zvVector4f>& pointsOut);
    /// Circumcentre of the triangle; its centroid when the triangle is degenerate.
    static zvVector4f calcCircumcentre(const zvVector4f& p0, const zvVector4f& p1, const zvVector4f& p2);
    /// Splits the long edges of every twin pair of partition-border segments at the same points on
    /// both sides; every new piece gets a new edge id from the input edge count upwards, recorded in
    /// oppositeEdges in pairs naming each other. Pairs whose vertex counts differ are reported and
    /// skipped. ZV_FAILURE when memory runs out.
    static zvResult addPartitionBorderVertices(const zvaiNavMeshGenerationSettings& settings,
                                               zvArray<zvVector4f>& vertices, zvArray<Segment>& segments,
                                               const zvArrayBase<int>& twins, const zvaiNavMesh& mesh,
                                               zvBitField& usedUserVertices, zvArray<int>& oppositeEdges);

    // Partition triangulation: each partition's border is inserted into a constrained triangulation
    // of its projection and the triangles inside become three-edged faces of the output mesh.

    /// Handed to every border-edge insertion: a vertex made where the edge crosses another border
    /// takes the output index of the nearest of the four end points.
    struct PartitionEdgeInserter
    {
        zvgpTriangulatorBase::VertexBase m_start;
        zvgpTriangulatorBase::VertexBase m_end;
        zvaiPartitionTriangulator* m_triangulator;

        void notifyNewVertex(const zvgpTriangulatorBase::VertexBase* a, const zvgpTriangulatorBase::VertexBase* b,
                             zvgpTriangulatorBase::VertexBase* created) const;
        template <typename VERTEX> void onEdgeSplit(VERTEX* a, VERTEX* b, zvReal, zvReal, VERTEX* created)
        {
            notifyNewVertex(a, b, created);
        }
    };
    /// Triangulates every partition (partitionAxes gives each one's signed axis in wall-climbing
    /// mode) and appends the triangles to meshOut with invalid links, EDGE_ORIGINAL and, in the first
    /// edge data word, the border's input edge (-1 on the mesh boundary, -2 inside); each new face's
    /// partition goes to facePartitionsOut. ZV_FAILURE when memory runs out (the output is partial).
    static zvResult triangulatePartitions(const zvaiNavMeshGenerationSettings& settings, bool wallClimbing,
                                          const zvaiNavMesh& mesh, zvaiNavMesh& meshOut,
                                          const zvArrayBase<Segment>& segments, const zvArrayBase<int>& partitionFaces,
                                          const zvArrayBase<int>& facesPerPartition,
                                          const zvArrayBase<int>& partitionAxes, zvArray<int>& facePartitionsOut,
                                          const zvBitField& boundaryEdges, zvBitField& usedUserVertices,
                                          const zvArrayBase<int>& inputFaceData);
    /// One partition: three output vertex indices and three edge tags per inside triangle. The
    /// shared triangulator serves when every point lies in globalDomainAabb; otherwise a local
    /// domain is used (said once per process).
    static zvResult
    triangulatePartition(const ExtraVertexSettings& settings, const zvArrayBase<zvVector4f>& userVertices,
                         const zvaiNavMesh& mesh, zvArray<zvVector4f>& vertices, const zvArrayBase<Segment>& segments,
                         const zvArrayBase<int>& segmentIndices, const zvArrayBase<zvVector4f>& partitionPoints,
                         const zvArrayBase<int>& faceSlice, const zvVector4f& normal, zvArray<int>& triangleIndicesOut,
                         zvArray<int>& edgeTagsOut, const zvBitField& boundaryEdges, zvBitField& usedUserVertices,
                         zvaiPartitionTriangulator* sharedTriangulator, const zvAabb* globalDomainAabb);
    /// Makes the edge and its opposite boundary edges.
    static void disconnectEdge(zvaiNavMesh& mesh, int edgeIndex);

    // Interior vertices of a partition: user vertices and random points relaxed over the inside
    // triangles, dropped onto the partition's input faces and inserted into its triangulation.

    /// World point to the triangulator's integer domain (half away from zero, clamped to the margin).
    static void quantizeToDomain(const zvaiPartitionTriangulator& tri, const zvVector4f& p, int& xOut, int& yOut);
    /// Domain point (x, y, 0) back in world space.
    static zvVector4f domainToWorld(const zvaiPartitionTriangulator& tri, int x, int y);
    /// Random points in the inside triangles, by area (PROPORTIONAL_TO_AREA) or countBasis times the
    /// vertex fraction; seeded by the inside triangle count, so a triangulation always gives the same.
    static zvResult selectExtraVertices(const ExtraVertexSettings& settings, zvArray<zvVector4f>& pointsOut,
                                        const zvaiPartitionTriangulator& tri, int countBasis);
    /// Moves point along normal onto the first face of faceSlice below or above it, else onto the
    /// inside triangle at (x, y) (its corners from vertices); false leaves it unchanged.
    static bool dropPointOntoSurface(const zvArrayBase<zvVector4f>& vertices, const zvaiPartitionTriangulator& tri,
                                     const zvaiNavMesh& mesh, const zvArrayBase<int>& faceSlice,
                                     const zvVector4f& normal, int x, int y, zvVector4f& pointInOut);
    /// Inserts the user vertices whose used bit is clear and that drop onto the partition; each new
    /// triangulator vertex is appended to vertices. ZV_FAILURE when memory runs out.
    static zvResult insertUserVertices(const zvaiNavMesh& mesh, const zvArrayBase<int>& faceSlice,
                                       const zvVector4f& normal, zvaiPartitionTriangulator& tri,
                                       const zvArrayBase<zvVector4f>& userVertices, const zvBitField& usedUserVertices,
                                       zvArray<zvVector4f>& vertices);
    /// Draws the partition's extra vertices, relaxes them towards the area-weighted circumcentres of
    /// their inside triangles on copies of tri, then inserts the survivors into tri and appends them
    /// to vertices. ZV_FAILURE when memory runs out.
    static zvResult addExtraVertices(const zvArrayBase<int>& faceSlice, const zvVector4f& normal,
                                     const zvaiNavMesh& mesh, zvaiPartitionTriangulator& tri,
                                     const ExtraVertexSettings& settings, int insideTriangles,
                                     zvArray<zvVector4f>& vertices);

    // Segment simplification: loop and segment geometry, border queries, the segment pass.
    // Axis codes 0 to 5 stand for +X, +Y, +Z, -X, -Y, -Z; the 2-D frame of a code maps a world
    // point to (u, v): +X (y, z), +Y (x, -z), +Z (x, y), -X (z, y), -Y (z, -x), -Z (y, x).

    /// Partition -> the segments that border it.
    typedef zvMultiMap<zvUint32, zvUint32, zvMultiMapIntegralOperations> PartitionSegmentMap;

    /// Three columns mapping a world point to (u, v, 0) in the frame of axisCode.
    static void getAxisFrame(int axisCode, zvVector4f* columnsOut);
    /// The direction an axis code stands for.
    static zvVector4f getAxisVector(int axisCode);
    /// (u, v, 0, 0) of v in the frame of axisCode; +Z returns v unchanged.
    static zvVector4f projectToAxisFrame(const zvVector4f& v, int axisCode);
    /// u(a) v(b) - v(a) u(b) in the frame of axisCode, in every lane.
    static zvSimdReal axisFrameCross(const zvVector4f& a, const zvVector4f& b, int axisCode);
    /// Index of the largest absolute component of x, y, z, plus 3 when it is negative.
    static int majorAxisCode(const zvVector4f& v);

    /// Signed fan area of a closed index list (first entry repeated last); clockwise is positive.
    static zvReal loopArea(const zvArrayBase<zvVector4f>& vertices, const zvArrayBase<int>& indices, int axisCode);
    /// Signed fan area of the segment's polyline; forward clear gives its negation.
    static zvReal polylineArea(const zvArrayBase<zvVector4f>& vertices, const Segment& segment, bool forward,
                               int axisCode);
    /// A closed segment sets areaA to its loop area; an open one adds its reversed polyline area.
    static void accumulatePartitionAreas(const zvArrayBase<zvVector4f>& vertices, const zvArrayBase<Segment>& segments,
                                         int segmentIndex, int axisA, int axisB, zvReal& areaA, zvReal& areaB);
    /// True when the other open segments of partition chain from the segment's first vertex to its
    /// last; areaOut gets the chain's area.
    static bool chainLoopArea(const zvArrayBase<zvVector4f>& vertices, const zvArrayBase<Segment>& segments,
                              const zvArrayBase<int>& twins, const PartitionSegmentMap& partitionSegments,
                              int segmentIndex, int partition, int axisCode, zvReal& areaOut, zvResult& resultOut);
    /// Number of sides (0, 1 or 2) on which the segment's border closes.
    static int closedChainAreas(const zvArrayBase<zvVector4f>& vertices, const zvArrayBase<Segment>& segments,
                                const zvArrayBase<int>& twins, const PartitionSegmentMap& partitionSegments,
                                int segmentIndex, int axisA, int axisB, zvReal& areaAOut, zvReal& areaBOut,
                                zvResult& resultOut);
    static zvReal projectedTriangleArea(const zvVector4f& p0, const zvVector4f& p1, const zvVector4f& p2, int axisCode);
    static zvReal triangleArea(const zvVector4f& p0, const zvVector4f& p1, const zvVector4f& p2);

    /// The ranked vertices of one removal round, reused across segments.
    struct RemovalCandidates
    {
        struct Candidate
        {
            zvReal m_key;
            int m_position;
        };
        struct Collinear
        {
            int m_position;
            zvReal m_area3d;
            zvReal m_projectedArea;
        };
        zvArray<Candidate> m_candidates;
        zvArray<Collinear> m_collinear;
        zvArray<zvRadixSort::SortData32> m_sortKeys;
        zvArray<zvRadixSort::SortData32> m_sortBuffer;

        /// Empties the lists, with room for n candidates.
        zvResult reset(int n);
    };
    /// Ranks the removable positions of indices: nearly collinear ones (projected area below 0.001)
    /// first by 3-D area, then the rest by projected (or, in 3-D mode, 3-D) area.
    static void buildRemovalCandidates(bool closed, zvResult& resultOut, bool convexForm,
                                       const zvArrayBase<int>& indices, const zvArrayBase<zvVector4f>& vertices,
                                       RemovalCandidates& candidates, int axisCode, bool threeD,
                                       zvaiSimplifySegmentsConvexTimers* timers);
    /// Squared distance from point to the infinite line PQ, seen along the axis.
    static zvReal projectedLineDistanceSq(const zvVector4f& point, const zvVector4f& p, const zvVector4f& q,
                                          int axisCode, zvVector4f& closestOut);
    /// Squared distance of the point, lifted along the axis, from the 3-D line PQ.
    static zvReal heightErrorSq(const zvVector4f& point, const zvVector4f& p, const zvVector4f& q, int axisCode);
    /// The largest projectedLineDistanceSq of the listed vertices; -ZV_REAL_MAX for none.
    static zvReal maxLineDistanceSq(const zvVector4f& p, const zvVector4f& q, const zvArrayBase<zvVector4f>& vertices,
                                    const zvArrayBase<int>& indices, int axisCode);
    /// Area of the axis-aligned rectangle around the points; 0 with the outputs untouched for none.
    static zvReal boundingRectangle2d(const zvArrayBase<zvVector2f>& points, zvVector2f& centreOut,
                                      zvVector2f& halfAxisUOut, zvVector2f& halfAxisVOut);
    /// Squared distance to the segment AB; closestOut (optional) carries the parameter in w.
    static zvReal pointSegmentDistanceSq(const zvVector4f& point, const zvVector4f& a, const zvVector4f& b,
                                         zvVector4f* closestOut);
    /// True with the crossing when both parameters lie in [0, 1]; x-y plane; parallel: false.
    static bool intersectSegments2d(const zvVector4f& a0, const zvVector4f& a1, const zvVector4f& b0,
                                    const zvVector4f& b1, zvVector4f& intersectionOut);

    /// True when the straight piece from vertexA to vertexB crosses an edge of the segment or of a
    /// segment in the tree (bordering the segment's partitions when the two sides have their own
    /// axes), seen in the frames of those partitions; edges ending at either vertex are ignored.
    static bool shortcutIntersectsBorders(int vertexA, int vertexB, const zvArrayBase<zvVector4f>& vertices,
                                          const zvArrayBase<Segment>& segments, const zvcdDynamicAabbTree& tree,
                                          int segmentIndex, int axisA, int axisB, const zvVector4f* frameA,
                                          const zvVector4f* frameB);
    /// The same for a piece between two positions; edges with an end within 0.001 of either are ignored.
    static bool shortcutIntersectsBordersAtPoints(const zvVector4f& pointA, const zvVector4f& pointB,
                                                  const zvArrayBase<zvVector4f>& vertices,
                                                  const zvArrayBase<Segment>& segments, const zvcdDynamicAabbTree& tree,
                                                  int segmentIndex, int axisA, int axisB, const zvVector4f* frameA,
                                                  const zvVector4f* frameB);
    /// True when joining start to end in place of removed would leave a stretch at least the mean
    /// corridor width long where a gap of at least minCorridorWidth narrows to maxCorridorWidth or
    /// less. Builds the tree from segmentAabbs when it is empty; resultOut is ZV_FAILURE (and the
    /// answer false) when memory ran out.
    static bool isCorridorImpassable(zvReal minCorridorWidth, zvReal maxCorridorWidth, const zvVector4f& start,
                                     const zvVector4f& removed, const zvVector4f& end, int skipVertex,
                                     const zvArrayBase<zvVector4f>& vertices, const zvArrayBase<Segment>& segments,
                                     const zvArrayBase<zvAabb>& segmentAabbs, int segmentIndex, int axisCode,
                                     const zvVector4f* frame, zvcdDynamicAabbTree& tree, zvResult& resultOut);
    /// Appends (start u, start v, end u, end v) of the segment's edges that may reach into the
    /// corridor quadrilateral corner0 (start), corner1 (end), corner2 (start + J), corner3 (end + J).
    static void gatherCorridorEdges(zvResult& resultOut, const zvArrayBase<zvVector4f>& vertices,
                                    const Segment& segment, const zvVector4f* frame, int skipVertex,
                                    const zvVector4f& corner0, const zvVector4f& corner1, const zvVector4f& corner2,
                                    const zvVector4f& corner3, zvArray<zvVector4f>& candidatesOut);
    /// True when the pieces a0-a1 and b0-b1 come closer than sqrt(toleranceSq) in the frame;
    /// parallel pieces never do.
    static bool segmentsIntersect2d(const zvVector4f& a0, const zvVector4f& a1, const zvVector4f& b0,
                                    const zvVector4f& b1, const zvVector4f* frame, zvReal toleranceSq);

    /// The twin test of the segment bookkeeping: true when b runs over a's border the other way.
    typedef bool (*TwinTest)(const zvArrayBase<zvVector4f>& vertices, const Segment& a, const Segment& b,
                             const zvaiNavMesh& mesh, zvResult& resultOut);
    /// Least-squares plane (normal, offset) through the points.
    typedef zvResult (*PlaneFit)(const zvArrayBase<zvVector4f>& points, zvVector4f& planeOut);
    /// Least-squares plane through the points with the partitioning's plane fitter; ZV_FAILURE when
    /// its eigen-decomposition does not converge.
    static zvResult fitPlaneThroughPoints(const zvArrayBase<zvVector4f>& points, zvVector4f& planeOut);
    /// The twin test and plane fit the segment pass uses: areTwinSegments and fitPlaneThroughPoints
    /// unless a caller puts others in. A null twin test pairs no segment (so no internal segment is
    /// simplified); a null plane fit boxes no hole.
    struct SegmentPassServices
    {
        TwinTest m_areTwins = &zvaiNavMeshSimplificationUtils::areTwinSegments;
        PlaneFit m_fitPlane = &zvaiNavMeshSimplificationUtils::fitPlaneThroughPoints;
    };

    /// Step 16's shortening of every traced segment: pairs twins (twinsOut, -1 for none), treats
    /// closed segments smallest first, then open ones, and copies each result onto its twin.
    /// partitionAxes (one direction per partition, wall climbing) may be null: every segment then
    /// uses the up vector. ZV_FAILURE only when memory runs out; a stop from the callback succeeds.
    static zvResult simplifySegments(const zvaiNavMeshGenerationSettings& settings, zvArray<zvVector4f>& vertices,
                                     zvArray<Segment>& segments, zvArray<int>& twinsOut, const zvaiNavMesh& mesh,
                                     const zvBitField& lockedVertices, zvaiSimplifySegmentsTimers& timers,
                                     const zvArrayBase<zvVector4f>* partitionAxes,
                                     zvaiNavMeshGenerationProgressCallback* callback,
                                     const SegmentPassServices& services);
    /// The same with the bookkeeping's twin test and the partitioning's plane fitter.
    static zvResult simplifySegments(const zvaiNavMeshGenerationSettings& settings, zvArray<zvVector4f>& vertices,
                                     zvArray<Segment>& segments, zvArray<int>& twinsOut, const zvaiNavMesh& mesh,
                                     const zvBitField& lockedVertices, zvaiSimplifySegmentsTimers& timers,
                                     const zvArrayBase<zvVector4f>* partitionAxes,
                                     zvaiNavMeshGenerationProgressCallback* callback);
    /// One segment: box replacement of a small hole, then convex and concave vertex removal.
    static zvResult simplifySegment(const zvaiNavMeshGenerationSettings& settings, zvArray<zvVector4f>& vertices,
                                    zvArray<Segment>& segments, const zvArrayBase<int>& twins, int segmentIndex,
                                    int axisCode, int oppositeAxisCode, const PartitionSegmentMap& partitionSegments,
                                    const zvBitField& lockedVertices, zvaiSimplifySegmentsTimers& timers,
                                    PlaneFit fitPlane = &fitPlaneThroughPoints);
    /// Replaces a small flat closed hole by a four-corner box; false leaves the segment unchanged.
    static bool replaceLoopWithBox(const zvaiNavMeshGenerationSettings& settings, zvArray<zvVector4f>& vertices,
                                   zvArray<Segment>& segments, int segmentIndex, int axisCode, int oppositeAxisCode,
                                   const zvcdDynamicAabbTree& tree, zvResult& resultOut,
                                   PlaneFit fitPlane = &fitPlaneThroughPoints);
    /// Cuts corners off the segment, smallest triangle first, while every limit holds.
    static zvResult simplifyConvex(const zvaiNavMeshGenerationSettings& settings, zvArray<zvVector4f>& vertices,
                                   zvArray<Segment>& segments, const zvArrayBase<zvAabb>& segmentAabbs,
                                   zvcdDynamicAabbTree& tree, const zvArrayBase<int>& twins, int segmentIndex,
                                   int axisA, int axisB, const PartitionSegmentMap& partitionSegments,
                                   zvaiSimplifySegmentsConvexTimers& timers, const zvBitField& lockedVertices);
    /// Fills notches of the segment with a chord just past the notch vertex.
    static zvResult simplifyConcave(const zvaiNavMeshGenerationSettings& settings, zvArray<zvVector4f>& vertices,
                                    zvArray<Segment>& segments, const zvArrayBase<zvAabb>& segmentAabbs,
                                    zvcdDynamicAabbTree& tree, const zvArrayBase<int>& twins, int segmentIndex,
                                    int axisA, int axisB, const PartitionSegmentMap& partitionSegments);
};
