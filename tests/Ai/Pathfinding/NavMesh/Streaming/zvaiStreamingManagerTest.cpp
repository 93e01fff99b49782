/*
 * Checks the edges that appear between neighbouring sections when both are loaded and vanish when
 * one is unloaded, for directed graphs and for nav volumes. The test data carries streaming sets
 * that list connections to a neighbour's UID, and each side holds the mirror image of the other's
 * list. Adding the second neighbour to a zvaiStreamingCollection turns matching entries into owned
 * edges on both instances, whose targets are keys packed from the neighbour's runtime id and a
 * node or cell index. The tests read these edges back node by node or cell by cell, and also cover
 * data in which one half of a pair is missing.
 */
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingManager.h>

#include <Ai/Pathfinding/Graph/zvaiDirectedGraphInstance.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeInstance.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace
{
    typedef zvaiDirectedGraphExplicitCost::Edge GraphEdge;
    // A tuple, so that whole edge lists can be compared with one EXPECT_EQ.
    typedef std::tuple<int, int, zvUint32, int> EdgeRow; // node, flags, target, cost bits

    // Adds a streaming set towards oppositeUid to the graph and returns it for filling. The
    // reference points into the graph's own array, so it holds only until another set is added
    // there.
    zvaiStreamingSet& addSet(zvaiDirectedGraphExplicitCost& graph, zvUint32 thisUid, zvUint32 oppositeUid)
    {
        zvaiStreamingSet* a;
        zvaiStreamingSet* b;
        // Stands in for the neighbour's sets, since only this graph's side is wanted. The set that
        // b points to goes when the array is freed, so b is not used afterwards.
        zvArray<zvaiStreamingSet> none;
        zvaiStreamingSet::findConnection(graph.m_streamingSets, none, thisUid, oppositeUid, a, b);
        // findConnection appends a blank set when it finds none, so the UIDs must be written here
        // for later lookups to match.
        a->m_thisUid = thisUid;
        a->m_oppositeUid = oppositeUid;
        none.clearAndDeallocate();
        return *a;
    }

    // Adds one connection to a set. A negative cost asks for the distance between the two nodes:
    // the -1 given by the fixture comes out as 5 on the loaded edge, while 3 is kept as it is.
    void connect(zvaiStreamingSet& set, int node, int oppositeNode, float cost, zvUint32 data)
    {
        zvaiStreamingSet::GraphConnection c;
        c.m_nodeIndex = node;
        c.m_oppositeNodeIndex = oppositeNode;
        c.m_edgeData = data;
        c.m_edgeCost.setReal(cost);
        c.m_padding = 0;
        set.m_graphConnections.pushBack(c);
    }

    /// Two three-node graphs of sections 10 and 20 joined node 2 of A to node 0 of B (cost 3) and
    /// node 1 of A to node 1 of B (the node distance).
    struct ManagerFixture : public ::testing::Test
    {
        ManagerFixture()
        {
            for (int g = 0; g < 2; ++g)
            {
                // Each graph has nodes at x = 0, 1 and 2 and no edges of its own, so any owned
                // edge found later comes from streaming.
                m_graphs[g] = new zvaiDirectedGraphExplicitCost();
                for (int n = 0; n < 3; ++n)
                {
                    m_graphs[g]->m_positions.pushBack(zvVector4f(float(n), 0.0f, 0.0f));
                    zvaiDirectedGraphExplicitCost::Node node = {0, 0};
                    m_graphs[g]->m_nodes.pushBack(node);
                }
            }
            zvaiStreamingSet& ab = addSet(*m_graphs[0], 10, 20);
            connect(ab, 2, 0, 3.0f, 7);
            connect(ab, 1, 1, -1.0f, 8);
            // The mirror of the set above, with node and opposite node exchanged: 2 to 0 there is
            // 0 to 2 here. The data values 7 to 10 all differ, so an edge shows which connection
            // it was made from.
            zvaiStreamingSet& ba = addSet(*m_graphs[1], 20, 10);
            connect(ba, 0, 2, 3.0f, 9);
            connect(ba, 1, 1, -1.0f, 10);
            for (int g = 0; g < 2; ++g)
            {
                m_instances[g] = new zvaiDirectedGraphInstance();
                m_instances[g]->init(m_graphs[g], g == 0 ? 10 : 20, 1);
            }
            // B lies 4 to the right and 3 up: node 1 of A and node 1 of B are 5 apart.
            zvTransformf t;
            t.setIdentity();
            t.setTranslation(zvVector4f(4.0f, 3.0f, 0.0f));
            // Set before either graph is loaded, because the distance cost is worked out when the
            // edges are made. Node 1 of A is at (1, 0) and node 1 of B at (1 + 4, 3), which differ
            // by (4, 3), a length of 5.
            m_instances[1]->setTransform(t);
        }
        ~ManagerFixture() override
        {
            // The collection is a member and would otherwise be destroyed only after this body, so
            // it is emptied first. It gives up its references while the instances are still held
            // here.
            m_collection.clear();
            for (int g = 0; g < 2; ++g)
            {
                m_instances[g]->removeReference();
                m_graphs[g]->removeReference();
            }
        }

        // Lists the owned edges of all nodes in ascending node order, each node's run being a
        // start index and a count. A node without owned edges adds no row.
        static std::vector<EdgeRow> ownedEdges(const zvaiDirectedGraphInstance& graph)
        {
            std::vector<EdgeRow> rows;
            for (int n = 0; n < graph.getNumNodes(); ++n)
            {
                const zvaiDirectedGraphInstance::InstancedNode run = graph.getOwnedEdgeRun(n);
                for (int e = run.m_startEdgeIndex; e < run.m_startEdgeIndex + run.m_numEdges; ++e)
                {
                    const GraphEdge& edge = graph.getEdge(e);
                    // Only the low 16 bits of the cost are kept, as in costBits, so that both
                    // sides of a comparison have the same form.
                    rows.push_back({n, edge.m_flags, edge.m_target, edge.m_cost.getBits() & 0xFFFF});
                }
            }
            return rows;
        }

        // The cost is stored as a half float, so expected values go through the same format and
        // are compared bit for bit. Both 3 and 5 are exact in it, and rounding does not matter.
        static int costBits(float c)
        {
            zvHalf h;
            h.setRealRounded(c);
            return h.getBits() & 0xFFFF;
        }

        zvaiDirectedGraphExplicitCost* m_graphs[2];
        zvaiDirectedGraphInstance* m_instances[2];
        zvaiStreamingCollection m_collection;
    };
} // namespace

// Loads A, then B, checks the edges on both sides, unloads A, and finally loads the pair in the
// other order. The result may depend on the order only through the slot numbers inside the keys.
TEST_F(ManagerFixture, LoadingBothSidesMirrorsTheExternalEdges)
{
    ASSERT_TRUE(m_collection.addGraph(m_instances[0]).isSuccess());
    // The neighbour is not loaded: no edge yet.
    EXPECT_TRUE(ownedEdges(*m_instances[0]).empty());
    ASSERT_TRUE(m_collection.addGraph(m_instances[1]).isSuccess());
    // A is in slot 0 and B in slot 1, so A's targets are packed with 1 and B's with 0. Each edge
    // of one side has its counterpart with the same cost on the other.
    const std::vector<EdgeRow> a = {{1, 64, zvaiGetPackedKey(1, 1), costBits(5.0f)},
                                    {2, 64, zvaiGetPackedKey(1, 0), costBits(3.0f)}};
    const std::vector<EdgeRow> b = {{0, 64, zvaiGetPackedKey(0, 2), costBits(3.0f)},
                                    {1, 64, zvaiGetPackedKey(0, 1), costBits(5.0f)}};
    EXPECT_EQ(a, ownedEdges(*m_instances[0]));
    EXPECT_EQ(b, ownedEdges(*m_instances[1]));
    // The value 7 was given to A's connection from node 2, so the edge data comes from the side
    // that owns the edge.
    EXPECT_EQ(7u, m_instances[0]->m_ownedEdgeData[m_instances[0]->getOwnedEdgeRun(2).m_startEdgeIndex]);
    {
        zvTest::MessageCapture capture;
        EXPECT_TRUE(zvaiStreamingCollection::validateCollection(m_collection, true, false));
        EXPECT_EQ("", capture.text());
    }
    // By key: the owned edge of A's node 2 leads to B's node 0, which lies at (4, 3) in the world.
    const int owned = m_instances[0]->getOwnedEdgeRun(2).m_startEdgeIndex;
    const GraphEdge* edge = m_collection.getClusterGraphEdge(zvaiGetPackedKey(0, owned));
    ASSERT_NE(nullptr, edge);
    // The second argument is the section the edge was read from. This edge crosses sections, so
    // the key must name section 1 and not that argument.
    const zvaiPackedKey opposite = zvaiStreamingCollection::getOppositeNodeKey(*edge, 0);
    EXPECT_EQ(zvaiGetPackedKey(1, 0), opposite);
    zvVector4f position;
    ASSERT_TRUE(m_collection.getNodePositionByKey(opposite, position));
    EXPECT_FLOAT_EQ(4.0f, position.getComponent(0));
    EXPECT_FLOAT_EQ(3.0f, position.getComponent(1));

    // Unloading A takes B's edges to A and all of A's own.
    m_collection.removeGraph(m_instances[0]);
    EXPECT_TRUE(ownedEdges(*m_instances[0]).empty());
    // B stays loaded, but its edges named A's slot. Had they been left, they would lead to
    // whatever is loaded into that slot next.
    EXPECT_TRUE(ownedEdges(*m_instances[1]).empty());
    EXPECT_TRUE(m_instances[1]->validate());
    {
        zvTest::MessageCapture capture;
        EXPECT_TRUE(zvaiStreamingCollection::validateCollection(m_collection, true, false));
        EXPECT_EQ("", capture.text());
    }

    // The other order gives the same edges.
    m_collection.removeGraph(m_instances[1]);
    ASSERT_TRUE(m_collection.addGraph(m_instances[1]).isSuccess());
    ASSERT_TRUE(m_collection.addGraph(m_instances[0]).isSuccess());
    // B goes in first this time, so the slots are read from the instances and not assumed.
    const int slotA = m_instances[0]->getRuntimeId();
    const int slotB = m_instances[1]->getRuntimeId();
    EXPECT_EQ((std::vector<EdgeRow>{{1, 64, zvaiGetPackedKey(slotB, 1), costBits(5.0f)},
                                    {2, 64, zvaiGetPackedKey(slotB, 0), costBits(3.0f)}}),
              ownedEdges(*m_instances[0]));
    EXPECT_EQ((std::vector<EdgeRow>{{0, 64, zvaiGetPackedKey(slotA, 2), costBits(3.0f)},
                                    {1, 64, zvaiGetPackedKey(slotA, 1), costBits(5.0f)}}),
              ownedEdges(*m_instances[1]));
}

// Edges are made only for connections listed on both sides. Where a half is missing the load still
// succeeds, a message tells of the gap, and neither side gets a one-way edge.
TEST_F(ManagerFixture, MissingMirrorHalvesAreSkipped)
{
    // B's data lacks the set towards A, then lacks one of its connections.
    m_graphs[1]->m_streamingSets[0].m_oppositeUid = 99;
    ASSERT_TRUE(m_collection.addGraph(m_instances[1]).isSuccess());
    {
        zvTest::MessageCapture capture;
        ASSERT_TRUE(m_collection.addGraph(m_instances[0]).isSuccess());
        EXPECT_TRUE(capture.hasId(0x2989DE35));
    }
    EXPECT_TRUE(ownedEdges(*m_instances[0]).empty());
    EXPECT_TRUE(ownedEdges(*m_instances[1]).empty());
    // B stays loaded while A is taken out, so that loading A again runs the matching against the
    // data changed below.
    m_collection.removeGraph(m_instances[0]);

    m_graphs[1]->m_streamingSets[0].m_oppositeUid = 10;
    // Drops the last connection added, the one from node 1 to node 1. The pair between node 2 of A
    // and node 0 of B is still complete, which is why one edge is expected on each side.
    m_graphs[1]->m_streamingSets[0].m_graphConnections.popBack();
    zvTest::MessageCapture capture;
    ASSERT_TRUE(m_collection.addGraph(m_instances[0]).isSuccess());
    EXPECT_TRUE(capture.hasId(0x6974F28D));
    EXPECT_EQ(1u, ownedEdges(*m_instances[0]).size());
    EXPECT_EQ(1u, ownedEdges(*m_instances[1]).size());
}

// Looks up the sets joining UIDs 1 and 2 in two empty arrays, then once more after the UIDs have
// been filled in. The first call must append one set to each array and the second must find them
// again.
TEST(StreamingSetTest, FindConnectionAppendsAnEmptySetOnEachSide)
{
    zvArray<zvaiStreamingSet> a, b;
    zvaiStreamingSet* setA;
    zvaiStreamingSet* setB;
    zvaiStreamingSet::findConnection(a, b, 1, 2, setA, setB);
    ASSERT_EQ(1, a.getSize());
    ASSERT_EQ(1, b.getSize());
    EXPECT_EQ(&a[0], setA);
    EXPECT_EQ(&b[0], setB);
    // The appended set does not carry the UIDs that were asked for; filling them in is left to the
    // caller. Without the four assignments below, the second lookup would have nothing to match.
    EXPECT_EQ(0u, setA->m_thisUid);
    setA->m_thisUid = 1;
    setA->m_oppositeUid = 2;
    setB->m_thisUid = 2;
    setB->m_oppositeUid = 1;
    zvaiStreamingSet::findConnection(a, b, 1, 2, setA, setB);
    EXPECT_EQ(1, a.getSize());
    EXPECT_EQ(&b[0], setB);
    a.clearAndDeallocate();
    b.clearAndDeallocate();
}

namespace
{
    /// A volume of two unit cells along x with the set {thisUid, oppositeUid} joining cell 1 to cell 0 there.
    zvaiNavVolume* makeVolume(zvUint32 thisUid, zvUint32 oppositeUid, int cell, int oppositeCell)
    {
        // The caller gets the creating reference and must release it.
        zvaiNavVolume* volume = new zvaiNavVolume();
        for (int c = 0; c < 2; ++c)
        {
            // Cell c reaches from c to c + 1 in x, 0 to 1 in y and 0 to 2 in z, so the two cells
            // share the plane x = 1 and together fill the bounds set below.
            zvaiNavVolume::Cell cellRecord = {{zvUint16(c), 0, 0}, 0, {zvUint16(c + 1), 1, 2}, 0, 0};
            volume->m_cells.pushBack(cellRecord);
        }
        volume->m_aabb.m_min.set(0.0f, 0.0f, 0.0f);
        volume->m_aabb.m_max.set(2.0f, 1.0f, 2.0f);
        zvaiStreamingSet* a;
        zvaiStreamingSet* b;
        zvArray<zvaiStreamingSet> none;
        zvaiStreamingSet::findConnection(volume->m_streamingSets, none, thisUid, oppositeUid, a, b);
        a->m_thisUid = thisUid;
        a->m_oppositeUid = oppositeUid;
        zvaiStreamingSet::VolumeConnection connection = {cell, oppositeCell};
        a->m_volumeConnections.pushBack(connection);
        none.clearAndDeallocate();
        return volume;
    }
} // namespace

// The volume counterpart of the graph test: cell 1 of the first volume joins cell 0 of the second.
// The edge must appear on both sides once both are loaded, and must leave the neighbour when the
// first is unloaded.
TEST(VolumeStreamingTest, LoadedNeighbourVolumesShareMirroredEdges)
{
    // The second volume has UIDs and cells exchanged, so the two sets mirror each other.
    zvaiNavVolume* volumes[2] = {makeVolume(1, 2, 1, 0), makeVolume(2, 1, 0, 1)};
    zvaiNavVolumeInstance* instances[2];
    for (int v = 0; v < 2; ++v)
    {
        instances[v] = new zvaiNavVolumeInstance();
        instances[v]->init(volumes[v], zvUint32(v + 1));
    }
    // A cell measures 1 by 1 by 2, and its volume of 2 comes in the fourth component.
    EXPECT_FLOAT_EQ(2.0f, zvaiNavVolume::calcCellVolume(*volumes[0], 1).getComponent<3>());

    zvaiStreamingCollection collection;
    ASSERT_TRUE(collection.addVolume(instances[0], ZV_NULL).isSuccess());
    EXPECT_TRUE(instances[0]->m_ownedEdges.isEmpty());
    // Moved before it is added, so its leaf is made at the new place. The first volume ends at x =
    // 2, where this one now begins.
    instances[1]->m_translation.set(2.0f, 0.0f, 0.0f);
    ASSERT_TRUE(collection.addVolume(instances[1], ZV_NULL).isSuccess());
    EXPECT_EQ(2, collection.getNumVolumesLoaded());
    EXPECT_EQ(2, collection.getTree()->getNumLeaves());

    const zvaiNavVolumeInstance::CellInstance run = instances[0]->getOwnedEdgeRun(1);
    ASSERT_EQ(1, run.m_numEdges);
    EXPECT_EQ(64, instances[0]->getEdge(run.m_startEdgeIndex).m_flags);
    // The second volume is in slot 1, so the key is that slot with cell 0.
    EXPECT_EQ(zvaiGetPackedKey(1, 0), instances[0]->getEdge(run.m_startEdgeIndex).m_oppositeCell);
    const zvaiNavVolumeInstance::CellInstance back = instances[1]->getOwnedEdgeRun(0);
    ASSERT_EQ(1, back.m_numEdges);
    EXPECT_EQ(zvaiGetPackedKey(0, 1), instances[1]->getEdge(back.m_startEdgeIndex).m_oppositeCell);

    collection.removeVolume(instances[0]);
    EXPECT_EQ(0, instances[1]->getOwnedEdgeRun(0).m_numEdges);
    EXPECT_EQ(-1, instances[0]->getRuntimeId());
    {
        zvTest::MessageCapture capture;
        // The volume is already out, so a second removal gives a message and must not disturb the
        // neighbour, which the count of 1 below confirms.
        collection.removeVolume(instances[0]);
        EXPECT_TRUE(capture.hasId(0x70CC2A6D));
    }
    EXPECT_EQ(1, collection.getNumVolumesLoaded());
    collection.clear();
    for (int v = 0; v < 2; ++v)
    {
        // The id is reset by hand once clear() has dropped the collection's references. Only the
        // reference from new is then left, and the instance is released before its volume.
        instances[v]->setRuntimeId(-1);
        EXPECT_EQ(1, instances[v]->getReferenceCount());
        instances[v]->removeReference();
        volumes[v]->removeReference();
    }
}
