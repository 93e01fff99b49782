#pragma once

// Finds T-junctions of a triangle soup: vertices that lie on an edge or the
// face of another triangle without being one of its corners, and vertices
// that almost coincide with another triangle's corner.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Rigidsim/Collide/Shape/zvpShapeKey.h>

class zvGeometry;
class zvpSimpleMeshShape;
class zvpBvTreeShape;

class zvTjunctionDetector
{
public:
    enum ProximityType
    {
        NONE = 0,
        ON_EDGE_0 = 1,
        ON_EDGE_1 = 2,
        ON_EDGE_2 = 3,
        ON_FACE = 4
    };

    struct ProximityInfo
    {
        zvVector4f m_vertexPosition;
        zvInt32 m_vertexIndex;
        zvInt32 m_triangleIndex;
        /// A ProximityType.
        zvInt32 m_proximityType;
        zvInt32 m_unused;
        zvVector4f m_corners[3];
    };

    /// Appends a record for every T-junction of geometry and every vertex within weldTolerance of
    /// another triangle's corner to closeVertices. Nothing for a geometry of degenerate triangles only.
    /// ZV_FAILURE, with both lists as they were, when the heap refused a block.
    static zvResult detect(const zvGeometry& geometry, zvArray<ProximityInfo>& records,
                           zvArray<zvVector4f>& closeVertices, zvReal tolerance, zvReal weldTolerance);

    /// A new mesh (convex radius 0.05) of the geometry's vertices and triangle indices; null when refused.
    static zvpSimpleMeshShape* createSimpleMeshFromGeometry(const zvGeometry& geometry);

    /// ZV_FAILURE when refused a block, with records and closeVertices partly appended to.
    static zvResult findProximities(const zvpSimpleMeshShape* mesh, const zvpBvTreeShape* tree,
                                zvArray<ProximityInfo>& records, zvArray<zvVector4f>& closeVertices, zvReal tolerance,
                                zvReal weldTolerance);

    /// 1..3 on edge 0..2 (the edge's corners included in the distance-sum test), 4 on the face, else 0.
    static int classifyVertex(const zvVector4f& v, const zvVector4f& t0, const zvVector4f& t1, const zvVector4f& t2,
                              zvReal tolerance);

    /// Whether one of the listed triangles of mesh has all three corners among {i, j, k}.
    static bool isTriangleFromVertices(const zvpSimpleMeshShape* mesh, const zvArray<zvpShapeKey>& keys, int i, int j,
                                       int k);
};
