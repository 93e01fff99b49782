/*
 * Finds which sections lie close enough to depend on each other, and matches the boundary edges of
 * two sections into mirrored connections in the streaming sets of both. setupStreaming prepares
 * the sets, then findEdgeOverlaps gathers the open edges of each mesh near the other, sweeps their
 * boxes for overlapping pairs and matches those in two passes, by end points first and by the
 * hooks second. Matches go through addConnection, which adds the cluster graph link along with the
 * mesh one. When memory runs out the connections are withdrawn on both sides, so neither lists one
 * the other lacks.
 */
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingUtils.h>

#include <Ai/Pathfinding/Collide/NavMesh/zvaiNavMeshQueryMediator.h>
#include <Ai/Pathfinding/Graph/zvaiDirectedGraphExplicitCost.h>
#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Math/Aabb/zvAabbUtil.h>
#include <Common/Base/Monitor/zvMonitorStream.h>

#include <cmath>

namespace
{
    typedef zv1AxisSweep::AabbInt AabbInt;

    /// False, the boxes as they were, when the heap refuses the padding's room.
    bool appendPadding(zvArray<AabbInt>& boxes)
    {
        // The end markers go behind the real boxes and are not part of the count given to the
        // sweep, so callers take the number of boxes before padding.
        if (boxes.reserve(boxes.getSize() + zv1AxisSweep::NUM_PADDING).isFailure())
        {
            return false;
        }
        for (int i = 0; i < zv1AxisSweep::NUM_PADDING; ++i)
        {
            AabbInt pad;
            pad.setEndMarker();
            boxes.pushBackUnchecked(pad);
        }
        return true;
    }

    /// The mesh's box in the world, grown by max(5 %, t) on every axis.
    void worldBox(const zvaiNavMesh& mesh, const zvTransformf& transform, zvReal t, zvAabb& out)
    {
        zvVector4f half, centre, grow;
        mesh.m_aabb.getHalfExtents(half);
        mesh.m_aabb.getCenter(centre);
        // The 5 % is of the half extent. With t = 0.5, a half extent of 100 grows by 5 to 105,
        // while one of 4 grows by 0.5 to 4.5, because 0.2 is below t. A flat mesh with no height
        // therefore still gets a box that is t thick each way.
        grow.setMul(half, zvSimdReal(0.05f));
        grow.setMax(grow, zvVector4f(t, t, t, t));
        half.add(grow);
        zvAabbUtil::transformAabbCenterHalfExtents(transform, half, centre, out);
    }

    bool isUnitUp(const zvVector4f& up)
    {
        // The squared length is compared, which avoids a root; a deviation of 0.001 there is about
        // 0.0005 in the length itself. The zero vector fails.
        return up.isOk<3>() && std::fabs(up.lengthSquared<3>().getReal() - 1.0f) < 0.001f;
    }

    zvReal distance(const zvVector4f& a, const zvVector4f& b)
    {
        return a.distanceTo(b).getReal();
    }

    bool within(const zvVector4f& a, const zvVector4f& b, zvReal tolerance)
    {
        // Tested per axis, not as a distance: with tolerance 0.01 an offset of 0.009 on all three
        // axes passes, although the points are about 0.0156 apart.
        zvVector4f d;
        d.setSub(a, b);
        d.setAbs(d);
        return d.getComponent<0>() <= tolerance && d.getComponent<1>() <= tolerance && d.getComponent<2>() <= tolerance;
    }
} // namespace

// Starts as an inverted box, minimum above maximum, which holds no point. Mask 1 gives default
// sections a common bit, so findDependencies does not filter them from each other.
zvaiStreamingUtils::SectionAabbInfo::SectionAabbInfo() : m_mask(1)
{
    m_aabb.m_min.setAll(zvaiNavMeshQueryMediator::largeValue());
    m_aabb.m_max.setAll(-zvaiNavMeshQueryMediator::largeValue());
}

// The mesh's box is taken as stored, with no transform applied. Boxes handed to findDependencies
// together must therefore already be in one common space.
void zvaiStreamingUtils::SectionAabbInfo::setFromMesh(const zvaiNavMesh& mesh, zvUint32 mask)
{
    m_aabb = mesh.m_aabb;
    ZV_ASSERT(0xEC184BB4, m_aabb.isValid(), "m_aabb.isValid()");
    m_mask = mask;
}

// The defaults for the UIDs, meshes and mediators are ones setupStreaming refuses, and the zero up
// vector fails the unit length assert in findEdgeOverlaps, so a caller has to set all of these.
// The cluster graphs may stay null, in which case only mesh connections are made.
zvaiStreamingUtils::FindEdgeOverlapsInput::FindEdgeOverlapsInput()
    : m_meshA(ZV_NULL), m_meshB(ZV_NULL), m_uidA(0xFFFFFFFFu), m_uidB(0xFFFFFFFFu), m_mediatorA(ZV_NULL),
      m_mediatorB(ZV_NULL), m_clusterGraphA(ZV_NULL), m_clusterGraphB(ZV_NULL), m_edgeMatchTolerance(0.01f),
      m_generationSettings(ZV_NULL)
{
    m_up.setZero();
    m_transformA.setIdentity();
    m_transformB.setIdentity();
}

// Appends to pairsOut without clearing it. Each pair holds indices into sections, and sections
// whose masks share no bit are left out even when their boxes touch.
void zvaiStreamingUtils::findDependencies(const zvArray<SectionAabbInfo>& sections, zvArray<IndexPair>& pairsOut,
                                          zvReal tolerance)
{
    ZV_TIMER_BEGIN("TtFindDepend");
    const int n = sections.getSize();
    zvArray<AabbInt> boxes;
    zvArray<zvKeyPair> pairs;
    // Refused any room, no dependency is listed: one missing would leave two sections unjoined.
    if (boxes.reserve(n + zv1AxisSweep::NUM_PADDING).isFailure())
    {
        ZV_WARN(0x5A17E02E, "Out of memory finding the sections' dependencies: none are listed.");
        ZV_TIMER_END();
        return;
    }
    // Both boxes of a pair grow, so sections up to twice the tolerance apart are found: with 0.1,
    // a box ending at 10.0 and one starting at 10.15 become 10.1 and 10.05 and overlap.
    const zvVector4f grow(tolerance, tolerance, tolerance, tolerance);
    for (int i = 0; i < n; ++i)
    {
        zvAabb box;
        box.m_min.setSub(sections[i].m_aabb.m_min, grow);
        box.m_max.setAdd(sections[i].m_aabb.m_max, grow);
        AabbInt b;
        // The section index travels in the box as its key, because sorting changes the order of
        // the boxes.
        b.set(box, zvUint32(i));
        boxes.pushBackUnchecked(b);
    }
    // Cannot run short here, since the reserve above already included the padding.
    appendPadding(boxes);
    if (zv1AxisSweep::sortAabbs(boxes.begin(), n).isFailure() ||
        zv1AxisSweep::collideAA(boxes.begin(), n, pairs).isFailure() ||
        pairsOut.reserve(pairsOut.getSize() + pairs.getSize()).isFailure())
    {
        ZV_WARN(0x5A17E02E, "Out of memory finding the sections' dependencies: none are listed.");
        ZV_TIMER_END();
        return;
    }
    for (int i = 0; i < pairs.getSize(); ++i)
    {
        const int a = int(pairs[i].m_keyA);
        const int b = int(pairs[i].m_keyB);
        // Masks 1 and 2 share no bit and drop the pair; 1 and 3 share bit 0 and keep it. Room was
        // reserved for every swept pair, so the unchecked push below holds whatever the masks let
        // through.
        if ((sections[a].m_mask & sections[b].m_mask) != 0)
        {
            IndexPair pair = {a, b};
            pairsOut.pushBackUnchecked(pair);
        }
    }
    pairs.clearAndDeallocate();
    boxes.clearAndDeallocate();
    ZV_TIMER_END();
}

namespace
{
    /// The connections a side's set for the pair (thisUid, oppositeUid) holds, dropped: a set-up that
    /// cannot make the pair's sets leaves neither side pointing into the other.
    void dropConnections(zvArray<zvaiStreamingSet>& sets, zvUint32 thisUid, zvUint32 oppositeUid)
    {
        const int i = zvaiStreamingSet::findSetIndex(sets, thisUid, oppositeUid);
        if (i >= 0)
        {
            sets[i].m_meshConnections.clear();
            sets[i].m_graphConnections.clear();
        }
    }
} // namespace

// Can be run again for the same pair: existing sets are reused and their old connections replaced.
// The sets are stored in the meshes and graphs passed in, so those are modified even though the
// input itself is const.
void zvaiStreamingUtils::setupStreaming(const FindEdgeOverlapsInput& input)
{
    if (input.m_uidA == 0xFFFFFFFFu || input.m_uidB == 0xFFFFFFFFu)
    {
        ZV_ASSERT(0x29477AB9, false, "Section UIDs must be specified before streaming setup.");
        return;
    }
    if (input.m_meshA == ZV_NULL || input.m_meshB == ZV_NULL || input.m_mediatorA == ZV_NULL ||
        input.m_mediatorB == ZV_NULL)
    {
        return;
    }
    zvaiStreamingSet* meshSetA;
    zvaiStreamingSet* meshSetB;
    zvaiStreamingSet::findConnection(input.m_meshA->m_streamingSets, input.m_meshB->m_streamingSets, input.m_uidA,
                                     input.m_uidB, meshSetA, meshSetB);
    if (meshSetA == ZV_NULL)
    {
        dropConnections(input.m_meshA->m_streamingSets, input.m_uidA, input.m_uidB);
        dropConnections(input.m_meshB->m_streamingSets, input.m_uidB, input.m_uidA);
        if (input.m_clusterGraphA && input.m_clusterGraphB)
        {
            dropConnections(input.m_clusterGraphA->m_streamingSets, input.m_uidA, input.m_uidB);
            dropConnections(input.m_clusterGraphB->m_streamingSets, input.m_uidB, input.m_uidA);
        }
        ZV_WARN(0x5A17E02F, "Out of memory matching the sections' boundary edges: no connection is made.");
        return;
    }
    // Happens when both sides use one array and both UIDs are equal, so both lookups end at the
    // same set. A set cannot be its own mirror.
    if (meshSetA == meshSetB)
    {
        return;
    }
    // A newly appended set still has UIDs 0. Without these the next lookup would miss it and
    // append another.
    meshSetA->m_thisUid = input.m_uidA;
    meshSetA->m_oppositeUid = input.m_uidB;
    meshSetB->m_thisUid = input.m_uidB;
    meshSetB->m_oppositeUid = input.m_uidA;
    // Connections from an earlier run may name faces and edges that no longer match, and
    // addConnection only appends.
    meshSetA->m_meshConnections.clear();
    meshSetB->m_meshConnections.clear();

    zvaiStreamingSet* graphSetA = ZV_NULL;
    zvaiStreamingSet* graphSetB = ZV_NULL;
    // Graph sets are made only when both sides have a cluster graph, as a link needs a node at
    // each end.
    if (input.m_clusterGraphA && input.m_clusterGraphB)
    {
        zvaiStreamingSet::findConnection(input.m_clusterGraphA->m_streamingSets, input.m_clusterGraphB->m_streamingSets,
                                         input.m_uidA, input.m_uidB, graphSetA, graphSetB);
        if (graphSetA == ZV_NULL)
        {
            // Mesh connections without their graph's would let a coarse search miss the way between the two;
            // a graph set the pair had before is left without connections into the other side.
            dropConnections(input.m_clusterGraphA->m_streamingSets, input.m_uidA, input.m_uidB);
            dropConnections(input.m_clusterGraphB->m_streamingSets, input.m_uidB, input.m_uidA);
            ZV_WARN(0x5A17E02F, "Out of memory matching the sections' boundary edges: no connection is made.");
            return;
        }
        if (graphSetA != graphSetB)
        {
            graphSetA->m_thisUid = input.m_uidA;
            graphSetA->m_oppositeUid = input.m_uidB;
            graphSetB->m_thisUid = input.m_uidB;
            graphSetB->m_oppositeUid = input.m_uidA;
            graphSetA->m_graphConnections.clear();
            graphSetB->m_graphConnections.clear();
        }
        else
        {
            graphSetA = graphSetB = ZV_NULL;
        }
    }
    findEdgeOverlaps(input, *meshSetA, *meshSetB, graphSetA, graphSetB);
}

// Collects the edges of one mesh that lie in searchBox and have no opposite edge yet, in world
// space. Entry k of faceEdgesOut belongs to the box whose key is k. Returns false when out of
// memory, having added nothing to either list.
bool zvaiStreamingUtils::collectBoundaryEdgeAabbs(const zvaiNavMeshInstance& instance,
                                                  const zvaiNavMeshQueryMediator& mediator, const zvAabb& searchBox,
                                                  zvArray<AabbInt>& boxesOut, zvArray<FaceEdgeKeys>& faceEdgesOut,
                                                  const zvVector4f& tolerance)
{
    zvArray<zvaiNavMeshUtils::FaceEdgeKeyPair> pairs;
    // A box and its keys go in together: a box without keys would name an edge past the list.
    if (zvaiNavMeshUtils::getEdgesOverlappingAabbInInstance(instance, mediator,
                                                            zvaiNavMeshQueryMediator::QueryInputBase(), searchBox,
                                                            pairs)
            .isFailure() ||
        boxesOut.reserve(boxesOut.getSize() + pairs.getSize()).isFailure() ||
        faceEdgesOut.reserve(faceEdgesOut.getSize() + pairs.getSize()).isFailure())
    {
        pairs.clearAndDeallocate();
        return false;
    }
    for (int i = 0; i < pairs.getSize(); ++i)
    {
        // The low bits of a packed key are the edge index; the mask strips the runtime id above
        // them.
        const int e = int(pairs[i].m_edgeKey & (ZVAI_MAX_NUM_EDGES - 1));
        // An edge with an opposite is already joined to another face, so it is no open boundary.
        if (instance.getEdge(e).m_oppositeEdge != ZVAI_INVALID_PACKED_KEY)
        {
            continue;
        }
        zvVector4f a, b;
        instance.getEdgePointsWorld(e, a, b);
        zvAabb box;
        box.m_min.setMin(a, b);
        box.m_max.setMax(a, b);
        box.m_min.sub(tolerance);
        box.m_max.add(tolerance);
        AabbInt boxInt;
        // The key is the index the edge's entry is about to get, so it has to be read before the
        // push below. It is the only way back from a box to its edge once the boxes are sorted.
        boxInt.set(box, zvUint32(faceEdgesOut.getSize()));
        boxesOut.pushBackUnchecked(boxInt);
        FaceEdgeKeys keys = {pairs[i].m_faceKey, pairs[i].m_edgeKey};
        faceEdgesOut.pushBackUnchecked(keys);
    }
    pairs.clearAndDeallocate();
    return true;
}

// Appends to the sets passed in and expects their UIDs to be filled in already. Called with filled
// sets, it keeps their connections and, on failure, cuts back to exactly those.
void zvaiStreamingUtils::findEdgeOverlaps(const FindEdgeOverlapsInput& input, zvaiStreamingSet& meshSetA,
                                          zvaiStreamingSet& meshSetB, zvaiStreamingSet* graphSetA,
                                          zvaiStreamingSet* graphSetB)
{
    ZV_ASSERT(0x75B9B231, isUnitUp(input.m_up), "Unnormalized \"up\" vector. Did you forget to set it?");
    if (meshSetA.m_thisUid == meshSetB.m_thisUid)
    {
        ZV_ASSERT(0x4A7A560E, false, "Can't match meshes with the same UID!");
        return;
    }
    ZV_ASSERT(0x731A5AB4, input.m_transformA.isOk() && input.m_transformB.isOk(),
              "input.m_transformA.isOk() && input.m_transformB.isOk()");
    ZV_ASSERT(0x2205B392, !graphSetA || graphSetA->m_thisUid == meshSetA.m_thisUid,
              "Mismatch between UIDs of nav mesh and corresponding coarse graph. Make sure to call "
              "zvaiNavMesh::setSectionUid before generating cluster graph.");
    ZV_ASSERT(0x2205B392, !graphSetB || graphSetB->m_thisUid == meshSetB.m_thisUid,
              "Mismatch between UIDs of nav mesh and corresponding coarse graph. Make sure to call "
              "zvaiNavMesh::setSectionUid before generating cluster graph.");

    ZV_TIMER_BEGIN_LIST("LtfindEdgeOverlaps", "StcollectAabbInt");
    const zvaiNavMeshEdgeMatchingParameters& params = input.m_edgeMatchingParams;
    // The largest of the three sets how far the search boxes reach at least: a tolerance of 0.01,
    // a step height of 0.5 and a separation of 0.1 give t = 0.5.
    const zvReal t = zvMax2(input.m_edgeMatchTolerance, zvMax2(params.m_maxStepHeight, params.m_maxSeparation));
    zvAabb worldA, worldB;
    worldBox(*input.m_meshA, input.m_transformA, t, worldA);
    worldBox(*input.m_meshB, input.m_transformB, t, worldB);

    // Temporary instances put the meshes in the world through the input's transforms. Their
    // runtime id is 0, so a packed key equals the plain index; the casts from key to int in both
    // passes rely on this, and the asserts in the first one check it.
    zvaiNavMeshInstance instanceA, instanceB;
    instanceA.tempInit(input.m_meshA);
    instanceB.tempInit(input.m_meshB);
    instanceA.getReferenceFrame().m_transform = input.m_transformA;
    instanceB.getReferenceFrame().m_transform = input.m_transformB;

    // Refused any room on the way, the sets go back to the connections they had: a half-made set would join
    // some of the meeting edges and leave the others apart, or list a connection on one side only.
    const int numMeshA = meshSetA.m_meshConnections.getSize();
    const int numMeshB = meshSetB.m_meshConnections.getSize();
    const int numGraphA = graphSetA ? graphSetA->m_graphConnections.getSize() : 0;
    const int numGraphB = graphSetB ? graphSetB->m_graphConnections.getSize() : 0;
    auto refused = [&]()
    {
        meshSetA.m_meshConnections.setSize(numMeshA);
        meshSetB.m_meshConnections.setSize(numMeshB);
        if (graphSetA && graphSetB)
        {
            graphSetA->m_graphConnections.setSize(numGraphA);
            graphSetB->m_graphConnections.setSize(numGraphB);
        }
        ZV_WARN(0x5A17E02F, "Out of memory matching the sections' boundary edges: no connection is made.");
    };

    const zvReal tol = input.m_edgeMatchTolerance;
    const zvVector4f tolerance(tol, tol, tol, tol);
    zvArray<AabbInt> boxesA, boxesB;
    zvArray<FaceEdgeKeys> edgesA, edgesB;
    // Each mesh is searched with the other one's box, so only edges near the neighbour are
    // collected. The second search is skipped when the first fails.
    const bool collected = collectBoundaryEdgeAabbs(instanceA, *input.m_mediatorA, worldB, boxesA, edgesA, tolerance) &&
                           collectBoundaryEdgeAabbs(instanceB, *input.m_mediatorB, worldA, boxesB, edgesB, tolerance);
    // Counted before the padding goes in, as the sort and the sweep must see only real boxes.
    const int numA = boxesA.getSize();
    const int numB = boxesB.getSize();
    const bool padded = collected && appendPadding(boxesA) && appendPadding(boxesB);

    ZV_TIMER_SPLIT_LIST("Stsort");
    const bool sorted = padded && zv1AxisSweep::sortAabbs(boxesA.begin(), numA).isSuccess() &&
                        zv1AxisSweep::sortAabbs(boxesB.begin(), numB).isSuccess();
    zvArray<zvKeyPair> pairs;
    if (!sorted || zv1AxisSweep::collideAB(boxesA.begin(), numA, boxesB.begin(), numB, pairs).isFailure())
    {
        refused();
        ZV_TIMER_END_LIST();
        return;
    }

    ZV_TIMER_SPLIT_LIST("Stquick match");
    // Used as sets of edge keys; the stored 1 has no meaning. An edge matched in this pass takes
    // no further part in either pass.
    zvPointerMap<zvUint32, zvUint32> matchedA, matchedB;
    // The squared minimum length for the quick match: a tolerance of 0.01 gives 0.0004, a length
    // of 0.02. On a shorter edge both ends can lie within the tolerance of one and the same point,
    // so the end points no longer tell its direction.
    const zvReal q = (2.0f * tol) * (2.0f * tol);
    for (int i = 0; i < pairs.getSize(); ++i)
    {
        const FaceEdgeKeys& a = edgesA[int(pairs[i].m_keyA)];
        const FaceEdgeKeys& b = edgesB[int(pairs[i].m_keyB)];
        ZV_ASSERT(0x63F75EBC, zvaiGetRuntimeIdFromPacked(a.m_edgeKey) == 0,
                  "zvaiGetRuntimeIdFromPacked(faceEdgeA[ pair.m_keyA ].m_edgeKey) == 0");
        ZV_ASSERT(0x63F75EBC, zvaiGetRuntimeIdFromPacked(b.m_edgeKey) == 0,
                  "zvaiGetRuntimeIdFromPacked(faceEdgeB[ pair.m_keyB ].m_edgeKey) == 0");
        if (matchedA.hasKey(a.m_edgeKey) || matchedB.hasKey(b.m_edgeKey))
        {
            continue;
        }
        zvVector4f a0, a1, b0, b1;
        instanceA.getEdgePointsWorld(int(a.m_edgeKey), a0, a1);
        instanceB.getEdgePointsWorld(int(b.m_edgeKey), b0, b1);
        // Start is compared with end because two faces that meet run along their common edge in
        // opposite directions. Edges that run the same way are left to the second pass.
        if (a0.distanceToSquared(a1).getReal() >= q && b0.distanceToSquared(b1).getReal() >= q && within(a0, b1, tol) &&
            within(a1, b0, tol))
        {
            zvResult insertedA = ZV_SUCCESS, insertedB = ZV_SUCCESS;
            matchedA.tryInsert(a.m_edgeKey, 1, insertedA);
            matchedB.tryInsert(b.m_edgeKey, 1, insertedB);
            // The inserts and the connection count as one step: if any of them fails, everything
            // this call added is withdrawn.
            if (insertedA.isFailure() || insertedB.isFailure() ||
                !addConnection(*input.m_meshA, int(a.m_faceKey), int(a.m_edgeKey), input.m_clusterGraphA, meshSetA,
                               graphSetA, *input.m_meshB, int(b.m_faceKey), int(b.m_edgeKey), input.m_clusterGraphB,
                               meshSetB, graphSetB))
            {
                refused();
                ZV_TIMER_END_LIST();
                return;
            }
        }
    }

    ZV_TIMER_SPLIT_LIST("Stmatch");
    zvArray<zvaiNavMeshEdgePair> candidates;
    // Handles the pairs whose end points did not coincide, such as edges that overlap only in
    // part. Without the hook the loop does not run and the quick matches are the whole result.
    for (int i = 0; i < pairs.getSize() && zvaiNavMeshEdgeMatchingHooks::s_matchEdgePair; ++i)
    {
        const FaceEdgeKeys& a = edgesA[int(pairs[i].m_keyA)];
        const FaceEdgeKeys& b = edgesB[int(pairs[i].m_keyB)];
        if (matchedA.hasKey(a.m_edgeKey) || matchedB.hasKey(b.m_edgeKey))
        {
            continue;
        }
        const zvaiNavMeshEdgeMatchingParameters* pairParams = &params;
        // With generation settings the parameters are chosen for each pair from the data of its
        // two edges; otherwise the input's own parameters serve for all pairs.
        if (input.m_generationSettings != ZV_NULL)
        {
            // No points: only material entries can apply here.
            const zvArray<zvVector4f> noPoints;
            pairParams = &input.m_generationSettings->getEdgeMatchingParameters(
                noPoints, instanceA.getEdgeDataValue(int(a.m_edgeKey)), instanceB.getEdgeDataValue(int(b.m_edgeKey)));
        }
        zvaiNavMeshEdgePair candidate;
        // A result of -1 is the one that keeps the pair as a candidate; any other drops it.
        if (zvaiNavMeshEdgeMatchingHooks::s_matchEdgePair(*pairParams, input.m_up, instanceA, instanceB,
                                                          int(a.m_edgeKey), int(b.m_edgeKey), int(a.m_faceKey),
                                                          int(b.m_faceKey), candidate) == -1)
        {
            // Sides A and B get different runtime ids, 0 and 1, so that edge 7 of one mesh and
            // edge 7 of the other have different keys while the candidates are resolved together.
            candidate.m_edgeAKey = zvaiGetPackedKey(0, int(a.m_edgeKey));
            candidate.m_faceAKey = zvaiGetPackedKey(0, int(a.m_faceKey));
            candidate.m_edgeBKey = zvaiGetPackedKey(1, int(b.m_edgeKey));
            candidate.m_faceBKey = zvaiGetPackedKey(1, int(b.m_faceKey));
            if (candidates.reserve(candidates.getSize() + 1).isFailure())
            {
                refused();
                ZV_TIMER_END_LIST();
                return;
            }
            candidates.pushBackUnchecked(candidate);
        }
    }
    ZV_TIMER_END_LIST();

    if (candidates.getSize() > 0 && zvaiNavMeshEdgeMatchingHooks::s_resolveEdgeMatches)
    {
        // An edge can appear in several candidates. They are put in order of distance before the
        // hook resolves them, and only those still marked valid afterwards become connections.
        zvaiNavMeshEdgePair::sortByDistance(candidates);
        zvaiNavMeshEdgeMatchingHooks::s_resolveEdgeMatches(candidates);
        for (int i = 0; i < candidates.getSize(); ++i)
        {
            const zvaiNavMeshEdgePair& c = candidates[i];
            // The runtime ids served only to tell the sides apart, so the keys are reduced to
            // plain indices again before they are stored.
            if (c.m_isValid &&
                !addConnection(*input.m_meshA, int(zvaiGetIndexFromPacked(c.m_faceAKey)),
                               int(zvaiGetIndexFromPacked(c.m_edgeAKey)), input.m_clusterGraphA, meshSetA, graphSetA,
                               *input.m_meshB, int(zvaiGetIndexFromPacked(c.m_faceBKey)),
                               int(zvaiGetIndexFromPacked(c.m_edgeBKey)), input.m_clusterGraphB, meshSetB, graphSetB))
            {
                refused();
                // Leaves only the loop, so the lists below are still freed; the timers were closed
                // before it.
                break;
            }
        }
    }
    candidates.clearAndDeallocate();
    pairs.clearAndDeallocate();
    boxesA.clearAndDeallocate();
    boxesB.clearAndDeallocate();
    edgesA.clearAndDeallocate();
    edgesB.clearAndDeallocate();
}

// Adds one matched edge pair to both mesh sets and, where both faces have a usable cluster node,
// to both graph sets. Returns false only when out of memory. The mesh connection may already be in
// by then, so the caller has to cut the sets back, as findEdgeOverlaps does.
bool zvaiStreamingUtils::addConnection(const zvaiNavMesh& meshA, int faceA, int edgeA,
                                       const zvaiDirectedGraphExplicitCost* graphA, zvaiStreamingSet& meshSetA,
                                       zvaiStreamingSet* graphSetA, const zvaiNavMesh& meshB, int faceB, int edgeB,
                                       const zvaiDirectedGraphExplicitCost* graphB, zvaiStreamingSet& meshSetB,
                                       zvaiStreamingSet* graphSetB)
{
    const zvaiStreamingSet::NavMeshConnection ab = {faceA, edgeA, faceB, edgeB};
    const zvaiStreamingSet::NavMeshConnection ba = {faceB, edgeB, faceA, edgeA};
    // Room is secured on both sides before either is written, so the two mirrored entries go in
    // together or not at all.
    if (meshSetA.m_meshConnections.reserve(meshSetA.m_meshConnections.getSize() + 1).isFailure() ||
        meshSetB.m_meshConnections.reserve(meshSetB.m_meshConnections.getSize() + 1).isFailure())
    {
        return false;
    }
    meshSetA.m_meshConnections.pushBackUnchecked(ab);
    meshSetB.m_meshConnections.pushBackUnchecked(ba);
    if (graphA == ZV_NULL || graphB == ZV_NULL)
    {
        return true;
    }
    ZV_ASSERT(0x2819BB09, graphSetA && graphSetB, "graphSetA && graphSetB");
    if (graphSetA == ZV_NULL || graphSetB == ZV_NULL)
    {
        return true;
    }
    const int nodeA = meshA.getFace(faceA).m_clusterIndex;
    const int nodeB = meshB.getFace(faceB).m_clusterIndex;
    // A face without a cluster, or with an index past the graph's nodes, keeps its mesh connection
    // and gets no graph link. That is not a failure.
    if (nodeA == -1 || nodeB == -1 || nodeA >= graphA->m_positions.getSize() || nodeB >= graphB->m_positions.getSize())
    {
        return true;
    }
    // Several edge pairs often join the same two clusters, but one link is enough. If three pairs
    // lead from node 3 to node 8, the first adds (3, 8) to A and (8, 3) to B, and the other two
    // stop here.
    const bool alreadyAdded = graphSetA->containsGraphConnection(nodeA, nodeB);
    ZV_ASSERT(0x36F088E9, alreadyAdded == graphSetB->containsGraphConnection(nodeB, nodeA),
              "alreadyAdded == graphSetB->containsGraphConnection( nodeIdxB, nodeIdxA )");
    if (alreadyAdded)
    {
        return true;
    }
    if (graphSetA->m_graphConnections.reserve(graphSetA->m_graphConnections.getSize() + 1).isFailure() ||
        graphSetB->m_graphConnections.reserve(graphSetB->m_graphConnections.getSize() + 1).isFailure())
    {
        return false;
    }
    zvaiStreamingSet::GraphConnection connection;
    connection.m_edgeData = 0;
    connection.m_padding = 0;
    // The cost is the distance between the two node positions, rounded to half precision. It is
    // computed once and pushed to both sides, so the way back costs exactly the same.
    connection.m_edgeCost.setRealRounded(distance(graphA->m_positions[nodeA], graphB->m_positions[nodeB]));
    connection.m_nodeIndex = nodeA;
    connection.m_oppositeNodeIndex = nodeB;
    graphSetA->m_graphConnections.pushBackUnchecked(connection);
    connection.m_nodeIndex = nodeB;
    connection.m_oppositeNodeIndex = nodeA;
    graphSetB->m_graphConnections.pushBackUnchecked(connection);
    return true;
}
