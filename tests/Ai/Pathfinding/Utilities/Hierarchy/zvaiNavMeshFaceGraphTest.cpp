#include <Ai/Pathfinding/Utilities/Hierarchy/zvaiNavMeshFaceGraph.h>

#include "zvaiFaceGraphTestSection.h"

#include <gtest/gtest.h>

#include <cmath>

using zvaiTest::FaceGraphSection;

TEST(zvaiNavMeshFaceGraph, NeighborsKeepTheSectionBitsAndTraversalNeedsAnOpenOpposite)
{
    FaceGraphSection s(zvaiTest::faceGrid(3, 1, {}, {{1, zvaiTest::SIDE_RIGHT}}));
    EXPECT_EQ(s.m_graph.getNumNodes(), 3);
    const zvaiPackedKey face1 = (5u << 22) | 1u;
    zvArray<zvaiPackedKey> neighbors;
    neighbors.reserve(4);
    s.m_graph.getNeighbors(face1, neighbors);
    ASSERT_EQ(neighbors.getSize(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(neighbors[i], (5u << 22) | zvUint32(4 + i));
    }
    // Face 1: bottom and top are boundaries, right is blocked, left leads to face 0.
    const bool traversable[4] = {false, false, false, true};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(s.m_graph.isEdgeTraversable(1u, zvUint32(4 + i)), traversable[i]) << i;
    }
    EXPECT_TRUE(s.m_graph.isEdgeTraversable(0u, 1u));
    EXPECT_EQ(s.m_graph.getOppositeFace(7u), 0u);
    EXPECT_EQ(s.m_graph.getOppositeFace(4u), ZVAI_INVALID_PACKED_KEY);
    neighbors.clearAndDeallocate();
}

TEST(zvaiNavMeshFaceGraph, StepCostGoesStraightThroughTheEdgeOrBendsAtTheNearerEnd)
{
    FaceGraphSection s(zvaiTest::faceGrid(3, 3));
    const zvReal r05 = std::sqrt(0.5f);
    const zvReal r25 = std::sqrt(2.5f);
    struct Case
    {
        int a;
        zvaiTest::GridSide side;
        int b;
        zvReal expected;
    } cases[] = {
        // Neighbours across their shared side: the centroid distance.
        {0, zvaiTest::SIDE_RIGHT, 1, 1.0f},
        {4, zvaiTest::SIDE_TOP, 7, 1.0f},
        // The line from (0.5, 0.5) to (2.5, 1.5) crosses x = 1 inside the edge.
        {0, zvaiTest::SIDE_RIGHT, 5, std::sqrt(5.0f)},
        // To (1.5, 2.5) it passes above end b (1, 1): bent there.
        {0, zvaiTest::SIDE_RIGHT, 7, r05 + r25},
        // From (0.5, 2.5) to (1.5, 0.5) it passes below end a (1, 2): bent there.
        {6, zvaiTest::SIDE_RIGHT, 1, r05 + r25},
    };
    for (const Case& c : cases)
    {
        const zvaiPackedKey edge = zvUint32(4 * c.a + c.side);
        EXPECT_NEAR(s.m_graph.getCost(zvUint32(c.a), zvUint32(c.b), edge, 2.0f), 2.0f + c.expected, 1e-5f)
            << c.a << " -> " << c.b;
    }
    EXPECT_NEAR(s.m_graph.getDistance(0u, 8u), std::sqrt(8.0f), 1e-5f);
    EXPECT_NEAR(s.m_graph.getPosition(4u).getComponent<0>(), 1.5f, 1e-6f);
}
