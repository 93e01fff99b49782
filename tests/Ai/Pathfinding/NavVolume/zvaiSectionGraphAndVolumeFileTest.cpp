// Explicit-cost graphs and their instances, nav volumes and nav-volume instances saved and loaded
// through the serialisation front door in every format it writes, compared
// member by member.

#include <Ai/Pathfinding/Graph/zvaiDirectedGraphInstance.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeInstance.h>

#include "../NavMesh/zvaiNavMeshFileSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{
    using namespace zvaiTest;

    // The builders below fill a graph or volume with fixed values, and the expectSame helpers
    // compare two of them field by field. Each test builds a source object and hands it to
    // expectRoundTrips with its class, its type name and a lambda that receives the loaded copy.
    // The lambdas capture the source by reference, so the source has to stay alive and unchanged
    // until expectRoundTrips returns. The two instance tests wrap a built graph or volume in an
    // instance, edit it, and check that the copy refers to its own loaded original.
    typedef FrontDoorTest zvaiSectionGraphAndVolumeFileTest;

    // Makes a set with one graph connection and one volume connection. The index pairs (1, 7) and
    // (2, 9) hold different numbers on each side, so a load that swapped the two sides would fail
    // the comparison.
    zvaiStreamingSet makeSet(zvUint32 thisUid, zvUint32 oppositeUid)
    {
        zvaiStreamingSet set;
        set.m_thisUid = thisUid;
        set.m_oppositeUid = oppositeUid;
        zvaiStreamingSet::GraphConnection gc;
        gc.m_nodeIndex = 1;
        gc.m_oppositeNodeIndex = 7;
        gc.m_edgeData = 0x1234ABCDu;
        gc.m_edgeCost.setReal(2.5f);
        gc.m_padding = 0;
        set.m_graphConnections.pushBack(gc);
        zvaiStreamingSet::VolumeConnection vc;
        vc.m_cellIndex = 2;
        vc.m_oppositeCellIndex = 9;
        set.m_volumeConnections.pushBack(vc);
        return set;
    }

    /// Three nodes in a chain with one user edge, a node and an edge datum each, and one streaming set.
    void buildGraph(zvaiDirectedGraphExplicitCost& g)
    {
        // Each pair is first edge index and edge count. Node 0 owns edge 0, node 1 owns edges 1
        // and 2, and node 2 has no edges, its start of 3 being one past the last edge. The runs
        // must stay consistent with the three edges pushed below, because the graph test asserts
        // validate().
        const zvaiDirectedGraphExplicitCost::Node nodes[] = {{0, 1}, {1, 2}, {3, 0}};
        const zvUint16 flags[] = {0, zvaiDirectedGraphExplicitCost::EDGE_IS_USER,
                                  zvaiDirectedGraphExplicitCost::EDGE_EXTERNAL_OPPOSITE};
        // The third target belongs to the external edge, so it is no plain node index: it packs 3
        // into the bits from 22 up and 5 into the low 22 bits, giving 12582917. The first two are
        // indices of nodes in this graph.
        const zvUint32 targets[] = {1, 2, (3u << 22) | 5u};
        // One loop can fill both the node and the edge arrays only because there are three of
        // each. Adding a node or an edge alone would mean splitting it.
        for (int n = 0; n < 3; ++n)
        {
            g.m_nodes.pushBack(nodes[n]);
            zvVector4f p;
            p.set(float(n), 0.5f * float(n), -1.0f, 0.0f);
            g.m_positions.pushBack(p);
            g.m_nodeData.pushBack(100u + zvUint32(n));
            zvaiDirectedGraphExplicitCost::Edge e;
            // Costs come out as 1.25, 2.5 and 3.75, so each edge differs and a reordering would be
            // noticed.
            e.m_cost.setReal(1.25f * float(n + 1));
            e.m_flags = flags[n];
            e.m_target = targets[n];
            g.m_edges.pushBack(e);
            g.m_edgeData.pushBack(0xFFFF0000u + zvUint32(n));
        }
        // A striding of 1 matches the single datum pushed per node and per edge above; pushing
        // more data per element means raising it to match.
        g.m_nodeDataStriding = 1;
        g.m_edgeDataStriding = 1;
        g.m_streamingSets.pushBack(makeSet(4, 5));
    }

    // A size mismatch ends only this helper, since a gtest ASSERT returns from the function it
    // stands in. The caller carries on with its next comparison.
    void expectSameEdges(const zvArray<zvaiDirectedGraphExplicitCost::Edge>& a,
                         const zvArray<zvaiDirectedGraphExplicitCost::Edge>& b)
    {
        ASSERT_EQ(a.getSize(), b.getSize());
        for (int i = 0; i < a.getSize(); ++i)
        {
            // Compares the stored bits of the cost, so the check does not depend on converting
            // back to a float or on a tolerance.
            EXPECT_EQ(a[i].m_cost.getBits(), b[i].m_cost.getBits()) << i;
            EXPECT_EQ(a[i].m_flags, b[i].m_flags) << i;
            EXPECT_EQ(a[i].m_target, b[i].m_target) << i;
        }
    }

    void expectSameGraph(const zvaiDirectedGraphExplicitCost& a, const zvaiDirectedGraphExplicitCost& b)
    {
        ASSERT_EQ(a.m_positions.getSize(), b.m_positions.getSize());
        for (int i = 0; i < a.m_positions.getSize(); ++i)
        {
            // A byte comparison covers all four components, w included, and is stricter than float
            // equality: 0.0 and -0.0 count as different.
            EXPECT_EQ(0, std::memcmp(&a.m_positions[i], &b.m_positions[i], sizeof(zvVector4f))) << i;
        }
        ASSERT_EQ(a.m_nodes.getSize(), b.m_nodes.getSize());
        for (int i = 0; i < a.m_nodes.getSize(); ++i)
        {
            EXPECT_EQ(a.m_nodes[i].m_startEdgeIndex, b.m_nodes[i].m_startEdgeIndex) << i;
            EXPECT_EQ(a.m_nodes[i].m_numEdges, b.m_nodes[i].m_numEdges) << i;
        }
        expectSameEdges(a.m_edges, b.m_edges);
        ASSERT_EQ(a.m_nodeData.getSize(), b.m_nodeData.getSize());
        for (int i = 0; i < a.m_nodeData.getSize(); ++i)
        {
            EXPECT_EQ(a.m_nodeData[i], b.m_nodeData[i]) << i;
        }
        ASSERT_EQ(a.m_edgeData.getSize(), b.m_edgeData.getSize());
        for (int i = 0; i < a.m_edgeData.getSize(); ++i)
        {
            EXPECT_EQ(a.m_edgeData[i], b.m_edgeData[i]) << i;
        }
        EXPECT_EQ(a.m_nodeDataStriding, b.m_nodeDataStriding);
        EXPECT_EQ(a.m_edgeDataStriding, b.m_edgeDataStriding);
        expectSameStreamingSets(a.m_streamingSets, b.m_streamingSets);
    }

    /// Two cells joined both ways, one edge into a neighbouring section, and every other member set.
    void buildVolume(zvaiNavVolume& v)
    {
        // The fields are min, edge count, max, first edge index and data. Cell 0 owns edges 0 and
        // 1, cell 1 owns edge 2. The negative datum in cell 1 checks that the sign survives.
        const zvaiNavVolume::Cell cells[] = {
            {{0, 0, 0}, 2, {4, 5, 6}, 0, 17},
            {{4, 0, 0}, 1, {8, 5, 6}, 2, -3},
        };
        // Edge 0 leads from cell 0 to cell 1 and edge 2 leads back. Edge 1 is the external one,
        // with 2 in the bits from 22 up and 3 in the low 22 bits of its opposite cell.
        const zvaiNavVolume::Edge edges[] = {{0, 1}, {zvaiNavVolume::EDGE_EXTERNAL_OPPOSITE, (2u << 22) | 3u}, {0, 0}};
        for (const zvaiNavVolume::Cell& c : cells)
        {
            v.m_cells.pushBack(c);
        }
        for (const zvaiNavVolume::Edge& e : edges)
        {
            v.m_edges.pushBack(e);
        }
        v.m_streamingSets.pushBack(makeSet(8, 2));
        zvVector4f lo, hi;
        lo.set(-1.0f, -2.0f, -3.0f, 0.0f);
        hi.set(7.0f, 3.0f, 9.0f, 0.0f);
        v.m_aabb.m_min = lo;
        v.m_aabb.m_max = hi;
        // Scale, box and resolution agree with each other: the box measures 8 by 5 by 12, and
        // dividing by 0.25, 0.5 and 2 gives the 32, 10 and 6 stored in m_res. Change them
        // together.
        v.m_quantizationScale.set(0.25f, 0.5f, 2.0f, 0.0f);
        v.m_quantizationOffset = lo;
        v.m_res[0] = 32;
        v.m_res[1] = 10;
        v.m_res[2] = 6;
        v.m_userData = 0xC0DEu;
    }

    void expectSameVolume(const zvaiNavVolume& a, const zvaiNavVolume& b)
    {
        ASSERT_EQ(a.m_cells.getSize(), b.m_cells.getSize());
        for (int i = 0; i < a.m_cells.getSize(); ++i)
        {
            const zvaiNavVolume::Cell& x = a.m_cells[i];
            const zvaiNavVolume::Cell& y = b.m_cells[i];
            for (int k = 0; k < 3; ++k)
            {
                EXPECT_EQ(x.m_min[k], y.m_min[k]) << i;
                EXPECT_EQ(x.m_max[k], y.m_max[k]) << i;
            }
            EXPECT_EQ(x.m_numEdges, y.m_numEdges) << i;
            EXPECT_EQ(x.m_startEdgeIndex, y.m_startEdgeIndex) << i;
            EXPECT_EQ(x.m_data, y.m_data) << i;
        }
        ASSERT_EQ(a.m_edges.getSize(), b.m_edges.getSize());
        for (int i = 0; i < a.m_edges.getSize(); ++i)
        {
            EXPECT_EQ(a.m_edges[i].m_flags, b.m_edges[i].m_flags) << i;
            EXPECT_EQ(a.m_edges[i].m_oppositeCell, b.m_edges[i].m_oppositeCell) << i;
        }
        expectSameStreamingSets(a.m_streamingSets, b.m_streamingSets);
        // The box and the two quantization vectors are compared as raw bytes, so buildVolume also
        // gives their w components a definite value.
        EXPECT_EQ(0, std::memcmp(&a.m_aabb, &b.m_aabb, sizeof(zvAabb)));
        EXPECT_EQ(0, std::memcmp(&a.m_quantizationScale, &b.m_quantizationScale, sizeof(zvVector4f)));
        EXPECT_EQ(0, std::memcmp(&a.m_quantizationOffset, &b.m_quantizationOffset, sizeof(zvVector4f)));
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_EQ(a.m_res[k], b.m_res[k]) << k;
        }
        EXPECT_EQ(a.m_userData, b.m_userData);
    }
} // namespace

TEST_F(zvaiSectionGraphAndVolumeFileTest, GraphRoundTripsInEveryFormat)
{
    zvaiDirectedGraphExplicitCost graph;
    buildGraph(graph);
    // Checks the source before saving, so that a failed validate() on the loaded copy points to
    // the round trip and not to buildGraph.
    ASSERT_TRUE(graph.validate());
    expectRoundTrips(graph, zvaiDirectedGraphExplicitCostClass, "zvaiDirectedGraphExplicitCost",
                     [&](const zvaiDirectedGraphExplicitCost& loaded)
                     {
                         expectSameGraph(graph, loaded);
                         EXPECT_TRUE(loaded.validate());
                     });
}

TEST_F(zvaiSectionGraphAndVolumeFileTest, VolumeRoundTripsInEveryFormat)
{
    zvaiNavVolume volume;
    buildVolume(volume);
    expectRoundTrips(volume, zvaiNavVolumeClass, "zvaiNavVolume",
                     [&](const zvaiNavVolume& loaded) { expectSameVolume(volume, loaded); });
}

TEST_F(zvaiSectionGraphAndVolumeFileTest, LoadedVolumeInstanceKeepsItsOwnedEdgesAndCountsItsLoadedVolume)
{
    zvaiNavVolume* volume = new zvaiNavVolume();
    buildVolume(*volume);
    zvaiNavVolumeInstance instance;
    // The uid 8 is the same as the m_thisUid that buildVolume gives its streaming set.
    instance.init(volume, 8);
    // Drops the reference held since new. The volume is still read in the lambda below, so from
    // here on it lives through the instance's reference.
    volume->removeReference();
    instance.setRuntimeId(2);
    instance.m_layer = 6;
    instance.m_translation.set(10.0f, -4.0f, 0.5f, 0.0f);
    // The returned pointer is filled in here and read again in the lambda, so no further edges are
    // added to the instance in between.
    zvaiNavVolume::Edge* owned = instance.addOwnedEdgeToCell(1);
    ASSERT_NE(nullptr, owned);
    owned->m_flags = zvaiNavVolume::EDGE_EXTERNAL_OPPOSITE;
    owned->m_oppositeCell = (5u << 22) | 1u;
    expectRoundTrips(instance, zvaiNavVolumeInstanceClass, "zvaiNavVolumeInstance",
                     [&](const zvaiNavVolumeInstance& loaded)
                     {
                         ASSERT_NE(nullptr, loaded.m_originalVolume);
                         // A different address shows that loading created a volume of its own
                         // instead of pointing back at the source.
                         EXPECT_NE(volume, loaded.m_originalVolume);
                         expectSameVolume(*volume, *loaded.m_originalVolume);
                         // The borrowed counts name the loaded volume.
                         EXPECT_EQ(2, loaded.getNumCells());
                         EXPECT_EQ(3, loaded.getNumOriginalEdges());
                         ASSERT_EQ(instance.m_cellMap.getSize(), loaded.m_cellMap.getSize());
                         for (int i = 0; i < instance.m_cellMap.getSize(); ++i)
                         {
                             EXPECT_EQ(instance.m_cellMap[i], loaded.m_cellMap[i]) << i;
                         }
                         ASSERT_EQ(instance.m_instancedCells.getSize(), loaded.m_instancedCells.getSize());
                         for (int i = 0; i < instance.m_instancedCells.getSize(); ++i)
                         {
                             EXPECT_EQ(instance.m_instancedCells[i].m_startEdgeIndex,
                                       loaded.m_instancedCells[i].m_startEdgeIndex);
                             EXPECT_EQ(instance.m_instancedCells[i].m_numEdges, loaded.m_instancedCells[i].m_numEdges);
                         }
                         // Only the added edge is owned; cell 1's original edge stays in the
                         // volume and is not copied.
                         ASSERT_EQ(1, loaded.m_ownedEdges.getSize());
                         EXPECT_EQ(owned->m_flags, loaded.m_ownedEdges[0].m_flags);
                         EXPECT_EQ(owned->m_oppositeCell, loaded.m_ownedEdges[0].m_oppositeCell);
                         // The owned edge follows the original ones in the instance's numbering.
                         EXPECT_EQ(owned->m_oppositeCell, loaded.getEdge(3).m_oppositeCell);
                         EXPECT_EQ(8u, loaded.getSectionUid());
                         EXPECT_EQ(2, loaded.getRuntimeId());
                         EXPECT_EQ(6u, loaded.m_layer);
                         EXPECT_EQ(0, std::memcmp(&instance.m_translation, &loaded.m_translation, sizeof(zvVector4f)));
                     });
}

TEST_F(zvaiSectionGraphAndVolumeFileTest, LoadedGraphInstanceKeepsItsRunsAndFreeBlocksAndTakesTheGraphsViews)
{
    zvaiDirectedGraphExplicitCost* graph = new zvaiDirectedGraphExplicitCost();
    buildGraph(*graph);
    zvaiDirectedGraphInstance instance;
    // The uid 4 is the same as the m_thisUid in the graph's streaming set.
    instance.init(graph, 4);
    graph->removeReference();
    instance.setRuntimeId(3);
    zvTransformf t;
    // Identity comes first because it sets the whole transform; called after the translation, it
    // would wipe it out.
    t.setIdentity();
    t.getTranslation().set(5.0f, -2.0f, 1.0f, 0.0f);
    instance.setTransform(t);
    // Node 1 grows to two owned edges, which leaves a free block of one behind.
    for (zvUint32 target : {0u, 2u})
    {
        zvaiDirectedGraphInstance::EdgeData* data;
        zvInt32* count;
        zvaiDirectedGraphExplicitCost::Edge* e = instance.addEdgeForNode(1, data, &count);
        ASSERT_NE(nullptr, e);
        e->m_cost.setRealRounded(0.5f);
        e->m_flags = zvaiDirectedGraphExplicitCost::EDGE_IS_USER;
        e->m_target = target;
        *data = 0xABC0u + target;
        *count = 2;
    }
    // Confirms that the edited instance, with its moved run and free block, is consistent before
    // it is saved.
    ASSERT_TRUE(instance.validate());
    expectRoundTrips(
        instance, zvaiDirectedGraphInstanceClass, "zvaiDirectedGraphInstance",
        [&](const zvaiDirectedGraphInstance& loaded)
        {
            ASSERT_NE(nullptr, loaded.getOriginalGraph());
            EXPECT_NE(graph, loaded.getOriginalGraph());
            expectSameGraph(*graph, *loaded.getOriginalGraph());
            // The views name the loaded graph.
            EXPECT_EQ(3, loaded.getNumNodes());
            EXPECT_EQ(3, loaded.getNumOriginalEdges());
            EXPECT_EQ(1, loaded.getEdgeDataStriding());
            EXPECT_EQ(4u, loaded.getSectionUid());
            EXPECT_EQ(3, loaded.getRuntimeId());
            // The four-iterator form of std::equal also compares lengths, so a shorter or longer
            // loaded array gives false and no separate size check is needed.
            auto same = [](const auto& a, const auto& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); };
            EXPECT_TRUE(same(instance.m_nodeMap, loaded.m_nodeMap));
            EXPECT_TRUE(same(instance.m_ownedEdgeData, loaded.m_ownedEdgeData));
            EXPECT_TRUE(same(instance.m_userEdgeCount, loaded.m_userEdgeCount));
            ASSERT_EQ(instance.m_instancedNodes.getSize(), loaded.m_instancedNodes.getSize());
            for (int i = 0; i < instance.m_instancedNodes.getSize(); ++i)
            {
                EXPECT_EQ(instance.m_instancedNodes[i].m_startEdgeIndex, loaded.m_instancedNodes[i].m_startEdgeIndex);
                EXPECT_EQ(instance.m_instancedNodes[i].m_numEdges, loaded.m_instancedNodes[i].m_numEdges);
            }
            expectSameEdges(instance.m_ownedEdges, loaded.m_ownedEdges);
            // The free blocks are saved state too: if they were lost, the loaded instance would
            // still have the right edges but no record of the gap left in its owned array.
            ASSERT_EQ(instance.m_freeEdgeBlocks.getSize(), loaded.m_freeEdgeBlocks.getSize());
            for (int k = 0; k < instance.m_freeEdgeBlocks.getSize(); ++k)
            {
                EXPECT_TRUE(same(instance.m_freeEdgeBlocks[k].m_blocks, loaded.m_freeEdgeBlocks[k].m_blocks)) << k;
            }
            EXPECT_EQ(0, std::memcmp(&instance.m_transform, &loaded.m_transform, sizeof(zvTransformf)));
            EXPECT_TRUE(loaded.validate());
            // An owned edge follows the original ones in the instance's numbering.
            EXPECT_EQ(2u, loaded.getEdge(loaded.getOwnedEdgeRun(1).m_startEdgeIndex + 1).m_target);
        });
}
