// The lookups the streaming code joins neighbouring sections with, the
// default graph connection, and the funnel cursor's step.

#include <Ai/Pathfinding/NavMesh/Smoothing/zvaiStringPulling.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingSet.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    // Data and cost have defaults because the lookups under test go by the node pair alone, and
    // most entries only need that pair.
    zvaiStreamingSet::GraphConnection connection(int node, int opposite, zvUint32 data = 0, float cost = 1.0f)
    {
        zvaiStreamingSet::GraphConnection c;
        c.m_nodeIndex = node;
        c.m_oppositeNodeIndex = opposite;
        c.m_edgeData = data;
        c.m_edgeCost.setReal(cost);
        return c;
    }
} // namespace

TEST(zvaiStreamingSetLookup, ADefaultConnectionHasNoNodesAndCostMinusOne)
{
    alignas(zvaiStreamingSet::GraphConnection) unsigned char bytes[sizeof(zvaiStreamingSet::GraphConnection)];
    // The storage is filled before the constructor runs in it, so a member the constructor left
    // unset would read back as 0xAB bytes instead of passing by chance.
    std::memset(bytes, 0xAB, sizeof(bytes));
    zvaiStreamingSet::GraphConnection* c = new (bytes) zvaiStreamingSet::GraphConnection();
    EXPECT_EQ(c->m_nodeIndex, -1);
    EXPECT_EQ(c->m_oppositeNodeIndex, -1);
    EXPECT_EQ(c->m_edgeData, 0u);
    // 0xBF80 is the upper half of the 32-bit float -1.0f (0xBF800000), so the 16-bit cost keeps
    // the sign, the exponent and the top mantissa bits.
    EXPECT_EQ(zvUint16(c->m_edgeCost.getBits()), 0xBF80u);
    EXPECT_EQ(c->m_edgeCost.getReal(), -1.0f);
    // Three 4-byte members and the 2-byte cost fill bytes 0 to 13; 4-byte alignment rounds the
    // size up to 16.
    EXPECT_EQ(bytes[14], 0xAB) << "the padding is left as it was";
    EXPECT_EQ(bytes[15], 0xAB);
}

TEST(zvaiStreamingSetLookup, GraphConnectionsAreFoundByTheirOrderedPair)
{
    zvaiStreamingSet set;
    EXPECT_EQ(set.indexOfGraphConnection(0, 0), -1);
    // (-1, -1) is the pair a default connection carries, and an empty set must not claim to hold
    // it.
    EXPECT_FALSE(set.containsGraphConnection(-1, -1));
    set.m_graphConnections.pushBack(connection(3, 4, 11, 2.0f));
    set.m_graphConnections.pushBack(connection(5, 6));
    set.m_graphConnections.pushBack(connection(3, 4, 99, 7.0f));
    EXPECT_EQ(set.indexOfGraphConnection(3, 4), 0) << "the lowest of duplicates, whatever data and cost";
    EXPECT_TRUE(set.containsGraphConnection(3, 4));
    EXPECT_EQ(set.indexOfGraphConnection(5, 6), 1);
    EXPECT_EQ(set.indexOfGraphConnection(4, 3), -1) << "a swapped pair is another connection";
    EXPECT_FALSE(set.containsGraphConnection(6, 5));
    set.m_graphConnections.pushBack(connection(6, 5));
    // The duplicate at index 2 keeps its slot, so the swapped pair lands at 3.
    EXPECT_EQ(set.indexOfGraphConnection(6, 5), 3);
}

TEST(zvaiStreamingSetLookup, SetsAreFoundByTheirOrderedUids)
{
    zvArray<zvaiStreamingSet> sets;
    EXPECT_EQ(zvaiStreamingSet::indexOfSetByUids(sets, 7, 9), -1);
    sets.setSize(3);
    sets[0].m_thisUid = 9;
    sets[0].m_oppositeUid = 7;
    sets[1].m_thisUid = 7;
    sets[1].m_oppositeUid = 8;
    // Repeats the uids of entry 0, so the answer 0 for (9, 7) below shows that the first match
    // wins.
    sets[2].m_thisUid = 9;
    sets[2].m_oppositeUid = 7;
    EXPECT_EQ(zvaiStreamingSet::indexOfSetByUids(sets, 7, 9), -1) << "(7, 9) is not (9, 7)";
    EXPECT_EQ(zvaiStreamingSet::indexOfSetByUids(sets, 9, 7), 0);
    EXPECT_EQ(zvaiStreamingSet::indexOfSetByUids(sets, 7, 8), 1);
    sets.clearAndDeallocate();
}

TEST(zvaiStringPullingFunnel, TheCursorStepsUpOnTheLeftAndDownOtherwise)
{
    zvaiStringPulling::Funnel funnel;
    zvaiStringPulling::Funnel::Iterator it(funnel, zvaiStringPulling::SIDE_RIGHT);
    struct Case
    {
        int side;
        int index;
        int after;
    };
    // Only side 1 steps up (5 to 6). The value 0xFF steps down, so the test is for exactly 1 and
    // not for any non-zero side, and index 0 goes to -1 without being clamped.
    const Case cases[] = {{0, 0, -1}, {1, 5, 6}, {-1, 3, 2}, {0xFF, 0, -1}};
    for (const Case& c : cases)
    {
        it.m_side = c.side;
        it.m_index = c.index;
        it++;
        EXPECT_EQ(it.m_index, c.after) << c.side;
        EXPECT_EQ(it.m_side, c.side);
    }
}
