// The dynamics library's registration joins the constraint code to the
// world's islands: adding a constraint merges its bodies' islands, removing
// it asks for a split check.

#include "zvpConstraintTestSupport.h"

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Rigidsim/Dynamics/Constraint/Util/zvpWorldConstraintUtil.h>
#include <Support/zvpIslandTestWorld.h>

#include <gtest/gtest.h>

TEST(zvpConstraintWorldHooks, AddingMergesTheIslandsAndRemovingAsksForASplitCheck)
{
    zvModuleRegistration::registerModule();
    zvTest::IslandWorld w;
    zvpRigidBody* a = w.add();
    zvpRigidBody* b = w.add();
    ASSERT_NE(a->getSimulationIsland(), b->getSimulationIsland());

    auto* data = new zvTest::FakeConstraintData;
    auto* constraint = new zvpConstraintInstance(a, b, data, zvpConstraintInstance::PRIORITY_PSI);
    data->removeReference();
    zvpWorldConstraintUtil::addConstraint(w.world(), constraint);
    zvpSimulationIsland* island = a->getSimulationIsland();
    EXPECT_EQ(island, b->getSimulationIsland());
    EXPECT_EQ(island, constraint->getOwner());
    EXPECT_EQ(1, island->m_numConstraints);

    island->m_needsSplitCheck = 0;
    zvpWorldConstraintUtil::removeConstraintImmediately(constraint);
    EXPECT_EQ(1, island->m_needsSplitCheck);
    EXPECT_EQ(0, island->m_numConstraints);
    constraint->removeReference();
}
