/*
 * Links pairs of nav mesh faces with user edges, and takes those links away again. Adding first
 * counts the new edges each face needs, then moves each face's user edges into one contiguous run
 * with room for them, and last writes both edges of each pair with keys naming one another. Faces
 * and edges are addressed by packed keys, section index in the high bits and local index in the
 * low ones, so one map can serve several sections. Forms taking a single instance wrap it in a
 * temporary collection and run the same path. Removal cuts the partners' links before a face
 * forgets its run, so that no partner goes on naming a dropped edge.
 */
#include <Ai/Pathfinding/NavMesh/UserEdge/zvaiUserEdgeUtils.h>

#include <Ai/Pathfinding/Graph/zvaiGraphUtils.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Container/PointerMultiMap/zvMultiMap.h>
#include <Common/Base/Monitor/zvMonitorStream.h>

#include <cmath>

namespace
{
    typedef zvaiUserEdgeUtils::UserEdgePair UserEdgePair;
    typedef zvaiNavMesh::Edge Edge;
    typedef zvaiNavMesh::Face Face;

    // Keeps the local index of a packed key and drops the section. Edges whose opposite lies in
    // the same section store only this part, while external ones store the whole key.
    constexpr zvUint32 INDEX_MASK = ZVAI_MAX_NUM_EDGES - 1;
    // Compared with squared lengths in writePairEdges, so a segment has to be longer than about
    // 0.00035 to pass.
    constexpr zvReal SEGMENT_EPS = 1.1920929e-07f;

    // Answers null for an index out of range, including the -1 that stands for a section not
    // loaded, so callers need only one null test.
    zvaiNavMeshInstance* instanceAt(const zvaiStreamingCollection& collection, int section)
    {
        return section >= 0 && section < collection.getNumInstanceInfos() ? collection.getInstanceAt(section) : ZV_NULL;
    }

    /// The two sections of a pair, -1 each when not loaded; false (after a report for a bad face)
    /// when the pair is to be skipped.
    bool resolvePair(const zvaiStreamingCollection& collection, const UserEdgePair& pair, int& secA, int& secB)
    {
        secA = collection.findSectionIdByUid(pair.m_instanceUidA);
        secB = collection.findSectionIdByUid(pair.m_instanceUidB);
        const zvaiNavMeshInstance* a = instanceAt(collection, secA);
        const zvaiNavMeshInstance* b = instanceAt(collection, secB);
        // An unloaded section is no error: the pair is dropped without a report. The asserts below
        // are reached only when both instances exist.
        if (a == ZV_NULL || b == ZV_NULL)
        {
            return false;
        }
        // A negative face passes the upper-bound test, and either would be written outside the
        // instance's faces.
        const bool faceAOk = pair.m_faceA >= 0 && pair.m_faceA < a->getNumFaces();
        const bool faceBOk = pair.m_faceB >= 0 && pair.m_faceB < b->getNumFaces();
        ZV_ASSERT(0x4712B838, faceAOk, "pair.m_faceA < collection->getInstanceAt(secIdxA)->getNumFaces()");
        ZV_ASSERT(0x4712B839, faceBOk, "pair.m_faceB < collection->getInstanceAt(secIdxB)->getNumFaces()");
        // The layers are only checked by this assert; the result depends on the two faces alone.
        ZV_ASSERT(0x506355B2, a->m_layer == b->m_layer, "User edges must be between instances in the same layer");
        return faceAOk && faceBOk;
    }

    zvUint32 faceKeyOf(int section, int face)
    {
        return zvaiGetPackedKey(section, face);
    }

    /// Copies edge src (owned, instanced or original) with its data into owned slot dst.
    void copyEdgeToOwned(zvaiNavMeshInstance& instance, int dst, int src)
    {
        // Edge indices count the original edges first and the owned ones after them, while the
        // owned arrays start at 0. With 100 original edges, dst 130 is owned slot 30, and with a
        // striding of 2 its data goes to entries 60 and 61.
        const int numOriginalEdges = instance.getNumOriginalEdges();
        if (src >= numOriginalEdges)
        {
            instance.copyOwnedEdge(dst - numOriginalEdges, src - numOriginalEdges);
            return;
        }
        // An original or instanced edge has no owned slot to copy from, so its edge, cut info and
        // data are gathered in a context and then stored one by one.
        zvaiNavMeshInstance::AddEdgeContext context;
        instance.copyEdgeWithCutInfo(src, context);
        const int o = dst - numOriginalEdges;
        instance.m_ownedEdges[o] = context.m_edge;
        instance.m_cuttingInfo[o] = context.m_cutInfo;
        for (int k = 0; k < instance.getEdgeDataStriding(); ++k)
        {
            instance.m_ownedEdgeData[o * instance.getEdgeDataStriding() + k] = context.m_data[k];
        }
    }

    /// Points the partner of moved user edge `moved` (now at index i of section s, face key f) at
    /// its new place.
    void relinkPartner(zvaiStreamingCollection& collection, zvaiNavMeshInstance& instance, const Edge& moved, int s,
                       int i, zvUint32 f)
    {
        // Only an external edge carries a section in its opposite keys. For an internal one the
        // partner is in the same instance, whose runtime id must therefore equal its index in the
        // collection.
        const int partnerSection =
            moved.isExternal() ? int(zvaiGetRuntimeIdFromPacked(moved.m_oppositeFace)) : instance.getRuntimeId();
        zvaiNavMeshInstance* partner = instanceAt(collection, partnerSection);
        const int pf = moved.getOppositeFaceIndex();
        const int pe = moved.getOppositeEdgeIndex();
        // A partner that is not loaded, out of range or on a hidden face is left as it is.
        if (partner == ZV_NULL || pf >= partner->getNumFaces() || pe >= partner->getNumEdges() ||
            (partner->getFaceFlags(pf) & zvaiNavMesh::FACE_HIDDEN) != 0)
        {
            return;
        }
        Edge* opp = partner->getWritableEdge(pe);
        if (opp == ZV_NULL)
        {
            return;
        }
        ZV_ASSERT(0x433DB115, opp->isUserEdge(), "oppositeEdge.isUserEdge()");
        ZV_ASSERT(0x2C11A360, moved.isExternal() == opp->isExternal(),
                  "edge.isExternal() == oppositeEdge.isExternal()");
        // The link is written in the form the moved edge uses: full keys between sections, bare
        // indices within one. For an edge moved to index 60 of section 2, an external partner gets
        // the key of (2, 60) and an internal one just 60.
        opp->m_oppositeEdge = moved.isExternal() ? zvaiGetPackedKey(s, i) : zvUint32(i);
        opp->m_oppositeFace = moved.isExternal() ? f : (f & INDEX_MASK);
    }

    // Uses x, y and z only; the fourth component plays no part.
    zvReal distance(const zvVector4f& a, const zvVector4f& b)
    {
        const zvReal dx = a.getComponent<0>() - b.getComponent<0>();
        const zvReal dy = a.getComponent<1>() - b.getComponent<1>();
        const zvReal dz = a.getComponent<2>() - b.getComponent<2>();
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    }

    // Midpoint of a segment, with the fourth component set to 0. It serves the default cost in
    // writePairEdges.
    zvVector4f centre(const zvVector4f& a, const zvVector4f& b)
    {
        return zvVector4f((a.getComponent<0>() + b.getComponent<0>()) * 0.5f,
                          (a.getComponent<1>() + b.getComponent<1>()) * 0.5f,
                          (a.getComponent<2>() + b.getComponent<2>()) * 0.5f, 0.0f);
    }

    /// Writes the two user edges of one pair into their reserved slots.
    void writePairEdges(zvaiStreamingCollection& collection, const UserEdgePair& pair, int secA, int secB, int eA,
                        int eB)
    {
        // Both references may name the same instance, when the pair stays within one section.
        zvaiNavMeshInstance& ia = *collection.getInstanceAt(secA);
        zvaiNavMeshInstance& ib = *collection.getInstanceAt(secB);
        zvVector4f p[4];
        // Points 0 and 1 are the segment on face A, points 2 and 3 the one on face B.
        for (int k = 0; k < 4; ++k)
        {
            pair.getPoint(k, p[k]);
        }
        const zvReal da = distance(p[0], p[1]);
        const zvReal db = distance(p[2], p[3]);
        ZV_ASSERT(0x336BA44A, da * da > SEGMENT_EPS, "A[0].distanceToSquared( A[1] ) > zvSimdReal_Eps");
        ZV_ASSERT(0x336BA44B, db * db > SEGMENT_EPS, "B[0].distanceToSquared( B[1] ) > zvSimdReal_Eps");
        const int vA = ia.getNumVertices();
        const bool hasA = ia.appendOwnedVertices(p, 2).isSuccess();
        // Has to be read after A's vertices are appended. If both sides share an instance with 10
        // vertices, A gets 10 and 11 and B gets 12 and 13; read earlier, both sides would claim
        // 10.
        const int vB = ib.getNumVertices();
        const bool hasB = ib.appendOwnedVertices(p + 2, 2).isSuccess();

        zvReal cAB = pair.m_costAtoB.getReal();
        zvReal cBA = pair.m_costBtoA.getReal();
        // A negative cost asks for the default, the distance between the two segments' midpoints.
        // Each direction is decided by itself: costs of -1 and 5 with midpoints 3 apart give 3 and
        // 5.
        if (cAB < 0.0f || cBA < 0.0f)
        {
            const zvReal d = distance(centre(p[2], p[3]), centre(p[0], p[1]));
            cAB = cAB < 0.0f ? d : cAB;
            cBA = cBA < 0.0f ? d : cBA;
        }
        // Decides how the opposite links are stored below, and must agree with
        // EDGE_EXTERNAL_OPPOSITE, because relinkPartner and the removal code read the links
        // according to that flag.
        const bool external = pair.m_instanceUidA != pair.m_instanceUidB;
        const zvUint32 faceKeyA = faceKeyOf(secA, pair.m_faceA);
        const zvUint32 faceKeyB = faceKeyOf(secB, pair.m_faceB);
        const zvUint32 edgeKeyA = zvaiGetPackedKey(secA, eA);
        const zvUint32 edgeKeyB = zvaiGetPackedKey(secB, eB);

        // What one edge of the pair needs. The opposite keys are those of the other side, while
        // the cost and the permission are those of leaving this side.
        struct Side
        {
            zvaiNavMeshInstance* m_instance;
            int m_edge;
            int m_vertex;
            bool m_hasVertices;
            zvUint32 m_oppEdge;
            zvUint32 m_oppFace;
            zvReal m_cost;
            zvInt32 m_data;
            bool m_allowed;
        } sides[2] = {
            {&ia, eA, vA, hasA, edgeKeyB, faceKeyB, cAB, pair.m_userDataA,
             (pair.m_direction & zvaiUserEdgeUtils::USER_EDGE_A_TO_B) != 0},
            {&ib, eB, vB, hasB, edgeKeyA, faceKeyA, cBA, pair.m_userDataB,
             (pair.m_direction & zvaiUserEdgeUtils::USER_EDGE_B_TO_A) != 0},
        };
        for (const Side& side : sides)
        {
            Edge* edge = side.m_instance->getWritableEdge(side.m_edge);
            // Without room for its own vertices the edge degenerates onto vertex 0.
            edge->m_a = side.m_hasVertices ? side.m_vertex : 0;
            edge->m_b = side.m_hasVertices ? side.m_vertex + 1 : 0;
            edge->m_oppositeEdge = external ? side.m_oppEdge : (side.m_oppEdge & INDEX_MASK);
            edge->m_oppositeFace = external ? side.m_oppFace : (side.m_oppFace & INDEX_MASK);
            edge->m_flags = zvaiNavMesh::EDGE_USER;
            edge->m_paddingByte = 0;
            edge->m_userEdgeCost.setRealRounded(side.m_cost);
            // A forbidden direction still gets its edge, linked but blocked, so a one-way pair
            // takes a slot on both faces just as a two-way pair does.
            if (!side.m_allowed)
            {
                edge->m_flags |= zvaiNavMesh::EDGE_BLOCKED;
            }
            if (external)
            {
                edge->m_flags |= zvaiNavMesh::EDGE_EXTERNAL_OPPOSITE;
            }
            side.m_instance->setEdgeDataValue(side.m_edge, side.m_data);
            // Cut info is indexed by owned slot, so the edge must lie beyond the original edges;
            // growUserRun sees to that by handing out owned slots only. Writing it here also
            // replaces whatever a reused slot held before.
            const int o = side.m_edge - side.m_instance->getNumOriginalEdges();
            side.m_instance->m_cuttingInfo[o] = zvaiNavMeshInstance::NOT_CUT_EDGE;
        }
    }

    typedef zvMap<zvUint32, zvUint32> KeyMap;
    // Runs vacated during one addUserEdgePairs call: the key is the run's length, the value the
    // packed key of its first edge. It is a multimap because several free runs can have the same
    // length.
    typedef zvMultiMap<zvUint32, zvUint32, zvMultiMapIntegralOperations> RunMap;

    /// Gives face key f room for c more user edges; answers the index of the first new slot, or -1
    /// when out of memory.
    int growUserRun(zvaiStreamingCollection& collection, zvUint32 f, int c, RunMap& freeRuns)
    {
        // A face's user edges must be contiguous, so growing means moving the whole run. Say 2
        // edges start at 40 and 3 are added: 5 slots are taken, perhaps at 60, the old edges go to
        // 60 and 61, the face records start 60 and count 5, and 62 is returned as the first slot
        // to fill.
        const int s = int(zvaiGetRuntimeIdFromPacked(f));
        const int faceIndex = int(zvaiGetIndexFromPacked(f));
        zvaiNavMeshInstance& instance = *collection.getInstanceAt(s);
        Face* face = instance.getWritableFace(faceIndex);
        if (face == ZV_NULL)
        {
            return -1;
        }
        if ((instance.getFaceFlags(faceIndex) & zvaiNavMesh::FACE_HIDDEN) != 0)
        {
            ZV_WARN(0x599723C8, "Trying to add a user edge to a hidden face.");
        }
        const int n = zvMax2(int(face->m_numUserEdges), 0);
        const int oldStart = face->m_startUserEdgeIndex;
        int start = -1;
        const zvUint32 blockSize = zvUint32(n + c);
        // Only a run of exactly the needed length in the same section will do; nothing is split or
        // joined. Runs of other sections can match the length, hence the test of the runtime id.
        for (RunMap::Iterator it = freeRuns.findKey(blockSize); freeRuns.isValid(it);
             it = freeRuns.findNextIndex(it, blockSize))
        {
            const zvUint32 edgeKey = freeRuns.getValue(it);
            if (int(zvaiGetRuntimeIdFromPacked(edgeKey)) == s)
            {
                start = int(zvaiGetIndexFromPacked(edgeKey));
                freeRuns.remove(it);
                ZV_ASSERT(0x2856F3B4, freeRuns.countKeyValue(blockSize, edgeKey) == 0,
                          "freeList.findNumEntries(blockSize, edgeKey) == 0");
                break;
            }
        }
        if (start < 0)
        {
            // No vacated run fits, so the instance's owned edges grow. If that fails, the face
            // still has its old run and count, as nothing has been moved yet.
            start = instance.expandOwnedEdgesBy(n + c);
            if (start < 0)
            {
                return -1;
            }
        }
        if (n > 0)
        {
            // Original edges cannot be offered for reuse, since the writers address slots relative
            // to the first owned edge.
            const bool oldOwned = oldStart >= instance.getNumOriginalEdges();
            if (oldOwned)
            {
                freeRuns.insert(zvUint32(n), zvaiGetPackedKey(s, oldStart));
            }
            // Each edge is relinked before the next is copied, which keeps pairs within one run
            // correct. Let 40 and 41 be partners moving to 60 and 61: after the first copy, 41 is
            // told its partner is 60; it is then copied to 61 with that link, and 60 is told 61.
            for (int k = 0; k < n; ++k)
            {
                copyEdgeToOwned(instance, start + k, oldStart + k);
                const Edge moved = instance.getEdge(start + k);
                if (moved.hasOpposite())
                {
                    ZV_ASSERT(0x5D5CB89A, moved.isUserEdge(), "newEdge.isUserEdge()");
                    relinkPartner(collection, instance, moved, s, start + k, f);
                }
                // Marks the vacated owned slot as dead. If another face takes the run over later
                // in the same call, the slot's data is written anew.
                if (oldOwned)
                {
                    zvaiNavMesh::EdgeData* data = instance.getWritableEdgeData(oldStart + k, false);
                    if (data)
                    {
                        *data = zvaiNavMeshInstance::DEAD_EDGE;
                    }
                }
            }
        }
        // Fetched again instead of reusing the earlier pointer, because the instance has been
        // grown and written to since. The face switches to the new run only now, after all old
        // edges are in place.
        face = instance.getWritableFace(faceIndex);
        face->m_numUserEdges = zvInt16(n + c);
        face->m_startUserEdgeIndex = start;
        // The moved edges fill the first n slots, so the new ones start right behind them. The
        // caller must fill all c of them, as the face's count already includes them.
        return start + n;
    }
} // namespace

// Faces start at -1, which resolvePair refuses, so a pair has to be filled in before it can have
// any effect.
zvaiUserEdgeUtils::UserEdgePair::UserEdgePair()
    : m_x(0.0f, 0.0f, 0.0f, 0.0f), m_y(0.0f, 0.0f, 0.0f, 0.0f), m_z(0.0f, 0.0f, 0.0f, 0.0f),
      m_instanceUidA(0xFFFFFFFFu), m_instanceUidB(0xFFFFFFFFu), m_faceA(-1), m_faceB(-1), m_userDataA(0),
      m_userDataB(0), m_direction(USER_EDGE_BIDIRECTIONAL)
{
    m_costAtoB.setBits(zvInt16(0xBF80));
    m_costBtoA.setBits(zvInt16(0xBF80));
}

// The four points are stored by component: m_x holds the x of all four, m_y the y and m_z the z.
// Point k is thus component k of each vector, with k from 0 to 3.
void zvaiUserEdgeUtils::UserEdgePair::getPoint(int k, zvVector4f& out) const
{
    out = zvVector4f(m_x.getComponent(k), m_y.getComponent(k), m_z.getComponent(k), 0.0f);
}

// The fourth component of p is not kept; getPoint gives 0 for it.
void zvaiUserEdgeUtils::UserEdgePair::setPoint(int k, const zvVector4f& p)
{
    m_x.setComponent(k, p.getComponent<0>());
    m_y.setComponent(k, p.getComponent<1>());
    m_z.setComponent(k, p.getComponent<2>());
}

// Works in passes so that each face's run is moved once, however many pairs use it. Three pairs on
// one face make one call of growUserRun with c = 3. It also means that slots stay put while edges
// are being written, so the keys the two sides store for each other remain valid.
void zvaiUserEdgeUtils::addUserEdgePairs(zvaiStreamingCollection& collection, const zvArrayBase<UserEdgePair>& pairs,
                                         const UpdateParameters& params)
{
    if (pairs.isEmpty())
    {
        return;
    }
    ZV_TIMER_BEGIN("TtaddUserEdgePairs");
    // One flag per section, set when a usable pair ends there; it selects the clearance caches to
    // reset at the end.
    zvArray<zvUint8> touched;
    // One entry per pair, in the order of pairs, so the writing pass can skip what resolvePair
    // refused without reporting it again.
    zvArray<zvUint8> usable;
    // Room for both arrays is secured before anything in the collection changes, so a failure here
    // leaves it as it was.
    if (touched.reserveExactly(collection.getNumInstanceInfos() + 1).isFailure() ||
        usable.reserveExactly(pairs.getSize()).isFailure())
    {
        ZV_TIMER_END();
        return;
    }
    for (int i = 0; i < collection.getNumInstanceInfos(); ++i)
    {
        touched.pushBackUnchecked(0);
    }
    KeyMap newCount;
    for (int i = 0; i < pairs.getSize(); ++i)
    {
        int secA, secB;
        const bool ok = resolvePair(collection, pairs[i], secA, secB);
        usable.pushBackUnchecked(ok ? 1 : 0);
        if (!ok)
        {
            continue;
        }
        touched[secA] = touched[secB] = 1;
        const zvUint32 fa = faceKeyOf(secA, pairs[i].m_faceA);
        const zvUint32 fb = faceKeyOf(secB, pairs[i].m_faceB);
        newCount.insert(fa, newCount.getWithDefault(fa, 0) + 1);
        // Reads the count again after the insert for side A. A pair with both ends on the same
        // face therefore counts 2, one slot for each edge.
        newCount.insert(fb, newCount.getWithDefault(fb, 0) + 1);
    }

    // Maps a face key to the next unfilled slot of its run. A face that growUserRun could not
    // serve gets no entry.
    KeyMap nextSlot;
    RunMap freeRuns;
    for (KeyMap::Iterator it = newCount.getIterator(); newCount.isValid(it); it = newCount.getNext(it))
    {
        const zvUint32 f = newCount.getKey(it);
        const int slot = growUserRun(collection, f, int(newCount.getValue(it)), freeRuns);
        if (slot >= 0)
        {
            nextSlot.insert(f, zvUint32(slot));
        }
    }

    for (int i = 0; i < pairs.getSize(); ++i)
    {
        if (!usable[i])
        {
            continue;
        }
        const UserEdgePair& pair = pairs[i];
        const int secA = collection.findSectionIdByUid(pair.m_instanceUidA);
        const int secB = collection.findSectionIdByUid(pair.m_instanceUidB);
        const zvUint32 fa = faceKeyOf(secA, pair.m_faceA);
        const zvUint32 fb = faceKeyOf(secB, pair.m_faceB);
        // The default value shows that this face got no room; the pair is then passed over.
        const zvUint32 ea = nextSlot.getWithDefault(fa, 0xFFFFFFFFu);
        ZV_ASSERT(0x7C2E3C43, ea != 0xFFFFFFFFu, "edgeIdxA != zvaiNavMesh::INVALID_EDGE_INDEX");
        if (ea == 0xFFFFFFFFu)
        {
            continue;
        }
        // Must be stored before side B is looked up. When both ends are on the same face with next
        // slot 62, A takes 62 and B then finds 63; in the other order both would take 62.
        nextSlot.insert(fa, ea + 1);
        const zvUint32 eb = nextSlot.getWithDefault(fb, 0xFFFFFFFFu);
        ZV_ASSERT(0x7C2E3C43, eb != 0xFFFFFFFFu, "edgeIdxB != zvaiNavMesh::INVALID_EDGE_INDEX");
        if (eb == 0xFFFFFFFFu)
        {
            continue;
        }
        nextSlot.insert(fb, eb + 1);
        writePairEdges(collection, pair, secA, secB, int(ea), int(eb));
        // The cluster graphs learn of each direction a user edge opens.
        if (params.m_updateClusterGraphs && (pair.m_direction & USER_EDGE_A_TO_B))
        {
            zvaiGraphUtils::addUserEdgeToClusterGraph(fa, zvaiGetPackedKey(secA, int(ea)), collection);
        }
        if (params.m_updateClusterGraphs && (pair.m_direction & USER_EDGE_B_TO_A))
        {
            zvaiGraphUtils::addUserEdgeToClusterGraph(fb, zvaiGetPackedKey(secB, int(eb)), collection);
        }
    }

    for (KeyMap::Iterator it = nextSlot.getIterator(); nextSlot.isValid(it); it = nextSlot.getNext(it))
    {
        const zvUint32 f = nextSlot.getKey(it);
        const zvaiNavMeshInstance* instance = collection.getInstanceAt(int(zvaiGetRuntimeIdFromPacked(f)));
        const Face& face = instance->getFace(int(zvaiGetIndexFromPacked(f)));
        // Once its slots are handed out, a face's next slot is the end of its run: start 60 with 5
        // edges must have come to 65.
        ZV_ASSERT(0x11CA6D1F, face.m_numUserEdges + face.m_startUserEdgeIndex == int(nextSlot.getValue(it)),
                  "face.m_numUserEdges + face.m_startUserEdgeIndex == edgeStart");
    }
    if (params.m_compactClusterGraphs)
    {
        // Goes through all sections, not just the touched ones, and passes over those without a
        // cluster graph.
        for (int s = 0; s < collection.getNumInstanceInfos(); ++s)
        {
            if (zvaiDirectedGraphInstance* graph = collection.m_instances[s].m_clusterGraphInstance)
            {
                zvaiGraphUtils::compactClusterGraph(*graph);
            }
        }
    }
    // Done last, when the new edges are in place, and only for sections in which a usable pair
    // ends.
    if (params.m_clearanceResetMode == RESET_CLEARANCE_CACHE)
    {
        for (int s = 0; s < touched.getSize(); ++s)
        {
            if (touched[s])
            {
                collection.getInstanceAt(s)->setupGlobalClearanceCache();
            }
        }
    }
    ZV_TIMER_END();
}

void zvaiUserEdgeUtils::addUserEdgePair(zvaiStreamingCollection& collection, const UserEdgePair& pair,
                                        const UpdateParameters& params)
{
    // A single pair goes through the batch path as an array of one. If there is no room even for
    // that, nothing is added.
    zvArray<UserEdgePair> one;
    if (one.reserveExactly(1).isSuccess())
    {
        one.pushBackUnchecked(pair);
        addUserEdgePairs(collection, one, params);
    }
}

namespace
{
    /// A collection of the instance alone at runtime id 0, for the instance forms.
    struct TemporaryCollection
    {
        explicit TemporaryCollection(zvaiNavMeshInstance& instance) : m_instance(instance)
        {
            // The instance may already belong to another collection under a different id, so its
            // own id is kept for the destructor to put back.
            m_savedRuntimeId = instance.getRuntimeId();
            m_collection.m_isTemporary = true;
            zvaiStreamingCollection::InstanceInfo info;
            info.m_instancePtr = &instance;
            m_ok = m_collection.m_instances.reserve(1).isSuccess();
            if (m_ok)
            {
                m_collection.m_instances.pushBackUnchecked(info);
                // The id has to match the instance's position in m_instances: keys built for
                // section 0 must lead back to it, and relinkPartner finds internal partners
                // through getRuntimeId.
                instance.setRuntimeId(0);
            }
        }
        // Takes the instance out of the temporary collection and gives it back its former runtime
        // id. Keys made with section 0 are meaningful only while this object lives.
        ~TemporaryCollection()
        {
            m_collection.m_instances.clear();
            m_instance.setRuntimeId(m_savedRuntimeId);
        }

        zvaiNavMeshInstance& m_instance;
        zvaiStreamingCollection m_collection;
        int m_savedRuntimeId;
        // False when the collection had no room for its one entry; callers must test it before
        // using m_collection.
        bool m_ok;
    };

    UserEdgePair pairFromPoints(zvUint32 uidA, zvUint32 uidB, int faceA, int faceB, const zvVector4f& a0,
                                const zvVector4f& a1, const zvVector4f& b0, const zvVector4f& b1, bool allowAtoB,
                                bool allowBtoA, zvReal costAtoB, zvReal costBtoA)
    {
        UserEdgePair pair;
        pair.setPoint(0, a0);
        pair.setPoint(1, a1);
        pair.setPoint(2, b0);
        pair.setPoint(3, b1);
        pair.m_instanceUidA = uidA;
        pair.m_instanceUidB = uidB;
        pair.m_faceA = faceA;
        pair.m_faceB = faceB;
        // Bit 1 allows A to B and bit 2 allows B to A, so both give 3. With neither, the value is
        // 0 and writePairEdges blocks both edges.
        pair.m_direction = zvUint8((allowAtoB ? 1 : 0) + (allowBtoA ? 2 : 0));
        // A negative cost may be passed on purpose: writePairEdges replaces it with the distance
        // between the segments.
        pair.m_costAtoB.setRealRounded(costAtoB);
        pair.m_costBtoA.setRealRounded(costBtoA);
        return pair;
    }
} // namespace

// Both uids of the pair must be those of this instance, the only section in the temporary
// collection; resolvePair drops a pair naming any other.
void zvaiUserEdgeUtils::addUserEdgePairToInstance(zvaiNavMeshInstance& instance, const UserEdgePair& pair,
                                                  const UpdateParameters& params)
{
    TemporaryCollection temp(instance);
    if (temp.m_ok)
    {
        addUserEdgePair(temp.m_collection, pair, params);
    }
}

void zvaiUserEdgeUtils::addUserEdgePairFromPoints(zvaiStreamingCollection& collection, zvaiPackedKey faceKeyA,
                                                  zvaiPackedKey faceKeyB, const zvVector4f& a0, const zvVector4f& a1,
                                                  const zvVector4f& b0, const zvVector4f& b1, bool allowAtoB,
                                                  bool allowBtoA, zvReal costAtoB, zvReal costBtoA)
{
    // The keys hold runtime section indices, whereas a pair names its sections by uid, so the
    // instances are looked up for their uids. The face indices are checked later, in resolvePair.
    const zvaiNavMeshInstance* a = instanceAt(collection, int(zvaiGetRuntimeIdFromPacked(faceKeyA)));
    const zvaiNavMeshInstance* b = instanceAt(collection, int(zvaiGetRuntimeIdFromPacked(faceKeyB)));
    if (a == ZV_NULL || b == ZV_NULL)
    {
        return;
    }
    const UserEdgePair pair =
        pairFromPoints(a->getSectionUid(), b->getSectionUid(), int(zvaiGetIndexFromPacked(faceKeyA)),
                       int(zvaiGetIndexFromPacked(faceKeyB)), a0, a1, b0, b1, allowAtoB, allowBtoA, costAtoB, costBtoA);
    addUserEdgePair(collection, pair, UpdateParameters());
}

void zvaiUserEdgeUtils::addUserEdgePairFromPointsToInstance(zvaiNavMeshInstance& instance, int faceA, int faceB,
                                                            const zvVector4f& a0, const zvVector4f& a1,
                                                            const zvVector4f& b0, const zvVector4f& b1, bool allowAtoB,
                                                            bool allowBtoA, zvReal costAtoB, zvReal costBtoA)
{
    ZV_ASSERT(0x3A1B5C20, faceA < int(ZVAI_MAX_NUM_FACES), "faceIndexA < ZVAI_MAX_NUM_FACES");
    ZV_ASSERT(0x3A1B5C21, faceB < int(ZVAI_MAX_NUM_FACES), "faceIndexB < ZVAI_MAX_NUM_FACES");
    // Both sides get the same uid, so the edges come out as internal ones with bare indices as
    // links.
    const UserEdgePair pair = pairFromPoints(instance.getSectionUid(), instance.getSectionUid(), faceA, faceB, a0, a1,
                                             b0, b1, allowAtoB, allowBtoA, costAtoB, costBtoA);
    addUserEdgePairToInstance(instance, pair, UpdateParameters());
}

namespace
{
    // Adds a section once, in the order of first appearance. The list is searched linearly, and a
    // null list means the caller does not want it.
    void insertSection(zvArray<int>* sections, int s)
    {
        if (sections == ZV_NULL)
        {
            return;
        }
        for (int i = 0; i < sections->getSize(); ++i)
        {
            if ((*sections)[i] == s)
            {
                return;
            }
        }
        sections->pushBack(s);
    }
} // namespace

// Empties one face's run and returns how many user edges it had. Partner edges keep their slots on
// their own faces but lose their opposite, so they lead nowhere. The vacated slots are not
// reclaimed here.
int zvaiUserEdgeUtils::removeUserEdgesFromFace(zvaiStreamingCollection& collection, zvaiPackedKey faceKey,
                                               zvArray<int>* sectionsOut, const RemoveParameters& params)
{
    ZV_ASSERT(0x78FD114F, faceKey != ZVAI_INVALID_PACKED_KEY, "faceKey != ZVAI_INVALID_PACKED_KEY");
    const int s = int(zvaiGetRuntimeIdFromPacked(faceKey));
    zvaiNavMeshInstance* instance = faceKey == ZVAI_INVALID_PACKED_KEY ? ZV_NULL : instanceAt(collection, s);
    const int f = int(zvaiGetIndexFromPacked(faceKey));
    if (instance == ZV_NULL || f >= instance->getNumFaces())
    {
        return 0;
    }
    // Reported before the count is looked at, so the face's section is listed even if it has no
    // user edges.
    insertSection(sectionsOut, s);
    const int n = instance->getFace(f).m_numUserEdges;
    if (n <= 0)
    {
        return n;
    }
    Face* face = instance->getWritableFace(f, false);
    if (face == ZV_NULL)
    {
        return 0;
    }
    const int start = face->m_startUserEdgeIndex;
    for (int k = 0; k < n && start + k < instance->getNumEdges(); ++k)
    {
        const Edge& edge = instance->getEdge(start + k);
        ZV_ASSERT(0x78FD1150, edge.isUserEdge(), "edge.isUserEdge()");
        if (params.m_updateClusterGraphs)
        {
            zvaiGraphUtils::removeUserEdgeFromClusterGraph(faceKey, zvaiGetPackedKey(s, start + k), collection);
        }
        if (!edge.hasOpposite())
        {
            continue;
        }
        // For an external edge the opposite key names the partner's section; an internal partner
        // is in section s itself.
        const int ps = edge.isExternal() ? int(zvaiGetRuntimeIdFromPacked(edge.m_oppositeEdge)) : s;
        if (params.m_updateClusterGraphs)
        {
            // The partner's direction, while it still names this edge.
            const zvUint32 base = zvUint32(ps) << ZVAI_NUM_BITS_FOR_INDEX;
            // The graph call takes full keys, so bare indices of an internal edge get their
            // section put in front: opposite edge 17 in section 3 becomes 3 shifted by
            // ZVAI_NUM_BITS_FOR_INDEX, combined with 17.
            const zvaiPackedKey partnerFace = edge.isExternal() ? edge.m_oppositeFace : (base | edge.m_oppositeFace);
            const zvaiPackedKey partnerEdge = edge.isExternal() ? edge.m_oppositeEdge : (base | edge.m_oppositeEdge);
            zvaiGraphUtils::removeUserEdgeFromClusterGraph(partnerFace, partnerEdge, collection);
        }
        insertSection(sectionsOut, ps);
        zvaiNavMeshInstance* partner = instanceAt(collection, ps);
        ZV_ASSERT(0x14F48FEF, partner != ZV_NULL, "oppInstance");
        const int pe = edge.getOppositeEdgeIndex();
        Edge* opp = partner && pe < partner->getNumEdges() ? partner->getWritableEdge(pe, false) : ZV_NULL;
        ZV_ASSERT(0x78004989, opp && opp->isUserEdge(), "oppEdge && oppEdge->isUserEdge()");
        if (opp)
        {
            // If the partner is on this same face, the loop reaches it later, finds no opposite
            // and goes on to the next edge.
            opp->m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
            opp->m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
        }
    }
    // Cleared only after the loop, which needs the run to find the partners.
    face = instance->getWritableFace(f, false);
    face->m_startUserEdgeIndex = -1;
    face->m_numUserEdges = 0;
    return n;
}

int zvaiUserEdgeUtils::removeUserEdgesFromFaces(zvaiStreamingCollection& collection,
                                                const zvArrayBase<zvaiPackedKey>& faceKeys, zvArray<int>* sectionsOut,
                                                const RemoveParameters& params)
{
    ZV_TIMER_BEGIN("TtremoveUserEdgesFromFaces");
    int sum = 0;
    for (int i = 0; i < faceKeys.getSize(); ++i)
    {
        // A face key given twice does no harm to the sum: the second call finds no user edges left
        // and adds 0.
        sum += removeUserEdgesFromFace(collection, faceKeys[i], sectionsOut, params);
    }
    ZV_TIMER_END();
    return sum;
}

void zvaiUserEdgeUtils::removeUserEdges(zvaiNavMeshInstance& instance, zvaiStreamingCollection* collection)
{
    ZV_TIMER_BEGIN("TtremoveUserEdges");
    int cleared = 0;
    for (int f = 0; f < instance.getNumFaces(); ++f)
    {
        // Faces without user edges are passed over before getWritableFace is called for them.
        if (instance.getFace(f).m_numUserEdges <= 0)
        {
            continue;
        }
        Face* face = instance.getWritableFace(f, false);
        if (face && collection)
        {
            // A partner in another section would keep a key of an edge the compaction below
            // drops or renumbers: it becomes a plain dead end instead.
            for (int k = 0; k < face->m_numUserEdges; ++k)
            {
                const int e = face->m_startUserEdgeIndex + k;
                // Taken by value, with an empty edge standing in for an index out of range; the
                // next test skips that case.
                const Edge edge = e >= 0 && e < instance.getNumEdges() ? instance.getEdge(e) : Edge();
                // Internal partners need no cutting, because this loop clears the user edges of
                // every face whose writable form it gets.
                if (e < 0 || e >= instance.getNumEdges() || !edge.hasOpposite() || !edge.isExternal())
                {
                    continue;
                }
                zvaiNavMeshInstance* partner =
                    instanceAt(*collection, int(zvaiGetRuntimeIdFromPacked(edge.m_oppositeEdge)));
                const int pe = edge.getOppositeEdgeIndex();
                Edge* opp = partner && partner != &instance && pe < partner->getNumEdges()
                                ? partner->getWritableEdge(pe, false)
                                : ZV_NULL;
                // The link is cut only if the slot really holds a user edge, so another kind of
                // edge at that index keeps its opposite.
                if (opp && opp->isUserEdge())
                {
                    opp->m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
                    opp->m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
                }
            }
        }
        if (face)
        {
            cleared += face->m_numUserEdges;
            face->m_startUserEdgeIndex = -1;
            face->m_numUserEdges = 0;
        }
    }
    // Compaction renumbers edges, so it waits until the faces have let go of their runs, and is
    // left out when nothing was cleared. The list of faces to remove is empty: only the unused
    // edges are to go.
    if (cleared > 0)
    {
        zvArray<int> none;
        zvaiNavMeshUtils::removeOwnedFaces(instance, collection, none, false);
    }
    ZV_TIMER_END();
}
