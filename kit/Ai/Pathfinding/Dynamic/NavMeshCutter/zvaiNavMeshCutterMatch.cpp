/*
 * Pairs up the edges on two sides of a seam after a cut and links them to each other. matchEdges
 * takes two lists of face and edge keys, each reduced to one section, and first links the edges
 * that coincide. For the rest, the matching hooks propose shared intervals as candidates.
 * splitFaceEdges then rebuilds a piece's edge range so that each shared interval becomes an edge
 * of its own, and hands the new keys back through the split records. Last, linkEdges writes both
 * sides of each link, which has to wait until the keys are final.
 */
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutter.h>

#include <Ai/Pathfinding/Common/zvaiCountedReference.h>
#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>

#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutterHelper.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>

#include <initializer_list>

namespace
{
    typedef zvaiNavMeshCutterHelper Helper;
    typedef zvaiNavMeshCutter::FaceEdgePair FaceEdgePair;

    void removePair(zvArray<FaceEdgePair>& pairs, int i)
    {
        // The last pair fills the gap, so the order of the list is not kept. Loops that remove
        // while walking go from the end to the start: the pair moved into place i has been visited
        // by then.
        pairs[i] = pairs[pairs.getSize() - 1];
        pairs.popBack();
    }

    /// Drops the pairs whose edge is shorter than the minimum (section space).
    void dropShortEdges(const zvaiNavMeshInstance& instance, zvArray<FaceEdgePair>& pairs, zvReal minLength)
    {
        for (int i = pairs.getSize() - 1; i >= 0; --i)
        {
            zvVector4f a, b;
            instance.getEdgePointsLocal(int(zvaiGetIndexFromPacked(pairs[i].m_edgeKey)), a, b);
            zvVector4f d;
            d.setSub(b, a);
            // Squared lengths are compared to avoid a root. With a minimum of 0.5, an edge of 0.4
            // gives 0.16 < 0.25 and is dropped; one of exactly the minimum stays.
            if (d.lengthSquared<3>().getReal() < minLength * minLength)
            {
                removePair(pairs, i);
            }
        }
    }

    bool isClimbing(const zvaiNavMeshInstance& instance)
    {
        const zvaiNavMesh* mesh = instance.getOriginalMesh();
        return mesh && (mesh->m_flags & zvaiNavMesh::MESH_CLIMBING) != 0;
    }
} // namespace

void zvaiNavMeshCutter::linkEdges(const FaceEdgePair& a, const FaceEdgePair& b)
{
    zvaiStreamingCollection& collection = *m_streamingCollection;
    zvaiNavMesh::Edge* edgeA = collection.getWritableEdgeByKey(a.m_edgeKey, false);
    zvaiNavMesh::Edge* edgeB = collection.getWritableEdgeByKey(b.m_edgeKey, false);
    if (edgeA == ZV_NULL || edgeB == ZV_NULL)
    {
        return;
    }
    ZV_ASSERT(0x1E71C6FE, !edgeA->hasOpposite(), "!edgeA.hasOpposite()");
    ZV_ASSERT(0x1E71C6FE, !edgeB->hasOpposite(), "!edgeB.hasOpposite()");
    // Linking over an existing link would leave its old partner pointing one way.
    if (edgeA->hasOpposite() || edgeB->hasOpposite())
    {
        return;
    }
    // Full packed keys are stored even within one section. The external flag set below tells
    // getGlobalOppositeEdgeKey whether to use the key as it is or to combine its index with the
    // instance's own section.
    edgeA->m_oppositeEdge = b.m_edgeKey;
    edgeA->m_oppositeFace = b.m_faceKey;
    edgeB->m_oppositeEdge = a.m_edgeKey;
    edgeB->m_oppositeFace = a.m_faceKey;
    const zvaiNavMeshInstance* instanceA = Helper::getInstance(collection, a.m_edgeKey);
    const zvaiNavMeshInstance* instanceB = Helper::getInstance(collection, b.m_edgeKey);
    if (instanceA->getSectionUid() != instanceB->getSectionUid())
    {
        edgeA->m_flags |= zvaiNavMesh::EDGE_EXTERNAL_OPPOSITE;
        edgeB->m_flags |= zvaiNavMesh::EDGE_EXTERNAL_OPPOSITE;
    }
}

void zvaiNavMeshCutter::matchEdges(zvArray<FaceEdgePair>& pairsA, zvArray<FaceEdgePair>& pairsB)
{
    if (pairsA.isEmpty() || pairsB.isEmpty() || m_streamingCollection == ZV_NULL)
    {
        return;
    }
    // Splitting the pieces' edges adds corners.
    for (const zvArray<FaceEdgePair>* pairs : {&pairsA, &pairsB})
    {
        for (int i = 0; i < pairs->getSize(); ++i)
        {
            if ((*pairs)[i].m_faceKey != ZVAI_INVALID_PACKED_KEY)
            {
                dropPieceBoxes(int(zvaiGetRuntimeIdFromPacked((*pairs)[i].m_faceKey)));
            }
        }
    }
    zvaiStreamingCollection& collection = *m_streamingCollection;
    const zvUint32 sectionA = zvaiGetRuntimeIdFromPacked(pairsA[0].m_edgeKey);
    const zvUint32 sectionB = zvaiGetRuntimeIdFromPacked(pairsB[0].m_edgeKey);
    const zvaiNavMeshInstance* instanceA = Helper::getInstance(collection, pairsA[0].m_edgeKey);
    const zvaiNavMeshInstance* instanceB = Helper::getInstance(collection, pairsB[0].m_edgeKey);
    if (instanceA == ZV_NULL || instanceB == ZV_NULL)
    {
        return;
    }
    // A pair naming another section than the list's first would be read in the wrong instance.
    for (zvArray<FaceEdgePair>* pairs : {&pairsA, &pairsB})
    {
        const zvUint32 section = pairs == &pairsA ? sectionA : sectionB;
        for (int i = pairs->getSize() - 1; i >= 0; --i)
        {
            const FaceEdgePair& p = (*pairs)[i];
            const bool sameSection = zvaiGetRuntimeIdFromPacked(p.m_edgeKey) == section;
            ZV_ASSERT(0x1A3031A6, sameSection, "zvaiGetRuntimeIdFromPacked(pairsA[idxA].m_edgeKey) == sectionA");
            const bool faceInSection = zvaiGetRuntimeIdFromPacked(p.m_faceKey) == section;
            ZV_ASSERT(0x3C9F8093, !sameSection || faceInSection,
                      "zvaiGetRuntimeIdFromPacked(pairsA[idxA].m_faceKey) == "
                      "zvaiGetRuntimeIdFromPacked(pairsA[idxA].m_edgeKey)");
            // After this pass all pairs of a list can be read through instanceA or instanceB by
            // index alone, which the rest of the method does without looking at the section bits
            // again.
            if (!sameSection || !faceInSection)
            {
                removePair(*pairs, i);
            }
        }
    }
    if (m_minEdgeMatchingLength > 0.0f)
    {
        dropShortEdges(*instanceA, pairsA, m_minEdgeMatchingLength);
        dropShortEdges(*instanceB, pairsB, m_minEdgeMatchingLength);
    }

    // Edges the cut left as they were coincide: link them without any parameters or splits.
    zvVector4f up = m_up;
    if (isClimbing(*instanceA) || isClimbing(*instanceB))
    {
        // With a zero up, getEdgePairDistance drops no component, so on climbing meshes edges that
        // are apart along up do not count as coinciding.
        up.setZero();
    }
    for (int idxA = pairsA.getSize() - 1; idxA >= 0; --idxA)
    {
        const int edgeA = int(zvaiGetIndexFromPacked(pairsA[idxA].m_edgeKey));
        for (int idxB = pairsB.getSize() - 1; idxB >= 0; --idxB)
        {
            const int edgeB = int(zvaiGetIndexFromPacked(pairsB[idxB].m_edgeKey));
            // The sum of both end point gaps must stay below the tolerance: with 0.01, gaps of
            // 0.004 and 0.005 link, while 0.006 and 0.006 do not. A tolerance of zero links
            // nothing here.
            if (m_cutEdgeTolerance > Helper::getEdgePairDistance(*instanceA, *instanceB, up, edgeA, edgeB))
            {
                linkEdges(pairsA[idxA], pairsB[idxB]);
                removePair(pairsA, idxA);
                removePair(pairsB, idxB);
                break;
            }
        }
    }
    if (pairsA.isEmpty() || pairsB.isEmpty() || zvaiNavMeshEdgeMatchingHooks::s_matchEdgePair == ZV_NULL)
    {
        return;
    }

    zvArray<zvaiNavMeshEdgeMatchCandidate> candidates;
    for (int idxA = 0; idxA < pairsA.getSize(); ++idxA)
    {
        for (int idxB = 0; idxB < pairsB.getSize(); ++idxB)
        {
            const FaceEdgePair& a = pairsA[idxA];
            const FaceEdgePair& b = pairsB[idxB];
            const int faceA = int(zvaiGetIndexFromPacked(a.m_faceKey));
            const int faceB = int(zvaiGetIndexFromPacked(b.m_faceKey));
            const zvaiNavMeshEdgeMatchingParameters* params = &m_edgeMatchParams;
            if (m_generationSettings != ZV_NULL)
            {
                // Override volumes are asked about the four world end points of the two edges.
                zvVector4f ends[4];
                instanceA->getEdgePointsWorld(int(zvaiGetIndexFromPacked(a.m_edgeKey)), ends[0], ends[1]);
                instanceB->getEdgePointsWorld(int(zvaiGetIndexFromPacked(b.m_edgeKey)), ends[2], ends[3]);
                const zvArray<zvVector4f> points(ends, 4, 4);
                params = &m_generationSettings->getEdgeMatchingParameters(points, instanceA->getFaceDataValue(faceA),
                                                                          instanceB->getFaceDataValue(faceB));
            }
            zvaiNavMeshEdgeMatchCandidate candidate;
            // A return of -1 is the hook's sign for a match; the pair is dropped for other values.
            // The keys are filled in here, as the hook is given plain indices.
            if (zvaiNavMeshEdgeMatchingHooks::s_matchEdgePair(
                    *params, m_up, *instanceA, *instanceB, int(zvaiGetIndexFromPacked(a.m_edgeKey)),
                    int(zvaiGetIndexFromPacked(b.m_edgeKey)), faceA, faceB, candidate) == -1)
            {
                candidate.m_edgeAKey = a.m_edgeKey;
                candidate.m_edgeBKey = b.m_edgeKey;
                candidate.m_faceAKey = a.m_faceKey;
                candidate.m_faceBKey = b.m_faceKey;
                candidates.pushBack(candidate);
            }
        }
    }
    if (candidates.isEmpty())
    {
        return;
    }
    if (m_smallGapFixupTolerance > 0.0f && zvaiNavMeshEdgeMatchingHooks::s_snapSharedIntervals)
    {
        zvaiNavMeshEdgeMatchingHooks::s_snapSharedIntervals(candidates, m_smallGapFixupTolerance);
    }
    zvaiNavMeshEdgeMatchCandidate::sortByDistance(candidates);
    if (zvaiNavMeshEdgeMatchingHooks::s_resolveEdgeMatches)
    {
        zvaiNavMeshEdgeMatchingHooks::s_resolveEdgeMatches(candidates);
    }
    zvArray<zvaiNavMeshSharedEdgeSplit> splits;
    if (zvaiNavMeshEdgeMatchingHooks::s_gatherSharedEdgeSplits &&
        zvaiNavMeshEdgeMatchingHooks::s_gatherSharedEdgeSplits(*instanceA, *instanceB, candidates, splits).isSuccess())
    {
        for (int i = 0; i < splits.getSize();)
        {
            // splitFaceEdges takes all consecutive splits of one face at once and returns how many
            // it used. Three splits of face 7 followed by one of face 9 take two calls. The
            // minimum of 1 keeps the loop moving if the count is 0.
            i += zvMax2(1, splitFaceEdges(splits[i].m_faceKey, &splits[i], true));
        }
    }
    else
    {
        // Without splits only whole edges can be linked.
        for (int i = 0; i < candidates.getSize(); ++i)
        {
            candidates[i].m_isValid = 0;
        }
    }
    for (int i = 0; i < candidates.getSize(); ++i)
    {
        const zvaiNavMeshEdgeMatchCandidate& c = candidates[i];
        // A link that splitFaceEdges gave up has had the invalid key written through
        // m_sharedPairEdgeIdx, so both keys are tested again. Linking waits until all splits are
        // done, since a later split can still give the other side a new key.
        if (c.m_isValid && c.m_edgeAKey != ZVAI_INVALID_PACKED_KEY && c.m_edgeBKey != ZVAI_INVALID_PACKED_KEY)
        {
            const FaceEdgePair a = {c.m_edgeAKey, c.m_faceAKey};
            const FaceEdgePair b = {c.m_edgeBKey, c.m_faceBKey};
            linkEdges(a, b);
        }
    }
    splits.clearAndDeallocate();
    candidates.clearAndDeallocate();
}

int zvaiNavMeshCutter::splitFaceEdges(zvaiPackedKey faceKey, const zvaiNavMeshSharedEdgeSplit* splits,
                                      bool markOldEdgesDead)
{
    if (faceKey != ZVAI_INVALID_PACKED_KEY)
    {
        dropPieceBoxes(int(zvaiGetRuntimeIdFromPacked(faceKey)));
    }
    int count = 0;
    // The splits of a face must stand next to each other; the count stops at the first one with
    // another face key.
    while (splits[count].m_faceKey == faceKey)
    {
        ++count;
    }
    zvaiNavMeshInstance* instance =
        m_streamingCollection ? Helper::getInstance(*m_streamingCollection, faceKey) : ZV_NULL;
    const int f = int(zvaiGetIndexFromPacked(faceKey));
    const bool cut = instance && f >= instance->getNumOriginalFaces() && f < instance->getNumFaces() &&
                     (instance->getFaceFlags(f) & zvaiNavMesh::FACE_CUT) != 0;
    ZV_ASSERT(0x5CD8D317, cut, "meshInstance.isFaceCut(faceIndex)");
    const auto dropLinks = [&]()
    {
        for (int i = 0; i < count; ++i)
        {
            *splits[i].m_sharedPairEdgeIdx = ZVAI_INVALID_PACKED_KEY;
        }
    };
    if (!cut)
    {
        dropLinks();
        return count;
    }
    const int section = instance->getRuntimeId();
    const zvaiNavMesh::Face face = instance->getFace(f);
    const int n = face.m_numEdges;
    // Each split adds at most two edges and two vertices: all room is taken first, so that out of
    // memory the face keeps its edges and the links go, as for a face too large below.
    zvArray<zvaiNavMeshInstance::AddEdgeContext> working;
    zvArray<zvReal> taken;
    zvArray<zvVector4f> newVertices;
    if (working.reserve(zvMax2(2 * n, n + 2 * count)).isFailure() || taken.reserve(n).isFailure() ||
        newVertices.reserve(2 * count).isFailure())
    {
        dropLinks();
        return count;
    }
    working.setSize(n);
    for (int k = 0; k < n; ++k)
    {
        instance->copyEdgeWithCutInfo(face.m_startEdgeIndex + k, working[k]);
    }
    taken.setSize(n);
    for (int k = 0; k < n; ++k)
    {
        taken[k] = 0.0f;
    }
    const int newStart = instance->getNumEdges();
    const int vertexBase = instance->getNumVertices();
    int inserted = 0;
    // w is the place in the working list, e the place in the old face. t is measured along the
    // whole old edge, so a second split of the same edge needs no rescaling. The part before the
    // new vertex stays at w and the rest goes to w + 1.
    const auto splitAt = [&](int w, int e, zvReal t)
    {
        zvVector4f a, b;
        instance->getEdgePointsLocal(face.m_startEdgeIndex + e, a, b);
        zvVector4f p;
        p.setInterpolate(a, b, zvSimdReal::fromFloat(t));
        const int v = vertexBase + newVertices.getSize();
        newVertices.pushBack(p);
        const zvaiNavMeshInstance::AddEdgeContext copy = working[w];
        working.insertAt(w + 1, copy);
        working[w].m_edge.m_b = v;
        working[w + 1].m_edge.m_a = v;
        ++inserted;
    };
    const auto unlink = [](zvaiNavMeshInstance::AddEdgeContext& ctx)
    {
        ctx.m_edge.m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
        ctx.m_edge.m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
    };
    // The unsplit rest of edge e lies at e + inserted, which holds only if the splits come in
    // order of edge and then of position along it. Example: edge 1 split from 0.25 to 0.75 becomes
    // places 1, 2 and 3; the shared interval is place 2, its key uses newStart + 2, and a face of
    // 4 edges ends up with 6.
    for (int i = 0; i < count; ++i)
    {
        const zvaiNavMeshSharedEdgeSplit& s = splits[i];
        const int e = s.m_edgeIdx;
        if (e < 0 || e >= n)
        {
            *s.m_sharedPairEdgeIdx = ZVAI_INVALID_PACKED_KEY;
            continue;
        }
        // A gap between the last used position and this start becomes an edge of its own.
        // Intervals that touch, such as one ending at 0.5 and the next starting at 0.5, need no
        // split here.
        if (s.m_tStart > taken[e])
        {
            splitAt(e + inserted, e, s.m_tStart);
            unlink(working[e + inserted]);
        }
        taken[e] = s.m_tEnd;
        *s.m_sharedPairEdgeIdx = zvaiGetPackedKey(section, newStart + e + inserted);
        // The key written above stays right, because splitAt leaves the shared part at its place
        // and puts the rest behind it. An interval that ends at 1 needs no split.
        if (s.m_tEnd < 1.0f)
        {
            splitAt(e + inserted, e, s.m_tEnd);
            unlink(working[e + inserted - 1]);
        }
    }
    // The face stores its edge count as a signed 16-bit number: 32767 edges fit, while 40000 would
    // come back as -25536 and fail the comparison.
    const bool fits = working.getSize() == zvInt16(working.getSize());
    ZV_ASSERT(0x7F73F810, fits, "edgeContexts.getSize() == (zvInt16) edgeContexts.getSize()");
    // Vertices go in first, as the working edges refer to them by the numbers from vertexBase on,
    // and the clearance cache is grown to match the new vertex count.
    const bool stored = fits &&
                        (newVertices.isEmpty() ||
                         (instance->appendOwnedVertices(newVertices.begin(), newVertices.getSize()).isSuccess() &&
                          Helper::growGlobalClearanceCache(*instance))) &&
                        instance->appendOwnedEdges(working.begin(), working.getSize()) >= 0;
    if (!stored)
    {
        // A truncated count would lose edges, and out of memory the cut's watch puts the sections
        // back: the face keeps its old edges, and the links go.
        dropLinks();
        working.clearAndDeallocate();
        taken.clearAndDeallocate();
        newVertices.clearAndDeallocate();
        return count;
    }
    // Added corners make the face's clearance entry outdated, so it goes back to -1, the value a
    // new piece starts with in cutFaceAsSinglePiece.
    if (working.getSize() != n && f < instance->m_faceClearanceIndices.getSize())
    {
        instance->m_faceClearanceIndices[f] = -1;
    }
    for (int i = 0; i < working.getSize(); ++i)
    {
        zvaiNavMesh::Edge& edge = instance->getOwnedEdge(newStart + i);
        ZV_ASSERT(0x6AE4D2C3,
                  (edge.m_oppositeEdge == ZVAI_INVALID_PACKED_KEY) == (edge.m_oppositeFace == ZVAI_INVALID_PACKED_KEY),
                  "(m_oppositeEdge == ZVAI_INVALID_PACKED_KEY) == (m_oppositeFace == ZVAI_INVALID_PACKED_KEY)");
        // Edges without a link lose the external flag copied from the old edge, so linkEdges can
        // set it afresh for the new partner.
        if (!edge.hasOpposite())
        {
            edge.m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
            edge.m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
            edge.m_flags = zvaiNavMesh::EDGE_ORIGINAL;
            continue;
        }
        const zvaiPackedKey oppFace = Helper::getGlobalOppositeFaceKey(*instance, edge);
        const zvaiPackedKey oppEdge = Helper::getGlobalOppositeEdgeKey(*instance, edge);
        const zvaiNavMeshInstance* other = Helper::getInstance(*m_streamingCollection, oppFace);
        const int of = int(zvaiGetIndexFromPacked(oppFace));
        if (other && of < other->getNumFaces() && (other->getFaceFlags(of) & zvaiNavMesh::FACE_HIDDEN) == 0)
        {
            // The kept link now belongs to a new edge index, so the neighbour is pointed at it;
            // otherwise it would lead to an edge the face no longer uses.
            zvaiNavMesh::Edge* back = m_streamingCollection->getWritableEdgeByKey(oppEdge, true);
            if (back)
            {
                back->m_oppositeEdge = zvaiGetPackedKey(section, newStart + i);
                back->m_oppositeFace = faceKey;
            }
        }
    }
    if (markOldEdgesDead && instance->getEdgeDataStriding() > 0)
    {
        for (int k = 0; k < n; ++k)
        {
            instance->setEdgeDataValue(face.m_startEdgeIndex + k, zvaiNavMeshInstance::DEAD_EDGE);
        }
    }
    // The face is switched to the new range last, so the exits above leave it on its old edges.
    // Its index stays the same and faceKey remains valid.
    zvaiNavMesh::Face& owned = instance->getOwnedFace(f);
    owned.m_startEdgeIndex = newStart;
    owned.m_numEdges = zvInt16(working.getSize());
    working.clearAndDeallocate();
    taken.clearAndDeallocate();
    newVertices.clearAndDeallocate();
    return count;
}

void zvaiNavMeshCutter::setGenerationSettings(const zvaiNavMeshGenerationSettings* settings)
{
    // The settings are held by counted reference. With null, matchEdges falls back to
    // m_edgeMatchParams.
    zvaiReplaceCounted(m_generationSettings, settings);
}
