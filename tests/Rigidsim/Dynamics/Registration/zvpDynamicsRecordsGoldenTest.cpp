// The dynamics library's records and tracker layouts against their golden.

#include "zvpDynamicsRecordsGolden.h"

#include <Common/Base/Reflection/zvClassEnum.h>
#include <Rigidsim/Dynamics/Registration/zvpDynamicsReflection.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulation.h>
#include <Rigidsim/Dynamics/World/zvpPhysicsSystem.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <Support/zvClassRecordChecks.h>
#include <Support/zvRecordsGolden.h>

#include <gtest/gtest.h>

#include <algorithm>

TEST(zvpDynamicsRecords, MatchTheGolden)
{
    const std::vector<std::string> notBuilt =
        zvTest::expectRecordsMatchGolden(zvpDynamicsReflection_getClassList(), zvpDynamicsRecordsGolden);
    // The array action has no record yet; layouts are missing only for types not built yet.
    for (const std::string& row : notBuilt)
        EXPECT_TRUE(row == "record zvpArrayAction" || row.rfind("layout ", 0) == 0) << row;
    for (const char* built : {"layout zvpDynamics zvpEntity", "layout zvpDynamics zvpConstraintInstance",
                              "layout zvpDynamics zvpWorld", "layout zvpDynamicsClient zvpMultiThreadedSimulation"})
        EXPECT_EQ(std::find(notBuilt.begin(), notBuilt.end(), built), notBuilt.end()) << built;
}

TEST(zvpDynamicsRecords, SharedEnumValuesNameTheirFirstItem)
{
    const zvClassEnum* mode = zvpPhysicsSystemClass.getDeclaredEnumByName("CloneConstraintMode");
    ASSERT_NE(mode, nullptr);
    const char* name = nullptr;
    ASSERT_EQ(mode->getNameOfValue(0, &name), ZV_SUCCESS);
    EXPECT_STREQ(name, "CLONE_SHALLOW_IF_NOT_CONSTRAINED_TO_WORLD");
}

TEST(zvpDynamicsRecords, TheWorldAndSimulationAreFoundByTheirTablesButNotStored)
{
    zvTest::expectRegistriesFind({"zvpWorld", "zvpSimulation", "zvpRigidBody"}, {});
    EXPECT_TRUE(zvpWorldClass.getFlags() & zvClass::FLAGS_NOT_SERIALIZABLE);
    EXPECT_TRUE(zvpSimulationClass.getFlags() & zvClass::FLAGS_NOT_SERIALIZABLE);
}
