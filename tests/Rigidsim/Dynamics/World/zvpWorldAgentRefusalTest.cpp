// A box falling onto another during a step, with each heap request of the step refused in turn: the pair gets
// its agent in that step or, reported, in the next step without refusals, and a pair that goes away while it
// waits (the boxes parted or one taken out of the world) is forgotten.

#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/Util/zvMemoryExceptionTestingUtil.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhase.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldAgentUtil.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>
#include <Rigidsim/Dynamics/World/zvpStepTestWorld.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
    constexpr zvUint32 AGENT_REFUSED = 0x5A17E4A1;

    bool haveAgent(const zvpRigidBody* a, const zvpRigidBody* b)
    {
        return zvAgentNnMachine_FindAgent(a->getCollidable(), b->getCollidable()) != ZV_NULL;
    }

    enum class Then
    {
        STEP,   // the next step, unrefused, makes the agent
        PART,   // the boxes part before the next step
        REMOVE, // the falling box leaves the world before the next step
    };

    /// A box falling onto another, far from the ground, so that the falling box's only new pair in the next
    /// step is the lower box.
    std::pair<zvpRigidBody*, zvpRigidBody*> fallingPair(zvTest::Pile& pile)
    {
        zvpRigidBody* lower = pile.addBox(0.0f, 10.5f, 0.0f);
        zvpRigidBody* upper = pile.addBox(0.0f, 12.2f, 0.0f);
        lower->setLinearVelocity(zvVector4f(0.0f, 0.0f, 0.0f));
        upper->setLinearVelocity(zvVector4f(0.0f, -40.0f, 0.0f));
        return {lower, upper};
    }

    /// One step of the pile under the given heap; the out-of-memory state is cleared after it.
    zvpStepResult stepOn(zvTest::Pile& pile, zvMemoryAllocator& heap)
    {
        zvpStepResult result;
        {
            zvTest::ScopedHeap scope(heap);
            result = pile.step();
        }
        zvSetOutOfMemoryState(0);
        return result;
    }

    // The pair waiting for its agent, retried on a step whose heap refuses every request from one on: still
    // refused, it keeps its place on the list (it was dropped from it), and the first step that is given
    // memory makes its agent.
    TEST(zvpWorldAgentRefusal, APairRefusedAgainOnItsRetryKeepsWaiting)
    {
        zvModuleRegistration::registerModule();
        zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
        // The first request of the step whose refusal leaves the pair waiting.
        int leavesWaiting = -1;
        for (int refuse = 0; refuse < 5000 && leavesWaiting < 0; ++refuse)
        {
            zvTest::Pile pile;
            const auto [lower, upper] = fallingPair(pile);
            zvTest::RefuseOneAllocator refusing(heap);
            refusing.m_refuse = refuse;
            zvTest::MessageCapture capture;
            stepOn(pile, refusing);
            if (!haveAgent(lower, upper) && capture.hasId(AGENT_REFUSED))
                leavesWaiting = refuse;
        }
        ASSERT_GE(leavesWaiting, 0);
        int refusedAgain = 0;
        for (int first = 0;; ++first)
        {
            SCOPED_TRACE(testing::Message() << "retry refused from request " << first);
            zvTest::Pile pile;
            const auto [lower, upper] = fallingPair(pile);
            zvTest::MessageCapture capture;
            zvTest::RefuseOneAllocator refusing(heap);
            refusing.m_refuse = leavesWaiting;
            stepOn(pile, refusing);
            ASSERT_FALSE(haveAgent(lower, upper));
            zvTest::RefuseFromAllocator retry(heap);
            retry.m_first = first;
            stepOn(pile, retry);
            refusedAgain += haveAgent(lower, upper) ? 0 : 1;
            pile.step();
            EXPECT_TRUE(haveAgent(lower, upper)) << capture.text();
            EXPECT_FALSE(capture.contains("] Assert:")) << capture.text();
            if (::testing::Test::HasFailure() || retry.m_count <= first)
                break;
        }
        EXPECT_GT(refusedAgain, 0) << "no retry was refused";
    }

    TEST(zvpWorldAgentRefusal, APairRefusedItsAgentGetsItOnALaterStep)
    {
        zvModuleRegistration::registerModule();
        zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
        int waited = 0;
        for (const Then then : {Then::STEP, Then::PART, Then::REMOVE})
            for (int refuse = 0;; ++refuse)
            {
                SCOPED_TRACE(testing::Message() << "then " << int(then) << ", request " << refuse);
                zvTest::Pile pile;
                zvpWorld* world = pile.m_world;
                const auto [lower, upper] = fallingPair(pile);
                ASSERT_FALSE(haveAgent(lower, upper));
                zvTest::RefuseOneAllocator refusing(heap);
                refusing.m_refuse = refuse;
                bool warned;
                std::string said;
                zvpStepResult result;
                {
                    zvTest::MessageCapture capture;
                    zvTest::ScopedHeap scope(refusing);
                    result = pile.step();
                    warned = capture.hasId(AGENT_REFUSED);
                    said = capture.text();
                }
                zvSetOutOfMemoryState(0);
                if (haveAgent(lower, upper))
                {
                    EXPECT_FALSE(warned);
                }
                else
                {
                    ASSERT_TRUE(warned) << "the pair was left without an agent unsaid; step " << int(result) << ": "
                                        << said;
                    ++waited;
                    if (then == Then::PART)
                        upper->setPosition(zvVector4f(0.0f, 30.0f, 0.0f));
                    if (then == Then::REMOVE)
                        world->removeEntity(upper);
                    zvTest::MessageCapture capture;
                    pile.step();
                    EXPECT_EQ(then == Then::STEP, haveAgent(lower, upper));
                    EXPECT_FALSE(capture.hasId(AGENT_REFUSED)) << capture.text();
                }
                {
                    zvTest::MessageCapture capture;
                    zvpWorldOperationUtil::validateWorld(world);
                    EXPECT_TRUE(capture.lines().empty()) << capture.text();
                }
                if (refusing.m_count <= refuse)
                {
                    EXPECT_TRUE(haveAgent(lower, upper) || then != Then::STEP);
                    break;
                }
            }
        EXPECT_GT(waited, 0) << "no refusal reached the pair's agent";
    }
    // The search for pairs that lost their agents, over a world where one body's overlaps number 63, 64 and
    // 65: a pair without an agent is found and given one in each (a body with as many overlaps as the
    // search's first list holds was taken for a refused query, and the search gave up on every pair).
    TEST(zvpWorldAgentRefusal, TheSearchForLostPairsFindsThemBesideACrowdedBody)
    {
        zvModuleRegistration::registerModule();
        for (const int numBoxes : {63, 64, 65})
        {
            SCOPED_TRACE(testing::Message() << numBoxes << " boxes over the plate");
            zvpWorldCinfo info = zvTest::discreteCinfo();
            info.m_gravity.setZero();
            zvTest::Pile pile(info);
            zvpWorld* world = pile.m_world;
            // A plate far above the ground, the boxes hovering just over it in a grid, apart from each other.
            const zvVector4f half(7.0f, 0.5f, 7.0f, 0.0f);
            zvpBoxShape* plateShape = new zvpBoxShape(half);
            zvpRigidBodyCinfo c;
            c.m_shape = plateShape;
            c.m_motionType = zvpMotion::MOTION_BOX_INERTIA;
            c.m_restitution = 0.0f;
            zvMassProperties mass;
            zvInertiaTensorComputer::computeBoxVolumeMassProperties(half, 10.0f, mass);
            c.setMassProperties(mass);
            c.m_position.set(0.0f, 20.0f, 0.0f);
            zvpRigidBody* plate = new zvpRigidBody(c);
            plateShape->removeReference();
            pile.m_bodies.push_back(plate);
            world->addEntity(plate);
            std::vector<zvpRigidBody*> boxes;
            for (int k = 0; k < numBoxes; ++k)
                boxes.push_back(pile.addBox(-6.0f + 1.5f * float(k % 9), 21.02f, -6.0f + 1.5f * float(k / 9)));
            pile.step();
            zvArray<zvpBroadPhaseHandlePair> overlaps;
            world->m_broadPhase->queryObjectOverlaps(plate->getCollidable()->getBroadPhaseHandle(), overlaps);
            ASSERT_EQ(overlaps.getSize(), numBoxes);
            ASSERT_TRUE(haveAgent(plate, boxes[0]));
            // The pair's agent goes as a refusal that could not list the pair leaves it; the step after the
            // report looks for it.
            zvpWorldAgentUtil::removeAgentBetween(plate, boxes[0]);
            ASSERT_FALSE(haveAgent(plate, boxes[0]));
            zvTest::MessageCapture capture;
            world->m_entityEntityBroadPhaseListener->reportLost();
            pile.step();
            EXPECT_TRUE(haveAgent(plate, boxes[0]));
            pile.step();
            EXPECT_TRUE(haveAgent(plate, boxes[0]));
        }
    }
} // namespace
