/*
 * Checks how single constraints become one chain constraint, either by building a whole chain from
 * a list or by adding links one at a time. The tests use a row of rotated boxes, so a link taken
 * in the wrong direction shows up as a wrong pivot or a wrong relative rotation. Besides bodies,
 * pivots and motors, they compare reference counts before and after calls, since a chain shares
 * ownership of its bodies, data and motors. Refused input must give a message with a given id and
 * leave the chain, the bodies and the motors unchanged. Most expected values depend on the order
 * in which a constraint names its two bodies.
 */
#include <Rigidsim/Utilities/Constraint/Chain/zvpConstraintChainUtil.h>

#include <Physics/Constraint/Data/BallAndSocket/zvpBallAndSocketConstraintData.h>
#include <Physics/Constraint/Data/LimitedHinge/zvpLimitedHingeConstraintData.h>
#include <Physics/Constraint/Data/Prismatic/zvpPrismaticConstraintData.h>
#include <Physics/Constraint/Data/Ragdoll/zvpRagdollConstraintData.h>
#include <Physics/Constraint/Motor/zvpPositionConstraintMotor.h>
#include <Physics/Constraint/Motor/zvpVelocityConstraintMotor.h>
#include <Rigidsim/Collide/BroadPhase/zvpTypedBroadPhaseHandle.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpBallSocketChainData.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpConstraintChainInstance.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpPoweredChainData.h>
#include <Support/zvTestSupport.h>

#include "../../../Dynamics/Entity/zvpEntityTestSupport.h"
#include "../zvpConstraintToolsTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    using zvTest::Bodies;
    using zvTest::near3;

    /// Three boxes P, Q, R in a row, each turned a different way, and a ball-and-socket maker.
    struct Row : Bodies
    {
        // Box i sits at x = i and is turned 0.3 * (i + 1) radians about Z, so P, Q and R have
        // angles 0.3, 0.6 and 0.9. Neighbours differ by 0.3, so a relative rotation taken the
        // wrong way round comes out as -0.3 and fails the comparison. Unrotated boxes would give
        // the identity both ways and hide the mistake.
        Row()
        {
            for (int i = 0; i < 3; ++i)
            {
                m_row[i] = body(zvVector4f(zvReal(i), 0, 0));
                zvQuaternionf q;
                q.setAxisAngle(zvVector4f(0, 0, 1), 0.3f * zvReal(i + 1));
                m_row[i]->setRotation(q);
            }
        }
        // Each pivot is given in the space of its own body: pivotA belongs to a and pivotB to b. A
        // caller that swaps the bodies must swap the pivots as well.
        zvpConstraintInstance* ballSocket(zvpEntity* a, zvpEntity* b, const zvVector4f& pivotA,
                                          const zvVector4f& pivotB)
        {
            zvpBallAndSocketConstraintData* data = new zvpBallAndSocketConstraintData();
            data->setInBodySpace(pivotA, pivotB);
            return constraint(a, b, data);
        }
        // The same motor may be passed to several hinges. The caller keeps the reference it got
        // from new and has to release it itself.
        zvpConstraintInstance* limitedHinge(zvpEntity* a, zvpEntity* b, zvpConstraintMotor* motor)
        {
            zvpLimitedHingeConstraintData* data = new zvpLimitedHingeConstraintData();
            data->setInBodySpace(zvVector4f(0.5f, 0, 0), zvVector4f(-0.5f, 0, 0), zvVector4f(0, 0, 1),
                                 zvVector4f(0, 0, 1), zvVector4f(1, 0, 0), zvVector4f(1, 0, 0));
            data->setMotor(motor);
            return constraint(a, b, data);
        }
        zvpRigidBody* m_row[3];
    };

    // The list holds plain pointers and this helper takes no references, so the constraints must
    // outlive the list.
    zvArray<zvpConstraintInstance*> listOf(std::initializer_list<zvpConstraintInstance*> constraints)
    {
        zvArray<zvpConstraintInstance*> list;
        for (zvpConstraintInstance* c : constraints)
            list.pushBack(c);
        return list;
    }

    // Copies the chained bodies into a vector, so that one comparison covers their number, their
    // identity and their order.
    std::vector<zvpEntity*> chainedOf(const zvpConstraintChainInstance* chain)
    {
        return std::vector<zvpEntity*>(chain->m_chainedEntities.begin(), chain->m_chainedEntities.end());
    }

    // Compares the four components with a tolerance of 1e-5. The quaternions q and -q describe the
    // same rotation but count as different here, so the expected value must have the same sign as
    // the stored one.
    bool sameRotation(const zvQuaternionf& a, const zvQuaternionf& b)
    {
        return a.m_vec.allEqual<4>(b.m_vec, zvSimdReal(1e-5f)) != 0;
    }
} // namespace

TEST(zvpConstraintChainBuild, BallSocketChainTakesTheFirstLinkReversed)
{
    Row s;
    zvpRigidBody *p = s.m_row[0], *q = s.m_row[1], *r = s.m_row[2];
    // k1 names Q first: the chain still starts at P, with k1's pivots swapped.
    zvpConstraintInstance* k1 = s.ballSocket(q, p, zvVector4f(-0.5f, 0, 0), zvVector4f(0.5f, 0.1f, 0));
    // Both constraints name Q as entity A, so the chain's direction cannot be read from the
    // naming. It follows from Q being the shared body, which leaves P and R as the ends.
    zvpConstraintInstance* k2 = s.ballSocket(q, r, zvVector4f(0.5f, 0, 0), zvVector4f(-0.5f, 0.2f, 0));
    zvpConstraintChainInstance* chain = zvpConstraintChainUtil::buildBallSocketChain(listOf({k1, k2}));
    ASSERT_NE(chain, nullptr);
    // The new chain comes back with one reference, which belongs to the caller and is given back
    // at the end of the test.
    EXPECT_EQ(chain->getReferenceCount(), 1);
    EXPECT_EQ(chainedOf(chain), (std::vector<zvpEntity*>{p, q, r}));
    EXPECT_EQ(chain->getEntityA(), p);
    EXPECT_EQ(chain->getEntityB(), q);
    ASSERT_EQ(chain->getData()->getType(), zvpConstraintData::CONSTRAINT_TYPE_BALL_SOCKET_CHAIN);
    const zvpBallSocketChainData* data = static_cast<const zvpBallSocketChainData*>(chain->getData());
    EXPECT_EQ(data->getReferenceCount(), 1) << "the chain holds the data alone";
    ASSERT_EQ(data->m_infos.getSize(), 2);
    // The link runs P to Q, so m_pivotInA must be P's pivot, which k1 holds as its second one:
    // (0.5, 0.1, 0). The y offsets 0.1 and 0.2 mark the pivots of P and R, so a swap cannot pass
    // unnoticed.
    EXPECT_TRUE(near3(data->m_infos[0].m_pivotInA, zvVector4f(0.5f, 0.1f, 0)));
    EXPECT_TRUE(near3(data->m_infos[0].m_pivotInB, zvVector4f(-0.5f, 0, 0)));
    EXPECT_TRUE(near3(data->m_infos[1].m_pivotInA, zvVector4f(0.5f, 0, 0)));
    EXPECT_TRUE(near3(data->m_infos[1].m_pivotInB, zvVector4f(-0.5f, 0.2f, 0)));
    chain->removeReference();
}

TEST(zvpConstraintChainBuild, PoweredChainTakesMotorsOrientationAndSide)
{
    Row s;
    zvpRigidBody *p = s.m_row[0], *q = s.m_row[1], *r = s.m_row[2];
    // The test keeps its own reference to the motors until the end, so their counts can still be
    // read after a chain has been released.
    zvpPositionConstraintMotor* drive = new zvpPositionConstraintMotor();
    zvpConstraintInstance* hinge = s.limitedHinge(p, q, drive);
    // The ragdoll names R first, so its link runs Q to R with the bodies switched.
    zvpRagdollConstraintData* ragdollData = new zvpRagdollConstraintData();
    zvpVelocityConstraintMotor* twist = new zvpVelocityConstraintMotor();
    zvpVelocityConstraintMotor* cone = new zvpVelocityConstraintMotor();
    ragdollData->setTwistMotor(twist);
    ragdollData->setConeMotor(cone);
    zvpConstraintInstance* ragdoll = s.constraint(r, q, ragdollData);
    // Read once the hinge has its motor, so later differences come from the chain alone.
    const int driveCount = drive->getReferenceCount();

    // Both passes build from the same two constraints. This works because the chain is released at
    // the end of a pass, which brings the motor count back to driveCount before the next one.
    for (const bool clone : {false, true})
    {
        SCOPED_TRACE(clone ? "cloned motors" : "shared motors");
        zvpConstraintChainInstance* chain = zvpConstraintChainUtil::buildPoweredChain(listOf({hinge, ragdoll}), clone);
        ASSERT_NE(chain, nullptr);
        EXPECT_EQ(chainedOf(chain), (std::vector<zvpEntity*>{p, q, r}));
        const zvpPoweredChainData* data = static_cast<const zvpPoweredChainData*>(chain->getData());
        ASSERT_EQ(data->getType(), zvpConstraintData::CONSTRAINT_TYPE_POWERED_CHAIN);
        ASSERT_EQ(data->m_infos.getSize(), 2);
        const zvpPoweredChainData::ConstraintInfo& first = data->m_infos[0];
        const zvpPoweredChainData::ConstraintInfo& second = data->m_infos[1];

        zvQuaternionf expected;
        // The inverse of P's rotation times Q's is 0.6 - 0.3 = 0.3 radians about Z.
        expected.setInverseMul(p->getRotation(), q->getRotation());
        EXPECT_TRUE(sameRotation(first.m_aTc, expected));
        // The ragdoll's entity A is R, so the expected turn is 0.6 - 0.9 = -0.3 radians. The
        // stored rotation keeps the constraint's own A to B sense, and m_switchBodies records that
        // the link runs the other way along the chain.
        expected.setInverseMul(r->getRotation(), q->getRotation());
        EXPECT_TRUE(sameRotation(second.m_aTc, expected)) << "entity A to entity B, even when switched";
        EXPECT_FALSE(first.m_switchBodies);
        EXPECT_TRUE(second.m_switchBodies);

        if (clone)
        {
            // With cloning the chain takes no reference to the original motor. Its three slots
            // hold separate copies, owned by the chain alone, so changing the motor of one axis
            // leaves the other two as they were.
            EXPECT_EQ(drive->getReferenceCount(), driveCount);
            for (int i = 0; i < 3; ++i)
            {
                EXPECT_NE(first.m_motors[i], drive);
                EXPECT_EQ(first.m_motors[i]->getType(), zvpConstraintMotor::TYPE_POSITION);
                EXPECT_EQ(first.m_motors[i]->getReferenceCount(), 1);
                for (int j = 0; j < i; ++j)
                    EXPECT_NE(first.m_motors[i], first.m_motors[j]) << "three distinct clones";
            }
        }
        else
        {
            // The hinge has a single motor, which fills all three slots of its link, and each slot
            // holds a reference: 3 more than before.
            EXPECT_EQ(drive->getReferenceCount(), driveCount + 3);
            for (zvpConstraintMotor* m : first.m_motors)
                EXPECT_EQ(m, drive);
            // Twist, cone, and the missing plane motor repeats the first.
            EXPECT_EQ(second.m_motors[0], twist);
            EXPECT_EQ(second.m_motors[1], cone);
            EXPECT_EQ(second.m_motors[2], twist);
        }
        chain->removeReference();
        // Releasing the chain must drop exactly what it took: three references in the shared pass,
        // none in the cloned one.
        EXPECT_EQ(drive->getReferenceCount(), driveCount);
    }
    drive->removeReference();
    twist->removeReference();
    cone->removeReference();
}

TEST(zvpConstraintChainBuild, RefusedListsLeaveEveryCountAsItWas)
{
    Row s;
    zvpRigidBody *p = s.m_row[0], *q = s.m_row[1], *r = s.m_row[2];
    zvpRigidBody* far = s.body(zvVector4f(9, 0, 0));
    zvpPositionConstraintMotor* drive = new zvpPositionConstraintMotor();
    zvpConstraintInstance* pq = s.limitedHinge(p, q, drive);
    // This hinge joins R to a fourth body, so it has neither P nor Q in common with the first one.
    // The list cannot form a chain even though both constraints are of a supported type.
    zvpConstraintInstance* rFar = s.limitedHinge(r, far, drive);
    // It shares Q with the first hinge and is of a supported type, but carries no motor. That
    // makes the powered build refuse the list although the other constraint has one.
    zvpConstraintInstance* ball = s.ballSocket(q, r, zvVector4f(0, 0, 0), zvVector4f(0, 0, 0));
    // It shares Q as well, so the constraint type is the only ground for refusing it.
    zvpConstraintInstance* prismatic = s.constraint(q, r, new zvpPrismaticConstraintData());

    struct Case
    {
        const char* m_name;
        zvArray<zvpConstraintInstance*> m_list;
        bool m_powered;
        zvUint32 m_id;
        const char* m_text;
    } cases[] = {
        {"no shared body", listOf({pq, rFar}), false, 0xABBAD88D, "Two consecutive constraint share no common"},
        {"no shared body, powered", listOf({pq, rFar}), true, 0xABBAD88D, "Two consecutive constraint share no common"},
        {"prismatic", listOf({pq, prismatic}), false, 0xABBAD88D,
         "Not supported types of constraints used to build a chain!"},
        {"prismatic, powered", listOf({pq, prismatic}), true, 0xABBAD88D,
         "Not supported types of constraints used to build a chain!"},
        {"no motor", listOf({pq, ball}), true, 0xABBA88D3, "No motors extracted from the original constraint."},
        {"empty", listOf({}), false, 0x2C62B001, "No constraints given"},
        {"empty, powered", listOf({}), true, 0x2C62B001, "No constraints given"},
    };
    // The counts are read after all constraints exist, so that only what the refused builds do can
    // change them.
    std::vector<int> bodyCounts;
    for (zvpRigidBody* b : s.m_bodies)
        bodyCounts.push_back(b->getReferenceCount());
    const int driveCount = drive->getReferenceCount();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_name);
        // A new capture for every case, so messages from one case are not counted in the next.
        zvTest::MessageCapture capture;
        const zvpConstraintChainInstance* chain = c.m_powered
                                                      ? zvpConstraintChainUtil::buildPoweredChain(c.m_list, true)
                                                      : zvpConstraintChainUtil::buildBallSocketChain(c.m_list);
        EXPECT_EQ(chain, nullptr);
        EXPECT_EQ(capture.countId(c.m_id), 1);
        EXPECT_TRUE(capture.contains(c.m_text));
        // The first hinge is usable by itself, so a build may already have taken hold of bodies
        // when it meets the bad entry. Whatever it took has to be handed back before it returns
        // null.
        for (size_t i = 0; i < s.m_bodies.size(); ++i)
            EXPECT_EQ(s.m_bodies[i]->getReferenceCount(), bodyCounts[i]) << i;
        EXPECT_EQ(drive->getReferenceCount(), driveCount);
    }
    drive->removeReference();
}

TEST(zvpConstraintChainBuild, AddConstraintToChainAtEitherEnd)
{
    Row s;
    zvpRigidBody *p = s.m_row[0], *q = s.m_row[1], *r = s.m_row[2];
    zvpRigidBody* t = s.body(zvVector4f(3, 0, 0));
    zvpRigidBody* lone = s.body(zvVector4f(7, 0, 0));
    // The test keeps its own reference to the data next to the chain's, and gives it back shortly
    // before the chain is released.
    zvpBallSocketChainData* data = new zvpBallSocketChainData();
    zvpConstraintChainInstance* chain = new zvpConstraintChainInstance(data);

    // An empty chain starts at entity A; Q-R then goes at the back, P-Q at the front.
    ASSERT_TRUE(zvpConstraintChainUtil::addConstraintToChain(
                    s.ballSocket(q, r, zvVector4f(1, 0, 0), zvVector4f(2, 0, 0)), chain, data)
                    .isSuccess());
    EXPECT_EQ(chainedOf(chain), (std::vector<zvpEntity*>{q, r}));
    zvpConstraintInstance* qp = s.ballSocket(q, p, zvVector4f(3, 0, 0), zvVector4f(4, 0, 0));
    // Read after the constraint qp has been made, so that anything its construction does to the
    // counts stays out of the comparison.
    const int qCount = q->getReferenceCount();
    const int rCount = r->getReferenceCount();
    ASSERT_TRUE(zvpConstraintChainUtil::addConstraintToChain(qp, chain, data).isSuccess());
    EXPECT_EQ(chainedOf(chain), (std::vector<zvpEntity*>{p, q, r}));
    ASSERT_EQ(data->m_infos.getSize(), 2);
    // The constraint names Q first with pivot 3 and P with pivot 4. In front of the chain the link
    // runs P to Q, so the pivots are swapped to 4 and 3, and the older Q to R link moves to index
    // 1.
    EXPECT_TRUE(near3(data->m_infos[0].m_pivotInA, zvVector4f(4, 0, 0))) << "the link at index 0 runs P to Q";
    EXPECT_TRUE(near3(data->m_infos[0].m_pivotInB, zvVector4f(3, 0, 0)));
    EXPECT_TRUE(near3(data->m_infos[1].m_pivotInA, zvVector4f(1, 0, 0)));
    // Entity A and B stay the first two chained bodies: the solver reads the chain's velocities from them.
    EXPECT_EQ(chain->getEntityA(), p);
    EXPECT_EQ(chain->getEntityB(), q);
    // Q changes from entity A to entity B while staying chained, so one base reference goes and
    // another comes. R was entity B and is now only chained, which costs it one.
    EXPECT_EQ(q->getReferenceCount(), qCount);
    EXPECT_EQ(r->getReferenceCount(), rCount - 1) << "R left the base slots";

    ASSERT_TRUE(zvpConstraintChainUtil::addConstraintToChain(
                    s.ballSocket(t, r, zvVector4f(5, 0, 0), zvVector4f(6, 0, 0)), chain, data)
                    .isSuccess());
    EXPECT_EQ(chainedOf(chain), (std::vector<zvpEntity*>{p, q, r, t}));
    // This constraint names T first, but the link runs from R, the old end, to T. R's pivot 6
    // therefore becomes the one in A.
    EXPECT_TRUE(near3(data->m_infos[2].m_pivotInA, zvVector4f(6, 0, 0)));
    EXPECT_TRUE(near3(data->m_infos[2].m_pivotInB, zvVector4f(5, 0, 0)));

    // The first constraint touches the chain only at Q, which is an inner body, and links can be
    // added only at the ends P and T. The second does touch the end P but is of an unsupported
    // type. The different ids tell the two refusals apart.
    struct Case
    {
        zvpConstraintInstance* m_constraint;
        zvUint32 m_id;
    } refused[] = {{s.ballSocket(lone, q, zvVector4f(0, 0, 0), zvVector4f(0, 0, 0)), 0xAD675555},
                   {s.constraint(p, lone, new zvpPrismaticConstraintData()), 0xAD677788}};
    for (const Case& c : refused)
    {
        zvTest::MessageCapture capture;
        EXPECT_TRUE(zvpConstraintChainUtil::addConstraintToChain(c.m_constraint, chain, data).isFailure());
        EXPECT_EQ(capture.countId(c.m_id), 1);
        EXPECT_EQ(chainedOf(chain), (std::vector<zvpEntity*>{p, q, r, t}));
        // Four bodies with three links is the balance a chain keeps: always one body more than
        // links.
        EXPECT_EQ(data->m_infos.getSize(), 3);
    }

    // A body put in front before its link is there is reported.
    {
        zvTest::MessageCapture capture;
        // Five bodies would need four links and there are three, which causes the message. The
        // body is inserted all the same, as the reference count at the end of the test shows.
        chain->insertEntityAtFront(lone);
        EXPECT_EQ(capture.countId(0xAD7877DD), 1);
    }
    // From here on the chain alone keeps the data alive, so the data must not be read once the
    // chain is released.
    data->removeReference();
    const int loneCount = lone->getReferenceCount();
    chain->removeReference();
    EXPECT_EQ(lone->getReferenceCount(), loneCount - 2) << "chained and entity A";
}

TEST(zvpConstraintChainBuild, AppendsBringTheWorldPivotIntoBothBodies)
{
    Row s;
    zvpRigidBody *p = s.m_row[0], *q = s.m_row[1];
    const zvVector4f pivot(0.5f, 0.25f, 0);
    // Three separate motors, so that a motor stored in the wrong slot is noticed.
    zvpPositionConstraintMotor* motors[3] = {new zvpPositionConstraintMotor(), new zvpPositionConstraintMotor(),
                                             new zvpPositionConstraintMotor()};

    zvpBallSocketChainData* ballData = new zvpBallSocketChainData();
    zvpConstraintChainInstance* ballChain = new zvpConstraintChainInstance(ballData);
    // The chain now holds the data, so the test drops its own reference and may go on using the
    // pointer for as long as the chain lives.
    ballData->removeReference();
    zvpPoweredChainData* poweredData = new zvpPoweredChainData();
    zvpConstraintChainInstance* poweredChain = new zvpConstraintChainInstance(poweredData);
    poweredData->removeReference();
    // An append links the last chained body to a new one, so the first body has to be put in by
    // hand. The case "no first body" below shows what happens otherwise.
    ballChain->addEntity(p);
    poweredChain->addEntity(p);
    zvpConstraintChainUtil::addConstraintToBallSocketChain(ballChain, q, pivot);
    zvpConstraintChainUtil::addConstraintToPoweredChain(poweredChain, q, pivot, motors[0], motors[1], motors[2]);
    for (const zvpConstraintChainInstance* chain : {ballChain, poweredChain})
        EXPECT_EQ(chainedOf(chain), (std::vector<zvpEntity*>{p, q}));
    ASSERT_EQ(ballData->m_infos.getSize(), 1);
    ASSERT_EQ(poweredData->m_infos.getSize(), 1);
    // The stored pivot is in body space, so it is carried back to the world through the body's
    // transform. P is turned by 0.3 and Q by 0.6 radians, so a conversion that only subtracted the
    // position would not return to the starting point.
    for (const zvVector4f& pivotInA : {ballData->m_infos[0].m_pivotInA, poweredData->m_infos[0].m_pivotInA})
    {
        zvVector4f back;
        back.setTransformedPos(p->getTransform(), pivotInA);
        EXPECT_TRUE(near3(back, pivot));
    }
    for (const zvVector4f& pivotInB : {ballData->m_infos[0].m_pivotInB, poweredData->m_infos[0].m_pivotInB})
    {
        zvVector4f back;
        back.setTransformedPos(q->getTransform(), pivotInB);
        EXPECT_TRUE(near3(back, pivot));
    }
    zvQuaternionf expected;
    // Both bodies turn about Z, so this is 0.6 - 0.3 = 0.3 radians, whichever order the two
    // factors have.
    expected.setMulInverse(q->getRotation(), p->getRotation());
    EXPECT_TRUE(sameRotation(poweredData->m_infos[0].m_aTc, expected));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(poweredData->m_infos[0].m_motors[i], motors[i]);

    // Refused appends add nothing: wrong chain kind, a body that is not rigid, a missing motor, no first body.
    zvpRigidBody* r = s.m_row[2];
    zvTest::TestEntity* plain = new zvTest::TestEntity();
    // The type stored in the broad phase handle decides whether an entity counts as a rigid body.
    // Changing it is enough to have this one refused.
    plain->getCollidableRw()->getBroadPhaseHandle()->setType(BROAD_PHASE_PHANTOM);
    zvpBallSocketChainData* emptyData = new zvpBallSocketChainData();
    zvpConstraintChainInstance* empty = new zvpConstraintChainInstance(emptyData);
    emptyData->removeReference();
    struct Case
    {
        const char* m_name;
        zvpConstraintChainInstance* m_chain;
        bool m_powered;
        zvpEntity* m_entity;
        // Only the third motor varies, since one null among the three must be enough for a
        // refusal. The ball-and-socket cases ignore this field.
        zvpConstraintMotor* m_lastMotor;
        zvUint32 m_id;
    } cases[] = {
        {"powered data to the ball-and-socket append", poweredChain, false, r, motors[2], 0xAD6788D5},
        {"ball-and-socket data to the powered append", ballChain, true, r, motors[2], 0xAD6788D5},
        {"plain entity, ball-and-socket", ballChain, false, plain, motors[2], 0xAD67888D},
        {"plain entity, powered", poweredChain, true, plain, motors[2], 0xAD67888E},
        {"null motor", poweredChain, true, r, ZV_NULL, 0xAD67DB88},
        {"no first body", empty, false, r, motors[2], 0x2C62B002},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_name);
        // Read anew for each case, because several cases use the same chain.
        const int entities = c.m_chain->getNumChainedEntities();
        const int links = static_cast<const zvpConstraintChainData*>(c.m_chain->getData())->getNumConstraintInfos();
        zvTest::MessageCapture capture;
        if (c.m_powered)
            zvpConstraintChainUtil::addConstraintToPoweredChain(c.m_chain, c.m_entity, pivot, motors[0], motors[1],
                                                                c.m_lastMotor);
        else
            zvpConstraintChainUtil::addConstraintToBallSocketChain(c.m_chain, c.m_entity, pivot);
        EXPECT_EQ(capture.countId(c.m_id), 1);
        EXPECT_EQ(c.m_chain->getNumChainedEntities(), entities);
        EXPECT_EQ(static_cast<const zvpConstraintChainData*>(c.m_chain->getData())->getNumConstraintInfos(), links);
    }
    // A chain whose links and bodies disagree is reported and still appended to.
    {
        // Adds a link without a body, giving two links for two bodies where one link is right.
        // This block comes after the table of cases because it leaves the chain out of balance for
        // good.
        ballData->addConstraintInfo(zvVector4f(0, 0, 0), zvVector4f(0, 0, 0));
        zvTest::MessageCapture capture;
        zvpConstraintChainUtil::addConstraintToBallSocketChain(ballChain, r, pivot);
        EXPECT_EQ(capture.countId(0x4C040392), 1);
        EXPECT_EQ(ballChain->getNumChainedEntities(), 3);
    }
    for (zvpConstraintChainInstance* chain : {ballChain, poweredChain, empty})
        chain->removeReference();
    plain->removeReference();
    for (zvpConstraintMotor* m : motors)
    {
        // Only the test's own reference may be left. The refused powered appends were given these
        // motors too, so a reference kept by one of them would show here.
        EXPECT_EQ(m->getReferenceCount(), 1);
        m->removeReference();
    }
}
