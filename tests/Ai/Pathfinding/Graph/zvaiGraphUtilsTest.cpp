/*
 * Checks the graph utilities on small graphs: removing nodes, finding edges, compacting the edges
 * an instance owns, counting user edges between clusters, and running task graphs. The removal
 * tests flatten a graph into per-node views before and after an edit, so results are compared by
 * content and not by storage order. The cluster tests share a fixture in which a mesh instance and
 * its cluster graph sit in one streaming collection, because the utilities reach both through
 * packed keys. The task tests share a queue and a pool and count the runs of each task.
 */
#include "zvaiGraphTestGraphs.h"

#include <Ai/Pathfinding/Graph/zvaiGraphUtils.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/UserEdge/zvaiUserEdgeUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTestMeshes.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Thread/Pool/zvCpuThreadPool.h>
#include <Common/Base/Thread/Task/zvTaskQueue.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

using namespace zvaiGraphTest;
typedef zvaiDirectedGraphExplicitCost::Edge GraphEdge;

namespace
{
    zvArray<int> list(std::initializer_list<int> values)
    {
        zvArray<int> a;
        for (int v : values)
            a.pushBack(v);
        return a;
    }

    /// Everything a node carries after an edit, for comparing with a rebuild.
    struct NodeView
    {
        // The tests that compare views place node i at x = i, so x tells which original node this
        // is after renumbering.
        float x;
        std::vector<zvUint32> data;
        std::vector<std::vector<zvUint32>> edges; // target, cost bits, flags, data words
        bool operator==(const NodeView&) const = default;
    };

    // Walks the edges through each node's run, so two graphs whose runs lie in a different order
    // in m_edges still give equal views. The layout itself has to be checked separately, and an
    // edge that no run covers does not show up.
    std::vector<NodeView> view(const zvaiDirectedGraphExplicitCost& g)
    {
        std::vector<NodeView> out;
        for (int n = 0; n < g.getNumNodes(); ++n)
        {
            NodeView v;
            v.x = g.m_positions[n].getComponent(0);
            for (int w = 0; w < g.m_nodeDataStriding; ++w)
                v.data.push_back(g.m_nodeData[n * g.m_nodeDataStriding + w]);
            const auto& node = g.m_nodes[n];
            for (int k = 0; k < node.m_numEdges; ++k)
            {
                const int e = node.m_startEdgeIndex + k;
                // getBits is signed; going through zvUint16 keeps a set top bit from spreading
                // into the upper half of the word.
                std::vector<zvUint32> edge = {g.m_edges[e].m_target, zvUint32(zvUint16(g.m_edges[e].m_cost.getBits())),
                                              g.m_edges[e].m_flags};
                for (int w = 0; w < g.m_edgeDataStriding; ++w)
                    edge.push_back(g.m_edgeData[e * g.m_edgeDataStriding + w]);
                v.edges.push_back(edge);
            }
            out.push_back(v);
        }
        return out;
    }
} // namespace

TEST(zvaiGraphUtilsTest, RemoveNodesDropsTheirEdgesAndReindexesTheRest)
{
    TestGraph g({zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(2, 0, 0)},
                {{0, 1, 1.0f}, {1, 2, 1.0f}, {2, 0, 1.0f}});
    {
        zvTest::MessageCapture capture;
        EXPECT_TRUE(zvaiGraphUtils::removeNodes(*g.m_graph, zvArray<int>(), true, nullptr, nullptr).isSuccess());
        EXPECT_EQ(3, g.m_graph->getNumNodes());
        EXPECT_EQ(3, g.m_graph->getNumEdges());
        EXPECT_TRUE(capture.text().empty());
    }
    zvArray<int> reindex;
    // The edges form the cycle 0 to 1 to 2 to 0. Without node 1 just the edge 2 to 0 survives: old
    // node 2 becomes node 1 and its edge moves from index 2 to 0. Node 0 is left with no edges,
    // which is stored as start -1.
    ASSERT_TRUE(zvaiGraphUtils::removeNodes(*g.m_graph, list({1}), true, nullptr, &reindex).isSuccess());
    ASSERT_EQ(2, g.m_graph->getNumNodes());
    ASSERT_EQ(1, g.m_graph->getNumEdges());
    EXPECT_EQ(-1, g.m_graph->m_nodes[0].m_startEdgeIndex);
    EXPECT_EQ(0, g.m_graph->m_nodes[0].m_numEdges);
    EXPECT_EQ(0, g.m_graph->m_nodes[1].m_startEdgeIndex);
    EXPECT_EQ(1, g.m_graph->m_nodes[1].m_numEdges);
    EXPECT_EQ(0u, g.m_graph->m_edges[0].m_target);
    EXPECT_EQ(2.0f, g.m_graph->m_positions[1].getComponent(0));
    ASSERT_EQ(3, reindex.getSize());
    EXPECT_EQ(0, reindex[0]);
    EXPECT_EQ(-1, reindex[1]);
    EXPECT_EQ(1, reindex[2]);

    TestGraph h({zvVector4f(0, 0, 0), zvVector4f(1, 0, 0)}, {{0, 1, 1.0f}});
    zvTest::MessageCapture capture;
    // Node 1 is listed twice and the list is unsorted. The duplicate is reported, yet the outcome
    // is that of removing nodes 0 and 1 once.
    zvaiGraphUtils::removeNodes(*h.m_graph, list({1, 0, 1}), true, nullptr, nullptr);
    EXPECT_TRUE(capture.contains("nodesToRemove[i] != nodesToRemove[i+1]"));
    EXPECT_EQ(0, h.m_graph->getNumNodes());
}

TEST(zvaiGraphUtilsTest, RemoveNodesMatchesARebuildOnRandomGraphs)
{
    std::mt19937 rng(777);
    for (int trial = 0; trial < 200; ++trial)
    {
        const int n = 1 + int(rng() % 30);
        const bool reversed = trial % 2 == 1;
        zvaiDirectedGraphExplicitCost* graph = new zvaiDirectedGraphExplicitCost();
        graph->m_nodeDataStriding = 2;
        graph->m_edgeDataStriding = 1;
        std::vector<int> degree(static_cast<size_t>(n));
        int total = 0;
        for (int i = 0; i < n; ++i)
        {
            degree[size_t(i)] = int(rng() % 5);
            total += degree[size_t(i)];
        }
        graph->m_nodes.setSize(n);
        graph->m_edges.setSize(total);
        // Runs stored in node order, or back to front so that kept edges move up (the permutation).
        int next = reversed ? total : 0;
        for (int i = 0; i < n; ++i)
        {
            graph->m_positions.pushBack(zvVector4f(zvReal(i), 0, 0));
            graph->m_nodeData.pushBack(zvUint32(100 + i));
            graph->m_nodeData.pushBack(zvUint32(rng()));
            const int d = degree[size_t(i)];
            if (reversed)
                next -= d;
            // Back to front with degrees 2 and 1, next starts at 3, node 0 gets the run at 1 and
            // node 1 the run at 0. A node without edges gets start 0, which says nothing about
            // where its neighbours' runs lie.
            graph->m_nodes[i] = {d ? next : 0, d};
            if (!reversed)
                next += d;
        }
        graph->m_edgeData.setSize(total);
        for (int e = 0; e < total; ++e)
        {
            graph->m_edges[e].m_target = rng() % zvUint32(n);
            graph->m_edges[e].m_cost.setRealRounded(zvReal(e));
            graph->m_edges[e].m_flags = zvUint16(rng() % 2);
            graph->m_edgeData[e] = zvUint32(rng());
        }
        // A streaming set toward another graph that mirrors it.
        graph->m_streamingSets.setSize(1);
        graph->m_streamingSets[0].m_thisUid = 1;
        graph->m_streamingSets[0].m_oppositeUid = 2;
        zvaiDirectedGraphExplicitCost* other = new zvaiDirectedGraphExplicitCost();
        other->m_streamingSets.setSize(1);
        other->m_streamingSets[0].m_thisUid = 2;
        other->m_streamingSets[0].m_oppositeUid = 1;
        for (int c = 0; c < 4; ++c)
        {
            zvaiStreamingSet::GraphConnection conn = {};
            conn.m_nodeIndex = int(rng() % zvUint32(n));
            conn.m_oppositeNodeIndex = 7;
            graph->m_streamingSets[0].m_graphConnections.pushBack(conn);
            std::swap(conn.m_nodeIndex, conn.m_oppositeNodeIndex);
            other->m_streamingSets[0].m_graphConnections.pushBack(conn);
        }

        std::vector<int> removeList;
        for (int i = 0; i < n; ++i)
            if (rng() % 3 == 0)
                removeList.push_back(i);
        std::shuffle(removeList.begin(), removeList.end(), rng);

        // The rebuild: kept nodes in order with their kept edges, targets renumbered.
        std::vector<int> reindex(size_t(n), -1);
        int kept = 0;
        // New indices follow the old order: with n = 4 and node 1 removed, reindex is 0, -1, 1, 2.
        for (int i = 0; i < n; ++i)
            if (std::find(removeList.begin(), removeList.end(), i) == removeList.end())
                reindex[size_t(i)] = kept++;
        std::vector<NodeView> before = view(*graph), expected;
        for (int i = 0; i < n; ++i)
        {
            if (reindex[size_t(i)] < 0)
                continue;
            NodeView v = before[size_t(i)];
            v.edges.clear();
            for (auto edge : before[size_t(i)].edges)
            {
                if (reindex[edge[0]] < 0)
                    continue;
                edge[0] = zvUint32(reindex[edge[0]]);
                v.edges.push_back(edge);
            }
            expected.push_back(v);
        }
        std::vector<int> connections;
        // Looked up now because the edit overwrites m_nodeIndex. A connection of a removed node is
        // expected to stay in the set with index -1.
        for (int c = 0; c < 4; ++c)
            connections.push_back(reindex[size_t(graph->m_streamingSets[0].m_graphConnections[c].m_nodeIndex)]);

        zvArray<int> removal;
        for (int r : removeList)
            removal.pushBack(r);
        zvArray<zvaiDirectedGraphExplicitCost*> others;
        others.pushBack(other);
        ASSERT_TRUE(zvaiGraphUtils::removeNodes(*graph, removal, true, &others, nullptr).isSuccess());
        EXPECT_EQ(expected, view(*graph)) << trial;
        EXPECT_EQ(2 * kept, graph->m_nodeData.getSize());
        EXPECT_EQ(graph->getNumEdges(), graph->m_edgeData.getSize());
        // After an edit the runs follow the node order and cover the edges once (an empty list
        // changes nothing at all).
        int covered = 0;
        for (int i = 0; !removeList.empty() && i < graph->getNumNodes(); ++i)
        {
            const auto& node = graph->m_nodes[i];
            // The views do not show the layout, so it is checked here: runs are packed without
            // gaps in node order, and an empty run has start -1 rather than the 0 it was built
            // with.
            if (node.m_numEdges)
                EXPECT_EQ(covered, node.m_startEdgeIndex) << trial;
            else
                EXPECT_EQ(-1, node.m_startEdgeIndex) << trial;
            covered += node.m_numEdges;
        }
        EXPECT_EQ(removeList.empty() ? total : covered, graph->getNumEdges());
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_EQ(connections[size_t(c)], graph->m_streamingSets[0].m_graphConnections[c].m_nodeIndex);
            // The other graph names the same node as its opposite, so its copy has to follow the
            // renumbering.
            EXPECT_EQ(connections[size_t(c)], other->m_streamingSets[0].m_graphConnections[c].m_oppositeNodeIndex);
        }
        graph->removeReference();
        other->removeReference();
    }
}

TEST(zvaiGraphUtilsTest, RemoveNodesOutOfMemoryLeavesTheGraphUnchanged)
{
    // Edges stored back to front, so that the edit would need its permutation.
    TestGraph g({zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(2, 0, 0)}, {});
    const GraphEdge e = {zvHalf(1.0f), 0, 0};
    for (int i = 0; i < 3; ++i)
        g.m_graph->m_edges.pushBack(e);
    g.m_graph->m_edges[0].m_target = 0;
    g.m_graph->m_edges[1].m_target = 2;
    // Node 2 owns edge 0 and node 0 owns edges 1 and 2. Removing node 1 drops none of them, but
    // node order puts node 0's edges at 0 and 1 and node 2's at 2, so all three move.
    g.m_graph->m_nodes[2] = {0, 1};
    g.m_graph->m_nodes[0] = {1, 2};
    g.m_graph->m_edges[2].m_target = 2;
    const std::vector<NodeView> before = view(*g.m_graph);
    zvMemoryRouter& router = zvMemoryRouter::getInstance();
    zvMemoryAllocator& heap = router.heap();
    bool succeeded = false;
    // granted rises by one until the call succeeds, so failure is tried at successive points of
    // the edit. The bound of 8 ends the loop if success does not come, which the assertion after
    // it catches.
    for (int granted = 0; granted < 8 && !succeeded; ++granted)
    {
        // Built before the failing heap is installed, so that its own allocation is neither
        // refused nor counted.
        zvArray<int> removal = list({1});
        zvTest::FailingAllocator failing(granted);
        router.setHeap(&failing);
        const zvResult r = zvaiGraphUtils::removeNodes(*g.m_graph, removal, true, nullptr, nullptr);
        // The real heap goes back in before anything else runs, because the failing one lives for
        // just this iteration and must not stay installed.
        router.setHeap(&heap);
        succeeded = r.isSuccess();
        if (!succeeded)
        {
            EXPECT_EQ(before, view(*g.m_graph)) << granted;
        }
    }
    ASSERT_TRUE(succeeded);
    EXPECT_EQ(2, g.m_graph->getNumNodes());
}

TEST(zvaiGraphUtilsTest, LookupsAndReverseEdgeValidation)
{
    TestGraph g({zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(2, 0, 0)},
                {{0, 1, 1.0f}, {1, 0, 1.0f}, {1, 2, 1.0f}}, 2);
    // This edge carries a full packed key as its target: section 5 from bit 22 up, node 9 below.
    // With this flag getEdgeTargetKey returns it as it stands; the next edge's plain target 1 is
    // completed with the instance's own section 2.
    g.addOwnedEdge(2, key(5, 9), 1.0f, zvaiDirectedGraphExplicitCost::EDGE_EXTERNAL_OPPOSITE);
    g.addOwnedEdge(2, 1, 1.0f);
    EXPECT_EQ(2, zvaiGraphUtils::findEdge(*g.m_graph, 1, 2));
    // The edge 2 to 1 belongs to the instance, and findEdge on the graph does not see it.
    EXPECT_EQ(-1, zvaiGraphUtils::findEdge(*g.m_graph, 2, 1));
    // The run of two took a new block (4, 5); the block of one it left (3) is free.
    EXPECT_EQ(key(5, 9), zvaiGraphUtils::getEdgeTargetKey(*g.m_instance, 4));
    EXPECT_EQ(key(2, 1), zvaiGraphUtils::getEdgeTargetKey(*g.m_instance, 5));

    zvArray<zvaiGraphUtils::EdgeRange> ranges;
    ranges.reserve(2);
    // Two ranges come back: first the node's run in the graph, empty here but still listed, then
    // its owned run.
    zvaiGraphUtils::getNodeEdgeRanges(*g.m_instance, 2, ranges);
    ASSERT_EQ(2, ranges.getSize());
    EXPECT_EQ(3, ranges[0].m_startEdgeIndex);
    EXPECT_EQ(0, ranges[0].m_numEdges);
    EXPECT_EQ(4, ranges[1].m_startEdgeIndex);
    EXPECT_EQ(2, ranges[1].m_numEdges);
    zvArray<int> map;
    ASSERT_TRUE(zvaiGraphUtils::buildEdgeToNodeMap(*g.m_instance, map).isSuccess());
    // Edges 0 to 2 are the graph's, 3 is the freed slot and maps to -1, 4 and 5 are node 2's owned
    // run.
    const int expectedMap[] = {0, 1, 1, -1, 2, 2};
    ASSERT_EQ(6, map.getSize());
    for (int e = 0; e < 6; ++e)
        EXPECT_EQ(expectedMap[e], map[e]);

    zvaiStreamingCollection collection;
    ASSERT_TRUE(collection.addGraph(g.m_instance).isSuccess());
    const int section = g.m_instance->getRuntimeId();
    // Here an owned edge is found too. The result packs the section with edge index 5, not with a
    // node index.
    EXPECT_EQ(key(section, 5), zvaiGraphUtils::findEdgeBetweenNodes(collection, key(section, 2), key(section, 1)));
    EXPECT_EQ(ZVAI_INVALID_PACKED_KEY,
              zvaiGraphUtils::findEdgeBetweenNodes(collection, key(section, 0), key(section, 2)));
    collection.clear();

    zvTest::MessageCapture capture;
    EXPECT_FALSE(zvaiGraphUtils::validateReverseEdges(*g.m_graph));
    // The edge 1 to 2 is the one without a partner: its reverse was added to the instance, which
    // this check on the graph does not see.
    EXPECT_EQ(1, capture.count("foundEdge"));
    TestGraph symmetric({zvVector4f(0, 0, 0), zvVector4f(1, 0, 0)}, {{0, 1, 1.0f}, {1, 0, 1.0f}});
    EXPECT_TRUE(zvaiGraphUtils::validateReverseEdges(*symmetric.m_graph));
}

TEST(zvaiGraphUtilsTest, CompactingKeepsEveryRunsEdgesCountersAndData)
{
    TestGraph g({zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(2, 0, 0)}, {}, 0, 1);
    zvUint32 next = 1;
    // Each added edge gets the next number as its target, ten times that as its data and the
    // number itself as its counter, so the three parallel arrays can be checked against one
    // another after edges have moved.
    auto add = [&](int node)
    {
        zvaiDirectedGraphInstance::EdgeData* data;
        zvInt32* count;
        GraphEdge* e = g.m_instance->addEdgeForNode(node, data, &count);
        e->m_target = next;
        *data = next * 10;
        *count = int(next);
        ++next;
    };
    // Interleaved growth leaves the old runs behind as free blocks; a removal leaves one more.
    add(0), add(1), add(0), add(2), add(1), add(0);
    // Node 2 loses its one edge, number 4. Node 0 keeps 1, 3 and 6 and node 1 keeps 2 and 5, so
    // five live edges remain, while getNumOwnedEdges still counts the free slots as well.
    g.m_instance->removeOwnedEdge(2, g.m_instance->getOwnedEdgeRun(2).m_startEdgeIndex);
    std::vector<std::vector<zvUint32>> before(3);
    for (int n = 0; n < 3; ++n)
    {
        const zvaiInstancedEdgeRun run = g.m_instance->getOwnedEdgeRun(n);
        for (int k = 0; k < run.m_numEdges; ++k)
            before[size_t(n)].push_back(g.m_instance->getEdge(run.m_startEdgeIndex + k).m_target);
    }
    ASSERT_GT(g.m_instance->getNumOwnedEdges(), 5);

    zvaiGraphUtils::compactOwnedEdges(*g.m_instance);
    EXPECT_EQ(5, g.m_instance->getNumOwnedEdges());
    EXPECT_EQ(5, g.m_instance->m_userEdgeCount.getSize());
    EXPECT_EQ(5, g.m_instance->m_ownedEdgeData.getSize());
    for (int n = 0; n < 3; ++n)
    {
        const zvaiInstancedEdgeRun run = g.m_instance->getOwnedEdgeRun(n);
        ASSERT_EQ(int(before[size_t(n)].size()), run.m_numEdges);
        for (int k = 0; k < run.m_numEdges; ++k)
        {
            // The graph has no edges of its own, so an edge index is also the index into the owned
            // arrays. Otherwise the number of original edges would have to be subtracted first.
            const int e = run.m_startEdgeIndex + k;
            const zvUint32 t = g.m_instance->getEdge(e).m_target;
            EXPECT_EQ(before[size_t(n)][size_t(k)], t);
            EXPECT_EQ(t * 10, g.m_instance->m_ownedEdgeData[e]);
            EXPECT_EQ(int(t), g.m_instance->m_userEdgeCount[e]);
        }
    }
    EXPECT_TRUE(g.m_instance->validate());
}

namespace
{
    /// Two rows of three unit quads; faces 0 and 1 lie in clusters 0 and 1, the rest in cluster 1.
    struct ClusterFixture
    {
        // The cluster graph starts with two nodes and no edges, so the edges a test finds in it
        // were added through the utilities.
        ClusterFixture() : m_clusters({zvVector4f(0.5f, 0.5f, 0), zvVector4f(2, 1, 0)}, {}, 0)
        {
            m_mesh = new zvaiNavMesh();
            zvaiTest::buildGrid(*m_mesh, 3, 2);
            for (int f = 0; f < m_mesh->getNumFaces(); ++f)
                m_mesh->m_faces[f].m_clusterIndex = f == 0 ? 0 : 1;
            // Face 0's top side is blocked.
            m_mesh->m_edges[2].m_flags |= zvaiNavMesh::EDGE_BLOCKED;
            m_instance = new zvaiNavMeshInstance();
            m_instance->init(m_mesh, 1, true);
            m_collection.addInstance(m_instance, ZV_NULL, m_clusters.m_instance);
            m_graph = m_clusters.m_instance;
        }
        ~ClusterFixture()
        {
            // Emptied first, so that the collection is done with the instances before the
            // references held here are given up.
            m_collection.clear();
            m_instance->removeReference();
            m_mesh->removeReference();
        }
        zvaiPackedKey faceKey(int f) const { return key(m_instance->getRuntimeId(), f); }
        // The grid's faces have four edges in a row, so side 1 of face 1 is edge 4 * 1 + 1 = 5.
        zvaiPackedKey edgeKey(int f, int side) const { return key(m_instance->getRuntimeId(), 4 * f + side); }

        TestGraph m_clusters;
        zvaiNavMesh* m_mesh;
        zvaiNavMeshInstance* m_instance;
        zvaiDirectedGraphInstance* m_graph;
        zvaiStreamingCollection m_collection;
    };
} // namespace

TEST(zvaiGraphUtilsTest, ClusterUserEdgesAreCountedAgainstTheUserEdgesDirection)
{
    ClusterFixture f;
    // Face 0's right side leads into face 1: the cluster edge runs from cluster 1 back to cluster 0.
    zvaiGraphUtils::addClusterUserEdge(f.faceKey(0), f.edgeKey(0, 1), f.m_collection);
    // Both calls count towards the same cluster edge: there is one edge afterwards and its counter
    // is 2.
    zvaiGraphUtils::addUserEdgeToClusterGraph(f.faceKey(0), f.edgeKey(0, 1), f.m_collection);
    const zvaiInstancedEdgeRun run = f.m_graph->getOwnedEdgeRun(1);
    ASSERT_EQ(1, run.m_numEdges);
    const GraphEdge& e = f.m_graph->getEdge(run.m_startEdgeIndex);
    // The lower 22 bits of a target are the node index, as in key(); the mask drops any section
    // above them.
    EXPECT_EQ(0u, e.m_target & 0x3FFFFF);
    EXPECT_EQ(zvaiDirectedGraphExplicitCost::EDGE_IS_USER, e.m_flags);
    // Counters exist for owned edges alone, so the number of original edges is taken off the
    // index.
    EXPECT_EQ(2, f.m_graph->m_userEdgeCount[run.m_startEdgeIndex - f.m_graph->getNumOriginalEdges()]);
    // The midpoints of the edge and of its opposite coincide.
    EXPECT_EQ(0.0f, e.m_cost.getReal());

    // The first removal lowers the counter to 1 and the edge stays; the second brings it to 0 and
    // the edge goes.
    zvaiGraphUtils::removeClusterUserEdge(f.faceKey(0), f.edgeKey(0, 1), f.m_collection);
    EXPECT_EQ(1, f.m_graph->getOwnedEdgeRun(1).m_numEdges);
    zvaiGraphUtils::removeUserEdgeFromClusterGraph(f.faceKey(0), f.edgeKey(0, 1), f.m_collection);
    EXPECT_EQ(0, f.m_graph->getOwnedEdgeRun(1).m_numEdges);
    // A removed edge leaves a free slot behind; compacting gives it back, which brings the owned
    // count to 0.
    zvaiGraphUtils::compactClusterGraph(*f.m_graph);
    EXPECT_EQ(0, f.m_graph->getNumOwnedEdges());

    // Inside one cluster, into no face, and across a blocked edge: nothing changes.
    zvaiGraphUtils::addClusterUserEdge(f.faceKey(1), f.edgeKey(1, 1), f.m_collection);
    zvaiGraphUtils::addClusterUserEdge(f.faceKey(0), f.edgeKey(0, 0), f.m_collection);
    // Side 2 would lead into cluster 1, but the blocked flag set in the fixture rules it out.
    zvaiGraphUtils::addClusterUserEdge(f.faceKey(0), f.edgeKey(0, 2), f.m_collection);
    EXPECT_EQ(0, f.m_graph->getNumOwnedEdges());

    zvTest::MessageCapture capture;
    zvaiGraphUtils::removeClusterUserEdge(f.faceKey(0), f.edgeKey(0, 1), f.m_collection);
    EXPECT_TRUE(capture.contains("Can't find the corresponding edge to remove."));
}

TEST(zvaiGraphUtilsTest, UserEdgesKeepTheClusterGraphInStep)
{
    ClusterFixture f;
    zvaiUserEdgeUtils::UserEdgePair pair;
    pair.setPoint(0, zvVector4f(0.5f, 0.25f, 0));
    pair.setPoint(1, zvVector4f(0.5f, 0.75f, 0));
    pair.setPoint(2, zvVector4f(2.5f, 0.75f, 0));
    pair.setPoint(3, zvVector4f(2.5f, 0.25f, 0));
    pair.m_instanceUidA = pair.m_instanceUidB = 1;
    pair.m_faceA = 0;
    pair.m_faceB = 2;
    // Both directions are set, so two cluster edges are expected, one in each cluster's run.
    pair.m_direction = zvaiUserEdgeUtils::USER_EDGE_A_TO_B | zvaiUserEdgeUtils::USER_EDGE_B_TO_A;
    zvaiUserEdgeUtils::addUserEdgePair(f.m_collection, pair, zvaiUserEdgeUtils::UpdateParameters());
    // Each direction gives the cluster it reaches an edge back to the cluster it leaves.
    const zvaiInstancedEdgeRun into0 = f.m_graph->getOwnedEdgeRun(1);
    const zvaiInstancedEdgeRun into1 = f.m_graph->getOwnedEdgeRun(0);
    ASSERT_EQ(1, into0.m_numEdges);
    ASSERT_EQ(1, into1.m_numEdges);
    EXPECT_EQ(0u, f.m_graph->getEdge(into0.m_startEdgeIndex).m_target);
    EXPECT_EQ(1u, f.m_graph->getEdge(into1.m_startEdgeIndex).m_target);
    // The cost is the distance between the two segments' midpoints.
    EXPECT_NEAR(2.0f, f.m_graph->getEdge(into0.m_startEdgeIndex).m_cost.getReal(), 0.02f);

    zvTest::MessageCapture capture;
    // Clearing face 0 alone removes both directions, and with them both cluster edges. The empty
    // capture shows that the counters matched and no missing edge was reported.
    zvaiUserEdgeUtils::removeUserEdgesFromFace(f.m_collection, f.faceKey(0), nullptr,
                                               zvaiUserEdgeUtils::RemoveParameters());
    EXPECT_EQ(0, f.m_graph->getOwnedEdgeRun(0).m_numEdges);
    EXPECT_EQ(0, f.m_graph->getOwnedEdgeRun(1).m_numEdges);
    EXPECT_TRUE(capture.text().empty()) << capture.text();
}

namespace
{
    // Counts its runs and how many of them happened on the calling thread. The counters are atomic
    // because pool threads may be running tasks too. s_caller is shared by all tasks and must be
    // set before the first one runs, since process reads it without a lock.
    struct alignas(16) CountingTask : public zvTask
    {
        void process() override
        {
            m_runs.fetch_add(1);
            if (std::this_thread::get_id() == s_caller)
                m_onCaller.fetch_add(1);
        }
        std::atomic<int> m_runs{0};
        std::atomic<int> m_onCaller{0};
        static std::thread::id s_caller;
    };
    std::thread::id CountingTask::s_caller;

    // Holds a queue and a pool of three threads. It has to be constructed on the thread that later
    // runs the graph, because the constructor records the current thread as the caller.
    struct TaskGraphFixture
    {
        TaskGraphFixture() : m_queue(new zvTaskQueue())
        {
            zvCpuThreadPoolCinfo info;
            info.m_numThreads = 3;
            m_pool = new zvCpuThreadPool(info);
            CountingTask::s_caller = std::this_thread::get_id();
        }
        ~TaskGraphFixture()
        {
            m_pool->removeReference();
            m_queue->removeReference();
        }
        /// n counting tasks, and the list of them that buildTaskGraph takes.
        void makeTasks(int n)
        {
            // The atomics make a task neither copyable nor movable, so the vector is made at full
            // size and its buffer handed over whole. m_list then points into that buffer, so
            // m_tasks must not be resized or replaced while the list is in use.
            m_tasks = std::vector<CountingTask>(size_t(n));
            for (CountingTask& t : m_tasks)
                m_list.pushBack(&t);
        }
        zvTaskQueue* m_queue;
        zvCpuThreadPool* m_pool;
        std::vector<CountingTask> m_tasks;
        zvArray<zvTask*> m_list;
    };
} // namespace

TEST(zvaiGraphUtilsTest, TaskGraphsRunEachTaskOnceWithTheCallingThreadTakingPart)
{
    TaskGraphFixture fx;
    std::vector<CountingTask> tasks(1000);
    for (zvThreadPool* pool : {static_cast<zvThreadPool*>(fx.m_pool), static_cast<zvThreadPool*>(nullptr)})
    {
        zvTaskGraph graph;
        for (CountingTask& t : tasks)
            graph.addReferencedTask(&t);
        // Ids count up from 0 in the order of adding, so the loop index serves as the id. The
        // linked pairs are 0 and 1, 7 and 8, 14 and 15, and so on; the other tasks are free to run
        // at any time.
        for (int i = 1; i < 1000; i += 7)
            graph.addDependency(zvTaskGraph::TaskId(zvUint16(i - 1)), zvTaskGraph::TaskId(zvUint16(i)));
        zvaiGraphUtils::runTaskGraph(graph, fx.m_queue, pool);
    }
    int onCaller = 0;
    for (CountingTask& t : tasks)
    {
        // One run comes from the pass with the pool and one from the pass without.
        EXPECT_EQ(2, t.m_runs.load());
        // How many of the pooled runs land on the calling thread varies, so the 1000 runs of the
        // second pass are the firm lower bound.
        onCaller += t.m_onCaller.load();
        // The graph's reference is gone with the graph.
        EXPECT_EQ(1, t.getReferenceCount());
    }
    // Without a pool the calling thread runs every task.
    EXPECT_GE(onCaller, 1000);
}

TEST(zvaiGraphUtilsTest, BuildTaskGraphReportsAndSkipsBadDependencies)
{
    TaskGraphFixture fx;
    fx.makeTasks(5);
    typedef zvaiGraphUtils::TaskDependency Dep;
    typedef zvTaskGraph::TaskId Id;
    zvArray<Dep> deps;
    deps.pushBack(Dep{Id(0), Id(1)});
    // Three bad entries follow the good one: a task linked to itself, the id value 0xFFFF that
    // stands for no task, and id 9 where the ids end at 4.
    deps.pushBack(Dep{Id(3), Id(3)});
    deps.pushBack(Dep{Id(0xFFFF), Id(2)});
    deps.pushBack(Dep{Id(2), Id(9)});
    zvTest::MessageCapture capture;
    zvaiGraphUtils::buildTaskGraph(fx.m_list, deps, fx.m_queue, fx.m_pool);
    EXPECT_TRUE(capture.contains("A task cannot depend on itself"));
    EXPECT_TRUE(capture.contains("m_value != (TYPE)INVALID_VALUE"));
    EXPECT_TRUE(capture.contains("Invalid task ID(s)"));
    // Tasks 2 and 3 appear in bad entries and still run once: a skipped dependency does not hold
    // its task back.
    for (CountingTask& t : fx.m_tasks)
        EXPECT_EQ(1, t.m_runs.load());
}

TEST(zvaiGraphUtilsTest, AGraphHoldsAtMost0xFFFFTasks)
{
    TaskGraphFixture fx;
    // 0x10000 is one more than fits: ids are 16 bits wide and 0xFFFF is the invalid value, so
    // usable ids end at 0xFFFE.
    fx.makeTasks(0x10000);
    zvTest::MessageCapture capture;
    zvaiGraphUtils::buildTaskGraph(fx.m_list, zvArray<zvaiGraphUtils::TaskDependency>(), fx.m_queue, fx.m_pool);
    EXPECT_EQ(1, capture.count("Graph is full"));
    for (int i = 0; i < 0x10000; ++i)
    {
        // The task at index 0xFFFF is the one refused, so it does not run. ASSERT stops at the
        // first mismatch, where EXPECT could print tens of thousands of them.
        ASSERT_EQ(i < 0xFFFF ? 1 : 0, fx.m_tasks[size_t(i)].m_runs.load()) << i;
        ASSERT_EQ(1, fx.m_tasks[size_t(i)].getReferenceCount());
    }
}
