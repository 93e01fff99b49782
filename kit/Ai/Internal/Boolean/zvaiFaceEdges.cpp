/*
 * Groups pointers to a geometry's edges by face, so that the edges of one face form a run, and
 * searches such runs by vertex. setEdgeGeometry fills the pointer array and a table of run starts
 * in which the start of face f + 1 is also the end of face f. The pointers refer to the geometry's
 * own edge array, so the index is valid only while that array stays in place and unchanged.
 */
#include <Ai/Internal/Boolean/zvaiFaceEdges.h>

#include <Common/Base/System/Error/zvError.h>

zvaiFaceEdges::~zvaiFaceEdges()
{
    m_faceOffsets.clearAndDeallocate();
    m_sortBuffer.clearAndDeallocate();
    m_sortArray.clearAndDeallocate();
    m_faceStartEdges.clearAndDeallocate();
    m_faceEdges.clearAndDeallocate();
}

void zvaiFaceEdges::clear()
{
    m_faceEdges.clear();
    m_faceStartEdges.clear();
    m_sortArray.clear();
    m_sortBuffer.clear();
    m_faceOffsets.clear();
}

zvResult zvaiFaceEdges::setEdgeGeometry(const zvaiEdgeGeometry& geometry)
{
    const int numEdges = geometry.getNumEdges();
    const int numFaces = geometry.getNumFaces();
    const Edge* edges = geometry.m_edges.begin();

    // One start per face plus a closing entry; at least two, because a geometry without edges gets
    // one empty range.
    if (m_faceEdges.reserve(numEdges).isFailure() || m_faceStartEdges.reserve(zvMax2(numFaces + 1, 2)).isFailure())
    {
        return ZV_FAILURE;
    }
    m_faceEdges.setSizeUnchecked(numEdges);
    if (numEdges == 0)
    {
        // One empty range whatever the face count.
        m_faceStartEdges.setSizeUnchecked(2);
        m_faceStartEdges[0] = ZV_NULL;
        m_faceStartEdges[1] = ZV_NULL;
        return ZV_SUCCESS;
    }

    // Each edge goes straight to the next slot of its face's range, in edge order: the order
    // of the stable sort without its passes over every key byte. The faces are counted as
    // they are checked against the count; one out of range leaves the rest to the sort.
    bool facesInRange = true;
    if (m_faceOffsets.reserve(numFaces + 1).isSuccess())
    {
        m_faceOffsets.setSizeUnchecked(numFaces + 1);
        int* offsets = m_faceOffsets.begin();
        for (int f = 0; f <= numFaces; f++)
        {
            offsets[f] = 0;
        }
        for (int k = 0; k < numEdges && facesInRange; k++)
        {
            const FaceIndex face = edges[k].m_face;
            facesInRange = face < FaceIndex(numFaces);
            // Every count below was just checked: the passes index raw storage.
            offsets[facesInRange ? int(face) + 1 : 0]++;
        }
        if (facesInRange)
        {
            const Edge** faceEdges = m_faceEdges.begin();
            const Edge* const** starts = m_faceStartEdges.begin();
            m_faceStartEdges.setSizeUnchecked(numFaces + 1);
            // Turns counts into start offsets. Edges with faces 2, 1, 2 and numFaces 3 give counts
            // {0, 0, 1, 2} and offsets {0, 0, 1, 3}: face 0 is empty, face 1 has slot 0, face 2
            // has slots 1 and 2.
            for (int f = 0; f < numFaces; f++)
            {
                offsets[f + 1] += offsets[f];
                starts[f] = faceEdges + offsets[f];
            }
            starts[numFaces] = faceEdges + numEdges;
            // From here offsets[f] is the next free slot of face f and moves on with each edge.
            // The starts were taken before this and keep their values.
            for (int k = 0; k < numEdges; k++)
            {
                faceEdges[offsets[int(edges[k].m_face)]++] = edges + k;
            }
            return ZV_SUCCESS;
        }
    }
    else
    {
        // Refused the counts, faces in range have no other way.
        for (int k = 0; k < numEdges && facesInRange; k++)
        {
            facesInRange = edges[k].m_face < FaceIndex(numFaces);
        }
        if (facesInRange)
        {
            return ZV_FAILURE;
        }
    }
    // Input with a face number out of range comes this way. The count is rounded up to a multiple
    // of four: 5 edges give 8 entries, 3 of them fillers.
    const int numSorted = (numEdges + 3) & ~3;
    if (m_sortArray.reserve(numSorted).isFailure() || m_sortBuffer.reserve(numSorted).isFailure())
    {
        return ZV_FAILURE;
    }
    m_sortArray.setSizeUnchecked(numSorted);
    m_sortBuffer.setSizeUnchecked(numSorted);
    for (int k = 0; k < numEdges; k++)
    {
        m_sortArray[k].m_faceKey = edges[k].m_face;
        m_sortArray[k].m_edgeIndex = zvUint32(k);
    }
    // Fillers sort last.
    for (int k = numEdges; k < numSorted; k++)
    {
        m_sortArray[k].m_faceKey = 0xFFFFFFFFu;
        m_sortArray[k].m_edgeIndex = 0xFFFFFFFFu;
    }
    // The cast relies on the entries having the memory layout of SortData32.
    zvRadixSort::sort32(reinterpret_cast<zvRadixSort::SortData32*>(m_sortArray.begin()), numSorted,
                        m_sortBuffer.begin());
    // A filler has the highest key and was entered after the edges, so a stable sort leaves it
    // behind even an edge whose face is 0xFFFFFFFF.
    for (int k = numEdges; k < numSorted; k++)
    {
        ZV_ASSERT(0x2D4B1E60, m_sortArray[k].m_edgeIndex == 0xFFFFFFFFu, "m_sortArray[i].m_edge == ZV_NULL");
    }
    for (int k = 0; k < numEdges; k++)
    {
        m_faceEdges[k] = edges + m_sortArray[k].m_edgeIndex;
    }

    m_faceStartEdges.setSizeUnchecked(numFaces + 1);
    const Edge* const* cur = m_faceEdges.begin();
    const Edge* const* end = m_faceEdges.end();
    int f = 0;
    while (f < numFaces)
    {
        if (cur == end)
        {
            for (; f < numFaces; f++)
            {
                m_faceStartEdges[f] = cur;
            }
            break;
        }
        const FaceIndex face = (*cur)->m_face;
        if (face >= FaceIndex(numFaces))
        {
            // Sorted last, so every face below numFaces already has its range;
            // an index naming such an edge would reach past the face table.
            ZV_ASSERT(0x2D4B1E61, false, "(*cur)->m_face < FaceIndex(numFaces)");
            clear();
            return ZV_FAILURE;
        }
        // Faces passed over have no edges; they share the start of the next used face, which makes
        // their ranges empty.
        for (; f < int(face); f++)
        {
            m_faceStartEdges[f] = cur;
        }
        m_faceStartEdges[f] = cur;
        while (cur != end && (*cur)->m_face == face)
        {
            ++cur;
        }
        f++;
    }
    m_faceStartEdges[numFaces] = cur;
    if (cur != end)
    {
        ZV_ASSERT(0x2D4B1E61, false, "(*cur)->m_face < FaceIndex(numFaces)");
        clear();
        return ZV_FAILURE;
    }
    return ZV_SUCCESS;
}

// Linear search of one run, returning the first match in edge order or null. The face must be
// covered by the index, which for a geometry without edges means face 0 only.
const zvaiFaceEdges::Edge* zvaiFaceEdges::findEdgeWithStart(FaceIndex f, zvUint32 vertex) const
{
    for (const Edge* const* e = getFaceEdgesBegin(f); e != getFaceEdgesEnd(f); ++e)
    {
        if ((*e)->m_a == vertex)
        {
            return *e;
        }
    }
    return ZV_NULL;
}

// Counterpart of findEdgeWithStart: for an edge a->b, searching here for a finds a predecessor in
// the face, and searching there for b a successor.
const zvaiFaceEdges::Edge* zvaiFaceEdges::findEdgeWithEnd(FaceIndex f, zvUint32 vertex) const
{
    for (const Edge* const* e = getFaceEdgesBegin(f); e != getFaceEdgesEnd(f); ++e)
    {
        if ((*e)->m_b == vertex)
        {
            return *e;
        }
    }
    return ZV_NULL;
}

// m_faceEdges is not released in this body; its own destructor runs afterwards.
zvaiEdgeGeometryValidator::~zvaiEdgeGeometryValidator()
{
    m_usedFaces.clearAndDeallocate();
    m_indicesCount.clearAndDeallocate();
    m_faceIndices.clearAndDeallocate();
    m_vertexIndexMap.clearAndDeallocate();
}

void zvaiEdgeGeometryValidator::clear()
{
    m_faceEdges.clear();
    m_vertexIndexMap.clear();
    m_faceIndices.clear();
    m_indicesCount.clear();
    m_usedFaces.clear();
}
