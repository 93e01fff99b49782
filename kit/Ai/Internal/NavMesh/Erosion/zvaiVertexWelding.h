#pragma once

// Mesh repair around the erosion's cut: welding near-duplicate vertices onto
// a power-of-two grid, dropping the edges that became zero-length, removing
// faces left with one or two edges, meeting the cutter silhouettes' points
// with the mesh, and zipping shut the slivers a cut instance is left with.
//
// Everything works in place on one mesh or instance, on the calling thread;
// scratch comes from the thread's stack allocator. Nothing returns a result:
// bad input is reported and the operation goes on as far as it safely can.

#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/Math/Vector/zvVector4f.h>

class zvaiNavMeshInstance;

class zvaiVertexWelding
{
public:
    typedef zvaiNavMesh::Face Face;
    typedef zvaiNavMesh::Edge Edge;

    // Welding.

    /// Joins vertices closer than tolerance (across the up vector in planar mode, or in 3-D when up
    /// is zero) and the coincident corners of opposite edges, snaps the joined positions to the weld
    /// grid and removes the edges that became zero-length. quantumOut receives the grid step; on a
    /// mesh without faces it is 0 and the vertices are left where they are.
    static void weldVertices(zvaiNavMesh& mesh, const zvVector4f& up, zvReal tolerance, zvReal& quantumOut);
    /// The weld grid step: 2^-14 of the largest face extent, rounded up to a power of two.
    static zvReal calcWeldQuantum(const zvaiNavMesh& mesh);
    /// The smallest power of two not below x (> 0).
    static float roundUpToPowerOfTwo(float x);
    static double roundUpToPowerOfTwo(double x);
    /// Each lane truncated toward zero onto the grid of step q (invQ = 1 / q); multiples beyond the
    /// 32-bit range are clamped to it and reported.
    static zvVector4f& snapToGrid(zvVector4f& v, const zvVector4f& q, const zvVector4f& invQ);
    /// Removes the flagged own edges (one bit per edge) from their faces and removes the faces left
    /// with fewer than three; their neighbours are linked to each other across them. User edges are
    /// kept as they are.
    static void collapseEdges(zvaiNavMesh& mesh, const zvBitField& collapseFlags);
    /// Removes the faces with one or two edges, linking their neighbours across them.
    static void removeCollapsedFaces(zvaiNavMesh& mesh);
    /// Moves points within tolerance of each other to their mean, and a mean within tolerance of a
    /// mesh vertex onto that vertex.
    static void weldCutterPoints(zvArray<zvVector4f>& points, const zvaiNavMesh& mesh, zvReal tolerance);
    /// The opposite keys, flags and user-edge cost of src.
    static void copyOppositeInfo(Edge& dst, const Edge& src);

    // Degenerate face collapse.

    /// One split of the neighbours across a sliver: vertices (from, to) and the two chain edges
    /// with the piece each gets.
    struct SplitRecord
    {
        int m_fromVertex;
        int m_toVertex;
        int m_edgeA;
        int m_pieceA;
        int m_edgeB;
        int m_pieceB;
    };

    /// Hides every visible face of the instance narrower than threshold and makes the neighbours on
    /// its two long sides each other's opposites, splitting their edges at its vertices.
    static void collapseDegenerateFaces(zvaiNavMeshInstance& instance, zvReal threshold);
    /// One face (its vertices given, the caliper pair i, j): abandoned, leaving the instance as it
    /// was, when one neighbour touches both edges at a caliper corner.
    static void collapseDegenerateFace(zvaiNavMeshInstance& instance, int faceIndex,
                                       const zvArrayBase<zvVector4f>& vertices, int caliperI, int caliperJ,
                                       zvReal threshold);
    /// The first farthest pair of points (-1 when every point coincides).
    static void findFaceCalipers(const zvArrayBase<zvVector4f>& points, int& bestI, int& bestJ);
    /// Checks that every point projects between points i and j.
    static void checkFaceCalipers(const zvArrayBase<zvVector4f>& points, int i, int j);
    /// The largest squared distance of a point from the line through points i and j, in all lanes.
    static void calcCaliperWidthSquared(zvVector4f& out, const zvArrayBase<zvVector4f>& points, int i, int j);
    /// Splits the neighbours' edges into their pieces; edgesInOut then holds each first piece.
    static void splitEdges(zvaiNavMeshInstance& instance, const zvArrayBase<int>& faces, zvArrayBase<int>& edgesInOut,
                           const zvArrayBase<int>& pieces);

    static int nextIndex(int i, int n);
    static int prevIndex(int i, int n);
    static int nextEdgeInFace(int edgeIndex, const Face& face);
    static int prevEdgeInFace(int edgeIndex, const Face& face);

    /// Squared distance of p from the line through a and b; closestOut (optional) gets the closest
    /// point with its parameter in w.
    static zvReal pointToLineDistanceSquared(const zvVector4f& p, const zvVector4f& a, const zvVector4f& b,
                                             zvVector4f* closestOut = ZV_NULL);
    /// The same against the segment (parameter clamped to 0..1).
    static zvReal pointToSegmentDistanceSquared(const zvVector4f& p, const zvVector4f& a, const zvVector4f& b,
                                                zvVector4f* closestOut = ZV_NULL);
};
