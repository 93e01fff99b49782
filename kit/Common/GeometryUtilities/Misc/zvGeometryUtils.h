#pragma once

// Static helpers on triangle soups: welding, duplicate removal, extraction,
// measuring, and the triangle geometries of primitive shapes.

#include <Common/Base/Algorithm/Collide/1AxisSweep/zv1AxisSweep.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Types/Geometry/Weld/zvGeometryWeld.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

namespace zvGeometryUtils
{
    /// A vertex source for welding that may forbid some merges.
    class IVertices
    {
    public:
        virtual ~IVertices() = default;
        virtual int getNumVertices() const = 0;
        virtual void getVertex(int index, zvVector4f& vertexOut) const = 0;
        /// Whether vertexIn may be replaced by vertexOut.
        virtual bool isWeldingAllowed(int vertexIn, int vertexOut) const
        {
            (void)vertexIn;
            (void)vertexOut;
            return true;
        }
    };

    /// One vertex of the adjacency graph of removeDuplicateTrianglesWithMap.
    struct Node
    {
        struct Triangle
        {
            void set(int a, int b, int c);
            bool equals(const Triangle& other, bool ignoreWinding) const;
            int m_indices[3];
            int m_sorted[3];
        };

        struct Edge
        {
            int m_vertex = -1;
            zvArray<Triangle> m_triangles;
            zvArray<zvUint32> m_triangleIndices;
            int m_numForward = 0;
            int m_numBackward = 0;
            bool m_nonManifold = false;
            bool m_inconsistentWinding = false;
            bool m_flag = false;

            Edge() = default;
            Edge(const Edge& other);
            Edge& operator=(const Edge& other);
        };

        Node() = default;
        Node(const Node& other);
        Node& operator=(const Node& other);

        /// No edge of this vertex is shared by three or more triangles.
        bool isManifold() const;
        /// Warns about the first edge used twice in the same direction; true when there is none.
        bool checkWinding() const;
        /// The edge to otherVertex, or null.
        const Edge* findEdge(int otherVertex) const;
        /// Records triangle t (output index triIndex) on the edge to otherVertex.
        void addEdge(int otherVertex, const Triangle& t, int triIndex, bool forward);

        int m_vertex = -1;
        zvArray<Edge> m_edges;
    };

    enum GetGeometryInsideAabbMode
    {
        MODE_PRESIZE_ARRAYS = 0,
        MODE_COPY_DATA = 1
    };

    // Welding lives beside the geometry type so the geometry-processing library can use it too.
    using zvGeometryWeld::computeUniqueVertices;
    using zvGeometryWeld::weldVertices;
    using zvGeometryWeld::weldVerticesCore;
    using zvGeometryWeld::weldVerticesWithRemap;
    /// Maps every vertex to a representative's own input index; returns the number of representatives.
    int weldVerticesFromInterface(const IVertices& vertices, zvArray<int>& vertexRemapOut, zvReal tolerance);

    /// Removes triangles equal to an earlier one up to rotation; the first one stays.
    zvResult removeDuplicateTriangles(zvGeometry& geom, zvArray<zvGeometry::Triangle>& scratch);
    /// The same through the adjacency graph, mapping every input triangle to its output index.
    void removeDuplicateTrianglesWithMap(zvGeometry& geom, zvArray<int>& triangleMapOut, bool ignoreWinding);

    /// The triangles overlapping aabb (touching counts), with vertexMap from input to output vertices.
    zvResult getGeometryInsideAabb(const zvGeometry& geomIn, zvGeometry& geomOut, const zvAabb& aabb,
                                   zvArray<int>& vertexMapOut, GetGeometryInsideAabbMode mode);
    void getGeometryInsideAabbNoMap(const zvGeometry& geomIn, zvGeometry& geomOut, const zvAabb& aabb,
                                    GetGeometryInsideAabbMode mode);

    void transformVertices(const zvTransformf& transform, zvGeometry& geom);
    void appendGeometry(const zvGeometry& source, zvGeometry& target);
    void getVerticesAabb(const zvGeometry& geom, zvAabb& aabbOut);
    void getTrianglesAabb(const zvGeometry& geom, zvAabb& aabbOut);
    /// Signed volume, positive for closed meshes wound counter-clockwise from outside.
    void computeGeometryVolume(const zvGeometry& geom, zvVector4f& volumeOut);
    /// Snaps every vertex onto a resolution^3 lattice over the grown vertex box.
    void quantizeVertices(zvArray<zvVector4f>& vertices, int resolution);

    /// A regular grid of vertices: rows along rowStep, columns along columnStep.
    struct GridInput
    {
        GridInput() = default;
        /// A square grid of n x n vertices one unit apart, centred on the origin.
        GridInput(int n, const zvVector4f& direction);

        zvInt32 m_numRows = 0;
        zvInt32 m_numColumns = 0;
        zvVector4f m_origin = zvVector4f(0, 0, 0);
        zvVector4f m_rowStep = zvVector4f(0, 0, 0);
        zvVector4f m_columnStep = zvVector4f(0, 0, 0);
    };

    /// Appends the hull of the box's eight corners.
    void createBoxGeometry(const zvVector4f& centre, const zvVector4f& halfExtents, zvGeometry* geomOut,
                           int material = -1);
    /// Appends the hull of numSteps^2 points spread evenly over the sphere.
    void createSphereGeometry(const zvVector4f& centre, zvReal radius, int numSteps, zvGeometry* geomOut,
                              int material = -1);
    /// Appends the grid's vertices row by row and two triangles per cell; a bad size appends nothing.
    void createGridGeometry(const GridInput& input, zvGeometry& geom, int material = -1);

    /// Sets geom to exactly 5 vertices (corners c +- p +- q, then the centre c)
    /// and 4 triangles, with p = (normal x direction) * extents, q = direction * extents.
    void createPlaneGeometry(const zvVector4f& normal, const zvVector4f& inPlaneDirection, const zvVector4f& centre,
                             const zvVector4f& extents, zvGeometry& geom);

    /// Most sides, and most height segments, the cylinder and capsule builders make: their counts may come
    /// from outside bytes (a display shape read from a stream), and a capsule at both bounds is about six
    /// million triangles.
    constexpr int MAX_TESSELLATION = 1024;

    /// Appends a capped cylinder from start to end; returns the number of vertices added, sides * (segments + 1) + 2.
    /// Fewer than 2 sides, no segment or more than MAX_TESSELLATION of either is reported and appends nothing.
    int createCylinderGeometry(const zvVector4f& end, const zvVector4f& start, zvReal radius, int numSides,
                               int numHeightSegments, zvGeometry& geom);

    /// Replaces geom by a capsule; fewer than 2 sides, no segment or more than MAX_TESSELLATION of either is
    /// reported and leaves geom alone.
    void createCapsuleGeometry(const zvVector4f& start, const zvVector4f& end, zvReal radius, int numHeightSegments,
                               int numSides, const zvTransformf& transform, zvGeometry& geom);

    /// Replaces geom by a capsule whose ends have their own radii; the larger end is the far one.
    void createTaperedCapsuleGeometry(const zvVector4f& start, const zvVector4f& end, zvReal startRadius,
                                      zvReal endRadius, int numHeightSegments, int numSides,
                                      const zvTransformf& transform, zvGeometry& geom);
} // namespace zvGeometryUtils
