// The simulation and broadphase components as a program's start-up leaves
// them. This program links no helper that requests components: after the
// module's registration the components are linked and nothing is requested,
// so a world reports each missing part; the kit's default product features
// (or the program's own) request them. Each check runs in a fresh child
// process, since a request cannot be undone.

#include <Common/Base/Config/zvOptionalComponent.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Rigidsim/Collide/BroadPhase/zvp3AxisSweep.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhase.h>
#include <Rigidsim/Dynamics/World/Simulation/Continuous/zvpContinuousSimulation.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpMultiThreadedSimulation.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulation.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>
#include <Rigidsim/Internal/BroadPhase/zvpWorldBroadPhaseHooks.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    // Walks the linked component list from its head and returns the first entry whose name matches
    // exactly. A null result means the component was never linked, which is a different state from
    // linked but not requested.
    const zvOptionalComponent* find(const char* name)
    {
        for (const zvOptionalComponent* c = zvOptionalComponent::getFirst(); c != nullptr; c = c->getNext())
            if (std::strcmp(c->getName(), name) == 0)
                return c;
        return nullptr;
    }

    /// Builds and drops a world of the type; true when it reported exactly the expected assertion
    /// (none for 0) and got a simulation exactly when nothing was missing.
    bool buildReports(int simulationType, zvUint32 expectedId)
    {
        // The sweep component has to be requested before this runs with expectedId 0, because a
        // world without it reports a message and the empty-capture test then fails.
        zvpWorldCinfo info;
        info.m_simulationType = zvInt8(simulationType);
        // Capture starts before the constructor, since that is where a missing part is reported,
        // and it stays open past the release so that messages from tearing the world down count
        // too.
        zvTest::MessageCapture capture;
        zvpWorld* world = new zvpWorld(info, zvpWorld::KIT_VERSION);
        // Read before removeReference, which gives up the only reference held here; the world must
        // not be touched afterwards.
        const bool hasSimulation = world->m_simulation != ZV_NULL;
        world->removeReference();
        if (expectedId == 0)
            return hasSimulation && capture.lines().empty();
        // The id must appear once: a repeated report fails as surely as a missing one. For a
        // continuous world with an empty slot, that means one 0x09D83A22 and a null m_simulation.
        return !hasSimulation && capture.countId(expectedId) == 1;
    }

    // Order matters here: everything that expects an unrequested state is checked first, and the
    // sweep is requested only near the end.
    void checkUnrequested()
    {
        zvModuleRegistration::registerModule();
        bool ok = true;
        for (const char* name : {"zvpMultiThreadedSimulation", "zvpContinuousSimulation", "zvpSimulation",
                                 "zvpTreeBroadPhase", "zvpTreeBroadPhase32", "zvp3AxisSweep"})
        {
            const zvOptionalComponent* c = find(name);
            ok = ok && c != nullptr && !c->isRequested();
        }
        // The dynamics library links its three in the table's order; the list is pushed at its head.
        std::vector<std::string> simulations;
        // The substring keeps the three simulations and drops the sweep and both tree entries.
        // Walking from the head reverses the link order, so linking multithreaded, continuous,
        // discrete reads back as discrete, continuous, multithreaded. An extra or duplicate
        // simulation entry also breaks the comparison.
        for (const zvOptionalComponent* c = zvOptionalComponent::getFirst(); c != nullptr; c = c->getNext())
            if (std::strstr(c->getName(), "Simulation") != nullptr)
                simulations.push_back(c->getName());
        ok = ok && simulations == std::vector<std::string>{"zvpSimulation", "zvpContinuousSimulation",
                                                           "zvpMultiThreadedSimulation"};
        const zvpWorld::SimulationSlots& slots = zvpWorld::s_simulationSlots;
        // Linking a component must not install its create function or step hook; a non-null
        // pointer here would mean that registration alone had switched something on.
        ok = ok && slots.m_createDiscrete == nullptr && slots.m_createContinuous == nullptr &&
             slots.m_createMultithreaded == nullptr && zvpBroadPhase::s_createSweepBroadPhaseFunction == nullptr &&
             zvpBroadPhase::s_createTreeBroadPhaseFunction == nullptr &&
             zvpWorldBroadPhaseHooks::s_treeBroadPhaseStepHook == nullptr &&
             zvpWorldBroadPhaseHooks::s_treeBroadPhase32StepHook == nullptr;
        // The world says what it misses: the sweep always, then the simulation of its type.
        {
            zvpWorldCinfo info;
            info.m_simulationType = zvpWorldCinfo::SIMULATION_TYPE_DISCRETE;
            zvTest::MessageCapture capture;
            zvpWorld* world = new zvpWorld(info, zvpWorld::KIT_VERSION);
            // The sweep's message uses the name zvp3AxisSweepBroadPhase, while its component is
            // listed as zvp3AxisSweep, so the two strings are not interchangeable.
            ok = ok && world->m_broadPhase == ZV_NULL && world->m_simulation == ZV_NULL &&
                 capture.contains("zvp3AxisSweepBroadPhase is not registered") &&
                 capture.contains("zvpSimulation is not registered");
            world->removeReference();
        }
        // With the sweep in place, the simulation is the part still missing, so each of the three
        // types can be matched to its own assertion id.
        zvp3AxisSweep_registerComponent().request();
        ok = ok && buildReports(zvpWorldCinfo::SIMULATION_TYPE_DISCRETE, 0x3965F694) &&
             buildReports(zvpWorldCinfo::SIMULATION_TYPE_CONTINUOUS, 0x09D83A22) &&
             buildReports(zvpWorldCinfo::SIMULATION_TYPE_MULTITHREADED, 0x2727D0E1);
        // The exit status carries the result to the parent process. Returning instead of exiting
        // would make the death test fail.
        std::exit(ok ? 0 : 1);
    }

    void checkMultiThreadedAlone()
    {
        zvModuleRegistration::registerModule();
        zvp3AxisSweep_registerComponent().request();
        // Only this simulation is requested, so whatever appears in the continuous slot must come
        // from this call.
        zvpMultiThreadedSimulation_registerComponent().request();
        const zvpWorld::SimulationSlots& slots = zvpWorld::s_simulationSlots;
        // Its request function fills the continuous slot too, so a continuous world builds without that component.
        bool ok = slots.m_createContinuous == &zvpContinuousSimulation_createForWorld &&
                  slots.m_createMultithreaded == &zvpMultiThreadedSimulation_createForWorld &&
                  slots.m_createDiscrete == nullptr && !zvpContinuousSimulation_registerComponent().isRequested();
        // Types 2 and 3 build without any message, while type 1 still reports 0x3965F694 because
        // nothing filled the discrete slot.
        ok = ok && buildReports(zvpWorldCinfo::SIMULATION_TYPE_CONTINUOUS, 0) &&
             buildReports(zvpWorldCinfo::SIMULATION_TYPE_MULTITHREADED, 0) &&
             buildReports(zvpWorldCinfo::SIMULATION_TYPE_DISCRETE, 0x3965F694);
        std::exit(ok ? 0 : 1);
    }

    void checkDefaultProductFeatures()
    {
        zvModuleRegistration::registerModule();
        // No features function has been set in this process, so this call falls back to the kit's
        // default, which must request all six components.
        zvBaseSystem::initProductFeatures();
        bool ok = true;
        for (const char* name : {"zvpSimulation", "zvpContinuousSimulation", "zvpMultiThreadedSimulation",
                                 "zvp3AxisSweep", "zvpTreeBroadPhase", "zvpTreeBroadPhase32"})
            ok = ok && find(name)->isRequested();
        ok = ok && buildReports(zvpWorldCinfo::SIMULATION_TYPE_DISCRETE, 0) &&
             buildReports(zvpWorldCinfo::SIMULATION_TYPE_CONTINUOUS, 0) &&
             buildReports(zvpWorldCinfo::SIMULATION_TYPE_MULTITHREADED, 0);
        std::exit(ok ? 0 : 1);
    }

    // Requests just enough for a discrete world to build without messages, and leaves out parts
    // that the default would request, so the two can be told apart.
    void programFeatures()
    {
        zvp3AxisSweep_registerComponent().request();
        zvpSimulation_registerComponent().request();
    }

    void checkProgramFeaturesReplaceTheDefault()
    {
        zvModuleRegistration::registerModule();
        // Has to precede initProductFeatures, the call that runs the chosen function.
        zvBaseSystem::setProductFeaturesFunction(&programFeatures);
        zvBaseSystem::initProductFeatures();
        // Two components from the default set stay unrequested, so the default did not run as
        // well. The continuous report also rules out the multithreaded component, whose request
        // would have filled that slot.
        const bool ok = !find("zvpContinuousSimulation")->isRequested() && !find("zvpTreeBroadPhase")->isRequested() &&
                        buildReports(zvpWorldCinfo::SIMULATION_TYPE_DISCRETE, 0) &&
                        buildReports(zvpWorldCinfo::SIMULATION_TYPE_CONTINUOUS, 0x09D83A22);
        std::exit(ok ? 0 : 1);
    }
} // namespace

TEST(zvRigidsimDynamicsComponentsDeathTest, UnrequestedComponentsLeaveTheWorldReportingWhatItMisses)
{
    // The threadsafe style runs the test binary again for the child instead of only forking, so no
    // registration state is inherited. GoogleTest restores its flags after each test, hence the
    // repeat in every test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(checkUnrequested(), ::testing::ExitedWithCode(0), "");
}

TEST(zvRigidsimDynamicsComponentsDeathTest, MultiThreadedSimulationAloneAlsoFillsTheContinuousSlot)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(checkMultiThreadedAlone(), ::testing::ExitedWithCode(0), "");
}

TEST(zvRigidsimDynamicsComponentsDeathTest, DefaultProductFeaturesRequestTheSimulationsAndBroadPhases)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A crash in the child fails this as well, since ending by a signal is not an exit with code
    // 0.
    EXPECT_EXIT(checkDefaultProductFeatures(), ::testing::ExitedWithCode(0), "");
}

TEST(zvRigidsimDynamicsComponentsDeathTest, ProgramFeaturesReplaceTheDefault)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(checkProgramFeaturesReplaceTheDefault(), ::testing::ExitedWithCode(0), "");
}
