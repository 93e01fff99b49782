/*
 * Turns the face cutter's records into pieces of their sections in one all-or-nothing step.
 * applyCuts takes a savepoint, applyCutsWatched owns and frees the scratch containers, and
 * applyCutsInOrder runs the stages, whose order is fixed because each relies on what the one
 * before left. gatherEdges predicts the keys of the new faces and lists them per original edge,
 * addCutFaces then creates exactly those faces, and the later stages use the lists to link the
 * pieces to their neighbours. A refused block shows as a false answer or in the shared watch, and
 * the caller then puts the savepoint back.
 */
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiFaceCutResults.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutter.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutterHelper.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutterSavepoint.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingSet.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Memory/Router/zvAllocationWatch.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvWarnOnce.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    typedef zvaiNavMeshCutterHelper Helper;
    typedef zvaiNavMeshCutter::FaceEdgePair FaceEdgePair;

    /// Sizes a scratch array; false, with nothing written, when the heap refused the room.
    template <typename T> bool sized(zvArray<T>& array, int n)
    {
        // A refused growth raises no error; it shows in the size the array has afterwards, so the
        // two are compared. The elements are not set here, and callers that need zeros clear them
        // themselves.
        array.setSize(n);
        return array.getSize() == n;
    }

    /// One piece of a results block, read in place.
    struct PieceView
    {
        // A piece is laid out as its edge count, its face data, then one vertex index per edge,
        // one connection per edge and one connectivity byte per edge. With 4 edges the vertex
        // indices start at byte 8, the connections at 8 + 16 = 24 and the connectivity bytes at 8
        // + 32 = 40.
        int m_numEdges;
        zvInt32 m_faceData;
        const zvUint8* m_base;

        zvInt32 vertexIndex(int k) const { return word(8 + 4 * k); }
        zvInt32 connection(int k) const { return word(8 + 4 * m_numEdges + 4 * k); }
        // The byte holds two things: the edge's type under the mask, and the NOT_ORIGINAL_VERTEX
        // bit, which speaks of the corner the edge starts from. Whether an edge ends at an
        // original corner is therefore read from the next edge's byte.
        zvUint8 connectByte(int k) const { return m_base[8 + 8 * m_numEdges + k]; }
        int type(int k) const { return connectByte(k) & zvaiFaceCutResults::CONNECTIVITY_TYPE_MASK; }

        zvInt32 word(int offset) const
        {
            // The word is copied out instead of read through a cast pointer, so the read asks
            // nothing of the block's alignment.
            zvInt32 w;
            std::memcpy(&w, m_base + offset, sizeof(w));
            return w;
        }
    };

    // The edge count is taken from the block as it stands and then places every later read. Call
    // this only for offsets that checkBlock has walked, each one the last offset plus getPieceSize
    // of the piece there.
    PieceView pieceAt(const zvaiFaceCutResults& res, int offset)
    {
        PieceView view;
        view.m_base = res.m_data + offset;
        std::memcpy(&view.m_numEdges, view.m_base, 4);
        std::memcpy(&view.m_faceData, view.m_base + 4, 4);
        return view;
    }

    // Tests the three position lanes for NaN; the fourth lane carries no position and is not
    // looked at.
    bool isOk3(const zvVector4f& v)
    {
        return !std::isnan(v.getComponent(0)) && !std::isnan(v.getComponent(1)) && !std::isnan(v.getComponent(2));
    }

    /// Every fault of a cut record, each reported; false when its block cannot be read as written.
    bool checkBlock(const zvaiFaceCutResults& res, const zvaiNavMesh::Face& oldFace)
    {
        // Faults in the content clear this flag and the walk goes on, so that one call reports
        // them all. Faults in the extent return at once, because reading on could leave the block.
        // On false the caller treats the face as one that has no cuts.
        bool ok = true;
        if (res.m_numFaces < 0 || res.m_numEdges < 0 || res.m_numVertices < 0)
        {
            ZV_ASSERT(0x4EC05D71, false, "noCuts || vertIdxA < res.m_numVertices");
            return false;
        }
        // No pieces, in a record not marked as having no cuts, means the face is cut away
        // entirely. There is nothing to read then, and the block may be null.
        if (res.m_numFaces == 0)
        {
            return true;
        }
        // The vertices follow the stream of pieces, 16 bytes each, so this offset is also the end
        // that the pieces must not pass.
        const int vertexOffset = zvaiFaceCutResults::getVertexOffset(res.m_numFaces, res.m_numEdges);
        if (res.m_data == ZV_NULL || res.m_dataSize < vertexOffset + 16 * int(res.m_numVertices))
        {
            ZV_ASSERT(0x4EC05D71, false, "noCuts || vertIdxA < res.m_numVertices");
            return false;
        }
        // First the stream's extent: a count past the block stops the reading.
        int totalEdges = 0;
        int offset = 0;
        for (int p = 0; p < res.m_numFaces; ++p)
        {
            // When not even the 8 bytes of count and face data fit before the vertices, the count
            // stays at -1 and fails the test below for fewer than 3 edges.
            zvInt32 n = -1;
            if (offset + 8 <= vertexOffset)
            {
                std::memcpy(&n, res.m_data + offset, 4);
            }
            // A count beyond the stream's room cannot fit; testing it first keeps the size in range.
            if (n < 3 || n > vertexOffset || offset + zvaiFaceCutResults::getPieceSize(n) > vertexOffset)
            {
                ZV_ASSERT(0x4EC05D71, false, "noCuts || vertIdxA < res.m_numVertices");
                return false;
            }
            offset += zvaiFaceCutResults::getPieceSize(n);
            totalEdges += n;
        }
        const zvVector4f* vertices = res.getVertices();
        for (int v = 0; v < res.m_numVertices; ++v)
        {
            if (!isOk3(vertices[v]))
            {
                ZV_ASSERT(0x64793072, false, "vertexBase[ vertIdxA ].isOk<3>()");
                ok = false;
            }
        }
        // Each piece's start, so that an internal edge's twin can be read back.
        zvArray<zvInt32> twinType;
        zvArray<zvInt32> twinConnection;
        zvArray<zvUint8> exact;
        // The piece (plus one) that last used each vertex: a piece passing a vertex twice
        // would make an edge of no length or two edges from one corner.
        zvArray<zvInt32> lastPiece;
        // From here on the stream's extent is known to be good, so the later passes read the
        // pieces without testing offsets again.
        if (!sized(twinType, totalEdges) || !sized(twinConnection, totalEdges) || !sized(exact, oldFace.m_numEdges) ||
            !sized(lastPiece, res.m_numVertices))
        {
            // Out of memory: the caller's watch has seen the refusal and fails the apply.
            return false;
        }
        offset = 0;
        // Connections of internal edges count edges through the whole record, not within a piece.
        // With a triangle and then a quad, the triangle has edges 0 to 2 and the quad 3 to 6; if
        // edge 1 names 4, edge 4 must name 1. A twin may lie in a later piece, so all of them are
        // collected before any is checked.
        for (int p = 0, running = 0; p < res.m_numFaces; ++p)
        {
            const PieceView piece = pieceAt(res, offset);
            for (int k = 0; k < piece.m_numEdges; ++k, ++running)
            {
                twinType[running] = piece.type(k);
                twinConnection[running] = piece.connection(k);
            }
            offset += zvaiFaceCutResults::getPieceSize(piece.m_numEdges);
        }
        offset = 0;
        std::memset(exact.begin(), 0, size_t(exact.getSize()));
        // Zero stands for no piece yet, which is why piece p is noted as p + 1. This way the array
        // needs no clearing between pieces.
        std::memset(lastPiece.begin(), 0, sizeof(zvInt32) * size_t(lastPiece.getSize()));
        for (int p = 0, running = 0; p < res.m_numFaces; ++p)
        {
            const PieceView piece = pieceAt(res, offset);
            for (int k = 0; k < piece.m_numEdges; ++k, ++running)
            {
                const zvInt32 v = piece.vertexIndex(k);
                if (v < 0 || v >= res.m_numVertices)
                {
                    ZV_ASSERT(0x4EC05D71, false, "noCuts || vertIdxA < res.m_numVertices");
                    ok = false;
                }
                else if (lastPiece[v] == p + 1)
                {
                    ZV_ASSERT(0x4EC05D72, false, "each vertex once per piece");
                    ok = false;
                }
                else
                {
                    lastPiece[v] = p + 1;
                }
                const zvInt32 connect = piece.connection(k);
                switch (piece.type(k))
                {
                case zvaiFaceCutResults::ORIGINAL:
                    if (connect < 0 || connect >= oldFace.m_numEdges)
                    {
                        ZV_ASSERT(0x2EE36B9B, false, "connect < oldFace.m_numEdges");
                        ok = false;
                    }
                    else if ((piece.connectByte(k) & zvaiFaceCutResults::NOT_ORIGINAL_VERTEX) == 0 &&
                             (piece.connectByte((k + 1) % piece.m_numEdges) &
                              zvaiFaceCutResults::NOT_ORIGINAL_VERTEX) == 0)
                    {
                        // An edge whose two ends are both original corners covers the whole
                        // original edge, so a second one would lie on top of it. addCutFaces and
                        // fixUpEdges both count on there being at most one.
                        if (exact[connect])
                        {
                            ZV_ASSERT(0x5F907B59, false, "!exactEdges.contains(originalEdgeKey)");
                            ok = false;
                        }
                        exact[connect] = 1;
                    }
                    break;
                case zvaiFaceCutResults::INTERNAL:
                    // A twin that does not name this edge back would leave a one-way link.
                    if (connect < 0 || connect >= totalEdges || connect == running ||
                        twinType[connect] != zvaiFaceCutResults::INTERNAL || twinConnection[connect] != running)
                    {
                        ZV_ASSERT(0x2EE36B9B, false, "connect < oldFace.m_numEdges");
                        ok = false;
                    }
                    break;
                // A silhouette edge borders a hole and has no partner, so its connection is not
                // read and may hold any value.
                case zvaiFaceCutResults::SILHOUETTE:
                    break;
                default:
                    ZV_ASSERT(0x42F868E6, false,
                              "connectFlags == zvaiFaceCutResults::ORIGINAL || connectFlags == "
                              "zvaiFaceCutResults::SILHOUETTE || connectFlags == zvaiFaceCutResults::INTERNAL");
                    ok = false;
                }
            }
            offset += zvaiFaceCutResults::getPieceSize(piece.m_numEdges);
        }
        exact.clearAndDeallocate();
        lastPiece.clearAndDeallocate();
        twinType.clearAndDeallocate();
        twinConnection.clearAndDeallocate();
        return ok;
    }

    bool lessByFaceKey(const zvaiFaceCutResults& a, const zvaiFaceCutResults& b)
    {
        return a.m_faceKey < b.m_faceKey;
    }

    void removeKey(zvArray<zvUint32>& keys, zvUint32 key)
    {
        // Walking from the back means a removal cannot make the loop pass over an entry, and all
        // duplicates of the key go.
        for (int i = keys.getSize() - 1; i >= 0; --i)
        {
            if (keys[i] == key)
            {
                keys.removeAtAndCopy(i);
            }
        }
    }

    /// Adds newFace to the list of the original edge's map entry; false when the heap refused it.
    bool addToEdgeMap(Helper::EdgeToNewFacesMap& edgeMap, zvUint32 edgeKey, zvUint32 newFace)
    {
        // The map holds pointers to lists on the heap, which belong to whoever takes them out.
        // fixUpEdges frees those it consumes, and clearEdgeMap frees the rest when the step ends
        // early.
        zvArray<zvUint32>* faces = edgeMap.getWithDefault(edgeKey, ZV_NULL);
        if (faces == ZV_NULL)
        {
            faces = new zvArray<zvUint32>();
            ZV_ASSERT(0x325A1D14, faces, "newFaces");
            edgeMap.insert(edgeKey, faces);
            if (edgeMap.getWithDefault(edgeKey, ZV_NULL) != faces)
            {
                // The map could not grow: the list would be lost with its entry.
                delete faces;
                return false;
            }
        }
        // One piece can run along the same original edge with several of its edges, when a hole
        // bites into that edge. Its key is listed once, since the gathering by faces looks at the
        // whole piece.
        for (int i = 0; i < faces->getSize(); ++i)
        {
            if ((*faces)[i] == newFace)
            {
                return true;
            }
        }
        // As with sized, a refused append leaves the size as it was, and that is the only sign of
        // it.
        const int before = faces->getSize();
        faces->pushBack(newFace);
        return faces->getSize() > before;
    }

} // namespace

// The entry for applying cuts on their own, outside cutSilhouettes: it takes its own watch and
// savepoint and, on a refusal, puts the sections back and queues the faces again. Without a
// collection the records are released and nothing else happens.
void zvaiNavMeshCutter::applyCuts(const zvArray<zvInt32>& sectionIndices, zvArray<zvaiFaceCutResults>& results,
                                  zvArray<zvUint32>& cutFaceKeys)
{
    for (int i = 0; i < sectionIndices.getSize(); ++i)
    {
        // The boxes go before the first piece changes, and they are not laid out again here. Until
        // layOutPieceBoxes runs, the closest-point look-ups read the corners.
        dropPieceBoxes(sectionIndices[i]);
    }
    // A refused block anywhere below puts everything back as the savepoint took it: containers
    // drop what they cannot store, and a half-applied cut would leave faces and links that
    // disagree.
    zvAllocationWatch watch;
    // Sections are named to the savepoint from the records as well as from the caller's list, as a
    // record may name a section the list lacks. An invalid key is passed as -1, because the
    // section bits in it mean nothing.
    zvaiNavMeshCutterSavepoint savepoint;
    for (int r = 0; r < results.getSize(); ++r)
    {
        const zvUint32 key = results[r].m_faceKey;
        savepoint.seedSection(key == ZVAI_INVALID_PACKED_KEY ? -1 : int(zvaiGetRuntimeIdFromPacked(key)));
    }
    for (int i = 0; i < sectionIndices.getSize(); ++i)
    {
        savepoint.seedSection(sectionIndices[i]);
    }
    // Room for every face to be queued again, so that failing never needs a block.
    const bool prepared =
        m_streamingCollection != ZV_NULL &&
        m_forceRecutFaceKeys.reserve(m_forceRecutFaceKeys.getSize() + results.getSize()).isSuccess() &&
        savepoint.take(*m_streamingCollection, m_meshInfos, m_connectivityInfo.m_storage, cutFaceKeys);
    // Without a savepoint the null pointer makes applyCutsWatched release the records and answer
    // false before it touches a section. That is why restore below is called only when the
    // preparation succeeded.
    if (!applyCutsWatched(sectionIndices, results, cutFaceKeys, watch, prepared ? &savepoint : ZV_NULL, ZV_NULL) &&
        m_streamingCollection != ZV_NULL)
    {
        if (prepared)
        {
            savepoint.restore();
        }
        // The faces stay whole and are cut again next step, as after a failed cut.
        ZV_ASSERT(0x7CCBCA2C, false, "Out of memory on PPU/CPU during nav mesh cutting.");
        // The records' blocks are released by now, but their face keys still stand. Records that
        // the checks threw out have left the array, so their faces are not queued.
        Helper::queueAgain(m_forceRecutFaceKeys, results.getSize(), [&results](int r) { return results[r].m_faceKey; });
    }
}

// Frees all that the stages use, whichever stage gave up, so that applyCutsInOrder can return from
// any point. False means the sections may be half changed and the caller must restore them.
bool zvaiNavMeshCutter::applyCutsWatched(const zvArray<zvInt32>& sectionIndices, zvArray<zvaiFaceCutResults>& results,
                                         zvArray<zvUint32>& cutFaceKeys, const zvAllocationWatch& watch,
                                         zvaiNavMeshCutterSavepoint* savepoint,
                                         const zvArray<zvUint32>* restoredFaceKeys)
{
    ZV_TIMER_BEGIN_LIST("LtapplyCuts", "StGatherEdges");
    zvaiStreamingCollection* collection = m_streamingCollection;
    if (collection == ZV_NULL || savepoint == ZV_NULL || watch.failed())
    {
        for (int r = 0; r < results.getSize(); ++r)
        {
            results[r].releaseData();
        }
        ZV_TIMER_END_LIST();
        // With no collection there is nothing to put back, so this counts as done; a missing
        // savepoint or an earlier refusal answers false.
        return collection == ZV_NULL;
    }
    // Stable, so that of two records for one face the first given is kept.
    std::stable_sort(results.begin(), results.end(), lessByFaceKey);

    Helper::EdgeToNewFacesMap edgeMap;
    zvArray<zvUint32> lostEdges;
    zvSetUint32 exactEdges;
    zvSetUint32 cutFaces;
    // The room for the clearance upkeep is part of the condition, so a refusal there still undoes
    // the cut instead of leaving a cut section without it.
    const bool applied =
        applyCutsInOrder(sectionIndices, results, cutFaceKeys, watch, edgeMap, lostEdges, exactEdges, cutFaces,
                         restoredFaceKeys) &&
        savepoint->reserveClearanceRoom() && !watch.failed();
    // Whatever was left unconsumed goes here instead of leaking.
    Helper::clearEdgeMap(edgeMap);
    // After a full run the records were already released one by one as their faces were added, so
    // releaseData is called on them a second time here and has to allow that.
    for (int r = 0; r < results.getSize(); ++r)
    {
        results[r].releaseData();
    }
    ZV_TIMER_END_LIST();

    lostEdges.clearAndDeallocate();
    exactEdges.clearAndDeallocate();
    cutFaces.clearAndDeallocate();
    return applied;
}

// Runs the stages in their one working order: check, restore the faces' own links, predict, add,
// match across seams, relink neighbours, drop links nobody answers, compact. It undoes nothing
// itself; a false answer after the checks leaves faces and links that disagree until the savepoint
// is put back.
bool zvaiNavMeshCutter::applyCutsInOrder(const zvArray<zvInt32>& sectionIndices, zvArray<zvaiFaceCutResults>& results,
                                         zvArray<zvUint32>& cutFaceKeys, const zvAllocationWatch& watch,
                                         EdgeToNewFacesMap& edgeMap, zvArray<zvUint32>& lostEdges,
                                         zvSetUint32& exactEdges, zvSetUint32& cutFaces,
                                         const zvArray<zvUint32>* restoredFaceKeys)
{
    zvaiStreamingCollection* collection = m_streamingCollection;
    // Check every record first: the predicted face numbers rely on every kept record being added.
    for (int r = 0; r < results.getSize(); ++r)
    {
        zvaiFaceCutResults& res = results[r];
        const int section = int(zvaiGetRuntimeIdFromPacked(res.m_faceKey));
        const int f = int(zvaiGetIndexFromPacked(res.m_faceKey));
        zvaiNavMeshInstance* instance =
            res.m_faceKey == ZVAI_INVALID_PACKED_KEY || section >= collection->getNumInstanceInfos()
                ? ZV_NULL
                : collection->getInstanceAt(section);
        // The face must be an original one with a bookkeeping entry. A piece's key fails here,
        // since its index is at or past the number of original faces.
        const bool loaded = instance && section < m_meshInfos.getSize() && f < instance->getNumOriginalFaces() &&
                            f < m_meshInfos[section].m_magic.getSize();
        ZV_ASSERT(0x69C1C91D, loaded, "meshInstance");
        const bool uncut = loaded && m_meshInfos[section].m_magic[f] == FACE_NOT_CUT &&
                           (r == 0 || results[r - 1].m_faceKey != res.m_faceKey);
        // The records are sorted, so a second record for a face sits right behind the first. The
        // bookkeeping alone would not show it, because no entry is written until all records have
        // been checked.
        ZV_ASSERT(0x54B4BD61, !loaded || uncut, "magic[oFace] == -1");
        if (!uncut)
        {
            removeKey(cutFaceKeys, res.m_faceKey);
            res.releaseData();
            results.removeAtAndCopy(r);
            // Stepping back lets the record that slid into this place be checked too. With keys 5,
            // 5, 5 the second is removed, the third takes its place at index 1 and is again
            // compared with index 0, so one record stays.
            --r;
            continue;
        }
        if (!res.hasNoCuts() && !checkBlock(res, instance->getFace(f)))
        {
            // A record that cannot be used is turned into one without cuts: the face is replaced
            // by a single piece of its own shape instead of by broken ones. The same happens when
            // checkBlock ran out of memory, but then the watch ends the step right after this
            // loop.
            res.releaseData();
            res.m_resultBits |= zvaiFaceCutResults::NO_CUTS;
        }
    }
    if (watch.failed())
    {
        return false;
    }

    // The faces' own edges go back to their original links first: one lent to a piece across
    // while the face was whole, or one disconnected from a face cut away, would otherwise keep a
    // link the pieces now carry, or leave two hidden faces linked one way only.
    for (int r = 0; r < results.getSize(); ++r)
    {
        const int section = int(zvaiGetRuntimeIdFromPacked(results[r].m_faceKey));
        const zvaiNavMeshInstance* instance = collection->getInstanceAt(section);
        const zvaiNavMesh::Face& face = instance->getFace(int(zvaiGetIndexFromPacked(results[r].m_faceKey)));
        for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
        {
            // The piece across is found through the edge's present link, so it must be unlinked
            // before that link is overwritten. unwireFromPiece leaves an edge without a link
            // alone; the restoreEdge that follows is what gives such an edge its saved link back.
            unwireFromPiece(zvaiGetPackedKey(section, e));
            m_connectivityInfo.restoreEdge(*collection, zvaiGetPackedKey(section, e));
        }
    }

    // This has to come after the links were restored, because it passes over edges without one,
    // and before any face is added, because it predicts keys from the present face counts.
    if (!gatherEdges(results, edgeMap, lostEdges) || watch.failed())
    {
        return false;
    }

    ZV_TIMER_SPLIT_LIST("StAddFaces");
    exactEdges.reserve(results.getSize());
    // The records are added in the same order in which gatherEdges counted them. Skipping or
    // reordering one here would make the keys in the edge map name the wrong faces.
    for (int r = 0; r < results.getSize(); ++r)
    {
        const int section = int(zvaiGetRuntimeIdFromPacked(results[r].m_faceKey));
        if (!addCutFaces(m_meshInfos[section].m_magic, exactEdges, *collection->getInstanceAt(section), results[r]) ||
            watch.failed())
        {
            return false;
        }
        results[r].releaseData();
    }

    ZV_TIMER_SPLIT_LIST("StMatchStreaming");
    // The set holds the faces cut so far. Neighbours that fixUpEdges cuts as single pieces are
    // appended to the array later and are relinked there, not by the seam matching.
    for (int i = 0; i < cutFaceKeys.getSize(); ++i)
    {
        cutFaces.insert(cutFaceKeys[i]);
    }
    if (watch.failed())
    {
        return false;
    }
    matchStreamingEdges(sectionIndices, cutFaces);
    if (watch.failed())
    {
        return false;
    }

    ZV_TIMER_SPLIT_LIST("StFixUpEdges");
    if (!fixUpEdges(edgeMap, exactEdges, cutFaceKeys, watch))
    {
        return false;
    }
    // The lost edges wait until fixUpEdges is done, since that stage can hide a neighbour that was
    // whole. What is to be unlinked, the neighbour's own edge or its pieces, depends on that final
    // state.
    fixUpLostEdges(lostEdges);
    for (Helper::EdgeToNewFacesMap::Iterator it = edgeMap.getIterator(); edgeMap.isValid(it); it = edgeMap.getNext(it))
    {
        // Each list must have been taken by now. One still in the map would mean an original edge
        // whose pieces were never linked to the other side.
        const bool consumed = edgeMap.getValue(it) == ZV_NULL;
        ZV_ASSERT(0x2CD1EC9F, consumed, "!array");
    }

    ZV_TIMER_SPLIT_LIST("StcompactEdges");
    // Compaction comes last, when cutFaceKeys also names the neighbours cut as single pieces, so
    // that their edges are among the candidates too.
    compactEdges(sectionIndices, cutFaceKeys, restoredFaceKeys);
    return true;
}

// Foretells the key of each face addCutFaces will append and notes it at the original edges the
// face runs along. In a section with 100 faces, a record of 3 pieces gets indices 100 to 102, one
// that is cut away gets none, and a following one without cuts gets 103.
bool zvaiNavMeshCutter::gatherEdges(const zvArray<zvaiFaceCutResults>& results, EdgeToNewFacesMap& edgeMap,
                                    zvArray<zvUint32>& lostEdges) const
{
    edgeMap.reserve(2 * results.getSize());
    zvArray<zvInt32> nextFace;
    if (!sized(nextFace, m_meshInfos.getSize()))
    {
        return false;
    }
    for (int s = 0; s < nextFace.getSize(); ++s)
    {
        const zvaiNavMeshInstance* instance =
            s < m_streamingCollection->getNumInstanceInfos() ? m_streamingCollection->getInstanceAt(s) : ZV_NULL;
        // Each section counts on from its own face count, so records of several sections may be
        // mixed in one call. An empty slot gets 0, which no kept record reads.
        nextFace[s] = instance ? instance->getNumFaces() : 0;
    }
    zvArray<zvUint8> used;
    for (int r = 0; r < results.getSize(); ++r)
    {
        const zvaiFaceCutResults& res = results[r];
        const int section = int(zvaiGetRuntimeIdFromPacked(res.m_faceKey));
        const zvaiNavMeshInstance* instance = m_streamingCollection->getInstanceAt(section);
        ZV_ASSERT(0x69C1C91D, instance, "meshInstance");
        const zvaiNavMesh::Face& oldFace = instance->getFace(int(zvaiGetIndexFromPacked(res.m_faceKey)));
        if (!sized(used, oldFace.m_numEdges))
        {
            nextFace.clearAndDeallocate();
            return false;
        }
        std::memset(used.begin(), 0, size_t(used.getSize()));
        bool stored = true;
        // Edges without a link are marked as used but not stored, since there is no neighbour to
        // relink. The call stands left of the && so that it is made even after an earlier refusal,
        // while the refusal itself is kept.
        const auto useEdge = [&](int k, zvUint32 newFaceKey)
        {
            used[k] = 1;
            const int e = oldFace.m_startEdgeIndex + k;
            if (instance->getEdge(e).hasOpposite())
            {
                stored = addToEdgeMap(edgeMap, zvaiGetPackedKey(section, e), newFaceKey) && stored;
            }
        };
        if (res.hasNoCuts())
        {
            const zvUint32 newFaceKey = zvaiGetPackedKey(section, nextFace[section]++);
            for (int k = 0; k < oldFace.m_numEdges; ++k)
            {
                useEdge(k, newFaceKey);
            }
        }
        else
        {
            int offset = 0;
            for (int p = 0; p < res.m_numFaces; ++p)
            {
                const PieceView piece = pieceAt(res, offset);
                const zvUint32 newFaceKey = zvaiGetPackedKey(section, nextFace[section]++);
                for (int k = 0; k < piece.m_numEdges; ++k)
                {
                    if (piece.type(k) == zvaiFaceCutResults::ORIGINAL)
                    {
                        useEdge(piece.connection(k), newFaceKey);
                    }
                }
                offset += zvaiFaceCutResults::getPieceSize(piece.m_numEdges);
            }
        }
        if (!stored)
        {
            used.clearAndDeallocate();
            nextFace.clearAndDeallocate();
            return false;
        }
        for (int k = 0; k < oldFace.m_numEdges; ++k)
        {
            const int e = oldFace.m_startEdgeIndex + k;
            // No piece runs along this edge any more, yet the neighbour still links to it and so
            // into a face about to be hidden. fixUpLostEdges takes that link away. A refused
            // append here is caught by the watch that the caller tests next.
            if (!used[k] && instance->getEdge(e).hasOpposite())
            {
                lostEdges.pushBack(zvaiGetPackedKey(section, e));
            }
        }
    }
    used.clearAndDeallocate();
    nextFace.clearAndDeallocate();
    return true;
}

// Hides the face and appends its pieces with vertices, flags, data and edges. Internal edges are
// linked here at once; edges along the original boundary stay without a link until the later
// stages. A false answer can come after the bookkeeping and flags were written, so the savepoint
// must follow it.
bool zvaiNavMeshCutter::addCutFaces(zvArray<zvInt32>& magic, zvSetUint32& exactEdges, zvaiNavMeshInstance& instance,
                                    const zvaiFaceCutResults& res)
{
    const int section = instance.getRuntimeId();
    const int oFace = int(zvaiGetIndexFromPacked(res.m_faceKey));
    if (!Helper::ensureFaceFlags(instance))
    {
        return false;
    }
    // The face and its flags are copied by value, so the appends below, which may move the
    // instance's arrays, cannot spoil them. The flags must also be read before the hidden bit is
    // set, as the pieces take theirs from this copy.
    const zvaiNavMesh::Face oldFace = instance.getFace(oFace);
    const zvUint8 oldFlags = instance.m_faceFlags[oFace];
    const bool noCuts = res.hasNoCuts();
    const int numPieces = noCuts ? 1 : res.m_numFaces;

    ZV_ASSERT(0x54B4BD61, magic[oFace] == FACE_NOT_CUT, "magic[oFace] == -1");
    if (numPieces > 0)
    {
        // The bookkeeping has one entry per instance face, so its size is the index the first
        // piece will get. If it is 100 and face 7 gets 3 pieces, entry 7 becomes 100 and entries
        // 100 to 102 become 7.
        const int firstPiece = magic.getSize();
        if (magic.expandBy(numPieces) == ZV_NULL)
        {
            return false;
        }
        magic[oFace] = firstPiece;
        for (int p = 0; p < numPieces; ++p)
        {
            magic[firstPiece + p] = oFace;
        }
    }
    else
    {
        magic[oFace] = FACE_COMPLETELY_CUT;
    }
    // The bit is flipped, not set. This hides the face only because an uncut face is not hidden
    // yet, which the check for FACE_NOT_CUT stands for.
    instance.m_faceFlags[oFace] = zvUint8(oldFlags ^ zvaiNavMesh::FACE_HIDDEN);

    // These bases are read before anything is appended; the links between pieces below are worked
    // out from them, also towards pieces that do not exist yet.
    const int firstNewEdge = instance.getNumEdges();
    const int firstNewFace = instance.getNumFaces();
    const int vertexBase = instance.getNumVertices();
    if (noCuts)
    {
        zvArray<zvVector4f> corners;
        if (!sized(corners, oldFace.m_numEdges))
        {
            return false;
        }
        for (int k = 0; k < oldFace.m_numEdges; ++k)
        {
            // Corner k is the start of the face's edge k, so the single piece can use vertexBase +
            // k for it. The piece gets copies of the corners and shares no vertex with the
            // original face.
            corners[k] = instance.getVertexPositionLocal(instance.getEdge(oldFace.m_startEdgeIndex + k).m_a);
        }
        const zvResult appended = instance.appendOwnedVertices(corners.begin(), corners.getSize());
        corners.clearAndDeallocate();
        if (appended.isFailure())
        {
            return false;
        }
    }
    else if (res.m_numVertices > 0 && numPieces > 0)
    {
        if (instance.appendOwnedVertices(res.getVertices(), res.m_numVertices).isFailure())
        {
            return false;
        }
    }
    if (!Helper::growGlobalClearanceCache(instance))
    {
        return false;
    }

    // Running edge number -> piece of this record, for the internal links.
    zvArray<zvInt32> edgeOwner;
    zvArray<zvaiNavMeshInstance::AddEdgeContext> edges;
    int offset = 0;
    int numOwned = 0;
    for (int p = 0; p < numPieces; ++p)
    {
        const int n = noCuts ? oldFace.m_numEdges : pieceAt(res, offset).m_numEdges;
        for (int k = 0; k < n; ++k)
        {
            // For a triangle and then a quad the owners are 0, 0, 0, 1, 1, 1, 1. An internal edge
            // whose twin is 4 is then linked to edge firstNewEdge + 4 and face firstNewFace + 1.
            edgeOwner.pushBack(p);
        }
        numOwned += n;
        offset += noCuts ? 0 : zvaiFaceCutResults::getPieceSize(n);
    }
    // The appends above are not tested one by one; a refused one leaves the array short, and the
    // later look-ups by twin would read past its end.
    if (edgeOwner.getSize() != numOwned)
    {
        edgeOwner.clearAndDeallocate();
        return false;
    }

    offset = 0;
    for (int p = 0; p < numPieces; ++p)
    {
        // A record without cuts has no block, so the view stays empty, and each use of it below is
        // kept behind noCuts.
        const PieceView piece = noCuts ? PieceView() : pieceAt(res, offset);
        const int n = noCuts ? oldFace.m_numEdges : piece.m_numEdges;
        zvaiNavMeshInstance::AddFaceContext face;
        instance.copyFaceWithData(oFace, face);
        // The copy was made for the face's data. Its edge range belongs to the original face, so
        // the face itself starts afresh and only the cluster index is carried over.
        face.m_face = zvaiNavMesh::Face();
        // The range starts where the instance's edges end now. The piece's edges must therefore be
        // appended before those of any other face, as the end of this loop does.
        face.m_face.m_startEdgeIndex = instance.getNumEdges();
        face.m_face.m_numEdges = zvInt16(n);
        face.m_face.m_clusterIndex = oldFace.m_clusterIndex;
        // The flags saved before hiding are used, so the piece is visible and keeps the original's
        // other flags, with the cut bit flipped on.
        face.m_faceFlags = zvUint8(oldFlags ^ zvaiNavMesh::FACE_CUT);
        // A value of -1 leaves the data copied from the original face. Any other value replaces
        // its first word, and only if the section stores face data at all.
        if (!noCuts && piece.m_faceData != -1 && instance.getFaceDataStriding() > 0)
        {
            face.m_data[0] = piece.m_faceData;
        }

        if (!sized(edges, n))
        {
            edgeOwner.clearAndDeallocate();
            return false;
        }
        for (int k = 0; k < n; ++k)
        {
            zvaiNavMeshInstance::AddEdgeContext& ctx = edges[k];
            std::memset(&ctx, 0, sizeof(ctx));
            zvaiNavMesh::Edge& edge = ctx.m_edge;
            edge.m_a = vertexBase + (noCuts ? k : piece.vertexIndex(k));
            // The index wraps, so the last edge ends at the first corner: in a triangle, edge 2
            // runs from corner 2 to corner 0.
            edge.m_b = vertexBase + (noCuts ? (k + 1) % n : piece.vertexIndex((k + 1) % n));
            edge.m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
            edge.m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
            edge.m_flags = zvaiNavMesh::EDGE_ORIGINAL;
            ctx.m_cutInfo = zvaiNavMeshInstance::NOT_CUT_EDGE;
            const int type = noCuts ? int(zvaiFaceCutResults::ORIGINAL) : piece.type(k);
            if (type == zvaiFaceCutResults::INTERNAL)
            {
                const int twin = piece.connection(k);
                edge.m_oppositeEdge = zvaiGetPackedKey(section, firstNewEdge + twin);
                edge.m_oppositeFace = zvaiGetPackedKey(section, firstNewFace + edgeOwner[twin]);
                edge.m_flags |= zvaiNavMesh::EDGE_RETRIANGULATED;
            }
            else if (type == zvaiFaceCutResults::SILHOUETTE)
            {
                edge.m_flags |= zvaiNavMesh::EDGE_SILHOUETTE;
            }
            else
            {
                const int position = noCuts ? k : piece.connection(k);
                const int originalEdge = oldFace.m_startEdgeIndex + position;
                edge.m_flags |= zvUint8(instance.getEdge(originalEdge).m_flags & zvaiNavMesh::EDGE_EXTERNAL_OPPOSITE);
                instance.copyEdgeData(originalEdge, ctx.m_data);
                // What is kept is the edge's place in its original face, not its index. For a face
                // that starts at edge 40, a piece running along edge 42 stores 2. Edges inside the
                // face and along silhouettes keep NOT_CUT_EDGE.
                ctx.m_cutInfo = zvUint16(position);
                const bool exact =
                    noCuts || ((piece.connectByte(k) & zvaiFaceCutResults::NOT_ORIGINAL_VERTEX) == 0 &&
                               (piece.connectByte((k + 1) % n) & zvaiFaceCutResults::NOT_ORIGINAL_VERTEX) == 0);
                if (exact)
                {
                    const zvUint32 originalEdgeKey = zvaiGetPackedKey(section, originalEdge);
                    ZV_ASSERT(0x5F907B59, !exactEdges.contains(originalEdgeKey),
                              "!exactEdges.contains(originalEdgeKey)");
                    // Noting the edge as exact lets fixUpEdges link it to a whole neighbour
                    // without comparing positions.
                    exactEdges.insert(originalEdgeKey);
                }
            }
        }
        if (instance.appendFaceFlagsAndData(&face, 1) < 0)
        {
            edges.clearAndDeallocate();
            edgeOwner.clearAndDeallocate();
            return false;
        }
        // The index array may or may not be laid out for the section. Where it matched the faces
        // before this append, it gets one more entry with no clearance computed; where it did not,
        // it is left alone.
        if (instance.m_faceClearanceIndices.getSize() == instance.getNumFaces() - 1)
        {
            instance.m_faceClearanceIndices.pushBack(-1);
        }
        if (instance.appendOwnedEdges(edges.begin(), n) < 0)
        {
            edges.clearAndDeallocate();
            edgeOwner.clearAndDeallocate();
            return false;
        }
        offset += noCuts ? 0 : zvaiFaceCutResults::getPieceSize(n);
    }
    edges.clearAndDeallocate();
    edgeOwner.clearAndDeallocate();
    return true;
}

// Links pieces on the two sides of a seam between sections when the faces on both sides are cut.
// The connections stored in the streaming sets say which original edges meet, so neighbours cut in
// an earlier step are found as well.
void zvaiNavMeshCutter::matchStreamingEdges(const zvArray<zvInt32>& sectionIndices, const zvSetUint32& cutFaces)
{
    zvaiStreamingCollection& collection = *m_streamingCollection;
    for (int i = 0; i < sectionIndices.getSize(); ++i)
    {
        const int section = sectionIndices[i];
        const zvaiNavMeshInstance* instance =
            section >= 0 && section < collection.getNumInstanceInfos() ? collection.getInstanceAt(section) : ZV_NULL;
        const zvaiNavMesh* mesh = instance ? instance->getOriginalMesh() : ZV_NULL;
        for (int s = 0; mesh && s < mesh->m_streamingSets.getSize(); ++s)
        {
            const zvaiStreamingSet& set = mesh->m_streamingSets[s];
            // Only sets stored from this section's side are used. When the section across is not
            // loaded, the set is passed over.
            const int opposite =
                set.m_thisUid == instance->getSectionUid() ? collection.findSectionIdByUid(set.m_oppositeUid) : -1;
            const zvaiNavMeshInstance* other = opposite >= 0 ? collection.getInstanceAt(opposite) : ZV_NULL;
            for (int c = 0; other && c < set.m_meshConnections.getSize(); ++c)
            {
                const zvaiStreamingSet::NavMeshConnection& connection = set.m_meshConnections[c];
                const zvaiPackedKey faceKey = zvaiGetPackedKey(section, connection.m_faceIndex);
                if (connection.m_faceIndex < 0 || !cutFaces.contains(faceKey))
                {
                    continue;
                }
                const zvaiPackedKey edgeKey = zvaiGetPackedKey(section, connection.m_edgeIndex);
                const zvaiPackedKey oppFaceKey = zvaiGetPackedKey(opposite, connection.m_oppositeFaceIndex);
                const zvaiPackedKey oppEdgeKey = zvaiGetPackedKey(opposite, connection.m_oppositeEdgeIndex);
                const bool consistent = connection.m_edgeIndex >= 0 && connection.m_oppositeFaceIndex >= 0 &&
                                        connection.m_oppositeEdgeIndex >= 0 &&
                                        connection.m_faceIndex < instance->getNumOriginalFaces() &&
                                        connection.m_oppositeFaceIndex < other->getNumOriginalFaces() &&
                                        collection.faceContainsEdge(faceKey, edgeKey) &&
                                        collection.faceContainsEdge(oppFaceKey, oppEdgeKey);
                if (!consistent)
                {
                    // Stored connections may no longer fit the loaded meshes. Such a connection is
                    // left out, because following it would link pieces of unrelated faces; the
                    // warning is given once, not per connection.
                    ZV_WARN_ONCE(0x30B1A478, "Inconsistent keys, e.g. an edge is requested that doesn't belong to the "
                                             "specified face. This could be due to stale streaming data.");
                    continue;
                }
                // A side that is whole is relinked by the fix-up through its original edge.
                if ((other->getFaceFlags(connection.m_oppositeFaceIndex) & zvaiNavMesh::FACE_HIDDEN) == 0)
                {
                    continue;
                }
                // Fragments left by earlier splits are merged on both sides first. The pairs are
                // gathered only after that, since merging changes which edges the pieces have.
                mergeCutFaceEdgeFragments(faceKey, edgeKey);
                mergeCutFaceEdgeFragments(oppFaceKey, oppEdgeKey);
                zvArray<FaceEdgePair> pairsA;
                zvArray<FaceEdgePair> pairsB;
                gatherCutEdges(edgeKey, faceKey, pairsA, GATHER_BOUNDARY_EDGES);
                gatherCutEdges(oppEdgeKey, oppFaceKey, pairsB, GATHER_BOUNDARY_EDGES);
                matchEdges(pairsA, pairsB);
                pairsA.clearAndDeallocate();
                pairsB.clearAndDeallocate();
            }
        }
    }
}

// Undoes a link between a whole face's edge and a piece across. It does nothing for an edge
// without a link, or when the face across is an original one, which the index below the original
// face count shows.
void zvaiNavMeshCutter::unwireFromPiece(zvaiPackedKey originalEdgeKey)
{
    zvaiStreamingCollection& collection = *m_streamingCollection;
    const zvaiNavMeshInstance* instance = Helper::getInstance(collection, originalEdgeKey);
    const int e = int(zvaiGetIndexFromPacked(originalEdgeKey));
    if (instance == ZV_NULL || e >= instance->getNumOriginalEdges() || !instance->getEdge(e).hasOpposite())
    {
        return;
    }
    const zvaiNavMesh::Edge& edge = instance->getEdge(e);
    const zvaiPackedKey oppFace = Helper::getGlobalOppositeFaceKey(*instance, edge);
    const zvaiNavMeshInstance* other = Helper::getInstance(collection, oppFace);
    const int of = int(zvaiGetIndexFromPacked(oppFace));
    if (other == ZV_NULL || of < other->getNumOriginalFaces() || of >= other->getNumFaces())
    {
        return;
    }
    zvaiNavMesh::Edge* piece =
        collection.getWritableEdgeByKey(Helper::getGlobalOppositeEdgeKey(*instance, edge), false);
    // The piece is unlinked only if it still points back at this edge; otherwise its link belongs
    // to another edge and must stay.
    if (piece && Helper::getGlobalOppositeEdgeKey(*other, *piece) == originalEdgeKey)
    {
        Helper::clearOpposite(piece);
    }
    m_connectivityInfo.restoreEdge(collection, originalEdgeKey);
}

// Works through the edge map until no list is left. The pieces along an edge are matched with the
// new pieces across, linked straight to a whole neighbour's edge, or, where that does not fit,
// matched after the neighbour was itself cut as a single piece. Pieces left across by an earlier
// step are matched again.
bool zvaiNavMeshCutter::fixUpEdges(EdgeToNewFacesMap& edgeMap, const zvSetUint32& exactEdges,
                                   zvArray<zvUint32>& cutFaceKeys, const zvAllocationWatch& watch)
{
    zvaiStreamingCollection& collection = *m_streamingCollection;
    zvArray<FaceEdgePair> newPairs;
    zvArray<FaceEdgePair> oppositePairs;
    EdgeToNewFacesMap::Iterator it = edgeMap.getIterator();
    while (edgeMap.isValid(it))
    {
        if (watch.failed())
        {
            // The lists left in the map are the caller's to free.
            newPairs.clearAndDeallocate();
            oppositePairs.clearAndDeallocate();
            return false;
        }
        zvArray<zvUint32>* faces = edgeMap.getValue(it);
        if (faces == ZV_NULL)
        {
            it = edgeMap.getNext(it);
            continue;
        }
        // The list is taken out before the work starts and freed at the end of this pass. The key
        // stays with a null value, so entries can be consumed during the walk, and meeting a
        // consumed one costs just a step.
        edgeMap.setValue(it, ZV_NULL);
        const zvUint32 edgeKey = edgeMap.getKey(it);
        const int thisSection = int(zvaiGetRuntimeIdFromPacked(edgeKey));
        const int thisEdgeIndex = int(zvaiGetIndexFromPacked(edgeKey));
        bool restart = false;
        newPairs.clear();
        oppositePairs.clear();

        const zvaiNavMeshInstance* instance = Helper::getInstance(collection, edgeKey);
        const bool inRange = instance && thisSection < m_meshInfos.getSize() &&
                             thisEdgeIndex < m_meshInfos[thisSection].m_originalNumEdges;
        ZV_ASSERT(0x6622A07B, inRange, "thisEdgeIndex < m_meshInfos[ thisSection ].m_originalNumEdges");
        if (inRange)
        {
            gatherCutEdgesFromFaces(edgeKey, *faces, newPairs);
        }
        // A refused list is no mistake of the caller's: the step is put back below.
        ZV_ASSERT(0x7646EB4B, !inRange || newPairs.getSize() > 0 || watch.failed(), "newPairs.getSize() > 0");
        const zvaiNavMesh::Edge* originalEdge = inRange ? &instance->getEdge(thisEdgeIndex) : ZV_NULL;
        ZV_ASSERT(0x36CE0B8D, originalEdge == ZV_NULL || originalEdge->hasOpposite(), "originalEdge.hasOpposite()");
        if (originalEdge && originalEdge->hasOpposite() && newPairs.getSize() > 0)
        {
            const zvaiPackedKey oppEdge = Helper::getGlobalOppositeEdgeKey(*instance, *originalEdge);
            const zvaiPackedKey oppFace = Helper::getGlobalOppositeFaceKey(*instance, *originalEdge);
            const int oppSection = int(zvaiGetRuntimeIdFromPacked(oppEdge));
            const zvaiNavMeshInstance* other = Helper::getInstance(collection, oppFace);
            const int oppEdgeIdx = int(zvaiGetIndexFromPacked(oppEdge));
            const int oppFaceIdx = int(zvaiGetIndexFromPacked(oppFace));
            const bool oppOk = other && oppSection < m_meshInfos.getSize() &&
                               oppEdgeIdx < m_meshInfos[oppSection].m_originalNumEdges &&
                               oppFaceIdx < m_meshInfos[oppSection].m_originalNumFaces;
            ZV_ASSERT(0x47141A67, oppOk, "oppEdgeIdx < m_meshInfos[ oppSection ].m_originalNumEdges");
            zvArray<zvUint32>* oppFaces = oppOk ? edgeMap.getWithDefault(oppEdge, ZV_NULL) : ZV_NULL;
            if (oppFaces)
            {
                // The face across was cut in this step too: match piece to piece, once.
                gatherCutEdgesFromFaces(oppEdge, *oppFaces, oppositePairs);
                ZV_ASSERT(0x38735EF4, oppositePairs.getSize() > 0 || watch.failed(), "oppositeNewPairs.getSize() > 0");
                matchEdges(newPairs, oppositePairs);
                delete oppFaces;
                // Both sides are linked in one match, so the entry across is consumed here as
                // well; otherwise the walk would reach it later and link the same pieces a second
                // time.
                edgeMap.setValue(edgeMap.findKey(oppEdge), ZV_NULL);
            }
            else if (oppOk)
            {
                bool linked = false;
                if ((other->getFaceFlags(oppFaceIdx) & zvaiNavMesh::FACE_HIDDEN) == 0)
                {
                    const bool exact = exactEdges.contains(edgeKey);
                    ZV_ASSERT(0x225E83F2, !exact || newPairs.getSize() == 1, "newPairs.getSize() == 1");
                    // A whole neighbour has a single edge here and so room for one link. That is
                    // enough when one piece's edge covers it fully, known either from the original
                    // corners or by comparing the positions.
                    if (newPairs.getSize() == 1 && (exact || edgesCoincide(newPairs[0].m_edgeKey, oppEdge)))
                    {
                        Helper::connectEdgeToSingleCutPair(collection, m_connectivityInfo, oppEdge, edgeKey, newPairs);
                        linked = true;
                    }
                    else
                    {
                        // Several pieces, or one covering a part of the edge, need the neighbour's
                        // edge split, and that can be done to pieces but not to the nav mesh. The
                        // neighbour is therefore replaced by one piece of its own shape.
                        Helper::cutFaceAsSinglePiece(collection, oppFace, oppEdge, m_connectivityInfo,
                                                     m_meshInfos[oppSection].m_magic, edgeMap);
                        if ((other->getFaceFlags(oppFaceIdx) & zvaiNavMesh::FACE_HIDDEN) != 0)
                        {
                            cutFaceKeys.pushBack(oppFace);
                            // Cutting the neighbour may add entries to the map, after which the
                            // iterator can no longer be relied on, so the walk begins anew. It
                            // still ends: a restart needs a visible face that has just become
                            // hidden, and such a face does not come this way again.
                            restart = true;
                        }
                        else
                        {
                            // The face refused to become a piece (it carries flags): its edge is
                            // disconnected until the face is restored, instead of pointing into the
                            // hidden face.
                            m_connectivityInfo.m_storage.insert(oppEdge);
                            Helper::clearOpposite(collection.getWritableEdgeByKey(oppEdge, true));
                            linked = true;
                        }
                    }
                }
                if (!linked)
                {
                    mergeCutFaceEdgeFragments(oppFace, oppEdge);
                    gatherCutEdges(oppEdge, oppFace, oppositePairs, GATHER_ALL_EDGES);
                    // The pieces across may still carry links from before this step. These are
                    // cleared first, because linkEdges skips an edge that already has a link. If
                    // the face across was cut away, the list is empty and the new pieces stay
                    // without a neighbour.
                    Helper::clearOpposites(collection, oppositePairs);
                    matchEdges(newPairs, oppositePairs);
                }
            }
        }
        delete faces;
        it = restart ? edgeMap.getIterator() : edgeMap.getNext(it);
    }
    newPairs.clearAndDeallocate();
    oppositePairs.clearAndDeallocate();
    return !watch.failed();
}

// Takes back the links that neighbours hold to edges cut away completely. A whole neighbour's edge
// is disconnected, and a cut neighbour's pieces along the edge are, so that none of them leads
// into the hidden face.
void zvaiNavMeshCutter::fixUpLostEdges(const zvArray<zvUint32>& lostEdges)
{
    zvaiStreamingCollection& collection = *m_streamingCollection;
    zvArray<FaceEdgePair> pairs;
    for (int i = 0; i < lostEdges.getSize(); ++i)
    {
        const zvaiNavMeshInstance* instance = Helper::getInstance(collection, lostEdges[i]);
        if (instance == ZV_NULL)
        {
            continue;
        }
        const zvaiNavMesh::Edge& edge = instance->getEdge(int(zvaiGetIndexFromPacked(lostEdges[i])));
        if (!edge.hasOpposite())
        {
            continue;
        }
        const zvaiPackedKey oppEdge = Helper::getGlobalOppositeEdgeKey(*instance, edge);
        const zvaiPackedKey oppFace = Helper::getGlobalOppositeFaceKey(*instance, edge);
        const zvaiNavMeshInstance* other = Helper::getInstance(collection, oppFace);
        const int oppFaceIdx = int(zvaiGetIndexFromPacked(oppFace));
        if (other == ZV_NULL || oppFaceIdx >= other->getNumFaces())
        {
            continue;
        }
        // The streaming bit says nothing about whether the face is whole, so it is masked out
        // before the flags are compared.
        const int flags = other->getFaceFlags(oppFaceIdx) & ~zvaiNavMesh::FACE_STREAMING;
        if (flags == 0)
        {
            // The edge is noted as saved when its link is cleared, so that restoring the face
            // later can bring the link back.
            m_connectivityInfo.m_storage.insert(oppEdge);
            Helper::clearOpposite(collection.getWritableEdgeByKey(oppEdge, true));
        }
        else if (flags == zvaiNavMesh::FACE_HIDDEN)
        {
            pairs.clear();
            gatherCutEdges(oppEdge, oppFace, pairs, GATHER_ALL_EDGES);
            Helper::clearOpposites(collection, pairs);
        }
    }
    pairs.clearAndDeallocate();
}

// Gathers for each section the original edges that may have an instanced copy and hands them to
// the compaction. The same edge can be listed more than once, for instance when two neighbouring
// faces were both cut.
void zvaiNavMeshCutter::compactEdges(const zvArray<zvInt32>& sectionIndices, const zvArray<zvUint32>& cutFaceKeys,
                                     const zvArray<zvUint32>* restoredFaceKeys)
{
    // The copies a step leaves are of the edges whose links cutting saved, and of the edges of the
    // faces it cut or restored and their partners (restored, a copy is its original again and goes).
    // Named by these, the section's slots need no walk over every original edge; the compaction
    // walks them when these leave a slot unnamed, or when the heap refuses their list.
    const zvSetUint32& saved = m_connectivityInfo.m_storage;
    zvArray<int> candidates;
    for (int i = 0; i < sectionIndices.getSize(); ++i)
    {
        const int section = sectionIndices[i];
        zvaiNavMeshInstance* instance = section >= 0 && section < m_streamingCollection->getNumInstanceInfos()
                                            ? m_streamingCollection->getInstanceAt(section)
                                            : ZV_NULL;
        if (instance == ZV_NULL)
        {
            continue;
        }
        candidates.clear();
        // Counts what should have been listed, to be compared with the list's size afterwards;
        // this shows a refused append without a test at each one.
        int wanted = 0;
        const int numOriginalEdges = instance->getNumOriginalEdges();
        const auto addFaces = [&](const zvArray<zvUint32>& keys)
        {
            for (int k = 0; k < keys.getSize(); ++k)
            {
                const int f = int(zvaiGetIndexFromPacked(keys[k]));
                if (int(zvaiGetRuntimeIdFromPacked(keys[k])) != section || f >= instance->getNumOriginalFaces())
                {
                    continue;
                }
                const zvaiNavMesh::Face& face = instance->getFace(f);
                for (int e = face.m_startEdgeIndex; e >= 0 && e < face.endEdgeIndex() && e < numOriginalEdges; ++e)
                {
                    candidates.pushBack(e);
                    ++wanted;
                    // The partner is read from the original edge, not from its copy, whose link
                    // may by now lead to a piece or be cleared.
                    const zvaiNavMesh::Edge& original = instance->getOriginalEdge(e);
                    const zvaiPackedKey opposite = original.hasOpposite()
                                                       ? Helper::getGlobalOppositeEdgeKey(*instance, original)
                                                       : ZVAI_INVALID_PACKED_KEY;
                    // Candidates are edge indices within this one section, so a partner in another
                    // section must not be added: its index would name an unrelated edge here.
                    if (opposite != ZVAI_INVALID_PACKED_KEY && int(zvaiGetRuntimeIdFromPacked(opposite)) == section)
                    {
                        candidates.pushBack(int(zvaiGetIndexFromPacked(opposite)));
                        ++wanted;
                    }
                }
            }
        };
        // The set's slots are walked directly, and the key in a slot means something only if the
        // slot is used, so it is not acted on before that test.
        for (int k = 0; k < saved.getCapacity(); ++k)
        {
            const zvUint32 key = saved.m_elem[k];
            if (saved.isSlotUsed(k) && int(zvaiGetRuntimeIdFromPacked(key)) == section)
            {
                candidates.pushBack(int(zvaiGetIndexFromPacked(key)));
                ++wanted;
            }
        }
        addFaces(cutFaceKeys);
        if (restoredFaceKeys)
        {
            addFaces(*restoredFaceKeys);
        }
        // A refused growth drops entries: the list then names too few and the map is walked.
        const bool listed = candidates.getSize() == wanted;
        // A null list asks for the walk over all original edges. That is slower but complete,
        // whereas a list with gaps would leave copies behind.
        zvaiNavMeshUtils::compactInstancedEdges(*instance, listed ? candidates.begin() : ZV_NULL,
                                                candidates.getSize());
    }
}
