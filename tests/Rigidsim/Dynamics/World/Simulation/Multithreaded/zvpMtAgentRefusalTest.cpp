// Boxes landing on the ground and on each other in a multithreaded step whose heap refuses every request from
// one on: once the heap gives again, every pair the broadphase holds overlapping has its agent within two
// steps, and a pair left without one after the refused step was reported. A pair that parts while its
// removal is refused loses its agent, and a phantom entered in a step short of heap hears of it.

#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/Util/zvMemoryExceptionTestingUtil.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhase.h>
#include <Rigidsim/Dynamics/Phantom/zvpAabbPhantom.h>
#include <Rigidsim/Dynamics/World/Memory/zvpWorldMemoryUtil.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpMultiThreadedSimulation.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpMtStepThreads.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>
#include <Rigidsim/Dynamics/World/zvpScriptedMemorySystem.h>
#include <Rigidsim/Dynamics/World/zvpStepTestWorld.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
    constexpr zvUint32 AGENT_REFUSED = 0x5A17E4A1;
    constexpr zvUint32 AWAITING_REFUSED = 0x5A17E4A2;
    constexpr zvUint32 PARTED_REFUSED = 0x5A17E4A3;

    /// The pairs of the world's bodies (the ground among them) of which counted(overlapping, hasAgent) holds,
    /// by the broadphase and the agents.
    template <typename Counted> int countPairs(const zvTest::Pile& pile, Counted counted)
    {
        std::vector<const zvpRigidBody*> bodies(pile.m_bodies.begin(), pile.m_bodies.end());
        bodies.push_back(pile.m_ground);
        const zvpBroadPhase* broadPhase = pile.m_world->m_broadPhase;
        int count = 0;
        for (size_t i = 0; i < bodies.size(); ++i)
            for (size_t j = i + 1; j < bodies.size(); ++j)
            {
                const zvpLinkedCollidable* a = bodies[i]->getCollidable();
                const zvpLinkedCollidable* b = bodies[j]->getCollidable();
                count += counted(broadPhase->areAabbsOverlapping(a->getBroadPhaseHandle(), b->getBroadPhaseHandle()),
                                 zvAgentNnMachine_FindAgent(a, b) != ZV_NULL)
                             ? 1
                             : 0;
            }
        return count;
    }

    int overlapsWithoutAgent(const zvTest::Pile& pile)
    {
        return countPairs(pile, [](bool overlapping, bool hasAgent) { return overlapping && !hasAgent; });
    }

    /// Agents between bodies whose boxes the broadphase no longer holds overlapping.
    int agentsApart(const zvTest::Pile& pile)
    {
        return countPairs(pile, [](bool overlapping, bool hasAgent) { return !overlapping && hasAgent; });
    }

    /// Boxes falling fast enough to reach, within the first step, the ground (a lower layer) and the lower
    /// layer's boxes (an upper layer, in islands of its own until the pairs merge them).
    void addFallingLayers(zvTest::Pile& pile)
    {
        for (int z = 0; z < 4; ++z)
            for (int x = 0; x < 4; ++x)
                for (const float y : {1.2f, 2.5f})
                {
                    zvpRigidBody* body = pile.addBox(1.5f * float(x), y, 1.5f * float(z));
                    body->setLinearVelocity(zvVector4f(0.0f, y < 2.0f ? -40.0f : -60.0f, 0.0f));
                }
    }

    class Stepper : public zvTest::MtStepThreads
    {
    public:
        using MtStepThreads::MtStepThreads;
        zvpStepResult step(zvpWorld* world)
        {
            world->unmarkForWrite();
            const zvpStepResult result = MtStepThreads::step(world);
            world->markForWrite();
            return result;
        }
        /// A step whose calling thread takes its heap requests from the given allocator; the out-of-memory
        /// state is cleared after it.
        zvpStepResult stepOn(zvpWorld* world, zvMemoryAllocator& heap)
        {
            zvpStepResult result;
            {
                zvTest::ScopedHeap scope(heap);
                result = step(world);
            }
            zvSetOutOfMemoryState(0);
            return result;
        }
    };

    TEST(zvpMtAgentRefusal, PairsRefusedTheirAgentsInAThreadedStepGetThemOnceTheHeapGives)
    {
        zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
        for (const int threads : {2, 8})
        {
            int numMissing = 0;
            for (const zvUint32 islandSize : {1u, 64u})
            {
                bool covered = false;
                for (int first = 0; first < 5000 && !covered; ++first)
                {
                    SCOPED_TRACE(testing::Message() << threads << " threads, islands of " << islandSize
                                                    << ", refused from request " << first);
                    zvTest::Pile pile(zvTest::mtCinfo(islandSize));
                    addFallingLayers(pile);
                    Stepper stepper(threads);
                    ASSERT_EQ(overlapsWithoutAgent(pile), 0);
                    zvTest::RefuseFromAllocator refusing(heap);
                    refusing.m_first = first;
                    zvTest::MessageCapture capture;
                    const zvpStepResult result = stepper.stepOn(pile.m_world, refusing);
                    const bool warned = capture.hasId(AGENT_REFUSED) || capture.hasId(AWAITING_REFUSED);
                    // A failed step is resumed as a memory watchdog would: its collide again, after a full
                    // filter pass.
                    if (result != ZV_STEP_RESULT_SUCCESS)
                        zvpWorldMemoryUtil::resumeStep(pile.m_world);
                    covered = refusing.m_count <= first;
                    const int missing = overlapsWithoutAgent(pile);
                    numMissing += missing > 0 ? 1 : 0;
                    EXPECT_TRUE(missing == 0 || warned)
                        << missing << " pairs without agents unsaid: " << capture.text();
                    EXPECT_FALSE(capture.contains("] Assert:")) << capture.text();
                    capture.clear();
                    for (int s = 0; s < 2; ++s)
                        stepper.step(pile.m_world);
                    EXPECT_EQ(overlapsWithoutAgent(pile), 0);
                    zvpWorldOperationUtil::validateWorld(pile.m_world);
                    EXPECT_FALSE(capture.hasId(AGENT_REFUSED)) << capture.text();
                    EXPECT_FALSE(capture.contains("] Assert:")) << capture.text();
                    if (::testing::Test::HasFailure())
                        return;
                }
                EXPECT_TRUE(covered) << "the step's requests were never all given";
            }
            EXPECT_GT(numMissing, 0) << "no refusal reached a new pair's agent";
        }
    }

    TEST(zvpMtAgentRefusal, PairsThatPartWhileTheirRemovalIsRefusedLoseTheirAgents)
    {
        for (const int threads : {1, 8})
        {
            SCOPED_TRACE(testing::Message() << threads << " threads");
            zvTest::Pile pile(zvTest::mtCinfo(1));
            zvpRigidBody* a = pile.addBox(0.0f, 5.0f, 0.0f);
            zvpRigidBody* b = pile.addBox(5.0f, 5.0f, 0.0f);
            Stepper stepper(threads);
            stepper.step(pile.m_world);
            ASSERT_NE(a->getSimulationIsland(), b->getSimulationIsland());
            // As island jobs that update their boxes one after the other tell it: a's new box reached b's old
            // one, and b's new box has left a's; the removed pairs' list is refused its room.
            auto* sim = static_cast<zvpMultiThreadedSimulation*>(pile.m_world->m_simulation);
            zvpTypedBroadPhaseHandlePair pair(a->getCollidableRw()->getBroadPhaseHandle(),
                                              b->getCollidableRw()->getBroadPhaseHandle());
            sim->m_collectCrossIslandPairs = true;
            sim->m_entityEntityBroadPhaseListener.addCollisionPair(pair);
            zvTest::MessageCapture capture;
            {
                zvTest::RefuseFromAllocator refusing(zvMemoryRouter::getInstance().heap());
                zvTest::ScopedHeap scope(refusing);
                sim->m_entityEntityBroadPhaseListener.removeCollisionPair(pair);
            }
            sim->m_collectCrossIslandPairs = false;
            EXPECT_TRUE(capture.hasId(PARTED_REFUSED)) << capture.text();
            for (int s = 0; s < 2; ++s)
                stepper.step(pile.m_world);
            EXPECT_EQ(zvAgentNnMachine_FindAgent(a->getCollidable(), b->getCollidable()), nullptr);
            EXPECT_EQ(agentsApart(pile), 0);
            zvpWorldOperationUtil::validateWorld(pile.m_world);
            EXPECT_FALSE(capture.contains("] Assert:")) << capture.text();
        }
    }

    TEST(zvpMtAgentRefusal, APhantomEnteredInAStepShortOfHeapHearsOfIt)
    {
        for (const int threads : {1, 8})
        {
            SCOPED_TRACE(testing::Message() << threads << " threads");
            zvTest::Pile pile(zvTest::mtCinfo(1));
            zvAabb aabb;
            aabb.m_min.set(-1.0f, 2.5f, -1.0f);
            aabb.m_max.set(1.0f, 3.5f, 1.0f);
            zvpAabbPhantom* phantom = new zvpAabbPhantom(aabb);
            pile.m_world->addPhantom(phantom);
            zvpRigidBody* box = pile.addBox(0.0f, 5.0f, 0.0f);
            box->setLinearVelocity(zvVector4f(0.0f, -90.0f, 0.0f));
            ASSERT_TRUE(phantom->getOverlappingCollidables().isEmpty());
            Stepper stepper(threads);
            {
                zvTest::ScriptedMemorySystem system;
                system.m_heap = [](int) { return false; };
                zvTest::MessageCapture capture;
                stepper.step(pile.m_world);
                EXPECT_FALSE(capture.contains("] Assert:")) << capture.text();
            }
            EXPECT_GE(phantom->getOverlappingCollidables().indexOf(box->getCollidableRw()), 0);
            stepper.step(pile.m_world);
            EXPECT_EQ(overlapsWithoutAgent(pile), 0);
            pile.m_world->removePhantom(phantom);
            phantom->removeReference();
        }
    }
} // namespace
