#pragma once

// Static functions over directed graphs and their instances: edge look-ups,
// the cluster-graph edges that follow nav-mesh user edges, removing nodes
// with all the re-indexing that implies, compacting an instance's owned
// edges and checking symmetry. Also the runner that executes a task graph on
// a task queue with a thread pool, which every AI task batch uses.

#include <Ai/Pathfinding/Graph/zvaiDirectedGraphInstance.h>
#include <Common/Base/Thread/Task/zvTaskGraph.h>

class zvaiStreamingCollection;
class zvTask;
class zvTaskQueue;
class zvThreadPool;

/// The cluster-graph edge a nav-mesh user edge counts on, found while the user edge's links are live, to
/// count it down later (after the links changed).
struct zvaiClusterUserEdge
{
    /// Runtime id of the section whose cluster graph holds the edge.
    zvInt32 m_graphSection;
    /// The node the edge leaves, in that graph.
    zvInt32 m_node;
    /// Packed key of the cluster the edge leads to.
    zvaiPackedKey m_fromCluster;
};

class zvaiGraphUtils
{
public:
    typedef zvaiInstancedEdgeRun EdgeRange;
    typedef zvTaskGraph::TaskId TaskId;

    struct TaskDependency
    {
        TaskId m_first;
        TaskId m_second;
    };

    // Look-ups

    /// The first edge of fromNode's run that leads to toNode, or -1. Both are section-free.
    static int findEdge(const zvaiDirectedGraphExplicitCost& graph, zvaiPackedKey fromNode, zvaiPackedKey toNode);
    /// The packed key of the edge from one node to another in the cluster graph of the first's
    /// section (original run first, then owned), or -1.
    static zvaiPackedKey findEdgeBetweenNodes(const zvaiStreamingCollection& collection, zvaiPackedKey fromNodeKey,
                                              zvaiPackedKey toNodeKey);
    /// The full target key of an instance edge (-1 for a target of -1).
    static zvaiPackedKey getEdgeTargetKey(const zvaiDirectedGraphInstance& instance, int edgeIndex);
    /// Appends the node's run to an empty array with room for one range.
    static void getNodeEdgeRanges(const zvaiDirectedGraphExplicitCost& graph, int node, zvArray<EdgeRange>& rangesOut);
    /// Appends the node's original run, then its owned run or {-1, 0}, to an empty array with room for two.
    static void getNodeEdgeRanges(const zvaiDirectedGraphInstance& instance, int node, zvArray<EdgeRange>& rangesOut);
    /// Per edge, the node whose range holds it, or -1.
    static zvResult buildEdgeToNodeMap(const zvaiDirectedGraphExplicitCost& graph, zvArray<int>& mapOut);
    static zvResult buildEdgeToNodeMap(const zvaiDirectedGraphInstance& instance, zvArray<int>& mapOut);
    /// Reports ("foundEdge") every edge whose target has no edge back; true when there is none.
    static bool validateReverseEdges(const zvaiDirectedGraphExplicitCost& graph);

    // Cluster-graph edges of nav-mesh user edges

    /// Counts one user edge on the cluster-graph edge that runs, against the user edge's direction,
    /// from the cluster of the face it reaches to the cluster of its start face (the edge is created
    /// when needed).
    static void addClusterUserEdge(zvaiPackedKey startFaceKey, zvaiPackedKey edgeKey,
                                   zvaiStreamingCollection& collection);
    /// Counts one user edge less on that cluster-graph edge; the edge goes with its last user edge.
    static void removeClusterUserEdge(zvaiPackedKey startFaceKey, zvaiPackedKey edgeKey,
                                      zvaiStreamingCollection& collection);
    typedef zvaiClusterUserEdge ClusterUserEdge;
    /// The cluster-graph edge removeClusterUserEdge would count down for the user edge; false when it
    /// counts on none.
    static bool findClusterUserEdge(zvaiPackedKey startFaceKey, zvaiPackedKey edgeKey,
                                    const zvaiStreamingCollection& collection, ClusterUserEdge& out);
    /// Counts one user edge less on a cluster-graph edge found before; the edge goes with its last user edge.
    static void removeClusterUserEdge(const ClusterUserEdge& edge, zvaiStreamingCollection& collection);
    /// Removes every owned user edge into the section from every loaded cluster graph.
    static void removeUserEdgesIntoSection(zvaiStreamingCollection& collection, int sectionId);
    /// Removes every owned edge into the section from the other sections' cluster graphs.
    static void removeEdgesToSection(zvaiStreamingCollection& collection, int sectionId);

    /// The names the nav-mesh user-edge code calls.
    static void addUserEdgeToClusterGraph(zvaiPackedKey startFaceKey, zvaiPackedKey edgeKey,
                                          zvaiStreamingCollection& collection)
    {
        addClusterUserEdge(startFaceKey, edgeKey, collection);
    }
    static void removeUserEdgeFromClusterGraph(zvaiPackedKey startFaceKey, zvaiPackedKey edgeKey,
                                               zvaiStreamingCollection& collection)
    {
        removeClusterUserEdge(startFaceKey, edgeKey, collection);
    }
    static void compactClusterGraph(zvaiDirectedGraphInstance& instance) { compactOwnedEdges(instance); }

    // Editing

    /// Removes the nodes and every edge into them, moving the rest down in place; nodeReindexOut
    /// (or null) gets each old node's new index or -1. otherGraphs (or null) are the graphs whose
    /// streaming sets face this one: their connections are re-indexed too. A failure (out of memory)
    /// leaves everything unchanged.
    static zvResult removeNodes(zvaiDirectedGraphExplicitCost& graph, const zvArray<int>& nodesToRemove,
                                bool invalidateOppositeEdges, zvArray<zvaiDirectedGraphExplicitCost*>* otherGraphs,
                                zvArray<int>* nodeReindexOut);
    /// removeNodes of every node whose run is empty.
    static zvResult removeNodesWithoutEdges(zvaiDirectedGraphExplicitCost& graph,
                                            zvArray<zvaiDirectedGraphExplicitCost*>* otherGraphs);
    /// Drops the owned edges no node's run holds, keeping counters and data words with their edges.
    static void compactOwnedEdges(zvaiDirectedGraphInstance& instance);

    // Tasks

    /// Runs the graph to completion on the queue; the pool's workers (if any) and the calling thread
    /// take its tasks.
    static void runTaskGraph(const zvTaskGraph& taskGraph, zvTaskQueue* taskQueue, zvThreadPool* threadPool);
    /// A graph of the tasks (each referenced while it runs) in which the first of each pair finishes
    /// before the second starts, run with runTaskGraph. Invalid and self dependencies are reported
    /// and left out.
    static void buildTaskGraph(const zvArray<zvTask*>& tasks, const zvArray<TaskDependency>& dependencies,
                               zvTaskQueue* taskQueue, zvThreadPool* threadPool);
};
