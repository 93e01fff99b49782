/*
 * Links the boundary edges of a generated mesh to those of neighbouring faces, one pass per call
 * of connectEdges. A pass collects matching pairs, by shared vertices in pass 0 and by nearness in
 * later ones, then sorts them and splits edges so that each pair has a piece of its own on both
 * sides. Only then are the opposite links written and the abandoned edges removed. The splits
 * point at the edge keys inside the pairs, and splitFaceEdges rewrites those keys, so the pair
 * array must not be reordered or reallocated between gathering the splits and linking.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>

#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationProgressCallback.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationTimers.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Algorithm/Collide/1AxisSweep/zv1AxisSweep.h>
#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/Math/zvMath.h>
#include <Common/Base/System/Error/zvError.h>

namespace
{
    typedef zvaiNavMeshGenerationUtils Utils;
    typedef zvaiNavMeshEdgePair EdgePair;
    typedef zvaiNavMesh::Edge Edge;
    typedef zvaiNavMesh::AddEdgeContext EdgeContext;

    const int STEP_CONNECT_EDGES = 7;

    /// What every candidate pair of one gatherer shares.
    struct CandidateTest
    {
        const zvaiNavMeshGenerationSettings& m_settings;
        const zvaiNavMesh& m_mesh;
        const zvaiEdgeGeometryRaycaster* m_raycaster;
        zvArray<EdgePair>& m_pairsOut;
        zvaiConnectEdgesTimers& m_timers;
        zvaiNavMeshGenerationProgressCallback* m_callback;
        zvaiNavMeshGenerationProgressCallbackContext* m_context;

        // Progress needs both the callback and its context, whereas run reports rejected pairs
        // with the callback alone.
        bool reportsProgress() const { return m_callback != ZV_NULL && m_context != ZV_NULL; }

        void progress(int current, int total) const
        {
            if (reportsProgress())
            {
                m_callback->stepProgress(STEP_CONNECT_EDGES, current, total, m_context);
            }
        }

        const zvaiNavMeshEdgeMatchingParameters& params(const zvVector4f& p0, const zvVector4f& p1,
                                                        const zvVector4f& p2, const zvVector4f& p3, int faceA,
                                                        int faceB) const
        {
            // The settings are asked anew for each pair, with its four end points and the data
            // values of both faces, so the limits may differ from one pair to the next.
            zvVector4f buffer[4] = {p0, p1, p2, p3};
            const zvArray<zvVector4f> points(buffer, 4, 4);
            return m_settings.getEdgeMatchingParameters(points, m_mesh.getFaceDataValue(faceA),
                                                        m_mesh.getFaceDataValue(faceB));
        }

        /// Runs the edge-pair test on edge A of face A against edge B of face B; a match is appended.
        zvResult run(int edgeA, int faceA, int edgeB, int faceB) const
        {
            zvaiTimedScope timed(m_timers.m_timer_calcConnectivity);
            zvVector4f a0, a1, b0, b1;
            m_mesh.getEdgePoints(edgeA, a0, a1);
            m_mesh.getEdgePoints(edgeB, b0, b1);
            const zvaiNavMeshEdgeMatchingParameters& p = params(a0, a1, b0, b1, faceA, faceB);
            zvVector4f height;
            height.setAll(m_settings.m_characterHeight);
            EdgePair pair;
            int code;
            // Climbing mode passes a zero vector where planar matching gets m_up. The rest of the
            // input is the same for both, and both answer with a code that is either MATCH or the
            // reason for the rejection.
            if (m_settings.m_wallClimbingSettings.m_enableWallClimbing)
            {
                zvVector4f zero;
                zero.setZero();
                code = Utils::matchClimbingEdgePair(p, zero, height, m_mesh, m_mesh, m_raycaster, edgeA, edgeB, faceA,
                                                    faceB, pair);
            }
            else
            {
                code = Utils::matchPlanarEdgePair(p, m_settings.m_up, height, m_mesh, m_mesh, m_raycaster, edgeA, edgeB,
                                                  faceA, faceB, pair);
            }
            if (code == Utils::MATCH)
            {
                // Growing the array explicitly turns lack of memory into ZV_FAILURE instead of a
                // lost match. A rejected pair is no failure: its code goes to the callback and the
                // search continues.
                if (m_pairsOut.reserve(m_pairsOut.getSize() + 1) != ZV_SUCCESS)
                {
                    return ZV_FAILURE;
                }
                m_pairsOut.pushBack(pair);
            }
            else if (m_callback)
            {
                m_callback->edgePairRejected(0, faceA, edgeA, faceB, edgeB, code);
            }
            return ZV_SUCCESS;
        }
    };

    // A boundary edge together with its face, so that after sorting by vertex pair the edge can be
    // tested without searching for its owner.
    struct ExactRecord
    {
        int m_edge;
        int m_face;
        /// The larger vertex index in the low half, the smaller in the high half.
        zvUint64 m_vertexKey;
    };

} // namespace

// Sizes the box arrays of findConnectable, which fills them with the same forEachBoundaryEdge
// traversal, so the count and the fill agree.
int zvaiNavMeshGenerationUtils::countBoundaryEdges(const zvaiNavMesh& mesh)
{
    int n = 0;
    forEachBoundaryEdge(mesh, [&n](int, int) { ++n; });
    return n;
}

// Sorting by vertex pair puts edges between the same two vertices next to each other, so one walk
// over the runs of equal keys finds the candidates. Only indices are compared: edges that lie on
// top of each other but use different vertices are not found here.
zvResult zvaiNavMeshGenerationUtils::findExact(const zvaiNavMeshGenerationSettings& settings, const zvaiNavMesh& mesh,
                                               const zvaiEdgeGeometryRaycaster* raycaster, zvArray<EdgePair>& pairsOut,
                                               zvaiConnectEdgesTimers& timers,
                                               zvaiNavMeshGenerationProgressCallback* callback,
                                               zvaiNavMeshGenerationProgressCallbackContext* context)
{
    pairsOut.clear();
    const CandidateTest test{settings, mesh, raycaster, pairsOut, timers, callback, context};
    zvArray<ExactRecord> records;
    {
        zvaiTimedScope setup(timers.m_timer_setup);
        // Counting first allows one exact allocation; the second loop uses the same test and so
        // never outgrows it.
        int n = 0;
        for (int f = 0; f < mesh.getNumFaces(); ++f)
        {
            const zvaiNavMesh::Face& face = mesh.getFace(f);
            for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
            {
                n += mesh.getEdge(e).hasOpposite() ? 0 : 1;
            }
        }
        if (records.reserveExactly(n) != ZV_SUCCESS)
        {
            return ZV_FAILURE;
        }
        for (int f = 0; f < mesh.getNumFaces(); ++f)
        {
            const zvaiNavMesh::Face& face = mesh.getFace(f);
            for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
            {
                const Edge& edge = mesh.getEdge(e);
                if (!edge.hasOpposite())
                {
                    // Ordering the two indices drops the edge's direction: an edge from 9 to 4 and
                    // its neighbour's from 4 to 9 both get 4 in the high half and 9 in the low
                    // half.
                    const zvUint32 lo = zvUint32(zvMin2(edge.m_a, edge.m_b));
                    const zvUint32 hi = zvUint32(zvMax2(edge.m_a, edge.m_b));
                    records.pushBack({e, f, (zvUint64(lo) << 32) | hi});
                }
            }
        }
        zvAlgorithm::sort(records.begin(), records.getSize(),
                          [](const ExactRecord& x, const ExactRecord& y) { return x.m_vertexKey < y.m_vertexKey; });
    }
    // The total spans all passes, not just this one: with 100 boundary edges and 2 iterations it
    // is 300, of which this pass reports at most 99.
    const int total = records.getSize() * (settings.m_edgeConnectionIterations + 1);
    for (int start = 0; start < records.getSize();)
    {
        int end = start + 1;
        while (end < records.getSize() && records[end].m_vertexKey == records[start].m_vertexKey)
        {
            ++end;
        }
        // Three or more edges on one vertex pair are left to the later passes.
        if (end - start == 2)
        {
            const ExactRecord& a = records[start];
            const ExactRecord& b = records[start + 1];
            if (test.run(a.m_edge, a.m_face, b.m_edge, b.m_face) != ZV_SUCCESS)
            {
                return ZV_FAILURE;
            }
        }
        test.progress(end - 1, total);
        start = end;
    }
    return ZV_SUCCESS;
}

// Gives every boundary edge a box enlarged by the matching distance, sorts the boxes along x and
// runs the full edge test only on pairs whose boxes overlap. An edge may match several others
// here, which is why connectEdges resolves the pairs afterwards.
zvResult zvaiNavMeshGenerationUtils::findConnectable(
    const zvaiNavMeshGenerationSettings& settings, const zvaiNavMesh& mesh, const zvaiEdgeGeometryRaycaster* raycaster,
    zvArray<EdgePair>& pairsOut, int pass, zvaiConnectEdgesTimers& timers,
    zvaiNavMeshGenerationProgressCallback* callback, zvaiNavMeshGenerationProgressCallbackContext* context)
{
    typedef zv1AxisSweep::AabbInt AabbInt;
    pairsOut.clear();
    const CandidateTest test{settings, mesh, raycaster, pairsOut, timers, callback, context};
    const int n = countBoundaryEdges(mesh);
    zvArray<AabbInt> boxes;
    zvArray<AabbInt> sorted;
    zvArray<zvRadixSort::SortData32> keys;
    const int padded = n + zv1AxisSweep::NUM_PADDING;
    {
        zvaiTimedScope setup(timers.m_timer_setup);
        if (boxes.reserveExactly(padded) != ZV_SUCCESS || sorted.reserveExactly(padded) != ZV_SUCCESS ||
            keys.reserveExactly(padded) != ZV_SUCCESS)
        {
            return ZV_FAILURE;
        }
        // Search boxes reach the step height along up and the separation across it.
        int upLane = 0;
        // Picks the coordinate axis closest to up, ignoring its sign: an up of (0, 0.6, -0.8)
        // gives lane 2. On a tie the later axis wins.
        for (int a = 1; a < 3; ++a)
        {
            if (zvMath::fabs(settings.m_up.getComponent(a)) >= zvMath::fabs(settings.m_up.getComponent(upLane)))
            {
                upLane = a;
            }
        }
        const bool climbing = settings.m_wallClimbingSettings.m_enableWallClimbing;
        boxes.setSize(n);
        int k = 0;
        forEachBoundaryEdge(
            mesh,
            [&](int e, int f)
            {
                zvVector4f a, b;
                mesh.getEdgePoints(e, a, b);
                // No partner is known yet, so the edge is paired with itself to obtain its limits.
                const zvaiNavMeshEdgeMatchingParameters& p = test.params(a, b, a, b, f, f);
                zvVector4f half;
                // Each box grows by half the limit, so two boxes together span all of it: with a
                // separation of 0.4 each grows by 0.2, and edges 0.4 apart just touch. When
                // climbing, a step can point in any direction, so the larger limit applies to all
                // three axes.
                half.setAll(0.5f * (climbing ? zvMax2(p.m_maxStepHeight, p.m_maxSeparation) : p.m_maxSeparation));
                if (!climbing)
                {
                    half.setComponent(upLane, 0.5f * p.m_maxStepHeight);
                }
                zvAabb box;
                box.setEmpty();
                box.includePoint(a);
                box.includePoint(b);
                box.m_min.sub(half);
                box.m_max.add(half);
                // The edge index travels as the box key and the face index in the unused fourth
                // lane of m_max. Both survive the sort that way, and the sweep below can tell the
                // owners apart without looking them up.
                boxes[k].set(box, zvUint32(e));
                boxes[k].m_max[3] = zvUint32(f);
                ++k;
            });
        boxes.setSize(padded);
        // These end markers stop the sweep's inner loop, which has no check of j against n.
        for (int i = n; i < padded; ++i)
        {
            boxes[i].setEndMarker();
        }
        sorted.setSize(padded);
        keys.setSize(padded);
        zv1AxisSweep::sortAabbsUsingBuffers(boxes.begin(), n, keys, sorted);
    }
    const int total = n * (settings.m_edgeConnectionIterations + 1);
    for (int i = 0; i < n; ++i)
    {
        const AabbInt& bi = boxes[i];
        // Boxes are sorted by their lower x, so once one starts beyond the end of box i all later
        // ones do too. Starting at i + 1 meets each pair once.
        for (int j = i + 1; boxes[j].m_min[0] <= bi.m_max[0]; ++j)
        {
            const AabbInt& bj = boxes[j];
            // Edges of the same face are never paired. Overlap in x is already known from the loop
            // condition, leaving y and z to check.
            if (bi.m_max[3] != bj.m_max[3] && bj.m_min[1] <= bi.m_max[1] && bi.m_min[1] <= bj.m_max[1] &&
                bj.m_min[2] <= bi.m_max[2] && bi.m_min[2] <= bj.m_max[2])
            {
                if (test.run(int(bi.m_key), int(bi.m_max[3]), int(bj.m_key), int(bj.m_max[3])) != ZV_SUCCESS)
                {
                    return ZV_FAILURE;
                }
            }
        }
        // Continues the scale over all passes: with 100 boundary edges, pass 1 reports 101 to 200.
        test.progress((i + 1) + pass * n, total);
    }
    return ZV_SUCCESS;
}

// Hands out the block of exactly this many edges that was given back last, or -1 when there is
// none. Larger blocks are not cut up, so no remainder has to be tracked.
int zvaiNavMeshGenerationUtils::FreeEdgeBlocks::take(int size)
{
    if (m_startsBySize.getSize() < size + 1 || m_startsBySize[size].isEmpty())
    {
        return -1;
    }
    zvArray<int>& starts = m_startsBySize[size];
    const int start = starts.back();
    starts.popBack();
    return start;
}

zvResult zvaiNavMeshGenerationUtils::FreeEdgeBlocks::giveBack(int start, int size)
{
    // Lists are indexed directly by block size: giving back a block of 5 to an empty object
    // creates the lists 0 to 5.
    if (m_startsBySize.getSize() < size + 1)
    {
        if (m_startsBySize.reserve(size + 1) != ZV_SUCCESS)
        {
            return ZV_FAILURE;
        }
        m_startsBySize.setSize(size + 1);
    }
    zvArray<int>& starts = m_startsBySize[size];
    if (starts.reserve(starts.getSize() + 1) != ZV_SUCCESS)
    {
        return ZV_FAILURE;
    }
    starts.pushBack(start);
    return ZV_SUCCESS;
}

namespace
{
    /// Inserts a copy of context i at i; ZV_FAILURE when the array cannot grow.
    zvResult duplicateContext(zvArray<EdgeContext>& contexts, int i)
    {
        if (contexts.reserve(contexts.getSize() + 1) != ZV_SUCCESS)
        {
            return ZV_FAILURE;
        }
        // Copied to a local first, because the insertion moves the very element it would otherwise
        // read from.
        const EdgeContext copy = contexts[i];
        contexts.insertAt(i, copy);
        return ZV_SUCCESS;
    }

    // A duplicated piece also inherits the opposite link; clearing it keeps two pieces from naming
    // the same neighbour.
    void clearOpposite(EdgeContext& c)
    {
        c.m_edge.m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
        c.m_edge.m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
    }

    /// Appends the point at t along the edge from a to b; its index, or -1.
    int appendPointOnEdge(zvaiNavMesh& mesh, const Edge& edge, zvReal t)
    {
        zvVector4f p;
        p.setInterpolate(mesh.getVertex(edge.m_a), mesh.getVertex(edge.m_b), zvSimdReal::fromFloat(t));
        const int index = mesh.getNumVertices();
        return mesh.appendVertices(&p, 1) == ZV_SUCCESS ? index : -1;
    }
} // namespace

// Rebuilds one face's edge list so that each of its splits becomes an edge of its own, and writes
// that edge's index into the pair. The face's splits must be adjacent, ordered by edge and, within
// an edge, by start: both the running offset and lastCut depend on it. The first loop over the
// splits only counts, the second does the cutting.
zvResult zvaiNavMeshGenerationUtils::splitFaceEdges(zvaiNavMesh& mesh, zvUint32 faceKey, SharedEdgeSplit* firstSplit,
                                                    FreeEdgeBlocks& freeBlocks, int& consumedOut)
{
    const int f = int(zvaiGetIndexFromPacked(faceKey));
    ZV_ASSERT(0x2D5E0B31, f >= 0 && f < mesh.getNumFaces(), "faceIdx >= 0 && faceIdx < mesh.getNumFaces()");
    // A copy, since the old start and count are still needed after the face has been pointed at
    // its new block.
    const zvaiNavMesh::Face face = mesh.getFace(f);
    const int numEdges = face.m_numEdges;
    int numSplits = 0;
    while (firstSplit[numSplits].m_faceKey == faceKey)
    {
        ++numSplits;
    }
    // Set before any return, so that connectEdges moves on to the next face even when this one is
    // skipped or needs no cut.
    consumedOut = numSplits;

    zvArray<zvReal> lastCut;
    if (lastCut.reserveExactly(numEdges) != ZV_SUCCESS)
    {
        return ZV_FAILURE;
    }
    lastCut.setSize(numEdges);
    // How many edges the face gains; a split that starts where the previous one ended reuses its vertex.
    int gained = 0;
    for (int e = 0; e < numEdges; ++e)
    {
        lastCut[e] = 0.0f;
    }
    for (int i = 0; i < numSplits; ++i)
    {
        SharedEdgeSplit& s = firstSplit[i];
        // lastCut holds where the previous split on this edge ended, or 0. A start at most a hair
        // beyond it is snapped back, which avoids a sliver edge and makes the test below exact.
        if (s.m_tStart - lastCut[s.m_edgeIdx] < 1e-6f)
        {
            s.m_tStart = lastCut[s.m_edgeIdx];
        }
        // Splits of 0.25 to 0.5 and 0.5 to 1 on one edge gain two edges: the first adds a cut at
        // each end, the second none. That leaves three pieces: 0 to 0.25, 0.25 to 0.5 and 0.5 to
        // 1.
        gained += (s.m_tStart > lastCut[s.m_edgeIdx] ? 1 : 0) + (s.m_tEnd < 1.0f ? 1 : 0);
        lastCut[s.m_edgeIdx] = s.m_tEnd;
    }
    if (numEdges + gained > 0x7FFF)
    {
        // The face's 16-bit edge count cannot hold the pieces: its pairs stay unlinked.
        ZV_WARN(0x2D5E0B32, "A face would need more than 32767 edges to connect to its neighbours; it is left "
                            "unconnected along those edges.");
        // Success is still returned, so the other faces get connected; connectEdges passes over
        // pairs with an invalid key.
        for (int i = 0; i < numSplits; ++i)
        {
            *firstSplit[i].m_sharedPairEdgeIdx = ZVAI_INVALID_PACKED_KEY;
        }
        return ZV_SUCCESS;
    }
    // Every split covers its whole edge, so the face keeps its block and the keys are plain
    // indices into it.
    if (gained == 0)
    {
        for (int i = 0; i < numSplits; ++i)
        {
            const int idx = face.m_startEdgeIndex + firstSplit[i].m_edgeIdx;
            ZV_ASSERT(0x59640C0C, idx >= 0 && idx < (int)ZVAI_MAX_NUM_EDGES,
                      "idx >= 0 && idx < (int) ZVAI_MAX_NUM_EDGES");
            *firstSplit[i].m_sharedPairEdgeIdx = zvUint32(idx);
        }
        return ZV_SUCCESS;
    }

    zvArray<EdgeContext> contexts;
    if (contexts.reserveExactly(numEdges + gained) != ZV_SUCCESS)
    {
        return ZV_FAILURE;
    }
    contexts.setSize(numEdges);
    for (int e = 0; e < numEdges; ++e)
    {
        mesh.getEdgeWithData(face.m_startEdgeIndex + e, contexts[e]);
        lastCut[e] = 0.0f;
    }
    int inserted = 0;
    for (int i = 0; i < numSplits; ++i)
    {
        SharedEdgeSplit& s = firstSplit[i];
        // Split parameters run along the whole original edge, so points are interpolated from the
        // mesh's untouched copy, not from the contexts, which already hold shortened pieces.
        const Edge unsplit = mesh.getEdge(face.m_startEdgeIndex + s.m_edgeIdx);
        // Cuts off the stretch before the split. The piece at x ends at the new vertex and the one
        // at x + 1, the shared piece, starts there; inserted then shifts all later positions by
        // one.
        if (s.m_tStart > lastCut[s.m_edgeIdx])
        {
            const int v = appendPointOnEdge(mesh, unsplit, s.m_tStart);
            const int x = s.m_edgeIdx + inserted;
            if (v < 0 || duplicateContext(contexts, x) != ZV_SUCCESS)
            {
                return ZV_FAILURE;
            }
            contexts[x].m_edge.m_b = v;
            contexts[x + 1].m_edge.m_a = v;
            clearOpposite(contexts[x + 1]);
            ++inserted;
        }
        lastCut[s.m_edgeIdx] = s.m_tEnd;
        // After the start cut and before the end cut, m_edgeIdx + inserted is the position of the
        // shared piece. The key is made relative to the face for now, because the new block's
        // start is unknown until all pieces exist: edge 2 with one edge inserted becomes 3.
        ZV_ASSERT(0x2D5E0B33, *s.m_sharedPairEdgeIdx == zvaiGetPackedKey(0, face.m_startEdgeIndex + s.m_edgeIdx),
                  "*curSplit->m_sharedPairEdgeIdx == zvaiGetPackedKey(0, face.m_startEdgeIndex + curSplit->m_edgeIdx)");
        *s.m_sharedPairEdgeIdx = zvUint32(s.m_edgeIdx + inserted);
        if (s.m_tEnd < 1.0f)
        {
            // The piece at z now ends at the new vertex and the remainder follows at z + 1, where
            // the next split of the same edge will find it.
            const int v = appendPointOnEdge(mesh, unsplit, s.m_tEnd);
            const int z = s.m_edgeIdx + inserted;
            if (v < 0 || duplicateContext(contexts, z) != ZV_SUCCESS)
            {
                return ZV_FAILURE;
            }
            contexts[z].m_edge.m_b = v;
            clearOpposite(contexts[z]);
            contexts[z + 1].m_edge.m_a = v;
            ++inserted;
        }
    }

    const int n = numEdges + inserted;
    ZV_ASSERT(0x2D5E0B34, n == zvInt16(n), "edgeContexts.getSize() == (zvInt16) edgeContexts.getSize()");
    // A face's edges must be contiguous and it has gained at least one, so its old block is too
    // small. A block that another face gave up is reused if the size fits exactly; otherwise the
    // edges go to the end of the mesh.
    int start = freeBlocks.take(n);
    if (start >= 0)
    {
        mesh.setEdgesFrom(start, contexts.begin(), n);
    }
    else
    {
        start = mesh.getNumEdges();
        if (mesh.appendEdges(contexts.begin(), n) == ZV_NULL)
        {
            return ZV_FAILURE;
        }
    }
    // Turns positions within the face into edge indices of the mesh.
    for (int i = 0; i < numSplits; ++i)
    {
        *firstSplit[i].m_sharedPairEdgeIdx += zvUint32(start);
    }
    // Edges linked in an earlier pass have moved, so their neighbours' links back have to follow
    // them to the new block.
    for (int k = 0; k < n; ++k)
    {
        const Edge& edge = mesh.getEdge(start + k);
        if (edge.hasOpposite())
        {
            Edge& opposite = mesh.getEdge(edge.getOppositeEdgeIndex());
            opposite.m_oppositeEdge = zvaiGetPackedKey(0, start + k);
            opposite.m_oppositeFace = zvaiGetPackedKey(0, f);
        }
    }
    zvaiNavMesh::Face& rebuilt = mesh.getFace(f);
    rebuilt.m_startEdgeIndex = start;
    rebuilt.m_numEdges = zvInt16(n);
    // Given back last, once the pieces have been read from it and the face no longer refers to it.
    // A later face of this pass may then take it.
    return freeBlocks.giveBack(face.m_startEdgeIndex, numEdges);
}

// A failure may come after some faces have been rebuilt, and those changes stay in the mesh.
zvResult zvaiNavMeshGenerationUtils::connectEdges(const zvaiNavMeshGenerationSettings& settings, zvaiNavMesh& mesh,
                                                  const zvaiEdgeGeometryRaycaster* raycaster, int pass,
                                                  zvaiNavMeshGenerationProgressCallback* callback,
                                                  zvaiNavMeshGenerationProgressCallbackContext* context)
{
    zvaiConnectEdgesTimers timers;
    zvArray<EdgePair> pairs;
    zvResult found;
    if (pass == 0)
    {
        zvaiTimedScope timed(timers.m_timer_findExact);
        found = findExact(settings, mesh, raycaster, pairs, timers, callback, context);
    }
    else
    {
        zvaiTimedScope timed(timers.m_timer_findConnectable);
        found = findConnectable(settings, mesh, raycaster, pairs, pass, timers, callback, context);
    }
    // Written before the result is checked, so a failed search is timed too.
    timers.writeToMonitorStream();
    if (found != ZV_SUCCESS)
    {
        return ZV_FAILURE;
    }
    if (pairs.isEmpty())
    {
        return ZV_SUCCESS;
    }
    if (settings.m_edgeMatchingMetric == zvaiNavMeshGenerationSettings::ORDER_BY_OVERLAP)
    {
        zvAlgorithm::sort(pairs.begin(), pairs.getSize(), EdgePair::lessByOverlap);
    }
    else
    {
        zvAlgorithm::sort(pairs.begin(), pairs.getSize(), EdgePair::lessByDistance);
    }
    // Pass 0 needs no resolving: each boundary edge is in one run of equal keys, and a run yields
    // at most one pair.
    if (pass != 0 && resolveEdgeMatches(pairs) != ZV_SUCCESS)
    {
        return ZV_FAILURE;
    }
    zvArray<SharedEdgeSplit> splits;
    if (gatherSharedEdgeSplits(mesh, mesh, pairs, splits) != ZV_SUCCESS)
    {
        return ZV_FAILURE;
    }
    {
        // Freed blocks are shared between the faces of this pass only. Each call consumes at least
        // the split it was started on, so the loop always advances.
        FreeEdgeBlocks freeBlocks;
        for (int i = 0; i < splits.getSize();)
        {
            int consumed = 0;
            if (splitFaceEdges(mesh, splits[i].m_faceKey, splits.begin() + i, freeBlocks, consumed) != ZV_SUCCESS)
            {
                return ZV_FAILURE;
            }
            i += consumed;
        }
    }
    // Sized after the splitting, which may have appended edges. The bits serve the assertions that
    // no edge is linked twice.
    zvBitField used;
    if (used.tryResize(mesh.getNumEdges(), 0) != ZV_SUCCESS)
    {
        return ZV_FAILURE;
    }
    for (const EdgePair& p : pairs)
    {
        // A face that could not take its pieces left its pairs without keys.
        if (!p.m_isValid || p.m_edgeAKey == ZVAI_INVALID_PACKED_KEY || p.m_edgeBKey == ZVAI_INVALID_PACKED_KEY)
        {
            continue;
        }
        ZV_ASSERT(0x2D5E0B35, zvaiGetRuntimeIdFromPacked(p.m_edgeAKey) == 0,
                  "zvaiGetRuntimeIdFromPacked(p.m_edgeAKey) == 0");
        ZV_ASSERT(0x2D5E0B36, zvaiGetRuntimeIdFromPacked(p.m_edgeBKey) == 0,
                  "zvaiGetRuntimeIdFromPacked(p.m_edgeBKey) == 0");
        const int a = int(p.m_edgeAKey);
        const int b = int(p.m_edgeBKey);
        ZV_ASSERT(0x2D5E0B37, !used.get(a), "!usedEdges.get( edgeAIdx )");
        ZV_ASSERT(0x2D5E0B38, !used.get(b), "!usedEdges.get( edgeBIdx )");
        used.set(a);
        used.set(b);
        Edge& edgeA = mesh.getEdge(a);
        Edge& edgeB = mesh.getEdge(b);
        // Both directions are written together, as splitFaceEdges in a later pass follows a link
        // to update the edge at its other end.
        edgeA.m_oppositeEdge = p.m_edgeBKey;
        edgeA.m_oppositeFace = p.m_faceBKey;
        edgeB.m_oppositeEdge = p.m_edgeAKey;
        edgeB.m_oppositeFace = p.m_faceAKey;
    }
    // Blocks given back but not taken again are still in the edge array and belong to no face.
    return zvaiNavMeshUtils::removeUnusedEdges(mesh, 0, false);
}
