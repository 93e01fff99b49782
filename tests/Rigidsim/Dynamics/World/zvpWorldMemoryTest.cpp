/*
 * Drives a world through refused memory requests and checks how its watchdog and recovery code
 * respond. A scripted memory system answers the heap and solver queries from lambdas, so a test
 * decides when memory runs out and can record the world's state at each question. A counting
 * watchdog stands in where the number of calls matters, while the default one is used to see which
 * bodies are removed. The script and the watchdog work as a pair: a reduction flips a flag that
 * the solver lambda reads, which models memory becoming available. The final test refuses real
 * allocations of one size instead.
 */
#include <Rigidsim/Dynamics/World/Memory/zvpWorldMemoryUtil.h>

#include <Common/Base/Memory/System/zvMemorySystem.h>
#include <Common/Base/Memory/Util/zvMemoryExceptionTestingUtil.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Rigidsim/Dynamics/World/Memory/Default/zvpDefaultWorldMemoryWatchDog.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulation.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include "zvpScriptedMemorySystem.h"
#include "zvpStepTestWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace
{
    using zvTest::Pile;

    using zvTest::ScriptedMemorySystem;

    /// Counts its calls; a reduction lets the solver block fit when m_fitsAfterReduction.
    class CountingWatchDog : public zvpDefaultWorldMemoryWatchDog
    {
    public:
        // The 1000 given to the base is the amount the watchdog check later asks the heap for.
        CountingWatchDog() : zvpDefaultWorldMemoryWatchDog(1000) {}
        void freeHeapMemory(zvpWorld*) override { m_frees++; }
        // Only records the attempt and updates the flag; the requirement passed in is left as it
        // is.
        void reduceIslandMemory(zvpWorld::SolverMemoryRequirement&, int attempt) override
        {
            m_attempts.push_back(attempt);
            m_fits = m_fitsAfterReduction;
        }
        int m_frees = 0;
        std::vector<int> m_attempts;
        bool m_fitsAfterReduction = false;
        bool m_fits = false;
    };

    class WorldMemory : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { zvModuleRegistration::registerModule(); }
        // The out-of-memory state is global, so it is reset even when a test stops early and would
        // otherwise leak into the next one.
        void TearDown() override { zvSetOutOfMemoryState(0); }
    };

    TEST_F(WorldMemory, DefaultWatchDogRemovesTheHighestLevelsFirstAndNeverLevelZero)
    {
        Pile pile;
        zvpRigidBody* level5 = pile.addBox(-5.0f, 5.0f, 0.0f);
        zvpRigidBody* level3 = pile.addBox(0.0f, 5.0f, 0.0f);
        zvpRigidBody* level0 = pile.addBox(5.0f, 5.0f, 0.0f);
        level5->m_autoRemoveLevel = 5;
        level3->m_autoRemoveLevel = 3;
        level0->m_autoRemoveLevel = 0;

        ScriptedMemorySystem memory;
        std::vector<int> inWorld;
        // Packs who is still in the world into decimal digits: 111 is all three boxes, 11 means
        // level 5 has gone, 1 means only level 0 is left. Returning false refuses every request,
        // which pushes the watchdog through all the levels it may remove.
        memory.m_heap = [&](int)
        {
            inWorld.push_back((level5->getWorld() ? 100 : 0) + (level3->getWorld() ? 10 : 0) +
                              (level0->getWorld() ? 1 : 0));
            return false;
        };
        zvpDefaultWorldMemoryWatchDog watchDog(1000);
        watchDog.freeHeapMemory(pile.m_world);
        EXPECT_EQ(ZV_NULL, level5->getWorld());
        EXPECT_EQ(ZV_NULL, level3->getWorld());
        EXPECT_EQ(pile.m_world, level0->getWorld());
        EXPECT_EQ(pile.m_world, pile.m_ground->getWorld()) << "the fixed island is not visited";
        // The first pass removes nothing; the level-5 body goes before the level-3 one.
        ASSERT_FALSE(inWorld.empty());
        EXPECT_EQ(111, inWorld.front());
        EXPECT_EQ(1, inWorld.back());
        // A 101 would mean that level 3 left while level 5 was still in. The search stops at the
        // first 11, so getting that position back means no 101 came before it.
        const auto first11 = std::find(inWorld.begin(), inWorld.end(), 11);
        EXPECT_NE(inWorld.end(), first11);
        EXPECT_EQ(first11, std::find(inWorld.begin(), first11, 101));

        // One removal that makes room stops everything.
        zvpRigidBody* a = pile.addBox(10.0f, 5.0f, 0.0f);
        zvpRigidBody* b = pile.addBox(15.0f, 5.0f, 0.0f);
        a->m_autoRemoveLevel = 9;
        b->m_autoRemoveLevel = 9;
        // Grants memory as soon as either box is gone. Both have level 9, so the test does not
        // care which one goes, only that the other stays.
        memory.m_heap = [&](int) { return a->getWorld() == ZV_NULL || b->getWorld() == ZV_NULL; };
        watchDog.freeHeapMemory(pile.m_world);
        EXPECT_EQ(1, (a->getWorld() ? 1 : 0) + (b->getWorld() ? 1 : 0));
    }

    TEST_F(WorldMemory, WatchDogCheckFreesOnlyWhenTheHeapRefuses)
    {
        Pile pile;
        ScriptedMemorySystem memory;
        CountingWatchDog* watchDog = new CountingWatchDog;
        std::vector<int> asked;
        bool grant = true;
        memory.m_heap = [&](int bytes)
        {
            asked.push_back(bytes);
            return grant;
        };
        zvpWorldMemoryUtil::watchDogCheck(pile.m_world);
        EXPECT_TRUE(asked.empty()) << "no watchdog, no question";
        pile.m_world->setMemoryWatchDog(watchDog);
        // Set by hand to show that a granted request clears the state back to 0 without freeing
        // anything.
        zvSetOutOfMemoryState(1);
        zvpWorldMemoryUtil::watchDogCheck(pile.m_world);
        EXPECT_EQ(std::vector<int>{1000}, asked);
        EXPECT_EQ(0, watchDog->m_frees);
        EXPECT_EQ(0, zvGetOutOfMemoryState());
        // The same lambda now refuses, which must lead to exactly one call to free memory.
        grant = false;
        zvpWorldMemoryUtil::watchDogCheck(pile.m_world);
        EXPECT_EQ(1, watchDog->m_frees);
        // Gives up the reference the test got from creating the watchdog.
        watchDog->removeReference();
    }

    TEST_F(WorldMemory, IntegrationCheckHalvesTheIslandSizeWhileSplitsDoNotHelp)
    {
        Pile pile;
        // Three separate moving boxes packed into one loose island: a split keeps them together.
        zvpWorld* world = pile.m_world;
        // A desired size of 64 is far above three boxes, so they may share one island although
        // they do not touch.
        world->m_minDesiredIslandSize = 64;
        for (int i = 0; i < 3; i++)
            pile.addBox(5.0f * float(i), 5.0f, 0.0f);
        zvpSimulationIsland* island = pile.m_bodies[0]->getSimulationIsland();
        ASSERT_EQ(island, pile.m_bodies[2]->getSimulationIsland());
        ASSERT_TRUE(island->m_looselyConnected);
        CountingWatchDog* watchDog = new CountingWatchDog;
        watchDog->m_fitsAfterReduction = true;
        world->setMemoryWatchDog(watchDog);

        ScriptedMemorySystem memory;
        // Refuses until the watchdog has been asked to reduce, then grants everything.
        memory.m_solver = [&](int) { return watchDog->m_fits; };
        zvTest::MessageCapture capture;
        // The check runs without the test's write mark, which is restored afterwards. The later
        // look at m_isLocked shows that the world was not left locked.
        world->unmarkForWrite();
        zvpWorldMemoryUtil::checkMemoryForIntegration(world);
        world->markForWrite();
        // Each report belongs to one desired size, halved until it reaches 1. Only then is the
        // watchdog asked, once, with attempt 1; its reduction makes the solver block fit and the
        // check ends.
        EXPECT_EQ(7, capture.countId(0xF03465FD)) << "64, 32, 16, 8, 4, 2, 1";
        EXPECT_EQ(std::vector<int>{1}, watchDog->m_attempts);
        EXPECT_EQ(64u, world->m_minDesiredIslandSize) << "restored";
        EXPECT_EQ(0, world->m_isLocked);
        watchDog->removeReference();
    }

    TEST_F(WorldMemory, AWatchDogThatFreesNothingFailsTheStepInsteadOfLooping)
    {
        Pile pile;
        pile.addBox(0.0f, 0.5f, 0.0f);
        pile.step();
        CountingWatchDog* watchDog = new CountingWatchDog;
        pile.m_world->setMemoryWatchDog(watchDog);
        ScriptedMemorySystem memory;
        // Refuses for good, and the watchdog's reduction changes nothing either, so only a limit
        // on the attempts can end the step.
        memory.m_solver = [](int) { return false; };

        zvTest::MessageCapture capture;
        EXPECT_EQ(ZV_STEP_RESULT_MEMORY_FAILURE_BEFORE_INTEGRATION, pile.step());
        EXPECT_EQ(std::vector<int>{1}, watchDog->m_attempts) << "one pass that changed nothing";
        EXPECT_EQ(1, capture.countId(0xAD907071)) << capture.text();
        // Recovery frees ten times, resumes nothing after a failure before integration, then gives up.
        EXPECT_EQ(10, watchDog->m_frees);
        EXPECT_EQ(1, capture.countId(0xAD907041));
        // The failure path must release the world's lock too.
        EXPECT_EQ(0, pile.m_world->m_isLocked);
        watchDog->removeReference();
    }

    TEST_F(WorldMemory, RecoveryResumesThePhasesTheStepOwes)
    {
        Pile pile;
        pile.addBox(0.0f, 5.0f, 0.0f);
        pile.step();
        CountingWatchDog* watchDog = new CountingWatchDog;
        pile.m_world->setMemoryWatchDog(watchDog);
        zvpSimulation* simulation = pile.m_world->m_simulation;

        // A failure while solving times of impact owes the time advance only.
        pile.m_world->unmarkForWrite();
        pile.m_world->integrate(zvTest::STEP);
        pile.m_world->collide();
        pile.m_world->markForWrite();
        const zvReal before = pile.m_world->getCurrentTime();
        simulation->m_previousStepResult = ZV_STEP_RESULT_MEMORY_FAILURE_DURING_TOI_SOLVE;
        zvTest::MessageCapture capture;
        // Recovery is called here with the world locked, and the lock is released before the
        // results are read.
        pile.m_world->lock();
        zvpWorldMemoryUtil::recoverFromStepFailure(pile.m_world);
        pile.m_world->unlock();
        // One round of freeing is enough here, unlike the ten rounds of a recovery that gives up.
        EXPECT_EQ(1, watchDog->m_frees);
        EXPECT_EQ(ZV_STEP_RESULT_SUCCESS, simulation->getPreviousStepResult());
        // Exactly one step length is added: integrating or colliding again would not show here,
        // but a missing or doubled time advance would.
        EXPECT_NEAR(before + zvTest::STEP, pile.m_world->getCurrentTime(), 1e-6f);
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
        watchDog->removeReference();
    }

    // Two overlapping boxes in the air, the second added while the heap refuses agent sectors: the merged
    // island's empty track cannot take the pair's agent, so the pair has none, neither body holds a record,
    // and the world still validates, steps and lets the box go.
    TEST_F(WorldMemory, APairRefusedItsAgentSectorGetsNoAgent)
    {
        Pile pile;
        zvpRigidBody* a = pile.addBox(0.0f, 10.0f, 0.0f);
        // Made but not yet added. Its centre is 0.5 from the first box, so the pair overlaps as
        // soon as it enters the world.
        zvpRigidBody* b = pile.makeBox(0.5f, 10.0f, 0.0f);
        zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
        zvTest::RefuseOneSizeAllocator refusing(heap, int(sizeof(zvpAgentNnSector)));
        {
            zvTest::MessageCapture capture;
            // The refusing heap is in place only for the add, so validation and the later steps
            // allocate normally.
            zvTest::ScopedHeap scope(refusing);
            pile.m_world->addEntity(b);
        }
        // Shows that a sector was really asked for; without a refusal the checks below would prove
        // nothing.
        EXPECT_GE(refusing.m_refused, 1);
        EXPECT_EQ(ZV_NULL, zvAgentNnMachine_FindAgent(a->getCollidable(), b->getCollidable()));
        // Both collision entry lists must be empty: a record on one side would refer to an agent
        // that does not exist.
        EXPECT_TRUE(a->getCollidable()->getCollisionEntries().isEmpty());
        EXPECT_TRUE(b->getCollidable()->getCollisionEntries().isEmpty());
        EXPECT_EQ(0, a->getSimulationIsland()->m_narrowphaseAgentTrack.getNumEntries());
        {
            zvTest::MessageCapture capture;
            zvpWorldOperationUtil::validateWorld(pile.m_world);
            EXPECT_TRUE(capture.lines().empty()) << capture.text();
        }
        EXPECT_EQ(ZV_STEP_RESULT_SUCCESS, pile.step());
        // Removal has to cope with an overlapping pair that was refused its agent earlier, and the
        // world must step once more afterwards.
        pile.m_world->removeEntity(b);
        EXPECT_EQ(ZV_STEP_RESULT_SUCCESS, pile.step());
    }
} // namespace
