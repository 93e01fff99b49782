/*
 * Checks three collision filters by asking them directly about pairs and rays: one decides by
 * group bits, one by a list of entities, one by the constraints joining two bodies. No filter is
 * handed to the world, so the answers come from calls the tests make, while the entity list also
 * reacts to entities leaving or being deleted. Filters are created with new and end at the
 * removeReference() that drops the test's reference. Whether a warning id is enabled is state of
 * the shared error handler, so ids are switched on before the capture that counts them. The last
 * test covers class records and a filter finished from raw bytes.
 */
#include <Rigidsim/Utilities/Deprecated/zvpConstrainedSystemFilter.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Rigidsim/Utilities/Deprecated/zvpDisableEntityCollisionFilter.h>
#include <Rigidsim/Utilities/Deprecated/zvpGroupCollisionFilter.h>
#include <Rigidsim/Utilities/Serialize/zvpUtilitiesFilterReflection.h>

#include <Physics/Constraint/Data/zvpConstraintData.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>
#include <Rigidsim/Collide/Shape/Query/zvpWorldRayCastInput.h>
#include <Rigidsim/Dynamics/Constraint/Util/zvpWorldConstraintUtil.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Support/zvClassRecordChecks.h>
#include <Support/zvTestSupport.h>

#include "../../Dynamics/Constraint/zvpConstraintTestSupport.h"
#include "../../Dynamics/World/zvpQueryTestWorld.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    /// Turns a warning id back on so that a test sees the first report of the run.
    void enableId(int id)
    {
        // Without an error handler there is nothing to switch, and the call does nothing.
        if (zvError* handler = zvError::getInstancePtr())
            handler->setEnabled(id, true);
    }

    // Refuses collidable pairs and leaves the other queries to the null filter, so a test can tell
    // a pair answer from a ray answer.
    class RejectPairs : public zvpNullCollisionFilter
    {
    public:
        using zvpNullCollisionFilter::isCollisionEnabled;
        // An override hides the base overloads of the same name; the using-declaration above keeps
        // them callable on this type.
        bool isCollisionEnabled(const zvpCollidable&, const zvpCollidable&) const override { return false; }
    };

    // Differs from the plain fake in its type alone, so two tests using both show that the type
    // decides whether a constraint counts as a joint.
    class ContactData : public zvTest::FakeConstraintData
    {
    public:
        int getType() const override { return CONSTRAINT_TYPE_CONTACT; }
    };

    /// How often the entity lists the listener (removal only clears a slot).
    int timesListed(const zvpEntity* entity, const zvpEntityListener* listener)
    {
        // Counting matches instead of taking the array size keeps cleared slots out of the result.
        // An entity without extended listeners gives 0.
        int n = 0;
        if (const zvpEntity::ExtendedListeners* all = entity->getExtendedListeners())
            for (const zvpEntityListener* l : all->m_entityListeners)
                n += l == listener;
        return n;
    }

    bool pairEnabled(const zvpCollisionFilter& filter, const zvpEntity* a, const zvpEntity* b)
    {
        // The order of a and b is passed on unchanged, so swapping the arguments in a test checks
        // that the filter is symmetric.
        return filter.isCollisionEnabled(*a->getCollidable(), *b->getCollidable());
    }
} // namespace

TEST(zvpGroupCollisionFilter, GroupBitsDecideAndZeroInfosFollowTheFlag)
{
    zvpGroupCollisionFilter* filter = new zvpGroupCollisionFilter();
    EXPECT_EQ(filter->m_type, zvUint32(zvpCollisionFilter::ZV_FILTER_UNKNOWN));
    filter->enableCollisionsBetween(1, 2);
    struct Case
    {
        zvUint32 a, b;
        bool enabled;
    };
    // Infos are bit masks, and one enabled pair of bits is enough. With 1 and 2 enabled, 5 against
    // 2 passes because 5 contains bit 1, while 3 against 4 fails because neither bit 1 nor bit 2
    // is paired with 4. A group is not paired with itself (1, 1). The rows with 0 have no bits to
    // match and pass through the zero-info flag, which starts on.
    const Case cases[] = {{1, 2, true},  {2, 1, true}, {1, 4, false}, {4, 1, false}, {1, 1, false},
                          {3, 4, false}, {5, 2, true}, {0, 7, true},  {7, 0, true}};
    for (const Case& c : cases)
        EXPECT_EQ(filter->isCollisionEnabled(c.a, c.b), c.enabled) << c.a << " " << c.b;

    // (0, 0) touches only the zero-info flag.
    filter->disableCollisionsBetween(0, 0);
    // The info 2 has a partner in group 1, but a zero on either side leaves the decision to the
    // flag.
    EXPECT_FALSE(filter->isCollisionEnabled(0, 2));
    EXPECT_TRUE(filter->isCollisionEnabled(1, 2));
    filter->enableCollisionsBetween(0, 0);
    EXPECT_TRUE(filter->isCollisionEnabled(2, 0));

    // The arguments are reversed compared with the enabling call: the pairing is symmetric, so one
    // call clears both directions.
    filter->disableCollisionsBetween(2, 1);
    EXPECT_FALSE(filter->isCollisionEnabled(1, 2));
    EXPECT_FALSE(filter->isCollisionEnabled(2, 1));

    // Collidables and rays carry their infos into the same test.
    zvTest::QueryWorld scene;
    zvpEntity* a = scene.add(zvVector4f(0, 0, 0));
    zvpEntity* b = scene.add(zvVector4f(5, 0, 0));
    // 8 and 16 are bits not enabled so far, so the first answer is false and the later true comes
    // from the new pairing alone.
    a->getCollidableRw()->getBroadPhaseHandle()->setCollisionFilterInfo(8);
    b->getCollidableRw()->getBroadPhaseHandle()->setCollisionFilterInfo(16);
    EXPECT_FALSE(pairEnabled(*filter, a, b));
    filter->enableCollisionsBetween(8, 16);
    EXPECT_TRUE(pairEnabled(*filter, b, a));
    zvpWorldRayCastInput ray;
    // The ray's info meets the 8 of a: 4 has no pairing with it, 16 was paired with it above.
    ray.m_filterInfo = 4;
    EXPECT_FALSE(filter->isCollisionEnabled(ray, *a->getCollidable()));
    ray.m_filterInfo = 16;
    EXPECT_TRUE(filter->isCollisionEnabled(ray, *a->getCollidable()));
    filter->removeReference();
}

TEST(zvpDeprecatedFilters, WarnOncePerRunOrAtEveryConstruction)
{
    // These two ids are reported once and then stay quiet, so an earlier test that built such a
    // filter would leave a count of 0 here. The third id below is reported at every construction
    // and needs no switching on.
    enableId(0x74653015);
    enableId(0xAF351FE4);
    zvTest::MessageCapture capture;
    std::vector<zvpCollisionFilter*> filters;
    // Two rounds are needed to tell the behaviours apart: after one round all three counts would
    // be 1.
    for (int i = 0; i < 2; ++i)
    {
        filters.push_back(new zvpGroupCollisionFilter());
        filters.push_back(new zvpConstrainedSystemFilter());
        filters.push_back(new zvpDisableEntityCollisionFilter());
    }
    for (zvpCollisionFilter* filter : filters)
        filter->removeReference();
    EXPECT_EQ(capture.countId(0x74653015), 1);
    EXPECT_EQ(capture.countId(0xAF351FE4), 1);
    EXPECT_EQ(capture.countId(0x1E56AB3C), 2);
    EXPECT_TRUE(capture.contains("zvpDisableEntityCollisionFilter is deprecated, please do not use"));
}

TEST(zvpDisableEntityCollisionFilter, ListedEntitiesCollideWithNothingAndListenOnce)
{
    zvTest::QueryWorld scene;
    zvpEntity* a = scene.add(zvVector4f(0, 0, 0));
    zvpEntity* b = scene.add(zvVector4f(5, 0, 0));
    zvpEntity* c = scene.add(zvVector4f(10, 0, 0));
    zvpDisableEntityCollisionFilter* filter = new zvpDisableEntityCollisionFilter();

    EXPECT_FALSE(filter->addEntityToFilter(ZV_NULL));
    EXPECT_TRUE(filter->addEntityToFilter(a));
    // A duplicate is refused before the filter registers again; a second registration would make
    // the count below 2.
    EXPECT_FALSE(filter->addEntityToFilter(a));
    EXPECT_EQ(timesListed(a, filter), 1);
    // One listed entity is enough to refuse the pair, whichever side it is on; b and c, both
    // unlisted, still collide.
    EXPECT_FALSE(pairEnabled(*filter, a, b));
    EXPECT_FALSE(pairEnabled(*filter, c, a));
    EXPECT_TRUE(pairEnabled(*filter, b, c));
    zvpWorldRayCastInput ray;
    // The list applies to pairs of entities. A ray still reaches a although a is listed.
    EXPECT_TRUE(filter->isCollisionEnabled(ray, *a->getCollidable()));

    // Taken out by hand or by leaving the world: the filter stops listening either way.
    EXPECT_TRUE(filter->addEntityToFilter(b));
    EXPECT_TRUE(filter->removeEntityFromFilter(a));
    EXPECT_FALSE(filter->removeEntityFromFilter(a));
    EXPECT_EQ(timesListed(a, filter), 0);
    EXPECT_TRUE(pairEnabled(*filter, a, c));
    // No call to the filter is made here: it hears of the removal as a listener of b and drops the
    // entry itself. As a was taken out above, the list must now be empty.
    scene.m_world->removeEntity(b);
    EXPECT_EQ(filter->m_disabledEntities.getSize(), 0);
    EXPECT_EQ(timesListed(b, filter), 0);

    // The destructor unregisters from what is still listed.
    EXPECT_TRUE(filter->addEntityToFilter(c));
    // Taken while the filter is alive, because converting to the listener base may change the
    // address. After the release it serves only as a value to compare.
    const zvpEntityListener* listener = filter;
    filter->removeReference();
    EXPECT_EQ(timesListed(c, listener), 0);
}

TEST(zvpDisableEntityCollisionFilter, ADeletedEntityLeavesTheList)
{
    // Created outside the inner block so that it outlives the scene. When the block ends the
    // listed body goes, and a stale entry would leave a dangling pointer in the list.
    zvpDisableEntityCollisionFilter* filter = new zvpDisableEntityCollisionFilter();
    {
        zvTest::QueryWorld scene;
        zvpRigidBody* loose = scene.body(zvVector4f(0, 0, 0));
        EXPECT_TRUE(filter->addEntityToFilter(loose));
    }
    EXPECT_EQ(filter->m_disabledEntities.getSize(), 0);
    filter->removeReference();
}

namespace
{
    /// Two overlapping boxes with an agent, and a third apart.
    struct ConstrainedScene
    {
        ConstrainedScene()
        {
            m_a = m_scene.add(zvVector4f(0, 0, 0));
            m_b = m_scene.add(zvVector4f(0.8f, 0, 0));
            m_c = m_scene.add(zvVector4f(10, 0, 0));
        }
        // Runs before the members are destroyed, so the world still exists while constraints are
        // taken out of it.
        ~ConstrainedScene()
        {
            for (zvpConstraintInstance* c : m_constraints)
            {
                // A constraint without an owner is in no world, so only its reference is dropped.
                if (c->getOwner() != ZV_NULL)
                    zvpWorldConstraintUtil::removeConstraintImmediately(c);
                c->removeReference();
            }
        }
        zvpConstraintInstance* join(zvpEntity* a, zvpEntity* b, zvpConstraintData* data)
        {
            // The reference from new belongs to the vector and is given back in the destructor;
            // callers must not release the returned pointer.
            m_constraints.push_back(new zvpConstraintInstance(a, b, data));
            // Gives up the caller's reference, which lets tests pass data made with new in the
            // call itself.
            data->removeReference();
            zvpWorld* world = m_scene.m_world;
            // The constraint is added inside a critical section, and the unlock then lets
            // operations that were held back run before the caller looks at the result.
            world->lockCriticalOperations();
            zvpWorldConstraintUtil::addConstraint(world, m_constraints.back());
            world->unlockAndAttemptToExecutePendingOperations();
            return m_constraints.back();
        }
        zvTest::QueryWorld m_scene;
        zvpEntity *m_a, *m_b, *m_c;
        std::vector<zvpConstraintInstance*> m_constraints;
    };
} // namespace

TEST(zvpConstrainedSystemFilter, JoinedBodiesNeverCollideButContactsDoNotCount)
{
    ConstrainedScene s;
    zvpConstrainedSystemFilter* filter = new zvpConstrainedSystemFilter();
    EXPECT_EQ(filter->getReflectedClass(), &zvpConstrainedSystemFilterClass);
    EXPECT_TRUE(pairEnabled(*filter, s.m_a, s.m_b));

    s.join(s.m_a, s.m_b, new ContactData());
    EXPECT_TRUE(pairEnabled(*filter, s.m_a, s.m_b));
    // A joint between a and c: a has two constraints now, b one, so b's list is scanned.
    s.join(s.m_c, s.m_a, new zvTest::FakeConstraintData());
    EXPECT_FALSE(pairEnabled(*filter, s.m_a, s.m_c));
    EXPECT_FALSE(pairEnabled(*filter, s.m_c, s.m_a));
    // The pair shares a constraint, but it is a contact, so it does not block.
    EXPECT_TRUE(pairEnabled(*filter, s.m_b, s.m_a));
    // Both are constrained to a but not to each other: the filter looks at direct constraints and
    // does not follow chains.
    EXPECT_TRUE(pairEnabled(*filter, s.m_b, s.m_c));
    filter->removeReference();
}

TEST(zvpConstrainedSystemFilter, TheOtherFilterIsAskedFirstAndHeldByReference)
{
    ConstrainedScene s;
    RejectPairs* other = new RejectPairs();
    zvpConstrainedSystemFilter* filter = new zvpConstrainedSystemFilter(other);
    // From here the filter's own reference keeps the other filter alive; the queries below would
    // use a deleted object without it.
    other->removeReference();
    // No constraint joins a and c, so the refusal can only come from the other filter.
    EXPECT_FALSE(pairEnabled(*filter, s.m_a, s.m_c));
    zvpWorldRayCastInput ray;
    EXPECT_TRUE(filter->isCollisionEnabled(ray, *s.m_a->getCollidable()));
    filter->removeReference();
}

TEST(zvpConstrainedSystemFilter, ANewJointRemovesTheLiveAgentAContactDoesNot)
{
    ConstrainedScene s;
    zvpConstrainedSystemFilter* filter = new zvpConstrainedSystemFilter();
    // Looks the agent up afresh at each call, since a pointer kept from before the callback could
    // refer to a removed agent.
    const auto agent = [&s] { return zvAgentNnMachine_FindAgent(s.m_a->getCollidable(), s.m_b->getCollidable()); };
    // Without an agent at the start, the final check for null would pass without proving a
    // removal.
    ASSERT_NE(agent(), nullptr);
    // The callback is invoked by hand because the filter is not registered with the world; join()
    // supplies a constraint already added there.
    filter->constraintAddedCallback(s.join(s.m_a, s.m_b, new ContactData()));
    EXPECT_NE(agent(), nullptr);
    // The bodies are given in the opposite order to the lookup, so the removal must not depend on
    // which one comes first.
    filter->constraintAddedCallback(s.join(s.m_b, s.m_a, new zvTest::FakeConstraintData()));
    EXPECT_EQ(agent(), nullptr);
    filter->removeReference();
}

TEST(zvpDeprecatedFilters, RecordsAndFinishing)
{
    const zvTest::RecordRow rows[] = {
        {&zvpGroupCollisionFilterClass, "zvpGroupCollisionFilter", "zvpCollisionFilter", 0,
         int(sizeof(zvpGroupCollisionFilter)), "noGroupCollisionEnabled collisionGroups"},
        {&zvpDisableEntityCollisionFilterClass, "zvpDisableEntityCollisionFilter", "zvpCollisionFilter", 0,
         int(sizeof(zvpDisableEntityCollisionFilter)), "disabledEntities"},
        {&zvpConstrainedSystemFilterClass, "zvpConstrainedSystemFilter", "zvpCollisionFilter", 0,
         int(sizeof(zvpConstrainedSystemFilter)), "otherFilter"},
    };
    // The list ends with a null entry, which the count of 3 below leaves out.
    const zvClass* const list[] = {rows[0].m_record, rows[1].m_record, rows[2].m_record, ZV_NULL};
    zvTest::expectRecordList(list, rows, 3);
    for (const zvTest::RecordRow& row : rows)
        zvTest::expectSoundClassRecord(*row.m_record);

    // A loaded group filter keeps its stored members and answers through every interface.
    zvModuleRegistration::registerModule();
    zvpGroupCollisionFilter* live = new zvpGroupCollisionFilter();
    live->enableCollisionsBetween(1, 2);
    // Imitates an object read from storage: the bytes of a live filter in a plain block, with no
    // constructor run on them.
    zvTest::ZeroedBlock block(sizeof(zvpGroupCollisionFilter));
    std::memcpy(block.get(), static_cast<const void*>(live), sizeof(zvpGroupCollisionFilter));
    live->removeReference();
    // Clears the leading pointer, which holds the vtable address, so the comparison below passes
    // only if finishing writes it again.
    std::memset(block.get(), 0, sizeof(void*));
    // Opened after the live filter was built, so that its constructor's warning cannot be mistaken
    // for one from finishing.
    zvTest::MessageCapture capture;
    zvpGroupCollisionFilter_finishLoadedObject(block.get(), 1);
    EXPECT_FALSE(capture.hasId(0x74653015));
    const zvpGroupCollisionFilter* loaded = static_cast<const zvpGroupCollisionFilter*>(block.get());
    EXPECT_EQ(*reinterpret_cast<const void* const*>(block.get()), zvpGroupCollisionFilterTypeInfo.getVtable());
    EXPECT_TRUE(loaded->m_noGroupCollisionEnabled);
    EXPECT_TRUE(loaded->isCollisionEnabled(2u, 1u));
    // The base may lie at another address inside the object, and this virtual call then depends on
    // a different vtable pointer from the one compared above.
    const zvpRayCollidableFilter* asRay = loaded;
    zvTest::QueryWorld scene;
    zvpEntity* a = scene.add(zvVector4f(0, 0, 0));
    a->getCollidableRw()->getBroadPhaseHandle()->setCollisionFilterInfo(2);
    zvpWorldRayCastInput ray;
    ray.m_filterInfo = 1;
    EXPECT_TRUE(asRay->isCollisionEnabled(ray, *a->getCollidable()));
    // The block owns the memory, so the object is cleaned up in place and not released by
    // removeReference().
    zvpGroupCollisionFilter_cleanupLoadedObject(block.get());
}
