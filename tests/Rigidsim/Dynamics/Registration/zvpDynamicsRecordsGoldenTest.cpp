// The dynamics library's records and tracker layouts against their golden.

#include "zvpDynamicsRecordsGolden.h"

#include <Common/Base/Reflection/Attributes/zvAttributes.h>
#include <Common/Base/Reflection/Registration/zvStaticClassNameRegistry.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Rigidsim/Dynamics/Collide/zvpSimpleConstraintContactMgr.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/Reflection/zvClassEnum.h>
#include <Physics/Constraint/Data/BallAndSocket/zvpBallAndSocketConstraintData.h>
#include <Rigidsim/Dynamics/Constraint/Breakable/zvpBreakableConstraintData.h>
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
    // The helper hands back the golden rows it found nothing built for. Searching for "layout "
    // with start position 0 can match only at the front of a row, so a result of 0 accepts layout
    // rows, while a missing row of another kind gives npos and fails.
    const std::vector<std::string> notBuilt =
        zvTest::expectRecordsMatchGolden(zvpDynamicsReflection_getClassList(), zvpDynamicsRecordsGolden);
    // Every record is built; layouts are missing only for types not built yet.
    for (const std::string& row : notBuilt)
        EXPECT_EQ(0u, row.rfind("layout ", 0)) << row;
    // The loop above tolerates any missing layout, so these four are pinned by name: losing one of
    // them fails here instead of passing as not built yet.
    for (const char* built : {"layout zvpDynamics zvpEntity", "layout zvpDynamics zvpConstraintInstance",
                              "layout zvpDynamics zvpWorld", "layout zvpDynamicsClient zvpMultiThreadedSimulation"})
        EXPECT_EQ(std::find(notBuilt.begin(), notBuilt.end(), built), notBuilt.end()) << built;
}

// The island and the constraint contact manager have bare records that only code naming them reaches.
TEST(zvpDynamicsRecords, TheIslandAndContactManagerRecordsAreInNeitherStaticList)
{
    // Registration runs first so that absence is tested after the module has registered; before
    // that, not finding the two records would prove little.
    zvModuleRegistration::registerModule();
    for (const zvClass* k : {&zvpSimulationIslandClass, &zvpSimpleConstraintContactMgrClass})
    {
        EXPECT_EQ(&zvReferencedObjectClass, k->getParent()) << k->getName();
        EXPECT_EQ(0, k->getNumDeclaredMembers()) << k->getName();
        // The registry is asked by name, while the loop below compares addresses, so a record
        // entered under another name is caught as well. The class list ends with a null pointer.
        EXPECT_EQ(nullptr, zvStaticRegistration::getStaticClassNameRegistry()->getClassByName(k->getName()));
        for (const zvClass* const* c = zvStaticRegistration::getStaticClassList(); *c != nullptr; ++c)
            EXPECT_NE(*c, k) << k->getName();
    }
    EXPECT_STREQ("zvpSimulationIsland", zvpSimulationIslandClass.getName());
    EXPECT_STREQ("zvpSimpleConstraintContactMgr", zvpSimpleConstraintContactMgrClass.getName());
}

TEST(zvpDynamicsRecords, SharedEnumValuesNameTheirFirstItem)
{
    const zvClassEnum* mode = zvpPhysicsSystemClass.getDeclaredEnumByName("CloneConstraintMode");
    ASSERT_NE(mode, nullptr);
    const char* name = nullptr;
    // This is the reverse lookup, from number to name. The name pointer is read only after
    // success, since a failed lookup may leave it null.
    ASSERT_EQ(mode->getNameOfValue(0, &name), ZV_SUCCESS);
    EXPECT_STREQ(name, "CLONE_SHALLOW_IF_NOT_CONSTRAINED_TO_WORLD");
}

TEST(zvpDynamicsRecords, TheWorldAndSimulationAreFoundByTheirTablesButNotStored)
{
    zvTest::expectRegistriesFind({"zvpWorld", "zvpSimulation", "zvpRigidBody"}, {});
    EXPECT_TRUE(zvpWorldClass.getFlags() & zvClass::FLAGS_NOT_SERIALIZABLE);
    EXPECT_TRUE(zvpSimulationClass.getFlags() & zvClass::FLAGS_NOT_SERIALIZABLE);
}

// A loaded breakable data holds no child sizes (they are not stored); the function its record names as
// "zv.PostFinish", which the loaders call last, asks the wrapped data for them again.
TEST(zvpDynamicsRecords, TheBreakablePostFinishRestoresTheChildSizes)
{
    zvModuleRegistration::registerModule();
    const zvVariant* attribute = zvpBreakableConstraintDataClass.getAttribute("zv.PostFinish");
    ASSERT_NE(attribute, nullptr);
    // The attribute holds its object as an untyped pointer, so its class must match before the
    // cast on the next line may read it.
    ASSERT_EQ(attribute->m_class, &zvPostFinishAttributeClass);
    void* function = static_cast<const zvPostFinishAttribute*>(attribute->m_object)->m_postFinishFunction;
    ASSERT_NE(function, nullptr);

    zvpBallAndSocketConstraintData* child = new zvpBallAndSocketConstraintData;
    zvpBreakableConstraintData* data = new zvpBreakableConstraintData(child);
    zvpConstraintData::RuntimeInfo expected;
    child->getRuntimeInfo(true, expected);
    // A size of zero would equal the cleared field below, and the test would then pass even if the
    // function did nothing.
    ASSERT_GT(expected.m_sizeOfRuntime, 0);
    // Both fields are cleared to put the data in the state it has right after loading.
    data->m_childRuntimeSize = 0;
    data->m_childNumSolverResults = 0;
    // The record stores a plain address, which is called here as a function taking the object, the
    // way a loader has to call it.
    reinterpret_cast<void (*)(void*)>(function)(data);
    EXPECT_EQ(data->m_childRuntimeSize, expected.m_sizeOfRuntime);
    EXPECT_EQ(data->m_childNumSolverResults, expected.m_numSolverResults);
    data->removeReference();
    // The test still owns the reference from creating the child and gives it up after the
    // wrapper's.
    child->removeReference();
}
