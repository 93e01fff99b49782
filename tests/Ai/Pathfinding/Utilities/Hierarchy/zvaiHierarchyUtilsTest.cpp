/*
 * Tests the grouping of nav mesh faces into clusters and the coarse graph built from them, from
 * the sparse cost table up to path searches that use the graph. Many tests run clusterNavMesh
 * through Clustered, which keeps mesh, graph and result together; the neighbour pass and the graph
 * stage run on a Section instead. Clustering writes an index onto each face and a node per cluster
 * into the graph, so the tests check one against the other. Tests that refuse allocations swap the
 * memory router's heap, and objects made under a swapped heap must be freed before it is put back.
 */
#include <Ai/Pathfinding/Utilities/Hierarchy/zvaiHierarchyUtils.h>

#include "zvaiFaceGraphTestSection.h"

#include <Ai/Pathfinding/Astar/CostModifier/zvaiAstarCostModifier.h>
#include <Ai/Pathfinding/Graph/zvaiDirectedGraphInstance.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/Utilities/zvaiPathfindingTestWorld.h>
#include <Ai/Pathfinding/World/zvaiWorld.h>
#include <Ai/Pathfinding/World/zvaiWorldTestWorld.h>
#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Support/Ai/zvaiTestMeshes.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>
#include <Support/zvTimerCapture.h>

#include <gtest/gtest.h>

#include <iostream>
#include <set>
#include <vector>

typedef zvaiHierarchyUtils Utils;
typedef Utils::SemiSparse2dArraySorted Table;
typedef zvaiTest::FaceGraphSection Section;
using zvaiTest::face0;

namespace
{
    Utils::ClusterSettings settings(int facesPerCluster)
    {
        Utils::ClusterSettings s;
        s.m_desiredFacesPerCluster = facesPerCluster;
        return s;
    }

    /// A clustering run and what it left.
    struct Clustered
    {
        // Takes over the caller's reference to the mesh, which the destructor releases. The result
        // is stored instead of asserted, because gtest's fatal assertions cannot be used in a
        // constructor.
        explicit Clustered(zvaiNavMesh* mesh, int facesPerCluster = 20) : m_mesh(mesh)
        {
            m_graph = new zvaiDirectedGraphExplicitCost();
            const Utils::ClusterSettings s = settings(facesPerCluster);
            m_result = Utils::clusterNavMesh(*m_mesh, *m_graph, &s);
        }
        ~Clustered()
        {
            m_graph->removeReference();
            m_mesh->removeReference();
        }
        Clustered(const Clustered&) = delete;
        Clustered& operator=(const Clustered&) = delete;

        int cluster(int f) const { return m_mesh->m_faces[f].m_clusterIndex; }
        int numClusters() const { return m_graph->getNumNodes(); }
        std::vector<int> clusters() const
        {
            std::vector<int> out;
            for (int f = 0; f < m_mesh->getNumFaces(); ++f)
                out.push_back(cluster(f));
            return out;
        }
        /// Edges as (source, target) pairs.
        std::vector<std::pair<int, int>> edges() const
        {
            std::vector<std::pair<int, int>> out;
            for (int n = 0; n < m_graph->getNumNodes(); ++n)
            {
                const zvaiDirectedGraphExplicitCost::Node& node = m_graph->m_nodes[n];
                // A node's edges lie in one contiguous run starting at m_startEdgeIndex. The pairs
                // therefore come out grouped by ascending source, and comparing two lists compares
                // the edge order too.
                for (int e = node.m_startEdgeIndex; e < node.m_startEdgeIndex + node.m_numEdges; ++e)
                    out.push_back({n, int(m_graph->m_edges[e].m_target)});
            }
            return out;
        }

        zvaiNavMesh* m_mesh;
        zvaiDirectedGraphExplicitCost* m_graph;
        zvResult m_result;
    };

} // namespace

TEST(zvaiHierarchyUtilsTable, SetKeepsRowsSortedAndAbsentEntriesReadTheDefault)
{
    Table t;
    // The second argument is the cost read back for an entry that was never set.
    t.init(4, 1000000.0f);
    t.set(1, 7, 3.0f);
    t.set(1, 2, 1.0f);
    t.set(1, 5, 2.0f);
    // Setting column 7 again replaces 3.0 with 4.0, so the row still has three entries.
    t.set(1, 7, 4.0f);
    ASSERT_EQ(t.getRow(1).getSize(), 3);
    const int columns[3] = {2, 5, 7};
    const zvReal costs[3] = {1.0f, 2.0f, 4.0f};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(t.getRow(1)[i].m_t, columns[i]);
        EXPECT_EQ(t.getRow(1)[i].m_cost, costs[i]);
    }
    EXPECT_EQ(t.get(1, 3), 1000000.0f);
    EXPECT_EQ(t.get(0, 3), 1000000.0f);
    // This is the 4 passed to init, not a limit on the column numbers: row 1 already holds column
    // 7.
    EXPECT_EQ(t.getNumColumns(), 4);

    // findColumn on one entry: equal, greater, smaller.
    t.set(2, 5, 0.5f);
    // The start value is no possible position, so an insertAt that findColumn failed to write
    // would show up in the checks below.
    int insertAt = -7;
    EXPECT_EQ(t.findColumn(2, 5, insertAt), 0);
    EXPECT_EQ(t.findColumn(2, 9, insertAt), -1);
    // On a miss, insertAt is the place that keeps the row sorted: 9 goes after the lone 5, at
    // position 1, and 1 goes before it, at 0.
    EXPECT_EQ(insertAt, 1);
    EXPECT_EQ(t.findColumn(2, 1, insertAt), -1);
    EXPECT_EQ(insertAt, 0);
    // Row 1 holds columns 2, 5 and 7, so 6 belongs between the last two, at position 2.
    EXPECT_EQ(t.findColumn(1, 6, insertAt), -1);
    EXPECT_EQ(insertAt, 2);
    t.clear();
    EXPECT_EQ(t.getNumColumns(), 0);
}

TEST(zvaiHierarchyUtilsTable, FindClosestTakesTheCheapestRecordedRepresentative)
{
    Table t;
    t.init(1, 1000000.0f);
    t.set(0, 3, 2.0f);
    t.set(0, 6, 2.0f);
    t.set(0, 9, 5.0f);
    zvArray<Utils::RepGroupPair> pairs;
    zvReal cost = 0.0f;
    // Each pair is a representative face and its group. Faces 1 and 4 have no entry in row 0, so
    // the answer is -1 with the default cost.
    pairs.pushBack({1, 0});
    pairs.pushBack({4, 1});
    EXPECT_EQ(t.findClosest(0, pairs, cost), -1);
    EXPECT_EQ(cost, 1000000.0f);
    pairs.clear();
    // Sorted by representative; of the equal costs the smaller face wins.
    pairs.pushBack({3, 2});
    pairs.pushBack({6, 0});
    pairs.pushBack({9, 1});
    // Faces 3 and 6 both cost 2.0 and face 9 costs 5.0. Face 3 wins the tie and the result is its
    // group, 2, which differs from its position 0 in the list.
    EXPECT_EQ(t.findClosest(0, pairs, cost), 2);
    EXPECT_EQ(cost, 2.0f);
    pairs.clearAndDeallocate();
}

TEST(zvaiHierarchyUtilsTable, NeighbourPassRecordsBoundedGridDistances)
{
    // The right side of face 1 is blocked, so the strip splits into faces 0 and 1 on one side and
    // face 2 on the other.
    Section s(zvaiTest::faceGrid(3, 1, {}, {{1, zvaiTest::SIDE_RIGHT}}));
    Table t;
    zvArray<int> faces = s.allFaces();
    Utils::nearestNeighbors(s.m_graph, faces, t);
    // Face 2 meets the others only across a blocked edge: its own entry alone.
    ASSERT_EQ(t.getRow(2).getSize(), 1);
    EXPECT_EQ(t.getRow(2)[0].m_t, 2);
    EXPECT_EQ(t.getRow(2)[0].m_cost, 0.0f);
    // Row 0 holds face 0 itself and face 1, one step away. Face 2 has no entry, so reading it
    // gives the default cost.
    ASSERT_EQ(t.getRow(0).getSize(), 2);
    EXPECT_NEAR(t.get(0, 1), 1.0f, 1e-6f);
    EXPECT_EQ(t.get(0, 2), 1000000.0f);
    faces.clearAndDeallocate();
}

TEST(zvaiHierarchyUtilsTable, RowsOfALargeRegionHoldAtMost128Entries)
{
    // With 400 connected faces, a row without a bound could grow far past 128 entries.
    Section s(zvaiTest::faceGrid(20, 20));
    Table t;
    zvArray<int> faces = s.allFaces();
    Utils::nearestNeighbors(s.m_graph, faces, t);
    for (int f = 0; f < 400; ++f)
    {
        ASSERT_LE(t.getRow(f).getSize(), 128) << f;
        ASSERT_GE(t.getRow(f).getSize(), 2) << f;
    }
    // Grid distances along the rows and columns, the far corner out of reach.
    EXPECT_NEAR(t.get(0, 1), 1.0f, 1e-5f);
    // In a grid 20 wide, face 21 is the diagonal neighbour of face 0. Its cost is 1 + 1 = 2 and
    // not the straight 1.41, because the distance is summed from face to face across shared edges.
    EXPECT_NEAR(t.get(0, 21), 2.0f, 1e-5f);
    EXPECT_NEAR(t.get(0, 3), 3.0f, 1e-5f);
    EXPECT_EQ(t.get(0, 399), 1000000.0f);
    faces.clearAndDeallocate();
}

TEST(zvaiHierarchyUtils, ShuffleUsesTheBoundedDrawAndKeepsEveryFace)
{
    zvArray<int> faces;
    for (int i = 0; i < 5; ++i)
        faces.pushBack(i);
    // The same seed starts the hand-written state below, so both sequences draw the same numbers.
    zvPseudoRandomGenerator random(413);
    Utils::shuffleFaces(faces, random);
    // The same swaps by hand: j = (state >> 11) mod count.
    std::vector<int> expected = {0, 1, 2, 3, 4};
    zvUint32 state = 413;
    // Each round swaps a drawn entry into the last of the first count places and then leaves that
    // place alone. It stops at 2 because a single remaining entry has nothing to swap with.
    for (int count = 5; count >= 2; --count)
    {
        // The state is unsigned so that overflow wraps at 32 bits. First round: 413 * 1664525 +
        // 1013904223 = 1701353048, shifted right by 11 is 830738, and modulo 5 that is 3, so
        // entries 3 and 4 change places.
        state = state * 1664525u + 1013904223u;
        std::swap(expected[(state >> 11) % zvUint32(count)], expected[size_t(count - 1)]);
    }
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(faces[i], expected[size_t(i)]);
    faces.clearAndDeallocate();
}

TEST(zvaiHierarchyUtils, ClusterCountsFollowTheRegionShares)
{
    struct Case
    {
        const char* what;
        int nx;
        std::vector<int> holes;
        int facesPerCluster;
        // The expected count can exceed faces divided by cluster size, because each region gets at
        // least one cluster. In the second case 40 / 20 = 2 clusters are shared as 1.5 and 0.5,
        // which become 2 and 1. In the last case 5 / 5 = 1, yet there are two regions and so two
        // clusters.
        int clusters;
    } cases[] = {
        {"47 faces, default size", 47, {}, 20, 2},
        {"regions of 30 and 10 faces, K = 2", 41, {30}, 20, 3},
        {"size above the face count: one per region", 12, {5}, 100, 2},
        {"a one-face region", 6, {4}, 5, 2},
    };
    for (const Case& c : cases)
    {
        Clustered run(zvaiTest::faceGrid(c.nx, 1, c.holes), c.facesPerCluster);
        ASSERT_TRUE(run.m_result.isSuccess()) << c.what;
        EXPECT_EQ(run.numClusters(), c.clusters) << c.what;
        for (int f = 0; f < run.m_mesh->getNumFaces(); ++f)
        {
            ASSERT_GE(run.cluster(f), 0) << c.what;
            ASSERT_LT(run.cluster(f), run.numClusters()) << c.what;
        }
    }
    // The 10-face region is one cluster of its own, the one-face region's cluster is that face.
    Clustered two(zvaiTest::faceGrid(41, 1, {30}));
    // The hole at cell 30 makes faces 30 to 39 the second region. The 30-face region before it has
    // clusters 0 and 1, so this one is number 2.
    for (int f = 30; f < 40; ++f)
        EXPECT_EQ(two.cluster(f), 2);
    Clustered single(zvaiTest::faceGrid(6, 1, {4}), 5);
    EXPECT_EQ(single.cluster(4), 1);
    // Face 4 lies in cell 5, because cell 4 is the hole. Cells are one unit wide, which puts the
    // centre of the cluster's sole face at x = 5.5.
    EXPECT_NEAR(zvReal(single.m_graph->m_positions[1].getComponent<0>()), 5.5f, 1e-5f);
}

TEST(zvaiHierarchyUtils, NeighbouringClustersGetOneEdgeEachWay)
{
    // 16 faces at 8 per cluster give two clusters.
    Clustered run(zvaiTest::faceGrid(4, 4), 8);
    ASSERT_TRUE(run.m_result.isSuccess());
    ASSERT_EQ(run.numClusters(), 2);
    const std::vector<std::pair<int, int>> edges = run.edges();
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_EQ(edges[0], std::make_pair(0, 1));
    EXPECT_EQ(edges[1], std::make_pair(1, 0));
    EXPECT_EQ(run.m_graph->m_edges[0].m_cost.getReal(), run.m_graph->m_edges[1].m_cost.getReal());
    // The bounds are wide because the representatives depend on the seeding. Two different face
    // centres are at least 1 apart, and walking between opposite corners of the grid takes 3 + 3 =
    // 6 steps.
    EXPECT_GT(run.m_graph->m_edges[0].m_cost.getReal(), 0.5f);
    EXPECT_LT(run.m_graph->m_edges[0].m_cost.getReal(), 6.0f);
}

TEST(zvaiHierarchyUtils, ClustersMeetingOnlyAcrossBlockedEdgesStayUnlinked)
{
    // A 4 x 1 strip whose middle side is blocked.
    Clustered run(zvaiTest::faceGrid(4, 1, {}, {{1, zvaiTest::SIDE_RIGHT}}), 2);
    ASSERT_TRUE(run.m_result.isSuccess());
    ASSERT_EQ(run.numClusters(), 2);
    // The blocked side parts the strip into two regions of two faces, and a cluster does not reach
    // across it. The graph still gets both nodes, just no edge between them.
    EXPECT_EQ(run.cluster(0), run.cluster(1));
    EXPECT_EQ(run.cluster(2), run.cluster(3));
    EXPECT_NE(run.cluster(0), run.cluster(2));
    EXPECT_TRUE(run.edges().empty());
}

TEST(zvaiHierarchyUtils, ClusteringIsRepeatableAndEveryIndexNamesANode)
{
    // Clustering stores its indices on the mesh, so two equal meshes are needed to hold the
    // results of two runs side by side.
    zvaiNavMesh* a = new zvaiNavMesh();
    zvaiTest::buildTwoStoreys(*a);
    zvaiNavMesh* b = new zvaiNavMesh();
    zvaiTest::buildTwoStoreys(*b);
    Clustered first(a);
    Clustered second(b);
    ASSERT_TRUE(first.m_result.isSuccess());
    EXPECT_EQ(first.numClusters(), 320 / 20);
    EXPECT_EQ(first.clusters(), second.clusters());
    EXPECT_EQ(first.edges(), second.edges());
    ASSERT_EQ(first.m_graph->m_edges.getSize(), second.m_graph->m_edges.getSize());
    // The sizes were asserted equal above, which keeps this index valid for both graphs. The
    // stored cost values are compared exactly, with no tolerance.
    for (int e = 0; e < first.m_graph->m_edges.getSize(); ++e)
        EXPECT_EQ(first.m_graph->m_edges[e].m_cost.m_value, second.m_graph->m_edges[e].m_cost.m_value);
    std::set<int> used;
    for (int c : first.clusters())
    {
        ASSERT_GE(c, 0);
        ASSERT_LT(c, first.numClusters());
        used.insert(c);
    }
    // With each index in range, as many distinct indices as nodes means that no cluster is left
    // without a face.
    EXPECT_EQ(int(used.size()), first.numClusters());
    // Clustering again overwrites with the same result.
    zvaiDirectedGraphExplicitCost* again = new zvaiDirectedGraphExplicitCost();
    const Utils::ClusterSettings s = settings(20);
    ASSERT_TRUE(Utils::clusterNavMesh(*a, *again, &s).isSuccess());
    // first.clusters() reads the faces of mesh a again, now rewritten by the third run, while mesh
    // b still holds the earlier result to compare with.
    EXPECT_EQ(first.clusters(), second.clusters());
    EXPECT_EQ(again->getNumEdges(), first.m_graph->getNumEdges());
    again->removeReference();
}

TEST(zvaiHierarchyUtils, StageTimersNameOnlyTheStagesThatRan)
{
    // The capture must exist before the run, whose timers fire inside the Clustered constructor.
    zvTest::TimerCapture capture;
    Clustered run(zvaiTest::faceGrid(10, 10), 20);
    ASSERT_TRUE(run.m_result.isSuccess());
    EXPECT_TRUE(capture.has("LtclusterNavMesh"));
    EXPECT_TRUE(capture.has("StgenerateGraph"));
    EXPECT_TRUE(capture.has("LtgenerateClusters"));
    for (const char* stage : {"YtnearestNeighbors", "YtinitSeeding", "YtkMeans", "YtclosestRep", "YtupdateRep"})
        EXPECT_TRUE(capture.has(stage)) << stage;
    // Without this, the names recorded by the first run would make the checks on the empty mesh
    // fail.
    capture.clear();
    // A mesh without faces runs no stage.
    zvaiNavMesh* empty = new zvaiNavMesh();
    Clustered none(empty);
    EXPECT_TRUE(none.m_result.isSuccess());
    EXPECT_FALSE(capture.has("YtkMeans"));
    EXPECT_FALSE(capture.has("LtclusterNavMesh"));
}

TEST(zvaiHierarchyUtils, RefusedRunsLeaveMeshAndGraphUntouched)
{
    // The last case has 256 * 128 = 32768 faces at one per cluster, one more than 32767, the
    // largest signed 16-bit value.
    struct Case
    {
        const char* what;
        int nx;
        int ny;
        int facesPerCluster;
    } cases[] = {
        {"cluster size 0 would divide by zero", 4, 4, 0},
        {"cluster size below 0", 4, 4, -3},
        {"32768 clusters do not fit 16 bits", 256, 128, 1},
    };
    for (const Case& c : cases)
    {
        zvaiNavMesh* mesh = zvaiTest::faceGrid(c.nx, c.ny);
        zvaiDirectedGraphExplicitCost graph;
        graph.addReference();
        // One position serves as a marker: a run that emptied or filled the graph before refusing
        // would change the size checked below.
        graph.m_positions.pushBack(zvVector4f(1, 2, 3));
        zvTest::MessageCapture messages;
        Utils::ClusterSettings s = settings(c.facesPerCluster);
        EXPECT_TRUE(Utils::clusterNavMesh(*mesh, graph, &s).isFailure()) << c.what;
        EXPECT_TRUE(messages.contains("Face clustering refused")) << c.what;
        EXPECT_EQ(graph.m_positions.getSize(), 1) << c.what;
        // A freshly built grid has -1 on its faces, so an index written before the refusal would
        // be seen.
        for (int f = 0; f < mesh->getNumFaces(); ++f)
            ASSERT_EQ(mesh->m_faces[f].m_clusterIndex, -1) << c.what;
        mesh->removeReference();
        graph.m_positions.clearAndDeallocate();
    }
}

TEST(zvaiHierarchyUtils, RefusedAllocationsLeaveMeshAndGraphUntouched)
{
    // The failing allocators are locals, so the router has to get this heap back before they go
    // out of scope.
    zvMemoryAllocator* saved = &zvMemoryRouter::getInstance().heap();
    // The temporary section's instance or collection refused: the run is refused, nothing built.
    for (int allowed = 0; allowed < 2; ++allowed)
    {
        zvTest::FailingAllocator failing;
        zvMemoryRouter::getInstance().setHeap(&failing);
        {
            Clustered run(zvaiTest::faceGrid(4, 4), 8);
            ASSERT_TRUE(run.m_result.isSuccess());
            // A run on this mesh gives indices 0 and 1, so 7 stays only if the refused run wrote
            // nothing to face 0.
            run.m_mesh->m_faces[0].m_clusterIndex = 7;
            // A value of 0 refuses the very next allocation, and 1 lets one through and refuses
            // the second.
            failing.setAllocationsBeforeFailure(allowed);
            zvTest::MessageCapture messages;
            const Utils::ClusterSettings s = settings(8);
            EXPECT_TRUE(Utils::clusterNavMesh(*run.m_mesh, *run.m_graph, &s).isFailure()) << allowed;
            EXPECT_TRUE(messages.contains("Face clustering refused")) << allowed;
            // The limit is lifted before the checks and the clean-up, so that a refusal can hit
            // nothing but the clustering call.
            failing.setAllocationsBeforeFailure(0x7FFFFFFF);
            EXPECT_EQ(run.m_mesh->m_faces[0].m_clusterIndex, 7) << allowed;
            EXPECT_EQ(run.numClusters(), 2) << allowed;
        }
        zvMemoryRouter::getInstance().setHeap(saved);
    }

    // The graph stage refused at each of its allocations in turn: each refusal keeps the graph as it
    // was and frees what the stage took, until enough blocks are allowed for the whole graph.
    zvTest::FailingAllocator failing;
    zvMemoryRouter::getInstance().setHeap(&failing);
    {
        Section section(zvaiTest::faceGrid(6, 4));
        zvArray<int> faceToCluster;
        zvArray<int> representatives;
        // Faces are clustered once, before any limit is set, so that the loop below exercises the
        // graph stage alone.
        ASSERT_TRUE(Utils::generateClusters(section.m_graph, 4, faceToCluster, representatives, 413).isSuccess());
        zvArray<zvVector4f> positions;
        // Positions follow the order of the representatives, so entry i belongs to cluster i.
        for (int r : representatives)
            positions.pushBack(section.m_graph.getPosition(zvUint32(r)));
        const Utils::ClusterSettings s;
        bool built = false;
        // Each round allows one allocation more than the last and the loop ends with the first
        // graph that is built. The cap of 10000 stops a stage that never succeeds, which the check
        // after the loop then reports.
        for (int allowed = 0; allowed < 10000 && !built; ++allowed)
        {
            zvaiDirectedGraphExplicitCost* graph = new zvaiDirectedGraphExplicitCost();
            graph->m_positions.pushBack(zvVector4f(1, 2, 3));
            // Counted after the graph and its marker position are allocated, so a difference after
            // a refusal is memory the stage itself kept.
            const int blocksBefore = failing.getNumBlocksInUse();
            failing.setAllocationsBeforeFailure(allowed);
            zvTest::MessageCapture messages;
            built = Utils::generateGraph(section.m_graph, *graph, faceToCluster, representatives, positions,
                                         s.m_searchParameters, s.m_agentInfo)
                        .isSuccess();
            failing.setAllocationsBeforeFailure(0x7FFFFFFF);
            if (built)
            {
                EXPECT_EQ(graph->getNumNodes(), representatives.getSize()) << allowed;
            }
            else
            {
                EXPECT_EQ(graph->m_positions.getSize(), 1) << allowed;
                EXPECT_EQ(graph->getNumNodes(), 0) << allowed;
                EXPECT_EQ(failing.getNumBlocksInUse(), blocksBefore) << allowed;
            }
            graph->removeReference();
        }
        EXPECT_TRUE(built);
        // These arrays took their blocks from the failing allocator and must return them while it
        // is still the router's heap.
        positions.clearAndDeallocate();
        faceToCluster.clearAndDeallocate();
        representatives.clearAndDeallocate();
    }
    zvMemoryRouter::getInstance().setHeap(saved);
    // The section, the graphs and the arrays are gone by now, so a block still in use is a leak.
    EXPECT_EQ(failing.getNumBlocksInUse(), 0);
}

TEST(zvaiHierarchyUtils, AFaceBeyondEveryBoundGetsTheNearestRepresentative)
{
    // 300 faces 10000 long in one region: most lie beyond both the search's reach and the
    // straight-line bound of the single representative.
    zvaiNavMesh* mesh = zvaiTest::faceGrid(300, 1);
    // Scaling x alone makes each face 10000 long and one unit wide, while the faces keep their
    // numbers and their neighbours.
    for (int v = 0; v < mesh->getNumVertices(); ++v)
        mesh->m_vertices[v].setComponent<0>(mesh->m_vertices[v].getComponent<0>() * 10000.0f);
    zvTest::MessageCapture messages;
    // 300 faces at 300 per cluster leave a single representative, so each face has to end in
    // cluster 0 however far away it lies.
    Clustered run(mesh, 300);
    ASSERT_TRUE(run.m_result.isSuccess());
    EXPECT_FALSE(messages.contains("group != -1"));
    EXPECT_EQ(run.numClusters(), 1);
    for (int f = 0; f < 300; ++f)
        ASSERT_EQ(run.cluster(f), 0) << f;
}

TEST(zvaiHierarchyUtils, HierarchicalAndPlainSearchesReachTheSameGoals)
{
    zvaiNavMesh* mesh = new zvaiNavMesh();
    zvaiTest::buildTwoStoreys(*mesh);
    zvaiDirectedGraphExplicitCost* clusters = new zvaiDirectedGraphExplicitCost();
    ASSERT_TRUE(Utils::clusterNavMesh(*mesh, *clusters).isSuccess());
    zvaiTest::ClearanceWorld world(mesh);
    world.add();
    zvaiDirectedGraphInstance* clusterInstance = new zvaiDirectedGraphInstance();
    clusterInstance->init(clusters, 0);
    clusterInstance->setRuntimeId(0);
    // The cluster graph is put straight into the slot of section 0, where a search with the
    // hierarchical heuristic can find it.
    world.m_collection->m_instances[0].m_clusterGraphInstance = clusterInstance;

    zvaiNavMeshInstance& instance = world.section(0);
    auto centroid = [&](int f)
    {
        zvVector4f c;
        zvaiNavMeshUtils::calcFaceCentroid(*mesh, f, c);
        return c;
    };
    // A fixed seed draws the same 500 pairs each time the test runs, which keeps the iteration
    // figures comparable between runs.
    zvPseudoRandomGenerator random(5);
    const int n = instance.getNumFaces();
    long long plainIterations = 0;
    long long hierarchicalIterations = 0;
    for (int k = 0; k < 500; ++k)
    {
        const int a = int(random.getRandShort(n));
        const int b = int(random.getRandShort(n));
        zvaiTest::PathRequest plain;
        plain.from(centroid(a), a).to(centroid(b), b);
        // Both requests switch the line-of-sight check off, so an easy pair is not answered
        // without the search whose iterations are counted. They differ in the heuristic alone.
        plain.m_input->m_searchParameters.m_lineOfSightFlags = zvaiNavMeshPathSearchParameters::NO_LINE_OF_SIGHT_CHECK;
        zvaiTest::PathRequest guided;
        guided.from(centroid(a), a).to(centroid(b), b);
        guided.m_input->m_searchParameters.m_lineOfSightFlags = zvaiNavMeshPathSearchParameters::NO_LINE_OF_SIGHT_CHECK;
        guided.m_input->m_searchParameters.m_useHierarchicalHeuristic = true;
        const zvaiPathfindingUtil::FindPathOutput& p = plain.run(*world.m_collection);
        const zvaiPathfindingUtil::FindPathOutput& h = guided.run(*world.m_collection);
        ASSERT_EQ(p.m_outputParameters.m_status, zvaiAstarOutputParameters::SEARCH_SUCCEEDED) << a << " -> " << b;
        ASSERT_EQ(h.m_outputParameters.m_status, zvaiAstarOutputParameters::SEARCH_SUCCEEDED) << a << " -> " << b;
        plainIterations += p.m_outputParameters.m_numIterations;
        hierarchicalIterations += h.m_outputParameters.m_numIterations;
    }
    // The means are printed and recorded as test properties without being held to a limit; the
    // test itself demands that each search succeeds.
    std::cout << "[ figures  ] mean iterations: plain " << double(plainIterations) / 500.0 << ", hierarchical "
              << double(hierarchicalIterations) / 500.0 << std::endl;
    RecordProperty("meanPlainIterations", std::to_string(double(plainIterations) / 500.0));
    RecordProperty("meanHierarchicalIterations", std::to_string(double(hierarchicalIterations) / 500.0));
    // The slot is cleared before the instance is released, so the collection keeps no pointer to
    // it.
    world.m_collection->m_instances[0].m_clusterGraphInstance = ZV_NULL;
    clusterInstance->removeReference();
    clusters->removeReference();
}

TEST(zvaiHierarchyUtils, AWorldsDefaultRequestsFollowTheClusterGraphLoadedWithTheSection)
{
    // The same default requests through two worlds over the two-storey layout, one of them given the
    // layout's cluster graph when the section loads: there the searches take the coarse heuristic
    // (without one the search reports the missing graph and takes the straight-line heuristic).
    zvaiNavMesh* mesh = new zvaiNavMesh();
    zvaiTest::buildTwoStoreys(*mesh);
    zvaiDirectedGraphExplicitCost* clusters = new zvaiDirectedGraphExplicitCost();
    ASSERT_TRUE(Utils::clusterNavMesh(*mesh, *clusters).isSuccess());
    long long iterations[2] = {0, 0};
    for (int guided = 0; guided < 2; ++guided)
    {
        zvTest::MessageCapture messages;
        // Each world consumes one mesh reference. The one added here leaves the test's own in
        // place for the next round and for the release at the end.
        mesh->addReference();
        zvaiTest::GridWorld grid(mesh, zvaiWorld::Cinfo(), guided ? clusters : ZV_NULL);
        zvaiWorld* world = grid.m_world;
        EXPECT_EQ(world->m_streamingCollection->m_instances[0].m_clusterGraphInstance != ZV_NULL, guided == 1);
        // Seeded afresh for each world, so both are asked for the same 40 pairs and their
        // iteration sums can be compared.
        zvPseudoRandomGenerator random(5);
        for (int k = 0; k < 40; ++k)
        {
            const int a = int(random.getRandShort(mesh->getNumFaces()));
            const int b = int(random.getRandShort(mesh->getNumFaces()));
            // A character's request starts from the world's default input.
            zvaiTest::Owner owner;
            zvaiPathfindingUtil::FindPathInput* input = grid.input(a, b, &world->m_defaultPathfindingInput);
            world->requestPath(&owner, input, 1);
            input->removeReference();
            // The search runs in this step; the result is then looked up by the owner's address.
            world->stepPathSearches();
            const zvaiNavMeshPathRequestInfo* request = world->findPathRequest(&owner);
            ASSERT_NE(request, nullptr);
            ASSERT_EQ(request->m_output->m_outputParameters.m_status, zvaiAstarOutputParameters::SEARCH_SUCCEEDED)
                << a << " -> " << b;
            iterations[guided] += request->m_output->m_outputParameters.m_numIterations;
            // The owner lives for one round of the loop, so its request is cancelled before the
            // address it is known by goes out of use.
            world->cancelRequestedPath(&owner);
        }
        EXPECT_EQ(messages.contains("Null graph at section index 0"), guided == 0);
    }
    EXPECT_LT(iterations[1], iterations[0]);
    clusters->removeReference();
    mesh->removeReference();
}

namespace
{
    /// Leaves every cost as it is; its presence alone has the search run after the straight line.
    class UnchangedCosts : public zvaiAstarCostModifier
    {
    public:
        zvSimdReal getModifiedNavMeshCost(const NavMeshCostModifierContext& context) const override
        {
            return context.m_plainCost;
        }
    };
} // namespace

TEST(zvaiHierarchyUtils, AGraphBuiltUnderAnyOneRefusalHasTheEdgeCostsOfOneBuiltWithout)
{
    // Each block of the graph stage refused alone: a graph that is built has every cluster edge at the
    // cost it has when nothing is refused. With a cost modifier the straight line is walked into edges of
    // its own before the search, which it bounds: a refused line must not let the search go the long way
    // round and give that cost.
    Section section(zvaiTest::faceGrid(6, 4));
    zvArray<int> faceToCluster;
    zvArray<int> representatives;
    ASSERT_TRUE(Utils::generateClusters(section.m_graph, 4, faceToCluster, representatives, 413).isSuccess());
    zvArray<zvVector4f> positions;
    for (int r : representatives)
        positions.pushBack(section.m_graph.getPosition(zvUint32(r)));
    // Costs are listed in edge order, so comparing two lists also catches a missing or an extra
    // edge.
    auto costsOf = [](const zvaiDirectedGraphExplicitCost& g)
    {
        std::vector<float> costs;
        for (int e = 0; e < g.getNumEdges(); ++e)
            costs.push_back(float(g.m_edges[e].m_cost));
        return costs;
    };
    UnchangedCosts modifier;
    for (const bool modified : {false, true})
    {
        SCOPED_TRACE(modified);
        Utils::ClusterSettings s;
        s.m_searchParameters.m_costModifier = modified ? &modifier : ZV_NULL;
        // The costs of a graph built with no refusal, taken separately for each modifier setting.
        std::vector<float> reference;
        {
            zvaiDirectedGraphExplicitCost* graph = new zvaiDirectedGraphExplicitCost();
            ASSERT_TRUE(Utils::generateGraph(section.m_graph, *graph, faceToCluster, representatives, positions,
                                             s.m_searchParameters, s.m_agentInfo)
                            .isSuccess());
            reference = costsOf(*graph);
            graph->removeReference();
        }
        ASSERT_FALSE(reference.empty());
        bool refusedPastTheEnd = false;
        // Exactly one request is refused per round, and those after it succeed again. The stage
        // may therefore carry on and finish, unlike under a limit that refuses all later requests
        // too.
        for (int refuse = 0; !refusedPastTheEnd && refuse < 10000; ++refuse)
        {
            // Created before the refusing heap is installed, so the graph object itself is not
            // among the requests that are counted and refused.
            zvaiDirectedGraphExplicitCost* graph = new zvaiDirectedGraphExplicitCost();
            zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
            refusing.m_refuse = refuse;
            bool built;
            {
                zvTest::MessageCapture messages;
                zvTest::ScopedHeap scope(refusing);
                built = Utils::generateGraph(section.m_graph, *graph, faceToCluster, representatives, positions,
                                             s.m_searchParameters, s.m_agentInfo)
                            .isSuccess();
            }
            // Requests count from 0. If a run makes 30 of them, refusing number 30 touches none,
            // the count of 30 is not above it, and the loop ends with each request tried once.
            refusedPastTheEnd = refusing.m_count <= refuse;
            if (built)
            {
                // A run that fails is accepted here. What must not happen is a graph reported as
                // built whose costs differ from the reference.
                EXPECT_EQ(costsOf(*graph), reference) << "built refusing request " << refuse;
            }
            graph->removeReference();
        }
        // The settings let go of the modifier, a local of the test, before they are destroyed.
        s.m_searchParameters.m_costModifier = ZV_NULL;
    }
    positions.clearAndDeallocate();
    faceToCluster.clearAndDeallocate();
    representatives.clearAndDeallocate();
}
