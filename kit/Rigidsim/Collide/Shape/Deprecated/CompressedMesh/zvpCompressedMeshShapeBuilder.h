#pragma once

// Fills the older compressed mesh from triangle soups: subparts that can be
// placed several times, chunks of 16-bit quantised vertices with triangle
// strips, full-precision big triangles for what does not fit a chunk, and
// convex pieces. Optionally welds vertices, repairs T-junctions and records
// the shape key every input triangle ends up with.
//
// Usual sequence: createMeshShape; per subpart beginSubpart, addGeometry and
// addConvexPiece, endSubpart; then addInstance per placement.
//
// Every 16-bit or key field is checked before it is written: a geometry or a
// placement that would overflow one is reported and leaves the shape as it was.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Matrix/zvMatrix4f.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Rigidsim/Collide/Shape/Deprecated/CompressedMesh/zvTjunctionDetector.h>
#include <Rigidsim/Collide/Shape/Deprecated/CompressedMesh/zvpCompressedMeshShape.h>

class zvpCompressedMeshShapeBuilder
{
public:
    struct Subpart
    {
        zvInt32 m_numInstances = 0;
        zvInt32 m_chunkOffset = 0;
        zvInt32 m_numChunks = 0;
        zvInt32 m_bigOffset = 0;
        zvInt32 m_numBigTriangles = 0;
        zvInt32 m_convexOffset = 0;
        zvInt32 m_numConvexPieces = 0;
        zvInt32 m_keyOffset = 0;
        zvInt32 m_numKeys = 0;
    };

    struct TriangleMapping
    {
        /// Index of the triangle in the geometry given to addGeometry.
        zvInt32 m_originalIndex = -1;
        /// First index position in its chunk, or its big-triangle index.
        zvInt32 m_triangleIndex = -1;
        zvInt32 m_chunkIndex = -1;
        /// 1 for a strip triangle that runs the other way round.
        zvInt32 m_winding = -1;
        zvInt32 m_key = -1;
    };

    /// Mirrors the recursive chunk split: a node has both children or none.
    struct MappingTree
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvpCompressedMeshShapeBuilder::MappingTree);
        ~MappingTree();
        zvArray<TriangleMapping> m_triangles;
        MappingTree* m_left = ZV_NULL;
        MappingTree* m_right = ZV_NULL;
    };

    struct Statistics
    {
        zvInt32 m_numVertices = 0;
        zvInt32 m_numTriangles = 0;
        zvReal m_maxChunkExtent = 0.0f;
        zvInt32 m_maxChunkValue = 0;
        zvReal m_quantizationError = 0.0f;
        zvInt32 m_numBigTriangles = 0;
        zvInt32 m_numBigVertices = 0;
        zvInt32 m_vertexDelta = 0;
        zvInt32 m_numChunks = 0;
        zvInt32 m_totalSize = 0;
        zvReal m_compressionRatio = 0.0f;
        zvInt32 m_numStrips = 0;
        /// Starts at the smallest positive normal float.
        zvReal m_maxSplitExtent = 1.17549435e-38f;
        zvInt32 m_numDegenerate = 0;
        zvInt32 m_chunkSize = 0;
        zvInt32 m_convexPieceSize = 0;
        zvInt32 m_bigTriangleSize = 0;
        zvInt32 m_numChunkInstances = 0;
    };

    zvpCompressedMeshShapeBuilder();
    ~zvpCompressedMeshShapeBuilder();

    /// A new shape (one reference, the caller's) with the default convex radius 0.05.
    zvpCompressedMeshShape* createMeshShape(zvReal error, zvpCompressedMeshShape::MaterialType materialType,
                                            int bitsPerIndex = 17);
    int beginSubpart(zvpCompressedMeshShape* mesh);
    /// False when nothing was added because a limit of the shape was reached (reported).
    bool addGeometry(const zvGeometry& geometry, const zvMatrix4f& transform, zvpCompressedMeshShape* mesh);
    /// Wraps the geometry's vertices into one convex piece; false when they do not fit one.
    bool addConvexPiece(const zvGeometry& geometry, zvpCompressedMeshShape* mesh);
    void endSubpart(zvpCompressedMeshShape* mesh);
    /// Places subpart subpartIndex; keysOut (may be null) receives the keys of its triangles. A placement
    /// that would overflow a 16-bit field or the key is reported and adds nothing.
    const Subpart& addInstance(int subpartIndex, const zvMatrix4f& transform, zvpCompressedMeshShape* mesh,
                               zvArray<zvUint32>* keysOut);

    /// The whole sequence for one geometry and one identity placement, bits per index 17.
    static zvpCompressedMeshShape* createMeshFromGeometry(const zvGeometry& geometry, zvReal error,
                                                          zvpCompressedMeshShape::MaterialType materialType);

    void gatherStatistics(const zvpCompressedMeshShape* mesh);

    /// Reports triangles of geometry whose centroid is 0.5 or more from that of their original.
    void checkMapping(const zvArray<TriangleMapping>& mapping, const zvGeometry& geometry) const;

    static void getChunkGeometry(const zvpCompressedMeshShape* mesh, int chunkIndex, zvGeometry& geometry);
    static void getBigTrianglesGeometry(const zvpCompressedMeshShape* mesh, zvGeometry& geometry);
    static void getConvexPieceGeometry(const zvpCompressedMeshShape* mesh, int pieceIndex, zvGeometry& geometry);

    // Steps of addGeometry.
    static void snapToGrid(zvVector4f& point, zvReal error);
    static void snapGeometryToGrid(zvGeometry& geometry, zvReal error);
    void fixTjunctions(MappingTree* mappingTree);
    /// Moves point onto the edge at its distance from start; only reports when that lies off the edge.
    static void projectOnEdge(zvVector4f& point, const zvVector4f& start, const zvVector4f& end);
    void filterTriangles(MappingTree* mappingTree);
    void addBigTriangle(const zvVector4f& p0, const zvVector4f& p1, const zvVector4f& p2, int material,
                        const TriangleMapping* mapping);
    void createChunks(zvGeometry& geometry, zvArray<zvpCompressedMeshShape::Chunk>& chunks, MappingTree* mappingTree);
    void splitGeometry(const zvGeometry& geometry, zvGeometry& lowHalf, zvGeometry& highHalf, int axis, zvReal split,
                       MappingTree* mappingTree);
    void encodeChunk(const zvGeometry& geometry, const zvVector4f& boxMin, zvpCompressedMeshShape::Chunk& chunk,
                     MappingTree* mapping);
    void addMaterial(zvpCompressedMeshShape::Chunk& chunk, int material);
    void quantizeVertices(zvReal error, const zvVector4f& offset, const zvArray<zvVector4f>& points,
                          zvArray<zvUint16>& vertices);
    int flushBigTriangles(zvpCompressedMeshShape* mesh);
    bool addConvexPiece(const zvArray<zvVector4f>& points, zvpCompressedMeshShape* mesh);

    // Settings.
    zvReal m_error;
    zvReal m_bigTriangleRatio;
    bool m_weldVertices;
    bool m_fixTjunctions;
    zvReal m_TjunctionTolerance;
    zvReal m_weldTolerance;

    // State.
    zvGeometry m_leftOver;
    zvArray<zvTjunctionDetector::ProximityInfo> m_Tjunctions;
    zvArray<zvVector4f> m_weldedVertices;
    Statistics m_statistics;
    zvArray<TriangleMapping> m_bigMapping;
    zvArray<Subpart> m_subparts;
    /// One key per input triangle over all addGeometry calls; 0xFFFFFFFF: none.
    zvArray<zvUint32> m_shapeKeys;
    bool m_createMapping;
    zvGeometry m_geometry;
    zvGeometry m_originalGeometry;
    zvpCompressedMeshShape* m_mesh;
    int m_TjunctionStart;

private:
    /// Set when a limit of the shape is reached inside addGeometry; the call then rolls back.
    bool m_limitReached;
    /// Set, with m_limitReached, when the heap refused addGeometry a block: the call then rolls back too.
    bool m_outOfMemory;
    void reportLimit(int id, const char* text);
    /// ok, noting a refusal when false.
    bool granted(bool ok);
};
