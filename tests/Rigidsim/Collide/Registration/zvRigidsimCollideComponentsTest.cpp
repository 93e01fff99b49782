// The collide library's optional components as a program's start-up leaves
// them: linked in the library's order, with every slot and hook empty until a
// component is requested. Each check runs in a fresh child process, since a
// request cannot be undone.

#include <Common/Base/Config/zvOptionalComponent.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Rigidsim/Collide/Agent/HeightFieldAgent/zvpHeightFieldAgent.h>
#include <Rigidsim/Collide/BroadPhase/zvp3AxisSweep.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhase.h>
#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>
#include <Rigidsim/Collide/Shape/HeightField/SampledHeightField/zvpSampledHeightFieldShape.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
    typedef zvpSampledHeightFieldShape Field;

    void exitWith(bool ok)
    {
        std::exit(ok ? 0 : 1);
    }

    void checkStartUp()
    {
        zvModuleRegistration::registerModule();
        // The list is pushed at its head: the last linked comes first. The internal library, linked
        // before this one here, brings the two tree broadphases.
        const std::vector<std::string> expected = {"zvpSampledHeightFieldShape_CoarseCast",
                                                   "zvpSampledHeightFieldShape_DdaCast",
                                                   "zvpHeightFieldAgent",
                                                   "zvp3AxisSweep",
                                                   "zvpSampledHeightField_AllCasts",
                                                   "zvpTreeBroadPhase",
                                                   "zvpTreeBroadPhase32"};
        std::vector<std::string> linked;
        bool ok = true;
        for (const zvOptionalComponent* c = zvOptionalComponent::getFirst(); c != nullptr; c = c->getNext())
        {
            linked.push_back(c->getName());
            ok = ok && !c->isRequested();
        }
        ok = ok && linked == expected && Field::s_rayCastFunc == nullptr && Field::s_sphereCastFunc == nullptr &&
             zvpBroadPhase::s_createSweepBroadPhaseFunction == nullptr &&
             zvpBroadPhase::s_createTreeBroadPhaseFunction == nullptr &&
             zvpAgentRegisterUtil::s_registerHeightFieldAgentsFunc == nullptr;
        exitWith(ok);
    }

    void checkDdaAfterAllCasts()
    {
        zvModuleRegistration::registerModule();
        zvpSampledHeightField_AllCasts_registerComponent().request();
        const Field::RayCastFunction allRay = Field::s_rayCastFunc;
        zvpSampledHeightFieldShape_DdaCast_registerComponent().request();
        const Field::RayCastFunction afterDda = Field::s_rayCastFunc;
        const Field::SphereCastFunction afterDdaSphere = Field::s_sphereCastFunc;
        // Installing the DDA walkers again changes nothing: they are the ones in the slots.
        zvpSampledHeightFieldShape_DdaCast_register(nullptr);
        exitWith(allRay != nullptr && afterDda != allRay && Field::s_rayCastFunc == afterDda &&
                 Field::s_sphereCastFunc == afterDdaSphere);
    }
} // namespace

TEST(zvRigidsimCollideComponentsDeathTest, StartUpLinksTheComponentsInOrderAndRequestsNone)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(checkStartUp(), ::testing::ExitedWithCode(0), "");
}

TEST(zvRigidsimCollideComponentsDeathTest, TheLastRequestedCastComponentDecidesTheWalkers)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(checkDdaAfterAllCasts(), ::testing::ExitedWithCode(0), "");
}
