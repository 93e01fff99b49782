/*
 * Runs small worlds step by step and checks what they do over time: settling, sleeping,
 * repeatability, the split step phases, step hooks, waking a region and the solver memory
 * estimate. The pile helper owns a world that it keeps marked for writing, so tests that call the
 * world's stepping functions directly unmark it first and mark it again afterwards. Some tests
 * replace static function slots shared by all worlds; they save the old values and put them back
 * at the end.
 */
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/GeometryUtilities/Inertia/zvInertiaTensorComputer.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhase.h>
#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/Memory/zvWorldMemoryAvailableWatchDog.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulation.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>
#include <Rigidsim/Internal/BroadPhase/zvpWorldBroadPhaseHooks.h>
#include <Support/zvTestSupport.h>

#include "zvpStepTestWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    using zvTest::discreteCinfo;
    using zvTest::Pile;
    using zvTest::STEP;

    /// The start-up registration runs once, before a test replaces any slot it fills.
    class WorldStep : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { zvModuleRegistration::registerModule(); }
    };

    TEST_F(WorldStep, LatticeFallsSettlesAndSleepsTheSameWayTwice)
    {
        // Holds the transforms that the first run ends with. The second run builds an equal world
        // from scratch and must match them bit for bit.
        std::vector<float> first;
        for (int run = 0; run < 2; run++)
        {
            zvTest::MessageCapture capture;
            Pile pile;
            pile.addLattice(3);
            EXPECT_TRUE(pile.m_world->isSimulationAtPsi()) << "a new world is at a PSI";
            const zvReal startTime = pile.m_world->getCurrentTime();
            // -1 stands for not yet asleep. Steps are counted from 1, so any step at which the
            // lattice falls asleep gives a value above 0.
            int allAsleep = -1;
            float lowest = 1e30f;
            for (int i = 1; i <= 600; i++)
            {
                ASSERT_EQ(ZV_STEP_RESULT_SUCCESS, pile.step());
                for (const zvpRigidBody* body : pile.m_bodies)
                    lowest = std::fmin(lowest, body->getPosition().getComponent<1>());
                if (allAsleep < 0 && pile.numActive() == 0)
                    allAsleep = i;
            }
            EXPECT_TRUE(std::isfinite(lowest));
            // The smallest height is taken over all bodies and all steps, so sinking in for a
            // moment during an impact counts too. A unit box resting on the ground has its centre
            // at 0.5, which leaves 0.05 of slack.
            EXPECT_GT(lowest, 0.45f) << "nothing sinks into the ground or another box";
            EXPECT_GT(allAsleep, 0) << "the settled lattice goes to sleep";
            // Checked again after the last step: the bodies must not only have slept once but
            // still be asleep.
            EXPECT_EQ(0, pile.numActive());
            EXPECT_NEAR(startTime + 600 * STEP, pile.m_world->getCurrentTime(), 1e-3f);
            EXPECT_TRUE(capture.lines().empty()) << capture.text();
            const std::vector<float> t = pile.transforms();
            if (run == 0)
                first = t;
            else
                EXPECT_EQ(0, std::memcmp(first.data(), t.data(), t.size() * sizeof(float)));
        }
    }

    TEST_F(WorldStep, FrameMarkerAndSplitPhases)
    {
        Pile pile;
        pile.addBox(0.0f, 5.0f, 0.0f);
        // A new world's time is 0, so a marker at 0 is already reached. Moving it to STEP puts it
        // exactly one step ahead.
        pile.m_world->setFrameTimeMarker(0.0f);
        EXPECT_TRUE(pile.m_world->isSimulationAtMarker());
        pile.m_world->setFrameTimeMarker(STEP);
        EXPECT_FALSE(pile.m_world->isSimulationAtMarker());
        pile.m_world->unmarkForWrite();
        // One step taken as its three phases, which have to run in this order. Time moves on in
        // advanceTime alone, so the marker is still ahead after collide and is reached only at the
        // end.
        EXPECT_EQ(ZV_STEP_RESULT_SUCCESS, pile.m_world->integrate(STEP));
        EXPECT_EQ(ZV_STEP_RESULT_SUCCESS, pile.m_world->collide());
        EXPECT_FALSE(pile.m_world->isSimulationAtMarker());
        EXPECT_EQ(ZV_STEP_RESULT_SUCCESS, pile.m_world->advanceTime());
        pile.m_world->markForWrite();
        EXPECT_TRUE(pile.m_world->isSimulationAtMarker());
        EXPECT_TRUE(pile.m_world->isSimulationAtPsi());
        EXPECT_LT(pile.m_bodies[0]->getPosition().getComponent<1>(), 5.0f);
    }

    TEST_F(WorldStep, TreeHookOncePerStepOnlyForTreeWorlds)
    {
        // The hooks are plain function pointers, and a lambda converts to one only if it captures
        // nothing. The list is static so that they can reach it. Each entry holds the width of the
        // hook that ran and the time step it was given.
        static std::vector<std::pair<int, float>> calls;
        const zvpWorldBroadPhaseHooks::StepHookFunc saved16 = zvpWorldBroadPhaseHooks::s_treeBroadPhaseStepHook;
        const zvpWorldBroadPhaseHooks::StepHookFunc saved32 = zvpWorldBroadPhaseHooks::s_treeBroadPhase32StepHook;
        zvpWorldBroadPhaseHooks::s_treeBroadPhaseStepHook = [](zvpBroadPhase*, zvReal dt) {
            calls.push_back({16, dt});
        };
        zvpWorldBroadPhaseHooks::s_treeBroadPhase32StepHook = [](zvpBroadPhase*, zvReal dt) {
            calls.push_back({32, dt});
        };
        for (int type : {zvpWorldCinfo::BROADPHASE_TYPE_SAP, zvpWorldCinfo::BROADPHASE_TYPE_TREE})
        {
            calls.clear();
            zvpWorldCinfo info = discreteCinfo();
            info.m_broadPhaseType = zvInt8(type);
            Pile pile(info);
            pile.addBox(0.0f, 2.0f, 0.0f);
            pile.step();
            pile.step();
            if (type == zvpWorldCinfo::BROADPHASE_TYPE_SAP)
                EXPECT_TRUE(calls.empty());
            else
            {
                // A world asked for a tree may hold the 16-bit or the 32-bit kind, so the expected
                // hook is chosen from the type that its broad phase reports.
                const int kind =
                    pile.m_world->m_broadPhase->getType() == zvpBroadPhase::BROADPHASE_TREE_32BIT ? 32 : 16;
                // Two steps have to give exactly two calls, all from the matching hook; a call
                // from the other one would show up as a wrong first value or as an extra entry.
                ASSERT_EQ(2u, calls.size());
                for (const auto& call : calls)
                {
                    EXPECT_EQ(kind, call.first);
                    EXPECT_EQ(STEP, call.second);
                }
            }
        }
        zvpWorldBroadPhaseHooks::s_treeBroadPhaseStepHook = saved16;
        zvpWorldBroadPhaseHooks::s_treeBroadPhase32StepHook = saved32;
    }

    /// A stack as tall as the deep pile's columns stands at the default iterations as the short one does: it
    /// sags under its weight, every contact a little deeper the more boxes it carries, but no box goes 2 cm
    /// into the ground or the box below, and none slides off.
    TEST_F(WorldStep, BoxStacksSettleAndSleep)
    {
        struct Case
        {
            int m_height;
            float m_maxSag; ///< of any box from its stacked height, metres
        };
        for (const Case& c : {Case{10, 0.05f}, Case{25, 0.1f}})
        {
            Pile pile;
            // Boxes are stacked without gaps: box i is centred at 0.5 + i and its underside
            // touches the top of the one below. Sag is measured from these heights.
            for (int i = 0; i < c.m_height; i++)
                pile.addBox(0.0f, 0.5f + 1.0f * float(i), 0.0f);
            zvTest::MessageCapture capture;
            for (int i = 0; i < 300; i++)
                ASSERT_EQ(ZV_STEP_RESULT_SUCCESS, pile.step());
            float below = 0.0f; // top of the ground, then of the box below
            for (int i = 0; i < c.m_height; i++)
            {
                const zvpRigidBody* body = pile.m_bodies[size_t(i)];
                const zvVector4f& p = body->getPosition();
                const float y = p.getComponent<1>();
                // Compares squared speeds, so the limit of 1 cm/s is squared as well.
                EXPECT_LT(body->getLinearVelocity().lengthSquared<3>().getReal(), 0.01f * 0.01f)
                    << c.m_height << " " << i;
                EXPECT_NEAR(0.5f + float(i), y, c.m_maxSag) << c.m_height << " " << i;
                // Measures one contact, whereas the check above limits the sag added up from the
                // ground. With box 0 at 0.49 its top is 0.99; box 1 at 1.475 then sinks 1.475 -
                // 0.5 - 0.99 = -0.015 into it, which passes, though it stands 0.025 below its
                // stacked height.
                EXPECT_GT(y - 0.5f - below, -0.02f) << c.m_height << " " << i;
                EXPECT_LT(std::hypot(p.getComponent<0>(), p.getComponent<2>()), 0.1f) << c.m_height << " " << i;
                below = y + 0.5f;
            }
            EXPECT_EQ(0, pile.numActive()) << c.m_height << ": the settled stack goes to sleep";
            EXPECT_TRUE(capture.lines().empty()) << capture.text();
        }
    }

    TEST_F(WorldStep, MultithreadedStepOnASingleThreadedWorldReportsAndLeavesTheTime)
    {
        Pile pile;
        pile.addBox(0.0f, 2.0f, 0.0f);
        const zvReal startTime = pile.m_world->getCurrentTime();
        pile.m_world->unmarkForWrite();
        zvTest::MessageCapture capture;
        // The call returns success even though it does no step. The two reports and the unchanged
        // time are what show that nothing happened.
        EXPECT_EQ(ZV_STEP_RESULT_SUCCESS, pile.m_world->stepMultithreaded(ZV_NULL, ZV_NULL, STEP));
        EXPECT_EQ(2, capture.countId(0x1298AF35));
        pile.m_world->markForWrite();
        EXPECT_EQ(startTime, pile.m_world->getCurrentTime());
    }

    TEST_F(WorldStep, WorldWithoutSimulationFailsEveryStep)
    {
        const zvpWorld::SimulationSlots saved = zvpWorld::s_simulationSlots;
        // Without a creator for the discrete simulation, the world built below comes up with none.
        // The inner scope ends that world before the slots are restored.
        zvpWorld::s_simulationSlots.m_createDiscrete = ZV_NULL;
        {
            zvTest::MessageCapture capture;
            Pile pile;
            zvpRigidBody* box = pile.addBox(0.0f, 2.0f, 0.0f);
            pile.m_world->unmarkForWrite();
            // Drops whatever was reported while the world was built, so the count of 4 below
            // stands for one report per stepping call.
            capture.clear();
            // A braced list is evaluated from left to right, so the calls run in the order
            // written.
            const zvpStepResult results[] = {pile.m_world->stepDeltaTime(STEP), pile.m_world->integrate(STEP),
                                             pile.m_world->collide(), pile.m_world->advanceTime()};
            for (zvpStepResult r : results)
                EXPECT_EQ(ZV_STEP_RESULT_MEMORY_FAILURE_BEFORE_INTEGRATION, r);
            EXPECT_EQ(4, capture.countId(0x5A17A0E1));
            pile.m_world->markForWrite();
            EXPECT_EQ(2.0f, box->getPosition().getComponent<1>());
        }
        zvpWorld::s_simulationSlots = saved;
    }

    TEST_F(WorldStep, ActivateRegionWakesTheOverlappedBodiesAndIsDeferredWhileLocked)
    {
        Pile pile;
        zvpRigidBody* left = pile.addBox(-10.0f, 0.5f, 0.0f);
        zvpRigidBody* right = pile.addBox(10.0f, 0.5f, 0.0f);
        // Stops at the first step with nothing active, and after 300 steps at the latest if the
        // boxes never settle.
        for (int i = 0; i < 300 && pile.numActive() != 0; i++)
            pile.step();
        ASSERT_EQ(0, pile.numActive()) << "the two resting boxes fall asleep";

        // The left box spans -10.5 to -9.5 in x and lies inside the region. The right one is about
        // 20 units away and has to stay asleep.
        const zvAabb region(zvVector4f(-11.0f, 0.0f, -1.0f), zvVector4f(-9.0f, 1.0f, 1.0f));
        pile.m_world->lockCriticalOperations();
        pile.m_world->activateRegion(region);
        EXPECT_FALSE(left->isActive()) << "deferred while critical operations are locked";
        // Unlocking also carries out the request that was held back, so the box is awake right
        // after this call without a step.
        pile.m_world->unlockAndAttemptToExecutePendingOperations();
        EXPECT_TRUE(left->isActive());
        EXPECT_FALSE(right->isActive());
    }

    TEST_F(WorldStep, SolverMemoryNamesTheHigherIndexOfEqualIslandsAndTheSameWatchDogStays)
    {
        Pile pile;
        pile.addBox(-10.0f, 2.0f, 0.0f);
        // Placed 20 units apart, the two boxes do not interact and form two islands of equal size.
        // The total is then twice the largest, and the tie must go to the island with the higher
        // index.
        pile.addBox(10.0f, 2.0f, 0.0f);
        ASSERT_EQ(2, pile.m_world->m_activeSimulationIslands.getSize());
        zvpWorld::SolverMemoryRequirement requirement;
        pile.m_world->calcSolverMemoryRequirement(requirement);
        EXPECT_GT(requirement.m_largestSize, 0);
        EXPECT_EQ(2 * requirement.m_largestSize, requirement.m_totalSize);
        EXPECT_EQ(pile.m_world->m_activeSimulationIslands[1], requirement.m_largestIsland);

        zvWorldMemoryAvailableWatchDog* watchDog = new zvWorldMemoryAvailableWatchDog();
        pile.m_world->setMemoryWatchDog(watchDog);
        // Gives up the test's own reference, which leaves the world's as the only one. Setting the
        // same object again must not release it before taking it anew, or the count would reach
        // zero and delete it.
        watchDog->removeReference();
        pile.m_world->setMemoryWatchDog(watchDog);
        EXPECT_EQ(1, watchDog->getReferenceCount()) << "setting the same watchdog keeps it alive";
        EXPECT_EQ(watchDog, pile.m_world->getMemoryWatchDog());
        // This releases the last reference, so watchDog must not be used after it.
        pile.m_world->setMemoryWatchDog(ZV_NULL);
    }
} // namespace
