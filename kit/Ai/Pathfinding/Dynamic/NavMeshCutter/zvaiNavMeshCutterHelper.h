#pragma once

// Instance edits the cutting stages share: turning an uncut face into one
// identical piece, relinking an uncut edge to the single cut edge across it,
// merging edge fragments of a piece and measuring how far two edges are from
// coinciding.

#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutter.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Common/Base/Container/PointerMap/zvMap.h>

class zvaiNavMeshCutterHelper
{
public:
    /// Original edge key -> zvArray<zvUint32>* of new face keys (owned by the map's user).
    typedef zvaiNavMeshCutter::EdgeToNewFacesMap EdgeToNewFacesMap;

    /// The instance of the key's section, null (reported for the invalid key) when none is loaded.
    static zvaiNavMeshInstance* getInstance(const zvaiStreamingCollection& collection, zvaiPackedKey key);
    /// The edge's opposite keys with the section bits of the instance when they are local.
    static zvaiPackedKey getGlobalOppositeEdgeKey(const zvaiNavMeshInstance& instance, const zvaiNavMesh::Edge& edge);
    static zvaiPackedKey getGlobalOppositeFaceKey(const zvaiNavMeshInstance& instance, const zvaiNavMesh::Edge& edge);

    /// Gives an instance without flag bytes (all faces 0) one zero byte per face, so flags can be written.
    /// False when the heap refused the flags.
    static bool ensureFaceFlags(zvaiNavMeshInstance& instance);

    /// |P(A.a) - P(B.b)| + |P(A.b) - P(B.a)| with P dropping the component along up (world space).
    static zvReal getEdgePairDistance(const zvaiNavMeshInstance& instanceA, const zvaiNavMeshInstance& instanceB,
                                      const zvVector4f& up, int edgeA, int edgeB);
    /// Links the kept edge to the only pair and the pair's edge to what the cut edge linked to.
    static zvaiNavMesh::Edge* connectEdgeToSingleCutPair(zvaiStreamingCollection& collection,
                                                         zvaiNavMeshCutter::SavedConnectivity& connectivity,
                                                         zvaiPackedKey keptEdgeKey, zvaiPackedKey cutEdgeKey,
                                                         const zvArray<zvaiNavMeshCutter::FaceEdgePair>& cutPairs);
    /// Replaces an uncut face by one identical piece whose edges have no opposite; the face's other
    /// linked original edges are entered into edgeMap for the caller to fix up.
    static void cutFaceAsSinglePiece(zvaiStreamingCollection& collection, zvaiPackedKey faceKey,
                                     zvaiPackedKey processedEdgeKey, zvaiNavMeshCutter::SavedConnectivity& connectivity,
                                     zvArray<zvInt32>& magic, EdgeToNewFacesMap& edgeMap);
    /// Merges runs of unlinked piece edges lying on the original edge into single edges.
    static void mergeEdgeFragments(zvaiStreamingCollection& collection, const zvaiNavMesh::Face& originalFace,
                                   zvaiPackedKey originalEdgeKey, int cutFaceIndex);
    /// Drops the edge's link (null: nothing).
    static void clearOpposite(zvaiNavMesh::Edge* edge)
    {
        if (edge)
        {
            edge->m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
            edge->m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
        }
    }
    /// Drops the links of the pairs' edges (owned edges, never instanced).
    static void clearOpposites(zvaiStreamingCollection& collection,
                               const zvArray<zvaiNavMeshCutter::FaceEdgePair>& pairs)
    {
        for (int i = 0; i < pairs.getSize(); ++i)
        {
            clearOpposite(collection.getWritableEdgeByKey(pairs[i].m_edgeKey, false));
        }
    }
    /// Gives every vertex past the global clearance cache (when there is one) the not-yet-computed value.
    /// False when the heap refused the room.
    static bool growGlobalClearanceCache(zvaiNavMeshInstance& instance);
    /// Frees the arrays an edge map holds and empties it.
    static void clearEdgeMap(EdgeToNewFacesMap& edgeMap);

    /// Appends keyAt(0) .. keyAt(n - 1) not queued yet, each once; the queue's room must be reserved.
    /// Membership is a set, or a walk over the queue once the heap refuses the set.
    template <typename KeyAt> static void queueAgain(zvArray<zvUint32>& queue, int n, KeyAt keyAt)
    {
        zvSetUint32 queued;
        // A refused reserve shows as a refused insert below.
        queued.reserve(queue.getSize() + n);
        bool useSet = true;
        for (int i = 0; i < queue.getSize() && useSet; ++i)
        {
            useSet = queued.insert(queue[i]) || queued.contains(queue[i]);
        }
        for (int i = 0; i < n; ++i)
        {
            const zvUint32 key = keyAt(i);
            bool fresh = useSet && queued.insert(key);
            if (!fresh && useSet && !queued.contains(key))
            {
                useSet = false;
            }
            if (!useSet)
            {
                fresh = queue.indexOf(key) < 0;
            }
            if (fresh)
            {
                queue.pushBack(key);
            }
        }
        queued.clearAndDeallocate();
    }
};
