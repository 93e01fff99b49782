/*
 * Adds constraints and actions to a small physics world, steps it, takes them out again, and
 * checks return values, owners, islands, reference counts and reported message ids after each
 * stage. A test, or one pass of its loop, builds its own Pile, so world state does not leak from
 * one case to the next. Joints come from ballSocket, and a capture object collects the messages
 * raised while it is in scope, which is why captures are opened in small blocks around the call
 * under test. Three tests also swap in a heap that refuses one chosen request and repeat until no
 * request is left to refuse, then validate the world. Objects made with new or ballSocket carry a
 * reference of the test's own, dropped after the last check that reads them.
 */
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Physics/Constraint/Data/BallAndSocket/zvpBallAndSocketConstraintData.h>
#include <Rigidsim/Dynamics/Action/zvpBinaryAction.h>
#include <Rigidsim/Dynamics/Action/zvpUnaryAction.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpBallSocketChainData.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpConstraintChainInstance.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintListener.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Error/zvError.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include "zvpStepTestWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
    using zvTest::ballSocket;
    using zvTest::Pile;
    using zvTest::STEP;
    using zvTest::TieAction;

    // Measures over x, y and z; the w components of the two vectors have no influence on the
    // result.
    float distance(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f d;
        d.setSub(a, b);
        return float(d.length<3>().getReal());
    }

    /// Pushes its body up by its weight every step; on its first step it adds another body to the world.
    class HoverAction : public zvpUnaryAction
    {
    public:
        // The body to add may be null, and then the action does nothing but hover. The pointer is
        // kept as given, without taking a reference here.
        HoverAction(zvpRigidBody* body, zvpRigidBody* toAdd) : zvpUnaryAction(body), m_toAdd(toAdd) {}
        void applyAction(const zvStepInfo& step) override
        {
            zvpRigidBody* body = static_cast<zvpRigidBody*>(getEntity());
            // Cancels the fall that gravity of 9.81 would give in one step: impulse is mass times
            // acceleration times time, so a mass of 2 and a step of 0.01 get 0.1962 upwards.
            zvVector4f impulse(0.0f, 9.81f * body->getMass() * step.m_deltaTime, 0.0f);
            body->applyLinearImpulse(impulse);
            // The count goes up on every call, since the increment comes before the null test; the
            // add is tried on the first call alone.
            if (m_calls++ == 0 && m_toAdd != ZV_NULL)
                m_addResult = getWorld()->addEntity(m_toAdd);
        }
        zvpAction* clone(const zvArray<zvpEntity*>&, const zvArray<zvpPhantom*>&) const override { return ZV_NULL; }

        zvpRigidBody* m_toAdd;
        // Holds what addEntity returned. Null is also the starting value, so it tells something
        // only once m_calls is above zero.
        zvpEntity* m_addResult = ZV_NULL;
        int m_calls = 0;
    };

    /// An action over any list of entities, changed only through the world's attach and detach.
    class ListAction : public zvpAction
    {
    public:
        void applyAction(const zvStepInfo&) override {}
        // Appends to the caller's array without clearing it. The answer comes straight from
        // m_entities, so that list has to match what the world has been told through attach and
        // detach.
        void getEntities(zvArray<zvpEntity*>& out) override
        {
            for (zvpEntity* e : m_entities)
                out.pushBack(e);
        }
        // Losing one entity takes the whole action out of the world, so no island goes on listing
        // an action that names a departed body. It needs the action to be in a world when called.
        void entityRemovedCallback(zvpEntity*) override { getWorld()->removeActionImmediately(this); }
        zvpAction* clone(const zvArray<zvpEntity*>&, const zvArray<zvpPhantom*>&) const override { return ZV_NULL; }
        // Plain pointers without references. The tests edit this list by hand: a body goes in
        // before it is attached and comes out after it is detached.
        std::vector<zvpEntity*> m_entities;
    };

    class WorldConstraints : public ::testing::Test
    {
    protected:
        // Googletest runs this once, ahead of the first test of the suite, so the types are
        // registered before a world is built.
        static void SetUpTestSuite() { zvModuleRegistration::registerModule(); }
    };

    // The bob starts level with its pivot, two units to the side, and is let go. The test covers
    // both the motion and the bookkeeping that a null second entity brings with it.
    TEST_F(WorldConstraints, BallSocketToTheWorldSwingsAsAPendulumAndHoldsTheFixedBody)
    {
        zvTest::MessageCapture capture;
        Pile pile;
        zvpRigidBody* bob = pile.addBox(2.0f, 5.0f, 0.0f);
        const zvVector4f pivot(0.0f, 5.0f, 0.0f);
        // The pivots coincide at the start: the bob at (2, 5, 0) plus its local offset (-2, 0, 0)
        // gives (0, 5, 0), which is the pivot in world space. The joint therefore begins without
        // stretch, and later stretch comes from the solver.
        zvpConstraintInstance* rod = ballSocket(bob, ZV_NULL, zvVector4f(-2.0f, 0.0f, 0.0f), pivot);
        zvpRigidBody* fixedBody = pile.m_world->m_fixedRigidBody;
        // Read after the joint is made but before it is added, so the extra reference found below
        // is the one taken by adding.
        const int fixedRefs = fixedBody->getReferenceCount();

        ASSERT_EQ(rod, pile.m_world->addConstraint(rod));
        EXPECT_EQ(fixedBody, rod->getEntityB()) << "a null entity binds the world's fixed body";
        EXPECT_EQ(fixedRefs + 1, fixedBody->getReferenceCount());
        EXPECT_EQ(pile.m_world->m_lastConstraintUid, rod->getUid());
        EXPECT_EQ(bob->getSimulationIsland(), rod->getSimulationIsland());

        float lowest = 5.0f;
        float worstStretch = 0.0f;
        for (int i = 0; i < 90; i++)
        {
            ASSERT_EQ(ZV_STEP_RESULT_SUCCESS, pile.step());
            lowest = std::fmin(lowest, bob->getPosition().getComponent<1>());
            // The rod is 2 long, so the error is the gap between the measured distance and 2; a
            // distance of 2.03 or 1.97 counts as 0.03 either way.
            worstStretch = std::fmax(worstStretch, std::fabs(distance(bob->getPosition(), pivot) - 2.0f));
        }
        // A rod of 2 hanging from height 5 can bring the bob down to 3, so passing 3.5 means it
        // has covered most of the drop.
        EXPECT_LT(lowest, 3.5f) << "the bob swings down";
        EXPECT_LT(worstStretch, 0.05f) << "and stays on its rod";
        EXPECT_TRUE(capture.lines().empty()) << capture.text();

        EXPECT_TRUE(pile.m_world->removeConstraint(rod));
        // Removal undoes the binding as well: the second entity goes back to null and the fixed
        // body's count returns to its earlier value. These checks read the joint after the world
        // has let go of it, so the test must still hold its own reference.
        EXPECT_EQ(ZV_NULL, rod->getOwner());
        EXPECT_EQ(ZV_NULL, rod->getEntityB());
        EXPECT_EQ(fixedRefs, fixedBody->getReferenceCount());
        rod->removeReference();
    }

    // A chain of n bodies has n - 1 links and needs one info for each. The rows cover an exact
    // match, one info too many, one too few, and a chain with a single body.
    TEST_F(WorldConstraints, ChainInfosAgainstChainedBodies)
    {
        struct Row
        {
            int bodies, infos;
            // Zero means that no such message is expected. A row with an assert id expects the
            // chain to be refused; a row with a warn id expects it to be added all the same.
            zvUint32 assertId, warnId;
        };
        // Three bodies need two infos: two fit, three give a warning, one is refused. One body is
        // refused even though it brings an info, as it has no neighbour to link to.
        const Row rows[] = {{3, 2, 0, 0}, {3, 3, 0, 0xAD7877DE}, {3, 1, 0xAD7877DD, 0}, {1, 1, 0xAD7877DE, 0}};
        for (const Row& row : rows)
        {
            // Packs the row into one number for the failure text: three bodies with one info show
            // as 31.
            SCOPED_TRACE(row.bodies * 10 + row.infos);
            Pile pile;
            zvpBallSocketChainData* data = new zvpBallSocketChainData;
            // The pivots lie 0.75 to either side of a body, so linked centres rest 1.5 apart, the
            // same spacing that the boxes are placed at below.
            for (int i = 0; i < row.infos; i++)
                data->addConstraintInfo(zvVector4f(0.75f, 0.0f, 0.0f), zvVector4f(-0.75f, 0.0f, 0.0f));
            zvpConstraintChainInstance* chain = new zvpConstraintChainInstance(data);
            // The test's own hold on the data ends here; the steps further down rely on the chain
            // keeping it alive.
            data->removeReference();
            for (int i = 0; i < row.bodies; i++)
                chain->addEntity(pile.addBox(1.5f * float(i), 10.0f, 0.0f));
            // Counted before the add, so that a refused chain can be shown to have merged no
            // islands.
            const int islands = pile.m_world->m_activeSimulationIslands.getSize();

            zvTest::MessageCapture capture;
            zvpConstraintInstance* added = pile.m_world->addConstraint(chain);
            if (row.assertId != 0)
            {
                EXPECT_EQ(ZV_NULL, added);
                EXPECT_EQ(1, capture.countId(row.assertId)) << capture.text();
                // A refusal must leave nothing half done: no owner, an instance action that
                // belongs to no world, and as many active islands as before.
                EXPECT_EQ(ZV_NULL, chain->getOwner());
                EXPECT_EQ(ZV_NULL, chain->getInstanceAction()->getWorld());
                EXPECT_EQ(islands, pile.m_world->m_activeSimulationIslands.getSize());
                chain->removeReference();
                continue;
            }
            ASSERT_EQ(chain, added);
            EXPECT_EQ(row.warnId != 0 ? 1 : 0, int(capture.lines().size())) << capture.text();
            if (row.warnId != 0)
            {
                EXPECT_TRUE(capture.hasId(row.warnId));
            }
            // The chain's own action enters the world with the chain and, as checked after the
            // removal, leaves with it.
            EXPECT_EQ(pile.m_world, chain->getInstanceAction()->getWorld());
            for (int i = 1; i < row.bodies; i++)
                EXPECT_EQ(pile.m_bodies[0]->getSimulationIsland(), pile.m_bodies[i]->getSimulationIsland());

            // Drops the possible warning from the add, so the later check for an empty capture
            // speaks of the steps alone.
            capture.clear();
            for (int i = 0; i < 60; i++)
                ASSERT_EQ(ZV_STEP_RESULT_SUCCESS, pile.step());
            // The chain is not anchored to anything, so it has to fall as a whole while the
            // spacing between neighbours stays at 1.5.
            EXPECT_LT(pile.m_bodies[0]->getPosition().getComponent<1>(), 9.0f);
            for (int i = 1; i < row.bodies; i++)
                EXPECT_NEAR(1.5f, distance(pile.m_bodies[i - 1]->getPosition(), pile.m_bodies[i]->getPosition()),
                            0.05f);
            EXPECT_TRUE(capture.lines().empty()) << capture.text();
            EXPECT_TRUE(pile.m_world->removeConstraint(chain));
            EXPECT_EQ(ZV_NULL, chain->getInstanceAction()->getWorld());
            chain->removeReference();
        }
    }

    // Two movable boxes that touch and are also joined get a warning when the joint is added. A
    // joint to the fixed ground does not, although the box rests at the ground's surface.
    TEST_F(WorldConstraints, ConstraintBetweenTouchingBodiesWarns)
    {
        struct Row
        {
            bool named;
            bool secondFixed;
        };
        for (const Row row : {Row{false, false}, Row{true, false}, Row{false, true}})
        {
            // Reads as two digits: 10 is the named pair, 1 the box joined to the ground, 0 the
            // unnamed pair.
            SCOPED_TRACE(row.named * 10 + row.secondFixed);
            Pile pile;
            zvpRigidBody* a = pile.addBox(0.0f, 0.5f, 0.0f);
            zvpRigidBody* b = row.secondFixed ? pile.m_ground : pile.addBox(1.0f, 0.5f, 0.0f);
            // For the pair of boxes both pivots meet at x = 0.5, since 0 + 0.5 equals 1 - 0.5, so
            // the joint asks for no movement.
            zvpConstraintInstance* joint =
                ballSocket(a, b, zvVector4f(0.5f, 0.0f, 0.0f), zvVector4f(-0.5f, 0.0f, 0.0f));
            if (row.named)
            {
                // Names are set before the add because the message text is put together during it.
                a->m_name = "left";
                b->m_name = "right";
                joint->m_name = "joint";
            }
            zvTest::MessageCapture capture;
            ASSERT_EQ(joint, pile.m_world->addConstraint(joint));
            if (row.secondFixed)
                EXPECT_TRUE(capture.lines().empty()) << capture.text();
            else
            {
                // One add reports this id twice, yet the names turn up once in the captured text,
                // so the two reports do not carry the same details.
                EXPECT_EQ(2, capture.countId(0x2A1DB936)) << capture.text();
                EXPECT_EQ(row.named ? 1 : 0, capture.count("zvpRigidBody A name:'left'"));
                EXPECT_EQ(row.named ? 1 : 0, capture.count("Constraint name:'joint'"));
                // A body without a name is identified by its address instead, so exactly one of
                // the two forms is expected per row.
                EXPECT_EQ(row.named ? 0 : 1,
                          capture.count("Colliding body and constraint info; zvpRigidBody A pointer:0x"));
            }
            pile.m_world->removeConstraint(joint);
            joint->removeReference();
        }
    }

    /// Moves the second body of every added constraint away behind the broadphase's back: the agent
    /// stays, the contact goes.
    class PullApartListener : public zvpConstraintListener
    {
    public:
        // Runs while addConstraint is still at work, which puts the move between its two looks at
        // the pair. A body at x = 1 ends at x = 2.
        void constraintAddedCallback(zvpConstraintInstance* constraint) override
        {
            zvpEntity* b = constraint->getEntityB();
            zvTransformf t = b->getMotion()->getTransform();
            t.getTranslation().setComponent<0>(t.getTranslation().getComponent<0>() + 1.0f);
            b->getMotion()->setTransform(t);
        }
    };

    // Same boxes and joint as the unnamed row of the test above, with the listener as the one
    // difference; that alone changes which id is reported.
    TEST_F(WorldConstraints, BodiesThatStopTouchingBeforeTheSecondLookGiveTheFilterHint)
    {
        Pile pile;
        zvpRigidBody* a = pile.addBox(0.0f, 0.5f, 0.0f);
        zvpRigidBody* b = pile.addBox(1.0f, 0.5f, 0.0f);
        PullApartListener listener;
        pile.m_world->addWorldConstraintListener(&listener);
        zvpConstraintInstance* joint = ballSocket(a, b, zvVector4f(0.5f, 0.0f, 0.0f), zvVector4f(-0.5f, 0.0f, 0.0f));
        zvTest::MessageCapture capture;
        ASSERT_EQ(joint, pile.m_world->addConstraint(joint));
        EXPECT_EQ(2, capture.countId(0x68C4E1DC)) << capture.text();
        EXPECT_EQ(0, capture.countId(0x2A1DB936));
        // The listener is declared after the pile and so is destroyed before it; the world has to
        // drop its pointer while the listener still exists.
        pile.m_world->removeWorldConstraintListener(&listener);
        pile.m_world->removeConstraint(joint);
        joint->removeReference();
    }

    // Goes through four refusals in turn: adding with an entity outside the world, adding twice,
    // removing what was not added, and removing a contact that the world made for itself.
    TEST_F(WorldConstraints, RefusedConstraintsChangeNothing)
    {
        Pile pile;
        zvpRigidBody* a = pile.addBox(0.0f, 5.0f, 0.0f);
        zvpRigidBody* outside = pile.addBox(3.0f, 5.0f, 0.0f);
        // The body leaves the world but stays alive, as the joint below is built on it.
        pile.m_world->removeEntity(outside);
        // The uid counter must not move on a refused add, so its value is noted before the first
        // attempt.
        const zvUint32 uid = pile.m_world->m_lastConstraintUid;

        zvpConstraintInstance* toOutside = ballSocket(a, outside, zvVector4f(), zvVector4f());
        zvpConstraintInstance* twice = ballSocket(a, ZV_NULL, zvVector4f(), zvVector4f());
        {
            zvTest::MessageCapture capture;
            EXPECT_EQ(ZV_NULL, pile.m_world->addConstraint(toOutside));
            EXPECT_TRUE(capture.hasId(0xF0FF0066)) << capture.text();
            EXPECT_EQ(ZV_NULL, toOutside->getOwner());
            EXPECT_EQ(uid, pile.m_world->m_lastConstraintUid);
        }
        // This add is the valid one; it sets up the repeat below and must come after the uid
        // check, since a successful add hands out a new uid.
        ASSERT_EQ(twice, pile.m_world->addConstraint(twice));
        {
            zvTest::MessageCapture capture;
            EXPECT_EQ(ZV_NULL, pile.m_world->addConstraint(twice));
            EXPECT_TRUE(capture.hasId(0xAD000103)) << capture.text();
            EXPECT_FALSE(pile.m_world->removeConstraint(toOutside));
            EXPECT_TRUE(capture.hasId(0x6C6F226B)) << capture.text();
        }

        // The contact between the box and the ground belongs to their agent.
        for (int i = 0; i < 40; i++)
            pile.step();
        zvpConstraintInstance* contact = ZV_NULL;
        zvpSimulationIsland* island = a->getSimulationIsland();
        // Looks through the masters of every entity in the island rather than the box alone,
        // because a constraint record is kept with whichever entity is its master. If several
        // contacts exist, the last one found is used.
        for (const zvpEntity* entity : island->m_entities)
            for (const zvConstraintInternal& internal : entity->getConstraintMasters())
                if (internal.m_constraint->getData()->getType() == zvpConstraintData::CONSTRAINT_TYPE_CONTACT)
                    contact = internal.m_constraint;
        // Has to be a fatal check, as the lines below dereference the pointer.
        ASSERT_NE(ZV_NULL, contact);
        {
            zvTest::MessageCapture capture;
            EXPECT_FALSE(pile.m_world->removeConstraint(contact));
            EXPECT_EQ(1, capture.countId(0xAD000114)) << capture.text();
            // The refusal leaves the contact with its owner, so the agent's contact goes on
            // working as before.
            EXPECT_NE(ZV_NULL, contact->getOwner());
        }
        pile.m_world->removeConstraint(twice);
        twice->removeReference();
        toOutside->removeReference();
    }

    // A joint to the ground, and a second joint between two boxes already joined, added with each heap request
    // refused in turn: the joint is added whole (its record with its master and in its slave's list) or
    // refused with nothing of it in the world, which validates and steps.
    TEST_F(WorldConstraints, AConstraintRefusedItsRecordsRoomStaysOutOfTheWorld)
    {
        // A small list refused its growth reports an error; here that is the refusal under test.
        zvError::getInstancePtr()->setEnabled(0x1E6B3C27, false);
        zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
        for (const bool toGround : {true, false})
        {
            int refused = 0;
            // Has no end condition of its own: request number refuse is turned down in a new world
            // on each pass. If the add makes three requests, passes 0, 1 and 2 each refuse one,
            // and pass 3 refuses nothing, finds a count of 3 and stops.
            for (int refuse = 0;; ++refuse)
            {
                SCOPED_TRACE(testing::Message() << (toGround ? "to the ground" : "second joint") << ", request "
                                                << refuse);
                Pile pile;
                zvpRigidBody* a = pile.addBox(0.0f, 5.0f, 0.0f);
                zvpRigidBody* b = toGround ? pile.m_ground : pile.addBox(3.0f, 5.0f, 0.0f);
                zvpConstraintInstance* first = ZV_NULL;
                if (!toGround)
                {
                    // With this joint in place the boxes already share an island, so the add under
                    // test exercises the constraint lists and not a merge.
                    first = ballSocket(a, b, zvVector4f(1.5f, 0.0f, 0.0f), zvVector4f(-1.5f, 0.0f, 0.0f));
                    ASSERT_EQ(first, pile.m_world->addConstraint(first));
                }
                zvpConstraintInstance* joint =
                    ballSocket(a, b, zvVector4f(0.0f, 1.0f, 0.0f), zvVector4f(0.0f, 1.0f, 0.0f));
                // Sums are taken over both bodies because either may be chosen as master; the
                // totals must grow by one or not at all whichever way that goes.
                const int masters = a->getConstraintMasters().getSize() + b->getConstraintMasters().getSize();
                const int slaves = a->m_constraintsSlave.getSize() + b->m_constraintsSlave.getSize();
                zvTest::RefuseOneAllocator refusing(heap);
                refusing.m_refuse = refuse;
                zvpConstraintInstance* added;
                {
                    zvTest::MessageCapture capture;
                    // The refusing heap is in force for this block alone. Building the pile before
                    // it and validating after it use the normal heap, so the request numbers
                    // belong to addConstraint.
                    zvTest::ScopedHeap scope(refusing);
                    added = pile.m_world->addConstraint(joint);
                }
                // One for an added joint, zero for a refused one; the same number then serves as
                // the expected growth of both lists.
                const int grown = added != ZV_NULL ? 1 : 0;
                refused += 1 - grown;
                EXPECT_EQ(added != ZV_NULL, joint->getOwner() != ZV_NULL);
                EXPECT_EQ(masters + grown,
                          a->getConstraintMasters().getSize() + b->getConstraintMasters().getSize());
                EXPECT_EQ(slaves + grown, a->m_constraintsSlave.getSize() + b->m_constraintsSlave.getSize());
                {
                    // A new capture, so that messages caused by the refusal itself do not count
                    // against the validation and the step.
                    zvTest::MessageCapture capture;
                    zvpWorldOperationUtil::validateWorld(pile.m_world);
                    EXPECT_TRUE(capture.lines().empty()) << capture.text();
                    EXPECT_EQ(ZV_STEP_RESULT_SUCCESS, pile.step());
                }
                // The first joint is null in the ground case. A refused joint has no owner and
                // must not be removed from the world, but its reference is dropped in either case.
                for (zvpConstraintInstance* c : {joint, first})
                    if (c != ZV_NULL)
                    {
                        if (c->getOwner() != ZV_NULL)
                            pile.m_world->removeConstraint(c);
                        c->removeReference();
                    }
                if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
                    break;
            }
            // Guards the loop itself: if no refusal had stopped an add, the checks on the refused
            // side would not have run.
            EXPECT_GT(refused, 0);
        }
        // The error handler is shared by the whole process, so the id is switched on again for the
        // tests that follow.
        zvError::getInstancePtr()->setEnabled(0x1E6B3C27, true);
    }

    // An action lives in the island of its movable entities, and in the fixed island if it has
    // none. An action that spans two islands forces them into one.
    TEST_F(WorldConstraints, ActionsJoinTheIslandsOfTheirMovableEntities)
    {
        Pile pile;
        zvpRigidBody* left = pile.addBox(-5.0f, 5.0f, 0.0f);
        zvpRigidBody* right = pile.addBox(5.0f, 5.0f, 0.0f);
        zvpRigidBodyCinfo post;
        post.m_shape = pile.m_box;
        post.m_motionType = zvpMotion::MOTION_FIXED;
        post.m_position.set(20.0f, 5.0f, 0.0f);
        zvpRigidBody* fixedPost = new zvpRigidBody(post);
        // A second fixed body next to the ground, so that an action can be made whose two entities
        // are both fixed.
        pile.m_world->addEntity(fixedPost);
        ASSERT_NE(left->getSimulationIsland(), right->getSimulationIsland());

        TieAction* toGround = new TieAction(pile.m_ground, left);
        TieAction* bothFixed = new TieAction(pile.m_ground, fixedPost);
        TieAction* between = new TieAction(left, right);
        zvTest::MessageCapture capture;
        EXPECT_EQ(toGround, pile.m_world->addAction(toGround));
        // The ground is the first entity here and still does not decide the island; the movable
        // box does.
        EXPECT_EQ(left->getSimulationIsland(), toGround->getSimulationIsland());
        EXPECT_EQ(bothFixed, pile.m_world->addAction(bothFixed));
        EXPECT_EQ(pile.m_world->m_fixedIsland, bothFixed->getSimulationIsland());
        // Counted after the first two adds, so the drop of exactly one below comes from the merge
        // alone.
        const int islands = pile.m_world->m_activeSimulationIslands.getSize();
        EXPECT_EQ(between, pile.m_world->addAction(between));
        EXPECT_EQ(left->getSimulationIsland(), right->getSimulationIsland()) << "the two islands merge";
        EXPECT_EQ(islands - 1, pile.m_world->m_activeSimulationIslands.getSize());
        EXPECT_EQ(left->getSimulationIsland(), between->getSimulationIsland());
        // The left box is in two actions by now, the one to the ground and the one to the right
        // box.
        EXPECT_EQ(2, left->getActions().getSize());
        EXPECT_TRUE(capture.lines().empty()) << capture.text();

        // Refused: already in a world; not in any world.
        EXPECT_EQ(ZV_NULL, pile.m_world->addAction(between));
        EXPECT_TRUE(capture.hasId(0xAD000108));
        TieAction* loose = new TieAction(left, right);
        // This action names the left box but was not added; the attempt is reported and the box's
        // list stays at two.
        pile.m_world->removeAction(loose);
        EXPECT_EQ(1, capture.countId(0xAD000107));
        EXPECT_EQ(2, left->getActions().getSize());

        pile.m_world->removeAction(between);
        EXPECT_EQ(ZV_NULL, between->getWorld());
        EXPECT_EQ(ZV_NULL, between->getSimulationIsland());
        EXPECT_EQ(1, left->getActions().getSize());
        EXPECT_EQ(0, right->getActions().getSize());
        // Removing a body takes its actions out of the world.
        pile.m_world->removeEntity(fixedPost);
        EXPECT_EQ(ZV_NULL, bothFixed->getWorld());
        EXPECT_EQ(0, fixedPost->getActions().getSize());
        // Made with new in this test and not by addBox, so its creation reference has to be given
        // up here.
        fixedPost->removeReference();
        for (TieAction* action : {toGround, bothFixed, between, loose})
            action->removeReference();
    }

    // Follows one action as its list grows from the ground alone to two boxes and shrinks again.
    // The island must follow at each stage, and misuse must be reported without changing anything.
    TEST_F(WorldConstraints, AttachAndDetachMoveOrMergeIslands)
    {
        Pile pile;
        zvpRigidBody* a = pile.addBox(-5.0f, 5.0f, 0.0f);
        zvpRigidBody* b = pile.addBox(5.0f, 5.0f, 0.0f);
        ListAction* action = new ListAction;
        action->m_entities = {pile.m_ground};
        ASSERT_EQ(action, pile.m_world->addAction(action));
        EXPECT_EQ(pile.m_world->m_fixedIsland, action->getSimulationIsland());

        zvTest::MessageCapture capture;
        // The action answers getEntities from this list, so the body goes in before the world is
        // told.
        action->m_entities.push_back(a);
        pile.m_world->attachActionToEntity(action, a);
        EXPECT_EQ(a->getSimulationIsland(), action->getSimulationIsland()) << "moved out of the fixed island";
        action->m_entities.push_back(b);
        pile.m_world->attachActionToEntity(action, b);
        EXPECT_EQ(a->getSimulationIsland(), b->getSimulationIsland()) << "merged";
        // Attaching the same body again is reported and is the first of the three asserts counted
        // at the end.
        pile.m_world->attachActionToEntity(action, b);
        EXPECT_EQ(1, capture.countId(0xAD000222));

        pile.m_world->detachActionFromEntity(action, a);
        // The list holds ground, a, b at this point, so index 1 is a.
        action->m_entities.erase(action->m_entities.begin() + 1);
        EXPECT_EQ(0, a->getActions().getSize());
        // Detaching does not split the island on the spot. It marks it for a later check, since
        // the action may have been the one thing that kept the two boxes together.
        EXPECT_EQ(1, int(a->getSimulationIsland()->m_needsSplitCheck));
        EXPECT_EQ(b->getSimulationIsland(), action->getSimulationIsland());
        pile.m_world->detachActionFromEntity(action, a);
        EXPECT_EQ(1, capture.countId(0x3EF53A57));

        ListAction* outside = new ListAction;
        pile.m_world->attachActionToEntity(outside, a);
        EXPECT_EQ(1, capture.countId(0xAD000230));
        // Exactly three: the repeated attach, the repeated detach, and the attach of an action
        // that is in no world. A higher count would mean that a valid call had asserted too.
        EXPECT_EQ(3, capture.count("] Assert:")) << capture.text();
        pile.m_world->removeAction(action);
        action->removeReference();
        outside->removeReference();
    }

    // An action added between two islands' bodies, and an action attached to a body of another island, with
    // each heap request refused in turn: the join happens with both bodies in the action's island, or the
    // action is not added (not attached) and no island or other entity lists it; the world validates.
    TEST_F(WorldConstraints, AnActionWhoseMergeIsRefusedIsNotAddedOrAttached)
    {
        zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
        for (const bool attach : {false, true})
        {
            int refused = 0;
            // The pass at -1 shows the plain success path. The request count cannot be -1 or less,
            // so that pass does not end the loop and refusing starts at 0.
            for (int refuse = -1;; ++refuse) // -1: none refused
            {
                SCOPED_TRACE(testing::Message() << (attach ? "attach" : "add") << ", request " << refuse);
                Pile pile;
                pile.m_world->m_wantDeactivation = false;
                zvpRigidBody* a = pile.addBox(-5.0f, 5.0f, 0.0f);
                zvpRigidBody* b = pile.addBox(5.0f, 5.0f, 0.0f);
                ASSERT_NE(a->getSimulationIsland(), b->getSimulationIsland());
                ListAction* list = new ListAction;
                TieAction* tie = new TieAction(a, b);
                zvpAction* action = tie;
                if (attach)
                {
                    action = list;
                    // For the attach case the action enters the world with the first box alone,
                    // under the normal heap. The second box is listed beforehand, so the attach is
                    // the one call that meets refusals.
                    list->m_entities = {a};
                    ASSERT_EQ(list, pile.m_world->addAction(list));
                    list->m_entities.push_back(b);
                }
                zvTest::RefuseOneAllocator refusing(heap);
                refusing.m_refuse = refuse;
                bool joined;
                {
                    zvTest::MessageCapture capture;
                    zvTest::ScopedHeap scope(refusing);
                    if (attach)
                        pile.m_world->attachActionToEntity(list, b);
                    else
                        pile.m_world->addAction(tie);
                    // The second box's action list decides for both cases, as it starts out empty
                    // and gains an entry only if the add or the attach goes through.
                    joined = b->getActions().getSize() == 1;
                }
                if (joined)
                {
                    EXPECT_EQ(a->getSimulationIsland(), b->getSimulationIsland());
                    const auto& actions = a->getSimulationIsland()->m_actions;
                    // A merge moves actions from one island to the other, so the action must be
                    // listed once: neither lost nor entered twice.
                    EXPECT_EQ(1, std::count(actions.begin(), actions.end(), action));
                    EXPECT_EQ(pile.m_world, action->getWorld());
                }
                else
                {
                    refused++; // the islands may have merged all the same
                    // A refused attach leaves the action where it was, with the first box; a
                    // refused add leaves it with neither.
                    EXPECT_EQ(attach ? 1 : 0, a->getActions().getSize());
                    if (attach)
                        list->m_entities.pop_back();
                    else
                    {
                        EXPECT_EQ(ZV_NULL, tie->getWorld());
                        EXPECT_EQ(ZV_NULL, tie->getSimulationIsland());
                    }
                }
                {
                    zvTest::MessageCapture capture;
                    zvpWorldOperationUtil::validateWorld(pile.m_world);
                    EXPECT_TRUE(capture.lines().empty()) << capture.text();
                }
                // After a refused attach the action is still in the world through its first box,
                // so the world is asked rather than the joined flag.
                if (action->getWorld() != ZV_NULL)
                    pile.m_world->removeAction(action);
                // Both actions are made on each pass though one is used, so both references are
                // dropped.
                list->removeReference();
                tie->removeReference();
                if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
                    break;
            }
            EXPECT_GT(refused, 0);
        }
    }

    // An action over the bodies of three islands (chains of 3, 2 and 4 linked boxes) queues two merges while
    // the world is locked, and the second runs on the island the first made. With each heap request refused in
    // turn, the action is added with its three bodies in its island, or is not added and no island lists it.
    TEST_F(WorldConstraints, AnActionOverThreeIslandsIsAddedOnlyWithAllThreeMerged)
    {
        zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
        int refused = 0;
        for (int refuse = -1;; ++refuse) // -1: none refused
        {
            SCOPED_TRACE(testing::Message() << "request " << refuse);
            Pile pile;
            pile.m_world->m_wantDeactivation = false;
            std::vector<zvpRigidBody*> heads;
            float z = 0.0f;
            // Chains of unequal length give islands of unequal size, so the merges do not join
            // equals.
            for (const int length : {3, 2, 4})
            {
                zvpRigidBody* before = ZV_NULL;
                for (int i = 0; i < length; ++i)
                {
                    zvpRigidBody* body = pile.addBox(3.0f * float(i), 5.0f, z);
                    if (before != ZV_NULL)
                    {
                        // Boxes stand 3 apart with pivots 1.5 to either side, so each link meets
                        // halfway and starts without stretch.
                        zvpConstraintInstance* link = ballSocket(before, body, zvVector4f(1.5f, 0.0f, 0.0f),
                                                                 zvVector4f(-1.5f, 0.0f, 0.0f));
                        ASSERT_EQ(link, pile.m_world->addConstraint(link));
                        // The world holds the link from here on, so the test needs no pointer to
                        // it later.
                        link->removeReference();
                    }
                    else
                        heads.push_back(body);
                    before = body;
                }
                // The rows lie at z = 0, 10 and 20, far enough apart to keep contacts from joining
                // the chains early, as the checks below confirm.
                z += 10.0f;
            }
            ASSERT_NE(heads[0]->getSimulationIsland(), heads[1]->getSimulationIsland());
            ASSERT_NE(heads[0]->getSimulationIsland(), heads[2]->getSimulationIsland());
            ASSERT_NE(heads[1]->getSimulationIsland(), heads[2]->getSimulationIsland());
            ListAction* action = new ListAction;
            // One box from each chain is enough: the others belong to the same island and come
            // along in the merge.
            action->m_entities = {heads[0], heads[1], heads[2]};
            zvTest::RefuseOneAllocator refusing(heap);
            refusing.m_refuse = refuse;
            zvpAction* added;
            {
                zvTest::MessageCapture capture;
                zvTest::ScopedHeap scope(refusing);
                added = pile.m_world->addAction(action);
            }
            if (added != ZV_NULL)
            {
                for (zvpRigidBody* head : heads)
                {
                    EXPECT_EQ(action->getSimulationIsland(), head->getSimulationIsland());
                }
                const auto& actions = action->getSimulationIsland()->m_actions;
                EXPECT_EQ(1, std::count(actions.begin(), actions.end(), action));
            }
            else
            {
                refused++;
                // Says nothing about whether the islands are still apart, since one merge may have
                // gone through before the refusal. What counts is that none of the three boxes
                // lists the action.
                for (zvpRigidBody* head : heads)
                {
                    EXPECT_EQ(0, head->getActions().getSize());
                }
                EXPECT_EQ(ZV_NULL, action->getSimulationIsland());
            }
            {
                zvTest::MessageCapture capture;
                zvpWorldOperationUtil::validateWorld(pile.m_world);
                EXPECT_TRUE(capture.lines().empty()) << capture.text();
            }
            if (action->getWorld() != ZV_NULL)
                pile.m_world->removeAction(action);
            action->removeReference();
            if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
                break;
        }
        EXPECT_GT(refused, 0);
    }

    // An entity added from inside a step cannot enter the world at once. The request is held back
    // and carried out before the step returns.
    TEST_F(WorldConstraints, ActionRunsEveryStepAndItsAdditionsLandByTheEndOfTheStep)
    {
        zvTest::MessageCapture capture;
        Pile pile;
        zvpRigidBody* hovering = pile.addBox(0.0f, 5.0f, 0.0f);
        zvpRigidBody* late = pile.addBox(5.0f, 5.0f, 0.0f);
        // Added and taken out again to get a box that the pile made but that is in no world, ready
        // for the action to add.
        pile.m_world->removeEntity(late);
        HoverAction* action = new HoverAction(hovering, late);
        ASSERT_EQ(action, pile.m_world->addAction(action));
        ASSERT_EQ(ZV_STEP_RESULT_SUCCESS, pile.step());
        EXPECT_EQ(ZV_NULL, action->m_addResult) << "queued during the step";
        EXPECT_EQ(pile.m_world, late->getWorld()) << "and in the world when the step returns";
        // Short of the hovering body's deactivation, which stops the calls.
        for (int i = 1; i < 30; i++)
            ASSERT_EQ(ZV_STEP_RESULT_SUCCESS, pile.step());
        // One step above and 29 in the loop make 30, one call per step.
        EXPECT_EQ(30, action->m_calls);
        EXPECT_NEAR(5.0f, hovering->getPosition().getComponent<1>(), 5e-3f) << "its weight is carried";
        // The late box gets no lift and falls from 5, which shows that it is simulated and not
        // merely listed.
        EXPECT_LT(late->getPosition().getComponent<1>(), 4.5f) << "while the other falls";
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
        action->removeReference();
    }
    // Damages one stored value at a time and expects the validation to report the id that belongs
    // to it. The values are the island's constraint totals and the link between a constraint
    // record and its slot in the slave's list.
    TEST_F(WorldConstraints, IslandCheckFindsWrongConstraintTotalsAndSlaveSlots)
    {
        Pile pile;
        zvpRigidBody* a = pile.addBox(0.0f, 5.0f, 0.0f);
        zvpRigidBody* b = pile.addBox(1.5f, 5.0f, 0.0f);
        zvpConstraintInstance* joint = ballSocket(a, b, zvVector4f(0.75f, 0.0f, 0.0f), zvVector4f(-0.75f, 0.0f, 0.0f));
        ASSERT_EQ(joint, pile.m_world->addConstraint(joint));
        for (int i = 0; i < 3; i++)
            ASSERT_EQ(ZV_STEP_RESULT_SUCCESS, pile.step());
        zvpSimulationIsland* island = a->getSimulationIsland();
        zvConstraintInternal* record = joint->m_internal;
        zvArray<zvpConstraintInstance*>& slots = record->getSlaveEntity()->m_constraintsSlave;
        {
            // The world must validate without a message first, otherwise a report further down
            // could not be put down to the damage.
            zvTest::MessageCapture capture;
            zvpWorldOperationUtil::validateWorld(pile.m_world);
            EXPECT_TRUE(capture.lines().empty()) << capture.text();
        }

        struct Case
        {
            const char* what;
            std::function<void(bool)> corrupt; // true breaks, false restores
            zvUint32 id;
        };
        // Copies taken before the first change. The lambdas work from them and not from the
        // current value, so restoring gives the exact original however often a case runs.
        const zvpConstraintInfo kept = island->m_constraintInfo;
        const zvUint16 slaveIndex = record->m_slaveIndex;
        const Case cases[] = {
            {"max schema below the record",
             [&](bool on) { island->m_constraintInfo.m_maxSizeOfSchema = on ? 0 : kept.m_maxSizeOfSchema; },
             0x471403EC},
            {"schema bytes",
             [&](bool on) { island->m_constraintInfo.m_sizeOfSchemas = kept.m_sizeOfSchemas + (on ? 16 : 0); },
             0x6135EDAE},
            {"solver results",
             [&](bool on) { island->m_constraintInfo.m_numSolverResults = kept.m_numSolverResults - (on ? 1 : 0); },
             0x4A8CB6CF},
            {"element temps",
             [&](bool on) { island->m_constraintInfo.m_numSolverElemTemps = kept.m_numSolverElemTemps + (on ? 1 : 0); },
             0x4A8CB6D0},
            {"slave index past the list",
             [&](bool on) { record->m_slaveIndex = on ? zvUint16(slots.getSize()) : slaveIndex; }, 0x5052CC14},
            {"slave slot holds another", [&](bool on) { slots[slaveIndex] = on ? ZV_NULL : joint; }, 0x22BB9606},
        };
        // The value is put back right after validation, before the result is checked, so neither
        // the next case nor the world's teardown meets damaged data. Other ids may be reported as
        // well; the expected one must come exactly once.
        for (const Case& k : cases)
        {
            k.corrupt(true);
            zvTest::MessageCapture capture;
            zvpWorldOperationUtil::validateWorld(pile.m_world);
            k.corrupt(false);
            EXPECT_EQ(1, capture.countId(k.id)) << k.what << ": " << capture.text();
        }
        joint->removeReference();
    }
} // namespace
