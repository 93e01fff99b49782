#pragma once

// One section of navigation mesh placed in the world. It borrows the arrays
// of a shared zvaiNavMesh and adds what changes at run time: modified copies
// of original faces and edges ("instanced"), faces, edges and vertices of
// its own ("owned"), per-face flags, cutting info, user data and clearance
// caches.
//
// Index scheme: face f below m_numOriginalFaces is an original face, read
// from m_instancedFaces when m_faceMap holds an index for it (one to one
// when the map is empty, the state of a temporary instance), else from the
// mesh; face f at or above it is owned face f - m_numOriginalFaces. Edges
// and vertices likewise.

#include <Ai/Pathfinding/Common/zvaiReferenceFrame.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>

class zvAabb;
class zvaiSectionAccessor;

class zvaiNavMeshInstance : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiNavMeshInstance)

    typedef zvaiNavMesh::Face Face;
    typedef zvaiNavMesh::Edge Edge;
    typedef zvaiNavMesh::FaceData FaceData;
    typedef zvaiNavMesh::EdgeData EdgeData;

    enum DebugValues
    {
        DEAD_FACE = zvInt32(0xDEADFACEu),
        DEAD_EDGE = zvInt32(0xDEADED6Eu)
    };

    enum CutInfoValues
    {
        NOT_CUT_EDGE = 65535
    };

    struct AddFaceContext
    {
        Face m_face;
        zvUint8 m_faceFlags;
        FaceData m_data[zvaiNavMesh::MAX_DATA_PER_FACE];
    };

    struct AddEdgeContext
    {
        Edge m_edge;
        EdgeData m_data[zvaiNavMesh::MAX_DATA_PER_EDGE];
        zvUint16 m_cutInfo;
    };

    /// Half bit patterns of the clearance caches' reset values.
    static constexpr zvInt16 CLEARANCE_NOT_COMPUTED = zvInt16(0xBF80); // -1.0
    static constexpr zvInt16 GLOBAL_CLEARANCE_RESET = zvInt16(0x7F7F); // about 3.39e38

    zvaiNavMeshInstance();
    /// Loading in place; finishing re-points the borrowed arrays at the mesh.
    explicit zvaiNavMeshInstance(zvFinishFlag) {}
    /// After loading: re-points the borrowed arrays at m_originalMesh and sets up the clearance cache.
    void finishLoaded();
    ~zvaiNavMeshInstance() override;

    zvaiNavMeshInstance(const zvaiNavMeshInstance&) = delete;
    zvaiNavMeshInstance& operator=(const zvaiNavMeshInstance&) = delete;

    const zvClass* getReflectedClass() const override;

    /// Binds a fresh instance (runtime id -1) to mesh. On an instance that
    /// sits in a collection it reports and changes nothing.
    void init(zvaiNavMesh* mesh, zvUint32 sectionUid, bool setupClearance = true);
    /// Empties everything the instance added and binds it to mesh again.
    void reinit(zvaiNavMesh* mesh, bool setupClearance = true);
    /// Binds without copies: edits through the instance write into the mesh.
    void tempInit(zvaiNavMesh* mesh, bool setupClearance = false);

    ZV_FORCE_INLINE int getNumFaces() const { return m_numOriginalFaces + m_ownedFaces.getSize(); }
    ZV_FORCE_INLINE int getNumEdges() const { return m_numOriginalEdges + m_ownedEdges.getSize(); }
    ZV_FORCE_INLINE int getNumVertices() const { return m_numOriginalVertices + m_ownedVertices.getSize(); }
    ZV_FORCE_INLINE int getNumOriginalFaces() const { return m_numOriginalFaces; }
    ZV_FORCE_INLINE int getNumOriginalEdges() const { return m_numOriginalEdges; }
    ZV_FORCE_INLINE int getNumOriginalVertices() const { return m_numOriginalVertices; }
    ZV_FORCE_INLINE int getFaceDataStriding() const { return m_faceDataStriding; }
    ZV_FORCE_INLINE int getEdgeDataStriding() const { return m_edgeDataStriding; }
    ZV_FORCE_INLINE const zvaiNavMesh* getOriginalMesh() const { return m_originalMesh; }
    ZV_FORCE_INLINE const zvTransformf& getTransform() const { return m_referenceFrame.m_transform; }
    ZV_FORCE_INLINE zvaiReferenceFrame& getReferenceFrame() { return m_referenceFrame; }
    ZV_FORCE_INLINE const zvaiReferenceFrame& getReferenceFrame() const { return m_referenceFrame; }
    ZV_FORCE_INLINE int getRuntimeId() const { return m_runtimeId; }
    ZV_FORCE_INLINE void setRuntimeId(int id) { m_runtimeId = id; }
    ZV_FORCE_INLINE zvUint32 getSectionUid() const { return m_sectionUid; }

    // Inline: every walk reads faces, edges and vertices through these.
    ZV_FORCE_INLINE const Face& getFace(int f) const;
    ZV_FORCE_INLINE const Edge& getEdge(int e) const;
    /// Flag bits (zvaiNavMesh::FaceFlagBits) of face f; 0 while the instance has none.
    int getFaceFlags(int f) const;
    ZV_FORCE_INLINE const zvVector4f& getVertexPositionLocal(int v) const;
    ZV_FORCE_INLINE void getVertexPositionWorld(int v, zvVector4f& out) const
    {
        out.setTransformedPos(m_referenceFrame.m_transform, getVertexPositionLocal(v));
    }
    void getEdgePointsLocal(int e, zvVector4f& a, zvVector4f& b) const;
    void getEdgePointsWorld(int e, zvVector4f& a, zvVector4f& b) const;
    void getAabbWorld(zvAabb& out) const;
    int getOppositeSectionRuntimeIndexForEdge(const Edge& edge) const;
    const Face& getOriginalFace(int f) const;
    const Edge& getOriginalEdge(int e) const;
    /// Owned face f (an instance index at or above the original count).
    const Face& getOwnedFace(int f) const;
    const Edge& getOwnedEdge(int e) const;
    Face& getOwnedFace(int f);
    Edge& getOwnedEdge(int e);
    ZV_FORCE_INLINE const Face& getOwnedFaceConst(int f) const { return getOwnedFace(f); }
    ZV_FORCE_INLINE int getNumOwnedFaces() const { return m_ownedFaces.getSize(); }
    ZV_FORCE_INLINE int getNumOwnedEdges() const { return m_ownedEdges.getSize(); }
    ZV_FORCE_INLINE int getNumOwnedVertices() const { return m_ownedVertices.getSize(); }
    ZV_FORCE_INLINE int getFaceClearanceIndex(int f) const { return m_faceClearanceIndices[f]; }
    /// The element's first data word; 0 when the striding is 0.
    FaceData getFaceDataValue(int f) const;
    EdgeData getEdgeDataValue(int e) const;
    /// The element's data words (owned, instanced or original); null when the striding is 0.
    /// Null when the mesh carries no data words: the common case is answered without a call.
    ZV_FORCE_INLINE const EdgeData* getEdgeDataPtr(int e) const
    {
        return m_edgeDataStriding == 0 ? ZV_NULL : findEdgeData(e);
    }
    ZV_FORCE_INLINE const FaceData* getFaceDataPtr(int f) const
    {
        return m_faceDataStriding == 0 ? ZV_NULL : findFaceData(f);
    }
    bool hasClearanceInfo() const { return m_clearanceCache.getSize() > 0 || m_globalClearanceCache.getSize() > 0; }
    zvReal getGlobalClearance(int v) const;

    void copyFaceData(int f, FaceData* dataOut) const;
    void copyEdgeData(int e, EdgeData* dataOut) const;
    void copyFaceWithData(int f, AddFaceContext& context) const;
    void copyEdgeWithCutInfo(int e, AddEdgeContext& context) const;

    Face* instanceFace(int f);
    Edge* instanceEdge(int e);
    Face* getWritableFace(int f, bool instanceIfNotAlready = true);
    Edge* getWritableEdge(int e, bool instanceIfNotAlready = true);
    FaceData* getWritableFaceData(int f, bool instanceIfNotAlready = true);
    EdgeData* getWritableEdgeData(int e, bool instanceIfNotAlready = true);
    void setFaceDataValue(int f, FaceData value);
    void setEdgeDataValue(int e, EdgeData value);
    void uninstanceFace(int f);
    void uninstanceEdge(int e);

    /// Copies owned element src over dst with everything stored per element;
    /// links to either are left to the caller.
    void copyOwnedEdge(int dst, int src);
    void copyOwnedFace(int dst, int src);
    void copyInstancedEdge(int dst, int src);
    /// Resize the per-element arrays in step. New elements are uninitialised;
    /// out of memory answers ZV_FAILURE with every size kept.
    zvResult setNumOwnedEdges(int n);
    zvResult setNumOwnedFaces(int n);
    zvResult setNumInstancedEdges(int n);

    zvResult appendOwnedVertices(const zvVector4f* vertices, int n);
    /// The first new owned face (an instance index), or -1 when out of memory.
    int appendFaceFlagsAndData(const AddFaceContext* contexts, int n);
    /// The first new owned edge (an instance index), or -1 when out of memory.
    int appendOwnedEdges(const AddEdgeContext* contexts, int n);
    int expandOwnedEdgesBy(int n);

    void initClearanceCache();
    /// initClearanceCache for faces from firstFace on, where the starts of the faces before it are
    /// already those of the faces as they are now and their entries sum to entriesBefore.
    void initClearanceCacheFrom(int firstFace, int entriesBefore);
    /// The face clearance entries the instance's faces take as they are now.
    int getNumClearanceEntries() const;
    void setupGlobalClearanceCache();
    void resetVertexClearances();
    void setMaxGlobalClearance(zvReal value);
    /// Stores the value (first lane) as the vertex's rounded half.
    void setGlobalVertexClearance(int v, zvSimdReal value);
    /// The same into the accessor's current instance, as the clearance queries fill it.
    static void setGlobalVertexClearance(zvaiSectionAccessor& accessor, int v, zvSimdReal value);
    /// After face f changed: its corner entries become "not computed" (resetFaceEntries) and the
    /// global values of its vertices "not computed" (resetVertexEntries).
    void resetFaceClearances(int f, bool resetFaceEntries, bool resetVertexEntries);

    // Borrowed from m_originalMesh, never stored.
    const Face* m_originalFaces;
    zvInt32 m_numOriginalFaces;
    const Edge* m_originalEdges;
    zvInt32 m_numOriginalEdges;
    const zvVector4f* m_originalVertices;
    zvInt32 m_numOriginalVertices;
    const FaceData* m_originalFaceData;
    zvInt32 m_faceDataStriding;
    const EdgeData* m_originalEdgeData;
    zvInt32 m_edgeDataStriding;

    /// One reference held.
    zvaiNavMesh* m_originalMesh;
    zvaiReferenceFrame m_referenceFrame;
    zvArray<zvInt32> m_edgeMap;
    zvArray<zvInt32> m_faceMap;
    zvArray<Face> m_instancedFaces;
    zvArray<Edge> m_instancedEdges;
    zvArray<Face> m_ownedFaces;
    zvArray<Edge> m_ownedEdges;
    zvArray<zvVector4f> m_ownedVertices;
    /// Original faces first, then owned faces.
    zvArray<zvUint8> m_faceFlags;
    /// Per owned edge: its original edge's place in the original face's loop, or NOT_CUT_EDGE.
    zvArray<zvUint16> m_cuttingInfo;
    zvArray<FaceData> m_instancedFaceData;
    zvArray<EdgeData> m_instancedEdgeData;
    zvArray<FaceData> m_ownedFaceData;
    zvArray<EdgeData> m_ownedEdgeData;
    /// Per face 3 * (numEdges - 2) values, -1 while not computed.
    zvArray<zvHalf> m_clearanceCache;
    /// One value per vertex, original then owned.
    zvArray<zvHalf> m_globalClearanceCache;
    zvArray<zvInt32> m_faceClearanceIndices;
    zvReal m_maxGlobalClearance;
    zvUint32 m_sectionUid;
    zvInt32 m_runtimeId;
    zvUint32 m_layer;

private:
    ZV_FORCE_INLINE const EdgeData* findEdgeData(int e) const;
    ZV_FORCE_INLINE const FaceData* findFaceData(int f) const;
    void bindOriginals(zvaiNavMesh* mesh);
    void pointAtMesh();
    /// Room for n more owned edges with their data and cutting info; false when out of memory.
    bool reserveOwnedEdges(int n);
    void releaseMesh();
    void freeAddedData();
    /// The instanced slot of original face or edge i, instanced first when allowed; -1 when refused.
    int writableSlot(int i, bool isFace, bool instanceIfNotAlready, int reportId);
    template <typename T>
    T* instanceElement(int i, zvArray<zvInt32>& map, zvArray<T>& instanced, zvArray<zvInt32>& instancedData,
                       const T* originals, const zvInt32* originalData, int stride);
};

ZV_FORCE_INLINE const zvaiNavMesh::Face& zvaiNavMeshInstance::getFace(int f) const
{
    if (f >= m_numOriginalFaces)
    {
        return m_ownedFaces[f - m_numOriginalFaces];
    }
    if (m_faceMap.isEmpty())
    {
        return f >= 0 && f < m_instancedFaces.getSize() ? m_instancedFaces[f] : m_originalFaces[f];
    }
    // A map holds an entry per original, each -1 or an instanced record: cutting builds it so and a
    // loaded map that does not is dropped (finishLoaded), so its reads need no bounds tests.
    const int mapped = m_faceMap.begin()[f];
    return mapped >= 0 ? m_instancedFaces.begin()[mapped] : m_originalFaces[f];
}

ZV_FORCE_INLINE const zvaiNavMesh::Edge& zvaiNavMeshInstance::getEdge(int e) const
{
    if (e >= m_numOriginalEdges)
    {
        return m_ownedEdges[e - m_numOriginalEdges];
    }
    if (m_edgeMap.isEmpty())
    {
        return e >= 0 && e < m_instancedEdges.getSize() ? m_instancedEdges[e] : m_originalEdges[e];
    }
    // As getFace's map.
    const int mapped = m_edgeMap.begin()[e];
    return mapped >= 0 ? m_instancedEdges.begin()[mapped] : m_originalEdges[e];
}

ZV_FORCE_INLINE const zvVector4f& zvaiNavMeshInstance::getVertexPositionLocal(int v) const
{
    return v < m_numOriginalVertices ? m_originalVertices[v] : m_ownedVertices[v - m_numOriginalVertices];
}

/// Data words of element i in the instance's scheme: owned, instanced or original.
template <typename D>
ZV_FORCE_INLINE const D* zvaiNavMeshInstanceElementData(int i, int numOriginal, int stride, const zvArray<zvInt32>& map,
                                                        const zvArray<D>& instanced, const zvArray<D>& owned,
                                                        const D* original)
{
    if (stride == 0)
    {
        return ZV_NULL;
    }
    if (i >= numOriginal)
    {
        return &owned[(i - numOriginal) * stride];
    }
    const int mapped = map.isEmpty() ? (i * stride < instanced.getSize() ? i : -1) : map[i];
    return mapped >= 0 ? &instanced[mapped * stride] : original + i * stride;
}

ZV_FORCE_INLINE const zvaiNavMesh::FaceData* zvaiNavMeshInstance::findFaceData(int f) const
{
    return zvaiNavMeshInstanceElementData(f, m_numOriginalFaces, m_faceDataStriding, m_faceMap, m_instancedFaceData,
                                          m_ownedFaceData, m_originalFaceData);
}

ZV_FORCE_INLINE const zvaiNavMesh::EdgeData* zvaiNavMeshInstance::findEdgeData(int e) const
{
    return zvaiNavMeshInstanceElementData(e, m_numOriginalEdges, m_edgeDataStriding, m_edgeMap, m_instancedEdgeData,
                                          m_ownedEdgeData, m_originalEdgeData);
}

extern zvClass zvaiNavMeshInstanceClass;
extern zvClass zvaiReferenceFrameClass;
extern const zvTypeInfo zvaiReferenceFrameTypeInfo;
extern zvTypeInfo zvaiNavMeshInstanceTypeInfo;
void zvaiNavMeshInstance_finishCtor(void* object, int finishFlag);
void zvaiNavMeshInstance_cleanup(void* object);
const void* zvaiNavMeshInstance_getVtable();
