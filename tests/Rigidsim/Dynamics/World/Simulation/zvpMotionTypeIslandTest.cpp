// A body that leaves the fixed island brings the islands of its actions and
// chains with it: whatever ties it to a movable body puts both in one island.

#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Physics/Constraint/Data/BallAndSocket/zvpBallAndSocketConstraintData.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpBallSocketChainData.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpConstraintChainInstance.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>
#include <Rigidsim/Dynamics/World/zvpStepTestWorld.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

namespace
{
    using zvTest::Pile;

    // Module registration comes before the cinfo is constructed, and it runs again on each call,
    // so every test can get its cinfo here without separate setup.
    zvpWorldCinfo cinfoOf(zvpWorldCinfo::SimulationType type)
    {
        zvModuleRegistration::registerModule();
        zvpWorldCinfo c;
        c.m_simulationType = type;
        return c;
    }

    /// Every island's own check, with nothing reported.
    void expectValidIslands(zvpWorld* world)
    {
        // The capture has to exist before validateWorld runs, because validation is judged by its
        // messages: no captured line counts as valid, and any text is printed with the failure.
        zvTest::MessageCapture capture;
        zvpWorldOperationUtil::validateWorld(world);
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
    }

    // Runs six cases, three simulation types each with an action and with a chain as the tie. Each
    // case builds its own pile, so no world state carries over.
    TEST(zvpMotionTypeIslands, AFixedBodyMadeDynamicJoinsTheIslandOfWhatTiesItToAKeyframedBody)
    {
        const zvpWorldCinfo::SimulationType types[] = {zvpWorldCinfo::SIMULATION_TYPE_DISCRETE,
                                                       zvpWorldCinfo::SIMULATION_TYPE_CONTINUOUS,
                                                       zvpWorldCinfo::SIMULATION_TYPE_MULTITHREADED};
        for (zvpWorldCinfo::SimulationType type : types)
            for (bool chained : {false, true})
            {
                // The last digit tells the tie: 0 for the action, 1 for the chain. A type with
                // value 2 would trace as 20 or 21.
                SCOPED_TRACE(int(type) * 10 + int(chained));
                Pile pile(cinfoOf(type));
                zvpRigidBody* fixed = pile.addBox(0.0f, 3.0f, 0.0f);
                zvpRigidBody* keyframed = pile.addBox(1.5f, 3.0f, 0.0f);
                fixed->setMotionType(zvpMotion::MOTION_FIXED);
                keyframed->setMotionType(zvpMotion::MOTION_KEYFRAMED);
                zvpAction* action = ZV_NULL;
                zvpConstraintChainInstance* chain = ZV_NULL;
                if (chained)
                {
                    zvpBallSocketChainData* data = new zvpBallSocketChainData;
                    // The pivots meet at the start: 0 + 0.75 for the first body and 1.5 - 0.75 for
                    // the second both give x = 0.75, so the chain begins without an error to
                    // correct.
                    data->addConstraintInfo(zvVector4f(0.75f, 0.0f, 0.0f), zvVector4f(-0.75f, 0.0f, 0.0f));
                    chain = new zvpConstraintChainInstance(data);
                    data->removeReference();
                    // Entities go in the same order as the pivots above, fixed first, and both are
                    // in place before the chain is added to the world.
                    chain->addEntity(fixed);
                    chain->addEntity(keyframed);
                    ASSERT_EQ(chain, pile.m_world->addConstraint(chain));
                }
                else
                {
                    action = new zvTest::TieAction(fixed, keyframed);
                    pile.m_world->addAction(action);
                }
                // Stepping with the body still fixed means the later change hits a world that has
                // already simulated the tie.
                ASSERT_EQ(ZV_STEP_RESULT_SUCCESS, pile.step());

                fixed->setMotionType(zvpMotion::MOTION_BOX_INERTIA);
                // Checked before any further step, so the islands must already be joined when
                // setMotionType returns.
                EXPECT_EQ(fixed->getSimulationIsland(), keyframed->getSimulationIsland());
                expectValidIslands(pile.m_world);
                for (int i = 0; i < 10; i++)
                    ASSERT_EQ(ZV_STEP_RESULT_SUCCESS, pile.step());
                expectValidIslands(pile.m_world);

                // And back: fixed again, the tie stays with the keyframed body's island.
                fixed->setMotionType(zvpMotion::MOTION_FIXED);
                ASSERT_EQ(ZV_STEP_RESULT_SUCCESS, pile.step());
                expectValidIslands(pile.m_world);

                // Exactly one of chain and action is set in each case. The tie leaves the world
                // first, then the test drops the reference it got from new.
                if (chain != ZV_NULL)
                {
                    EXPECT_TRUE(pile.m_world->removeConstraint(chain));
                    chain->removeReference();
                }
                else
                {
                    pile.m_world->removeAction(action);
                    action->removeReference();
                }
            }
    }
} // namespace

namespace
{
    // Adds up both lists, since a constraint may be held as master, as slave or as both. Master
    // entries wrap the pointer in m_constraint, while slave entries are the pointer itself.
    int timesListed(const zvpEntity* body, const zvpConstraintInstance* c)
    {
        int n = 0;
        for (int i = 0; i < body->m_constraintsMaster.getSize(); ++i)
            n += body->m_constraintsMaster[i].m_constraint == c ? 1 : 0;
        for (int i = 0; i < body->m_constraintsSlave.getSize(); ++i)
            n += body->m_constraintsSlave[i] == c ? 1 : 0;
        return n;
    }

    TEST(zvpMotionTypeIslands, AConstraintOfABodyWithItselfLeavesAndComesBackOnceWhenTheBodyIsFixedOrFreed)
    {
        Pile pile(cinfoOf(zvpWorldCinfo::SIMULATION_TYPE_DISCRETE));
        zvpRigidBody* body = pile.addBox(0.0f, 3.0f, 0.0f);
        zvpRigidBody* other = pile.addBox(1.5f, 3.0f, 0.0f);
        zvpBallAndSocketConstraintData* data = new zvpBallAndSocketConstraintData;
        // Both constraints share these pivots. On the tie they start at x = 0.5 and 1.5 - 0.5 =
        // 1.0; on the self constraint they are two points of one rigid body, 1 apart whatever its
        // motion.
        data->setInBodySpace(zvVector4f(0.5f, 0.0f, 0.0f), zvVector4f(-0.5f, 0.0f, 0.0f));
        zvpConstraintInstance* self = new zvpConstraintInstance(body, body, data);
        zvpConstraintInstance* tie = new zvpConstraintInstance(body, other, data);
        // Released only after both instances have been built from it.
        data->removeReference();
        ASSERT_EQ(self, pile.m_world->addConstraint(self));
        ASSERT_EQ(tie, pile.m_world->addConstraint(tie));
        ASSERT_EQ(ZV_STEP_RESULT_SUCCESS, pile.step());

        // Fixing comes first, so the second pass frees a body that really is fixed, with both
        // constraints still attached.
        for (zvpMotion::MotionType type : {zvpMotion::MOTION_FIXED, zvpMotion::MOTION_BOX_INERTIA})
        {
            SCOPED_TRACE(int(type));
            zvTest::MessageCapture capture;
            body->setMotionType(type);
            // Covers the motion change alone, as the step comes later and expectValidIslands uses
            // a capture of its own.
            EXPECT_TRUE(capture.lines().empty()) << capture.text();
            // The self constraint as master and as slave, the tie once; contacts come and go beside them.
            EXPECT_EQ(timesListed(body, self), 2);
            EXPECT_EQ(timesListed(body, tie), 1);
            // Both constraints must keep an owner even in the pass where the body is fixed.
            EXPECT_NE(self->getOwner(), nullptr);
            EXPECT_NE(tie->getOwner(), nullptr);
            ASSERT_EQ(ZV_STEP_RESULT_SUCCESS, pile.step());
            expectValidIslands(pile.m_world);
        }
        EXPECT_TRUE(pile.m_world->removeConstraint(self));
        EXPECT_TRUE(pile.m_world->removeConstraint(tie));
        self->removeReference();
        tie->removeReference();
    }
} // namespace
