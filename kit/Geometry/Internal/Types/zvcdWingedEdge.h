#pragma once

// Fixed-capacity convex polytope grown by the penetration solvers. Records
// point at each other inside the object, so it must not be moved or copied
// while in use. Lives on the solver's stack; no heap storage.

#include <Common/Base/Math/Vector/zvVector4f.h>

#define ZVCD_WINGED_EDGE_VERTICIES_LIMIT 55
#define ZVCD_WINGED_EDGE_TRIANGLE_LIMIT 100

class zvcdWingedEdge
{
public:
    struct Edge;
    struct Triangle;

    struct Vertex
    {
        /// Point of A minus point of B, in A's space.
        zvVector4f m_position;
        zvVector4f m_pointA;
        zvVector4f m_pointB;
        /// During an expansion: the boundary half-edge starting here; null otherwise.
        Edge* m_boundaryEdge;
    };

    /// Half-edge; three are embedded in each triangle.
    struct Edge
    {
        Vertex* m_vertex;
        Edge* m_next;
        Edge* m_twin;
        Triangle* m_triangle;

        ZV_FORCE_INLINE Vertex* getEnd() const { return m_next->m_vertex; }
    };

    struct Triangle
    {
        enum State
        {
            ZVCD_NOT_VISITED = 0,
            ZVCD_VISIBLE = 1,
            ZVCD_HIDDEN = 2,
            ZVCD_WALKED = 3,
            ZVCD_INCONSISTENT = 4
        };

        /// Unit outward normal of (V1 - V0) x (V2 - V0).
        zvVector4f m_normal;
        Edge m_edges[3];
        /// n . V0; ZV_REAL_MAX while the slot is free.
        zvReal m_distance;
        int m_state;

        ZV_FORCE_INLINE const zvVector4f& getVertex(int i) const { return m_edges[i].m_vertex->m_position; }
        void computePlane();
        /// Failure, with nothing written, for a degenerate triangle.
        zvResult computePlaneChecked(const zvVector4f& p0, const zvVector4f& p1, const zvVector4f& p2);
        ZV_FORCE_INLINE zvSimdReal calcHeight(const zvVector4f& p) const
        {
            zvVector4f d;
            d.setSub(p, getVertex(0));
            return d.dot<3>(m_normal);
        }
    };

    enum FloodResult
    {
        FLOOD_OK = 0,
        FLOOD_START_NOT_VISIBLE = 1,
        FLOOD_FAILED = 2
    };

    zvReal m_minDistance;
    zvReal m_maxDistance;
    int m_numVertices;
    int m_numFreeTriangles;
    int m_numTriangles;
    Vertex m_vertices[ZVCD_WINGED_EDGE_VERTICIES_LIMIT];
    Triangle* m_freeTriangles[ZVCD_WINGED_EDGE_TRIANGLE_LIMIT];
    Triangle m_triangles[ZVCD_WINGED_EDGE_TRIANGLE_LIMIT];

    /// Copies the four points into vertices 0..3 and builds the tetrahedron.
    void initFromSimplex(const zvVector4f* positions, const zvVector4f* pointsA, const zvVector4f* pointsB);
    /// Four triangles over vertices 0..3, turned outwards when the points are inside out.
    void initTetrahedron();

    ZV_FORCE_INLINE bool canAddVertex() const { return m_numVertices < ZVCD_WINGED_EDGE_VERTICIES_LIMIT; }
    Vertex* allocateVertex();
    ZV_FORCE_INLINE int getNumAvailableTriangles() const { return m_numFreeTriangles - m_numTriangles + ZVCD_WINGED_EDGE_TRIANGLE_LIMIT; }
    /// Free-stack entries first (top first), then fresh slots; returns how many were handed out.
    int allocateTriangles(int n, Triangle** out);
    /// Smallest distance; ties keep the lowest index.
    Triangle* findClosestTriangle();
    void resetMarks();

    void initBounds()
    {
        m_minDistance = 1e-7f;
        m_maxDistance = 3.40282e38f;
    }
    int classify(zvReal height);

    /// Floods the triangles that see point from start; counts the boundary half-edges.
    int collectBoundary(Triangle* start, const zvVector4f& point, int& boundaryCount, Edge*& lastBoundaryEdge);
    int floodVisible(Triangle* t, const zvVector4f& point, int& boundaryCount, Edge*& lastBoundaryEdge);
    /// Joins vertex to the boundary loop starting at chainStart with the given triangles.
    zvResult buildFan(int chainLength, Triangle** triangles, Edge* chainStart, Vertex* vertex);
    zvResult addVertexFan(int chainLength, Edge* chainStart, Vertex* vertex);

    /// Walks from start towards a triangle whose projection holds the origin.
    Triangle* walkToContainingTriangle(Triangle* start);
};
static_assert(sizeof(zvcdWingedEdge::Vertex) == 64);
static_assert(sizeof(zvcdWingedEdge::Edge) == 32);
static_assert(sizeof(zvcdWingedEdge::Triangle) == 128);
