/*
 * Drives the continuous simulation's time-of-impact handling one piece at a time, with hand-made
 * events in place of real collisions. A scene builds a small world, hangs a simulation of its own
 * on it and pushes tagged events into the queue. A recording contact manager then notes the tags
 * it is offered, asked to confirm or asked to remove, and the tests compare those lists with the
 * events still queued. A second scene adds agents that find no impacts, so the collide passes can
 * run over linked bodies. The world is kept marked for writing between calls, and the mark is
 * lifted around calls that step, handle events or take the critical lock.
 */
#include <Rigidsim/Dynamics/World/Simulation/Continuous/zvpContinuousSimulation.h>
#include <Rigidsim/Dynamics/World/Simulation/Continuous/ToiResourceMgr/zvpToiResourceMgr.h>

#include <Common/Base/Config/zvOptionalComponent.h>
#include <Common/Base/Math/SweptTransform/zvSweptTransformfUtil.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Collide/Agent/Util/Null/zvpNullAgent.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnTrack.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Physics/ConstraintSolver/Constraint/zvpConstraintQuery.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverInfoSetup.h>
#include <Rigidsim/Dynamics/Collide/zvpDynamicsContactMgr.h>
#include <Rigidsim/Dynamics/Constraint/Setup/zvpConstraintSolverResources.h>
#include <Rigidsim/Dynamics/Constraint/Setup/zvpConstraintSolverSetup.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>
#include <Rigidsim/Dynamics/World/zvpStepTestWorld.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/Util/zvMemoryExceptionTestingUtil.h>
#include <Common/Base/Thread/MultiThreadCheck/zvMultiThreadCheck.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>
#include <Support/zvpIslandTestWorld.h>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace
{
    /// Records the time-of-impact calls the simulation makes; answers the confirmation as told.
    class RecordingMgr : public zvpDynamicsContactMgr
    {
    public:
        explicit RecordingMgr(zvpWorld* world) : zvpDynamicsContactMgr(TYPE_SIMPLE_CONSTRAINT_CONTACT_MGR, world) {}
        zvUint16 addContactPoint(const zvpCdBody&, const zvpCdBody&, const zvpProcessCollisionInput&,
                                 zvpProcessCollisionOutput&, const zvpGskCache*, zvContactPoint&) override
        {
            return 0;
        }
        void reserveContactPoints(zvResult& r, int) override { r = ZV_SUCCESS; }
        void removeContactPoint(zvUint16, zvpConstraintOwner*) override {}
        void processContact(const zvpCollidable&, const zvpCollidable&, const zvpProcessCollisionInput&,
                            zvpProcessCollisionData&) override
        {
        }
        int addToi(const zvpCdBody&, const zvpCdBody&, const zvpProcessCollisionInput&, zvpProcessCollisionOutput&,
                   zvReal, zvContactPoint&, const zvpGskCache&, zvReal&, zvpContactPointProperties&) override
        {
            return 0;
        }
        void removeToi(zvpConstraintOwner*, zvpContactPointProperties& p) override
        {
            // The tag is kept rather than the event, so a test sees both which events were removed
            // and in what order.
            m_removed.push_back(p.m_userData);
        }
        Type getType() const override { return TYPE_SIMPLE_CONSTRAINT_CONTACT_MGR; }
        zvBool fireCallbacksForEarliestToi(zvpToiEvent& event, zvReal&) override
        {
            // The offer is noted before the answer, so declined events show up here although they
            // never reach the confirmation.
            m_offered.push_back(event.m_contactPointProperties.m_userData);
            return m_accept;
        }
        void confirmToi(zvpToiEvent& event, zvReal, zvArray<zvpEntity*>& activate) override
        {
            m_confirmed.push_back(event.m_contactPointProperties.m_userData);
            // Off by default, in which case a confirmed impact activates nobody. When on, fixed
            // entities are left out: for a body against a wall only the body is appended.
            if (m_activate)
                for (zvpEntity* e : event.m_entities)
                    if (!e->isFixed())
                        activate.pushBack(e);
        }

        // Tags in call order, one list for each kind of call. Tests clear a list by hand between
        // two parts of a scenario, or the earlier tags would still be in the comparison.
        std::vector<zvUint32> m_offered, m_confirmed, m_removed;
        bool m_accept = true;
        bool m_activate = false;
    };

    // A world with a simulation of its own whose queue the tests fill directly. The member order
    // matters: the manager's constructor takes the world, so the world member must be declared,
    // and thus built, before it.
    class Scene
    {
    public:
        explicit Scene(int queueSize = 8) : m_mgr(m_w.world())
        {
            zvpWorld* w = world();
            // The queue size has to be in the world before the simulation is constructed, because
            // the constructor takes the queue's capacity from there.
            w->m_sizeOfToiEventQueue = queueSize;
            w->m_simulationType = zvpWorldCinfo::SIMULATION_TYPE_CONTINUOUS;
            w->m_collisionInput = &m_input;
            m_sim = new zvpContinuousSimulation(w);
            // With the synchronisation instant at 1, event times between 0 and 1 lie inside the
            // step that the bodies' swept transforms cover.
            m_sim->m_currentPsiTime = 1.0f;
        }
        ~Scene()
        {
            // Leftover events are dropped without telling the manager, so tearing down a scene
            // adds nothing to the removed list.
            m_sim->m_toiEvents.clear();
            m_sim->removeReference();
            // The collision input is a member of this scene and is destroyed before the world
            // member, so the world must let go of the pointer first.
            world()->m_collisionInput = ZV_NULL;
        }
        // A copy would hold the same simulation pointer and release its reference a second time.
        Scene(const Scene&) = delete;
        Scene& operator=(const Scene&) = delete;

        zvpWorld* world() const { return m_w.world(); }
        zvpRigidBody* body(int motionType = zvpMotion::MOTION_DYNAMIC)
        {
            zvpRigidBody* b = m_w.add(motionType);
            // A swept transform over the whole step, so impacts can be placed inside it.
            zvSweptTransformfUtil::setTimeInformation(0.0f, 1.0f, *b->getMotion()->getMotionState());
            return b;
        }
        /// An event tagged with id (kept in the properties' user data).
        void queue(zvReal time, zvpEntity* a, zvpEntity* b, zvUint32 id, bool simple = false)
        {
            // Value initialisation zeroes whatever is not set below, so an event carries no
            // leftover contact data.
            zvpToiEvent e{};
            e.m_time = time;
            e.m_entities[0] = a;
            e.m_entities[1] = b;
            e.m_contactMgr = &m_mgr;
            e.m_useSimpleHandling = simple;
            e.m_contactPointProperties.m_userData = id;
            m_sim->m_toiEvents.pushBack(e);
        }
        // Tags in the order the array stores them, which is the order of insertion as long as
        // nothing was removed, not the order of time.
        std::vector<zvUint32> queued() const
        {
            std::vector<zvUint32> ids;
            for (const zvpToiEvent& e : m_sim->m_toiEvents)
                ids.push_back(e.m_contactPointProperties.m_userData);
            return ids;
        }
        /// The local solve of one event over a scratch buffer, from the event to the synchronisation instant.
        zvResult solve(const zvpToiResources& limits, zvpToiEvent& event, zvArray<zvpEntity*>& active, zvUint8* states)
        {
            // The solve covers only the rest of the step. An event at 0.5 with the instant at 1
            // gives a step of 0.5 and an inverse of 2. The event must lie before the instant, or
            // the inverse divides by zero.
            zvStepInfo step;
            step.m_startTime = event.m_time;
            step.m_endTime = m_sim->m_currentPsiTime;
            step.m_deltaTime = step.m_endTime - step.m_startTime;
            step.m_invDeltaTime = 1.0f / step.m_deltaTime;
            zvpSolverInfo info;
            zvpSolverInfoSetup::init(zvpSolverConfig(), info);
            // Source and target are the same object, so the default settings are replaced by their
            // version for the shortened step.
            zvpSolverInfoSetup::makeToiCopy(info, step.m_deltaTime, info);
            zvpConstraintQueryIn in;
            zvpSolverInfoSetup::setQueryIn(info, step.m_deltaTime, step.m_invDeltaTime, ZV_NULL, in);
            // Static storage keeps 16 KB off the stack, but successive calls share it: nothing in
            // the resources may be used after the next call has begun.
            alignas(16) static char buffer[16384];
            const zvUint8 map[] = {0, 0, 0, 0, 1, 2};
            const zvReal ratios[] = {0.3f, 0.3f, 0.3f};
            zvpConstraintSolverResources resources;
            zvpConstraintSolverSetup::subSolverBuffers(&step, &info, &in, buffer, int(sizeof(buffer)), map, ratios,
                                                       resources);
            return m_sim->solveToiLocally(limits, resources, event, world(), active, states, 0.0f);
        }
        // The events are handled with the write mark lifted. The result is held in a local so that
        // the mark is back before the caller touches the world again.
        zvpStepResult handle(zvReal limit)
        {
            world()->unmarkForWrite();
            const zvpStepResult r = m_sim->handleToiEvents(limit);
            world()->markForWrite();
            return r;
        }

        zvTest::IslandWorld m_w;
        zvpProcessCollisionInput m_input{};
        RecordingMgr m_mgr;
        zvpContinuousSimulation* m_sim;
    };
} // namespace

TEST(zvpContinuousSimulation, QueueCapacityIsNeverGrown)
{
    // Both capacities meet the new event with a full queue: 0 has no room from the start, and 1
    // has its only slot taken below.
    for (int capacity : {0, 1})
    {
        Scene s(capacity);
        EXPECT_EQ(s.m_sim->m_toiEvents.getCapacity(), capacity);
        zvpRigidBody* a = s.body();
        zvpRigidBody* b = s.body();
        if (capacity == 1)
            s.queue(0.5f, a, b, 1);
        zvpAgentNnEntry entry{};
        zvpProcessCollisionOutput output;
        zvTest::MessageCapture capture;
        // The event finds no room, so it is reported and dropped. Size and capacity staying as
        // they were shows that the array was not reallocated to fit it.
        s.m_sim->addToiEvent(output, entry);
        EXPECT_TRUE(capture.hasId(0xF0323454));
        EXPECT_EQ(s.m_sim->m_toiEvents.getSize(), capacity);
        EXPECT_EQ(s.m_sim->m_toiEvents.getCapacity(), capacity);
    }
}

TEST(zvpContinuousSimulation, EventsAreHandledInTimeOrderWithUidTies)
{
    Scene s;
    zvpRigidBody* a = s.body();
    zvpRigidBody* b = s.body();
    zvpRigidBody* c = s.body();
    // The expected order of ties rests on uids rising in order of creation, so that is checked
    // before it is relied on.
    ASSERT_LT(a->getUid(), b->getUid());
    ASSERT_LT(b->getUid(), c->getUid());
    // Three events share the time 0.5 and are queued in the reverse of their expected order. By
    // uids (a, b) comes before (a, c), and that before (b, c), which gives tags 3, 2, 1.
    s.queue(0.5f, b, c, 1);
    s.queue(0.5f, a, c, 2); // lower first uid
    s.queue(0.5f, a, b, 3); // same first uid, lower second uid
    // Queued fourth but earliest in time, so it must be offered first. That rules out handling in
    // order of insertion.
    s.queue(0.25f, c, b, 4);
    s.queue(0.75f, a, b, 5); // exactly at the limit: stays
    // Declining every offer leaves the bodies unmoved, so the offers depend on the queue's order
    // alone and the impact count stays 0.
    s.m_mgr.m_accept = false;
    EXPECT_EQ(s.handle(0.75f), ZV_STEP_RESULT_SUCCESS);
    EXPECT_EQ(s.m_mgr.m_offered, (std::vector<zvUint32>{4, 3, 2, 1}));
    // Declined events go without removeToi.
    EXPECT_TRUE(s.m_mgr.m_removed.empty());
    EXPECT_EQ(s.queued(), (std::vector<zvUint32>{5}));
    EXPECT_EQ(s.m_sim->m_toiCount, 0);
}

TEST(zvpContinuousSimulation, SimpleToiFreezesTheDebrisBody)
{
    Scene s;
    zvpRigidBody* debris = s.body();
    zvpRigidBody* other = s.body();
    zvpRigidBody* third = s.body();
    // The simple handling looks for a body of this quality. The last part of the test shows what
    // happens when neither body has it.
    debris->getCollidableRw()->getBroadPhaseHandle()->m_objectQualityType =
        zvpContinuousSimulation::ZV_COLLIDABLE_QUALITY_DEBRIS_SIMPLE_TOI;
    debris->getMotion()->getMotionState()->getSweptTransform().m_centerOfMass1.set(4, 0, 0, 1);
    // Event 1 freezes the debris at 0.5. Event 2 lies before the limit of 0.65 and would be
    // handled next, but it names the debris and must go. Event 3 does not name it and lies past
    // the limit, so it stays.
    s.queue(0.5f, debris, other, 1, true);
    s.queue(0.6f, third, debris, 2);
    s.queue(0.7f, other, third, 3);
    EXPECT_EQ(s.handle(0.65f), ZV_STEP_RESULT_SUCCESS);
    EXPECT_EQ(s.m_sim->m_toiCount, 1);
    EXPECT_EQ(s.m_mgr.m_confirmed, (std::vector<zvUint32>{1}));
    // The debris body's other event went through removeToi, then the handled one.
    EXPECT_EQ(s.m_mgr.m_removed, (std::vector<zvUint32>{2, 1}));
    EXPECT_EQ(s.queued(), (std::vector<zvUint32>{3}));
    const zvSweptTransformf& st = debris->getMotion()->getMotionState()->getSweptTransform();
    // An inverse step length of zero takes the motion out of the sweep: at whatever time it is
    // sampled, the body stays where the impact put it.
    EXPECT_EQ(st.getInvDeltaTime().getReal(), 0.0f);
    // The clock stands at the last handled impact and has not run on to the limit of 0.65.
    EXPECT_EQ(s.m_sim->getCurrentTime(), 0.5f);

    // Neither body of quality simple debris: reported, and only removeToi for the event.
    s.m_mgr.m_removed.clear();
    // Event 3 at 0.7 would fall under the new limit of 0.9 and be handled too, so it is cleared to
    // leave event 4 alone in the queue.
    s.m_sim->m_toiEvents.clear();
    s.queue(0.8f, other, third, 4, true);
    zvTest::MessageCapture capture;
    EXPECT_EQ(s.handle(0.9f), ZV_STEP_RESULT_SUCCESS);
    EXPECT_TRUE(capture.hasId(0xAD810212));
    // The event is used up even though it could not be handled; otherwise it would remain the
    // earliest one in the queue.
    EXPECT_EQ(s.m_mgr.m_removed, (std::vector<zvUint32>{4}));
}

TEST(zvpContinuousSimulation, FullToiWithoutResponseRestoresTheEndOfStep)
{
    Scene s;
    zvpRigidBody* a = s.body();
    zvpRigidBody* wall = s.body(zvpMotion::MOTION_FIXED);
    zvMotionState& ms = *a->getMotion()->getMotionState();
    // The body sweeps from x = 0 to x = 2 over the step, so at the impact time of 0.5 it is at x =
    // 1.
    ms.getSweptTransform().m_centerOfMass0.set(0, 0, 0, 0);
    ms.getSweptTransform().m_centerOfMass1.set(2, 0, 0, 1);
    s.queue(0.5f, a, wall, 1);
    EXPECT_EQ(s.handle(1.0f), ZV_STEP_RESULT_SUCCESS);
    EXPECT_EQ(s.m_mgr.m_confirmed, (std::vector<zvUint32>{1}));
    EXPECT_EQ(s.m_mgr.m_removed, (std::vector<zvUint32>{1}));
    // The position is 2, the end of the sweep, and not the 1 of the impact: with nobody activated,
    // the body goes back to where the step had put it.
    EXPECT_FLOAT_EQ(ms.getTransform().getTranslation().getComponent<0>(), 2.0f);

    // A response that activates the body with no growth cycle: it moves on from the impact with its own
    // velocity, and the island's other events naming it go.
    zvpRigidBody* b = s.body();
    // The deletion further down is given the island of a. Only with b in that island does event 3
    // surviving show that being active matters, not merely belonging to the island.
    zvpWorldOperationUtil::mergeIslandsOfEntities(s.world(), a, b);
    s.m_mgr.m_activate = true;
    s.m_mgr.m_removed.clear();
    // The first half moved the body and the clock, so sweep and current time are set back before
    // the scenario is played again.
    zvSweptTransformfUtil::setTimeInformation(0.0f, 1.0f, ms);
    ms.getSweptTransform().m_centerOfMass0.set(0, 0, 0, 0);
    ms.getSweptTransform().m_centerOfMass1.set(2, 0, 0, 1);
    // The velocity of 1 differs on purpose from the sweep's 2 per second, so the final position
    // tells which of the two carried the body on.
    a->getMotion()->setLinearVelocity(zvVector4f(1.0f, 0.0f, 0.0f, 0.0f));
    s.m_sim->m_currentTime = 0.0f;
    s.queue(0.5f, a, wall, 2);
    // Event 3 names b, which is not activated, and so has to stay. Event 4 names a in the second
    // place, so a deletion that looked only at the first entity would miss it.
    s.queue(0.9f, b, wall, 3);
    s.queue(0.8f, wall, a, 4);
    s.world()->unmarkForWrite();
    // The solve and the deletion run with critical operations locked. The lock is taken while the
    // write mark is off, and the mark is set again afterwards.
    s.world()->lockCriticalOperations();
    s.world()->markForWrite();
    // A copy is needed, because removing the entry makes a reference into the array point at
    // another event.
    zvpToiEvent event = s.m_sim->m_toiEvents[0];
    s.m_sim->m_toiEvents.removeAt(0);
    zvInplaceArray<zvpEntity*, 64> active;
    // The same array goes to the solve and then to the deletion, which learns from it which bodies
    // are active. It starts as zeros.
    zvUint8 states[8] = {};
    zvpToiResources limits = {};
    // A hundred of each is far more than two bodies and a wall can use, so no limit cuts this
    // solve short. The remaining fields stay zero.
    limits.m_maxNumActiveEntities = limits.m_maxNumConstraints = limits.m_maxNumEntities = 100;
    EXPECT_EQ(s.solve(limits, event, active, states), ZV_SUCCESS);
    s.m_sim->deleteToiEventsForActiveEntitiesInIsland(a->getSimulationIsland(), states, s.m_sim->m_toiEvents);
    s.world()->unmarkForWrite();
    s.world()->unlockAndAttemptToExecutePendingOperations();
    s.world()->markForWrite();
    EXPECT_EQ(active.getSize(), 1);
    EXPECT_EQ(s.m_mgr.m_removed, (std::vector<zvUint32>{4}));
    EXPECT_EQ(s.queued(), (std::vector<zvUint32>{3}));
    // From x = 1 at the impact, half a second at 1 m/s.
    EXPECT_FLOAT_EQ(ms.getSweptTransform().getBaseTime().getReal(), 0.5f);
    // The sweep now starts at 0.5 from x = 1 and ends at 1 + 0.5 * 1 = 1.5. Keeping the old sweep
    // would have given 2.
    EXPECT_NEAR(ms.getSweptTransform().m_centerOfMass1.getComponent<0>(), 1.5f, 1e-5f);
    s.m_sim->m_toiEvents.clear();
}

TEST(zvpContinuousSimulation, CollisionResponseActivatesOnlyBodiesThatCanMove)
{
    struct Case
    {
        int m_motionA, m_motionB;
        int m_numActivated;
        bool m_reported;
    };
    // A dynamic body against a fixed one, a keyframed one running into a dynamic one, and a pair
    // in which neither can respond. The second case has the moving body first, so the activated
    // one must be picked by its motion type and not by its place.
    const Case cases[] = {{zvpMotion::MOTION_DYNAMIC, zvpMotion::MOTION_FIXED, 1, false},
                          {zvpMotion::MOTION_KEYFRAMED, zvpMotion::MOTION_DYNAMIC, 1, false},
                          {zvpMotion::MOTION_FIXED, zvpMotion::MOTION_KEYFRAMED, 0, true}};
    for (const Case& c : cases)
    {
        // Both motion types in one number, so a failure names its pair.
        SCOPED_TRACE(c.m_motionA * 10 + c.m_motionB);
        Scene s;
        zvpRigidBody* a = s.body(c.m_motionA);
        zvpRigidBody* b = s.body(c.m_motionB);
        if (!a->isFixed())
            a->getMotion()->setLinearVelocity(zvVector4f(1.0f, 0.0f, 0.0f, 0.0f));
        zvpToiEvent event{};
        event.m_time = 0.5f;
        event.m_entities[0] = a;
        event.m_entities[1] = b;
        event.m_contactMgr = &s.m_mgr;
        event.m_contactPoint.setPosition(zvVector4f(0.0f, 0.0f, 0.0f, 0.0f));
        // The body a moves along +x and the normal points along -x, so the pair is approaching and
        // the response has something to do.
        event.m_contactPoint.setSeparatingNormal(zvVector4f(-1.0f, 0.0f, 0.0f, 0.0f));
        zvInplaceArray<zvpEntity*, 2> activated;
        zvTest::MessageCapture capture;
        zvpSimulation::toiCollisionResponse(s.world(), event, 0.0f, activated);
        EXPECT_EQ(activated.getSize(), c.m_numActivated);
        // The count alone could be right with the wrong body in the list, so each activated entity
        // is checked as well.
        for (zvpEntity* e : activated)
            EXPECT_FALSE(e->isFixedOrKeyframed());
        EXPECT_EQ(capture.hasId(0xAD000040), c.m_reported);
    }
}

TEST(zvpContinuousSimulation, BookkeepingOfTheQueue)
{
    Scene s;
    zvpRigidBody* a = s.body();
    zvpRigidBody* b = s.body();
    zvpRigidBody* c = s.body();
    // Restores the same three events each time: b is in 1 and 2 but not in 3, so removing the
    // events of b leaves just 3.
    auto fill = [&]
    {
        s.m_sim->m_toiEvents.clear();
        s.queue(0.25f, a, b, 1);
        s.queue(0.5f, b, c, 2);
        s.queue(0.75f, c, a, 3);
    };
    // One entity alone and in a list of one remove the same events.
    std::vector<zvUint32> single, list;
    for (std::vector<zvUint32>* out : {&single, &list})
    {
        fill();
        s.m_mgr.m_removed.clear();
        s.world()->unmarkForWrite();
        s.world()->lockCriticalOperations();
        s.world()->markForWrite();
        zvpEntity* e = b;
        // The single-entity way goes through the general reset with only the impact flag, the
        // other way through the list function directly. Both must remove the same events in the
        // same order.
        if (out == &single)
            s.m_sim->resetCollisionInformation(&e, 1, s.world(), zvpSimulation::RESET_TOI);
        else
        {
            // The array has two slots but a count of 1 is passed, so this is a list of one whose
            // second slot repeats b.
            zvpEntity* two[2] = {b, b};
            zvTest::MessageCapture capture;
            s.m_sim->removeToiEventsOfEntities(two, 1);
            EXPECT_FALSE(capture.hasId(0x0AD45DB3));
        }
        s.world()->unmarkForWrite();
        s.world()->unlockCriticalOperations();
        s.world()->markForWrite();
        *out = s.m_mgr.m_removed;
        EXPECT_EQ(s.queued(), (std::vector<zvUint32>{3}));
    }
    EXPECT_EQ(single, list);

    fill();
    s.m_sim->warpTime(2.0f);
    // Every time moves by the same 2: 0.25 becomes 2.25 and 0.75 becomes 2.75, so the events keep
    // their distances and their order.
    EXPECT_EQ(s.m_sim->m_toiEvents[0].m_time, 2.25f);
    EXPECT_EQ(s.m_sim->m_toiEvents[2].m_time, 2.75f);

    // After a failed step the next collide throws every event away through removeToi.
    s.m_mgr.m_removed.clear();
    // The failure is planted by hand, so the next collide believes the step before it ran out of
    // memory.
    s.m_sim->m_previousStepResult = ZV_STEP_RESULT_MEMORY_FAILURE_DURING_COLLIDE;
    s.world()->unmarkForWrite();
    s.m_sim->collideWithStepInfo(zvStepInfo(0.0f, 1.0f));
    s.world()->markForWrite();
    EXPECT_TRUE(s.m_sim->m_toiEvents.isEmpty());
    // The tags come back in reverse, since the queue is emptied from its end.
    EXPECT_EQ(s.m_mgr.m_removed, (std::vector<zvUint32>{3, 2, 1}));
}

TEST(zvpContinuousSimulation, ComponentFillsTheWorldSlots)
{
    // The slots are static and shared by all worlds in the process, so they are saved here and put
    // back at the end for the tests that follow.
    const zvpWorld::SimulationSlots saved = zvpWorld::s_simulationSlots;
    zvpContinuousSimulation_registerComponent().request();
    EXPECT_EQ(zvpWorld::s_simulationSlots.m_createContinuous, &zvpContinuousSimulation_createForWorld);
    EXPECT_NE(zvpWorld::s_simulationSlots.m_removeToiEventsOfEntities, nullptr);
    Scene s;
    zvpSimulation* sim = zvpContinuousSimulation_createForWorld(s.world());
    ASSERT_NE(sim, nullptr);
    EXPECT_EQ(static_cast<zvpContinuousSimulation*>(sim)->m_toiCount, 0);
    // The created simulation takes its capacity from the world, where the scene's default of 8 was
    // stored.
    EXPECT_EQ(static_cast<zvpContinuousSimulation*>(sim)->m_toiEvents.getCapacity(), 8);
    EXPECT_EQ(sim->m_lastProcessingStep, zvpSimulation::COLLIDE);
    // This simulation is separate from the one the scene holds and releases, so its reference has
    // to be given back here.
    sim->removeReference();
    zvpWorld::s_simulationSlots = saved;
}

namespace
{
    /// A scene whose agents do nothing: entries between two bodies, with a dispatcher for their qualities.
    class AgentScene : public Scene
    {
    public:
        // Null agents find no contacts and no impacts, so the passes do their bookkeeping over the
        // entries and nothing else.
        AgentScene() : m_dispatcher(new zvpCollisionDispatcher(zvpNullAgent::createNullAgent, ZV_NULL))
        {
            m_input.m_dispatcher = m_dispatcher;
            world()->m_collisionDispatcher = m_dispatcher;
            // Only this quality is made continuous by hand; the others stay as the dispatcher set
            // them up.
            m_dispatcher->getCollisionQualityInfo(zvpCollisionDispatcher::COLLISION_QUALITY_TOI)->m_continuous = 1;
        }
        ~AgentScene()
        {
            // The entries die with this class, before the base class lets go of the bodies, so the
            // bodies' lists must be emptied first. A collidable linked more than once is cleared
            // again, which changes nothing.
            for (zvpLinkedCollidable* c : m_linked)
                c->getCollisionEntries().clear();
            world()->m_collisionDispatcher = ZV_NULL;
            m_dispatcher->removeReference();
        }
        zvpAgentNnEntry* link(zvpEntity* a, zvpEntity* b, int quality)
        {
            // Each entry is allocated separately, so its address stays valid in the collidables'
            // lists when the vector grows.
            m_entries.emplace_back(new zvpAgentNnEntry{});
            zvpAgentNnEntry* entry = m_entries.back().get();
            entry->m_collisionQualityIndex = zvUint8(quality);
            entry->m_contactMgr = &m_mgr;
            entry->m_collidable[0] = a->getCollidableRw();
            entry->m_collidable[1] = b->getCollidableRw();
            // The one entry is listed on both sides, each time with the other body as partner, so
            // it can be reached from either.
            a->getCollidableRw()->getCollisionEntries().pushBack({entry, b->getCollidableRw()});
            b->getCollidableRw()->getCollisionEntries().pushBack({entry, a->getCollidableRw()});
            m_linked.push_back(a->getCollidableRw());
            m_linked.push_back(b->getCollidableRw());
            return entry;
        }
        // Runs the function with critical operations locked and the world marked for writing. The
        // mark is lifted around both the lock and the unlock.
        void locked(const std::function<void()>& f)
        {
            world()->unmarkForWrite();
            world()->lockCriticalOperations();
            world()->markForWrite();
            f();
            world()->unmarkForWrite();
            world()->unlockCriticalOperations();
            world()->markForWrite();
        }

        zvpCollisionDispatcher* m_dispatcher;
        std::vector<std::unique_ptr<zvpAgentNnEntry>> m_entries;
        std::vector<zvpLinkedCollidable*> m_linked;
    };
} // namespace

TEST(zvpContinuousSimulation, ManifoldOverrideTakesCharacterOrExpansionQuality)
{
    AgentScene s;
    zvpRigidBody* a = s.body();
    zvpRigidBody* b = s.body();
    const struct
    {
        int m_own;
        zvpContinuousSimulation::CollisionQualityOverride m_override;
        int m_used;
    } cases[] = {
        {6, zvpContinuousSimulation::DISABLE_TOI_AND_EXPAND_MANIFOLD, 6},
        {3, zvpContinuousSimulation::DISABLE_TOI_AND_EXPAND_MANIFOLD, 7},
        {3, zvpContinuousSimulation::DISABLE_TOI, 1},
        {3, zvpContinuousSimulation::COLLISION_QUALITY_OVERRIDE_NONE, 3},
    };
    for (const auto& c : cases)
    {
        // Every round links one more entry between the same bodies, but only the new one is handed
        // to the narrow phase.
        zvpAgentNnEntry* entry = s.link(a, b, c.m_own);
        s.m_sim->narrowPhaseToi(&entry, 1, s.m_input, a->getSimulationIsland(), c.m_override);
        // The input still points at the quality info of the last agent processed, so comparing
        // addresses shows which index was used.
        EXPECT_EQ(s.m_input.m_collisionQualityInfo, s.m_dispatcher->getCollisionQualityInfo(c.m_used)) << c.m_own;
    }
}

TEST(zvpContinuousSimulation, NonToiAgentsDeferTheirEntityToThePsi)
{
    AgentScene s;
    zvpRigidBody* a = s.body();
    zvpRigidBody* b = s.body();
    zvpRigidBody* c = s.body();
    zvpWorldOperationUtil::mergeIslandsOfEntities(s.world(), a, b);
    zvpWorldOperationUtil::mergeIslandsOfEntities(s.world(), a, c);
    // Two agents lead to a, so a pass that added it once per agent would insert it twice or take
    // two references.
    s.link(a, b, zvpCollisionDispatcher::COLLISION_QUALITY_PSI);
    s.link(a, c, zvpCollisionDispatcher::COLLISION_QUALITY_PSI);
    // Read after the merging and linking, so a later difference can only come from the set.
    const int before = a->getReferenceCount();
    zvpContinuousSimulation::EntitySet& psi = s.m_sim->m_entitiesNeedingPsiCollisionDetection;
    s.locked(
        [&]
        {
            zvpEntity* e = a;
            s.m_sim->collideIslandEntitiesContinuous(&e, 1, s.m_input, psi);
        });
    // The entity, not its partners, once and with one reference.
    EXPECT_EQ(psi.getSize(), 1);
    EXPECT_TRUE(psi.hasKey(a->getUid()));
    EXPECT_EQ(a->getReferenceCount(), before + 1);
    // At the synchronisation instant the set is worked off and its references go.
    s.world()->unmarkForWrite();
    // This call both empties the set and gives back the reference taken for a; clearing the set
    // alone would leave the count one too high.
    s.m_sim->recollideEntitiesAtPsi(s.m_input, psi);
    s.world()->markForWrite();
    EXPECT_EQ(psi.getSize(), 0);
    EXPECT_EQ(a->getReferenceCount(), before);
}

// Both passes over three bodies linked by agents without impacts, with each heap request refused in turn (the
// list of agents, the set of bodies to recollide, the mark of the agents listed and the work list): the step
// learns it is out of memory whenever a request was refused, and every reference the set took goes again.
TEST(zvpContinuousSimulation, APassRefusedAnyOfItsListsSetsTheOutOfMemoryState)
{
    AgentScene s;
    zvpRigidBody* bodies[3] = {s.body(), s.body(), s.body()};
    zvpWorldOperationUtil::mergeIslandsOfEntities(s.world(), bodies[0], bodies[1]);
    zvpWorldOperationUtil::mergeIslandsOfEntities(s.world(), bodies[0], bodies[2]);
    s.link(bodies[0], bodies[1], zvpCollisionDispatcher::COLLISION_QUALITY_PSI);
    s.link(bodies[0], bodies[2], zvpCollisionDispatcher::COLLISION_QUALITY_PSI);
    s.link(bodies[1], bodies[2], zvpCollisionDispatcher::COLLISION_QUALITY_PSI);
    int references[3];
    for (int i = 0; i < 3; i++)
        references[i] = bodies[i]->getReferenceCount();
    // The inner loop has no upper bound of its own: it refuses request 0, then 1, and so on, until
    // a pass makes too few requests for one to be refused.
    for (const bool recollideAtPsi : {true, false})
        for (int refuse = 0;; ++refuse)
        {
            SCOPED_TRACE(testing::Message() << (recollideAtPsi ? "recollide" : "impact collide") << ", request "
                                            << refuse);
            // The state outlasts a round, so it is cleared first, or a refusal in the last round
            // would pass for one in this round.
            zvSetOutOfMemoryState(0);
            zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
            refusing.m_refuse = refuse;
            // A set of its own each round, so the collide's first insert asks the heap.
            zvpContinuousSimulation::EntitySet psi;
            // The set is filled before the refusing heap is in place, so these requests are
            // neither counted nor refused.
            if (recollideAtPsi)
                for (zvpEntity* e : bodies)
                    zvpContinuousSimulation::addToPsiSet(psi, e);
            {
                zvTest::MessageCapture capture;
                // The refusing heap is in force only in this block. The checks and the cleanup
                // after it allocate normally.
                zvTest::ScopedHeap scope(refusing);
                if (recollideAtPsi)
                {
                    s.world()->unmarkForWrite();
                    s.m_sim->recollideEntitiesAtPsi(s.m_input, psi);
                    s.world()->markForWrite();
                }
                else
                {
                    zvpEntity* entities[3] = {bodies[0], bodies[1], bodies[2]};
                    s.locked([&] { s.m_sim->collideIslandEntitiesContinuous(entities, 3, s.m_input, psi); });
                }
            }
            // Requests count from zero: with refuse at 2, the third request is turned down, and
            // the count is then at least 3.
            const bool refused = refusing.m_count > refuse;
            EXPECT_EQ(refused, zvGetOutOfMemoryState() != 0);
            zvSetOutOfMemoryState(0);
            // Whatever the pass left in the set still holds a reference, so each is given back
            // before the counts are compared. A set that was worked off completely has nothing to
            // visit.
            for (zvpContinuousSimulation::EntitySet::Iterator it = psi.getIterator(); psi.isValid(it);
                 it = psi.getNext(it))
                psi.getValue(it)->removeReference();
            psi.clear();
            for (int i = 0; i < 3; i++)
                EXPECT_EQ(bodies[i]->getReferenceCount(), references[i]) << "body " << i;
            // Stops at the first failure, since a broken pass would otherwise repeat its errors
            // for each later request.
            if (::testing::Test::HasFailure() || !refused)
                break;
        }
}

namespace
{
    /// Each piece on a thread of its own, as the step's helpers run them.
    class ThreadPerPiece : public zvpBroadPhaseParallelFor
    {
    public:
        void run(Task task, void* context, int numPieces) override
        {
            std::vector<std::thread> threads;
            // The lambda copies its captures, so each thread keeps its own piece number while the
            // loop variable moves on.
            for (int p = 0; p < numPieces; p++)
                threads.emplace_back([=] { task(context, p); });
            // Joining before returning keeps the context valid for the tasks and means the work is
            // complete when the caller goes on.
            for (std::thread& t : threads)
                t.join();
        }
        int getNumThreads() const override { return 4; }
    };
} // namespace

TEST(zvpContinuousSimulation, TheBroadphaseReportsEachBodyItCannotReadOnceWhereverThePiecesLie)
{
    // An island large enough to be gathered in pieces on other threads, its bodies read-marked as in a step
    // (the world for itself only) but one, which another thread holds for writing or which nobody marked:
    // that body alone is reported, once, wherever it lies among the pieces.
    const bool ownsChecks = !zvMultiThreadCheck::isGlobalActive();
    if (ownsChecks)
        zvMultiThreadCheck::globalInit(&zvMemoryRouter::getInstance().heap());
    zvpWorldCinfo info;
    info.m_simulationType = zvpWorldCinfo::SIMULATION_TYPE_CONTINUOUS;
    {
        zvTest::Pile pile(info);
        constexpr int SIDE = 26;
        for (int z = 0; z < SIDE; z++)
            for (int x = 0; x < SIDE; x++)
                pile.addBox(float(x), 0.5f, float(z));
        // The step lets the touching boxes find each other and join into one island, whose size of
        // 26 * 26 = 676 is checked below.
        ASSERT_EQ(pile.step(), ZV_STEP_RESULT_SUCCESS);
        zvpWorld* world = pile.m_world;
        zvpSimulationIsland* island = pile.m_bodies[0]->getSimulationIsland();
        const int n = island->getNumEntities();
        ASSERT_EQ(n, SIDE * SIDE) << "the boxes side by side make one island";
        auto* sim = static_cast<zvpContinuousSimulation*>(world->m_simulation);
        ThreadPerPiece threads;
        // Only a multithreaded world checks itself by default.
        world->unmarkForWrite();
        // Switched while the world carries no mark of this thread; the marks are then set by hand
        // in each round.
        world->setMultithreadedAccessChecking(zvpWorld::MT_ACCESS_CHECKING_ENABLED);
        for (const bool foreign : {true, false})
        {
            // No planted body at all, then the first, number 255, the middle (338) and the last
            // (675), so that it falls at the ends as well as inside the range.
            for (const int planted : {-1, 0, 255, n / 2, n - 1})
            {
                SCOPED_TRACE(std::string(foreign ? "written by another thread" : "unmarked") + ", body " +
                             std::to_string(planted));
                zvpEntity* const* entities = island->m_entities.begin();
                // The mark covers the world object alone. A mark that included the bodies would
                // make the planted one readable and leave nothing to report.
                world->m_multiThreadCheck.markForRead(zvMultiThreadCheck::THIS_OBJECT_ONLY);
                world->lockCriticalOperations();
                for (int i = 0; i < n; i++)
                    if (i != planted)
                        entities[i]->m_multiThreadCheck.markForRead();
                std::promise<void> marked, release;
                std::thread holder;
                if (planted >= 0 && foreign)
                {
                    holder = std::thread(
                        [&]
                        {
                            // The new thread needs a memory router of its own before it uses the
                            // library.
                            zvTest::ScopedThreadRouter router("holder");
                            // A write mark belongs to the thread that sets it, so the same thread
                            // stays alive during the broadphase and lifts the mark itself.
                            entities[planted]->m_multiThreadCheck.markForWrite();
                            marked.set_value();
                            release.get_future().wait();
                            entities[planted]->m_multiThreadCheck.unmarkForWrite();
                        });
                    // Without this wait the broadphase could reach the body before it is marked,
                    // and the foreign case would turn into the unmarked one.
                    marked.get_future().wait();
                }
                zvTest::MessageCapture capture;
                {
                    // Installs the threads for this block only, so the rest of the test runs
                    // without them.
                    const zvpBroadPhaseParallelFor::Scope scope(&threads);
                    zvArray<zvpBroadPhaseHandlePair> newPairs, removedPairs;
                    sim->broadPhase(const_cast<zvpEntity**>(entities), n, world, newPairs, removedPairs);
                }
                if (holder.joinable())
                {
                    // The holder is let go only after the broadphase has finished, and joined
                    // before the references it captured go out of scope.
                    release.set_value();
                    holder.join();
                }
                if (planted < 0)
                    EXPECT_TRUE(capture.lines().empty()) << capture.text();
                else
                {
                    EXPECT_EQ(capture.countId(0xF02E32E1), 1) << capture.text();
                    // The second message belongs to the unmarked case alone; a body held by
                    // another thread gives only the first.
                    EXPECT_EQ(capture.countId(0xF043D534), foreign ? 0 : 1) << capture.text();
                }
                for (int i = 0; i < n; i++)
                    if (i != planted)
                        entities[i]->m_multiThreadCheck.unmarkForRead();
                world->unlockCriticalOperations();
                world->m_multiThreadCheck.unmarkForRead();
            }
        }
        world->setMultithreadedAccessChecking(zvpWorld::MT_ACCESS_CHECKING_DISABLED);
        // The world gets its write mark back before the pile goes at the end of this block. The
        // block ends ahead of the global shutdown of the checks, which the world still uses.
        world->markForWrite();
    }
    if (ownsChecks)
        zvMultiThreadCheck::globalQuit();
}
