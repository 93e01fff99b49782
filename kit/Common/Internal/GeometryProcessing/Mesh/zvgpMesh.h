#pragma once

// The processing mesh of the geometry-processing library: a half-edge
// triangle mesh built from triangle soups, with a triangle AABB tree and a
// cached convex hull of its vertices. The caches are refreshed only when asked;
// degenerate geometry sets m_hasErrors through the report hooks instead of
// stopping an operation.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Math/Vector/zvVector4fComparison.h>
#include <Common/Internal/GeometryProcessing/AbstractMesh/zvgpAbstractMesh.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicTreeStorages.h>

class zvGeometry;
class zvgpConvexHull;
class zvgpJobQueue;

struct zvgpMeshBase
{
    struct Vertex;
    struct Triangle;
    typedef zvgpTopology::Edge<Triangle> Edge;

    struct alignas(16) Vertex : public zvgpAbstractMeshVertex<Vertex>
    {
        /// The vertex exactly as the input geometry gave it, w included.
        zvVector4f m_source;
        zvVector4f m_position;
        zvVector4f m_normal;
        /// Working vector of the operations; lane x serves as a mark or weight.
        zvVector4f m_data;
        zvInt32 m_counter;
        zvInt32 m_tag;

        /// x, then y, then z; equal positions compare equal.
        static int compareOrder(const Vertex& a, const Vertex& b);
    };

    struct alignas(16) Triangle : public zvgpAbstractMeshTriangle<Vertex, Triangle>
    {
        /// Unit normal and offset; the zero vector when the plane could not be computed.
        zvVector4f m_plane;
        zvInt32 m_partId;
        zvInt32 m_planeIndex;
        zvInt32 m_material;
        zvInt32 m_userData;
        /// The triangle's leaf in the triangle tree; 0 when not in the tree.
        zvUint32 m_leaf;
    };
};

class zvgpMesh : public zvgpAbstractMesh<zvgpMeshBase::Edge, zvgpMeshBase::Vertex, zvgpMeshBase::Triangle>
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvgpMesh)

    typedef zvgpMeshBase::Vertex Vertex;
    typedef zvgpMeshBase::Triangle Triangle;
    typedef zvgpMeshBase::Edge Edge;

    /// The distance service of the convex-overlap queries; stateless, so one object
    /// serves every mesh and thread. The mesh never frees it.
    class IConvexOverlap
    {
    public:
        /// A convex point set read through its support points.
        class IConvexShape
        {
        public:
            virtual ~IConvexShape() = default;
            /// Reports "Not implemented" and returns 0.
            virtual int reservedQuery() const;
            /// The point with the largest x, y, z dot product with direction; w carries
            /// its index as a 24-bit integer.
            virtual void getSupportingVertex(const zvVector4f& direction, zvVector4f& vertexOut) const = 0;
            virtual zvAabb& getAabb(zvAabb& boxOut) const = 0;
        };

        constexpr IConvexOverlap() = default;
        virtual ~IConvexOverlap() = default;
        /// Positive when separated; with penetration the negative depth when overlapping;
        /// -3.40282e38 when no distance is available.
        virtual zvReal getDistance(const IConvexShape* a, const IConvexShape* b, bool allowPenetration) const = 0;
        /// True when getDistance with penetration is not above maxDistance.
        virtual bool isOverlapping(const IConvexShape* a, const IConvexShape* b, zvReal maxDistance) const = 0;
    };

    /// One mesh triangle; support ties go to the highest vertex index.
    class TriangleShape : public IConvexOverlap::IConvexShape
    {
    public:
        explicit TriangleShape(const Triangle* t) : m_triangle(t) {}
        void getSupportingVertex(const zvVector4f& direction, zvVector4f& vertexOut) const override;
        zvAabb& getAabb(zvAabb& boxOut) const override;
        const Triangle* m_triangle;
    };

    /// A caller's points (at least one, outliving the shape); support ties go to the lowest index.
    class ExternShape : public IConvexOverlap::IConvexShape
    {
    public:
        ExternShape(const zvVector4f* points, int numPoints) : m_points(points), m_numPoints(numPoints) {}
        void getSupportingVertex(const zvVector4f& direction, zvVector4f& vertexOut) const override;
        zvAabb& getAabb(zvAabb& boxOut) const override;
        const zvVector4f* m_points;
        zvInt32 m_numPoints;
    };

    /// The library's shared distance service, constant-initialised.
    static IConvexOverlap* const s_defaultConvexOverlap;

    /// Leaf test of the convex-overlap queries.
    struct OverlapCollector
    {
        /// False to stop the walk.
        bool processLeaf(const Triangle* t);

        zvSimdReal m_maxDistance;
        const IConvexOverlap* m_overlap;
        const IConvexOverlap::IConvexShape* m_shape;
        zvArray<Triangle*>* m_output;
        bool m_found;
        bool m_allowPenetration;
    };

    /// Leaf test of the triangle intersection query.
    struct TriangleIntersectionCollector
    {
        /// False to stop the walk: after the first hit.
        bool processLeaf(const Triangle* t);

        zvInt32 m_found;
        zvVector4f m_triangle[3];
    };

    /// Where a point lies relative to the surface.
    struct alignas(16) Location
    {
        struct Region
        {
            enum eType
            {
                NONE = 0,
                TRIANGLE = 1,
                EDGE = 2,
                VERTEX = 3
            };
            zvInt32 m_type = NONE;
            /// The triangle; for an edge its index, for a vertex its index in the triangle.
            Edge m_feature;
        };

        Location();

        /// Unit vector from the closest point towards the query point.
        zvVector4f m_direction;
        /// The feature's normal, not normalised.
        zvVector4f m_normal;
        /// Barycentric weights of the closest point for the triangle's vertices 0, 1, 2.
        zvVector4f m_weights;
        zvVector4f m_closestPoint;
        zvSimdReal m_distanceSquared;
        /// +1 outside, -1 inside.
        zvSimdReal m_sign;
        Region m_region;
    };

    /// Triangles of the tree: leaf data indexes this table, rebuilt with the tree.
    typedef zvcdDynamicTree::DefaultTree48Storage TrianglesTree;

    /// A tree node's box turned to the node's mean normal: on a smooth surface it is
    /// as thin as the surface bends within the node, so the closest-point walk's bound
    /// is tight to the curvature rather than to the box size, and the walk opens a
    /// few nodes per level instead of a cap of leaves that widens with the mesh.
    /// Rows 0 to 2: lane k holds component x, y or z of axis k (u, v and the normal n),
    /// lane 3 the half extent along u, v or n; row 3: minus the centre along u, v and n.
    /// The half extents carry the build's rounding slack. One cache line per node.
    struct alignas(64) LocateFrame
    {
        zvVector4f m_rows[4];
    };

    zvgpMesh();
    ~zvgpMesh() override;
    zvgpMesh(const zvgpMesh&) = delete;
    zvgpMesh& operator=(const zvgpMesh&) = delete;

    /// Empties the mesh, its tree and its hull; planes, plane roots, samples and tolerances stay.
    void reset() override;

    /// The shared null edge.
    static const Edge& nullEdge();

    // Report hooks: each sets m_hasErrors.

    void reportDegenerateTriangle(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c);
    void reportDegenerateEdge(const zvVector4f& a, const zvVector4f& b);
    void reportNonManifoldEdge(const zvVector4f& a, const zvVector4f& b);
    void reportInconsistentEdge(const zvVector4f& a, const zvVector4f& b);

    // Elements

    /// A new vertex at the head of the list: counter and tag -1, everything else zero.
    Vertex* newVertex(const zvVector4f& position);
    /// A new triangle with naked links, no part, no plane index, material -1,
    /// user data 0, out of the tree, and its plane computed with checks.
    Triangle* newTriangle(Vertex* a, Vertex* b, Vertex* c);
    /// Unbinds the triangle's edges on both sides and returns it to the pool.
    void removeTriangle(Triangle* t);

    /// The unit plane of (b - a) x (c - a) into planeOut; with check, degenerate
    /// edges and triangles are reported and false returned (the plane is written anyway).
    bool computePlane(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c, zvVector4f& planeOut, bool check);
    bool computeTrianglePlane(const Triangle* t, zvVector4f& planeOut, bool check);
    /// Recomputes the plane with checks; the old plane stays when that fails.
    bool updateTrianglePlane(Triangle* t);
    /// Every plane recomputed from zero: degenerate triangles end with a zero plane.
    void updateAllPlanes();
    /// Removes the vertices no triangle references; returns how many.
    int removeOrphanVertices();
    /// The box of all vertex positions (all four lanes); the empty box for a mesh without vertices.
    zvAabb getVerticesAabb() const;
    bool isClosed() const;
    /// The first half-edge from a to b (triangle-list order, edges 2, 0, 1); the null edge when none.
    Edge findEdge(const Vertex* a, const Vertex* b) const;
    static bool triangleHasVertexAt(const zvVector4f& point, const Triangle* t);

    /// A triangle is valid when its plane normal has no NaN and unit length within 1e-4.
    static bool isValidPlane(const zvVector4f& plane);

    // Attributes

    int getNumParts() const;
    void setPartIds(int value);
    void setVerticesDataComponent(int index, zvReal value);
    void setVerticesTag(int value);
    /// The w lane of every triangle's vertices' positions = its part as a 24-bit integer.
    void storePartIdsInVertices();
    void copyPlaneIndicesToPartIds();
    void remapPlaneIndex(int from, int to);

    // Building

    void appendGeometry(const zvGeometry& geometry, const zvTransformf& transform, int partValue = -1,
                        bool flip = false, bool removeInvalid = false);
    /// Welds exactly equal appended positions and binds the appended triangles' shared edges.
    /// columns: the 4x4 column matrix applied to every geometry vertex.
    void appendTransformedGeometry(const zvGeometry& geometry, const zvVector4f* columns, int partValue, bool flip,
                                   bool removeInvalid);
    /// One mesh vertex per referenced geometry vertex, nothing welded.
    void appendGeometryUnwelded(const zvGeometry& geometry, const zvVector4f* columns, bool flip);
    void appendConvexHull(const zvgpConvexHull& hull);
    /// Rebuilds the triangle tree over the valid triangles; each box grows by margin
    /// when above 0, else by half a percent of its diagonal.
    void rebuildTrianglesTree(zvReal margin = 0.0f);
    /// Adds one triangle's leaf to the tree as the rebuild does, without rebalancing it.
    void insertTreeTriangle(Triangle* t, zvReal margin);
    /// The triangle of a tree leaf's data.
    ZV_FORCE_INLINE Triangle* getTreeTriangle(zvUint32 leafData) const { return m_treeTriangles[int(leafData)]; }

    // Vertex normals and point location

    /// Angle-weighted vertex normals; sets m_normalsAssigned.
    void assignVertexNormals();
    /// The closest point on the surface, its feature and side; needs the vertex normals
    /// and, with useTree, an up-to-date triangle tree.
    void computeLocation(const zvVector4f& point, Location& location, bool useTree) const;
    /// computeLocation with the tree: the squared distance, the direction and the inside mask.
    zvSimdReal locate(const zvVector4f& point, zvVector4f& directionOut, zvVector4fComparison& insideOut) const;
    /// Moves point towards the signed distance target from the surface, averaging the
    /// iterates; returns the final signed distance in distanceOut.
    zvSimdReal projectToOffset(zvSimdReal& distanceOut, zvReal target, zvVector4f& point, int iterations) const;
    /// As projectToOffset with every step projected on axis and no averaging.
    zvSimdReal projectAlongDirection(zvSimdReal& distanceOut, zvReal target, const zvVector4f& axis, zvVector4f& point,
                                     int iterations) const;
    /// True when every region's triangle is touched by some region of the set.
    static bool regionsAreConnected(const Location::Region* const* regions, int count);

    // Planes and parts

    /// Larger cross-product length (twice the area) first.
    struct SortByArea
    {
        bool operator()(const Triangle* a, const Triangle* b) const;
    };
    struct FloodPolicy
    {
    };
    /// Parts are the edge-connected components.
    struct FloodFillDetachedPartsPolicy : public FloodPolicy
    {
        static ZV_FORCE_INLINE bool canCross(const Triangle&, const Triangle&) { return true; }
    };
    /// Parts are the edge-connected components of equal material.
    struct FloodFillDetachedOrMaterialBoundariesPartsPolicy : public FloodPolicy
    {
        static ZV_FORCE_INLINE bool canCross(const Triangle& a, const Triangle& b)
        {
            return a.m_material == b.m_material;
        }
    };

    /// Groups connected triangles within the tolerances of each plane's root
    /// (largest first) into planes; returns their number.
    int buildPlanes(zvReal cosineTolerance, zvReal distanceTolerance, bool sameMaterial);
    /// Every triangle, largest first; empty for a mesh without triangles.
    void collectTrianglesByArea(zvArray<Triangle*>& trianglesOut, bool resetPlaneIndices);
    /// Reorders the triangle list by decreasing scale x cross-product length.
    void sortTrianglesByArea(zvReal scale);
    /// Convex quadrilateral pairs share a part, the other triangles get one each; returns the count.
    int pairTriangles(zvReal cosineThreshold);
    /// Numbers the parts a policy's crossings connect, in the order of their first triangles.
    template <typename POLICY> int floodFill(const POLICY& policy);
    int floodFillDetachedParts();
    int floodFillDetachedOrMaterialBoundariesParts();
    /// Removes the part's triangles (vertices stay) and clears m_normalsAssigned.
    void removePart(int part);
    void removePlane(int planeIndex);

    // Tree queries (they need an up-to-date tree)

    /// Removes the part's triangles whose transformed centroids lie inside (or, with
    /// inside false, outside) the other mesh; clears m_normalsAssigned.
    void removeContainedTriangles(int partId, const zvVector4f* columns, const zvgpMesh& other, bool inside);
    /// 1 when the triangle intersects a triangle of the tree, else 0.
    int intersectsTriangle(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c) const;
    /// Appends every tree triangle the triangle intersects.
    void collectIntersectingTriangles(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c,
                                      zvArray<Triangle*>& trianglesOut) const;
    /// True when the shape comes within maxDistance of a tree triangle.
    bool overlapsConvexShape(const IConvexOverlap::IConvexShape& shape, zvReal maxDistance,
                             bool allowPenetration) const;
    /// Appends (without clearing) every tree triangle within maxDistance of the shape.
    bool collectConvexOverlaps(const IConvexOverlap::IConvexShape& shape, zvArray<Triangle*>& trianglesOut,
                               zvReal maxDistance, bool allowPenetration) const;
    /// Calls leaf.processLeaf on every tree triangle whose box overlaps the box, first child
    /// first, until it answers false.
    template <typename LEAF> void queryTreeAabb(const zvAabb& box, LEAF& leaf) const;

    // Topology validation and repair

    /// The half-edges starting at one vertex, gathered around it from one of them:
    /// closed for an interior vertex, open for a boundary vertex.
    struct FanEdgeCollector
    {
        FanEdgeCollector() = default;
        explicit FanEdgeCollector(const Edge& start) { collect(start); }
        void collect(const Edge& start);
        /// True when the fan is open: an edge of it, or the edge arriving at the vertex
        /// in the same triangle, is naked.
        bool hasNakedEdge() const;

        zvInplaceArray<Edge, 16> m_edges;
    };

    /// Edges each ending where the next starts; a loop when the last ends where the first starts.
    typedef zvArray<Edge> EdgeChain;

    /// 0 when consistent, else the code of the first problem found (1 only with testOrphans):
    /// 1 orphan vertices, 2 unknown vertex, 3 unknown linked triangle, 4 twins on the same
    /// three vertices, 5 twin not running the opposite way, 6 self link, 7 repeated vertex.
    int validateTopology(bool testOrphans) const;
    /// validateTopology(true) == 0; with report, a failure raises "Invalid mesh topology (code)".
    bool checkTopology(bool report) const;
    /// Binds the edge to an opposite half-edge anywhere in the mesh; true when it has a twin.
    bool bindNakedEdge(const Edge& e, bool onlyNaked, bool report);
    /// Binds opposite naked half-edges pairwise; an edge once bound takes no further partner.
    void bindNakedEdges();
    /// Binds opposite pairs of the array (a null entry makes its partner naked) and removes them.
    void bindMatchingEdges(zvArray<Edge>& edges);
    /// Reverses the winding and planes of the part's triangles.
    void flipPart(int part);
    /// Appends the chains of naked edges (all triangles for part -1), the largest first;
    /// the caller owns and deletes the chains. Returns how many were appended.
    int findBoundaryLoops(zvArray<EdgeChain*>& loopsOut, int part) const;
    /// The extent sum of the box of the chain's end points; 0 for an empty chain.
    static zvSimdReal boundaryLoopSize(const EdgeChain& chain);
    /// Gives each vertex shared by fans that do not touch a copy per extra fan; returns the count.
    int fixButterflies(int tag);

    // Local edits and simplification

    /// How a fan's triangles turn and grow when its vertex moves to m_target.
    struct alignas(16) CollapseMetric
    {
        explicit CollapseMetric(zvgpMesh* mesh, const zvVector4f& target);
        /// Adds the fan triangle whose corner holds the moving vertex.
        void accumulate(Triangle* t, int corner);

        zvgpMesh* m_mesh;
        zvVector4f m_target;
        zvSimdReal m_minCosine;
        zvSimdReal m_areaBefore;
        zvSimdReal m_areaAfter;
    };

    /// The per-corner step of a collapse: the corner takes the new vertex.
    struct CollapseEdgePolicy
    {
        void accumulate(Triangle* t, int corner);

        zvgpMesh* m_mesh;
        Vertex* m_newVertex;
        bool m_updatePlanes;
    };

    struct alignas(16) SimplifyConfig
    {
        SimplifyConfig() : m_minCosine(0.9999f), m_maxAreaChange(1e-4f) {}
        zvSimdReal m_minCosine;
        zvSimdReal m_maxAreaChange;
    };

    /// The other diagonal of the edge's quadrilateral; the null edge for a naked edge.
    Edge flipEdge(const Edge& e);
    /// Splits the edge (and its twin) at v; out = the half-edge from the edge's apex to v.
    Edge& splitEdge(Edge& out, const Edge& e, Vertex* v, bool updatePlanes);
    Edge& splitEdgeAt(Edge& out, const Edge& e, const zvVector4f& position, bool updatePlanes);
    /// (a, b, c) becomes (v, b, c), (a, v, c), (a, b, v), all with the old plane.
    void splitTriangle(Triangle* t, const zvVector4f& position);
    /// Replaces the edge's start by its end around the fan and removes the edge's triangles;
    /// the start stays as an orphan.
    void collapseEdge(const Edge& e, bool updatePlanes);
    static bool& collapseKeepsOrientation(bool& out, const FanEdgeCollector& fan, const Edge& e);
    static bool& fanKeepsOrientation(bool& out, const Edge& e);
    static int countFanPlanes(const Edge& e);
    /// Lane x of the start vertex's m_data = its flatness weight (0 where flat).
    static void computeVertexWeight(const Edge& e);
    static bool fanHasNakedEdge(const FanEdgeCollector& fan) { return fan.hasNakedEdge(); }
    /// The number of vertices adjacent to both ends of the edge.
    static int countCommonNeighbours(const Edge& e);
    void simplifyFlatRegions(const SimplifyConfig& config);
    /// Signed volume of the edge's two triangles: negative at a convex edge, 0 when naked.
    static zvSimdReal edgeConcavity(const Edge& e);
    static bool isEdgeConvex(const Edge& e, zvReal threshold);
    /// A degenerate marker triangle for each sharp concave edge of source (vertex normals needed).
    void appendConcaveEdgeMarkers(zvReal fraction, zvReal offset, const zvgpMesh& source);

    /// Splits naked edges at the boundary vertices lying on them within tolerance.
    void fixTJunctions(zvReal tolerance, bool report);
    /// Collapses edges inside one plane or along the border of two.
    void simplifyPlanes(bool report);
    /// Replaces each plane's triangles by a triangulation of its outline.
    void retriangulatePlanes();
    void computeVertexWeights();
    /// Collapses the cheapest edge (summed end weights) up to iterations times while below maxCost.
    void decimate(int iterations, zvReal maxCost);
    /// Moves interior vertices towards the area-weighted centre of their fans.
    void smoothSurface(zvReal amount);

    // Parts

    enum eHollows
    {
        HOLLOWS_IGNORE = 0,
        HOLLOWS_MERGE = 1,
        HOLLOWS_DISCARD = 2
    };
    /// Appends one new mesh per part id (null for an unused id); returns their number after
    /// the hollow handling.
    int extractParts(zvArray<zvgpMesh*>& partsOut, bool simplify, bool buildHull, bool sort, eHollows hollows) const;

    // Sampling

    struct alignas(16) SurfaceSamplingConfig
    {
        zvSimdReal m_offsetDistance;
        zvSimdReal m_edgeSpacing;
        zvReal m_maxEdgeCosine;
        zvInt32 m_concaveEdgesOnly;
        zvInt32 m_sampleVertices;
        zvInt32 m_sampleEdges;
        zvInt32 m_edgeMidpointsOnly;
    };
    /// Pushes p along n until it lies about distance from the surface; its w gets the final distance.
    bool offsetSample(zvSimdReal distance, const zvVector4f& n, zvVector4f& p, int maxIterations,
                      bool rejectInside) const;
    void sampleSurface(const SurfaceSamplingConfig& config, zvArray<zvVector4f>& samplesOut, bool weighted) const;
    /// Spheres (centre, radius in w) clear of the surface, outside it or, with inside, within it.
    void sampleSpheres(int maxDepth, zvReal radiusScale, zvArray<zvVector4f>& spheresOut, bool inside) const;
    /// Appends the ends of segments running along the concave edges, moved distance out from the
    /// surface (scaled per vertex by the w of m_source with useWeights). The jobs run on the queue
    /// when one is given; the output does not depend on it. Needs the tree and vertex normals.
    void sampleConcaveEdges(zvReal distance, zvArray<zvVector4f>& output, bool useWeights, zvgpJobQueue* queue) const;

    // Hole filling

    struct HoleFillingConfig
    {
        zvInt32 m_fillRings = 1;
        zvInt32 m_advancingFront = 1;
    };
    void fillHoles(const HoleFillingConfig& config);

    // Copies, export and hull

    /// A new mesh owned by the caller holding a copy of the elements with their links.
    zvgpMesh* clone() const;
    void appendMesh(const zvgpMesh& other);
    /// Appends all positions and triangles; nothing when the mesh has no triangles.
    void appendToGeometry(zvGeometry& geometry, bool reverseWinding) const;
    int appendVertexPositions(zvArray<zvVector4f>& positionsOut) const;
    ZV_FORCE_INLINE zvgpConvexHull* getConvexHull() const { return m_convexHull; }
    void releaseConvexHull();
    /// True with a solid hull stored, or with fewer than 4 vertices (no hull); false for a flat set.
    bool buildConvexHull();
    /// 0 without a hull.
    zvSimdReal getConvexHullVolume() const;

    IConvexOverlap* m_iconvexoverlap;
    TrianglesTree* m_trianglesTree;
    zvArray<zvVector4f> m_randSamples;
    zvArray<zvVector4f> m_planes;
    zvArray<Triangle*> m_planeRoots;
    zvgpConvexHull* m_convexHull;
    zvUint8 m_hasErrors;
    zvUint8 m_normalsAssigned;
    zvReal m_minEdgeLengthSquared;
    zvReal m_minCrossLength;

private:
    /// Appends every tree triangle whose box overlaps the box.
    void collectTrianglesInAabb(const zvAabb& box, zvArray<Triangle*, zvContainerTempAllocator>& trianglesOut) const;
    /// A triangle with t's attributes and plane, its own vertices copied, naked links.
    Triangle* copyTriangle(const Triangle* t);
    bool tryFillRing(const Edge& start, const zvVector4f* directions);
    int advancingFrontStep(bool orientation);
    /// Copies other's elements to the head of this mesh's lists.
    void copyElementsFrom(const zvgpMesh& other);
    /// Removes every triangle whose plane cannot be recomputed as a valid one, then the orphans.
    void removeInvalidTriangles();
    /// The convex-overlap walk; without an output it stops at the first triangle found.
    bool queryConvexOverlaps(const IConvexOverlap::IConvexShape& shape, zvArray<Triangle*>* trianglesOut,
                             zvReal maxDistance, bool allowPenetration) const;
    /// Removes the triangles the predicate picks (vertices stay) and clears m_normalsAssigned.
    template <typename PREDICATE> void removeTrianglesWhere(const PREDICATE& predicate);

    zvArray<Triangle*> m_treeTriangles;

    /// Fills m_locateFrames for the compacted tree, one per node, children before parents.
    void rebuildLocateFrames();
    /// Indexed by tree node; empty when the tree changed since the rebuild, and the walk
    /// then uses the boxes alone.
    zvArray<LocateFrame> m_locateFrames;
};
