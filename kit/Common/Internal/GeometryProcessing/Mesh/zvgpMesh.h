#pragma once

// The processing mesh of the geometry-processing library: a half-edge
// triangle mesh built from triangle soups, with a triangle AABB tree and a
// cached convex hull of its vertices. The caches are refreshed only when asked;
// degenerate geometry sets m_hasErrors through the report hooks instead of
// stopping an operation.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Math/Vector/zvVector4fComparison.h>
#include <Common/Internal/GeometryProcessing/AbstractMesh/zvgpAbstractMesh.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicTreeStorages.h>

class zvGeometry;
class zvgpConvexHull;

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

    /// The convex-overlap queries' implementation; the mesh never frees it.
    class IConvexOverlap;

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
    /// Copies other's elements to the head of this mesh's lists.
    void copyElementsFrom(const zvgpMesh& other);
    /// Removes every triangle whose plane cannot be recomputed as a valid one, then the orphans.
    void removeInvalidTriangles();
    /// Removes the triangles the predicate picks (vertices stay) and clears m_normalsAssigned.
    template <typename PREDICATE> void removeTrianglesWhere(const PREDICATE& predicate);

    zvArray<Triangle*> m_treeTriangles;
};
