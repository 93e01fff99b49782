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

TEST(zvpDynamicsRecords, MatchTheGolden)
{
    const std::vector<std::string> notBuilt =
        zvTest::expectRecordsMatchGolden(zvpDynamicsReflection_getClassList(), zvpDynamicsRecordsGolden);
    // The array action has no record yet, and the library registers no tracker layout yet.
    for (const std::string& row : notBuilt)
        EXPECT_TRUE(row == "record zvpArrayAction" || row.rfind("layout ", 0) == 0) << row;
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
