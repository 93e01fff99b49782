/*
 * Tests a trigger volume, which turns collision callbacks on a trigger body into reports of bodies
 * entering and leaving. The callbacks put operations into a queue, and the callback after
 * simulation runs each body's operations through a state machine, reports the outcome and updates
 * the list of bodies inside. Most tests skip the simulation: RecordingVolume::feed makes the
 * callbacks by hand and TriggerScene::end closes the step. Others step a real world, feed from
 * several threads, or count the users of the collision callback utility that volumes share.
 */
#include <Rigidsim/Utilities/Collide/TriggerVolume/zvpTriggerVolume.h>

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>
#include <Rigidsim/Dynamics/Collide/Util/zvpCollisionCallbackUtil.h>
#include <Rigidsim/Internal/Collide/Gjk/Agent/zvpContactPointProperties.h>
#include <Support/zvTestSupport.h>

#include "../../../Dynamics/World/zvpQueryTestWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace
{
    typedef zvpTriggerVolume V;

    /// Records the reports; the test feeds the callbacks the world would.
    class RecordingVolume : public zvpTriggerVolume
    {
    public:
        using zvpTriggerVolume::zvpTriggerVolume;
        // The report is stored before the hook runs, so whatever the hook sets off is recorded
        // after it and the order of reports can be checked.
        void triggerEventCallback(zvpRigidBody* body, EventType type) override
        {
            m_reports.push_back({body, type});
            if (m_onReport)
                m_onReport(body, type);
        }
        // Builds the event a collision of the trigger with the other body would cause. The source
        // and the trigger's slot must change together: with fromB the trigger sits in slot 1 and
        // the source is B, otherwise slot 0 and A.
        void feed(zvpRigidBody* other, Operation op, bool fromB = false)
        {
            zvpContactPointEvent event;
            event.m_source = fromB ? zvpCollisionEvent::SOURCE_B : zvpCollisionEvent::SOURCE_A;
            event.m_bodies[fromB ? 1 : 0] = m_triggerBody;
            event.m_bodies[fromB ? 0 : 1] = other;
            switch (op)
            {
            case ADDED_OP:
                collisionAddedCallback(event);
                break;
            case REMOVED_OP:
                collisionRemovedCallback(event);
                break;
            case CONTACT_OP:
                // Both contact operations go through the same callback; the event type alone tells
                // a manifold point from a time of impact.
                event.m_type = zvpContactPointEvent::TYPE_MANIFOLD;
                contactPointCallback(event);
                break;
            case TOI_OP:
                event.m_type = zvpContactPointEvent::TYPE_TOI;
                contactPointCallback(event);
                break;
            }
        }
        std::vector<std::pair<zvpRigidBody*, EventType>> takeReports()
        {
            std::vector<std::pair<zvpRigidBody*, EventType>> r;
            // The swap also empties the record, so each call returns just the reports since the
            // one before.
            r.swap(m_reports);
            return r;
        }
        std::vector<std::pair<zvpRigidBody*, EventType>> m_reports;
        // Optional hook run during a report, used to change the volume while it is still working
        // through its queue.
        std::function<void(zvpRigidBody*, EventType)> m_onReport;
    };

    // A fixed trigger at the origin and four bodies at x = 10, 13, 16 and 19, well clear of it.
    // They do not overlap and the scene is not stepped, so the operations a test feeds are the
    // ones that reach the volume.
    struct TriggerScene
    {
        TriggerScene()
        {
            m_trigger = m_scene.add(zvVector4f(0, 0, 0), zvVector4f(1, 1, 1), zvpMotion::MOTION_FIXED);
            m_volume = new RecordingVolume(m_trigger);
            for (int i = 0; i < 4; ++i)
                m_bodies.push_back(m_scene.add(zvVector4f(10.0f + 3.0f * zvReal(i), 0, 0)));
        }
        // Taking the trigger out of the world first lets the volume detach while the world still
        // exists. A test that removes the trigger itself must therefore put it back before it
        // ends.
        ~TriggerScene()
        {
            m_scene.m_world->removeEntity(m_trigger);
            m_volume->removeReference();
        }
        // Plays the end of a step: the queued operations are worked off here, and not when they
        // are fed.
        void end() { m_volume->postSimulationCallback(m_scene.m_world); }
        bool inside(const zvpRigidBody* body) const
        {
            return std::find(m_volume->m_overlappingBodies.begin(), m_volume->m_overlappingBodies.end(), body) !=
                   m_volume->m_overlappingBodies.end();
        }
        zvTest::QueryWorld m_scene;
        zvpRigidBody* m_trigger;
        RecordingVolume* m_volume;
        std::vector<zvpRigidBody*> m_bodies;
    };
} // namespace

// Each row starts a new scene, optionally brings the body inside, feeds one step's operations and
// compares the report, the membership and the reference count.
TEST(zvpTriggerVolume, TheStateMachineAsATable)
{
    struct Case
    {
        const char* name;
        bool insideBefore;
        std::vector<V::Operation> ops;
        int report; // 0: none
        bool insideAfter;
    };
    // Within one step the net effect is what counts. Removed and added again cancels out for a
    // body inside, and added and removed without a contact point is no visit, while one contact in
    // between makes it entered and left.
    const Case cases[] = {
        {"touch and leave", false, {V::ADDED_OP, V::CONTACT_OP, V::REMOVED_OP}, V::ENTERED_AND_LEFT_EVENT, false},
        {"added and removed without points", false, {V::ADDED_OP, V::REMOVED_OP}, 0, false},
        {"inside, removed and added again", true, {V::REMOVED_OP, V::ADDED_OP}, 0, true},
        {"a time of impact from outside", false, {V::TOI_OP}, V::ENTERED_AND_LEFT_EVENT, false},
        {"enter", false, {V::ADDED_OP, V::CONTACT_OP}, V::ENTERED_EVENT, true},
        {"leave", true, {V::REMOVED_OP}, V::LEFT_EVENT, false},
        {"inside, points only", true, {V::CONTACT_OP, V::TOI_OP}, 0, true},
    };
    for (const Case& c : cases)
    {
        TriggerScene s;
        zvpRigidBody* body = s.m_bodies[1];
        const int refsBefore = body->getReferenceCount();
        // Brings the body inside through the normal route, in a step of its own, and throws away
        // the entered report so that it does not mix with the row's result.
        if (c.insideBefore)
        {
            s.m_volume->feed(body, V::ADDED_OP);
            s.m_volume->feed(body, V::CONTACT_OP);
            s.end();
            ASSERT_TRUE(s.inside(body)) << c.name;
            s.m_volume->takeReports();
        }
        // Contacts arrive with the trigger as body B and the other operations with it as body A,
        // so both layouts are exercised.
        for (V::Operation op : c.ops)
            s.m_volume->feed(body, op, op == V::CONTACT_OP);
        s.end();
        const auto reports = s.m_volume->takeReports();
        if (c.report)
        {
            ASSERT_EQ(reports.size(), 1u) << c.name;
            EXPECT_EQ(reports[0].first, body) << c.name;
            EXPECT_EQ(int(reports[0].second), c.report) << c.name;
        }
        else
            EXPECT_TRUE(reports.empty()) << c.name;
        EXPECT_EQ(s.inside(body), c.insideAfter) << c.name;
        // The volume holds one reference to each body inside and none to the others.
        EXPECT_EQ(body->getReferenceCount(), refsBefore + (c.insideAfter ? 1 : 0)) << c.name;
        // A finished step leaves nothing queued and restarts the sequence numbers at 0.
        EXPECT_TRUE(s.m_volume->m_eventQueue.isEmpty());
        EXPECT_EQ(s.m_volume->m_sequenceNumber, 0u);
    }
}

// A second added operation for a body already inside fits no transition. The volume logs an error,
// drops the body without a report and gives its reference back.
TEST(zvpTriggerVolume, AnImpossibleSequenceIsReportedAndSettlesTheBody)
{
    TriggerScene s;
    zvpRigidBody* body = s.m_bodies[0];
    const int refsBefore = body->getReferenceCount();
    s.m_volume->feed(body, V::ADDED_OP);
    s.m_volume->feed(body, V::CONTACT_OP);
    s.end();
    s.m_volume->takeReports();
    zvTest::MessageCapture capture;
    s.m_volume->feed(body, V::ADDED_OP);
    s.end();
    EXPECT_TRUE(capture.contains("State-machine error while processing trigger volume event queue."));
    EXPECT_TRUE(s.m_volume->takeReports().empty());
    EXPECT_FALSE(s.inside(body));
    EXPECT_EQ(body->getReferenceCount(), refsBefore);
    // No listener stays behind on the body.
    for (const zvpEntityListener* l : body->getExtendedListeners()->m_entityListeners)
        EXPECT_NE(l, static_cast<const zvpEntityListener*>(s.m_volume));
}

TEST(zvpTriggerVolume, SeededSequencesAgreeWithAModelOfTheTable)
{
    // Rows are states, columns the operations added, removed, contact and time of impact. State 1
    // is inside, 2 outside, 3 added without points, 4 entered, 5 entered and left, 6 left, and 0
    // an error that cannot be escaped within the step. Added, contact, removed from outside runs
    // 2, 3, 4, 5.
    static const int T[7][4] = {{0, 0, 0, 0}, {0, 6, 1, 1}, {3, 0, 0, 5}, {0, 2, 4, 4},
                                {0, 5, 4, 4}, {4, 0, 0, 5}, {1, 0, 0, 6}};
    TriggerScene s;
    // Makes fifty bodies with the scene's four, so that up to 39 operations a step hit some bodies
    // repeatedly and leave others out.
    for (int i = 0; i < 46; ++i)
        s.m_bodies.push_back(s.m_scene.add(zvVector4f(30.0f + 3.0f * zvReal(i), 0, 0)));
    // Baseline counts, compared at the end to show that 200 steps neither leak nor over-release a
    // reference.
    std::map<zvpRigidBody*, int> refs;
    for (zvpRigidBody* b : s.m_bodies)
        refs[b] = b->getReferenceCount();
    // The model's own record of who is inside, carried from step to step; a body not seen before
    // reads as outside.
    std::map<zvUint32, bool> inside;
    std::mt19937 random(108);
    // Impossible sequences log errors along the way, and those go into this capture.
    zvTest::MessageCapture capture;
    for (int step = 0; step < 200; ++step)
    {
        // Valid-looking sequences mostly; some are impossible on purpose.
        std::map<zvUint32, std::pair<zvpRigidBody*, std::vector<int>>> perBody;
        const int n = int(random() % 40);
        for (int k = 0; k < n; ++k)
        {
            zvpRigidBody* b = s.m_bodies[random() % s.m_bodies.size()];
            const int op = int(random() % 4);
            perBody[b->getUid()].first = b;
            perBody[b->getUid()].second.push_back(op);
            // The model ignores which side the trigger is on, so the random side must make no
            // difference.
            s.m_volume->feed(b, V::Operation(op), (random() & 1) != 0);
        }
        // The map is walked by ascending uid, so the volume is expected to report in uid order,
        // whatever order the bodies were fed in.
        std::vector<std::pair<zvpRigidBody*, V::EventType>> expected;
        for (auto& [uid, entry] : perBody)
        {
            int state = inside[uid] ? 1 : 2;
            for (int op : entry.second)
                state = T[state][op];
            const bool was = inside[uid];
            // State 3 counts as inside too: a body that was added and not removed has entered even
            // without a contact point. An error leaves the body outside and gives no report.
            inside[uid] = state == 1 || state == 3 || state == 4;
            if (state == 3 || state == 4)
                expected.push_back({entry.first, V::ENTERED_EVENT});
            else if (state == 5)
                expected.push_back({entry.first, V::ENTERED_AND_LEFT_EVENT});
            else if (state == 6)
                expected.push_back({entry.first, V::LEFT_EVENT});
            (void)was;
        }
        s.end();
        ASSERT_EQ(s.m_volume->takeReports(), expected) << step;
        const auto& list = s.m_volume->m_overlappingBodies;
        // Strictly ascending uids prove both the sorting and that no body is listed twice.
        for (int i = 1; i < list.getSize(); ++i)
            ASSERT_LT(list[i - 1]->getUid(), list[i]->getUid());
        int count = 0;
        for (auto& [uid, in] : inside)
            count += in;
        ASSERT_EQ(list.getSize(), count);
    }
    // Everyone leaves: the references are back where they started.
    std::vector<zvpRigidBody*> leaving(s.m_volume->m_overlappingBodies.begin(), s.m_volume->m_overlappingBodies.end());
    // Works from a copy of the list, because ending the step takes these bodies out of the
    // original.
    for (zvpRigidBody* b : leaving)
        s.m_volume->feed(b, V::REMOVED_OP);
    s.end();
    EXPECT_EQ(s.m_volume->m_overlappingBodies.getSize(), 0);
    for (zvpRigidBody* b : s.m_bodies)
        EXPECT_EQ(b->getReferenceCount(), refs[b]);
}

// A trigger must notice contacts without pushing back, so the callback disables the point it is
// given. The test also checks the properties the volume puts on its body and the refusal of an
// event that is not about it.
TEST(zvpTriggerVolume, ContactPointsAreDisabledAndPropertiesMarkTheBody)
{
    TriggerScene s;
    zvpContactPointProperties properties = {};
    zvpContactPointEvent event;
    event.m_source = zvpCollisionEvent::SOURCE_A;
    event.m_bodies[0] = s.m_trigger;
    event.m_bodies[1] = s.m_bodies[0];
    event.m_contactPointProperties = &properties;
    s.m_volume->contactPointCallback(event);
    EXPECT_EQ(properties.m_flags & zvpContactPointProperties::CONTACT_IS_DISABLED, 8);

    bool volume = false, colour = false;
    // One property holds the volume's own address as an integer, so the volume can be found from
    // the trigger body; the other holds a display colour.
    for (const zvSimpleProperty& p : s.m_trigger->m_properties)
    {
        if (p.m_key == V::TRIGGER_VOLUME_PROPERTY)
            volume = p.m_value.m_data == zvUint64(reinterpret_cast<zvUlong>(s.m_volume));
        if (p.m_key == V::DISPLAY_COLOR_PROPERTY)
            colour = p.m_value.m_data == 0x70FFFFFFu;
    }
    EXPECT_TRUE(volume);
    EXPECT_TRUE(colour);

    // A foreign source or a body that is not the trigger is refused.
    zvTest::MessageCapture capture;
    // The source still says A, but slot 0 no longer holds the trigger, so the event does not fit
    // this listener.
    event.m_bodies[0] = s.m_bodies[1];
    s.m_volume->contactPointCallback(event);
    EXPECT_TRUE(capture.contains("This object should only be a contact listener for the triggerBody."));
    // Works off what the accepted callback queued before the scene is taken down.
    s.end();
}

// Follows four bodies that start inside through three ways out: one removed between steps, one
// removed during another's report, and the last told that the trigger itself has gone.
TEST(zvpTriggerVolume, BodiesLeavingTheWorldAndTheTriggerBodyLeaving)
{
    TriggerScene s;
    zvpWorld* world = s.m_scene.m_world;
    for (zvpRigidBody* b : s.m_bodies)
    {
        s.m_volume->feed(b, V::ADDED_OP);
        s.m_volume->feed(b, V::CONTACT_OP);
    }
    s.end();
    ASSERT_EQ(s.m_volume->m_overlappingBodies.getSize(), 4);
    s.m_volume->takeReports();

    // Between steps: an immediate left report, queued events of the body dropped.
    s.m_volume->feed(s.m_bodies[0], V::CONTACT_OP);
    // Leaves two operations queued for the body, to show that its removal from the world discards
    // them.
    s.m_volume->feed(s.m_bodies[0], V::REMOVED_OP);
    // Calls the listener directly, so the body itself stays in the world.
    s.m_volume->entityRemovedCallback(s.m_bodies[0]);
    auto reports = s.m_volume->takeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].second, V::LEFT_EVENT);
    EXPECT_TRUE(s.m_volume->m_eventQueue.isEmpty());
    // A further step must not repeat the left report already given.
    s.end();
    EXPECT_TRUE(s.m_volume->takeReports().empty());

    // A report that removes another body: that one is told at once and not again.
    zvpRigidBody* victim = s.m_bodies[3];
    // Runs in the middle of the queue's processing and plays the removal of a second body, whose
    // own operation is still waiting in the same queue.
    s.m_volume->m_onReport = [&](zvpRigidBody* body, V::EventType type)
    {
        if (body == s.m_bodies[1] && type == V::LEFT_EVENT)
        {
            s.m_volume->feed(victim, V::REMOVED_OP);
            s.m_volume->entityRemovedCallback(victim);
        }
    };
    s.m_volume->feed(s.m_bodies[1], V::REMOVED_OP);
    // Puts a pending operation of the victim behind that of body 1. If it were still processed
    // after the removal, the victim would be handled twice.
    s.m_volume->feed(victim, V::CONTACT_OP);
    s.end();
    reports = s.m_volume->takeReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], std::make_pair(s.m_bodies[1], V::LEFT_EVENT));
    EXPECT_EQ(reports[1], std::make_pair(victim, V::LEFT_EVENT));
    // Bodies 0, 1 and 3 have left, so body 2 alone remains.
    ASSERT_EQ(s.m_volume->m_overlappingBodies.getSize(), 1);
    EXPECT_EQ(s.m_volume->m_overlappingBodies[0], s.m_bodies[2]);
    // The hook refers to locals of this test, so it is cleared once its part is done and cannot
    // run during later reports or the teardown.
    s.m_volume->m_onReport = nullptr;

    // The trigger body leaving tells everyone inside; coming back attaches again.
    world->removeEntity(s.m_trigger);
    reports = s.m_volume->takeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], std::make_pair(s.m_bodies[2], V::TRIGGER_BODY_LEFT_EVENT));
    // This volume was the utility's last user, so the extension goes with it.
    EXPECT_EQ(world->findWorldExtension(zvpCollisionCallbackUtil::EXTENSION_ID), nullptr);
    // Putting the trigger back creates the extension anew, and also meets the scene destructor's
    // need to find the trigger in the world.
    world->addEntity(s.m_trigger);
    EXPECT_NE(world->findWorldExtension(zvpCollisionCallbackUtil::EXTENSION_ID), nullptr);
}

// The utility stays in the world as long as it has a user. Two volumes make a count of 2; removing
// one trigger keeps the same object, and removing the other takes it away.
TEST(zvpCollisionCallbackUtil, VolumesShareOneUtilityCountedByUsers)
{
    TriggerScene s;
    zvpWorld* world = s.m_scene.m_world;
    zvpRigidBody* second = s.m_scene.add(zvVector4f(0, 20, 0), zvVector4f(1, 1, 1), zvpMotion::MOTION_FIXED);
    RecordingVolume* other = new RecordingVolume(second);
    zvpWorldExtension* util = world->findWorldExtension(zvpCollisionCallbackUtil::EXTENSION_ID);
    ASSERT_NE(util, nullptr);
    EXPECT_EQ(util->m_attachmentCount, 2);
    world->removeEntity(second);
    EXPECT_EQ(world->findWorldExtension(zvpCollisionCallbackUtil::EXTENSION_ID), util);
    world->removeEntity(s.m_trigger);
    EXPECT_EQ(world->findWorldExtension(zvpCollisionCallbackUtil::EXTENSION_ID), nullptr);
    zvTest::MessageCapture capture;
    // One release too many is reported as an error and does nothing else.
    zvpCollisionCallbackUtil::releaseFromWorld(world);
    EXPECT_TRUE(capture.contains("Cannot release an extension when it hasn't been added to the world."));
    // The scene's destructor removes the trigger again, so it has to be back in the world by then.
    world->addEntity(s.m_trigger);
    other->removeReference();
}

namespace
{
    /// Counts the reports of a volume in a world that steps.
    class CountingVolume : public zvpTriggerVolume
    {
    public:
        using zvpTriggerVolume::zvpTriggerVolume;
        void triggerEventCallback(zvpRigidBody*, EventType type) override { m_reports.push_back(type); }
        std::vector<EventType> m_reports;
    };
} // namespace

// The end-to-end case: a real world is stepped, and the reports must come from collision detection
// without the trigger slowing the box.
TEST(zvpTriggerVolume, ABoxFallsThroughAStepWorldsTrigger)
{
    zvModuleRegistration::registerModule();
    zvpWorldCinfo info;
    info.m_simulationType = zvpWorldCinfo::SIMULATION_TYPE_DISCRETE;
    zvpWorld* world = new zvpWorld(info, zvpWorld::KIT_VERSION);
    // Without registered agents the dispatcher has nothing to collide two boxes with, and the
    // volume would hear of no contact.
    zvpAgentRegisterUtil::registerAllAgents(world->m_collisionDispatcher);
    world->markForWrite();

    zvpBoxShape* slab = new zvpBoxShape(zvVector4f(2, 0.5f, 2, 0));
    zvpBoxShape* cube = new zvpBoxShape(zvVector4f(0.5f, 0.5f, 0.5f, 0));
    zvpRigidBodyCinfo t;
    t.m_shape = slab;
    t.m_motionType = zvpMotion::MOTION_FIXED;
    // The slab fills y from 4.5 to 5.5. A cube with half extent 0.5 falling from y = 8 thus
    // touches it at about y = 6 and is clear below y = 4.
    t.m_position = zvVector4f(0, 5, 0);
    zvpRigidBody* trigger = new zvpRigidBody(t);
    world->addEntity(trigger);
    zvTest::MessageCapture capture; // the box-box agent warning
    CountingVolume* volume = new CountingVolume(trigger);

    zvpRigidBodyCinfo b;
    b.m_shape = cube;
    b.m_motionType = zvpMotion::MOTION_BOX_INERTIA;
    b.m_mass = 1.0f;
    // A cube of mass 1 and side 1 has the inertia (1 + 1) / 12, about 0.17, around each axis.
    b.m_inertiaTensor.setDiagonal(0.17f, 0.17f, 0.17f);
    b.m_position = zvVector4f(0, 8, 0);
    b.m_linearVelocity = zvVector4f(0, -5, 0);
    zvpRigidBody* box = new zvpRigidBody(b);
    world->addEntity(box);

    float lowestVy = 0.0f;
    // Ninety steps are 1.5 seconds. The starting speed of 5 alone covers 7.5 units in that time,
    // already more than the 4 needed to pass through.
    for (int i = 0; i < 90; ++i)
    {
        world->stepDeltaTime(1.0f / 60.0f);
        lowestVy = std::min(lowestVy, box->getLinearVelocity().getComponent<1>());
    }
    ASSERT_EQ(volume->m_reports.size(), 2u);
    EXPECT_EQ(volume->m_reports[0], zvpTriggerVolume::ENTERED_EVENT);
    EXPECT_EQ(volume->m_reports[1], zvpTriggerVolume::LEFT_EVENT);
    // Nothing pushed back: the box kept falling freely through the slab.
    EXPECT_LT(box->getPosition().getComponent<1>(), 0.0f);
    // The final speed equals the greatest downward speed seen, so nothing slowed the box at the
    // end of its fall.
    EXPECT_NEAR(box->getLinearVelocity().getComponent<1>(), lowestVy, 1e-3f);
    // The bound is -5 - 9 x 1.4 = -17.6, which takes an average acceleration of 8.4 over the 1.5
    // seconds; a box held up by the slab would miss it.
    EXPECT_LT(lowestVy, -5.0f - 9.0f * 1.4f);

    // Entities leave while the world and the volume still exist, so the volume can detach. The
    // references from creation are dropped afterwards.
    world->removeEntity(box);
    world->removeEntity(trigger);
    volume->removeReference();
    world->removeReference();
    box->removeReference();
    trigger->removeReference();
    slab->removeReference();
    cube->removeReference();
}

// Four threads feed 500 contacts each, one body per thread, and the queue must end up with 2000
// entries and no sequence number lost or used twice.
TEST(zvpTriggerVolume, ContactCallbacksFromSeveralThreadsQueueEveryEventOnce)
{
    TriggerScene s;
    constexpr int THREADS = 4, PER_THREAD = 500;
    std::vector<std::thread> threads;
    // The thread number is captured by value, because the loop variable moves on while the thread
    // runs.
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back(
            [&s, t]
            {
                // Each thread sets up its own router before it calls into the volume, and keeps it
                // until it has finished.
                zvTest::ScopedThreadRouter router;
                for (int i = 0; i < PER_THREAD; ++i)
                    s.m_volume->feed(s.m_bodies[t], V::CONTACT_OP);
            });
    // The queue is read only after every thread has been joined, so the checks below cannot race
    // with a writer.
    for (std::thread& t : threads)
        t.join();
    ASSERT_EQ(s.m_volume->m_eventQueue.getSize(), THREADS * PER_THREAD);
    EXPECT_EQ(s.m_volume->m_sequenceNumber, zvUint32(THREADS * PER_THREAD));
    std::vector<zvUint32> sequence;
    // The low 32 bits of the sort value hold the sequence number. The threads interleave freely,
    // so the numbers are sorted first and must then read 0 to 1999 without gap or repeat.
    for (const V::EventInfo& e : s.m_volume->m_eventQueue)
        sequence.push_back(zvUint32(e.m_sortValue));
    std::sort(sequence.begin(), sequence.end());
    for (int i = 0; i < THREADS * PER_THREAD; ++i)
        ASSERT_EQ(sequence[i], zvUint32(i));
    zvTest::MessageCapture capture;
    s.end();
    // One error for each body, not one for each of its 500 contacts: after the first impossible
    // step the rest of its operations add no message.
    EXPECT_EQ(capture.count("State-machine error"), THREADS);
    // Contacts alone from outside are impossible sequences: nobody entered.
    EXPECT_EQ(s.m_volume->m_overlappingBodies.getSize(), 0);
}

// Here the world itself is the first user. The count starts at 1, findOrCreate returns the same
// object and adds a user, and one release brings it back to 1, so the utility stays.
TEST(zvpCollisionCallbackUtil, AWorldAskedToFireCollisionCallbacksHasTheUtilityFromTheStart)
{
    zvModuleRegistration::registerModule();
    zvpWorldCinfo info;
    info.m_simulationType = zvpWorldCinfo::SIMULATION_TYPE_DISCRETE;
    info.m_fireCollisionCallbacks = true;
    zvpWorld* world = new zvpWorld(info, zvpWorld::KIT_VERSION);
    world->markForWrite();
    zvpWorldExtension* util = world->findWorldExtension(zvpCollisionCallbackUtil::EXTENSION_ID);
    ASSERT_NE(util, nullptr);
    EXPECT_EQ(util->m_attachmentCount, 1);
    EXPECT_EQ(zvpCollisionCallbackUtil::findOrCreate(world), util);
    EXPECT_EQ(util->m_attachmentCount, 2);
    zvpCollisionCallbackUtil::releaseFromWorld(world);
    EXPECT_EQ(world->findWorldExtension(zvpCollisionCallbackUtil::EXTENSION_ID), util);
    world->removeReference();
}
