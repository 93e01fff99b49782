/*
 * Lays an instance's private changes over a nav mesh it shares by reference. An index below the
 * original count goes through a map, where -1 means the mesh's own element and another value a
 * slot among the instanced copies; indices from the original count up are elements the instance
 * owns. Data rows, flags, cutting info and clearance starts run parallel to the elements, so
 * resizing reserves all the room first. A mesh is bound by init, tempInit or finishLoaded before
 * elements are used, and the clearance caches, laid out from the faces' edge counts, need a new
 * layout when faces or vertices are added.
 */
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTraversalUtils.h>
#include <Common/Base/Math/Aabb/zvAabbUtil.h>
#include <Common/Base/Monitor/zvMonitorStream.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <emmintrin.h>

namespace
{
    // Adding 7 and clearing the low three bits moves up to the next multiple of eight: 9 becomes
    // 16, while 8 and 0 stay as they are.
    constexpr int roundUp8(int n)
    {
        return (n + 7) & ~7;
    }

    /// Clearance entries of a face: three per fan triangle.
    ZV_FORCE_INLINE int clearanceEntries(const zvaiNavMesh::Face& face)
    {
        // A fan over n edges has n - 2 triangles, hence 3n - 6 entries: 3 for a triangle, 6 for a
        // quad. The lower bound keeps a face with fewer than two edges from counting negative.
        return zvMax2(3 * int(face.m_numEdges) - 6, 0);
    }

    // Sets the first count halves to a raw bit pattern, and also the padding up to the next
    // multiple of eight where the capacity has it. A count of 5 with capacity 8 writes one block
    // of eight; with capacity 6 it writes six single entries.
    void fillHalves(zvArray<zvHalf>& a, int count, zvInt16 bits)
    {
        // Whole blocks of eight, into the capacity the caches keep for them.
        const int n = zvMin2(roundUp8(count), a.getCapacity());
        zvHalf* p = a.begin();
        // The reset runs over every face and vertex each cutting step, and the searches between
        // steps write few entries: a block already reset is only read, four at a time, where a
        // store would own its line and write it back.
        const __m128i block = _mm_set1_epi16(short(bits));
        int i = 0;
        // One round covers 32 halves, or 64 bytes. Loads and stores are the unaligned kind, so the
        // array's start needs no special alignment.
        for (; i + 32 <= n; i += 32)
        {
            __m128i* q = reinterpret_cast<__m128i*>(p + i);
            const __m128i v0 = _mm_loadu_si128(q), v1 = _mm_loadu_si128(q + 1);
            const __m128i v2 = _mm_loadu_si128(q + 2), v3 = _mm_loadu_si128(q + 3);
            const __m128i same = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi16(v0, block), _mm_cmpeq_epi16(v1, block)),
                                               _mm_and_si128(_mm_cmpeq_epi16(v2, block), _mm_cmpeq_epi16(v3, block)));
            // The mask has one bit per byte of the combined comparison, so it is 0xFFFF only if
            // all 32 halves already hold the pattern. A single different half rewrites the whole
            // round.
            if (_mm_movemask_epi8(same) != 0xFFFF)
            {
                _mm_storeu_si128(q, block);
                _mm_storeu_si128(q + 1, block);
                _mm_storeu_si128(q + 2, block);
                _mm_storeu_si128(q + 3, block);
            }
        }
        for (; i + 8 <= n; i += 8)
        {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), block);
        }
        // Runs only when the capacity cut n to something that is not a multiple of eight.
        for (; i < n; ++i)
        {
            p[i].setBits(bits);
        }
    }

    // Makes view show storage's elements without copying them. What view held is let go first, and
    // the view is good only while storage keeps its buffer: a write through it changes storage
    // itself.
    template <typename T> void setViewOf(zvArray<T>& view, zvArray<T>& storage)
    {
        view.clearAndDeallocate();
        view.setDataUserFree(storage.begin(), storage.getSize(), storage.getSize());
    }
} // namespace

// The invalid runtime id marks the instance as free to bind; init and tempInit turn away an
// instance with any other id.
zvaiNavMeshInstance::zvaiNavMeshInstance()
    : m_originalFaces(ZV_NULL), m_numOriginalFaces(0), m_originalEdges(ZV_NULL), m_numOriginalEdges(0),
      m_originalVertices(ZV_NULL), m_numOriginalVertices(0), m_originalFaceData(ZV_NULL), m_faceDataStriding(0),
      m_originalEdgeData(ZV_NULL), m_edgeDataStriding(0), m_originalMesh(ZV_NULL), m_maxGlobalClearance(5.0f),
      m_sectionUid(0xFFFFFFFFu), m_runtimeId(ZVAI_INVALID_RUNTIME_INDEX), m_layer(1)
{
}

// The mesh is released last because, after tempInit, the instanced arrays are views into the
// mesh's own storage.
zvaiNavMeshInstance::~zvaiNavMeshInstance()
{
    m_edgeMap.clearAndDeallocate();
    m_faceMap.clearAndDeallocate();
    m_instancedFaces.clearAndDeallocate();
    m_instancedEdges.clearAndDeallocate();
    m_ownedFaces.clearAndDeallocate();
    m_ownedEdges.clearAndDeallocate();
    m_ownedVertices.clearAndDeallocate();
    m_faceFlags.clearAndDeallocate();
    freeAddedData();
    releaseMesh();
}

// Drops what is kept alongside the elements: data rows, cutting info and clearance caches. Maps,
// flags and the elements themselves are left to the caller.
void zvaiNavMeshInstance::freeAddedData()
{
    m_cuttingInfo.clearAndDeallocate();
    m_instancedFaceData.clearAndDeallocate();
    m_instancedEdgeData.clearAndDeallocate();
    m_ownedFaceData.clearAndDeallocate();
    m_ownedEdgeData.clearAndDeallocate();
    m_clearanceCache.clearAndDeallocate();
    m_globalClearanceCache.clearAndDeallocate();
    m_faceClearanceIndices.clearAndDeallocate();
}

// Clearing the pointer makes a second call harmless. The borrowed array pointers are not touched,
// so a caller that goes on using the instance must point them elsewhere, as bindOriginals does.
void zvaiNavMeshInstance::releaseMesh()
{
    if (m_originalMesh != ZV_NULL)
    {
        m_originalMesh->removeReference();
        m_originalMesh = ZV_NULL;
    }
}

// The new reference is taken before the old one is given up. Binding the same mesh again with a
// count of 1 goes to 2 and back to 1, where the other order would pass through 0 and destroy it.
void zvaiNavMeshInstance::bindOriginals(zvaiNavMesh* mesh)
{
    if (mesh != ZV_NULL)
    {
        mesh->addReference();
    }
    releaseMesh();
    m_originalMesh = mesh;
    pointAtMesh();
}

// A loaded instance is finished in the loader's order, so its mesh may still be unfinished bytes:
// only the mesh's stored arrays and counts are read, never through its virtual table, and no member
// function of the mesh is called (the attribute does not reach the accessors inlined here).
__attribute__((no_sanitize("vptr"))) void zvaiNavMeshInstance::pointAtMesh()
{
    // These pointers and counts are borrowed copies, so they go stale if the mesh's arrays move or
    // change size. Without a mesh every pointer is null and every count zero.
    const zvaiNavMesh* mesh = m_originalMesh;
    m_originalFaces = mesh ? mesh->m_faces.begin() : ZV_NULL;
    m_numOriginalFaces = mesh ? mesh->m_faces.getSize() : 0;
    m_originalEdges = mesh ? mesh->m_edges.begin() : ZV_NULL;
    m_numOriginalEdges = mesh ? mesh->m_edges.getSize() : 0;
    m_originalVertices = mesh ? mesh->m_vertices.begin() : ZV_NULL;
    m_numOriginalVertices = mesh ? mesh->m_vertices.getSize() : 0;
    m_originalFaceData = mesh ? mesh->m_faceData.begin() : ZV_NULL;
    m_faceDataStriding = mesh ? mesh->m_faceDataStriding : 0;
    m_originalEdgeData = mesh ? mesh->m_edgeData.begin() : ZV_NULL;
    m_edgeDataStriding = mesh ? mesh->m_edgeDataStriding : 0;
}

namespace
{
    enum MapFit
    {
        MAP_FITS,
        MAP_UNFIT,
        MAP_UNCHECKED
    };

    /// Whether a loaded map is empty or names, per original element, -1 or an instanced element
    /// no other original names. Instancing gives every copy one original; a slot named twice would
    /// be renumbered or dropped for one of its originals by a compaction that only looks at the
    /// other, leaving a stale index behind. MAP_UNCHECKED: the room to tell repeats was refused.
    MapFit mapFits(const zvArray<zvInt32>& map, int numOriginal, int numInstanced)
    {
        // An empty map is valid and means that indices are used unchanged.
        if (map.isEmpty())
        {
            return MAP_FITS;
        }
        if (map.getSize() != numOriginal)
        {
            return MAP_UNFIT;
        }
        // The range is checked in a pass of its own, so that the second pass can use each entry as
        // a bit index without a test.
        for (zvInt32 mapped : map)
        {
            if (mapped < -1 || mapped >= numInstanced)
            {
                return MAP_UNFIT;
            }
        }
        zvArray<zvUint32> named;
        // One bit per instanced element, rounded up to whole words: 32 elements take one word, 33
        // take two.
        const int numWords = (numInstanced + 31) >> 5;
        if (named.reserveExactly(numWords).isFailure())
        {
            return MAP_UNCHECKED;
        }
        named.setSizeUnchecked(numWords);
        std::fill_n(named.begin(), numWords, 0u);
        for (zvInt32 mapped : map)
        {
            if (mapped < 0)
            {
                continue;
            }
            // The low five bits choose the bit and the rest the word: slot 37 is bit 5 of word 1.
            // A bit found already set means two originals name the same slot.
            const zvUint32 bit = 1u << (mapped & 31);
            zvUint32& word = named[mapped >> 5];
            if ((word & bit) != 0)
            {
                return MAP_UNFIT;
            }
            word |= bit;
        }
        return MAP_FITS;
    }

    /// A map that does not fit would send every lookup outside its arrays: the
    /// instanced copies it describes are dropped, so the mesh's own elements show.
    template <typename T, typename D>
    void dropUnfitMap(zvArray<zvInt32>& map, int numOriginal, zvArray<T>& instanced, zvArray<D>& instancedData,
                      const char* what)
    {
        // Copies that could not be checked are dropped just like those that failed the check; only
        // the warning differs.
        const MapFit fit = mapFits(map, numOriginal, instanced.getSize());
        if (fit != MAP_FITS)
        {
            if (fit == MAP_UNFIT)
            {
                ZV_WARN(0x2CB149F1, "A loaded nav-mesh instance's " << what << " map does not fit its mesh; its "
                                                                    << "instanced " << what << "s are dropped.");
            }
            else
            {
                ZV_WARN(0x2CB149F2, "Out of memory checking a loaded nav-mesh instance's "
                                        << what << " map; its instanced " << what << "s are dropped.");
            }
            // Map, copies and data go together. With the map empty and copies left behind,
            // original f would be read from copy f, whatever that copy was made from.
            map.clear();
            instanced.clear();
            instancedData.clear();
        }
    }
} // namespace

// Completes an instance whose arrays came from a load. The order matters: the original counts must
// be set before the maps are measured against them, and the maps must be sound before the
// clearance layout reads faces through them.
void zvaiNavMeshInstance::finishLoaded()
{
    // The loaded pointer is the instance's reference: only the borrowed arrays are re-pointed.
    if (m_originalMesh != ZV_NULL)
    {
        pointAtMesh();
    }
    dropUnfitMap(m_faceMap, m_numOriginalFaces, m_instancedFaces, m_instancedFaceData, "face");
    dropUnfitMap(m_edgeMap, m_numOriginalEdges, m_instancedEdges, m_instancedEdgeData, "edge");
    initClearanceCache();
}

// Binds a free instance to a mesh and starts it with no changes: every map entry -1, every flag 0,
// no owned or instanced elements. It does nothing if the instance has a runtime id or the mesh is
// null.
void zvaiNavMeshInstance::init(zvaiNavMesh* mesh, zvUint32 sectionUid, bool setupClearance)
{
    ZV_ASSERT(0x2CB149E6, m_runtimeId == ZVAI_INVALID_RUNTIME_INDEX, "m_runtimeId == ZVAI_INVALID_RUNTIME_INDEX");
    if (m_runtimeId != ZVAI_INVALID_RUNTIME_INDEX || mesh == ZV_NULL)
    {
        // Rebinding an instance a collection holds would pull its arrays from under the collection.
        return;
    }

    const zvArray<zvaiStreamingSet>& sets = mesh->m_streamingSets;
    // A mesh without streaming sets accepts any UID.
    bool known = sets.isEmpty();
    for (int i = 0; i < sets.getSize() && !known; ++i)
    {
        known = sets[i].m_thisUid == sectionUid;
    }
    // An unknown UID only produces a warning that lists the mesh's own UIDs; the binding below
    // still goes ahead.
    if (!known)
    {
        char text[ZV_ERR_STREAM_SIZE];
        int len = std::snprintf(text, sizeof(text),
                                "zvaiNavMeshInstance::init() called with UID 0x%08x which isn't in the zvaiNavMesh's "
                                "m_streamingSets. The UID is likely incorrect, and edges matched will fail for this "
                                "instance.\nUIDs for the zvaiNavMesh are: ",
                                sectionUid);
        for (int i = 0; i < sets.getSize(); ++i)
        {
            const zvUint32 uid = sets[i].m_thisUid;
            ZV_ASSERT(0x19291575, uid != 0xFFFFFFFFu, "pointer map keys must not be the empty value");
            // The reserved empty value is left out, and a UID that several sets share is printed
            // only at its first place in the list.
            bool seen = uid == 0xFFFFFFFFu;
            for (int k = 0; k < i && !seen; ++k)
            {
                seen = sets[k].m_thisUid == uid;
            }
            // snprintf returns the length the full text would have had, so len can pass the end of
            // the buffer. From then on nothing more is written, which keeps the offset and the
            // remaining size valid.
            if (!seen && len >= 0 && len < int(sizeof(text)))
            {
                len += std::snprintf(text + len, sizeof(text) - size_t(len), "0x%08x ", uid);
            }
        }
        if (zvError::messageWarning(0x20B7CA77, text, __FILE__, __LINE__) != 0)
        {
            zvPlatform::debugBreak();
        }
    }

    m_sectionUid = sectionUid;
    // Must come before the maps and flags are sized, since it sets the original counts they use.
    bindOriginals(mesh);

    const char* inUse =
        "zvaiNavMeshInstance::init() called on instance that's already in use. Call zvaiNavMeshInstance::reinit() "
        "instead.";
    ZV_ASSERT(0x382D0804, m_faceMap.isEmpty(), inUse);
    ZV_ASSERT(0x3754A21A, m_edgeMap.isEmpty(), inUse);
    ZV_ASSERT(0x6B8CB60D, m_faceFlags.isEmpty(), inUse);

    // -1 means not instanced, so at first each lookup falls through to the mesh.
    m_faceMap.setSize(m_numOriginalFaces);
    for (int i = 0; i < m_faceMap.getSize(); ++i)
    {
        m_faceMap[i] = -1;
    }
    m_edgeMap.setSize(m_numOriginalEdges);
    for (int i = 0; i < m_edgeMap.getSize(); ++i)
    {
        m_edgeMap[i] = -1;
    }
    m_faceFlags.setSize(m_numOriginalFaces);
    // Skips the call for a mesh without faces, where the array may have no buffer to pass.
    if (m_faceFlags.getSize() > 0)
    {
        std::memset(m_faceFlags.begin(), 0, size_t(m_faceFlags.getSize()));
    }

    // A tempInit before leaves views of the mesh here; they are dropped, not freed.
    m_ownedFaces.clearAndDeallocate();
    m_ownedEdges.clearAndDeallocate();
    m_ownedVertices.clearAndDeallocate();
    m_instancedEdges.clearAndDeallocate();
    m_instancedFaces.clearAndDeallocate();
    // Data, cutting info and caches of the elements just dropped would
    // otherwise keep their sizes and break the count * striding invariants.
    freeAddedData();

    // The layout comes first because the reset covers only as many entries as the caches then
    // hold.
    if (setupClearance)
    {
        initClearanceCache();
        resetVertexClearances();
    }
}

// Binds again under the same section UID. Clearing the maps, flags and runtime id is what lets
// init accept an instance already in use; init then drops the owned and instanced elements. The
// instance must be out of any collection by then, as its id is lost here.
void zvaiNavMeshInstance::reinit(zvaiNavMesh* mesh, bool setupClearance)
{
    m_faceMap.clear();
    m_edgeMap.clear();
    m_faceFlags.clear();
    m_runtimeId = ZVAI_INVALID_RUNTIME_INDEX;
    init(mesh, m_sectionUid, setupClearance);
}

// A quick binding that copies no elements: the instanced arrays become views of the mesh's arrays
// and no maps or flags are built. With the maps empty, face f is slot f, so a write through the
// getWritable functions lands in the mesh itself.
void zvaiNavMeshInstance::tempInit(zvaiNavMesh* mesh, bool setupClearance)
{
    ZV_ASSERT(0x2CB149E6, m_runtimeId == ZVAI_INVALID_RUNTIME_INDEX, "m_runtimeId == ZVAI_INVALID_RUNTIME_INDEX");
    if (m_runtimeId != ZVAI_INVALID_RUNTIME_INDEX || mesh == ZV_NULL)
    {
        return;
    }
    // A valid id from here on, so a later init is refused unless reinit clears it first.
    m_runtimeId = 0;
    bindOriginals(mesh);
    setViewOf(m_instancedFaces, mesh->m_faces);
    setViewOf(m_instancedEdges, mesh->m_edges);
    setViewOf(m_instancedFaceData, mesh->m_faceData);
    setViewOf(m_instancedEdgeData, mesh->m_edgeData);
    if (setupClearance)
    {
        initClearanceCache();
        resetVertexClearances();
    }
}

int zvaiNavMeshInstance::getFaceFlags(int f) const
{
    // There are no flags after a tempInit on a fresh instance; each face then reads as 0.
    return m_faceFlags.isEmpty() ? 0 : int(m_faceFlags[f]);
}

void zvaiNavMeshInstance::getEdgePointsLocal(int e, zvVector4f& a, zvVector4f& b) const
{
    const Edge& edge = getEdge(e);
    a = getVertexPositionLocal(edge.m_a);
    b = getVertexPositionLocal(edge.m_b);
}

void zvaiNavMeshInstance::getEdgePointsWorld(int e, zvVector4f& a, zvVector4f& b) const
{
    const Edge& edge = getEdge(e);
    getVertexPositionWorld(edge.m_a, a);
    getVertexPositionWorld(edge.m_b, b);
}

void zvaiNavMeshInstance::getAabbWorld(zvAabb& out) const
{
    // Without a mesh there is no box to transform, so the result is the empty box.
    if (m_originalMesh == ZV_NULL)
    {
        out.setEmpty();
        return;
    }
    zvVector4f zero;
    zero.setZero();
    zvAabbUtil::transformAabbExpanded(m_referenceFrame.m_transform, m_originalMesh->m_aabb, zero, out);
}

// Gives the runtime id of the section across the edge, or the invalid index if nothing lies
// opposite. Only an external edge has the id read from its key; the opposite of an internal edge
// is in this same section.
int zvaiNavMeshInstance::getOppositeSectionRuntimeIndexForEdge(const Edge& edge) const
{
    if (!edge.hasOpposite())
    {
        return ZVAI_INVALID_RUNTIME_INDEX;
    }
    if (edge.isExternal())
    {
        return int(zvaiGetRuntimeIdFromPacked(edge.m_oppositeEdge));
    }
    const int thisRuntimeId = m_runtimeId;
    ZV_ASSERT(0x59640C0C, thisRuntimeId >= 0 && thisRuntimeId < (int)ZVAI_MAX_NUM_SECTIONS,
              "thisRuntimeId >= 0 && thisRuntimeId < (int) ZVAI_MAX_NUM_SECTIONS");
    return thisRuntimeId;
}

const zvaiNavMesh::Face& zvaiNavMeshInstance::getOriginalFace(int f) const
{
    // Reads the mesh's own face, even where an instanced copy replaces it for ordinary lookups.
    ZV_ASSERT(0x1BB01670, f < m_numOriginalFaces, "fIdx < m_numOriginalFaces");
    return m_originalFaces[f];
}

const zvaiNavMesh::Edge& zvaiNavMeshInstance::getOriginalEdge(int e) const
{
    ZV_ASSERT(0x49137B4A, e < m_numOriginalEdges, "eIdx < m_numOriginalEdges");
    return m_originalEdges[e];
}

const zvaiNavMesh::Face& zvaiNavMeshInstance::getOwnedFace(int f) const
{
    // Owned faces are numbered after the originals: with 100 original faces, face 103 is owned
    // slot 3.
    ZV_ASSERT(0x2AB99959, f >= m_numOriginalFaces, "fIdx >= m_numOriginalFaces");
    return m_ownedFaces[f - m_numOriginalFaces];
}

const zvaiNavMesh::Edge& zvaiNavMeshInstance::getOwnedEdge(int e) const
{
    ZV_ASSERT(0x7FA15FB9, e >= m_numOriginalEdges, "eIdx >= m_numOriginalEdges");
    return m_ownedEdges[e - m_numOriginalEdges];
}

zvaiNavMesh::Face& zvaiNavMeshInstance::getOwnedFace(int f)
{
    ZV_ASSERT(0x2AB99959, f >= m_numOriginalFaces, "fIdx >= m_numOriginalFaces");
    return m_ownedFaces[f - m_numOriginalFaces];
}

zvaiNavMesh::Edge& zvaiNavMeshInstance::getOwnedEdge(int e)
{
    ZV_ASSERT(0x7FA15FB9, e >= m_numOriginalEdges, "eIdx >= m_numOriginalEdges");
    return m_ownedEdges[e - m_numOriginalEdges];
}

namespace
{
    /// Copies row src of stride words over row dst.
    void copyRow(zvArray<zvInt32>& rows, int stride, int dst, int src)
    {
        // With stride 2, copying row 4 over row 1 moves words 8 and 9 to words 2 and 3. A stride
        // of 0 copies nothing.
        for (int k = 0; k < stride; ++k)
        {
            rows[dst * stride + k] = rows[src * stride + k];
        }
    }
} // namespace

// Both arguments are owned slots, not edge indices. The edge, its cutting info and its data row
// move together; faces and opposite links that name the old index are the caller's to renumber.
void zvaiNavMeshInstance::copyOwnedEdge(int dst, int src)
{
    m_ownedEdges[dst] = m_ownedEdges[src];
    m_cuttingInfo[dst] = m_cuttingInfo[src];
    copyRow(m_ownedEdgeData, m_edgeDataStriding, dst, src);
}

void zvaiNavMeshInstance::copyOwnedFace(int dst, int src)
{
    m_ownedFaces[dst] = m_ownedFaces[src];
    // The per-face arrays count the original faces first.
    m_faceFlags[m_numOriginalFaces + dst] = m_faceFlags[m_numOriginalFaces + src];
    // Only the start index is copied. The clearance entries stay where they are, so both slots
    // name the same entries until one is overwritten or the cache is laid out again.
    m_faceClearanceIndices[m_numOriginalFaces + dst] = m_faceClearanceIndices[m_numOriginalFaces + src];
    copyRow(m_ownedFaceData, m_faceDataStriding, dst, src);
}

// The map is not updated: the original that named src still does, and the caller has to redirect
// it to dst.
void zvaiNavMeshInstance::copyInstancedEdge(int dst, int src)
{
    m_instancedEdges[dst] = m_instancedEdges[src];
    copyRow(m_instancedEdgeData, m_edgeDataStriding, dst, src);
}

// Sets the number of owned edges, not of all edges. When this grows the arrays, the caller has to
// fill the new edges, cutting info and data rows.
zvResult zvaiNavMeshInstance::setNumOwnedEdges(int n)
{
    // Every reservation first, so a failure leaves all sizes in step.
    if (m_ownedEdges.reserve(n).isFailure() || m_cuttingInfo.reserve(n).isFailure() ||
        m_ownedEdgeData.reserve(n * m_edgeDataStriding).isFailure())
    {
        return ZV_FAILURE;
    }
    m_ownedEdges.setSizeUnchecked(n);
    m_cuttingInfo.setSizeUnchecked(n);
    m_ownedEdgeData.setSizeUnchecked(n * m_edgeDataStriding);
    return ZV_SUCCESS;
}

zvResult zvaiNavMeshInstance::setNumOwnedFaces(int n)
{
    // Flags and clearance starts cover the original faces too: with 100 originals and n = 4 they
    // hold 104 entries, while the owned faces hold 4.
    const int numFaces = m_numOriginalFaces + n;
    if (m_ownedFaces.reserve(n).isFailure() || m_faceFlags.reserve(numFaces).isFailure() ||
        m_faceClearanceIndices.reserve(numFaces).isFailure() ||
        m_ownedFaceData.reserve(n * m_faceDataStriding).isFailure())
    {
        return ZV_FAILURE;
    }
    m_ownedFaces.setSizeUnchecked(n);
    m_faceFlags.setSizeUnchecked(numFaces);
    m_faceClearanceIndices.setSizeUnchecked(numFaces);
    m_ownedFaceData.setSizeUnchecked(n * m_faceDataStriding);
    return ZV_SUCCESS;
}

// The map is not looked at, so before shrinking no entry may still name a slot at or past n.
zvResult zvaiNavMeshInstance::setNumInstancedEdges(int n)
{
    if (m_instancedEdges.reserve(n).isFailure() || m_instancedEdgeData.reserve(n * m_edgeDataStriding).isFailure())
    {
        return ZV_FAILURE;
    }
    m_instancedEdges.setSizeUnchecked(n);
    m_instancedEdgeData.setSizeUnchecked(n * m_edgeDataStriding);
    return ZV_SUCCESS;
}

zvReal zvaiNavMeshInstance::getGlobalClearance(int v) const
{
    // Searches on other threads may be filling the cache entry.
    return zvaiNavMeshTraversalUtils::halfToReal(zvaiNavMeshTraversalUtils::loadHalf(m_globalClearanceCache[v]));
}

namespace
{
    template <typename D> void copyWords(const D* src, int stride, D* dst)
    {
        // At most four words are copied, whatever the stride. A null source leaves the destination
        // as it was, so a caller that needs defined values there must set them first.
        const int n = zvMin2(stride, 4);
        for (int k = 0; src != ZV_NULL && k < n; ++k)
        {
            dst[k] = src[k];
        }
    }
} // namespace

void zvaiNavMeshInstance::copyFaceData(int f, FaceData* dataOut) const
{
    copyWords(zvaiNavMeshInstanceElementData(f, m_numOriginalFaces, m_faceDataStriding, m_faceMap, m_instancedFaceData,
                                             m_ownedFaceData, m_originalFaceData),
              m_faceDataStriding, dataOut);
}

void zvaiNavMeshInstance::copyEdgeData(int e, EdgeData* dataOut) const
{
    copyWords(zvaiNavMeshInstanceElementData(e, m_numOriginalEdges, m_edgeDataStriding, m_edgeMap, m_instancedEdgeData,
                                             m_ownedEdgeData, m_originalEdgeData),
              m_edgeDataStriding, dataOut);
}

zvaiNavMesh::FaceData zvaiNavMeshInstance::getFaceDataValue(int f) const
{
    const FaceData* data = getFaceDataPtr(f);
    // A face without data reads as 0, which a caller cannot tell from a stored 0.
    return data != ZV_NULL ? *data : 0;
}

zvaiNavMesh::EdgeData zvaiNavMeshInstance::getEdgeDataValue(int e) const
{
    const EdgeData* data = getEdgeDataPtr(e);
    return data != ZV_NULL ? *data : 0;
}

// Gathers a face, its flags and its data in the form appendFaceFlagsAndData takes, so the face can
// be added again as an owned one.
void zvaiNavMeshInstance::copyFaceWithData(int f, AddFaceContext& context) const
{
    context.m_face = getFace(f);
    context.m_faceFlags = zvUint8(getFaceFlags(f));
    copyFaceData(f, context.m_data);
}

void zvaiNavMeshInstance::copyEdgeWithCutInfo(int e, AddEdgeContext& context) const
{
    context.m_edge = getEdge(e);
    copyEdgeData(e, context.m_data);
    // Only owned edges have cutting info, stored by owned slot; an original edge is reported as
    // not cut.
    context.m_cutInfo = e < m_numOriginalEdges ? zvUint16(NOT_CUT_EDGE) : m_cuttingInfo[e - m_numOriginalEdges];
}

// Copies an original element into the instance the first time it has to be changed and returns the
// copy, or null if memory is refused. A later call for the same index returns the same copy. The
// pointer lasts only until the instanced array grows.
template <typename T>
T* zvaiNavMeshInstance::instanceElement(int i, zvArray<zvInt32>& map, zvArray<T>& instanced,
                                        zvArray<zvInt32>& instancedData, const T* originals,
                                        const zvInt32* originalData, int stride)
{
    ZV_ASSERT(0x7B5C4CAA, map.getSize(), "instanceMap.getSize()");
    // Without a map the index is the slot itself, and nothing can be added: an index outside the
    // copies gives null.
    if (map.isEmpty())
    {
        return i >= 0 && i < instanced.getSize() ? &instanced[i] : ZV_NULL;
    }
    if (map[i] != -1)
    {
        return &instanced[map[i]];
    }
    // Room for the element and its data row is secured before either is added. A refusal therefore
    // leaves both arrays in step and the map still at -1.
    if (instanced.reserve(instanced.getSize() + 1).isFailure() ||
        instancedData.reserve(instancedData.getSize() + stride).isFailure())
    {
        return ZV_NULL;
    }
    const int index = instanced.getSize();
    instanced.pushBack(originals[i]);
    instancedData.append(originalData + i * stride, stride);
    // Written last, once the copy and its data exist; from here lookups see the copy instead of
    // the original.
    map[i] = index;
    return &instanced[index];
}

zvaiNavMesh::Face* zvaiNavMeshInstance::instanceFace(int f)
{
    return instanceElement(f, m_faceMap, m_instancedFaces, m_instancedFaceData, m_originalFaces, m_originalFaceData,
                           m_faceDataStriding);
}

zvaiNavMesh::Edge* zvaiNavMeshInstance::instanceEdge(int e)
{
    return instanceElement(e, m_edgeMap, m_instancedEdges, m_instancedEdgeData, m_originalEdges, m_originalEdgeData,
                           m_edgeDataStriding);
}

// Finds the instanced slot of an original face or edge, making the copy if allowed. The result is
// -1 when there is no copy and none may be made, or when making one ran out of memory. Callers
// deal with owned indices beforehand, as the map has no entries for those.
int zvaiNavMeshInstance::writableSlot(int i, bool isFace, bool instanceIfNotAlready, int reportId)
{
    zvArray<zvInt32>& map = isFace ? m_faceMap : m_edgeMap;
    const int mappedIdx = map.isEmpty() ? i : map[i];
    if (mappedIdx != -1)
    {
        return mappedIdx;
    }
    ZV_ASSERT(reportId, instanceIfNotAlready || mappedIdx != -1, "instanceIfNotAlready || mappedIdx != -1");
    const bool instanced = instanceIfNotAlready && (isFace ? instanceFace(i) != ZV_NULL : instanceEdge(i) != ZV_NULL);
    // The map is read again because instancing has just written the new slot into it.
    return instanced ? map[i] : -1;
}

// An owned face belongs to the instance already and is returned directly; an original one needs a
// copy. The pointer must not be kept across calls that add faces, since the array may move.
zvaiNavMesh::Face* zvaiNavMeshInstance::getWritableFace(int f, bool instanceIfNotAlready)
{
    if (f >= m_numOriginalFaces)
    {
        return &m_ownedFaces[f - m_numOriginalFaces];
    }
    const int slot = writableSlot(f, true, instanceIfNotAlready, 0x6779775F);
    return slot < 0 ? ZV_NULL : &m_instancedFaces[slot];
}

zvaiNavMesh::Edge* zvaiNavMeshInstance::getWritableEdge(int e, bool instanceIfNotAlready)
{
    if (e >= m_numOriginalEdges)
    {
        return &m_ownedEdges[e - m_numOriginalEdges];
    }
    const int slot = writableSlot(e, false, instanceIfNotAlready, 0x6779775F);
    return slot < 0 ? ZV_NULL : &m_instancedEdges[slot];
}

zvaiNavMesh::FaceData* zvaiNavMeshInstance::getWritableFaceData(int f, bool instanceIfNotAlready)
{
    // With no data words per face there is nothing to point at, and no copy is made just to find
    // that out.
    if (m_faceDataStriding == 0)
    {
        return ZV_NULL;
    }
    if (f >= m_numOriginalFaces)
    {
        return &m_ownedFaceData[(f - m_numOriginalFaces) * m_faceDataStriding];
    }
    const int slot = writableSlot(f, true, instanceIfNotAlready, 0x6779775E);
    // Rows are found by slot times stride: slot 3 with stride 2 starts at word 6.
    return slot < 0 ? ZV_NULL : &m_instancedFaceData[slot * m_faceDataStriding];
}

zvaiNavMesh::EdgeData* zvaiNavMeshInstance::getWritableEdgeData(int e, bool instanceIfNotAlready)
{
    if (m_edgeDataStriding == 0)
    {
        return ZV_NULL;
    }
    if (e >= m_numOriginalEdges)
    {
        return &m_ownedEdgeData[(e - m_numOriginalEdges) * m_edgeDataStriding];
    }
    const int slot = writableSlot(e, false, instanceIfNotAlready, 0x6779775E);
    return slot < 0 ? ZV_NULL : &m_instancedEdgeData[slot * m_edgeDataStriding];
}

// Writes the first data word only, and never makes a copy. An original face must be instanced
// beforehand, otherwise the lookup asserts and the value is dropped.
void zvaiNavMeshInstance::setFaceDataValue(int f, FaceData value)
{
    if (FaceData* p = getWritableFaceData(f, false))
    {
        *p = value;
    }
}

void zvaiNavMeshInstance::setEdgeDataValue(int e, EdgeData value)
{
    if (EdgeData* p = getWritableEdgeData(e, false))
    {
        *p = value;
    }
}

// Makes the mesh's own face show again. The copy's slot is blanked and marked dead but not
// removed, because removing it would shift the slots that other map entries name.
void zvaiNavMeshInstance::uninstanceFace(int f)
{
    if (m_faceMap.isEmpty())
    {
        return;
    }
    const int mapped = m_faceMap[f];
    if (mapped == -1)
    {
        ZV_ASSERT(0x5F04180C, false, "Face isn't instanced!");
        return;
    }
    m_instancedFaces[mapped] = Face();
    // The mark goes in the first word of the data row, so with a stride of 0 the dead slot carries
    // none.
    if (m_faceDataStriding > 0)
    {
        m_instancedFaceData[mapped * m_faceDataStriding] = DEAD_FACE;
    }
    m_faceMap[f] = -1;
}

void zvaiNavMeshInstance::uninstanceEdge(int e)
{
    if (m_edgeMap.isEmpty())
    {
        return;
    }
    const int mapped = m_edgeMap[e];
    if (mapped == -1)
    {
        ZV_ASSERT(0x5F04180C, false, "Edge isn't instanced!");
        return;
    }
    // The opposite links, flags, padding and cost are reset one by one; the end vertices keep
    // their old values in the dead slot.
    Edge& edge = m_instancedEdges[mapped];
    edge.m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
    edge.m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
    edge.m_flags = zvaiNavMesh::EDGE_ORIGINAL;
    edge.m_paddingByte = 0;
    edge.m_userEdgeCost.setBits(0);
    if (m_edgeDataStriding > 0)
    {
        m_instancedEdgeData[mapped * m_edgeDataStriding] = DEAD_EDGE;
    }
    m_edgeMap[e] = -1;
}

// New vertices have no entry in the global clearance cache until the caches are laid out again.
zvResult zvaiNavMeshInstance::appendOwnedVertices(const zvVector4f* vertices, int n)
{
    if (n < 0 || m_ownedVertices.reserve(m_ownedVertices.getSize() + n).isFailure())
    {
        return ZV_FAILURE;
    }
    m_ownedVertices.append(vertices, n);
    return ZV_SUCCESS;
}

// Adds n faces with flags and data and returns the index of the first, or -1 with no sizes changed
// if n is negative or memory is refused. Clearance starts are not added here, so a new layout has
// to follow before clearances of these faces are used.
int zvaiNavMeshInstance::appendFaceFlagsAndData(const AddFaceContext* contexts, int n)
{
    const int stride = m_faceDataStriding;
    if (n < 0 || m_faceFlags.reserve(m_faceFlags.getSize() + n).isFailure() ||
        m_ownedFaces.reserve(m_ownedFaces.getSize() + n).isFailure() ||
        m_ownedFaceData.reserve(m_ownedFaceData.getSize() + n * stride).isFailure())
    {
        return -1;
    }
    // Taken before the additions, while the face count is still the index of the first new face.
    const int first = getNumFaces();
    for (int i = 0; i < n; ++i)
    {
        m_faceFlags.pushBack(contexts[i].m_faceFlags);
        m_ownedFaces.pushBack(contexts[i].m_face);
        m_ownedFaceData.append(contexts[i].m_data, zvMin2(stride, 4));
    }
    return first;
}

// Secures room in the three arrays that run parallel to the owned edges. A refusal part of the way
// through may leave some with more capacity, but no size changes.
bool zvaiNavMeshInstance::reserveOwnedEdges(int n)
{
    return n >= 0 && m_ownedEdges.reserve(m_ownedEdges.getSize() + n).isSuccess() &&
           m_cuttingInfo.reserve(m_cuttingInfo.getSize() + n).isSuccess() &&
           m_ownedEdgeData.reserve(m_ownedEdgeData.getSize() + n * m_edgeDataStriding).isSuccess();
}

int zvaiNavMeshInstance::appendOwnedEdges(const AddEdgeContext* contexts, int n)
{
    const int stride = m_edgeDataStriding;
    if (!reserveOwnedEdges(n))
    {
        return -1;
    }
    const int first = getNumEdges();
    for (int i = 0; i < n; ++i)
    {
        m_ownedEdges.pushBack(contexts[i].m_edge);
        m_ownedEdgeData.append(contexts[i].m_data, zvMin2(stride, 4));
        m_cuttingInfo.pushBack(contexts[i].m_cutInfo);
    }
    return first;
}

// Adds n edges for the caller to fill in and returns the index of the first, or -1 on failure.
// Only the cutting info gets a value here; edges and data rows are to be written before they are
// read.
int zvaiNavMeshInstance::expandOwnedEdgesBy(int n)
{
    const int stride = m_edgeDataStriding;
    if (!reserveOwnedEdges(n))
    {
        return -1;
    }
    const int first = getNumEdges();
    m_ownedEdges.expandBy(n);
    m_ownedEdgeData.expandBy(n * stride);
    zvUint16* info = m_cuttingInfo.expandBy(n);
    for (int i = 0; i < n; ++i)
    {
        info[i] = NOT_CUT_EDGE;
    }
    return first;
}

namespace
{
    /// Adds the clearance entries of faces[0, n) to sum, writing each face's start to starts when
    /// asked for. Four faces a round, their entries apart from the running sum, so that the sum's
    /// chain is one add a face: the same integer sums in the same order.
    template <bool WriteStarts>
    int sumRun(const zvaiNavMesh::Face* faces, int n, int sum, zvInt32* starts)
    {
        int f = 0;
        for (; f + 4 <= n; f += 4)
        {
            const int e0 = clearanceEntries(faces[f]);
            const int e1 = clearanceEntries(faces[f + 1]);
            const int e2 = clearanceEntries(faces[f + 2]);
            const int e3 = clearanceEntries(faces[f + 3]);
            // Starting from a sum of 10, faces with 3, 4, 5 and 3 edges have 3, 6, 9 and 3
            // entries: their starts are 10, 13, 19 and 28, and the sum becomes 31.
            if (WriteStarts)
            {
                starts[f] = sum;
                starts[f + 1] = sum + e0;
                starts[f + 2] = sum + e0 + e1;
                starts[f + 3] = sum + e0 + e1 + e2;
            }
            sum += e0 + e1 + e2 + e3;
        }
        for (; f < n; ++f)
        {
            if (WriteStarts)
            {
                starts[f] = sum;
            }
            sum += clearanceEntries(faces[f]);
        }
        return sum;
    }

    /// The clearance entries of the first n faces of the instance's arrays, each face's start
    /// written to starts when asked for. Every face of every section is walked by each cutting
    /// step's clearance reset: the arrays are read directly, the map's presence tested once, and a
    /// map with no copies behind it (every entry -1) is not read.
    template <bool WriteStarts>
    int sumClearanceEntries(int first, int n, int sum, int numOriginal, const zvArray<zvInt32>& map,
                            const zvaiNavMesh::Face* originals, const zvArray<zvaiNavMesh::Face>& instanced,
                            const zvArray<zvaiNavMesh::Face>& owned, zvInt32* starts)
    {
        // Original and owned faces sit in different arrays, so the walk is split at the original
        // count, or at n if that comes sooner.
        const int numOriginalWalked = zvMin2(n, numOriginal);
        const zvaiNavMesh::Face* const copies = instanced.begin();
        if (first >= numOriginalWalked)
        {
            // Only owned faces are left.
        }
        else if (instanced.isEmpty())
        {
            sum = sumRun<WriteStarts>(originals + first, numOriginalWalked - first, sum,
                                      WriteStarts ? starts + first : ZV_NULL);
        }
        else if (map.isEmpty())
        {
            // Without a map, copy f stands for face f; faces past the copies come from the mesh.
            const int numCopies = instanced.getSize();
            for (int f = first; f < numOriginalWalked; ++f)
            {
                if (WriteStarts)
                {
                    starts[f] = sum;
                }
                sum += clearanceEntries(f < numCopies ? copies[f] : originals[f]);
            }
        }
        else
        {
            const zvInt32* const slots = map.begin();
            for (int f = first; f < numOriginalWalked; ++f)
            {
                if (WriteStarts)
                {
                    starts[f] = sum;
                }
                // A negative entry means the mesh's own face. An instanced copy has to be the one
                // counted, as its number of edges may differ from the original's.
                const int k = slots[f];
                sum += clearanceEntries(k >= 0 ? copies[k] : originals[f]);
            }
        }
        // Owned slots start at the original count: with 100 originals, first 103 and n 106, slots
        // 3 to 5 are added. If n ends within the originals, firstOwned is at least n and this part
        // is skipped.
        const int firstOwned = zvMax2(first, numOriginalWalked);
        if (n > firstOwned)
        {
            sum = sumRun<WriteStarts>(owned.begin() + (firstOwned - numOriginal), n - firstOwned, sum,
                                      WriteStarts ? starts + firstOwned : ZV_NULL);
        }
        return sum;
    }
} // namespace

int zvaiNavMeshInstance::getNumClearanceEntries() const
{
    // Counts without writing, so the starts pointer can be null.
    return sumClearanceEntries<false>(0, getNumFaces(), 0, m_numOriginalFaces, m_faceMap, m_originalFaces,
                                      m_instancedFaces, m_ownedFaces, ZV_NULL);
}

void zvaiNavMeshInstance::initClearanceCache()
{
    initClearanceCacheFrom(0, 0);
}

// Lays out the clearance cache from firstFace on, keeping the starts of the faces before it.
// entriesBefore must be the number of entries those earlier faces take, or the new starts would
// overlap them or leave a gap.
void zvaiNavMeshInstance::initClearanceCacheFrom(int firstFace, int entriesBefore)
{
    ZV_TIMER_BEGIN("TtinitClearanceCache");
    const int numFaces = getNumFaces();
    // Refused, the starts keep their old count and only those faces are laid out: a short layout
    // its size tells, never a write past the room the indices have.
    if (m_faceClearanceIndices.reserve(numFaces).isSuccess())
    {
        m_faceClearanceIndices.setSizeUnchecked(numFaces);
    }
    const int laid = zvMin2(m_faceClearanceIndices.getSize(), numFaces);
    // A firstFace of 0 or less, or past the faces laid out, means the whole layout is made anew
    // and entriesBefore is ignored.
    const bool fromStart = firstFace <= 0 || firstFace > laid;
    const int sum = sumClearanceEntries<true>(fromStart ? 0 : firstFace, laid, fromStart ? 0 : entriesBefore,
                                              m_numOriginalFaces, m_faceMap, m_originalFaces, m_instancedFaces,
                                              m_ownedFaces, m_faceClearanceIndices.begin());
    const int oldSize = m_clearanceCache.getSize();
    // The capacity is a multiple of eight so that the reset can write whole blocks past the last
    // entry.
    if (m_clearanceCache.reserveExactly(roundUp8(sum)).isSuccess())
    {
        m_clearanceCache.setSize(sum);
        // Only entries beyond the old size are marked as not computed. Older ones keep their
        // values, so if faces changed their starts a call to resetVertexClearances has to follow.
        for (int i = oldSize; i < sum; ++i)
        {
            m_clearanceCache[i].setBits(CLEARANCE_NOT_COMPUTED);
        }
    }
    else
    {
        // Refused the entries, the starts keep only the faces whose entries the cache holds: the faces past them
        // have no start, where they would have named entries past the cache's end.
        int held = 0;
        // With 12 entries held and faces of 6 entries each, the starts 0 and 6 are kept; the third
        // face, starting at 12, would end at 18 and is cut off.
        while (held < laid && m_faceClearanceIndices[held] + clearanceEntries(getFace(held)) <= oldSize)
        {
            ++held;
        }
        m_faceClearanceIndices.setSizeUnchecked(held);
    }
    setupGlobalClearanceCache();
    ZV_TIMER_END();
}

// Keeps one entry per vertex and sets only the new ones to the reset value. If memory is refused
// the old size stays, and vertices past it have no entry.
void zvaiNavMeshInstance::setupGlobalClearanceCache()
{
    const int n = getNumVertices();
    const int oldSize = m_globalClearanceCache.getSize();
    if (m_globalClearanceCache.reserveExactly(roundUp8(n)).isSuccess())
    {
        m_globalClearanceCache.setSize(n);
        for (int i = oldSize; i < n; ++i)
        {
            m_globalClearanceCache[i].setBits(GLOBAL_CLEARANCE_RESET);
        }
    }
}

// Forgets every cached clearance while keeping the layout, so sizes and starts stay valid. The two
// caches are filled with different patterns, one for entries per face triangle and one for entries
// per vertex.
void zvaiNavMeshInstance::resetVertexClearances()
{
    ZV_TIMER_BEGIN("TtresetVertexClearances");
    const int clearanceSizeRoundUp = roundUp8(m_clearanceCache.getSize());
    const int globalClearanceSizeRoundUp = roundUp8(m_globalClearanceCache.getSize());
    // Both setup functions reserve rounded-up room, which is what these checks expect. With less,
    // fillHalves stops at the capacity.
    ZV_ASSERT(0x2C28CE38, (m_clearanceCache.getCapacity() >= clearanceSizeRoundUp),
              "(m_clearanceCache.getCapacity() >= clearanceSizeRoundUp )");
    ZV_ASSERT(0x2C28CE39, (m_globalClearanceCache.getCapacity() >= globalClearanceSizeRoundUp),
              "(m_globalClearanceCache.getCapacity() >= globalClearanceSizeRoundUp)");
    fillHalves(m_clearanceCache, m_clearanceCache.getSize(), CLEARANCE_NOT_COMPUTED);
    fillHalves(m_globalClearanceCache, m_globalClearanceCache.getSize(), GLOBAL_CLEARANCE_RESET);
    ZV_TIMER_END();
}

// Both caches are emptied along with the change, so no value stored under the old limit is read
// under the new one.
void zvaiNavMeshInstance::setMaxGlobalClearance(zvReal value)
{
    m_maxGlobalClearance = value;
    resetVertexClearances();
}
