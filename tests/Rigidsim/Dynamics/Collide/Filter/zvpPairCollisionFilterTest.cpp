/*
 * Tests the filter that counts disabled pairs and the constraint filter built on it. A pair is
 * keyed by its two entity addresses with the smaller first, so either argument order reaches the
 * same count, and a pair whose count falls to 0 leaves the table. The constraint filter drives
 * that count from constraint callbacks: the first constraint on a pair removes its agent, and the
 * last one to go asks the world for an update. Most scenes call the callbacks directly, while the
 * last test adds constraints to the world and has the table rebuilt from it.
 */
#include <Rigidsim/Dynamics/Collide/Filter/Pair/zvpConstraintCollisionFilter.h>

#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>
#include <Rigidsim/Collide/Shape/Query/zvpWorldRayCastInput.h>
#include <Rigidsim/Dynamics/Constraint/Util/zvpWorldConstraintUtil.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintEvents.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationQueue.h>
#include <Support/zvTestSupport.h>

#include "../../Constraint/zvpConstraintTestSupport.h"
#include "../../World/zvpQueryTestWorld.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>

namespace
{
    /// Rejects every query of each kind it is asked.
    class RejectAll : public zvpNullCollisionFilter
    {
    public:
        // The count covers this overload alone; the ray cast overload rejects without counting.
        // The using declaration that follows keeps the remaining base overloads visible, since
        // these two overrides would otherwise hide them.
        bool isCollisionEnabled(const zvpCollidable&, const zvpCollidable&) const override
        {
            ++m_asked;
            return false;
        }
        bool isCollisionEnabled(const zvpWorldRayCastInput&, const zvpCollidable&) const override { return false; }
        using zvpNullCollisionFilter::isCollisionEnabled;
        // Mutable because the filter queries are const methods.
        mutable int m_asked = 0;
    };

    // Reports the contact type, so that a test can hand the filter a constraint it is expected to
    // ignore.
    class ContactData : public zvTest::FakeConstraintData
    {
    public:
        int getType() const override { return CONSTRAINT_TYPE_CONTACT; }
    };

    bool hasAgent(const zvpEntity* a, const zvpEntity* b)
    {
        return zvAgentNnMachine_FindAgent(a->getCollidable(), b->getCollidable()) != ZV_NULL;
    }

    /// Counts the world's requests to re-create the agent of a pair (filter update on an entity pair).
    struct PairUpdateCounter
    {
        // The old entry is read in the initialiser, before the body overwrites it; the destructor
        // depends on that order.
        PairUpdateCounter() : m_saved(slot())
        {
            s_count = 0;
            slot() = [](zvpWorld*, const zvpWorldOperation&) { ++s_count; };
        }
        ~PairUpdateCounter() { slot() = m_saved; }
        static zvpWorldOperationQueue::ExecuteFunc& slot()
        {
            return zvpWorldOperationQueue::s_executors[zvpWorldOperation::UPDATE_FILTER_ON_ENTITY_PAIR];
        }
        zvpWorldOperationQueue::ExecuteFunc m_saved;
        // Static because the executor is a plain function pointer and its lambda cannot capture an
        // instance. The constructor therefore resets it.
        static inline int s_count = 0;
    };
} // namespace

TEST(zvpPairCollisionFilter, CountsAgreeWithAnOrderedMapOverSeededCalls)
{
    zvTest::QueryWorld scene;
    std::vector<zvpEntity*> entities;
    for (int i = 0; i < 200; i++)
        entities.push_back(scene.body(zvVector4f(0, 0, 0)));

    zvpPairCollisionFilter* filter = new zvpPairCollisionFilter();
    std::map<std::pair<zvpEntity*, zvpEntity*>, int> reference;
    std::mt19937 random(57);
    // Few entities per round keep chains long, so removals shift probe chains.
    std::uniform_int_distribution<int> pick(0, 199), action(0, 2);
    for (int step = 0; step < 20000; step++)
    {
        zvpEntity* a = entities[pick(random)];
        zvpEntity* b = entities[pick(random)];
        // Sorting the two addresses makes (a, b) and (b, a) one key in the reference map, as they
        // are in the filter. The same entity may be drawn twice, so pairs of an entity with itself
        // occur as well.
        const auto key = std::minmax(a, b);
        // The lookup inserts a zero entry for a pair that is not there yet. Such an entry has to
        // be erased again below, or the map would hold more pairs than the filter.
        int& expected = reference[{key.first, key.second}];
        // One call in three enables, so counts build up over the run. Enabling a pair at 0 leaves
        // it at 0 and never makes the count negative.
        if (action(random) == 0)
        {
            expected = std::max(0, expected - 1);
            ASSERT_EQ(filter->enableCollisionsBetween(a, b), expected);
        }
        else
        {
            ++expected;
            // The arguments are swapped compared with the enabling call, so every match also
            // depends on the order not mattering.
            ASSERT_EQ(filter->disableCollisionsBetween(b, a), expected);
        }
        // The reference named expected is invalid after this erase, so it must not be read in the
        // rest of the step.
        if (expected == 0)
            reference.erase({key.first, key.second});
        ASSERT_EQ(filter->m_disabledPairs.getSize(), int(reference.size())) << step;
        // The sizes are compared on every step, but the full walk over all pairs runs once per
        // 1000 steps to keep the test quick.
        if (step % 1000 == 0)
        {
            for (const auto& [pair, count] : reference)
                ASSERT_EQ(filter->m_disabledPairs.get(zvUlong(pair.first), zvUlong(pair.second)), zvUint64(count));
        }
    }
    for (const auto& [pair, count] : reference)
    {
        // The pair is passed with the larger address first, the reverse of how it is stored.
        EXPECT_FALSE(filter->isCollisionEnabled(pair.second, pair.first));
    }
    filter->removeReference();
}

TEST(zvpPairCollisionFilter, EnableUndoesDisableInEitherOrderAndNullIsRefused)
{
    zvTest::QueryWorld scene;
    zvpEntity* a = scene.add(zvVector4f(0, 0, 0));
    zvpEntity* b = scene.add(zvVector4f(5, 0, 0));
    zvpPairCollisionFilter* filter = new zvpPairCollisionFilter();

    // Enabling a pair that was never disabled returns 0 and must not leave an empty entry behind.
    EXPECT_EQ(filter->enableCollisionsBetween(a, b), 0);
    EXPECT_EQ(filter->m_disabledPairs.getSize(), 0);
    EXPECT_EQ(filter->disableCollisionsBetween(a, b), 1);
    EXPECT_FALSE(filter->isCollisionEnabled(*a->getCollidable(), *b->getCollidable()));
    EXPECT_EQ(filter->enableCollisionsBetween(b, a), 0);
    EXPECT_EQ(filter->m_disabledPairs.getSize(), 0);
    EXPECT_TRUE(filter->isCollisionEnabled(*b->getCollidable(), *a->getCollidable()));

    zvTest::MessageCapture capture;
    // A null entity on either side returns 0 and reports a message, with different ids for
    // disabling and enabling, and nothing is stored.
    EXPECT_EQ(filter->disableCollisionsBetween(a, ZV_NULL), 0);
    EXPECT_EQ(filter->enableCollisionsBetween(ZV_NULL, b), 0);
    EXPECT_TRUE(capture.hasId(0xAF25142F));
    EXPECT_TRUE(capture.hasId(0xAF25142E));
    EXPECT_EQ(filter->m_disabledPairs.getSize(), 0);
    filter->removeReference();
}

TEST(zvpPairCollisionFilter, TheChildIsAskedFirst)
{
    zvTest::QueryWorld scene;
    zvpEntity* a = scene.add(zvVector4f(0, 0, 0));
    zvpEntity* b = scene.add(zvVector4f(5, 0, 0));
    RejectAll* child = new RejectAll();
    zvpPairCollisionFilter* filter = new zvpPairCollisionFilter(child);
    EXPECT_EQ(filter->m_type, zvUint32(zvpCollisionFilter::ZV_FILTER_PAIR));
    // The table is empty, so this rejection can only come from the child, and its counter confirms
    // that it was asked once.
    EXPECT_FALSE(filter->isCollisionEnabled(*a->getCollidable(), *b->getCollidable()));
    EXPECT_EQ(child->m_asked, 1);
    // The overload taking entity pointers looks at the pair table alone, so it accepts a pair that
    // the child would reject.
    EXPECT_TRUE(filter->isCollisionEnabled(a, b));
    zvpWorldRayCastInput ray;
    EXPECT_FALSE(filter->isCollisionEnabled(ray, *a->getCollidable()));
    child->removeReference();
    filter->removeReference();
}

namespace
{
    /// Two overlapping boxes (with an agent) under a constraint filter that is the world's filter.
    struct FilterScene
    {
        // Members are initialised in the order of their declaration, so m_filter has to stay
        // declared before m_scene, which receives it.
        explicit FilterScene(const zvpCollisionFilter* child = ZV_NULL)
            : m_filter(new zvpConstraintCollisionFilter(child)), m_scene(m_filter)
        {
            m_a = m_scene.add(zvVector4f(0, 0, 0));
            m_b = m_scene.add(zvVector4f(0.8f, 0, 0));
            // The last argument leaves out the shape. The body is then added to the world
            // explicitly.
            m_shapeless = m_scene.body(zvVector4f(0, 0.5f, 0), zvVector4f(1, 1, 1), zvpMotion::MOTION_DYNAMIC, false);
            m_scene.m_world->addEntity(m_shapeless);
        }
        // This body runs before m_scene is destroyed, so the constraints and the filter are
        // released while the world still exists.
        ~FilterScene()
        {
            for (zvpConstraintInstance* c : m_constraints)
                c->removeReference();
            m_filter->removeReference();
        }
        // Takes over the caller's reference to data: once the instance exists that reference is
        // dropped, so pass a new object and do not release it. The instance stays in m_constraints
        // until the fixture ends, and it is not added to the world here.
        zvpConstraintInstance* constraint(zvpEntity* a, zvpEntity* b, zvpConstraintData* data = ZV_NULL)
        {
            if (!data)
                data = new zvTest::FakeConstraintData();
            m_constraints.push_back(new zvpConstraintInstance(a, b, data));
            data->removeReference();
            return m_constraints.back();
        }
        // The table is read directly, so the smaller address has to come first, as in the filter.
        // A pair without an entry reads as 0.
        int count() const
        {
            return int(m_filter->m_disabledPairs.get(std::min(zvUlong(m_a), zvUlong(m_b)),
                                                     std::max(zvUlong(m_a), zvUlong(m_b))));
        }

        zvpConstraintCollisionFilter* m_filter;
        zvTest::QueryWorld m_scene;
        zvpEntity* m_a;
        zvpEntity* m_b;
        zvpEntity* m_shapeless;
        std::vector<zvpConstraintInstance*> m_constraints;
    };
} // namespace

TEST(zvpConstraintCollisionFilter, TwoConstraintsRemoveTheAgentOnceAndAskForItBackOnce)
{
    FilterScene s;
    // After the world, which installs the real operation.
    PairUpdateCounter updates;
    zvpWorld* world = s.m_scene.m_world;
    EXPECT_EQ(s.m_filter->m_type, zvUint32(zvpCollisionFilter::ZV_FILTER_CONSTRAINT));
    // Creating the world with this filter has already registered it as a constraint listener.
    // Calling init again must not add it twice, or each constraint would be counted double.
    ASSERT_EQ(world->m_constraintListeners.getSize(), 1);
    s.m_filter->init(world);
    EXPECT_EQ(world->m_constraintListeners.getSize(), 1);

    ASSERT_TRUE(hasAgent(s.m_a, s.m_b));
    zvpConstraintInstance* first = s.constraint(s.m_a, s.m_b);
    // The entities are given in the opposite order, so both constraints have to land on the same
    // pair.
    zvpConstraintInstance* second = s.constraint(s.m_b, s.m_a);
    // The count goes from 0 to 1 and the agent is removed. The second constraint finds no agent
    // and just raises the count to 2.
    s.m_filter->constraintAddedCallback(first);
    EXPECT_FALSE(hasAgent(s.m_a, s.m_b));
    EXPECT_FALSE(world->m_collisionFilter->isCollisionEnabled(*s.m_a->getCollidable(), *s.m_b->getCollidable()));
    s.m_filter->constraintAddedCallback(second);
    EXPECT_EQ(s.count(), 2);

    // The count falls from 2 to 1, so the pair stays disabled and no update is requested. The
    // second removal brings it to 0 and requests exactly one.
    s.m_filter->constraintRemovedCallback(first);
    EXPECT_EQ(updates.s_count, 0);
    s.m_filter->constraintRemovedCallback(second);
    EXPECT_EQ(updates.s_count, 1);
    EXPECT_EQ(s.count(), 0);

    // Ignored: null, a contact constraint, a shapeless partner.
    s.m_filter->constraintAddedCallback(ZV_NULL);
    s.m_filter->constraintAddedCallback(s.constraint(s.m_a, s.m_b, new ContactData()));
    s.m_filter->constraintAddedCallback(s.constraint(s.m_a, s.m_shapeless));
    EXPECT_EQ(s.m_filter->m_disabledPairs.getSize(), 0);
    // The agent is still gone because the counter took the place of the operation that would have
    // brought it back.
    EXPECT_TRUE(hasAgent(s.m_a, s.m_b) == false);
}

TEST(zvpConstraintCollisionFilter, BreakAndRepairAreDeferredWhileLocked)
{
    FilterScene s;
    // After the world, which installs the real operation.
    PairUpdateCounter updates;
    zvpWorld* world = s.m_scene.m_world;
    zvpConstraintInstance* c = s.constraint(s.m_a, s.m_b);
    s.m_filter->constraintAddedCallback(c);

    zvpConstraintBrokenEvent broken;
    broken.m_world = world;
    broken.m_constraintInstance = c;
    // The world is not locked here, so the break takes effect at once: the count goes from 1 to 0
    // and one update is requested.
    s.m_filter->constraintBreakingCallback(broken);
    EXPECT_EQ(s.count(), 0);
    EXPECT_EQ(updates.s_count, 1);

    zvpConstraintRepairedEvent repaired;
    repaired.m_world = world;
    repaired.m_constraintInstance = c;
    world->lockCriticalOperations();
    // Under the lock the repair is queued and the count has to stay 0 until the queue runs. The
    // queued operation carries the type CONSTRAINT_FILTER_CONSTRAINT_BROKEN even though this is a
    // repair.
    s.m_filter->constraintRepairedCallback(repaired);
    EXPECT_EQ(s.count(), 0);
    ASSERT_EQ(world->m_pendingOperations->m_pending.getSize(), 1);
    EXPECT_EQ(world->m_pendingOperations->m_pending[0].m_type, zvpWorldOperation::CONSTRAINT_FILTER_CONSTRAINT_BROKEN);
    // Unlocking and running the queue are two separate calls here; the break below goes through
    // the combined one.
    world->unlockCriticalOperations();
    world->attemptToExecutePendingOperations();
    EXPECT_EQ(s.count(), 1);

    world->lockCriticalOperations();
    s.m_filter->constraintBreakingCallback(broken);
    world->unlockAndAttemptToExecutePendingOperations();
    EXPECT_EQ(s.count(), 0);
    // One update came from the first break and one from this deferred break; the repair added
    // none.
    EXPECT_EQ(updates.s_count, 2);
}

TEST(zvpConstraintCollisionFilter, ARejectingChildKeepsThePairWithoutAgent)
{
    PairUpdateCounter updates;
    RejectAll* child = new RejectAll();
    FilterScene s(child);
    zvpConstraintInstance* c = s.constraint(s.m_a, s.m_b);
    s.m_filter->constraintAddedCallback(c);
    s.m_filter->constraintRemovedCallback(c);
    EXPECT_EQ(s.count(), 0);
    EXPECT_EQ(updates.s_count, 0);
    child->removeReference();
}

TEST(zvpConstraintCollisionFilter, UpdateFromWorldCountsEachConstraintOnceAndSkipsTheFixedIsland)
{
    FilterScene s;
    zvpWorld* world = s.m_scene.m_world;
    zvpEntity* fixedA = s.m_scene.add(zvVector4f(20, 0, 0), zvVector4f(1, 1, 1), zvpMotion::MOTION_FIXED);
    zvpEntity* fixedB = s.m_scene.add(zvVector4f(30, 0, 0), zvVector4f(1, 1, 1), zvpMotion::MOTION_FIXED);
    // Two constraints share the pair of moving boxes, one ties a moving box to a fixed one, and
    // one lies between two fixed boxes. The last is the one the update is expected to skip.
    std::vector<zvpConstraintInstance*> inWorld = {s.constraint(s.m_a, s.m_b), s.constraint(s.m_b, s.m_a),
                                                   s.constraint(s.m_a, fixedA), s.constraint(fixedA, fixedB)};
    world->lockCriticalOperations();
    for (zvpConstraintInstance* c : inWorld)
        zvpWorldConstraintUtil::addConstraint(world, c);
    world->unlockCriticalOperations();

    // Plants a stale entry under keys that belong to no entity. The final size of 2 shows that the
    // update clears the table before counting: the pair of moving boxes with count 2, and the pair
    // of m_a and fixedA.
    s.m_filter->m_disabledPairs.set(1, 2, 7);
    s.m_filter->updateFromWorld(world);
    EXPECT_EQ(s.count(), 2);
    EXPECT_FALSE(s.m_filter->isCollisionEnabled(s.m_a, fixedA));
    EXPECT_TRUE(s.m_filter->isCollisionEnabled(fixedA, fixedB));
    EXPECT_EQ(s.m_filter->m_disabledPairs.getSize(), 2);

    // The constraints leave the world here, before the fixture drops its references to them.
    for (zvpConstraintInstance* c : inWorld)
        zvpWorldConstraintUtil::removeConstraintImmediately(c);
}
