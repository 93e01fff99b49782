/*
 * Fires the callbacks of the entity and world utilities and checks who is called, in which order,
 * and what happens when a listener list changes during the walk. A Listener writes its number into
 * the Scene's m_calls through hit() and then runs an optional hook, which is where tests alter
 * lists in mid-walk. fireRows() describes fire operations as data, so one test can put every row
 * through the same steps with a fresh Scene. The other tests cover the origin stored in contact
 * events, a list that shrinks, constraints and actions at entity removal, and work held back
 * during island activation.
 */
#include <Rigidsim/Dynamics/Entity/Util/zvpEntityCallbackUtil.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldCallbackUtil.h>

#include <Common/Base/Math/Types/zvStepInfo.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Rigidsim/Dynamics/Action/zvpAction.h>
#include <Rigidsim/Dynamics/Collide/ContactListener/zvpContactListener.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintListener.h>
#include <Rigidsim/Dynamics/Entity/zvpEntityActivationListener.h>
#include <Rigidsim/Dynamics/Entity/zvpEntityListener.h>
#include <Rigidsim/Dynamics/Entity/zvpEntityTestSupport.h>
#include <Rigidsim/Dynamics/Entity/zvpEntityWorldAccess.h>
#include <Rigidsim/Dynamics/World/Listener/zvpActionListener.h>
#include <Rigidsim/Dynamics/World/Listener/zvpContactImpulseLimitBreachedListener.h>
#include <Rigidsim/Dynamics/World/Listener/zvpIslandActivationListener.h>
#include <Rigidsim/Dynamics/World/Listener/zvpIslandPostCollideListener.h>
#include <Rigidsim/Dynamics/World/Listener/zvpIslandPostIntegrateListener.h>
#include <Rigidsim/Dynamics/World/Listener/zvpPhantomListener.h>
#include <Rigidsim/Dynamics/World/Listener/zvpWorldDeletionListener.h>
#include <Rigidsim/Dynamics/World/Listener/zvpWorldPostCollideListener.h>
#include <Rigidsim/Dynamics/World/Listener/zvpWorldPostIntegrateListener.h>
#include <Rigidsim/Dynamics/World/Listener/zvpWorldPostSimulationListener.h>
#include <Support/zvTestSupport.h>
#include <Support/zvpTestWorld.h>

#include <Support/zvTimerCapture.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using zvTest::TestConstraint;
using zvTest::TestEntity;

namespace
{
    /// Every listener interface at once; each call records the listener's number and runs m_onCall.
    struct Listener : zvpEntityListener,
                      zvpEntityActivationListener,
                      zvpContactListener,
                      zvpActionListener,
                      zvpPhantomListener,
                      zvpConstraintListener,
                      zvpWorldDeletionListener,
                      zvpIslandActivationListener,
                      zvpWorldPostSimulationListener,
                      zvpWorldPostIntegrateListener,
                      zvpWorldPostCollideListener,
                      zvpIslandPostIntegrateListener,
                      zvpIslandPostCollideListener,
                      zvpContactImpulseLimitBreachedListener
    {
        int m_id = 0;
        // Not owned, and null until Scene's constructor sets it. A listener used outside a Scene
        // needs it set before its first callback, as hit() does not check it.
        std::vector<int>* m_calls = nullptr;
        // Empty by default. A test sets it to change listener lists, or to check a state, from
        // inside a callback.
        std::function<void()> m_onCall;
        // Starts at an address that is neither null nor a real entity and is never dereferenced. A
        // null found here later therefore proves that a callback stored null, and not that no
        // callback came.
        const zvpEntity* m_firedFrom = reinterpret_cast<const zvpEntity*>(1);

        // Records the number before running the hook, so m_calls shows the true order even when
        // the hook changes the lists. Every callback ends up here, and m_calls does not tell the
        // kinds apart; a test has to fire one operation at a time or give its listeners different
        // numbers.
        void hit()
        {
            m_calls->push_back(m_id);
            if (m_onCall)
                m_onCall();
        }
        void entityAddedCallback(zvpEntity*) override { hit(); }
        void entityRemovedCallback(zvpEntity*) override { hit(); }
        void entityShapeSetCallback(zvpEntity*) override { hit(); }
        void entitySetMotionTypeCallback(zvpEntity*) override { hit(); }
        void entityDeletedCallback(zvpEntity*) override { hit(); }
        void entityDeactivatedCallback(zvpEntity*) override { hit(); }
        void entityActivatedCallback(zvpEntity*) override { hit(); }
        void contactPointCallback(const zvpContactPointEvent&) override { hit(); }
        void collisionAddedCallback(const zvpCollisionEvent&) override { hit(); }
        void collisionRemovedCallback(const zvpCollisionEvent&) override { hit(); }
        void contactPointAddedCallback(zvpContactPointAddedEvent& e) override
        {
            // The origin is copied out of the event because the event may be a local of the firing
            // code and gone by the time the test looks.
            m_firedFrom = e.m_callbackFiredFrom, hit();
        }
        void contactPointRemovedCallback(zvpContactPointRemovedEvent& e) override
        {
            m_firedFrom = e.m_callbackFiredFrom, hit();
        }
        void contactProcessCallback(zvpContactProcessEvent& e) override { m_firedFrom = e.m_callbackFiredFrom, hit(); }
        void actionAddedCallback(zvpAction*) override { hit(); }
        void actionRemovedCallback(zvpAction*) override { hit(); }
        void phantomAddedCallback(zvpPhantom*) override { hit(); }
        void phantomRemovedCallback(zvpPhantom*) override { hit(); }
        void phantomShapeSetCallback(zvpPhantom*) override { hit(); }
        void constraintAddedCallback(zvpConstraintInstance*) override { hit(); }
        void constraintRemovedCallback(zvpConstraintInstance*) override { hit(); }
        void constraintViolatedCallback(zvpConstraintInstance*) override { hit(); }
        void constraintBreakingCallback(const zvpConstraintBrokenEvent&) override { hit(); }
        void constraintRepairedCallback(const zvpConstraintRepairedEvent&) override { hit(); }
        void worldDeletedCallback(zvpWorld*) override { hit(); }
        void worldRemoveAllCallback(zvpWorld*) override { hit(); }
        void islandActivatedCallback(zvpSimulationIsland*) override { hit(); }
        void islandDeactivatedCallback(zvpSimulationIsland*) override { hit(); }
        void postSimulationCallback(zvpWorld*) override { hit(); }
        void inactiveEntityMovedCallback(zvpEntity*) override { hit(); }
        void postIntegrateCallback(zvpWorld*, const zvStepInfo&) override { hit(); }
        void postCollideCallback(zvpWorld*, const zvStepInfo&) override { hit(); }
        // Differs from the world version only in the type of the first parameter. Both overloads
        // are needed because the world and island interfaces use the same callback names.
        void postIntegrateCallback(zvpSimulationIsland*, const zvStepInfo&) override { hit(); }
        void postCollideCallback(zvpSimulationIsland*, const zvStepInfo&) override { hit(); }
        void contactImpulseLimitBreachedCallback(const zvpContactImpulseLimitBreachedListenerInfo*, int) override
        {
            hit();
        }
    };

    using StreamCapture = zvTest::TimerCapture;

    // Holds what a fire operation can need: a world, an island with one entity, four listeners
    // numbered 0 to 3 and one shared record of calls. The listeners are not registered anywhere;
    // each test adds those it wants.
    struct Scene
    {
        zvTest::TestWorld m_world;
        zvpSimulationIsland m_island{ZV_NULL};
        TestEntity m_entity{1};
        Listener m_listeners[4];
        std::vector<int> m_calls;
        zvStepInfo m_step{0.0f, 1.0f};

        Scene()
        {
            for (int i = 0; i < 4; ++i)
                m_listeners[i].m_id = i, m_listeners[i].m_calls = &m_calls;
            // The world stays marked for write for the whole life of the Scene. The destructor
            // body takes the mark off before the members, m_world among them, are destroyed.
            m_world->markForWrite();
            m_island.m_entities.pushBack(&m_entity);
        }
        ~Scene() { m_world->unmarkForWrite(); }
        // Adding and removing a listener that does nothing makes the entity create its extended
        // listeners, which are then returned. It goes through the activation listeners, so
        // m_entityListeners is left as it was. It runs again on every access, also from inside a
        // callback, and relies on the entity keeping the same block after the removal; otherwise
        // listeners pushed earlier would be lost.
        zvpEntity::ExtendedListeners& ext()
        {
            NoopActivation dummy;
            m_entity.addEntityActivationListener(&dummy);
            m_entity.removeEntityActivationListener(&dummy);
            return *m_entity.getExtendedListeners();
        }
        struct NoopActivation : zvpEntityActivationListener
        {
            void entityDeactivatedCallback(zvpEntity*) override {}
            void entityActivatedCallback(zvpEntity*) override {}
        };
    };

    /// One fire operation: the array it walks (through size, add and clear), its timer and whether it compacts.
    struct FireRow
    {
        // Names the row in failure output, since all rows run through the same expectations.
        const char* m_name;
        // The exact timer text expected ahead of each listener call. Entity and world operations
        // may share a text, as "entity added" and "world entity added" do, so it does not identify
        // a row.
        const char* m_label;
        // True where the pass removes empty slots when it is done. The entity's own entity
        // listeners are the ones with false: there a cleared slot remains after the pass and is
        // skipped the next time.
        bool m_compacts;
        // The arrays hold different listener types, so the row hides them behind functions that
        // take a plain Listener and a slot number.
        std::function<void(Scene&, Listener*)> m_add;
        std::function<int(Scene&)> m_size;
        // Sets the slot to null and leaves the size alone, so the other listeners keep their
        // positions while a walk is under way.
        std::function<void(Scene&, int)> m_clear;
        std::function<void(Scene&)> m_fire;
    };

    template <typename I, typename GetArray>
    FireRow row(const char* name, const char* label, bool compacts, GetArray array, std::function<void(Scene&)> fire)
    {
        return FireRow{name,
                       label,
                       compacts,
                       [array](Scene& s, Listener* l) { array(s).pushBack(static_cast<I*>(l)); },
                       [array](Scene& s) { return array(s).getSize(); },
                       [array](Scene& s, int i) { array(s)[i] = ZV_NULL; },
                       fire};
    }

// The trailing auto& makes the getter return the array itself. With a plain deduced return type it
// would return a copy, and listeners added or cleared through it would never reach the world.
#define WORLD_ARRAY(MEMBER)                                                                                            \
    [](Scene & s) -> auto&                                                                                             \
    {                                                                                                                  \
        return s.m_world->MEMBER;                                                                                      \
    }
// Goes through ext() because the array sits in the entity's extended listeners, which have to
// exist first.
#define ENTITY_LISTENERS                                                                                               \
    [](Scene & s) -> auto&                                                                                             \
    {                                                                                                                  \
        return s.ext().m_entityListeners;                                                                              \
    }
// Contact listeners are a direct member of the entity, so nothing has to be created before they
// are reached.
#define CONTACTS                                                                                                       \
    [](Scene & s) -> auto&                                                                                             \
    {                                                                                                                  \
        return s.m_entity.m_contactListeners;                                                                          \
    }

    // Gives one row for each operation, with the timer text, the compaction flag, the array it
    // walks and the call itself. Actions, phantoms and constraints are passed as null, because the
    // listeners here do not look at those arguments. A new fire operation needs only a row here to
    // go through the whole walk test.
    std::vector<FireRow> fireRows()
    {
        using E = zvpEntityCallbackUtil;
        using W = zvpWorldCallbackUtil;
        // These two events are captured by value, because the lambdas run after this function has
        // returned and its locals are gone.
        zvpContactPointEvent cp;
        zvpCollisionEvent coll;
        return {
            row<zvpEntityListener>("entity added", "TtentAddCb", false, ENTITY_LISTENERS,
                                   [](Scene& s) { E::fireEntityAdded(&s.m_entity); }),
            row<zvpEntityListener>("entity removed", "TtentRemCb", false, ENTITY_LISTENERS,
                                   [](Scene& s) { E::fireEntityRemoved(&s.m_entity); }),
            row<zvpEntityListener>("entity shape set", "TtsetShapeCb", false, ENTITY_LISTENERS,
                                   [](Scene& s) { E::fireEntityShapeSet(&s.m_entity); }),
            row<zvpEntityListener>("entity motion type", "TtsetMotionTypeCb", false, ENTITY_LISTENERS,
                                   [](Scene& s) { E::fireEntitySetMotionType(&s.m_entity); }),
            row<zvpEntityListener>("entity deleted", "TtentDelCb", false, ENTITY_LISTENERS,
                                   [](Scene& s) { E::fireEntityDeleted(&s.m_entity); }),
            row<zvpContactListener>("entity contact point", "TtcpCb", true, CONTACTS,
                                    [cp](Scene& s) { E::fireContactPointCallback(&s.m_entity, cp); }),
            row<zvpContactListener>("entity collision added", "TtNewCollCb", true, CONTACTS,
                                    [coll](Scene& s) { E::fireCollisionAdded(&s.m_entity, coll); }),
            row<zvpContactListener>("entity collision removed", "TtFinCollCb", true, CONTACTS,
                                    [coll](Scene& s) { E::fireCollisionRemoved(&s.m_entity, coll); }),
            row<zvpContactListener>("entity point added", "TtcpAddCb", true, CONTACTS,
                                    [](Scene& s)
                                    {
                                        // Point and process events are passed by non-const
                                        // reference and carry the origin field, so each call makes
                                        // its own; nothing is left over from an earlier pass.
                                        zvpContactPointAddedEvent e;
                                        E::fireContactPointAdded(&s.m_entity, e);
                                    }),
            row<zvpContactListener>("entity point removed", "TtcpRemCb", true, CONTACTS,
                                    [](Scene& s)
                                    {
                                        zvpContactPointRemovedEvent e;
                                        E::fireContactPointRemoved(&s.m_entity, e);
                                    }),
            row<zvpContactListener>("entity process", "TtcpProCb", true, CONTACTS,
                                    [](Scene& s)
                                    {
                                        // The text for the entity's process pass is "TtcpProCb",
                                        // while the world's row expects "TtcpProcCb". The
                                        // comparison is exact, so the two must not be merged.
                                        zvpContactProcessEvent e;
                                        E::fireContactProcess(&s.m_entity, e);
                                    }),
            row<zvpActionListener>("action added", "TtactAddCb", true, WORLD_ARRAY(m_actionListeners),
                                   [](Scene& s) { W::fireActionAdded(s.m_world.m_world, ZV_NULL); }),
            row<zvpActionListener>("action removed", "TtactRemCb", true, WORLD_ARRAY(m_actionListeners),
                                   [](Scene& s) { W::fireActionRemoved(s.m_world.m_world, ZV_NULL); }),
            row<zvpEntityListener>("world entity added", "TtentAddCb", true, WORLD_ARRAY(m_entityListeners),
                                   [](Scene& s) { W::fireEntityAdded(s.m_world.m_world, &s.m_entity); }),
            row<zvpEntityListener>("world entity removed", "TtentRemCb", true, WORLD_ARRAY(m_entityListeners),
                                   [](Scene& s) { W::fireEntityRemoved(s.m_world.m_world, &s.m_entity); }),
            row<zvpEntityListener>("world shape set", "TtsetShapeCb", true, WORLD_ARRAY(m_entityListeners),
                                   [](Scene& s) { W::fireEntityShapeSet(s.m_world.m_world, &s.m_entity); }),
            row<zvpEntityListener>("world motion type", "TtsetMotionTypeCb", true, WORLD_ARRAY(m_entityListeners),
                                   [](Scene& s) { W::fireEntitySetMotionType(s.m_world.m_world, &s.m_entity); }),
            row<zvpPhantomListener>("phantom added", "TtphntAddCb", true, WORLD_ARRAY(m_phantomListeners),
                                    [](Scene& s) { W::firePhantomAdded(s.m_world.m_world, ZV_NULL); }),
            row<zvpPhantomListener>("phantom removed", "TtphntRemCb", true, WORLD_ARRAY(m_phantomListeners),
                                    [](Scene& s) { W::firePhantomRemoved(s.m_world.m_world, ZV_NULL); }),
            row<zvpPhantomListener>("phantom shape", "TtsetShapeCb", true, WORLD_ARRAY(m_phantomListeners),
                                    [](Scene& s) { W::firePhantomShapeSet(s.m_world.m_world, ZV_NULL); }),
            row<zvpConstraintListener>("constraint added", "TtconAddCb", true, WORLD_ARRAY(m_constraintListeners),
                                       [](Scene& s) { W::fireConstraintAdded(s.m_world.m_world, ZV_NULL); }),
            row<zvpConstraintListener>("constraint removed", "TtconRemCb", true, WORLD_ARRAY(m_constraintListeners),
                                       [](Scene& s) { W::fireConstraintRemoved(s.m_world.m_world, ZV_NULL); }),
            row<zvpConstraintListener>("constraint violated", "TtconVioCb", true, WORLD_ARRAY(m_constraintListeners),
                                       [](Scene& s) { W::fireConstraintViolated(s.m_world.m_world, ZV_NULL); }),
            row<zvpConstraintListener>(
                "constraint broken", "TtconBrokenCb", true, WORLD_ARRAY(m_constraintListeners),
                [](Scene& s) {
                    W::fireConstraintBroken(s.m_world.m_world, *reinterpret_cast<const zvpConstraintBrokenEvent*>(&s));
                }),
            row<zvpConstraintListener>(
                "constraint repaired", "TtconRepairedCb", true, WORLD_ARRAY(m_constraintListeners),
                [](Scene& s) {
                    W::fireConstraintRepaired(s.m_world.m_world,
                                              *reinterpret_cast<const zvpConstraintRepairedEvent*>(&s));
                }),
            row<zvpContactListener>("world contact point", "TtcpCb", true, WORLD_ARRAY(m_contactListeners),
                                    [cp](Scene& s) { W::fireContactPointCallback(s.m_world.m_world, cp); }),
            row<zvpContactListener>("world collision added", "TtNewCollCb", true, WORLD_ARRAY(m_contactListeners),
                                    [coll](Scene& s) { W::fireCollisionAdded(s.m_world.m_world, coll); }),
            row<zvpContactListener>("world collision removed", "TtFinCollCb", true, WORLD_ARRAY(m_contactListeners),
                                    [coll](Scene& s) { W::fireCollisionRemoved(s.m_world.m_world, coll); }),
            row<zvpContactListener>("world point added", "TtcpAddCb", true, WORLD_ARRAY(m_contactListeners),
                                    [](Scene& s)
                                    {
                                        zvpContactPointAddedEvent e;
                                        W::fireContactPointAdded(s.m_world.m_world, e);
                                    }),
            row<zvpContactListener>("world point removed", "TtcpRemCb", true, WORLD_ARRAY(m_contactListeners),
                                    [](Scene& s)
                                    {
                                        zvpContactPointRemovedEvent e;
                                        W::fireContactPointRemoved(s.m_world.m_world, e);
                                    }),
            row<zvpContactListener>("world process", "TtcpProcCb", true, WORLD_ARRAY(m_contactListeners),
                                    [](Scene& s)
                                    {
                                        zvpContactProcessEvent e;
                                        W::fireContactProcess(s.m_world.m_world, e);
                                    }),
            row<zvpWorldDeletionListener>("world deleted", "TtworldDelCb", true, WORLD_ARRAY(m_worldDeletionListeners),
                                          [](Scene& s) { W::fireWorldDeleted(s.m_world.m_world); }),
            row<zvpWorldDeletionListener>("world remove all", "TtworldDelCb", true,
                                          WORLD_ARRAY(m_worldDeletionListeners),
                                          [](Scene& s) { W::fireWorldRemoveAll(s.m_world.m_world); }),
            row<zvpIslandActivationListener>("island activated", "TtislActCb", true,
                                             WORLD_ARRAY(m_islandActivationListeners),
                                             [](Scene& s) { W::fireIslandActivated(s.m_world.m_world, &s.m_island); }),
            row<zvpIslandActivationListener>(
                "island deactivated", "TtislDeacCb", true, WORLD_ARRAY(m_islandActivationListeners),
                [](Scene& s) { W::fireIslandDeactivated(s.m_world.m_world, &s.m_island); }),
            row<zvpWorldPostSimulationListener>("post simulation", "TtpostSimCb", true,
                                                WORLD_ARRAY(m_worldPostSimulationListeners),
                                                [](Scene& s) { W::fireWorldPostSimulation(s.m_world.m_world); }),
            row<zvpWorldPostSimulationListener>("entity moved", "TtentMvdCb", true,
                                                WORLD_ARRAY(m_worldPostSimulationListeners),
                                                [](Scene& s) { W::fireEntityMoved(s.m_world.m_world, &s.m_entity); }),
            row<zvpWorldPostIntegrateListener>(
                "world post integrate", "TtpostIntCb", true, WORLD_ARRAY(m_worldPostIntegrateListeners),
                [](Scene& s) { W::fireWorldPostIntegrate(s.m_world.m_world, s.m_step); }),
            row<zvpWorldPostCollideListener>("world post collide", "TtpostCollCb", true,
                                             WORLD_ARRAY(m_worldPostCollideListeners),
                                             [](Scene& s) { W::fireWorldPostCollide(s.m_world.m_world, s.m_step); }),
            row<zvpIslandPostIntegrateListener>(
                "island post integrate", "TtpostIntCb", true, WORLD_ARRAY(m_islandPostIntegrateListeners),
                [](Scene& s) { W::fireIslandPostIntegrate(s.m_world.m_world, &s.m_island, s.m_step); }),
            row<zvpIslandPostCollideListener>(
                "island post collide", "TtpostCollCb", true, WORLD_ARRAY(m_islandPostCollideListeners),
                [](Scene& s) { W::fireIslandPostCollide(s.m_world.m_world, &s.m_island, s.m_step); }),
            row<zvpContactImpulseLimitBreachedListener>(
                "impulse limit", "TtimpLimitCb", true, WORLD_ARRAY(m_contactImpulseLimitBreachedListeners),
                [](Scene& s) { W::fireContactImpulseLimitBreached(s.m_world.m_world, ZV_NULL, 0); }),
        };
    }
} // namespace

TEST(zvpCallbackUtil, EveryFireOperationWalksLastFirstUnderItsTimer)
{
    for (const FireRow& r : fireRows())
    {
        SCOPED_TRACE(r.m_name);
        // Each row gets a new world, entity and call record, so listeners or empty slots from one
        // row cannot reach the next.
        Scene s;
        StreamCapture stream;
        for (int i = 0; i < 3; ++i)
            r.m_add(s, &s.m_listeners[i]);
        r.m_fire(s);
        // Listeners 0, 1 and 2 were added in this order and are called from the last slot down to
        // the first.
        EXPECT_EQ((std::vector<int>{2, 1, 0}), s.m_calls);
        // Every listener call has its own pair of entries, so three listeners give six. One pair
        // around the whole walk would give only two.
        const std::vector<std::string> expectedLabels = {r.m_label, "Et", r.m_label, "Et", r.m_label, "Et"};
        EXPECT_EQ(expectedLabels, stream.labels());

        // A listener clearing its own slot and the slot of one not yet called; one appended.
        s.m_calls.clear();
        // The hook runs while the walk stands at slot 1. Slot 0 is still ahead and becomes null;
        // listener 3 lands in slot 3, which the walk has already passed by going downwards.
        s.m_listeners[1].m_onCall = [&s, &r]()
        {
            r.m_clear(s, 1);
            r.m_clear(s, 0);
            r.m_add(s, &s.m_listeners[3]);
        };
        r.m_fire(s);
        EXPECT_EQ((std::vector<int>{2, 1}), s.m_calls) << "the cleared one is skipped, the appended one waits";
        s.m_listeners[1].m_onCall = nullptr;
        // Slots 0 and 1 are now null, slots 2 and 3 hold listeners 2 and 3. A compacting pass
        // leaves 2 entries, the others keep all 4.
        EXPECT_EQ(r.m_compacts ? 2 : 4, r.m_size(s)) << "compaction only where the pass compacts";
        s.m_calls.clear();
        r.m_fire(s);
        // The outcome is the same with and without compaction: the appended listener is now called
        // first, and null slots that remained are skipped.
        EXPECT_EQ((std::vector<int>{3, 2}), s.m_calls);
    }
}

// An entity pass must store the entity as the origin, a world pass must store null. Listener 0 is
// registered only with the entity and listener 1 only with the world, so each of them sees one
// pass.
TEST(zvpCallbackUtil, ContactEventsSayWhoseListenersAreCalled)
{
    Scene s;
    s.m_entity.addContactListener(&s.m_listeners[0]);
    s.m_world->m_contactListeners.pushBack(&s.m_listeners[1]);
    // The same event goes through both passes, entity first. The world pass therefore has to write
    // null itself and cannot count on finding the field empty.
    zvpContactProcessEvent e;
    zvpEntityCallbackUtil::fireContactProcess(&s.m_entity, e);
    zvpWorldCallbackUtil::fireContactProcess(s.m_world.m_world, e);
    EXPECT_EQ(&s.m_entity, s.m_listeners[0].m_firedFrom);
    EXPECT_EQ(ZV_NULL, s.m_listeners[1].m_firedFrom);
}

// Here entries leave the array during the walk instead of being set to null, so the walk has to
// follow the change in size to stay inside the list.
TEST(zvpCallbackUtil, PostSimulationFollowsAShrinkingList)
{
    Scene s;
    // A reference to the world's own array, so that the hook changes the list that is being
    // walked.
    zvArray<zvpWorldPostSimulationListener*>& list = s.m_world->m_worldPostSimulationListeners;
    for (int i = 0; i < 4; ++i)
        list.pushBack(&s.m_listeners[i]);
    // Listener 3 takes itself and listener 2 out of the list for good: the walk moves down by two.
    s.m_listeners[3].m_onCall = [&list]() { list.removeAtAndCopy(2, 2); };
    zvpWorldCallbackUtil::fireWorldPostSimulation(s.m_world.m_world);
    // The walk stands at slot 3 when the size drops from 4 to 2, so its position moves to 3 - 2 =
    // 1 and the next slot visited is 0. Listener 1 is still in the list but is passed over in this
    // pass.
    EXPECT_EQ((std::vector<int>{3, 0}), s.m_calls);
    EXPECT_EQ(2, list.getSize());
}

namespace
{
    /// An action that never lets go of its entity: the removal has to take it out itself.
    class StubbornAction : public zvpAction
    {
    public:
        void applyAction(const zvStepInfo&) override {}
        void getEntities(zvArray<zvpEntity*>&) override {}
        // Does nothing when told, so the action stays in the entity's m_actions. An action that
        // removed itself here would not reach the part of the removal that handles entries left
        // behind.
        void entityRemovedCallback(zvpEntity*) override {}
        zvpAction* clone(const zvArray<zvpEntity*>&, const zvArray<zvpPhantom*>&) const override { return ZV_NULL; }
    };
} // namespace

TEST(zvpCallbackUtil, EntityRemovedDetachesMastersSortedSlavesThenActions)
{
    // Created first so that it covers every step below. It is checked for no report after the
    // orderly removal, then for reports, and is cleared before the last part.
    zvTest::MessageCapture capture;
    Scene s;
    TestEntity fixed(2, zvpMotion::MOTION_FIXED), other(9), third(4), fourth(6);
    // The entity being removed comes first in master and second in slave, so it has one constraint
    // in each role. Slave carries the lower number, 1 against 5, which shows that the roles decide
    // the order here and not the numbers.
    TestConstraint master(&other, &third, 5), slave(&fourth, &other, 1);
    master.attach();
    slave.attach();
    // s_told is static and shared by all TestConstraint objects, so it has to be emptied before
    // each removal whose order is compared.
    TestConstraint::s_told.clear();
    zvpEntityCallbackUtil::fireEntityRemoved(&other);
    EXPECT_EQ((std::vector<const zvpConstraintInstance*>{&master, &slave}), TestConstraint::s_told);
    // Both constraints let go when told, so nothing is reported, and the entity is free to be used
    // again in the steps below.
    EXPECT_FALSE(capture.hasId(0xf0403423));

    // A fixed body's slaves are told in their deterministic order.
    TestConstraint a(&other, &fixed, 8), b(&third, &fixed, 3);
    a.attach();
    b.attach();
    TestConstraint::s_told.clear();
    zvpEntityCallbackUtil::fireEntityRemoved(&fixed);
    // b, with number 3, is told before a, with number 8, although a was attached first. Plain
    // attachment order would give a, b.
    EXPECT_EQ((std::vector<const zvpConstraintInstance*>{&b, &a}), TestConstraint::s_told);

    // Entries that do not detach are reported and taken out, so the walk ends.
    TestConstraint stubborn(&other, &third, 1, false);
    // The final false makes this constraint stay attached when it is told of the removal, just as
    // the action below stays in its list.
    stubborn.attach();
    StubbornAction stubbornAction;
    zvpAction* action = &stubbornAction;
    // Pushed directly into the entity's list, without a world. The list holds a bare pointer to a
    // local object, so the entry must be gone before the test ends.
    other.m_actions.pushBack(action);
    zvpEntityCallbackUtil::fireEntityRemoved(&other);
    EXPECT_TRUE(capture.hasId(0xf0403423));
    EXPECT_TRUE(capture.hasId(0xad78dd56));
    // Being empty proves that the pass took the entries out itself. A loop that waited for them to
    // leave by themselves would never finish.
    EXPECT_TRUE(other.m_constraintsMaster.isEmpty() && other.m_actions.isEmpty());
    // The removal emptied the entity's list; this ends the attachment from the constraint's side,
    // before the next constraint joins the same two entities.
    stubborn.detach();

    // Adding an entity that already carries constraints or actions is reported.
    capture.clear();
    TestConstraint early(&other, &third, 2);
    // Gives the entity a constraint and, on the next line, an action before it is announced as
    // added. Each of the two leftovers has its own message, and the capture was cleared so that
    // only new reports count.
    early.attach();
    other.m_actions.pushBack(action);
    zvpEntityCallbackUtil::fireEntityAdded(&other);
    EXPECT_TRUE(capture.hasId(0xf0356434));
    EXPECT_TRUE(capture.hasId(0xad000240));
    // Takes the action out by hand, which relies on fireEntityAdded() reporting the entries and
    // leaving them in place.
    other.m_actions.popBack();
    early.detach();
}

TEST(zvpCallbackUtil, IslandActivationDefersQueuedWorkUntilTheWholeIslandHeard)
{
    Scene s;
    TestEntity second(3);
    s.m_island.m_entities.pushBack(&second);
    // One listener on each level: 0 on the world for islands, 1 on the first entity of the island,
    // 2 on the second. The numbers follow the order in which they should be called.
    s.m_world->m_islandActivationListeners.pushBack(&s.m_listeners[0]);
    s.m_entity.addEntityActivationListener(&s.m_listeners[1]);
    second.addEntityActivationListener(&s.m_listeners[2]);
    // The hook is a plain function pointer, so its lambda cannot capture the Scene. A static
    // pointer can be used without capture; it is set again on every run, because the Scene is new
    // each time.
    static std::vector<int>* calls;
    calls = &s.m_calls;
    // 99 marks the moment when queued work runs. No listener has this number, so its place in
    // m_calls is unmistakable.
    zvpEntityWorldAccess::s_executePendingOperations = [](zvpWorld*) { calls->push_back(99); };
    // Pretends that one operation is waiting, so that there is something to run when the lock is
    // released.
    s.m_world->m_pendingOperationsCount = 1;
    // Each listener asks for world work; it must wait for the unlock.
    for (int i = 0; i < 3; ++i)
        s.m_listeners[i].m_onCall = [&s]()
        { EXPECT_TRUE(zvpEntityWorldAccess::areCriticalOperationsLocked(s.m_world.m_world)); };
    zvpWorldCallbackUtil::fireIslandActivated(s.m_world.m_world, &s.m_island);
    // The world's island listener comes first, then the entities in island order, and the queued
    // work only after the last of them. A 99 any earlier would mean that the world could change
    // while part of the island had not yet been told.
    EXPECT_EQ((std::vector<int>{0, 1, 2, 99}), s.m_calls);
    // Back at zero, so each lock taken during the pass was released again.
    EXPECT_EQ(0, s.m_world->m_criticalOperationsLockCount);
    // The hook is static and would stay set for later tests, where it would write through calls
    // into the m_calls of a Scene that no longer exists.
    zvpEntityWorldAccess::s_executePendingOperations = ZV_NULL;
}
