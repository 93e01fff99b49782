/*
 * Finds the pieces and edges that stand in for an original navmesh face or edge after cutting,
 * answers closest point and closest boundary edge queries on them, and puts original links back. A
 * packed key joins a section's runtime id and an index, so work starts by resolving the section's
 * instance and checking the index against it. For gathering by range, merging and the closest
 * queries, FACE_HIDDEN on the original face decides whether the run from getCutFaceRange is
 * walked. SavedConnectivity works the other way, copying stored links over edges whose keys it
 * holds. The closest point query may use boxes from m_pieceBoxes, which merging drops for its
 * section before it touches the pieces.
 */
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutter.h>

#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiCutPieceBoxes.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutterHelper.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>

#include <cmath>

namespace
{
    typedef zvaiNavMeshCutterHelper Helper;

    /// Both keys valid and in one loaded section; the instance then, else null.
    zvaiNavMeshInstance* sameSectionInstance(const zvaiStreamingCollection* collection, zvaiPackedKey edgeKey,
                                             zvaiPackedKey faceKey)
    {
        ZV_ASSERT(0x583F16BC, edgeKey != ZVAI_INVALID_PACKED_KEY && faceKey != ZVAI_INVALID_PACKED_KEY,
                  "key != ZVAI_INVALID_PACKED_KEY");
        // The checks are repeated as plain code so that the result does not depend on the assert.
        // A null collection returns null without a report.
        if (collection == ZV_NULL || edgeKey == ZVAI_INVALID_PACKED_KEY || faceKey == ZVAI_INVALID_PACKED_KEY)
        {
            return ZV_NULL;
        }
        // Callers look up both the edge index and the face index in the one instance returned, so
        // keys from two sections would make one index address unrelated data.
        const bool same = zvaiGetRuntimeIdFromPacked(edgeKey) == zvaiGetRuntimeIdFromPacked(faceKey);
        ZV_ASSERT(0x720C4DC2, same, "sectionIdx == zvaiGetRuntimeIdFromPacked( originalFaceKey )");
        return same ? Helper::getInstance(*collection, faceKey) : ZV_NULL;
    }

    /// Whether every closest point of face f's fan triangles (as zvaiNavMeshUtils::getClosestPointOnFaceLocal
    /// finds it) lies farther from point than reach, by the box of the fan's corners: a face without a
    /// triangle, whose closest point is the point itself, and a NaN point or box never do.
    bool fartherThan(const zvaiNavMeshInstance& instance, const zvVector4f& point, int f, zvReal reach)
    {
        zvVector4f lo;
        zvVector4f hi;
        zvaiCutPieceBoxes::cornerBox(instance, f, lo, hi);
        return zvaiCutPieceBoxes::beyond(lo, hi, point, reach);
    }

    /// The edge's place in the original face, or -1 (reported) when it is not one of its edges.
    int searchCutInfoOf(const zvaiNavMesh::Face& originalFace, zvaiPackedKey originalEdgeKey)
    {
        // With m_startEdgeIndex 12 and m_numEdges 4, edge index 14 gives place 2, while index 16
        // gives 4 and is rejected.
        const int searchCutInfo = int(zvaiGetIndexFromPacked(originalEdgeKey)) - originalFace.m_startEdgeIndex;
        const bool within = searchCutInfo >= 0 && searchCutInfo < originalFace.m_numEdges;
        ZV_ASSERT(0x5EE4F244, within, "searchCutInfo >=0 && searchCutInfo < originalFace.m_numEdges");
        return within ? searchCutInfo : -1;
    }

    /// Whether edge e of the instance lies on the original edge at searchCutInfo.
    bool liesOn(const zvaiNavMeshInstance& instance, int e, int searchCutInfo)
    {
        // m_cuttingInfo has no entries for the original edges: with 100 of them, edge 103 reads
        // entry 3. This test keeps that subtraction from going negative.
        if (e < instance.getNumOriginalEdges() || e >= instance.getNumEdges())
        {
            return false;
        }
        const zvaiNavMesh::Edge& edge = instance.getEdge(e);
        return (edge.m_flags & zvaiNavMesh::EDGE_ORIGINAL) != 0 &&
               instance.m_cuttingInfo[e - instance.getNumOriginalEdges()] == searchCutInfo;
    }
} // namespace

// Appends one pair of edge key and face key for each piece edge that lies on the original edge, in
// order of piece and then of edge. pairsOut is not cleared, so earlier contents stay in front. In
// GATHER_BOUNDARY_EDGES mode a piece edge that has an opposite is left out.
void zvaiNavMeshCutter::gatherCutEdges(zvaiPackedKey originalEdgeKey, zvaiPackedKey originalFaceKey,
                                       zvArray<FaceEdgePair>& pairsOut, GatherCutEdgesMode mode) const
{
    const zvaiNavMeshInstance* instance = sameSectionInstance(m_streamingCollection, originalEdgeKey, originalFaceKey);
    const int f = int(zvaiGetIndexFromPacked(originalFaceKey));
    // Only an original face is accepted. The assert inside fires for an index out of range, while
    // a null instance passes it and returns quietly.
    if (instance == ZV_NULL || f >= instance->getNumOriginalFaces())
    {
        ZV_ASSERT(0x1BB01670, instance == ZV_NULL, "fIdx < m_numOriginalFaces");
        return;
    }
    const zvaiNavMesh::Face& originalFace = instance->getFace(f);
    const int searchCutInfo = searchCutInfoOf(originalFace, originalEdgeKey);
    if (searchCutInfo < 0)
    {
        return;
    }
    // A face that is not hidden still stands for itself. The case is reported, yet the caller gets
    // the original pair back, whatever the mode and whether or not the edge has an opposite.
    if ((instance->getFaceFlags(f) & zvaiNavMesh::FACE_HIDDEN) == 0)
    {
        ZV_ASSERT(0x5798F77E, false, "false");
        FaceEdgePair self = {originalEdgeKey, originalFaceKey};
        pairsOut.pushBack(self);
        return;
    }
    int first;
    int last;
    getCutFaceRange(originalFaceKey, first, last);
    const int section = int(zvaiGetRuntimeIdFromPacked(originalFaceKey));
    // A negative first means there are no pieces. last is inclusive, and the face count bounds the
    // walk as well.
    for (int c = first; first >= 0 && c <= last && c < instance->getNumFaces(); ++c)
    {
        const zvaiNavMesh::Face& piece = instance->getFace(c);
        for (int e = piece.m_startEdgeIndex; e < piece.endEdgeIndex(); ++e)
        {
            const zvaiNavMesh::Edge& edge = instance->getEdge(e);
            // A link is an edge key and a face key together; hasOpposite is trusted below on the
            // understanding that both are set or both are invalid.
            ZV_ASSERT(0x6AE4D2C3,
                      (edge.m_oppositeEdge == ZVAI_INVALID_PACKED_KEY) ==
                          (edge.m_oppositeFace == ZVAI_INVALID_PACKED_KEY),
                      "(m_oppositeEdge == ZVAI_INVALID_PACKED_KEY) == (m_oppositeFace == ZVAI_INVALID_PACKED_KEY)");
            if ((!edge.hasOpposite() || mode != GATHER_BOUNDARY_EDGES) && liesOn(*instance, e, searchCutInfo))
            {
                FaceEdgePair pair = {zvaiGetPackedKey(section, e), zvaiGetPackedKey(section, c)};
                pairsOut.pushBack(pair);
            }
        }
    }
}

// Does the same match as gatherCutEdges, but over a given list of pieces and with no filter on
// opposites. The original face is not passed in: it is read from m_magic of the first piece, and
// the other keys must agree with it. Pairs are appended in the order of the list.
void zvaiNavMeshCutter::gatherCutEdgesFromFaces(zvaiPackedKey originalEdgeKey, const zvArray<zvUint32>& cutFaceKeys,
                                                zvArray<FaceEdgePair>& pairsOut) const
{
    if (cutFaceKeys.isEmpty())
    {
        return;
    }
    const zvaiNavMeshInstance* instance = sameSectionInstance(m_streamingCollection, originalEdgeKey, cutFaceKeys[0]);
    const MeshInfo* info = instance ? meshInfoOf(cutFaceKeys[0]) : ZV_NULL;
    const int firstPiece = int(zvaiGetIndexFromPacked(cutFaceKeys[0]));
    // info is also null when instance is null, so this first test guards the later use of
    // instance. The size is checked before m_magic is read, and a negative entry names no original
    // face.
    if (info == ZV_NULL || firstPiece >= info->m_magic.getSize() || info->m_magic[firstPiece] < 0 ||
        info->m_magic[firstPiece] >= instance->getNumOriginalFaces())
    {
        return;
    }
    const int originalFaceIndex = info->m_magic[firstPiece];
    const int searchCutInfo = searchCutInfoOf(instance->getFace(originalFaceIndex), originalEdgeKey);
    if (searchCutInfo < 0)
    {
        return;
    }
    const int section = int(zvaiGetRuntimeIdFromPacked(originalEdgeKey));
    for (int i = 0; i < cutFaceKeys.getSize(); ++i)
    {
        const int c = int(zvaiGetIndexFromPacked(cutFaceKeys[i]));
        // The order matters: the section is compared first, since c means nothing in another one,
        // and the bounds come before m_magic[c] is read. A key that fails is reported and skipped,
        // and the rest of the list is still handled.
        const bool sameOriginal = zvaiGetRuntimeIdFromPacked(cutFaceKeys[i]) == zvUint32(section) &&
                                  c < info->m_magic.getSize() && c < instance->getNumFaces() &&
                                  originalFaceIndex == info->m_magic[c];
        ZV_ASSERT(0x35B1507E, sameOriginal,
                  "originalFaceIndex == meshInfo.m_magic[ zvaiGetIndexFromPacked(cutFaceKeys[i]) ]");
        if (!sameOriginal)
        {
            continue;
        }
        const zvaiNavMesh::Face& piece = instance->getFace(c);
        for (int e = piece.m_startEdgeIndex; e < piece.endEdgeIndex(); ++e)
        {
            if (liesOn(*instance, e, searchCutInfo))
            {
                FaceEdgePair pair = {zvaiGetPackedKey(section, e), cutFaceKeys[i]};
                pairsOut.pushBack(pair);
            }
        }
    }
}

// The two edges may belong to different sections, so each key is resolved to its own instance. The
// comparison is strict: with a tolerance of 0.01, a distance of exactly 0.01 does not coincide,
// and neither does a NaN distance. An unresolved instance or an index past its edges gives false.
bool zvaiNavMeshCutter::edgesCoincide(zvaiPackedKey edgeKeyA, zvaiPackedKey edgeKeyB) const
{
    const zvaiNavMeshInstance* a =
        m_streamingCollection ? Helper::getInstance(*m_streamingCollection, edgeKeyA) : ZV_NULL;
    const zvaiNavMeshInstance* b =
        m_streamingCollection ? Helper::getInstance(*m_streamingCollection, edgeKeyB) : ZV_NULL;
    const int ea = int(zvaiGetIndexFromPacked(edgeKeyA));
    const int eb = int(zvaiGetIndexFromPacked(edgeKeyB));
    if (a == ZV_NULL || b == ZV_NULL || ea >= a->getNumEdges() || eb >= b->getNumEdges())
    {
        return false;
    }
    return m_cutEdgeTolerance > Helper::getEdgePairDistance(*a, *b, m_up, ea, eb);
}

// Runs Helper::mergeEdgeFragments on each piece of a hidden original face, for one of its original
// edges. A face that is not hidden has no pieces to merge; it is reported and left alone.
void zvaiNavMeshCutter::mergeCutFaceEdgeFragments(zvaiPackedKey originalFaceKey, zvaiPackedKey originalEdgeKey)
{
    if (originalFaceKey != ZVAI_INVALID_PACKED_KEY)
    {
        // This comes before any merging, because getClosestPointOnCutFaces skips pieces by these
        // boxes and must not do so by boxes of pieces as they were before. An invalid key names no
        // section, hence the test above.
        dropPieceBoxes(int(zvaiGetRuntimeIdFromPacked(originalFaceKey)));
    }
    const zvaiNavMeshInstance* instance = sameSectionInstance(m_streamingCollection, originalEdgeKey, originalFaceKey);
    const int f = int(zvaiGetIndexFromPacked(originalFaceKey));
    if (instance == ZV_NULL || f >= instance->getNumOriginalFaces())
    {
        return;
    }
    if ((instance->getFaceFlags(f) & zvaiNavMesh::FACE_HIDDEN) == 0)
    {
        ZV_ASSERT(0x5798F77E, false, "false");
        return;
    }
    // Taken by value, not by reference: the loop passes the collection as writable, and the copy
    // stays valid and unchanged whatever happens to the instance's face storage.
    const zvaiNavMesh::Face originalFace = instance->getFace(f);
    int first;
    int last;
    getCutFaceRange(originalFaceKey, first, last);
    for (int c = first; first >= 0 && c <= last && c < instance->getNumFaces(); ++c)
    {
        Helper::mergeEdgeFragments(*m_streamingCollection, originalFace, originalEdgeKey, c);
    }
}

// Copies the link and flags of the stored original edge over the instance's own copy of it.
// Returns that copy, or null when nothing was restored: no instance, an index past the original
// edges, or an edge that has no copy. An empty m_edgeMap counts as every edge having one.
zvaiNavMesh::Edge* zvaiNavMeshCutter::SavedConnectivity::restoreOriginalEdge(zvaiStreamingCollection& collection,
                                                                             zvaiPackedKey edgeKey)
{
    zvaiNavMeshInstance* instance = Helper::getInstance(collection, edgeKey);
    const int e = int(zvaiGetIndexFromPacked(edgeKey));
    const bool original = instance && e < instance->getNumOriginalEdges();
    ZV_ASSERT(0x49137B4A, instance == ZV_NULL || original, "eIdx < m_numOriginalEdges");
    if (!original)
    {
        return ZV_NULL;
    }
    // Cutting instanced the edge when it rewrote the link; one without a copy has nothing to undo.
    const bool instanced = instance->m_edgeMap.isEmpty() || instance->m_edgeMap[e] != -1;
    if (!instanced)
    {
        return ZV_NULL;
    }
    zvaiNavMesh::Edge* copy = instance->getWritableEdge(e, false);
    if (copy)
    {
        const zvaiNavMesh::Edge& stored = instance->getOriginalEdge(e);
        // Only these three fields go back; anything else in the copy keeps its present value.
        copy->m_oppositeEdge = stored.m_oppositeEdge;
        copy->m_oppositeFace = stored.m_oppositeFace;
        copy->m_flags = stored.m_flags;
    }
    return copy;
}

// Returns whether the key was in the stored set, not whether an edge was written: a key whose
// instance is gone or whose index is too large is still removed and gives true. A second call with
// the same key gives false.
bool zvaiNavMeshCutter::SavedConnectivity::restoreEdge(zvaiStreamingCollection& collection, zvaiPackedKey edgeKey)
{
    if (!m_storage.contains(edgeKey))
    {
        return false;
    }
    // A stored set may hold keys past its instance: those are dropped without touching anything.
    zvaiNavMeshInstance* instance = Helper::getInstance(collection, edgeKey);
    // Tested here so that a key past the original edges does not set off the assert in
    // restoreOriginalEdge.
    if (instance && int(zvaiGetIndexFromPacked(edgeKey)) < instance->getNumOriginalEdges())
    {
        restoreOriginalEdge(collection, edgeKey);
    }
    m_storage.remove(edgeKey);
    return true;
}

// Restores the neighbours' side of each link of an original face. Opposites that were not saved
// are left alone, since restoreEdge ignores keys outside m_storage.
void zvaiNavMeshCutter::SavedConnectivity::restoreOppositeEdgesOfFace(zvaiStreamingCollection& collection,
                                                                      zvaiPackedKey originalFaceKey)
{
    const zvaiNavMeshInstance* instance = Helper::getInstance(collection, originalFaceKey);
    const int f = int(zvaiGetIndexFromPacked(originalFaceKey));
    const bool original = instance && f < instance->getNumOriginalFaces();
    ZV_ASSERT(0x1BB01670, instance == ZV_NULL || original, "fIdx < m_numOriginalFaces");
    if (!original)
    {
        return;
    }
    // The stored face and edges are read, not the current ones, because cutting may have rewritten
    // the current links and they could then lead to a different neighbour.
    const zvaiNavMesh::Face& face = instance->getOriginalFace(f);
    for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
    {
        ZV_ASSERT(0x49137B4A, e < instance->getNumOriginalEdges(), "eIdx < m_numOriginalEdges");
        if (e < 0 || e >= instance->getNumOriginalEdges())
        {
            continue;
        }
        const zvaiPackedKey opposite = Helper::getGlobalOppositeEdgeKey(*instance, instance->getOriginalEdge(e));
        // An original boundary edge has no opposite, so there is nothing on the other side to
        // restore.
        if (opposite != ZVAI_INVALID_PACKED_KEY)
        {
            restoreEdge(collection, opposite);
        }
    }
}

// Restores the saved edges of the face itself. Unlike restoreOppositeEdgesOfFace, it takes any
// face of the instance and walks its current edge range.
void zvaiNavMeshCutter::SavedConnectivity::restoreEdgesOfFace(zvaiStreamingCollection& collection,
                                                              zvaiPackedKey faceKey)
{
    const zvaiNavMeshInstance* instance = Helper::getInstance(collection, faceKey);
    const int f = int(zvaiGetIndexFromPacked(faceKey));
    if (instance == ZV_NULL || f >= instance->getNumFaces())
    {
        return;
    }
    const zvaiNavMesh::Face& face = instance->getFace(f);
    const int section = int(zvaiGetRuntimeIdFromPacked(faceKey));
    for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
    {
        restoreEdge(collection, zvaiGetPackedKey(section, e));
    }
}

// Common entry check of the two closest queries: returns the instance only if the key names one of
// its original faces, so callers can use the index without testing it again.
const zvaiNavMeshInstance* zvaiNavMeshCutter::queriedOriginalFace(zvaiPackedKey originalFaceKey) const
{
    const zvaiNavMeshInstance* instance = instanceOf(originalFaceKey);
    ZV_ASSERT(0x56F5BA08, instance, "instance");
    const int f = int(zvaiGetIndexFromPacked(originalFaceKey));
    const bool original = instance && f < instance->getNumOriginalFaces();
    ZV_ASSERT(0x6EC92909, instance == ZV_NULL || original, "Must query an original face");
    return original ? instance : ZV_NULL;
}

// Returns the key of the face that holds the closest point: the original face if it is not hidden,
// else the nearest piece, with the lowest index winning a tie. If no piece qualifies, the key is
// invalid and closestInOut keeps the caller's value. Two searches give the same answer: one over
// boxes laid out beforehand, and a plain scan when those cannot be used.
zvaiPackedKey zvaiNavMeshCutter::getClosestPointOnCutFaces(const zvVector4f& point, zvaiPackedKey originalFaceKey,
                                                           zvVector4f& closestInOut) const
{
    const zvaiNavMeshInstance* instance = queriedOriginalFace(originalFaceKey);
    const int f = int(zvaiGetIndexFromPacked(originalFaceKey));
    if (instance == ZV_NULL)
    {
        return ZVAI_INVALID_PACKED_KEY;
    }
    if ((instance->getFaceFlags(f) & zvaiNavMesh::FACE_HIDDEN) == 0)
    {
        zvaiNavMeshUtils::getClosestPointOnFaceLocal(*instance, point, f, closestInOut);
        return originalFaceKey;
    }
    int first;
    int last;
    getCutFaceRange(originalFaceKey, first, last);
    // A squared distance, as is each d below, while reach is a plain one. For best 4.0, reach is
    // 2.002, so a piece at exactly 2.0 is not passed over and can still take part in a tie.
    zvReal best = zvaiNavMeshQueryMediator::largeValue();
    zvaiPackedKey result = ZVAI_INVALID_PACKED_KEY;
    // A face cut by many silhouettes has many pieces: one that the best so far is nearer than, by the
    // box of its corners, is passed over, and none can be nearer than a distance of 0. The reach is the
    // best distance grown past the rounding of its root and of the squares.
    zvReal reach = std::sqrt(best) * 1.001f;
    const int section = int(zvaiGetRuntimeIdFromPacked(originalFaceKey));
    // The boxes laid out by the last step, when the instance still holds what they were laid out from.
    const zvaiCutPieceBoxes::Laid laid =
        m_pieceBoxes ? m_pieceBoxes->find(section, *instance) : zvaiCutPieceBoxes::Laid{ZV_NULL, ZV_NULL};
    // Laid boxes are counted from the first face past the originals, so the run must not start
    // below it.
    const int firstOwned = instance->getNumOriginalFaces();
    // NaN is unequal to itself, so a point with NaN in x, y or z fails this test and goes to the
    // plain scan.
    zvVector4fComparison ordered = point.equal(point);
    if (laid.m_faces && first >= 0 && first >= firstOwned && ordered.allAreSet<zvVector4ComparisonMask::MASK_XYZ>())
    {
        typedef zvaiCutPieceBoxes Boxes;
        // Turns the inclusive last into an exclusive end, held within the face count.
        const int end = zvMin2(last + 1, instance->getNumFaces());
        // Shifted so that box can be indexed by face: with 100 original faces, box[2 * 103] is
        // m_faces[6], the low corner of piece 103, and the next entry is its high corner.
        const zvVector4f* box = laid.m_faces - 2 * firstOwned;
        zvVector4f absolute;
        absolute.setAbs(point);
        // The largest absolute coordinate of the point, but at least 1: (3, -250, 7) gives 250 and
        // (0.2, 0, 0.1) gives 1.
        const zvReal pointScale = zvMax2(zvReal(1.0f), absolute.horizontalMax<3>().getReal());
        // A whole block of pieces is passed over by its box when it lies wholly inside the run.
        auto blockAt = [&](int c) -> const zvVector4f*
        {
            const int i = c - firstOwned;
            // Gives a block only where c starts one and all of it lies before end. If BLOCK were
            // 8, with firstOwned 100 and c 116, i is 16 and the corners are m_blocks[4] and
            // m_blocks[5], provided end is at least 124. Elsewhere pieces are tested one by one.
            return i % Boxes::BLOCK == 0 && c + Boxes::BLOCK <= end ? &laid.m_blocks[2 * (i / Boxes::BLOCK)] : ZV_NULL;
        };
        // Seeded by the first piece whose box lies nearest, most pieces are passed over at once. Every other
        // piece must then come nearer, or as near from before it: the answer is the first of the nearest
        // pieces, as the scan in order finds it.
        int seed = -1;
        zvReal seedGap = ZV_REAL_MAX;
        for (int c = first; c < end;)
        {
            const zvVector4f* block = blockAt(c);
            // A block that is no nearer than the present seed cannot improve it. Skipping too much
            // here could only give a poorer seed, as the second loop goes over the run again.
            if (block && !(Boxes::gapSquared(block[0], block[1], point) < seedGap))
            {
                c += Boxes::BLOCK;
                continue;
            }
            const zvReal gap = Boxes::gapSquared(box[2 * c], box[2 * c + 1], point);
            if (gap < seedGap)
            {
                seedGap = gap;
                seed = c;
            }
            ++c;
        }
        int winner = -1;
        // The gap to a box is only a lower bound for the piece inside it, so the seed's true
        // distance is measured here and may yet be beaten. Without a seed, the next loop starts
        // from the initial best.
        if (seed >= 0)
        {
            zvVector4f candidate;
            zvaiNavMeshUtils::getClosestPointOnFaceLocal(*instance, point, seed, candidate);
            const zvReal d = candidate.distanceToSquared(point).getReal();
            if (d < best)
            {
                best = d;
                reach = std::sqrt(best) * 1.001f;
                closestInOut = candidate;
                winner = seed;
            }
        }
        // At distance 0 nothing can be nearer, but a piece before the winner may also be at 0 and
        // has to win the tie. With winner 107 at 0, pieces up to 106 are still looked at, and then
        // the loop ends.
        for (int c = first; c < end && (best > 0.0f || c < winner);)
        {
            const zvVector4f* block = blockAt(c);
            if (block && Boxes::beyondLaid(block, point, pointScale, reach))
            {
                c += Boxes::BLOCK;
                continue;
            }
            // The seed has already been measured, so it is not measured twice.
            if (c == seed || Boxes::beyondLaid(&box[2 * c], point, pointScale, reach))
            {
                ++c;
                continue;
            }
            zvVector4f candidate;
            zvaiNavMeshUtils::getClosestPointOnFaceLocal(*instance, point, c, candidate);
            const zvReal d = candidate.distanceToSquared(point).getReal();
            // The second half undoes the head start of the seed: if seed 107 is at 4.0 and piece
            // 103 is too, 103 takes over, while 110 at 4.0 does not. With winner still -1, the tie
            // test cannot hold.
            if (d < best || (d == best && c < winner))
            {
                best = d;
                reach = std::sqrt(best) * 1.001f;
                closestInOut = candidate;
                winner = c;
            }
            ++c;
        }
        return winner < 0 ? ZVAI_INVALID_PACKED_KEY : zvaiGetPackedKey(section, winner);
    }
    // The plain scan works each box out from the piece's corners as it goes. In index order a
    // strict comparison is enough to keep the first of the nearest, so it can stop as soon as best
    // is 0.
    for (int c = first; first >= 0 && c <= last && c < instance->getNumFaces() && best > 0.0f; ++c)
    {
        if (fartherThan(*instance, point, c, reach))
        {
            continue;
        }
        zvVector4f candidate;
        zvaiNavMeshUtils::getClosestPointOnFaceLocal(*instance, point, c, candidate);
        const zvReal d = candidate.distanceToSquared(point).getReal();
        if (d < best)
        {
            best = d;
            reach = std::sqrt(best) * 1.001f;
            closestInOut = candidate;
            result = zvaiGetPackedKey(section, c);
        }
    }
    return result;
}

// Returns the key of the nearest boundary edge, with its point in xyz and its distance in the
// fourth component of pointAndDistanceInOut. A hidden face is answered by its pieces, each
// measured without skipping by boxes. If the face cannot be resolved, the output is untouched.
zvaiPackedKey
zvaiNavMeshCutter::getClosestBoundaryEdgeOnCutFaces(const zvVector4f& point, zvaiPackedKey originalFaceKey,
                                                    const zvaiNavMeshQueryMediator::GetClosestBoundaryEdgeInput& params,
                                                    zvVector4f& pointAndDistanceInOut) const
{
    const zvaiNavMeshInstance* instance = queriedOriginalFace(originalFaceKey);
    const int f = int(zvaiGetIndexFromPacked(originalFaceKey));
    if (instance == ZV_NULL)
    {
        return ZVAI_INVALID_PACKED_KEY;
    }
    const int section = int(zvaiGetRuntimeIdFromPacked(originalFaceKey));
    if ((instance->getFaceFlags(f) & zvaiNavMesh::FACE_HIDDEN) == 0)
    {
        const int e = zvaiNavMeshUtils::getClosestBoundaryEdgeOnFaceLocal(*instance, f, point, params.m_up,
                                                                          pointAndDistanceInOut);
        return e < 0 ? ZVAI_INVALID_PACKED_KEY : zvaiGetPackedKey(section, e);
    }
    int first;
    int last;
    getCutFaceRange(originalFaceKey, first, last);
    zvReal best = zvaiNavMeshQueryMediator::largeValue();
    // Starts from the caller's value so that xyz survive when no piece has a boundary edge.
    zvVector4f bestPoint = pointAndDistanceInOut;
    zvaiPackedKey result = ZVAI_INVALID_PACKED_KEY;
    for (int c = first; first >= 0 && c <= last && c < instance->getNumFaces(); ++c)
    {
        zvVector4f candidate;
        const int e = zvaiNavMeshUtils::getClosestBoundaryEdgeOnFaceLocal(*instance, c, point, params.m_up, candidate);
        // A negative e means the piece gave no boundary edge, so candidate is not read then.
        // Between equal distances the earlier piece stays.
        if (e >= 0 && candidate.getComponent<3>() < best)
        {
            best = candidate.getComponent<3>();
            bestPoint = candidate;
            result = zvaiGetPackedKey(section, e);
        }
    }
    pointAndDistanceInOut = bestPoint;
    // Written even when nothing was found: the distance is then largeValue and the returned key is
    // invalid, so callers should test the key before using the point.
    pointAndDistanceInOut.setComponent<3>(best);
    return result;
}
