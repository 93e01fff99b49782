/*
 * Brings cut faces of loaded sections back to their uncut state and takes whole sections out of
 * the cutter. One step settles the links between returning faces and neighbours that stay cut;
 * another deletes the pieces, clears the flags of the originals, restores saved links and
 * renumbers the remaining pieces. Removing a section first unhooks its neighbours, then runs that
 * same restore over all its original faces and queues the neighbours to be cut again. The steps
 * share the per-section m_magic tables, the saved connectivity and the two queues of face keys,
 * and they rely on key lists being grouped by section.
 */
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutter.h>

#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutterHelper.h>
#include <Ai/Pathfinding/Dynamic/Partitioning/zvaiNavMeshSilhouetteSelector.h>
#include <Ai/Pathfinding/Graph/zvaiGraphUtils.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/UserEdge/zvaiUserEdgeUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>

#include <algorithm>

namespace
{
    typedef zvaiNavMeshCutterHelper Helper;
    typedef zvaiNavMeshCutter::FaceEdgePair FaceEdgePair;

    // A linear scan, since the lists it is used on are not kept sorted and one of them grows while
    // it is being searched.
    bool contains(const zvArray<zvUint32>& keys, zvUint32 key)
    {
        for (int i = 0; i < keys.getSize(); ++i)
        {
            if (keys[i] == key)
            {
                return true;
            }
        }
        return false;
    }

    /// Appends the set's keys in increasing order, so that the list does not depend on the set's slot order,
    /// and empties the set.
    void appendSorted(zvSetUint32& keys, zvArray<zvUint32>& out)
    {
        zvArray<zvUint32> sorted;
        for (int i = 0; i < keys.getCapacity(); ++i)
        {
            // Unused slots hold no key, so their contents must not reach the list.
            if (keys.isSlotUsed(i))
            {
                sorted.pushBack(keys.m_elem[i]);
            }
        }
        std::sort(sorted.begin(), sorted.end());
        // Only the appended part is sorted, and keys already in the list are not checked for: a
        // list holding 9 that receives the set {7, 3} becomes 9, 3, 7.
        out.append(sorted.begin(), sorted.getSize());
        sorted.clearAndDeallocate();
        keys.clearAndDeallocate();
    }

    /// Whether the face named by a global key is a piece.
    bool isCutFace(const zvaiStreamingCollection& collection, zvaiPackedKey faceKey)
    {
        // The invalid key is tested before the lookup, because its bits do not name a section. The
        // index taken from it below goes unused, as the null instance ends the test first.
        const zvaiNavMeshInstance* instance =
            faceKey == ZVAI_INVALID_PACKED_KEY ? ZV_NULL : Helper::getInstance(collection, faceKey);
        const int f = int(zvaiGetIndexFromPacked(faceKey));
        return instance && f < instance->getNumFaces() && (instance->getFaceFlags(f) & zvaiNavMesh::FACE_CUT) != 0;
    }
} // namespace

// Looks across the edges of each original face that is to come back and treats the links that end
// at a hidden neighbour outside updatedFaceKeys. The number of piece edges found along the shared
// edge decides: two or more ask for the neighbour to be cut again, one is linked directly, none
// leaves the edge without an opposite. Results are added to the output lists, which are not
// cleared here.
void zvaiNavMeshCutter::prepareUncut(const zvArray<zvUint32>& facesToRestore, const zvArray<zvUint32>& updatedFaceKeys,
                                     SavedConnectivity& changedEdges, zvArray<zvUint32>& extraFacesOut,
                                     const zvaiNavMeshSilhouetteSelector* selector, zvArray<zvUint32>* uncoveredOut)
{
    if (m_streamingCollection == ZV_NULL)
    {
        return;
    }
    zvaiStreamingCollection& collection = *m_streamingCollection;
    SavedConnectivity& changed = changedEdges;
    zvArray<FaceEdgePair> pairs;
    for (int u = 0; u < facesToRestore.getSize(); ++u)
    {
        const zvaiPackedKey faceKey = facesToRestore[u];
        const zvaiNavMeshInstance* instance = Helper::getInstance(collection, faceKey);
        const int f = int(zvaiGetIndexFromPacked(faceKey));
        // Keys of sections that are not loaded, and keys that name pieces instead of original
        // faces, are passed over.
        if (instance == ZV_NULL || f >= instance->getNumOriginalFaces())
        {
            continue;
        }
        const int section = instance->getRuntimeId();
        const zvaiNavMesh::Face& face = instance->getFace(f);
        for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
        {
            const zvaiNavMesh::Edge& edge = instance->getEdge(e);
            if (!edge.hasOpposite())
            {
                continue;
            }
            const zvaiPackedKey thisEdge = zvaiGetPackedKey(section, e);
            const zvaiPackedKey oppEdge = Helper::getGlobalOppositeEdgeKey(*instance, edge);
            const zvaiPackedKey oppFace = Helper::getGlobalOppositeFaceKey(*instance, edge);
            const zvaiNavMeshInstance* other = Helper::getInstance(collection, oppFace);
            const int of = int(zvaiGetIndexFromPacked(oppFace));
            // A neighbour that is not hidden has no pieces to match. One already in a list is
            // dealt with as a whole face, so its other edges need no work and it is not listed
            // twice.
            if (other == ZV_NULL || of >= other->getNumFaces() ||
                (other->getFaceFlags(of) & zvaiNavMesh::FACE_HIDDEN) == 0 || contains(updatedFaceKeys, oppFace) ||
                contains(extraFacesOut, oppFace) || (uncoveredOut && contains(*uncoveredOut, oppFace)))
            {
                continue;
            }
            // The selector has an effect only when uncoveredOut is given as well. A neighbour it
            // does not cover is reported there, with its links left untouched.
            if (selector && uncoveredOut && !selector->coversFace(oppFace))
            {
                uncoveredOut->pushBack(oppFace);
                continue;
            }
            pairs.clear();
            gatherCutEdges(oppEdge, oppFace, pairs, GATHER_ALL_EDGES);
            // An edge holds a single opposite, so a neighbour's edge now split into three piece
            // edges cannot be linked to the whole edge. The neighbour is listed for cutting
            // instead.
            if (pairs.getSize() >= 2)
            {
                extraFacesOut.pushBack(oppFace);
            }
            else if (pairs.getSize() == 1)
            {
                const zvaiNavMesh::Edge* pieceEdge = collection.getWritableEdgeByKey(pairs[0].m_edgeKey, false);
                // Without a present link on the piece edge there is no old partner to release, so
                // the neighbour goes the same way as one with several piece edges.
                if (pieceEdge == ZV_NULL || !pieceEdge->hasOpposite())
                {
                    extraFacesOut.pushBack(oppFace);
                    continue;
                }
                const zvaiNavMeshInstance* pieceInstance = Helper::getInstance(collection, pairs[0].m_edgeKey);
                // Read before the connect call, which gives the piece edge a new partner. Taken
                // afterwards, this key could name thisEdge, and the clear below would undo the new
                // link.
                const zvaiPackedKey dying = Helper::getGlobalOppositeEdgeKey(*pieceInstance, *pieceEdge);
                Helper::connectEdgeToSingleCutPair(collection, changed, thisEdge, oppEdge, pairs);
                Helper::clearOpposite(collection.getWritableEdgeByKey(dying, false));
            }
            else
            {
                // No piece reaches the shared edge, so the edge is recorded as changed and then
                // loses its link, which would otherwise lead to a hidden face.
                changed.m_storage.insert(thisEdge);
                Helper::clearOpposite(collection.getWritableEdgeByKey(thisEdge, true));
            }
        }
    }
    pairs.clearAndDeallocate();
}

// Restores the faces in updatedFaceKeys, which must be grouped by section in the order of
// sectionIndices. Sections {2, 5} with keys for 2, 2 and 5 give the slices [0, 2) and [2, 3).
// Deleting pieces comes first for all sections, then the links, then the renumbering of the
// tables.
void zvaiNavMeshCutter::uncutFaces(const zvArray<zvInt32>& sectionIndices, const zvArray<zvUint32>& updatedFaceKeys,
                                   bool skipWhenNothingRemoved)
{
    // Done ahead of the early returns, so the boxes of the listed sections are dropped even when
    // nothing is restored.
    for (int i = 0; i < sectionIndices.getSize(); ++i)
    {
        dropPieceBoxes(sectionIndices[i]);
    }
    if (m_streamingCollection == ZV_NULL)
    {
        return;
    }
    zvaiStreamingCollection& collection = *m_streamingCollection;
    zvArray<int> toRemove;
    // Only the keys and sections actually restored get their links back and their table compacted.
    zvArray<zvUint32> restoredKeys;
    zvArray<zvInt32> restoredSections;
    // Each section's end marker below is only taken out again through this list: out of memory
    // nothing is restored, and the step is queued again by its caller.
    if (restoredSections.reserve(sectionIndices.getSize()).isFailure())
    {
        return;
    }
    int sliceStart = 0;
    for (int s = 0; s < sectionIndices.getSize(); ++s)
    {
        const int secIdx = sectionIndices[s];
        // With no keys left, a section agrees and gets an empty slice. When the next key belongs
        // to another section, this one is skipped and sliceStart stays put, so a later section can
        // still claim the key.
        const bool agrees = sliceStart >= updatedFaceKeys.getSize() ||
                            int(zvaiGetRuntimeIdFromPacked(updatedFaceKeys[sliceStart])) == secIdx;
        ZV_ASSERT(0x24CF74FE, agrees,
                  "updatedFaceKeys.isEmpty() || zvaiGetRuntimeIdFromPacked( updatedFaceKeys[sliceStart] ) == secIdx");
        int sliceEnd = sliceStart;
        while (agrees && sliceEnd < updatedFaceKeys.getSize() &&
               int(zvaiGetRuntimeIdFromPacked(updatedFaceKeys[sliceEnd])) == secIdx)
        {
            ++sliceEnd;
        }
        zvaiNavMeshInstance* instance =
            secIdx >= 0 && secIdx < collection.getNumInstanceInfos() && secIdx < m_meshInfos.getSize()
                ? collection.getInstanceAt(secIdx)
                : ZV_NULL;
        // A list that disagrees with the keys would restore another section's face numbers here.
        if (!agrees || instance == ZV_NULL)
        {
            continue;
        }
        MeshInfo& info = m_meshInfos[secIdx];
        zvArray<zvInt32>& magic = info.m_magic;
        // This entry lies behind the last piece. It has the same value as the entries of removed
        // pieces, so the compaction at the end drops it along with them.
        magic.pushBack(FACE_NOT_CUT);
        restoredSections.pushBack(secIdx);
        toRemove.clear();
        bool restored = false;
        for (int i = sliceStart; i < sliceEnd; ++i)
        {
            const int origFaceIndex = int(zvaiGetIndexFromPacked(updatedFaceKeys[i]));
            const bool original = origFaceIndex < info.m_originalNumFaces;
            ZV_ASSERT(0x7F48456E, original, "origFaceIndex < m_meshInfos[secIdx].m_originalNumFaces");
            if (!original)
            {
                continue;
            }
            restoredKeys.pushBack(updatedFaceKeys[i]);
            const int m = magic[origFaceIndex];
            // The pieces of an original lie side by side, so the run ends at the first entry
            // naming another face. With magic[3] = 10 and entries 10 to 12 holding 3, 3, 7, faces
            // 10 and 11 are removed and 12 stays. A negative marker in m has no run to walk.
            for (int j = m; m >= 0 && j < magic.getSize() && magic[j] == origFaceIndex; ++j)
            {
                toRemove.pushBack(j);
                magic[j] = FACE_NOT_CUT;
            }
            // Also taken by a completely cut face, which has no pieces but still carries the
            // flags. A repeated key finds FACE_NOT_CUT here and changes nothing.
            if (m != FACE_NOT_CUT)
            {
                instance->m_faceFlags[origFaceIndex] &= zvUint8(~(zvaiNavMesh::FACE_HIDDEN | zvaiNavMesh::FACE_CUT));
                magic[origFaceIndex] = FACE_NOT_CUT;
                restored = true;
            }
        }
        // From here until the compaction below, m_magic still uses the old piece numbers and must
        // not be used to index the instance's faces.
        zvaiNavMeshUtils::removeOwnedFaces(*instance, &collection, toRemove, skipWhenNothingRemoved);
        if (restored)
        {
            zvaiNavMeshUtils::removeUnusedOwnedVertices(*instance);
        }
        sliceStart = sliceEnd;
    }
    toRemove.clearAndDeallocate();

    // Runs after the loop over all sections because a link can cross from one restored section to
    // another, and both sides should have lost their pieces by then.
    restoreFaceConnectivity(collection, restoredKeys, m_connectivityInfo);
    restoredKeys.clearAndDeallocate();

    // The owned faces closed up in order: renumber the pieces that stay the same way.
    for (int s = 0; s < restoredSections.getSize(); ++s)
    {
        const int secIdx = restoredSections[s];
        if (secIdx < 0 || secIdx >= m_meshInfos.getSize())
        {
            continue;
        }
        MeshInfo& info = m_meshInfos[secIdx];
        zvArray<zvInt32>& table = info.m_magic;
        // The smaller of the two keeps the passes inside a table shorter than the face count.
        const int numOriginal = zvMin2(info.m_originalNumFaces, table.getSize());
        zvInt32* const magic = table.begin();
        // Only an original with pieces names one, and the restore above took the run of every
        // original it restored: the pieces left name every original whose first piece may move,
        // so they alone are walked, not every original face of the section.
        for (int i = numOriginal; i < table.getSize(); ++i)
        {
            const int o = magic[i];
            if (o >= 0 && o < numOriginal && magic[o] != FACE_NOT_CUT)
            {
                // Stands for "first piece not found yet" in the next pass, which would otherwise
                // compare new positions with an old number.
                magic[o] = FACE_COMPLETELY_CUT;
            }
        }
        // Entries move down in place; j does not overtake i, so no unread entry is overwritten.
        // With 10 originals, entries 10 and 11 freed and entry 12 holding 7, the 7 moves to entry
        // 10, magic[7] becomes 10 and the table ends at 11 entries.
        int j = numOriginal;
        for (int i = numOriginal; i < table.getSize(); ++i)
        {
            const int o = magic[i];
            if (o == FACE_NOT_CUT)
            {
                continue;
            }
            const bool valid = o >= 0 && o < numOriginal && magic[o] != FACE_NOT_CUT;
            ZV_ASSERT(0x11E12BA1, valid, "magic[originalFaceIdx] != zvaiNavMeshCutter::FACE_NOT_CUT");
            // Written even when the check above fails: the face was not removed, so leaving its
            // entry out would shift the numbers of the pieces after it.
            magic[j] = o;
            // The first piece met sets the index; later pieces of the same original have a larger
            // j and leave it alone.
            if (valid && (magic[o] == FACE_COMPLETELY_CUT || magic[o] > j))
            {
                magic[o] = j;
            }
            ++j;
        }
        table.setSize(j);
    }
    restoredSections.clearAndDeallocate();
}

// Treats both directions of the links: the edges of the face itself, then the edges on the other
// side that should lead back to it.
void zvaiNavMeshCutter::restoreFaceConnectivity(zvaiStreamingCollection& collection, const zvArray<zvUint32>& faceKeys,
                                                SavedConnectivity& connectivity)
{
    for (int i = 0; i < faceKeys.getSize(); ++i)
    {
        connectivity.restoreEdgesOfFace(collection, faceKeys[i]);
        connectivity.restoreOppositeEdgesOfFace(collection, faceKeys[i]);
    }
}

// Takes a section out of the cutter while its instance can still be read. Neighbours are collected
// first, because their links into the section are the only way to find them here; then the graph
// edges, user edges and cuts go, and the bookkeeping is blanked last.
void zvaiNavMeshCutter::removeSection(int runtimeId, bool validate)
{
    dropPieceBoxes(runtimeId);
    if (validate && m_performValidationChecks)
    {
        ZV_ASSERT(0x447B2B8E, isValid(), "isValid()");
    }
    zvaiStreamingCollection* collection = m_streamingCollection;
    zvaiNavMeshInstance* instance = collection && runtimeId >= 0 && runtimeId < collection->getNumInstanceInfos() &&
                                            runtimeId < m_meshInfos.getSize()
                                        ? collection->getInstanceAt(runtimeId)
                                        : ZV_NULL;
    if (instance == ZV_NULL)
    {
        // With no instance there are no links to undo, but the record is still reset so that old
        // counts and piece numbers do not linger under this id.
        if (runtimeId >= 0 && runtimeId < m_meshInfos.getSize())
        {
            m_meshInfos[runtimeId].init(ZV_NULL);
        }
        return;
    }
    MeshInfo& info = m_meshInfos[runtimeId];

    // Neighbours' faces cut along the seam to meet this section's edges: cut again once it is gone, so that
    // they lose the corners its edges put on them.
    zvSetUint32 seamFaces;
    zvArray<zvUint32> faces;
    for (int f = 0; f < info.m_originalNumFaces && f < instance->getNumOriginalFaces(); ++f)
    {
        // All keys carry the same section id, which meets the grouping uncutFaces asks for. Being
        // original faces, they also keep their numbers when pieces are removed.
        faces.pushBack(zvaiGetPackedKey(runtimeId, f));
        const zvaiNavMesh::Face& face = instance->getFace(f);
        for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
        {
            const zvaiNavMesh::Edge& edge = instance->getEdge(e);
            if (edge.hasOpposite() && edge.isExternal() && isCutFace(*collection, edge.m_oppositeFace))
            {
                // The neighbour's piece is traced back to its original face, and the set merges
                // repeats: three pieces of one face along the seam give one entry.
                seamFaces.insert(getOriginalFaceKey(edge.m_oppositeFace));
                Helper::clearOpposite(collection->getWritableEdgeByKey(edge.m_oppositeEdge, false));
            }
        }
    }
    // Neighbours whose pieces lose their link into this section need their clearance again.
    zvSetUint32 clearanceFaces;
    // Faces from m_originalNumFaces on are this section's own pieces; their neighbours need both
    // new clearance and a new cut.
    for (int c = info.m_originalNumFaces; c < instance->getNumFaces(); ++c)
    {
        const zvaiNavMesh::Face& face = instance->getFace(c);
        for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
        {
            const zvaiNavMesh::Edge& edge = instance->getEdge(e);
            if (edge.hasOpposite() && edge.isExternal() && isCutFace(*collection, edge.m_oppositeFace))
            {
                clearanceFaces.insert(getOriginalFaceKey(edge.m_oppositeFace));
                seamFaces.insert(getOriginalFaceKey(edge.m_oppositeFace));
                // Its piece would keep a link into faces that are about to go.
                Helper::clearOpposite(collection->getWritableEdgeByKey(edge.m_oppositeEdge, false));
            }
        }
    }
    appendSorted(clearanceFaces, m_forceClearanceCalcFaceKeys);

    zvaiGraphUtils::removeEdgesToSection(*collection, runtimeId);
    zvaiUserEdgeUtils::RemoveParameters params;
    params.m_updateClusterGraphs = false;
    for (int i = 0; i < faces.getSize(); ++i)
    {
        zvaiUserEdgeUtils::removeUserEdgesFromFace(*collection, faces[i], ZV_NULL, params);
    }
    zvArray<zvInt32> sections;
    sections.pushBack(runtimeId);
    // Must run before the record is blanked, as it reads the face count and m_magic from it.
    uncutFaces(sections, faces, true);
    sections.clearAndDeallocate();
    faces.clearAndDeallocate();

    // Remaining requests for this section would name faces that are no longer there. The
    // neighbours' keys queued above carry other section ids and stay.
    dropQueuedFaces(runtimeId);
    // The seam faces are cut (hidden), so they go to the queue directly: the next cut restores them and cuts them
    // again against what is still loaded.
    appendSorted(seamFaces, m_forceRecutFaceKeys);
    info.init(ZV_NULL);
}

void zvaiNavMeshCutter::dropQueuedFaces(int runtimeId)
{
    for (zvArray<zvUint32>* keys : {&m_forceRecutFaceKeys, &m_forceClearanceCalcFaceKeys})
    {
        // Walks backwards so that a removal moves only keys already tested into the gap. Going
        // forwards, the second of two adjacent matches would slide into the place just checked and
        // be missed.
        for (int i = keys->getSize() - 1; i >= 0; --i)
        {
            if (int(zvaiGetRuntimeIdFromPacked((*keys)[i])) == runtimeId)
            {
                keys->removeAt(i);
            }
        }
    }
}
