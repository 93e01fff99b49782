/*
 * Checks what registering all agents leaves in the dispatcher's tables. The first test counts the
 * records and looks for unwanted messages; the second looks up single cells by shape types and the
 * predictive flag. Agent2 cells are compared by create function and agent3 cells mostly by process
 * function. Since later registrations can replace earlier ones, these cells also pin the order in
 * which agents are registered.
 */
#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>

#include <Rigidsim/Collide/Agent/CompoundAgent/ShapeCollection/zvpShapeCollectionAgent.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/SphereSphere/zvpSphereSphereAgent.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/SphereTriangle/zvpSphereTriangleAgent.h>
#include <Rigidsim/Collide/Agent/Deprecated/ConvexList/zvpConvexListAgent.h>
#include <Rigidsim/Collide/Agent/zvpWrapperAgentTestUtil.h>
#include <Rigidsim/Collide/Agent3/BoxBoxAgent3/zvpBoxBoxAgent3.h>
#include <Rigidsim/Collide/Agent3/BvTreeAgent3/zvpBvTreeAgent3.h>
#include <Rigidsim/Collide/Agent3/PredGskAgent3/zvpPredGskAgent3.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

namespace
{
    typedef zvpCollisionDispatcher D;

    // The order of a and b matters: swapping them can give the flipped create function.
    D::CreateFunc create2(const D& d, int a, int b, bool predictive)
    {
        return d.getAgent2Funcs(a, b, predictive).m_createFunc;
    }

    // Two steps: the shape types give an agent3 type, and that type selects the functions. The
    // result is a reference, so d must outlive it.
    const D::Agent3FuncsIntern& agent3(const D& d, int a, int b, bool predictive)
    {
        return d.getAgent3Funcs(d.getAgent3Type(a, b, predictive));
    }
} // namespace

TEST(zvpAgentRegisterUtil, RecordCountsWithAndWithoutTheHeightFieldHookAndNoOverrideWarning)
{
    // Switched on first, because the absence of a disabled message would prove nothing.
    zvError::getInstance().setEnabled(0x62B50E8A, true);
    for (bool heightField : {true, false})
    {
        // Hook and capture come before the dispatcher, so that registration runs with the hook in
        // place and its messages are caught.
        zvTest::HeightFieldHook hook(heightField);
        zvTest::MessageCapture capture;
        zvTest::AgentDispatcher d;
        // The hook accounts for two agent2 records, 56 against 54, and for no agent3 record.
        EXPECT_EQ(heightField ? 56 : 54, d.m_dispatcher->getNumAgent2Types());
        EXPECT_EQ(15, d.m_dispatcher->getNumAgent3Types());
        EXPECT_FALSE(capture.hasId(0x62B50E8A)) << capture.text();
        EXPECT_FALSE(capture.hasId(0x3E3A6C67)) << capture.text();
    }
}

TEST(zvpAgentRegisterUtil, NamedCells)
{
    zvTest::AgentDispatcher a;
    const D& d = *a.m_dispatcher;
    namespace T = zvcdShapeType;

    // Without prediction, spheres have only the bridge type in the agent3 table, and their own
    // agent sits in the agent2 table. With prediction an agent3 handles them.
    EXPECT_EQ(ZV_AGENT_TYPE_BRIDGE, d.getAgent3Type(T::SPHERE, T::SPHERE, false));
    EXPECT_EQ(zvpPredGskAgent3_process, agent3(d, T::SPHERE, T::SPHERE, true).m_processFunc);
    EXPECT_EQ(D::CreateFunc(zvpSphereSphereAgent::create), create2(d, T::SPHERE, T::SPHERE, false));

    // The sphere-triangle agent2 went into the agent2 tables only.
    for (bool predictive : {false, true})
        EXPECT_EQ(zvpPredGskAgent3_process, agent3(d, T::SPHERE, T::TRIANGLE, predictive).m_processFunc);
    EXPECT_EQ(D::CreateFunc(zvpSphereTriangleAgent::create), create2(d, T::SPHERE, T::TRIANGLE, false));

    // The special box agent serves only the non-predictive cell.
    EXPECT_EQ(zvpBoxBoxAgent3_process, agent3(d, T::BOX, T::BOX, false).m_processFunc);
    EXPECT_EQ(zvpPredGskAgent3_process, agent3(d, T::BOX, T::BOX, true).m_processFunc);

    for (bool predictive : {false, true})
    {
        const D::Agent3FuncsIntern& tree = agent3(d, T::BV_TREE, T::SPHERE, predictive);
        EXPECT_EQ(zvpBvTreeAgent3_process, tree.m_processFunc) << predictive;
        // The tree comes first here and the cell is marked flipped, so callers have to honour this
        // flag.
        EXPECT_EQ(D::IS_SYMMETRIC_AND_FLIPPED, tree.m_symmetric) << predictive;

        const D::AgentFuncs& collection = d.getAgent2Funcs(T::SPHERE, T::COLLECTION, predictive);
        // With the collection second the agent is the flipped one, the reverse of the convex list
        // below, where the list second is the plain order.
        EXPECT_EQ(D::CreateFunc(zvpShapeCollectionAgent::createFlipped), collection.m_createFunc) << predictive;
        EXPECT_EQ(1, collection.m_isFlipped) << predictive;

        // The convex-list cells.
        EXPECT_EQ(D::CreateFunc(zvpConvexListAgent::create), create2(d, T::BOX, T::CONVEX_LIST, predictive));
        EXPECT_EQ(D::CreateFunc(zvpConvexListAgent::createFlipped), create2(d, T::CONVEX_LIST, T::BOX, predictive));
        // Two lists need a create function of their own, as neither order puts a plain shape
        // against a list.
        EXPECT_EQ(D::CreateFunc(zvpConvexListAgent::createForListPair),
                  create2(d, T::CONVEX_LIST, T::CONVEX_LIST, predictive));
    }
}
