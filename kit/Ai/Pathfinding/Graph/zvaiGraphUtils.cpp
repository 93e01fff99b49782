/*
 * Looks up, checks, edits and compacts directed graphs, both plain ones and the instances that add
 * owned edges to an original graph, and runs task graphs to completion. Keys pack a section above
 * a 22-bit index, and edges inside one graph store a bare index while external ones store the full
 * key, so the lookups in instances first bring targets to one form. User edges of the nav mesh are
 * mirrored as counted edges between clusters, kept in the streaming collection's cluster graphs.
 * The editing functions renumber nodes or edges, so indices held from before a call may no longer
 * fit.
 */
#include <Ai/Pathfinding/Graph/zvaiGraphUtils.h>

#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/Thread/Pool/zvThreadPool.h>
#include <Common/Base/Thread/Task/zvTaskQueue.h>

#include <cstdint>

typedef zvaiDirectedGraphExplicitCost::Edge GraphEdge;
typedef zvaiDirectedGraphExplicitCost::Node GraphNode;

namespace
{
    // Selects the index part of a key. Section 3 and index 5 pack to 0xC00005, and the mask gives
    // back 5.
    constexpr zvUint32 INDEX_MASK = ZVAI_MAX_NUM_EDGES - 1;

    bool isExternal(const GraphEdge& e)
    {
        return (e.m_flags & zvaiDirectedGraphExplicitCost::EDGE_EXTERNAL_OPPOSITE) != 0;
    }

    // Tells whether a node's run lies within the edge array. An empty run passes whatever its
    // start, as nodes without edges may carry -1. The comparison subtracts instead of adding, so a
    // large start cannot overflow: start 8 with 3 edges out of 10 fails because 8 > 7.
    bool runInside(const GraphNode& n, int numEdges)
    {
        return n.m_numEdges == 0 ||
               (n.m_startEdgeIndex >= 0 && n.m_numEdges > 0 && n.m_startEdgeIndex <= numEdges - n.m_numEdges);
    }

    /// The full target key of an edge read from an instance of runtime id `section`.
    zvaiPackedKey fullTarget(const GraphEdge& e, int section)
    {
        // External targets already carry their section, and an invalid one must stay recognisable,
        // so both pass through unchanged.
        if (e.m_target == ZVAI_INVALID_PACKED_KEY || isExternal(e))
        {
            return e.m_target;
        }
        // A negative runtime id counts as section 0. In section 2 a stored target 7 becomes
        // 0x800007.
        return (zvUint32(section < 0 ? 0 : section) << ZVAI_NUM_BITS_FOR_INDEX) | (e.m_target & INDEX_MASK);
    }

    /// The face a nav-mesh key names in the collection, or null.
    const zvaiNavMesh::Face* faceOf(const zvaiStreamingCollection& collection, zvaiPackedKey key)
    {
        const int section = int(key >> ZVAI_NUM_BITS_FOR_INDEX);
        const zvaiNavMeshInstance* mesh =
            section < collection.getNumInstanceInfos() ? collection.getInstanceAt(section) : ZV_NULL;
        const int f = int(key & INDEX_MASK);
        return mesh && f < mesh->getNumFaces() ? &mesh->getFace(f) : ZV_NULL;
    }

    // World space makes midpoints from instances of different sections comparable, which the cost
    // of a new cluster edge depends on.
    zvVector4f edgeMidpoint(const zvaiNavMeshInstance& mesh, int e)
    {
        zvVector4f a, b;
        mesh.getEdgePointsWorld(e, a, b);
        zvVector4f m;
        m.setInterpolate(a, b, zvSimdReal(0.5f));
        return m;
    }

    /// What the cluster edge of a user edge is looked up and made from, read from the user edge's live links.
    struct ClusterEdgeOfUserEdge
    {
        const zvaiNavMeshInstance* m_mesh;
        const zvaiNavMesh::Face* m_from;
        int m_section;
        int m_edge;
        int m_targetSection;
        zvaiPackedKey m_oppositeEdgeKey;
        zvaiGraphUtils::ClusterUserEdge m_key;
    };

    /// False when the user edge has no cluster edge to count (no link, one cluster, no graph).
    bool findClusterEdgeOfUserEdge(zvaiPackedKey startFaceKey, zvaiPackedKey edgeKey,
                                   const zvaiStreamingCollection& collection, ClusterEdgeOfUserEdge& out)
    {
        if (startFaceKey == ZVAI_INVALID_PACKED_KEY || edgeKey == ZVAI_INVALID_PACKED_KEY)
        {
            return false;
        }
        const int s = int(edgeKey >> ZVAI_NUM_BITS_FOR_INDEX);
        ZV_ASSERT(0x6C1D5E20, int(startFaceKey >> ZVAI_NUM_BITS_FOR_INDEX) == s,
                  "zvaiGetRuntimeIdFromPacked(startFaceKey) == startSectionIdx");
        const zvaiNavMeshInstance* mesh = s < collection.getNumInstanceInfos() ? collection.getInstanceAt(s) : ZV_NULL;
        const zvaiNavMesh::Face* from = faceOf(collection, startFaceKey);
        const int e = int(edgeKey & INDEX_MASK);
        // Faces without a cluster have a negative cluster index and take no part in the cluster
        // graph.
        if (!mesh || !from || from->m_clusterIndex < 0 || e >= mesh->getNumEdges() ||
            int(startFaceKey >> ZVAI_NUM_BITS_FOR_INDEX) != s)
        {
            return false;
        }
        const zvaiNavMesh::Edge& edge = mesh->getEdge(e);
        ZV_ASSERT(0x6C1D5E21,
                  (edge.m_oppositeEdge == ZVAI_INVALID_PACKED_KEY) == (edge.m_oppositeFace == ZVAI_INVALID_PACKED_KEY),
                  "opposite edge and face both set or both invalid");
        // The links are read live, so this must run while the user edge is still connected.
        if (!edge.hasOpposite() || edge.m_oppositeFace == ZVAI_INVALID_PACKED_KEY || edge.isBlocked())
        {
            return false;
        }
        // Links within a section hold bare indices; adding the section here lets the code below
        // treat both kinds alike.
        const zvaiPackedKey g =
            edge.isExternal() ? edge.m_oppositeFace : (zvUint32(s) << ZVAI_NUM_BITS_FOR_INDEX) | edge.m_oppositeFace;
        const zvaiPackedKey oppositeEdgeKey =
            edge.isExternal() ? edge.m_oppositeEdge : (zvUint32(s) << ZVAI_NUM_BITS_FOR_INDEX) | edge.m_oppositeEdge;
        const int t = int(g >> ZVAI_NUM_BITS_FOR_INDEX);
        const zvaiNavMesh::Face* to = faceOf(collection, g);
        if (!to || to->m_clusterIndex < 0)
        {
            return false;
        }
        const zvaiPackedKey fromCluster = (zvUint32(s) << ZVAI_NUM_BITS_FOR_INDEX) | zvUint32(from->m_clusterIndex);
        const zvaiPackedKey toCluster = (zvUint32(t) << ZVAI_NUM_BITS_FOR_INDEX) | zvUint32(to->m_clusterIndex);
        // Both faces lie in one cluster, so the step crosses no border the cluster graph would
        // show.
        if (fromCluster == toCluster)
        {
            return false;
        }
        const zvaiDirectedGraphInstance* graph = collection.getClusterGraphInstanceAt(t);
        ZV_ASSERT(0x6C1D5E22, graph, "Valid cluster key but not graph loaded.");
        // A face's cluster index doubles as the node index in its section's cluster graph.
        const int node = to->m_clusterIndex;
        if (!graph || node >= graph->getNumNodes())
        {
            return false;
        }
        out.m_mesh = mesh;
        out.m_from = from;
        out.m_section = s;
        out.m_edge = e;
        out.m_targetSection = t;
        out.m_oppositeEdgeKey = oppositeEdgeKey;
        out.m_key.m_graphSection = t;
        out.m_key.m_node = node;
        out.m_key.m_fromCluster = fromCluster;
        return true;
    }

    /// Adds change to the count of the node's owned user edge from the cluster; false when the node has no
    /// edge from it at all.
    bool changeClusterEdgeCount(zvaiDirectedGraphInstance& graph, int node, zvaiPackedKey fromCluster, int change)
    {
        const zvaiInstancedEdgeRun runs[2] = {graph.getOriginalEdgeRun(node), graph.getOwnedEdgeRun(node)};
        for (const zvaiInstancedEdgeRun& run : runs)
        {
            for (int i = 0; i < run.m_numEdges; ++i)
            {
                const int k = run.m_startEdgeIndex + i;
                const GraphEdge& candidate = graph.getEdge(k);
                // Internal edges hold bare indices, so both sides are compared as full keys.
                if (fullTarget(candidate, graph.getRuntimeId()) != fromCluster)
                {
                    continue;
                }
                // Edges of the graph itself and those of other kinds are not the user edges' to count.
                if (!(candidate.m_flags & zvaiDirectedGraphExplicitCost::EDGE_IS_USER) ||
                    k < graph.getNumOriginalEdges())
                {
                    return true;
                }
                // Counts run parallel to the owned edges, whose instance-wide indices start after
                // the original ones. With 40 original edges, edge 43 has its count at place 3.
                zvInt32& count = graph.m_userEdgeCount[k - graph.getNumOriginalEdges()];
                count += change;
                // Several user edges may share one cluster edge, which goes only with the last: a
                // count of 2 drops to 1, then to 0 and removal. The runs copied above are out of
                // date after that, so the function returns at once.
                if (count <= 0)
                {
                    graph.removeOwnedEdge(node, k);
                }
                return true;
            }
        }
        return false;
    }

    /// Adds change (+1 or -1) to the user-edge count of the cluster edge that belongs to a user edge.
    void changeClusterUserEdge(zvaiPackedKey startFaceKey, zvaiPackedKey edgeKey, zvaiStreamingCollection& collection,
                               int change)
    {
        ClusterEdgeOfUserEdge found;
        if (!findClusterEdgeOfUserEdge(startFaceKey, edgeKey, collection, found))
        {
            return;
        }
        zvaiDirectedGraphInstance* graph = collection.getClusterGraphInstanceAt(found.m_targetSection);
        const int node = found.m_key.m_node;
        const zvaiPackedKey fromCluster = found.m_key.m_fromCluster;
        const zvaiPackedKey oppositeEdgeKey = found.m_oppositeEdgeKey;
        const zvaiNavMeshInstance* mesh = found.m_mesh;
        const zvaiNavMesh::Face* from = found.m_from;
        const int s = found.m_section;
        const int t = found.m_targetSection;
        const int e = found.m_edge;
        // Also ends here when the clusters are already joined by an edge that is not counted, such
        // as one of the original graph.
        if (changeClusterEdgeCount(*graph, node, fromCluster, change))
        {
            return;
        }
        if (change < 0)
        {
            ZV_ASSERT(0x6C1D5E23, false, "Can't find the corresponding edge to remove.");
            return;
        }
        const int oppositeSection = int(oppositeEdgeKey >> ZVAI_NUM_BITS_FOR_INDEX);
        const zvaiNavMeshInstance* oppositeMesh = collection.getInstanceAt(t);
        const int oppositeEdge = int(oppositeEdgeKey & INDEX_MASK);
        // The cost needs the edge on the far side, so nothing is added unless that edge can be
        // read in the target section.
        if (oppositeSection != t || !oppositeMesh || oppositeEdge >= oppositeMesh->getNumEdges())
        {
            return;
        }
        // The cost is the straight distance between the midpoints of the user edge and its
        // opposite.
        const zvReal cost =
            edgeMidpoint(*mesh, e).distanceTo<ZV_ACCURACY_FULL>(edgeMidpoint(*oppositeMesh, oppositeEdge)).getReal();
        zvaiDirectedGraphInstance::EdgeData* data;
        zvInt32* counter = ZV_NULL;
        GraphEdge* added = graph->addEdgeForNode(node, data, &counter);
        if (!added)
        {
            return;
        }
        added->m_cost.setRealRounded(cost);
        // The flag and the form of the target must agree: a full key with the external flag across
        // sections, a bare cluster index without it inside one. The search in
        // changeClusterEdgeCount rebuilds the key from these and would otherwise miss this edge
        // next time.
        added->m_flags = zvUint16(zvaiDirectedGraphExplicitCost::EDGE_IS_USER |
                                  (s != t ? zvaiDirectedGraphExplicitCost::EDGE_EXTERNAL_OPPOSITE : 0));
        added->m_target = s != t ? fromCluster : zvUint32(from->m_clusterIndex);
        *counter = 1;
    }
} // namespace

// Scans the node's run and answers the index of the first edge to toNode, or -1. Both keys must
// have section 0, because targets are compared as stored, without adding a section.
int zvaiGraphUtils::findEdge(const zvaiDirectedGraphExplicitCost& graph, zvaiPackedKey fromNode, zvaiPackedKey toNode)
{
    ZV_ASSERT(0x6C1D5E10, (fromNode >> ZVAI_NUM_BITS_FOR_INDEX) == 0, "zvaiGetRuntimeIdFromPacked(nodeIn) == 0");
    ZV_ASSERT(0x6C1D5E11, (toNode >> ZVAI_NUM_BITS_FOR_INDEX) == 0, "zvaiGetRuntimeIdFromPacked(targetNode) == 0");
    const int n = int(fromNode & INDEX_MASK);
    if (n >= graph.getNumNodes() || !runInside(graph.m_nodes[n], graph.getNumEdges()))
    {
        return -1;
    }
    const GraphNode& node = graph.m_nodes[n];
    for (int i = 0; i < node.m_numEdges; ++i)
    {
        if (graph.m_edges[node.m_startEdgeIndex + i].m_target == toNode)
        {
            return node.m_startEdgeIndex + i;
        }
    }
    return -1;
}

// Takes an instance-wide index, original edges first and owned ones after them, and answers the
// invalid key when it is out of range.
zvaiPackedKey zvaiGraphUtils::getEdgeTargetKey(const zvaiDirectedGraphInstance& instance, int edgeIndex)
{
    if (edgeIndex < 0 || edgeIndex >= instance.getNumEdges())
    {
        return ZVAI_INVALID_PACKED_KEY;
    }
    const int id = instance.getRuntimeId();
    ZV_ASSERT(0x6C1D5E12, id < int(ZVAI_MAX_NUM_SECTIONS),
              "thisRuntimeId >= 0 && thisRuntimeId < (int) ZVAI_MAX_NUM_SECTIONS");
    return fullTarget(instance.getEdge(edgeIndex), id);
}

// Answers a key made of the section of fromNodeKey and the instance-wide index of the first
// matching edge. From node 0x800003 through edge 17 the answer is 0x800011. The invalid key stands
// for a missing graph, node or edge alike.
zvaiPackedKey zvaiGraphUtils::findEdgeBetweenNodes(const zvaiStreamingCollection& collection, zvaiPackedKey fromNodeKey,
                                                   zvaiPackedKey toNodeKey)
{
    if (fromNodeKey == ZVAI_INVALID_PACKED_KEY)
    {
        return ZVAI_INVALID_PACKED_KEY;
    }
    const int id = int(fromNodeKey >> ZVAI_NUM_BITS_FOR_INDEX);
    ZV_ASSERT(0x6C1D5E13, id < collection.getNumInstanceInfos(), "id < m_instances.getSize()");
    const zvaiDirectedGraphInstance* graph =
        id < collection.getNumInstanceInfos() ? collection.m_instances[id].m_clusterGraphInstance : ZV_NULL;
    const int node = int(fromNodeKey & INDEX_MASK);
    if (!graph || node >= graph->getNumNodes())
    {
        return ZVAI_INVALID_PACKED_KEY;
    }
    // Edges added at run time lie in a separate run, so both runs have to be searched.
    const zvaiInstancedEdgeRun runs[2] = {graph->getOriginalEdgeRun(node), graph->getOwnedEdgeRun(node)};
    for (const zvaiInstancedEdgeRun& run : runs)
    {
        for (int i = 0; i < run.m_numEdges; ++i)
        {
            if (getEdgeTargetKey(*graph, run.m_startEdgeIndex + i) == toNodeKey)
            {
                return (fromNodeKey & ~INDEX_MASK) | zvUint32(run.m_startEdgeIndex + i);
            }
        }
    }
    return ZVAI_INVALID_PACKED_KEY;
}

void zvaiGraphUtils::getNodeEdgeRanges(const zvaiDirectedGraphExplicitCost& graph, int node,
                                       zvArray<EdgeRange>& rangesOut)
{
    // The caller passes an empty array with room for the result. It stays empty when the node is
    // out of range.
    ZV_ASSERT(0x6C1D5E14, rangesOut.isEmpty(), "nodesOut.isEmpty()");
    ZV_ASSERT(0x6C1D5E15, rangesOut.getCapacity() >= 1, "nodesOut.getCapacity() >= 1");
    if (node < 0 || node >= graph.getNumNodes())
    {
        return;
    }
    rangesOut.pushBack(EdgeRange{graph.m_nodes[node].m_startEdgeIndex, graph.m_nodes[node].m_numEdges});
}

void zvaiGraphUtils::getNodeEdgeRanges(const zvaiDirectedGraphInstance& instance, int node,
                                       zvArray<EdgeRange>& rangesOut)
{
    ZV_ASSERT(0x6C1D5E14, rangesOut.isEmpty(), "nodesOut.isEmpty()");
    ZV_ASSERT(0x6C1D5E16, rangesOut.getCapacity() >= 2, "nodesOut.getCapacity() >= 2");
    if (node < 0 || node >= instance.getNumNodes())
    {
        return;
    }
    // The order is fixed, original run first; a valid node gives two ranges even if one has no
    // edges.
    rangesOut.pushBack(instance.getOriginalEdgeRun(node));
    rangesOut.pushBack(instance.getOwnedEdgeRun(node));
}

// Inverts the runs into a table with one entry per edge. An edge that no valid run covers keeps
// -1, and one covered by two runs gets the later node.
zvResult zvaiGraphUtils::buildEdgeToNodeMap(const zvaiDirectedGraphExplicitCost& graph, zvArray<int>& mapOut)
{
    if (mapOut.reserve(graph.getNumEdges()).isFailure())
    {
        return ZV_FAILURE;
    }
    mapOut.clear();
    for (int e = 0; e < graph.getNumEdges(); ++e)
    {
        mapOut.pushBackUnchecked(-1);
    }
    for (int n = 0; n < graph.getNumNodes(); ++n)
    {
        const GraphNode& node = graph.m_nodes[n];
        // A run reaching outside the edge array is passed over whole, which keeps the writes
        // inside the table.
        for (int i = 0; runInside(node, graph.getNumEdges()) && i < node.m_numEdges; ++i)
        {
            mapOut[node.m_startEdgeIndex + i] = n;
        }
    }
    return ZV_SUCCESS;
}

// The table is indexed by instance-wide edge index, so it covers original and owned edges
// together. Owned slots that belong to no run keep -1.
zvResult zvaiGraphUtils::buildEdgeToNodeMap(const zvaiDirectedGraphInstance& instance, zvArray<int>& mapOut)
{
    const int total = instance.getNumEdges();
    if (mapOut.reserve(total).isFailure())
    {
        return ZV_FAILURE;
    }
    mapOut.clear();
    for (int e = 0; e < total; ++e)
    {
        mapOut.pushBackUnchecked(-1);
    }
    for (int n = 0; n < instance.getNumNodes(); ++n)
    {
        const zvaiInstancedEdgeRun runs[2] = {instance.getOriginalEdgeRun(n), instance.getOwnedEdgeRun(n)};
        for (const zvaiInstancedEdgeRun& run : runs)
        {
            for (int i = 0; run.m_startEdgeIndex >= 0 && i < run.m_numEdges; ++i)
            {
                // Tested per edge, so a run that extends past the end still has its part inside
                // recorded.
                if (run.m_startEdgeIndex + i < total)
                {
                    mapOut[run.m_startEdgeIndex + i] = n;
                }
            }
        }
    }
    return ZV_SUCCESS;
}

// Checks that each internal edge from a to b has a partner from b to a. The loop goes on after a
// failure, so that one pass reports each edge lacking its partner.
bool zvaiGraphUtils::validateReverseEdges(const zvaiDirectedGraphExplicitCost& graph)
{
    bool ok = true;
    for (int i = 0; i < graph.getNumNodes(); ++i)
    {
        const GraphNode& node = graph.m_nodes[i];
        for (int k = 0; runInside(node, graph.getNumEdges()) && k < node.m_numEdges; ++k)
        {
            const GraphEdge& e = graph.m_edges[node.m_startEdgeIndex + k];
            // The partner of an external edge would belong to another section's graph, so this
            // graph alone cannot answer for it.
            if (e.m_target == ZVAI_INVALID_PACKED_KEY || isExternal(e))
            {
                continue;
            }
            const bool foundEdge = int(e.m_target & INDEX_MASK) < graph.getNumNodes() &&
                                   findEdge(graph, e.m_target & INDEX_MASK, zvUint32(i)) >= 0;
            ZV_ASSERT(0x6C1D5E17, foundEdge, "foundEdge");
            ok = ok && foundEdge;
        }
    }
    return ok;
}

// Each call counts one user edge, so calls have to be balanced by as many removals for the cluster
// edge to disappear.
void zvaiGraphUtils::addClusterUserEdge(zvaiPackedKey startFaceKey, zvaiPackedKey edgeKey,
                                        zvaiStreamingCollection& collection)
{
    changeClusterUserEdge(startFaceKey, edgeKey, collection, +1);
}

// Reads the cluster edge from the user edge's links, so it must be called before they are cut.
// Where they will be gone by then, findClusterUserEdge can record the place beforehand for the
// overload below.
void zvaiGraphUtils::removeClusterUserEdge(zvaiPackedKey startFaceKey, zvaiPackedKey edgeKey,
                                           zvaiStreamingCollection& collection)
{
    changeClusterUserEdge(startFaceKey, edgeKey, collection, -1);
}

// Gives a record that stays usable after the user edge is disconnected, since it names only the
// graph's section, the node and the cluster key. On false, out is left as it was.
bool zvaiGraphUtils::findClusterUserEdge(zvaiPackedKey startFaceKey, zvaiPackedKey edgeKey,
                                         const zvaiStreamingCollection& collection, ClusterUserEdge& out)
{
    ClusterEdgeOfUserEdge found;
    if (!findClusterEdgeOfUserEdge(startFaceKey, edgeKey, collection, found))
    {
        return false;
    }
    out = found.m_key;
    return true;
}

// Takes one off the count using only the record, without looking at the nav mesh. The clusters
// must not have been renumbered since it was made, or the record names another node.
void zvaiGraphUtils::removeClusterUserEdge(const ClusterUserEdge& edge, zvaiStreamingCollection& collection)
{
    zvaiDirectedGraphInstance* graph = edge.m_graphSection < collection.getNumInstanceInfos()
                                           ? collection.getClusterGraphInstanceAt(edge.m_graphSection)
                                           : ZV_NULL;
    if (graph == ZV_NULL || edge.m_node >= graph->getNumNodes() ||
        !changeClusterEdgeCount(*graph, edge.m_node, edge.m_fromCluster, -1))
    {
        ZV_ASSERT(0x6C1D5E24, false, "Can't find the corresponding edge to remove.");
    }
}

namespace
{
    /// Removes the owned edges carrying every flag of mask that lead into the section, from the
    /// cluster graph of every section but except.
    void removeOwnedEdgesInto(zvaiStreamingCollection& collection, int sectionId, zvUint16 mask, int except)
    {
        for (int s = 0; s < collection.getNumInstanceInfos(); ++s)
        {
            // With except at -1 no section is left out.
            zvaiDirectedGraphInstance* graph = s == except ? ZV_NULL : collection.m_instances[s].m_clusterGraphInstance;
            for (int n = 0; graph && n < graph->getNumNodes(); ++n)
            {
                // The run is a copy, so its bounds stay fixed while edges are removed. In a run 10
                // to 12, removing 11 brings edge 12 into slot 11, and 12 has been examined by
                // then.
                const zvaiInstancedEdgeRun run = graph->getOwnedEdgeRun(n);
                // From the back, since a removal moves the run's last edge into the freed slot.
                for (int k = run.m_startEdgeIndex + run.m_numEdges - 1; run.m_numEdges > 0 && k >= run.m_startEdgeIndex;
                     --k)
                {
                    const zvaiDirectedGraphExplicitCost::Edge& e = graph->getEdge(k);
                    // Reading the section from the target works because both callers include the
                    // external flag in the mask, and external targets are full keys.
                    if ((e.m_flags & mask) == mask && e.m_target != ZVAI_INVALID_PACKED_KEY &&
                        int(e.m_target >> ZVAI_NUM_BITS_FOR_INDEX) == sectionId)
                    {
                        graph->removeOwnedEdge(n, k);
                    }
                }
            }
        }
    }
} // namespace

// Drops matching edges whole, whatever their user-edge count, and searches the section's own graph
// too.
void zvaiGraphUtils::removeUserEdgesIntoSection(zvaiStreamingCollection& collection, int sectionId)
{
    removeOwnedEdgesInto(
        collection, sectionId,
        zvaiDirectedGraphExplicitCost::EDGE_IS_USER | zvaiDirectedGraphExplicitCost::EDGE_EXTERNAL_OPPOSITE, -1);
}

// Takes external edges of every kind, not just user edges, and leaves the section's own graph
// alone.
void zvaiGraphUtils::removeEdgesToSection(zvaiStreamingCollection& collection, int sectionId)
{
    removeOwnedEdgesInto(collection, sectionId, zvaiDirectedGraphExplicitCost::EDGE_EXTERNAL_OPPOSITE, sectionId);
}

// Makes a single pass over the edge counts as they stand. In a chain 0 to 1 to 2, node 2 goes and
// takes the edge from 1 with it; node 1 is then without edges but stays until another call.
zvResult zvaiGraphUtils::removeNodesWithoutEdges(zvaiDirectedGraphExplicitCost& graph,
                                                 zvArray<zvaiDirectedGraphExplicitCost*>* otherGraphs)
{
    zvArray<int> empty;
    if (empty.reserve(graph.getNumNodes()).isFailure())
    {
        return ZV_FAILURE;
    }
    for (int n = 0; n < graph.getNumNodes(); ++n)
    {
        if (graph.m_nodes[n].m_numEdges == 0)
        {
            empty.pushBackUnchecked(n);
        }
    }
    return removeNodes(graph, empty, true, otherGraphs, ZV_NULL);
}

// Works in place in fixed stages: number the kept nodes, number the kept edges, move nodes, move
// edges, rebuild the runs, then rewrite targets and streaming connections. The two tables built
// first drive all the rest. On return nodeReindexOut maps each old node to its new index, or to -1
// if removed, for callers with node indices of their own.
zvResult zvaiGraphUtils::removeNodes(zvaiDirectedGraphExplicitCost& graph, const zvArray<int>& nodesToRemove,
                                     bool invalidateOppositeEdges, zvArray<zvaiDirectedGraphExplicitCost*>* otherGraphs,
                                     zvArray<int>* nodeReindexOut)
{
    ZV_ASSERT(0x6C1D5E30, invalidateOppositeEdges, "Not invalidating opposite edges is not currently supported");
    const int numNodes = graph.getNumNodes();
    if (nodesToRemove.isEmpty())
    {
        // Nothing moves; a caller's table still gets one entry per node, so that reading it stays inside.
        if (nodeReindexOut && nodeReindexOut->reserve(numNodes).isSuccess())
        {
            nodeReindexOut->clear();
            for (int n = 0; n < numNodes; ++n)
            {
                nodeReindexOut->pushBackUnchecked(n);
            }
        }
        return ZV_SUCCESS;
    }
    const int numEdges = graph.getNumEdges();
    // Data and positions are moved along only when their size matches the graph exactly; otherwise
    // they are left untouched, as their entries could not be matched to nodes or edges.
    const int nodeStride = graph.m_nodeDataStriding > 0 ? graph.m_nodeDataStriding : 0;
    const int edgeStride = graph.m_edgeDataStriding > 0 ? graph.m_edgeDataStriding : 0;
    const bool hasNodeData = nodeStride > 0 && graph.m_nodeData.getSize() == nodeStride * numNodes;
    const bool hasEdgeData = edgeStride > 0 && graph.m_edgeData.getSize() == edgeStride * numEdges;
    const bool hasPositions = graph.m_positions.getSize() == numNodes;

    // Everything the edit needs is allocated before anything moves, so that running out of memory
    // leaves the graph as it was.
    zvArray<int> sorted;
    zvArray<int> localReindex;
    zvArray<int>& nodeReindex = nodeReindexOut ? *nodeReindexOut : localReindex;
    zvArray<int> edgeReindex;
    zvArray<int> edgeReindexInverse;
    zvArray<zvUint8> done;
    zvArray<zvUint32> spareData;
    if (sorted.reserve(nodesToRemove.getSize()).isFailure() || nodeReindex.reserve(numNodes).isFailure() ||
        edgeReindex.reserve(numEdges).isFailure() || edgeReindexInverse.reserve(numEdges).isFailure() ||
        done.reserve(numEdges).isFailure() || spareData.reserve(edgeStride).isFailure())
    {
        return ZV_FAILURE;
    }
    // The caller's list is const and may be in any order, while the numbering below walks it with
    // a single cursor, so a copy is sorted.
    for (int i = 0; i < nodesToRemove.getSize(); ++i)
    {
        sorted.pushBackUnchecked(nodesToRemove[i]);
    }
    zvAlgorithm::sort(sorted.begin(), sorted.getSize(), [](int a, int b) { return a < b; });
    for (int i = 0; i + 1 < sorted.getSize(); ++i)
    {
        ZV_ASSERT(0x6C1D5E31, sorted[i] != sorted[i + 1], "nodesToRemove[i] != nodesToRemove[i+1]");
    }

    nodeReindex.clear();
    int cursor = 0;
    int newIndex = 0;
    // Kept nodes close ranks in their old order. Removing 1 and 3 from five nodes gives the table
    // 0, -1, 1, -1, 2.
    for (int n = 0; n < numNodes; ++n)
    {
        // Repeated and out-of-range entries of the list are passed over.
        while (cursor < sorted.getSize() && sorted[cursor] < n)
        {
            ++cursor;
        }
        const bool removed = cursor < sorted.getSize() && sorted[cursor] == n;
        nodeReindex.pushBackUnchecked(removed ? -1 : newIndex++);
    }
    // edgeReindex leads from old edge to new place, and edgeReindexInverse from new place to old
    // edge. In both, -1 means none.
    edgeReindex.clear();
    edgeReindexInverse.clear();
    done.clear();
    for (int e = 0; e < numEdges; ++e)
    {
        edgeReindex.pushBackUnchecked(-1);
        edgeReindexInverse.pushBackUnchecked(-1);
        done.pushBackUnchecked(0);
    }
    spareData.setSizeUnchecked(edgeStride);

    // New edge indices: the kept edges of the kept nodes, in the old node order.
    int j = 0;
    bool anyMovesUp = false;
    // Numbering by node makes the new runs follow each other in node order, even if the old ones
    // did not. With node 0 owning edges 2 and 3 and node 1 owning 0 and 1, the new places of edges
    // 0 to 3 are 2, 3, 0, 1.
    for (int n = 0; n < numNodes; ++n)
    {
        const GraphNode& node = graph.m_nodes[n];
        if (nodeReindex[n] < 0 || !runInside(node, numEdges))
        {
            continue;
        }
        for (int k = node.m_startEdgeIndex; k < node.m_startEdgeIndex + node.m_numEdges; ++k)
        {
            const GraphEdge& e = graph.m_edges[k];
            const bool external = isExternal(e);
            ZV_ASSERT(0x6C1D5E32, external || e.m_target == ZVAI_INVALID_PACKED_KEY || (e.m_target >> 22) == 0,
                      "zvaiGetRuntimeIdFromPacked(oppNodeKey)==0");
            const int target = int(e.m_target & INDEX_MASK);
            // Edges into removed nodes go; so do edges whose target lies outside the graph.
            if (!external && (e.m_target == ZVAI_INVALID_PACKED_KEY || target >= numNodes || nodeReindex[target] < 0))
            {
                continue;
            }
            ZV_ASSERT(0x6C1D5E33, edgeReindex[k] == -1, "edgeReindex[ie] == -1");
            if (edgeReindex[k] != -1)
            {
                continue; // an edge shared by two runs keeps its first place
            }
            ZV_ASSERT(0x6C1D5E34, edgeReindexInverse[j] == -1, "edgeReindexInverse[thisEdgeSlot] == -1");
            edgeReindex[k] = j;
            edgeReindexInverse[j] = k;
            // An edge moves up only when runs are stored out of node order; this decides between
            // the two ways of moving edges below.
            anyMovesUp |= j > k;
            ++j;
        }
    }

    // Nodes move down, their records still naming their old runs.
    for (int n = 0; n < numNodes; ++n)
    {
        const int to = nodeReindex[n];
        if (to < 0)
        {
            continue;
        }
        ZV_ASSERT(0x6C1D5E35, to <= n, "nodeReindex[in] <= in");
        // No node moves to a higher index, so going upwards reads each record before its slot is
        // overwritten. The edge runs in the records have to stay old until the runs are rebuilt.
        graph.m_nodes[to] = graph.m_nodes[n];
        if (hasPositions)
        {
            graph.m_positions[to] = graph.m_positions[n];
        }
        for (int w = 0; hasNodeData && w < nodeStride; ++w)
        {
            graph.m_nodeData[to * nodeStride + w] = graph.m_nodeData[n * nodeStride + w];
        }
    }

    // Keeps an edge and its data words together; each move must go through here or carry both
    // itself.
    auto moveEdge = [&](int from, int to)
    {
        graph.m_edges[to] = graph.m_edges[from];
        for (int w = 0; hasEdgeData && w < edgeStride; ++w)
        {
            graph.m_edgeData[to * edgeStride + w] = graph.m_edgeData[from * edgeStride + w];
        }
    };
    if (!anyMovesUp)
    {
        // Each edge goes to its own place or a lower one, so ascending order never overwrites an
        // edge still to be moved.
        for (int k = 0; k < numEdges; ++k)
        {
            if (edgeReindex[k] >= 0)
            {
                ZV_ASSERT(0x6C1D5E36, edgeReindex[k] <= k, "edgeReindex[ie] <= ie");
                moveEdge(k, edgeReindex[k]);
            }
        }
    }
    else
    {
        // In place: each chain of moves ends at a dropped edge, whose slot is free, or closes into a
        // cycle, which goes through the spare slot.
        GraphEdge spare = {};
        // Each pass settles one whole chain or cycle, and done keeps later passes from moving its
        // edges a second time.
        for (int i = 0; i < numEdges; ++i)
        {
            if (done[i])
            {
                continue;
            }
            if (edgeReindex[i] == i)
            {
                done[i] = 1;
                continue;
            }
            int d = i;
            // Follows the moves forward to where the chain ends. Kept edges have distinct new
            // places, so two chains cannot merge, and the walk ends at a dropped edge or back at
            // i.
            while (edgeReindex[d] >= 0 && edgeReindex[d] != i)
            {
                d = edgeReindex[d];
            }
            const bool cycle = edgeReindex[d] == i;
            if (cycle)
            {
                // Edge d belongs in slot i, which the walk back reaches last.
                spare = graph.m_edges[d];
                for (int w = 0; hasEdgeData && w < edgeStride; ++w)
                {
                    spareData[w] = graph.m_edgeData[d * edgeStride + w];
                }
            }
            // Walks back from the end, filling each slot from the edge that belongs there and
            // thereby freeing that edge's slot. For places 2, 3, 0, 1, the pass from 0 saves edge
            // 2, moves edge 0 into slot 2 and puts the saved edge into slot 0.
            for (;;)
            {
                done[d] = 1;
                if (cycle && d == i)
                {
                    graph.m_edges[i] = spare;
                    for (int w = 0; hasEdgeData && w < edgeStride; ++w)
                    {
                        graph.m_edgeData[i * edgeStride + w] = spareData[w];
                    }
                    break;
                }
                // No edge belongs in this slot, so the chain is finished; what is left there lies
                // beyond the new end and is cut off below.
                const int f = edgeReindexInverse[d];
                if (f < 0)
                {
                    break;
                }
                moveEdge(f, d);
                d = f;
            }
        }
    }
    graph.m_edges.setSizeUnchecked(j);
    if (hasEdgeData)
    {
        graph.m_edgeData.setSizeUnchecked(j * edgeStride);
    }

    // Runs: each node's first kept edge and the number kept.
    const int newNumNodes = newIndex;
    // The moved records still name old runs, so they are checked against the old edge count and
    // translated through edgeReindex.
    for (int n = 0; n < newNumNodes; ++n)
    {
        GraphNode& node = graph.m_nodes[n];
        int start = -1;
        int count = 0;
        if (runInside(node, numEdges))
        {
            // Walking backwards leaves start at the new place of the first kept edge. If a node
            // had edges 4 to 7, edge 5 was dropped and three kept edges come before, the others
            // land at 3, 4 and 5, giving start 3 and count 3.
            for (int k = node.m_startEdgeIndex + node.m_numEdges - 1; k >= node.m_startEdgeIndex; --k)
            {
                if (edgeReindex[k] >= 0 && edgeReindexInverse[edgeReindex[k]] == k)
                {
                    start = edgeReindex[k];
                    ++count;
                }
            }
        }
        // A node that lost its last edge gets start -1, which runInside accepts because the count
        // is 0.
        node.m_startEdgeIndex = count > 0 ? start : -1;
        node.m_numEdges = count;
    }
    graph.m_nodes.setSizeUnchecked(newNumNodes);
    if (hasPositions)
    {
        graph.m_positions.setSizeUnchecked(newNumNodes);
    }
    if (hasNodeData)
    {
        graph.m_nodeData.setSizeUnchecked(newNumNodes * nodeStride);
    }

    // Done after the dropped edges are cut off, so each internal target left names a kept node.
    // With the table 0, -1, 1, -1, 2, target 4 becomes 2.
    for (int e = 0; e < j; ++e)
    {
        GraphEdge& edge = graph.m_edges[e];
        if (!isExternal(edge))
        {
            const int idx = nodeReindex[int(edge.m_target & INDEX_MASK)];
            ZV_ASSERT(0x6C1D5E37, idx >= 0 && idx < int(ZVAI_MAX_NUM_EDGES),
                      "idx >= 0 && idx < (int) ZVAI_MAX_NUM_EDGES");
            edge.m_target = zvUint32(idx);
        }
    }

    // Without otherGraphs the streaming sets keep their old node indices, this graph's own
    // included.
    if (otherGraphs)
    {
        // Connections to removed nodes get -1 but stay in their set, so readers of the set must
        // expect that value.
        auto reindex = [&](int old) { return old >= 0 && old < numNodes ? nodeReindex[old] : -1; };
        for (int si = 0; si < graph.m_streamingSets.getSize(); ++si)
        {
            zvaiStreamingSet& mine = graph.m_streamingSets[si];
            for (int c = 0; c < mine.m_graphConnections.getSize(); ++c)
            {
                mine.m_graphConnections[c].m_nodeIndex = reindex(mine.m_graphConnections[c].m_nodeIndex);
            }
            for (int g = 0; g < otherGraphs->getSize(); ++g)
            {
                zvaiDirectedGraphExplicitCost* other = (*otherGraphs)[g];
                for (int ti = 0; other && other != &graph && ti < other->m_streamingSets.getSize(); ++ti)
                {
                    zvaiStreamingSet& theirs = other->m_streamingSets[ti];
                    // Two sets describe the same border when their uids mirror each other. The
                    // pair should occur once on each side and a graph once in the list, since a
                    // repeated match would send an index through the table twice.
                    if (theirs.m_oppositeUid != mine.m_thisUid || theirs.m_thisUid != mine.m_oppositeUid)
                    {
                        continue;
                    }
                    for (int c = 0; c < theirs.m_graphConnections.getSize(); ++c)
                    {
                        theirs.m_graphConnections[c].m_oppositeNodeIndex =
                            reindex(theirs.m_graphConnections[c].m_oppositeNodeIndex);
                    }
                }
            }
        }
    }
    return ZV_SUCCESS;
}

// Squeezes out owned edges that no run uses, with their counts and data, and points the runs at
// the new places. Instance-wide indices of owned edges change, so edge keys kept elsewhere go
// stale; original edges keep theirs.
void zvaiGraphUtils::compactOwnedEdges(zvaiDirectedGraphInstance& instance)
{
    const int stride = instance.getEdgeDataStriding();
    ZV_ASSERT(0x6C1D5E40, instance.m_userEdgeCount.getSize() == instance.m_ownedEdges.getSize(),
              "graph.m_userEdgeCount.getSize() == graph.m_ownedEdges.getSize()");
    ZV_ASSERT(0x6C1D5E41, instance.m_ownedEdges.getSize() * stride == instance.m_ownedEdgeData.getSize(),
              "graph.m_ownedEdges.getSize()*graph.m_edgeDataStriding == graph.m_ownedEdgeData.getSize()");
    const int numOwned = instance.m_ownedEdges.getSize();
    const int base = instance.getNumOriginalEdges();
    if (numOwned == 0)
    {
        return;
    }
    const bool hasCounts = instance.m_userEdgeCount.getSize() == numOwned;
    const bool hasData = stride > 0 && instance.m_ownedEdgeData.getSize() == numOwned * stride;
    zvLocalArray<zvUint8> used(numOwned);
    used.setSizeUnchecked(numOwned);
    for (int i = 0; i < numOwned; ++i)
    {
        used[i] = 0;
    }
    // A slot counts as used only if some run covers it. Runs over original edges give a negative k
    // and mark nothing.
    for (int r = 0; r < instance.m_instancedNodes.getSize(); ++r)
    {
        const zvaiInstancedEdgeRun& run = instance.m_instancedNodes[r];
        for (int i = 0; i < run.m_numEdges; ++i)
        {
            const int k = run.m_startEdgeIndex + i - base;
            if (k >= 0 && k < numOwned)
            {
                used[k] = 1;
            }
        }
    }
    // newIndex[k] = k minus the unused edges before it.
    zvLocalArray<int> newIndex(numOwned);
    newIndex.setSizeUnchecked(numOwned);
    int kept = 0;
    // Edges shift down in order, so the edges of a run stay next to each other. With slots 0, 3
    // and 4 of five in use, newIndex is 0, 1, 1, 1, 2 and three edges remain.
    for (int k = 0; k < numOwned; ++k)
    {
        newIndex[k] = kept;
        if (!used[k])
        {
            continue;
        }
        instance.m_ownedEdges[kept] = instance.m_ownedEdges[k];
        if (hasCounts)
        {
            instance.m_userEdgeCount[kept] = instance.m_userEdgeCount[k];
        }
        for (int w = 0; hasData && w < stride; ++w)
        {
            instance.m_ownedEdgeData[kept * stride + w] = instance.m_ownedEdgeData[k * stride + w];
        }
        ++kept;
    }
    instance.m_ownedEdges.setSizeUnchecked(kept);
    if (hasCounts)
    {
        instance.m_userEdgeCount.setSizeUnchecked(kept);
    }
    if (hasData)
    {
        instance.m_ownedEdgeData.setSizeUnchecked(kept * stride);
    }
    for (int r = 0; r < instance.m_instancedNodes.getSize(); ++r)
    {
        zvaiInstancedEdgeRun& run = instance.m_instancedNodes[r];
        const int k = run.m_startEdgeIndex - base;
        // Only the start has to move, as the run's length is unchanged. With 10 original edges and
        // the numbers above, a run starting at 13 now starts at 11. Empty runs and those over
        // original edges keep their start.
        if (run.m_numEdges > 0 && k >= 0 && k < numOwned)
        {
            run.m_startEdgeIndex = base + newIndex[k];
        }
    }
    // Every free block was dropped with the unused edges.
    instance.m_freeEdgeBlocks.clearAndDeallocate();
    ZV_ASSERT(0x6C1D5E40, instance.m_userEdgeCount.getSize() == instance.m_ownedEdges.getSize(),
              "graph.m_userEdgeCount.getSize() == graph.m_ownedEdges.getSize()");
    ZV_ASSERT(0x6C1D5E41, instance.m_ownedEdges.getSize() * stride == instance.m_ownedEdgeData.getSize(),
              "graph.m_ownedEdges.getSize()*graph.m_edgeDataStriding == graph.m_ownedEdgeData.getSize()");
}

// Blocks until the graph is done. The calling thread processes tasks itself, so the pool is
// optional; without a queue nothing runs.
void zvaiGraphUtils::runTaskGraph(const zvTaskGraph& taskGraph, zvTaskQueue* taskQueue, zvThreadPool* threadPool)
{
    if (!taskQueue)
    {
        return;
    }
    // The queue is opened before the pool is set on it, and the workers then serve it until it is
    // closed at the end.
    taskQueue->open();
    if (threadPool)
    {
        threadPool->processTaskQueue(taskQueue);
    }
    const zvTaskQueue::GraphId id = taskQueue->addGraph(taskGraph, 0, zvTaskScheduler::POLICY_KEEP_ORDER);
    if (id.isValid())
    {
        taskQueue->processTasks(id, zvTaskQueue::WAIT_UNTIL_TASK_READY_OR_GRAPH_FINISHED);
        // Removed only after processTasks has returned for this graph, and before the queue
        // closes.
        taskQueue->removeGraph(id);
    }
    else
    {
        ZV_ASSERT(0x6C1D5E50, false, "The task graph could not be added to the queue; none of its tasks ran.");
    }
    // Also after a refused graph: the workers leave only once the queue is closed.
    taskQueue->close();
    if (threadPool)
    {
        // Waiting comes after closing; the other way round the workers would not leave and this
        // call would not return.
        threadPool->waitForCompletion();
    }
}

// Dependencies name tasks by their place in the tasks array, and ids translates that place into
// the handle the graph gave out. The graph is a local, which works because runTaskGraph returns
// only after the queue is closed and the pool has finished.
void zvaiGraphUtils::buildTaskGraph(const zvArray<zvTask*>& tasks, const zvArray<TaskDependency>& dependencies,
                                    zvTaskQueue* taskQueue, zvThreadPool* threadPool)
{
    zvTaskGraph graph;
    zvArray<TaskId> ids;
    ids.reserve(tasks.getSize());
    for (int i = 0; i < tasks.getSize(); ++i)
    {
        zvTask* task = tasks[i];
        ZV_ASSERT(0x6C1D5E51, (std::uintptr_t(task) & 15) == 0, "(zvUlong(task) & ZV_NATIVE_ALIGN_CHECK) == 0");
        // One entry is added per task, even if the graph answers with an invalid handle, so that
        // places in ids and tasks stay equal.
        ids.pushBack(graph.addReferencedTask(task, 1));
    }
    for (int i = 0; i < dependencies.getSize(); ++i)
    {
        const TaskDependency& d = dependencies[i];
        // value() reports an invalid handle.
        const int first = d.m_first.value();
        const int second = d.m_second.value();
        if (!d.m_first.isValid() || !d.m_second.isValid())
        {
            continue;
        }
        // With three tasks the places 0 to 2 are in range; a dependency naming 3 is reported and
        // left out.
        const bool inRange = first < ids.getSize() && second < ids.getSize();
        ZV_ASSERT(0x6C1D5E52, inRange, "Invalid task ID(s)");
        ZV_ASSERT(0x6C1D5E53, first != second, "A task cannot depend on itself");
        // Left out after the report: either would make a graph that never finishes or reads outside.
        if (!inRange || first == second || !ids[first].isValid() || !ids[second].isValid())
        {
            continue;
        }
        graph.addDependency(ids[first], ids[second]);
    }
    runTaskGraph(graph, taskQueue, threadPool);
}
