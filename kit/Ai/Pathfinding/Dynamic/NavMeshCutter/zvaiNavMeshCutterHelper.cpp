/*
 * Replaces faces of a navmesh instance by cut pieces and keeps the links between edges consistent
 * while doing so. A packed key carries a section's runtime id and an index, so getInstance first
 * turns the key into an instance and the index then picks the face or edge. A link is stored on
 * both of its edges, so an edit that moves or replaces one side has to correct the other.
 * cutFaceAsSinglePiece tags piece edges with their position in the original face, and
 * mergeEdgeFragments finds them by that tag.
 */
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutterHelper.h>

#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/UserEdge/zvaiUserEdgeUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>

#include <cmath>

zvaiNavMeshInstance* zvaiNavMeshCutterHelper::getInstance(const zvaiStreamingCollection& collection, zvaiPackedKey key)
{
    ZV_ASSERT(0x583F16BC, key != ZVAI_INVALID_PACKED_KEY, "key != ZVAI_INVALID_PACKED_KEY");
    const int section = int(zvaiGetRuntimeIdFromPacked(key));
    // The assert alone does not stop an invalid key, so it is tested again. With 4 infos, sections
    // 0 to 3 pass and 4 gives null.
    if (key == ZVAI_INVALID_PACKED_KEY || section >= collection.getNumInstanceInfos())
    {
        return ZV_NULL;
    }
    return collection.getInstanceAt(section);
}

zvaiPackedKey zvaiNavMeshCutterHelper::getGlobalOppositeEdgeKey(const zvaiNavMeshInstance& instance,
                                                                const zvaiNavMesh::Edge& edge)
{
    if (!edge.hasOpposite())
    {
        return ZVAI_INVALID_PACKED_KEY;
    }
    // An external link already holds a packed key with the neighbour's section in it. A local link
    // is an index within this instance, so the instance's runtime id is added to make both kinds
    // usable with getInstance.
    return edge.isExternal() ? edge.m_oppositeEdge
                             : zvaiGetPackedKey(instance.getRuntimeId(), edge.getOppositeEdgeIndex());
}

zvaiPackedKey zvaiNavMeshCutterHelper::getGlobalOppositeFaceKey(const zvaiNavMeshInstance& instance,
                                                                const zvaiNavMesh::Edge& edge)
{
    if (edge.m_oppositeFace == ZVAI_INVALID_PACKED_KEY)
    {
        return ZVAI_INVALID_PACKED_KEY;
    }
    return edge.isExternal() ? edge.m_oppositeFace
                             : zvaiGetPackedKey(instance.getRuntimeId(), edge.getOppositeFaceIndex());
}

bool zvaiNavMeshCutterHelper::ensureFaceFlags(zvaiNavMeshInstance& instance)
{
    // An empty flag array stands for all faces being zero. It has to be filled for the whole
    // instance before one face can be flagged, since the array is indexed by face number.
    if (instance.m_faceFlags.isEmpty() && instance.getNumFaces() > 0)
    {
        instance.m_faceFlags.setSize(instance.getNumFaces());
        for (zvUint8& flag : instance.m_faceFlags)
        {
            flag = 0;
        }
    }
    return instance.m_faceFlags.getSize() >= instance.getNumFaces();
}

zvReal zvaiNavMeshCutterHelper::getEdgePairDistance(const zvaiNavMeshInstance& instanceA,
                                                    const zvaiNavMeshInstance& instanceB, const zvVector4f& up,
                                                    int edgeA, int edgeB)
{
    zvVector4f aa, ab, ba, bb;
    instanceA.getEdgePointsWorld(edgeA, aa, ab);
    instanceB.getEdgePointsWorld(edgeB, ba, bb);
    // A runs against B reversed: the two sides of a shared boundary wind oppositely.
    zvVector4f d0, d1;
    // With A from (0,0,0) to (2,0,0), B from (2,0,1) to (0,0,1) and up (0,0,1), each difference is
    // (0,0,-1) and projects to zero, so the distance is 0 in spite of the height gap.
    d0.setSub(aa, bb);
    d1.setSub(ab, ba);
    // This removes the height part exactly when up has unit length. With the zero up that
    // matchEdges passes for climbing meshes, the full 3D distance counts.
    d0.subMul(up, d0.dot<3>(up));
    d1.subMul(up, d1.dot<3>(up));
    return std::sqrt(d0.lengthSquared<3>().getReal()) + std::sqrt(d1.lengthSquared<3>().getReal());
}

zvaiNavMesh::Edge* zvaiNavMeshCutterHelper::connectEdgeToSingleCutPair(
    zvaiStreamingCollection& collection, zvaiNavMeshCutter::SavedConnectivity& connectivity, zvaiPackedKey keptEdgeKey,
    zvaiPackedKey cutEdgeKey, const zvArray<zvaiNavMeshCutter::FaceEdgePair>& cutPairs)
{
    ZV_ASSERT(0x681D600A, cutPairs.getSize() == 1, "cutPairs.getSize() == 1");
    zvaiNavMeshInstance* cutInstance = getInstance(collection, cutEdgeKey);
    const int cutEdge = int(zvaiGetIndexFromPacked(cutEdgeKey));
    if (cutPairs.getSize() != 1 || cutInstance == ZV_NULL || cutEdge >= cutInstance->getNumEdges())
    {
        return ZV_NULL;
    }
    zvaiNavMesh::Edge* kept = collection.getWritableEdgeByKey(keptEdgeKey, true);
    zvaiNavMesh::Edge* pairEdge = collection.getWritableEdgeByKey(cutPairs[0].m_edgeKey, false);
    if (kept == ZV_NULL || pairEdge == ZV_NULL)
    {
        return ZV_NULL;
    }
    const zvaiNavMesh::Edge& cut = cutInstance->getEdge(cutEdge);
    // The kept edge's key is recorded before its link is overwritten, so that connectivity knows
    // of the change and cutFaceAsSinglePiece can later ask for that edge to be restored.
    connectivity.m_storage.insert(keptEdgeKey);
    kept->m_oppositeEdge = cutPairs[0].m_edgeKey;
    kept->m_oppositeFace = cutPairs[0].m_faceKey;
    // The cut edge's link fields are taken over as they are, local or packed, so the external flag
    // has to fit them. It comes from the kept edge, since both sides of one seam are external or
    // both are local.
    pairEdge->m_oppositeEdge = cut.m_oppositeEdge;
    pairEdge->m_oppositeFace = cut.m_oppositeFace;
    pairEdge->m_flags = zvUint8((pairEdge->m_flags & ~zvaiNavMesh::EDGE_EXTERNAL_OPPOSITE) |
                                (kept->m_flags & zvaiNavMesh::EDGE_EXTERNAL_OPPOSITE));
    return pairEdge;
}

void zvaiNavMeshCutterHelper::cutFaceAsSinglePiece(zvaiStreamingCollection& collection, zvaiPackedKey faceKey,
                                                   zvaiPackedKey processedEdgeKey,
                                                   zvaiNavMeshCutter::SavedConnectivity& connectivity,
                                                   zvArray<zvInt32>& magic, EdgeToNewFacesMap& edgeMap)
{
    zvaiNavMeshInstance* instance = getInstance(collection, faceKey);
    const int oldFace = int(zvaiGetIndexFromPacked(faceKey));
    if (instance == ZV_NULL || oldFace >= instance->getNumOriginalFaces() || oldFace >= magic.getSize())
    {
        ZV_ASSERT(0x1BB01670, instance == ZV_NULL, "fIdx < m_numOriginalFaces");
        return;
    }
    const int section = int(zvaiGetRuntimeIdFromPacked(faceKey));
    zvaiUserEdgeUtils::removeUserEdgesFromFace(collection, faceKey, ZV_NULL, zvaiUserEdgeUtils::RemoveParameters());

    // A face that already carries flags is hidden, a piece or queued for a seam re-cut; a second
    // piece over it would break the bookkeeping.
    const bool unflagged = instance->getFaceFlags(oldFace) == 0;
    ZV_ASSERT(0x7536FAB8, unflagged, "meshInstance.getFlagsForFace(oldFaceIndex) == 0");
    if (!unflagged)
    {
        return;
    }

    if (!ensureFaceFlags(*instance))
    {
        return;
    }
    // The new numbers are taken before anything is appended: the piece gets the current face count
    // as its index, and its edges start at the current edge count.
    const int newFace = instance->getNumFaces();
    const zvaiNavMesh::Face original = instance->getFace(oldFace);
    zvaiNavMeshInstance::AddFaceContext face;
    instance->copyFaceWithData(oldFace, face);
    face.m_face.m_startEdgeIndex = instance->getNumEdges();
    face.m_faceFlags = zvaiNavMesh::FACE_CUT;

    zvArray<zvaiNavMeshInstance::AddEdgeContext> edges;
    edges.setSize(original.m_numEdges);
    // Out of memory the face stays whole; the apply's watch has seen the refusal.
    if (edges.getSize() != original.m_numEdges || magic.reserve(newFace + 1).isFailure())
    {
        edges.clearAndDeallocate();
        return;
    }
    for (int k = 0; k < original.m_numEdges; ++k)
    {
        instance->copyEdgeWithCutInfo(original.m_startEdgeIndex + k, edges[k]);
        // The tag is the edge's position in the original face, the number mergeEdgeFragments
        // searches for. Edge 42 of a face whose edges start at 40 has tag 2.
        edges[k].m_cutInfo = zvUint16(k);
    }
    if (instance->appendFaceFlagsAndData(&face, 1) < 0 ||
        instance->appendOwnedEdges(edges.begin(), edges.getSize()) < 0)
    {
        edges.clearAndDeallocate();
        return;
    }
    edges.clearAndDeallocate();
    // The clearance indices grow along when they had one entry per face up to now; an empty or
    // shorter array is left alone.
    if (instance->m_faceClearanceIndices.getSize() == newFace)
    {
        instance->m_faceClearanceIndices.pushBack(-1);
    }
    instance->m_faceFlags[oldFace] = zvaiNavMesh::FACE_HIDDEN;
    if (magic.getSize() < newFace)
    {
        // Pieces of other faces were appended without bookkeeping; keep the index space aligned.
        ZV_ASSERT(0x2BF8FE7E, false, "m_magic.getSize() == meshInstance.getNumFaces()");
        return;
    }
    magic.setSize(newFace + 1);
    // The two entries point at each other, so either face leads to its partner. If face 5 is cut
    // while there are 12 faces, the piece is 12, magic[5] becomes 12 and magic[12] becomes 5.
    magic[oldFace] = newFace;
    magic[newFace] = oldFace;

    const int pieceStart = face.m_face.m_startEdgeIndex;
    // At this point the piece edges still hold the links copied from the original. They are needed
    // to find the neighbours, so each link is cleared at the end of its own pass.
    for (int k = 0; k < original.m_numEdges; ++k)
    {
        zvaiNavMesh::Edge& pieceEdge = instance->getOwnedEdge(pieceStart + k);
        const zvaiPackedKey originalEdgeKey = zvaiGetPackedKey(section, original.m_startEdgeIndex + k);
        if (!pieceEdge.hasOpposite())
        {
            connectivity.restoreEdge(collection, originalEdgeKey);
        }
        else
        {
            const zvaiPackedKey oppositeFace = getGlobalOppositeFaceKey(*instance, pieceEdge);
            const zvaiPackedKey oppositeEdge = getGlobalOppositeEdgeKey(*instance, pieceEdge);
            const zvaiNavMeshInstance* other = getInstance(collection, oppositeFace);
            const int of = int(zvaiGetIndexFromPacked(oppositeFace));
            // When the neighbour is itself a piece, the original edge is restored and the
            // neighbour's side is cleared, so that the other piece does not go on pointing at a
            // face that is now hidden.
            if (other && of < other->getNumFaces() && (other->getFaceFlags(of) & zvaiNavMesh::FACE_CUT) != 0)
            {
                const bool found = connectivity.restoreEdge(collection, originalEdgeKey);
                ZV_ASSERT(0x4F86DB35, found, "found");
                zvaiNavMesh::Edge* otherEdge = collection.getWritableEdgeByKey(oppositeEdge, false);
                if (otherEdge)
                {
                    otherEdge->m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
                    otherEdge->m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
                }
            }
        }
        // The restore above may have reallocated nothing of the owned edges, but re-read to be safe.
        zvaiNavMesh::Edge& edge = instance->getOwnedEdge(pieceStart + k);
        edge.m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
        edge.m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
    }

    const zvaiPackedKey newFaceKey = zvaiGetPackedKey(section, newFace);
    // This pass reads the original edges after the restores above, so an edge whose link was put
    // back there is queued too. The edge in processedEdgeKey is left out, as is one without an
    // opposite.
    for (int k = 0; k < original.m_numEdges; ++k)
    {
        const int e = original.m_startEdgeIndex + k;
        const zvaiPackedKey edgeKey = zvaiGetPackedKey(section, e);
        if (edgeKey == processedEdgeKey || !instance->getEdge(e).hasOpposite())
        {
            continue;
        }
        const bool waiting = edgeMap.getWithDefault(edgeKey, ZV_NULL) != ZV_NULL;
        ZV_ASSERT(0x7C0BC6AD, !waiting, "edgeMap.getWithDefault(oldEdgeKey, ZV_NULL) == ZV_NULL");
        if (waiting)
        {
            continue;
        }
        zvArray<zvUint32>* faces = new zvArray<zvUint32>();
        faces->pushBack(newFaceKey);
        edgeMap.insert(edgeKey, faces);
        // Reading the key back shows whether the insert was refused. If so, the map does not hold
        // the array and it must be freed here.
        if (edgeMap.getWithDefault(edgeKey, ZV_NULL) != faces)
        {
            delete faces;
        }
    }
}

bool zvaiNavMeshCutterHelper::growGlobalClearanceCache(zvaiNavMeshInstance& instance)
{
    zvArray<zvHalf>& cache = instance.m_globalClearanceCache;
    const int missing = instance.getNumVertices() - cache.getSize();
    // An empty cache means the instance has none, and that is a success. With 100 entries and 104
    // vertices, four reset entries are added; the vertices therefore have to be appended before
    // this call.
    if (cache.isEmpty() || missing <= 0)
    {
        return true;
    }
    zvHalf* added = cache.expandBy(missing);
    if (added == ZV_NULL)
    {
        return false;
    }
    zvHalf reset;
    reset.setBits(zvaiNavMeshInstance::GLOBAL_CLEARANCE_RESET);
    for (int i = 0; i < missing; ++i)
    {
        added[i] = reset;
    }
    return true;
}

void zvaiNavMeshCutterHelper::clearEdgeMap(EdgeToNewFacesMap& edgeMap)
{
    for (EdgeToNewFacesMap::Iterator it = edgeMap.getIterator(); edgeMap.isValid(it); it = edgeMap.getNext(it))
    {
        delete edgeMap.getValue(it);
    }
    edgeMap.clearAndDeallocate();
}

void zvaiNavMeshCutterHelper::mergeEdgeFragments(zvaiStreamingCollection& collection,
                                                 const zvaiNavMesh::Face& originalFace, zvaiPackedKey originalEdgeKey,
                                                 int cutFaceIndex)
{
    zvaiNavMeshInstance* instance = getInstance(collection, originalEdgeKey);
    const int searchCutInfo = int(zvaiGetIndexFromPacked(originalEdgeKey)) - originalFace.m_startEdgeIndex;
    ZV_ASSERT(0x5EE4F244, searchCutInfo >= 0 && searchCutInfo < originalFace.m_numEdges,
              "searchCutInfo >=0 && searchCutInfo < originalFace.m_numEdges");
    if (instance == ZV_NULL || searchCutInfo < 0 || searchCutInfo >= originalFace.m_numEdges ||
        cutFaceIndex < instance->getNumOriginalFaces() || cutFaceIndex >= instance->getNumFaces())
    {
        return;
    }
    const int numOriginalEdges = instance->getNumOriginalEdges();
    zvaiNavMesh::Face& face = instance->getOwnedFace(cutFaceIndex);
    if (face.m_startEdgeIndex < numOriginalEdges || face.endEdgeIndex() > instance->getNumEdges())
    {
        ZV_ASSERT(0x7FA15FB9, false, "eIdx >= m_numOriginalEdges");
        return;
    }

    // Runs [start, end) of consecutive unlinked edges on the original edge, as face positions.
    zvArray<zvInt32> runs;
    runs.reserve(16);
    int runStart = -1;
    const int n = face.m_numEdges;
    // The extra pass at k == n counts as no fragment and closes a run that reaches the last edge.
    // A run is not joined across the end of the face to its first edge.
    for (int k = 0; k <= n; ++k)
    {
        bool fragment = false;
        if (k < n)
        {
            const int e = face.m_startEdgeIndex + k;
            fragment =
                instance->m_cuttingInfo[e - numOriginalEdges] == searchCutInfo && !instance->getEdge(e).hasOpposite();
        }
        if (fragment && runStart < 0)
        {
            runStart = k;
        }
        else if (!fragment && runStart >= 0)
        {
            if (k - runStart > 1)
            {
                runs.pushBack(runStart);
                runs.pushBack(k);
            }
            runStart = -1;
        }
    }
    int removed = 0;
    if (runs.getSize() % 2 != 0)
    {
        // A run's end was refused: the fragments stay as they are.
        runs.clearAndDeallocate();
        return;
    }
    for (int r = 0; r < runs.getSize(); r += 2)
    {
        removed += runs[r + 1] - runs[r] - 1;
    }
    // A face must keep at least three edges. With 4 edges and one run of 3, removed is 2 and 2
    // would be left, so nothing is merged.
    if (removed == 0 || n - removed < 3)
    {
        runs.clearAndDeallocate();
        return;
    }

    const int base = face.m_startEdgeIndex - numOriginalEdges;
    int write = 0;
    int read = 0;
    // Edges are packed to the front in place. With 6 edges and the run [1, 4), edge 1 takes the
    // end vertex of edge 3, edges 4 and 5 move to places 2 and 3, and 4 edges remain. write does
    // not pass read, so no edge is overwritten before it has been copied.
    for (int r = 0; r < runs.getSize(); r += 2)
    {
        for (; read < runs[r]; ++read, ++write)
        {
            if (write != read)
            {
                instance->copyOwnedEdge(base + write, base + read);
            }
        }
        const int lastB = instance->getOwnedEdge(face.m_startEdgeIndex + runs[r + 1] - 1).m_b;
        if (write != runs[r])
        {
            instance->copyOwnedEdge(base + write, base + runs[r]);
        }
        instance->getOwnedEdge(face.m_startEdgeIndex + write).m_b = lastB;
        ++write;
        read = runs[r + 1];
    }
    for (; read < n; ++read, ++write)
    {
        if (write != read)
        {
            instance->copyOwnedEdge(base + write, base + read);
        }
    }
    face.m_numEdges = zvInt16(n - removed);
    runs.clearAndDeallocate();

    // Neighbours that still point at moved edges follow them.
    const int section = instance->getRuntimeId();
    // A neighbour of an edge that moved from place 4 to place 2 held start + 4 and now gets start
    // + 2. Its opposite face stays right because the piece keeps its index. Hidden neighbours are
    // passed over.
    for (int k = 0; k < face.m_numEdges; ++k)
    {
        const int e = face.m_startEdgeIndex + k;
        const zvaiNavMesh::Edge& edge = instance->getEdge(e);
        const zvaiPackedKey oppositeFace = getGlobalOppositeFaceKey(*instance, edge);
        if (oppositeFace == ZVAI_INVALID_PACKED_KEY)
        {
            continue;
        }
        const zvaiNavMeshInstance* other = getInstance(collection, oppositeFace);
        const int of = int(zvaiGetIndexFromPacked(oppositeFace));
        if (other == ZV_NULL || of >= other->getNumFaces() || (other->getFaceFlags(of) & zvaiNavMesh::FACE_HIDDEN) != 0)
        {
            continue;
        }
        zvaiNavMesh::Edge* otherEdge = collection.getWritableEdgeByKey(getGlobalOppositeEdgeKey(*instance, edge), true);
        if (otherEdge)
        {
            otherEdge->m_oppositeEdge = zvaiGetPackedKey(section, e);
        }
    }
}
