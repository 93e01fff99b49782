#include <Ai/Pathfinding/Graph/zvaiDirectedGraphInstance.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

TEST(zvaiDirectedGraphInstanceTest, ClosestNodeTakesTheLowerIndexOnTiesAndNeverANaNNode)
{
    struct Case
    {
        std::vector<zvVector4f> positions;
        zvVector4f point;
        zvaiPackedKey expected;
    };
    const zvReal nan = std::numeric_limits<zvReal>::quiet_NaN();
    const Case cases[] = {
        {{}, zvVector4f(0, 0, 0, 0), ZVAI_INVALID_PACKED_KEY},
        {{zvVector4f(-1, 0, 0, 0), zvVector4f(1, 0, 0, 0)}, zvVector4f(0, 0, 0, 0), 0},
        {{zvVector4f(5, 0, 0, 0), zvVector4f(1, 0, 0, 0), zvVector4f(1, 0, 0, 0)}, zvVector4f(0, 0, 0, 0), 1},
        {{zvVector4f(nan, 0, 0, 0), zvVector4f(9, 9, 9, 0)}, zvVector4f(0, 0, 0, 0), 1},
        {{zvVector4f(nan, 0, 0, 0)}, zvVector4f(0, 0, 0, 0), ZVAI_INVALID_PACKED_KEY},
    };
    for (const Case& c : cases)
    {
        zvaiDirectedGraphExplicitCost* graph = new zvaiDirectedGraphExplicitCost();
        for (const zvVector4f& p : c.positions)
        {
            graph->m_positions.pushBack(p);
            graph->m_nodes.pushBack({0, 0});
        }
        zvaiDirectedGraphInstance* instance = new zvaiDirectedGraphInstance();
        instance->init(graph, 3);
        EXPECT_EQ(c.expected, instance->getClosestNode(c.point)) << c.positions.size();
        // The section part follows the runtime id once the section is loaded.
        instance->setRuntimeId(2);
        if (c.expected != ZVAI_INVALID_PACKED_KEY)
        {
            EXPECT_EQ((2u << 22) | c.expected, instance->getClosestNode(c.point));
        }
        instance->removeReference();
        graph->removeReference();
    }
}
