/*
 * Shrinks a navigation mesh in place and keeps its indices consistent. The removal routines share
 * one scheme: mark what stays, slide the survivors down over the gaps while noting old-to-new
 * positions, cut the arrays, then rewrite every index that named an old position. Scratch arrays
 * are taken before the first change, so a failed allocation returns with the mesh untouched. Edges
 * and faces move together with their rows of data words. The last routines change only the order
 * of edges within a face, and repair the links that neighbours hold to them.
 */
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>

#include <algorithm>

namespace
{
    typedef zvaiNavMesh::Face Face;
    typedef zvaiNavMesh::Edge Edge;

    // Compared with the first data word of an edge when removeUnusedEdges is asked to check that
    // exactly the unreferenced edges carry this marker.
    constexpr zvaiNavMesh::EdgeData DEAD_EDGE = zvaiNavMesh::EdgeData(0xDEADED6Eu);

    /// Calls fn(e) for every edge of the face's walk: user edges, then own edges.
    template <typename Fn> void forEachWalkEdge(const zvaiNavMesh& mesh, const Face& face, Fn fn)
    {
        const int numEdges = mesh.getNumEdges();
        // The user edge start is used only when the count is positive; elsewhere in this file a
        // face without user edges may keep a start that names nothing.
        if (face.m_numUserEdges > 0)
        {
            for (int e = face.m_startUserEdgeIndex; e < face.endUserEdgeIndex(); ++e)
            {
                // Indices outside the edge array are passed over, so callers may index arrays of
                // getNumEdges() entries with e directly.
                if (e >= 0 && e < numEdges)
                {
                    fn(e);
                }
            }
        }
        for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
        {
            if (e >= 0 && e < numEdges)
            {
                fn(e);
            }
        }
    }

    // Leaves n entries, all equal to fill. The capacity is taken up front, which is what permits
    // the unchecked pushes; on false the caller frees its arrays and gives up.
    bool reserveInts(zvArray<int>& a, int n, int fill)
    {
        if (a.reserveExactly(n).isFailure())
        {
            return false;
        }
        a.clear();
        for (int i = 0; i < n; ++i)
        {
            a.pushBackUnchecked(fill);
        }
        return true;
    }

    // Reads 0 when the mesh has no data pointer for the edge, so such an edge never compares equal
    // to the marker.
    zvaiNavMesh::EdgeData firstEdgeWord(const zvaiNavMesh& mesh, int e)
    {
        const zvaiNavMesh::EdgeData* data = mesh.getEdgeDataPtr(e);
        return data ? *data : 0;
    }

    /// A remapped local link, or invalid for an index outside the map or mapped away.
    zvUint32 remapLink(zvUint32 link, const zvArray<int>& remap)
    {
        // Only the low index bits are used, so a runtime id packed above them is dropped and the
        // result is a bare index. With remap {0, -1, 1}, link 2 becomes 1 and link 1 becomes the
        // invalid key. Face links pass through the same mask.
        const int old = int(link & (ZVAI_MAX_NUM_EDGES - 1));
        const int idx = old < remap.getSize() ? remap[old] : -1;
        ZV_ASSERT(0x59640C0C, idx >= 0 && idx < int(ZVAI_MAX_NUM_EDGES), "idx >= 0 && idx < (int) ZVAI_MAX_NUM_EDGES");
        return idx >= 0 ? zvUint32(idx) : ZVAI_INVALID_PACKED_KEY;
    }
} // namespace

// Copies the edge record and its row of data words. With a stride of 2, copying edge 5 to 3 moves
// words 10 and 11 to 6 and 7. Links that name src are not touched; the caller remaps them.
void zvaiNavMeshUtils::copyEdge(zvaiNavMesh& mesh, int dst, int src)
{
    if (dst == src)
    {
        return;
    }
    mesh.m_edges[dst] = mesh.m_edges[src];
    const int stride = mesh.m_edgeDataStriding;
    for (int k = 0; k < stride; ++k)
    {
        mesh.m_edgeData[dst * stride + k] = mesh.m_edgeData[src * stride + k];
    }
}

// Works like copyEdge, for a face and its data row. The start indices are copied as they stand, so
// after edges have moved they still name old positions until the caller remaps them.
void zvaiNavMeshUtils::copyFace(zvaiNavMesh& mesh, int dst, int src)
{
    if (dst == src)
    {
        return;
    }
    mesh.m_faces[dst] = mesh.m_faces[src];
    const int stride = mesh.m_faceDataStriding;
    for (int k = 0; k < stride; ++k)
    {
        mesh.m_faceData[dst * stride + k] = mesh.m_faceData[src * stride + k];
    }
}

// Gives each edge the index of the face whose walk reaches it, or -1 when none does. If two walks
// reach the same edge, the face with the higher index wins.
void zvaiNavMeshUtils::buildEdgeToFaceMap(const zvaiNavMesh& mesh, zvArray<int>& out)
{
    out.setSize(mesh.getNumEdges());
    std::fill(out.begin(), out.end(), -1);
    for (int f = 0; f < mesh.getNumFaces(); ++f)
    {
        forEachWalkEdge(mesh, mesh.getFace(f), [&](int e) { out[e] = f; });
    }
}

// Removes the listed faces, their edges, and edges that no face reaches. The caller's list is
// sorted on the way. Surviving faces and edges keep their relative order but get lower indices, so
// indices held elsewhere go stale.
zvResult zvaiNavMeshUtils::removeFaces(zvaiNavMesh& mesh, zvArray<int>& facesToRemove, bool clearOppositeLinks)
{
    if (facesToRemove.isEmpty())
    {
        return ZV_SUCCESS;
    }
    std::sort(facesToRemove.begin(), facesToRemove.end());
    for (int i = 0; i + 1 < facesToRemove.getSize(); ++i)
    {
        ZV_ASSERT(0x294D4529, facesToRemove[i] != facesToRemove[i + 1], "facesToRemove[i] != facesToRemove[i+1]");
    }
    const int numFaces = mesh.getNumFaces();
    const int numEdges = mesh.getNumEdges();

    // Everything is allocated before the first change, so that a failure leaves the mesh whole.
    zvArray<int> faceRemap, edgeRemap, edgeToFace, removed;
    if (!reserveInts(faceRemap, numFaces, -1) || !reserveInts(edgeRemap, numEdges, -1) ||
        !reserveInts(edgeToFace, numEdges, -1) || !reserveInts(removed, numFaces, 0))
    {
        faceRemap.clearAndDeallocate();
        edgeRemap.clearAndDeallocate();
        edgeToFace.clearAndDeallocate();
        removed.clearAndDeallocate();
        return ZV_FAILURE;
    }
    // Must run while faces and edges are still in their old places, since the compaction below
    // looks up owners by old edge position.
    buildEdgeToFaceMap(mesh, edgeToFace);
    int numRemoved = 0;
    for (int i = 0; i < facesToRemove.getSize(); ++i)
    {
        const int f = facesToRemove[i];
        // Indices out of range are ignored and a repeated one is counted once, so numRemoved is
        // the number of faces that really go.
        if (f >= 0 && f < numFaces && !removed[f])
        {
            removed[f] = 1;
            ++numRemoved;
        }
    }

    if (clearOppositeLinks)
    {
        // Done before compaction, because the opposite indices read here are old positions and the
        // edges of removed faces are overwritten afterwards.
        for (int f = 0; f < numFaces; ++f)
        {
            if (!removed[f])
            {
                continue;
            }
            forEachWalkEdge(mesh, mesh.getFace(f),
                            [&](int e)
                            {
                                const Edge& edge = mesh.getEdge(e);
                                const int opp = edge.getOppositeEdgeIndex();
                                if (edge.hasOpposite() && opp < numEdges)
                                {
                                    mesh.m_edges[opp].m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
                                    mesh.m_edges[opp].m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
                                }
                            });
        }
    }

    int removedEdges = 0;
    int write = 0;
    // Edges are handled in runs: the user edges or the own edges of one face, taken to be
    // contiguous and entered at their first edge. With runs 0-2, 3-6 and 7-9 and the middle face
    // removed, removedEdges becomes 4 and edges 7-9 land at 3-5.
    for (int v = 0; v < numEdges;)
    {
        const int w = edgeToFace[v];
        int run = 1;
        if (w >= 0)
        {
            const Face& face = mesh.getFace(w);
            run = mesh.getEdge(v).isUserEdge() ? face.m_numUserEdges : face.m_numEdges;
            // At least 1 so that the loop advances, and at most what is left so that a run cannot
            // pass the end of the array.
            run = std::clamp(run, 1, numEdges - v);
        }
        // An edge without a face is dropped just like an edge of a removed face.
        const bool keep = w >= 0 && !removed[w];
        for (int j = 0; j < run; ++j)
        {
            edgeRemap[v + j] = v + j - removedEdges;
            if (keep)
            {
                copyEdge(mesh, write++, v + j);
            }
        }
        if (!keep)
        {
            // Positions of a dropped run name nothing any more.
            for (int j = 0; j < run; ++j)
            {
                edgeRemap[v + j] = -1;
            }
            removedEdges += run;
        }
        v += run;
    }

    int dstFaceIdx = 0;
    for (int k = 0; k < numFaces; ++k)
    {
        if (!removed[k])
        {
            // The target is never above the source, so no face is overwritten before it has been
            // copied.
            copyFace(mesh, dstFaceIdx, k);
            faceRemap[k] = dstFaceIdx++;
        }
    }
    ZV_ASSERT(0x469F075E, dstFaceIdx == numFaces - numRemoved,
              "dstFaceIdx == mesh.getNumFaces() - facesToRemove.getSize()");
    // The counts are cut before the remapping, so the loop below visits survivors only. numFaces
    // and numEdges keep the old counts, which are the sizes of the remap arrays.
    mesh.setNumFaces(dstFaceIdx);
    mesh.truncateEdges(numEdges - removedEdges);

    for (int f = 0; f < mesh.getNumFaces(); ++f)
    {
        Face& face = mesh.m_faces[f];
        if (face.m_startEdgeIndex >= 0 && face.m_startEdgeIndex < numEdges)
        {
            // The starts have to be remapped before the walk below, which visits the edges at
            // their new positions.
            face.m_startEdgeIndex = edgeRemap[face.m_startEdgeIndex];
        }
        if (face.m_startUserEdgeIndex >= 0 && face.m_startUserEdgeIndex < numEdges)
        {
            face.m_startUserEdgeIndex = edgeRemap[face.m_startUserEdgeIndex];
        }
        forEachWalkEdge(mesh, face,
                        [&](int e)
                        {
                            Edge& edge = mesh.m_edges[e];
                            if (!edge.hasOpposite())
                            {
                                return;
                            }
                            ZV_ASSERT(0x439D823A, !edge.isExternal(), "!edge.isExternal()");
                            edge.m_oppositeFace = remapLink(edge.m_oppositeFace, faceRemap);
                            edge.m_oppositeEdge = remapLink(edge.m_oppositeEdge, edgeRemap);
                            // An edge has both halves of a link or neither. When one half led to
                            // something removed, the other is cleared too.
                            if (edge.m_oppositeFace == ZVAI_INVALID_PACKED_KEY ||
                                edge.m_oppositeEdge == ZVAI_INVALID_PACKED_KEY)
                            {
                                edge.m_oppositeFace = edge.m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
                            }
                        });
    }
    faceRemap.clearAndDeallocate();
    edgeRemap.clearAndDeallocate();
    edgeToFace.clearAndDeallocate();
    removed.clearAndDeallocate();
    return ZV_SUCCESS;
}

// Runs removeFaces on a list of one, with the same effect on the numbering: faces and edges behind
// the removed ones move down.
void zvaiNavMeshUtils::removeFace(zvaiNavMesh& mesh, int faceIndex, bool clearOppositeLinks)
{
    zvArray<int> list;
    list.pushBack(faceIndex);
    removeFaces(mesh, list, clearOppositeLinks);
    list.clearAndDeallocate();
}

// Drops edges that no face walk reaches, except those below edgeStartIdx, which stay whether used
// or not. Faces keep their indices; only their edge starts and the edge links are rewritten.
zvResult zvaiNavMeshUtils::removeUnusedEdges(zvaiNavMesh& mesh, int edgeStartIdx, bool checkDeadEdgeMarkers)
{
    const int numEdges = mesh.getNumEdges();
    zvArray<int> used, reindex;
    if (!reserveInts(used, numEdges, 0) || !reserveInts(reindex, numEdges, -1))
    {
        used.clearAndDeallocate();
        reindex.clearAndDeallocate();
        return ZV_FAILURE;
    }
    for (int e = 0; e < edgeStartIdx && e < numEdges; ++e)
    {
        used[e] = 1;
    }
    for (int f = 0; f < mesh.getNumFaces(); ++f)
    {
        forEachWalkEdge(mesh, mesh.getFace(f), [&](int e) { used[e] = 1; });
    }
    if (checkDeadEdgeMarkers)
    {
        for (int e = 0; e < numEdges; ++e)
        {
            // With a stride of 0 there is no word that could hold the marker, so the edge counts
            // as unmarked.
            const bool marked = mesh.getEdgeDataStriding() > 0 && firstEdgeWord(mesh, e) == DEAD_EDGE;
            if (used[e])
            {
                ZV_ASSERT(0x5043929B, !marked, "mesh.getEdgeData(e) != (zvaiNavMesh::EdgeData) 0xDEADED6E");
            }
            else
            {
                ZV_ASSERT(0x5043929B, marked, "mesh.getEdgeData(e) == (zvaiNavMesh::EdgeData) 0xDEADED6E");
            }
        }
    }
    int removedCount = 0;
    for (int e = 0; e < numEdges; ++e)
    {
        // The new position is the old one less the edges dropped so far. For used flags 1, 0, 1,
        // 1, 0, 1 the entries become 0, -1, 1, 2, -1, 3, and four edges remain.
        reindex[e] = e - removedCount;
        if (used[e])
        {
            copyEdge(mesh, e - removedCount, e);
        }
        else
        {
            ZV_ASSERT(0x7CE4253A, e >= edgeStartIdx, "e >= edgeStartIdx");
            reindex[e] = -1;
            ++removedCount;
        }
    }
    mesh.truncateEdges(numEdges - removedCount);
    for (int f = 0; f < mesh.getNumFaces(); ++f)
    {
        Face& face = mesh.m_faces[f];
        // The start of an empty range is left alone, since it may name an edge that was dropped
        // and would turn into -1.
        if (face.m_startEdgeIndex >= 0 && face.m_startEdgeIndex < numEdges && face.m_numEdges > 0)
        {
            face.m_startEdgeIndex = reindex[face.m_startEdgeIndex];
        }
        if (face.m_startUserEdgeIndex >= 0 && face.m_startUserEdgeIndex < numEdges && face.m_numUserEdges > 0)
        {
            face.m_startUserEdgeIndex = reindex[face.m_startUserEdgeIndex];
        }
    }
    // Runs over the edges themselves and not over face walks, because edges kept below
    // edgeStartIdx may belong to no face and still hold links.
    for (int e = 0; e < mesh.getNumEdges(); ++e)
    {
        Edge& edge = mesh.m_edges[e];
        if (edge.hasOpposite())
        {
            edge.m_oppositeEdge = remapLink(edge.m_oppositeEdge, reindex);
            // Face numbers do not change here, so the face half is touched only when the linked
            // edge has gone.
            if (edge.m_oppositeEdge == ZVAI_INVALID_PACKED_KEY)
            {
                edge.m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
            }
        }
    }
    used.clearAndDeallocate();
    reindex.clearAndDeallocate();
    return ZV_SUCCESS;
}

// Drops vertices from vertexStartIdx on that no edge ends at, and lowers the ends of the edges to
// match. Vertices below that index are neither moved nor removed.
zvResult zvaiNavMeshUtils::removeUnusedVertices(zvaiNavMesh& mesh, int edgeStartIdx, int vertexStartIdx)
{
    ZV_ASSERT(0x65E34565, edgeStartIdx <= mesh.getNumEdges(), "edgeStartIdx <= mesh.getNumEdges()");
    ZV_ASSERT(0x65E34565, vertexStartIdx <= mesh.getNumVertices(), "vertexStartIdx <= mesh.getNumVertices()");
    const int numVertices = mesh.getNumVertices();
    // Clamping keeps range from going negative, and the scratch arrays cover just the part that
    // can change.
    const int start = std::clamp(vertexStartIdx, 0, numVertices);
    const int range = numVertices - start;
    zvArray<int> used, removedBefore;
    if (!reserveInts(used, range, 0) || !reserveInts(removedBefore, range, 0))
    {
        used.clearAndDeallocate();
        removedBefore.clearAndDeallocate();
        return ZV_FAILURE;
    }
    // Every edge counts, including those below edgeStartIdx: a vertex they use must stay.
    for (int e = 0; e < mesh.getNumEdges(); ++e)
    {
        const Edge& edge = mesh.getEdge(e);
        if (e >= edgeStartIdx)
        {
            ZV_ASSERT(0x77654534, edge.m_a >= vertexStartIdx, "(edge.m_a >= vertexStartIdx)");
            ZV_ASSERT(0x77654534, edge.m_b >= vertexStartIdx, "(edge.m_b >= vertexStartIdx)");
        }
        for (int v : {edge.m_a, edge.m_b})
        {
            if (v >= start && v < numVertices)
            {
                used[v - start] = 1;
            }
        }
    }
    int removedCount = 0;
    for (int i = 0; i < range; ++i)
    {
        // Holds the number of vertices dropped before this one, which is how far it moves. With
        // start 10 and used flags 1, 0, 1, 0, 1 the values are 0, 0, 1, 1, 2: vertex 12 becomes
        // 11, 14 becomes 12, and 13 vertices remain.
        removedBefore[i] = removedCount;
        if (used[i])
        {
            mesh.m_vertices[start + i - removedCount] = mesh.m_vertices[start + i];
        }
        else
        {
            ++removedCount;
        }
    }
    mesh.m_vertices.setSize(numVertices - removedCount);
    for (int e = 0; e < mesh.getNumEdges(); ++e)
    {
        Edge& edge = mesh.m_edges[e];
        // Pointers are used so that the subtraction lands in the edge and not in a copy of the
        // index.
        for (zvInt32* v : {&edge.m_a, &edge.m_b})
        {
            if (*v >= start && *v < numVertices)
            {
                *v -= removedBefore[*v - start];
            }
        }
    }
    used.clearAndDeallocate();
    removedBefore.clearAndDeallocate();
    return ZV_SUCCESS;
}

// Rotates the face's own edges so that the given one comes first; their cyclic order and the
// face's range stay the same. With start 10, four edges and new first edge 12, the old edges end
// up in the order 12, 13, 10, 11. User edges are not moved.
void zvaiNavMeshUtils::setFaceFirstEdge(zvaiNavMesh& mesh, int faceIndex, int newFirstEdgeIndex)
{
    const Face& face = mesh.getFace(faceIndex);
    ZV_ASSERT(0x5E90324D, newFirstEdgeIndex >= face.m_startEdgeIndex && newFirstEdgeIndex < face.endEdgeIndex(),
              "newFirstEdgeIndex >= face.m_startEdgeIndex && newFirstEdgeIndex < face.endEdgeIndex()");
    const int s = face.m_startEdgeIndex;
    const int n = face.m_numEdges;
    // Nothing is done when the edge is already first, lies outside the face, or the face's range
    // runs past the edge array.
    if (newFirstEdgeIndex <= s || newFirstEdgeIndex >= s + n || s + n > mesh.getNumEdges())
    {
        return;
    }
    const int stride = mesh.m_edgeDataStriding;
    const int shift = newFirstEdgeIndex - s;
    std::rotate(mesh.m_edges.begin() + s, mesh.m_edges.begin() + newFirstEdgeIndex, mesh.m_edges.begin() + s + n);
    if (stride > 0)
    {
        // Data rows turn by whole strides so that each stays with its edge.
        std::rotate(mesh.m_edgeData.begin() + s * stride, mesh.m_edgeData.begin() + (s + shift) * stride,
                    mesh.m_edgeData.begin() + (s + n) * stride);
    }
    // The rotated edges carry their own links with them, but the neighbours still name the old
    // positions, so each neighbour is pointed back at the new one.
    for (int i = s; i < s + n; ++i)
    {
        const Edge& edge = mesh.getEdge(i);
        ZV_ASSERT(0x704F2AC8, !edge.isExternal(), "!edge.isExternal()");
        ZV_ASSERT(0x6AE4D2C3,
                  (edge.m_oppositeEdge == ZVAI_INVALID_PACKED_KEY) == (edge.m_oppositeFace == ZVAI_INVALID_PACKED_KEY),
                  "(m_oppositeEdge == ZVAI_INVALID_PACKED_KEY) == (m_oppositeFace == ZVAI_INVALID_PACKED_KEY)");
        const int opp = edge.getOppositeEdgeIndex();
        if (edge.hasOpposite() && opp < mesh.getNumEdges())
        {
            // Only the index bits are replaced; the bits above them are kept from this edge's own
            // link.
            mesh.m_edges[opp].m_oppositeEdge = (edge.m_oppositeEdge & ~(ZVAI_MAX_NUM_EDGES - 1)) | zvUint32(i);
        }
    }
}

// A face for which nothing better is found gets its present start back, which setFaceFirstEdge
// treats as nothing to do. Rotation stays inside the face's range, so the faces can be handled one
// after another.
void zvaiNavMeshUtils::setBestFaceCenters(zvaiNavMesh& mesh, const zvVector4f& up)
{
    for (int f = 0; f < mesh.getNumFaces(); ++f)
    {
        setFaceFirstEdge(mesh, f, findBestFaceCenterEdge(mesh, f, up));
    }
}
