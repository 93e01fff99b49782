/*
 * Checks that the null agent is one static object returned for every request, and that the exit
 * hooks turn it back into a plain base object. The second part runs in a death test, where a hook
 * added before module registration prints the state of the object after the agent's own hook has
 * run.
 */
#include <Rigidsim/Collide/Agent/Util/Null/zvpNullAgent.h>

#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Object/zvBaseObject.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
    // Reads the first pointer of the object, where the common C++ ABIs keep the vtable pointer.
    // Copying the bytes avoids an access through an unrelated type.
    const void* vtableOf(const void* object)
    {
        const void* table;
        std::memcpy(&table, object, sizeof(table));
        return table;
    }

    // Runs after every hook registered later, the null agent's among them.
    void reportNullAgentTable()
    {
        // A fresh base object supplies the table to compare with.
        const zvBaseObject bare;
        std::fprintf(stderr, "null agent is %s\n",
                     vtableOf(zvpNullAgent::getNullAgent()) == vtableOf(&bare) ? "a bare base object" : "an agent");
    }
    zvStaticRegistration::ExitHook s_reportHook = {"null agent report", reportNullAgentTable, nullptr};
} // namespace

TEST(zvpNullAgent, OneStaticObjectHandedOutForEveryPairWithoutAnAgent)
{
    zvModuleRegistration::registerModule();
    zvpNullAgent* agent = zvpNullAgent::getNullAgent();
    ASSERT_NE(agent, nullptr);
    // A static object with one reference.
    EXPECT_EQ(agent->getReferenceCount(), 1);
    EXPECT_EQ(agent->getMemorySizeAndFlags(), 0xFFFF);

    zvpSphereShape sphere(1.0f);
    const zvTransformf identity = zvTransformf::getIdentity();
    zvpCdBody a(&sphere, &identity);
    zvpCdBody b(&sphere, &identity);
    zvpCollisionInput input{};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(zvpNullAgent::createNullAgent(a, b, input, nullptr), agent);
    }
    EXPECT_EQ(zvpNullAgent::getNullAgent(), agent);
}

TEST(zvpNullAgentDeathTest, ExitLeavesTheStaticAgentABareBaseObject)
{
    // In this style the child process runs the test program anew, so it does not inherit
    // registrations made by other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            zvStaticRegistration::addExitHook(s_reportHook);
            zvModuleRegistration::registerModule();
            zvStaticRegistration::setExitTrace(true);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "exit hook: zvpNullAgent\n.*exit hook: null agent report\nnull agent is a bare base object\n$");
}
