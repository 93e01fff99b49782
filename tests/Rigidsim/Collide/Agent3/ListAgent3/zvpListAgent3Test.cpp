/*
 * Steps the list agent with a sphere 50 units away from a list of 300 children and checks in the
 * shared child log which child agents exist, are created and are destroyed as single children are
 * disabled and enabled.
 */
#include <Rigidsim/Collide/Agent3/ListAgent3/zvpListAgent3.h>

#include "../zvpMidphaseAgentTestUtil.h"

#include <gtest/gtest.h>

using namespace zvTest;

TEST(zvpListAgent3, DisabledChildrenAreLeftOutBelow256)
{
    MidphaseFixture f;
    zvpListShape* list = makeBoxList(std::vector<zvVector4f>(300, zvVector4f(0, 0, 0)));
    list->disableChild(3);
    zvpSphereShape sphere(0.3f);
    MovingBody a(&sphere, zvVector4f(50, 0, 0)), b(list);
    const zvpCollisionDispatcher::Agent3Funcs funcs =
        zvpMidphaseAgent3_makeFuncs(zvpListAgent3_process, zvpListAgent3_updateFilter);
    f.create(funcs, a, b);

    std::vector<zvUint32> expected = keyRange(0, 3), rest = keyRange(4, 300);
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(expected, f.step()) << "far apart: the list agent leaves the test to its children";
    list->enableChild(3);
    EXPECT_EQ(keyRange(0, 300), f.step());
    // A rebuild of the agents in key order would end with key 299 here, not with 3.
    EXPECT_EQ(3u, g_childLog.created.back().m_shapeKeyB);
    list->disableChild(0);
    f.step();
    EXPECT_EQ((std::vector<zvUint32>{0}), ChildLog::keysB(g_childLog.destroyed));
    f.destroy();
    EXPECT_TRUE(g_childLog.live.empty());
    list->removeReference();
}
