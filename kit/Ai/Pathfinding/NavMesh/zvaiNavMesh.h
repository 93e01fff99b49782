#pragma once

// The stored navigation mesh of one section: walkable faces with their
// boundary and user edges, vertices, per-face and per-edge user data and the
// streaming sets joining it to its neighbours. Shared read-only by every
// instance placed in the world.

#include <Ai/Pathfinding/zvaiBaseTypes.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingSet.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Math/Types/zvHalf.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvClass;
class zvTypeInfo;

class zvaiNavMesh : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiNavMesh)

    enum FaceFlagBits
    {
        FACE_HIDDEN = 1,
        FACE_CUT = 2,
        FACE_STREAMING = 4
    };

    enum NavMeshFlagBits
    {
        MESH_NONE = 0,
        MESH_CLIMBING = 1
    };

    enum Constants
    {
        INVALID_REGION_INDEX = -1,
        INVALID_FACE_INDEX = -1,
        INVALID_EDGE_INDEX = -1,
        INVALID_VERTEX_INDEX = -1,
        MAX_DATA_PER_EDGE = 4,
        MAX_DATA_PER_FACE = 4
    };

    enum EdgeFlagBits
    {
        EDGE_SILHOUETTE = 1,
        EDGE_RETRIANGULATED = 2,
        EDGE_ORIGINAL = 4,
        OPPOSITE_EDGE_UNLOADED_UNUSED = 8,
        EDGE_USER = 16,
        EDGE_BLOCKED = 32,
        EDGE_EXTERNAL_OPPOSITE = 64
    };

    struct Face
    {
        Face()
            : m_startEdgeIndex(-1), m_startUserEdgeIndex(-1), m_numEdges(0), m_numUserEdges(0), m_clusterIndex(-1),
              m_padding(0xCDCD)
        {
        }
        explicit Face(zvFinishFlag) {}

        ZV_FORCE_INLINE int endEdgeIndex() const { return m_startEdgeIndex + m_numEdges; }
        ZV_FORCE_INLINE int endUserEdgeIndex() const { return m_startUserEdgeIndex + m_numUserEdges; }

        zvInt32 m_startEdgeIndex;
        /// -1 when the face has no user edges.
        zvInt32 m_startUserEdgeIndex;
        zvInt16 m_numEdges;
        zvInt16 m_numUserEdges;
        /// Cluster in the hierarchical graph, -1 when none.
        zvInt16 m_clusterIndex;
        zvUint16 m_padding;
    };

    struct Edge
    {
        ZV_FORCE_INLINE bool hasOpposite() const { return m_oppositeEdge != ZVAI_INVALID_PACKED_KEY; }
        ZV_FORCE_INLINE bool isExternal() const { return (m_flags & EDGE_EXTERNAL_OPPOSITE) != 0; }
        ZV_FORCE_INLINE bool isUserEdge() const { return (m_flags & EDGE_USER) != 0; }
        ZV_FORCE_INLINE bool isBlocked() const { return (m_flags & EDGE_BLOCKED) != 0; }
        ZV_FORCE_INLINE int getOppositeEdgeIndex() const { return int(m_oppositeEdge & (ZVAI_MAX_NUM_EDGES - 1)); }
        ZV_FORCE_INLINE int getOppositeFaceIndex() const { return int(m_oppositeFace & (ZVAI_MAX_NUM_FACES - 1)); }

        zvInt32 m_a;
        zvInt32 m_b;
        /// An edge of this section, a packed key when EDGE_EXTERNAL_OPPOSITE is set, or invalid on a boundary.
        zvUint32 m_oppositeEdge;
        /// Encoded like m_oppositeEdge; invalid exactly when it is.
        zvUint32 m_oppositeFace;
        /// EdgeFlagBits.
        zvUint8 m_flags;
        zvUint8 m_paddingByte;
        /// Extra traversal cost of a user edge.
        zvHalf m_userEdgeCost;
    };

    typedef zvInt32 FaceData;
    typedef zvInt32 EdgeData;

    /// An edge with its data words (the first m_edgeDataStriding are meaningful).
    struct AddEdgeContext
    {
        Edge m_edge;
        EdgeData m_data[MAX_DATA_PER_EDGE];
    };

    zvaiNavMesh();
    /// Loading in place: every member keeps its loaded value.
    explicit zvaiNavMesh(zvFinishFlag) {}
    ~zvaiNavMesh() override;

    zvaiNavMesh(const zvaiNavMesh&) = delete;
    zvaiNavMesh& operator=(const zvaiNavMesh&) = delete;

    const zvClass* getReflectedClass() const override;

    /// Frees every array and resets the scalars to a new mesh's values.
    void clearAndDeallocate();
    /// Copies every array and scalar of other. Out of memory answers
    /// ZV_FAILURE and leaves this mesh as it was.
    zvResult copy(const zvaiNavMesh& other);
    void swap(zvaiNavMesh& other);

    ZV_FORCE_INLINE int getNumFaces() const { return m_faces.getSize(); }
    ZV_FORCE_INLINE int getNumEdges() const { return m_edges.getSize(); }
    ZV_FORCE_INLINE int getNumVertices() const { return m_vertices.getSize(); }
    ZV_FORCE_INLINE const Face& getFace(int f) const { return m_faces[f]; }
    ZV_FORCE_INLINE Face& getFace(int f) { return m_faces[f]; }
    ZV_FORCE_INLINE const Edge& getEdge(int e) const { return m_edges[e]; }
    ZV_FORCE_INLINE Edge& getEdge(int e) { return m_edges[e]; }
    ZV_FORCE_INLINE const zvVector4f& getVertex(int v) const { return m_vertices[v]; }
    ZV_FORCE_INLINE void getVertexPosition(int v, zvVector4f& out) const { out = m_vertices[v]; }
    ZV_FORCE_INLINE void getEdgePoints(int e, zvVector4f& a, zvVector4f& b) const
    {
        getEdgePoints(m_edges[e].m_a, m_edges[e].m_b, a, b);
    }
    ZV_FORCE_INLINE void getEdgePoints(int va, int vb, zvVector4f& a, zvVector4f& b) const
    {
        a = m_vertices[va];
        b = m_vertices[vb];
    }
    /// The element's first data word; 0 when the striding is 0.
    ZV_FORCE_INLINE EdgeData getEdgeDataValue(int e) const
    {
        return m_edgeDataStriding == 0 ? 0 : m_edgeData[e * m_edgeDataStriding];
    }
    ZV_FORCE_INLINE FaceData getFaceDataValue(int f) const
    {
        return m_faceDataStriding == 0 ? 0 : m_faceData[f * m_faceDataStriding];
    }
    ZV_FORCE_INLINE const Face* getFacePtr() const { return m_faces.begin(); }
    ZV_FORCE_INLINE const Edge* getEdgePtr() const { return m_edges.begin(); }
    ZV_FORCE_INLINE const zvVector4f* getVertexPtr() const { return m_vertices.begin(); }
    ZV_FORCE_INLINE int getFaceDataStriding() const { return m_faceDataStriding; }
    ZV_FORCE_INLINE int getEdgeDataStriding() const { return m_edgeDataStriding; }
    /// Edge e's first data word; null when edges carry no data.
    EdgeData* getEdgeDataPtr(int e);
    const EdgeData* getEdgeDataPtr(int e) const;
    FaceData* getFaceDataPtr(int f);
    const FaceData* getFaceDataPtr(int f) const;

    /// The streaming sets hold no invariant the mesh can check on its own.
    bool checkStreamingSets() const { return true; }

    /// Appends n uninitialised faces and their zeroed data words; the first new face, or null.
    Face* expandFacesBy(int n, int growHint = -1);
    /// Appends n uninitialised edges and their zeroed data words; the first new edge, or null.
    Edge* expandEdgesBy(int n, int growHint = -1);
    zvVector4f* expandVerticesBy(int n);
    zvResult appendVertices(const zvVector4f* vertices, int n);
    /// Appends edges with their first m_edgeDataStriding data words; the first new edge, or null.
    Edge* appendEdges(const AddEdgeContext* contexts, int n);
    /// Overwrites edges start .. start + n - 1 and their data.
    Edge* setEdgesFrom(int start, const AddEdgeContext* contexts, int n);
    void getEdgeWithData(int e, AddEdgeContext& context) const;
    /// Copies edge src and its data words over edge dst.
    void copyEdgeWithData(int dst, int src);
    zvResult setNumFaces(int n);
    zvResult truncateEdges(int n);
    /// Order-keeping removal; no index elsewhere is renumbered.
    void removeFaceAt(int f);
    void removeEdgeAt(int e);

    zvResult setFaceDataStriding(int newStride, FaceData fillValue);
    zvResult setEdgeDataStriding(int newStride, EdgeData fillValue);

    /// Capacity after growing from c to hold need elements (see expandFacesBy).
    static int grownCapacity(int c, int need, int growHint);

    zvArray<Face> m_faces;
    zvArray<Edge> m_edges;
    zvArray<zvVector4f> m_vertices;
    zvArray<zvaiStreamingSet> m_streamingSets;
    zvArray<FaceData> m_faceData;
    zvArray<EdgeData> m_edgeData;
    /// Data words per face, 0 to MAX_DATA_PER_FACE.
    zvInt32 m_faceDataStriding;
    /// Data words per edge, 0 to MAX_DATA_PER_EDGE.
    zvInt32 m_edgeDataStriding;
    /// NavMeshFlagBits.
    zvUint8 m_flags;
    zvAabb m_aabb;
    zvReal m_erosionRadius;
    zvUint32 m_userData;
};

static_assert(sizeof(zvaiNavMesh::Face) == 16);
static_assert(sizeof(zvaiNavMesh::Edge) == 20);

typedef zvaiNavMesh::Face zvaiNavMeshFace;
typedef zvaiNavMesh::Edge zvaiNavMeshEdge;

extern zvClass zvaiNavMeshClass;
extern zvClass zvaiNavMeshFaceClass;
extern zvClass zvaiNavMeshEdgeClass;
extern zvTypeInfo zvaiNavMeshTypeInfo;
extern const zvTypeInfo zvaiNavMeshFaceTypeInfo;
extern const zvTypeInfo zvaiNavMeshEdgeTypeInfo;
void zvaiNavMesh_finishCtor(void* object, int finishFlag);
void zvaiNavMesh_cleanup(void* object);
const void* zvaiNavMesh_getVtable();
