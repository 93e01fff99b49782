#include <Rigidsim/Utilities/Dynamics/SaveContactPoints/zvpSaveContactPointsTestSupport.h>

#include <Rigidsim/Collide/Agent3/ListAgent3/zvpListAgent3.h>
#include <Rigidsim/Collide/Agent3/Machine/1n/zvpAgent1nTrack.h>
#include <Rigidsim/Collide/Agent3/PredGskCylinderAgent3/zvpPredGskCylinderAgent3.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Misc/Transform/zvpTransformShape.h>
#include <Rigidsim/Dynamics/Collide/ContactListener/zvpContactListener.h>
#include <Rigidsim/Internal/Collide/Gjk/GskManifold/zvpGskManifold.h>
#include <Rigidsim/Internal/Collide/Gjk/zvpGskCache.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Utilities/Dynamics/SaveContactPoints/zvpSaveContactPointsReflection.h>

#include <Rigidsim/Dynamics/World/zvpMeshTestShapes.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstring>

namespace
{
    typedef zvpSerializedAgentNnEntry Record;
    typedef zvpSaveContactPointsUtil Util;
    using zvTest::ContactScene;
    using zvTest::SceneShapes;
    using zvTest::Snapshot;

    constexpr int SETTLE_STEPS = 30;

    const zvpSimpleConstraintContactMgr* mgrOf(const zvpAgentNnEntry* entry)
    {
        return static_cast<const zvpSimpleConstraintContactMgr*>(entry->m_contactMgr);
    }

    /// The record's points, properties and id table equal the live pair's.
    void expectLiveEqualsRecord(const zvpAgentNnEntry* entry, const Record& r)
    {
        const zvpSimpleConstraintContactMgr* mgr = mgrOf(entry);
        const zvpSimpleContactConstraintAtom* atom = mgr->m_contactConstraintData.m_atom;
        const int n = atom->m_numContactPoints;
        ASSERT_EQ(n, r.m_atom.m_numContactPoints);
        ASSERT_EQ(r.m_contactPoints.getSize(), n);
        EXPECT_EQ(std::memcmp(atom->getContactPoints(), r.m_contactPoints.begin(), n * sizeof(zvContactPoint)), 0);
        ASSERT_EQ(r.m_propertiesStream.getSize(), n * atom->m_contactPointPropertiesStriding);
        EXPECT_EQ(
            std::memcmp(reinterpret_cast<const zvUint8*>(atom->getContactPoints() + atom->m_numReservedContactPoints),
                        r.m_propertiesStream.begin(), r.m_propertiesStream.getSize()),
            0);
        const zvInplaceArray<zvUint8, 8>& ids = mgr->m_contactConstraintData.m_idMgrA.m_values;
        ASSERT_EQ(ids.getSize(), r.m_cpIdMgr.getSize());
        EXPECT_EQ(std::memcmp(ids.begin(), r.m_cpIdMgr.begin(), ids.getSize()), 0);
    }

    /// Ids are places in the saving scene's body list; loading maps them to the bodies standing for them.
    std::vector<zvpRigidBody*> s_idBodies;
    std::vector<zvpRigidBody*> s_idTargets;
    zvUint32 idOf(zvpEntity* e)
    {
        for (std::size_t i = 0; i < s_idBodies.size(); ++i)
            if (s_idBodies[i] == e)
                return zvUint32(i);
        return 0xFFFFFFFFu;
    }
    zvpEntity* entityOf(zvUint32 id)
    {
        return id < s_idTargets.size() ? s_idTargets[id] : ZV_NULL;
    }

    Util::SavePointsInput byIds()
    {
        Util::SavePointsInput in;
        in.m_useEntityIds = true;
        in.m_getIdForEntity = idOf;
        return in;
    }
    Util::LoadPointsInput loadByIds()
    {
        Util::LoadPointsInput in;
        in.m_getEntityFromId = entityOf;
        return in;
    }
    /// The target bodies of a copy, reversed or not, in the source's order.
    void mapIds(const ContactScene& source, const ContactScene& copy, bool reversed)
    {
        s_idBodies = source.m_bodies;
        s_idTargets.assign(source.m_bodies.size(), ZV_NULL);
        s_idTargets[0] = copy.m_ground;
        const std::size_t n = source.m_bodies.size() - 1;
        for (std::size_t i = 0; i < n; ++i)
            s_idTargets[i + 1] = copy.m_bodies[1 + (reversed ? n - 1 - i : i)];
    }

    /// A settled stack of four boxes on the ground, saved with ids.
    struct Stack
    {
        explicit Stack(const SceneShapes& shapes) : scene(shapes)
        {
            scene.addStack(4);
            scene.step(SETTLE_STEPS);
            s_idBodies = scene.m_bodies;
            Util::saveContactPoints(byIds(), scene.m_world, snap.m_records);
        }
        /// Copies of the bodies into the scene, the ids mapped to them.
        void copyInto(ContactScene& copy, bool reversed = false) const
        {
            copy.copyBodies(scene, reversed);
            mapIds(scene, copy, reversed);
        }
        ContactScene scene;
        Snapshot snap;
    };
} // namespace

TEST(zvpSaveContactPointsUtil, SavingAStackGivesOneRecordPerTouchingPair)
{
    SceneShapes shapes;
    Stack stack(shapes);
    ContactScene& s = stack.scene;
    Snapshot snap;
    Util::saveContactPoints(Util::SavePointsInput(), s.m_world, snap.m_records);
    ASSERT_EQ(snap.m_records.getSize(), 4);
    const zvpEntity* below[4] = {s.m_ground, s.body(0), s.body(1), s.body(2)};
    for (int i = 0; i < 4; ++i)
    {
        // Each box rests on the one below it (the lowest on the ground).
        const Record* found = ZV_NULL;
        for (const Record* r : snap.m_records)
            if ((r->m_bodyA == s.body(i) && r->m_bodyB == below[i]) ||
                (r->m_bodyB == s.body(i) && r->m_bodyA == below[i]))
                found = r;
        ASSERT_NE(found, nullptr) << "box " << i;
        EXPECT_EQ(found->m_agentType, Record::BOX_BOX_AGENT3);
        EXPECT_GT(found->m_atom.m_numContactPoints, 0);
        EXPECT_EQ(found->getReferenceCount(), 1);
        expectLiveEqualsRecord(s.entryBetween(found->m_bodyA, found->m_bodyB), *found);
    }
}

TEST(zvpSaveContactPointsUtil, SavingSkipsAgent2PairsAndSavesListedPairsOnce)
{
    SceneShapes shapes;
    ContactScene s(shapes);
    s.addStack(2);
    // A sphere on the ground is handled by an agent2 agent.
    s.addBody(shapes.m_sphere, 4.0f, 0.5f, 0.0f);
    s.step(SETTLE_STEPS);
    {
        zvTest::MessageCapture capture;
        Snapshot snap;
        Util::saveContactPoints(Util::SavePointsInput(), s.m_world, snap.m_records);
        EXPECT_EQ(snap.m_records.getSize(), 2);
        EXPECT_EQ(
            capture.count("Agent2 technology not supported by zvpSaveContactPointsUtil. Unregister agent2 agents, "
                          "to save contact points between zvRigidBodies."),
            1);
        EXPECT_EQ(capture.count("Contacts not saved"), 1);
    }
    {
        // box 0 touches the ground and box 1: their pair is saved once.
        Snapshot snap;
        zvpEntity* listed[2] = {s.body(0), s.body(1)};
        Util::saveContactPoints(Util::SavePointsInput(), listed, 2, snap.m_records);
        ASSERT_EQ(snap.m_records.getSize(), 2);
        int between = 0;
        for (const Record* r : snap.m_records)
            between += (r->m_bodyA == s.body(0) && r->m_bodyB == s.body(1)) ||
                       (r->m_bodyA == s.body(1) && r->m_bodyB == s.body(0));
        EXPECT_EQ(between, 1);
    }
    {
        zvTest::MessageCapture capture;
        Snapshot snap;
        zvpRigidBody* outside = new zvpRigidBody(ContactScene::dynamicInfo(shapes.m_box, 0, 0, 0));
        zvpEntity* listed[1] = {outside};
        Util::saveContactPoints(Util::SavePointsInput(), listed, 1, snap.m_records);
        EXPECT_TRUE(snap.m_records.isEmpty());
        EXPECT_TRUE(capture.contains("Attempting to save contact points of an zvpEntity that's not in an zvpWorld."));
        outside->removeReference();
    }
}

// Listed bodies saved while the copy of the first body's agents (the ground and the box on it) is refused:
// the save says it is short instead of leaving the pairs out in silence.
TEST(zvpSaveContactPointsUtil, ASaveRefusedTheCopyOfABodysAgentsSaysSo)
{
    SceneShapes shapes;
    ContactScene s(shapes);
    s.addStack(2);
    s.step(SETTLE_STEPS);
    zvpEntity* listed[2] = {s.body(0), s.body(1)};
    ASSERT_EQ(2, s.body(0)->getCollidable()->getCollisionEntries().getSize());
    class RefuseTheCopy : public zvTest::ForwardingAllocator
    {
    public:
        using zvTest::ForwardingAllocator::ForwardingAllocator;
        void* allocateBlock(int size) override
        {
            if (size == int(2 * sizeof(zvpLinkedCollidable::CollisionEntry)) && !m_refused)
            {
                m_refused = true;
                return ZV_NULL;
            }
            return m_next.allocateBlock(size);
        }
        bool m_refused = false;
    } refusing(zvMemoryRouter::getInstance().heap());
    Snapshot snap;
    zvTest::MessageCapture capture;
    {
        zvTest::ScopedHeap scope(refusing);
        Util::saveContactPoints(Util::SavePointsInput(), listed, 2, snap.m_records);
    }
    ASSERT_TRUE(refusing.m_refused);
    EXPECT_TRUE(snap.m_records.isEmpty());
    EXPECT_TRUE(capture.hasId(0x5A17E022)) << capture.text();
}

// Each form of the save under each heap request refused in turn (the records, their list's growth, the copies
// of the points): it saves every pair, or says it is short, never writes through a refused record and never
// saves a record without its points.
TEST(zvpSaveContactPointsUtil, ASaveRefusedARecordSavesWholeOrSaysSo)
{
    SceneShapes shapes;
    ContactScene s(shapes);
    s.addStack(3);
    s.step(SETTLE_STEPS);
    zvpEntity* listed[3] = {s.body(0), s.body(1), s.body(2)};
    zvArray<zvpAgentNnEntry*> pairs;
    for (const zvpLinkedCollidable::CollisionEntry& e : s.body(1)->getCollidable()->getCollisionEntries())
        pairs.pushBack(e.m_agentEntry);
    ASSERT_EQ(2, pairs.getSize());
    const std::function<void(Util::Records&)> forms[] = {
        [&](Util::Records& out) { Util::saveContactPoints(Util::SavePointsInput(), s.m_world, out); },
        [&](Util::Records& out) { Util::saveContactPoints(Util::SavePointsInput(), listed, 3, out); },
        [&](Util::Records& out) { Util::saveContactPoints(Util::SavePointsInput(), pairs.begin(), 2, out); },
    };
    const int whole[] = {3, 3, 2};
    for (int f = 0; f < 3; ++f)
        for (int refuse = 0;; ++refuse)
        {
            SCOPED_TRACE(testing::Message() << "form " << f << ", request " << refuse << " refused");
            zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
            refusing.m_refuse = refuse;
            Snapshot snap;
            zvTest::MessageCapture capture;
            {
                zvTest::ScopedHeap scope(refusing);
                forms[f](snap.m_records);
            }
            if (refusing.m_count <= refuse)
            {
                EXPECT_EQ(whole[f], snap.m_records.getSize());
                break;
            }
            if (snap.m_records.getSize() != whole[f])
            {
                EXPECT_TRUE(capture.hasId(0x5A17E025) || capture.hasId(0x5A17E022) ||
                            capture.contains("Contacts not saved"))
                    << capture.text();
            }
            for (const Record* r : snap.m_records)
            {
                EXPECT_TRUE(r->m_bodyA != ZV_NULL && r->m_bodyB != ZV_NULL);
                // A saved record holds every point of its atom, with their properties and ids.
                const int n = r->m_atom.m_numContactPoints;
                EXPECT_EQ(n, r->m_contactPoints.getSize());
                EXPECT_EQ(n * r->m_atom.m_contactPointPropertiesStriding, r->m_propertiesStream.getSize());
                EXPECT_FALSE(r->m_cpIdMgr.isEmpty());
            }
        }
}

// The save of listed bodies with every request of one size refused, for each size it asks for: it saves
// each pair once, or says it is short, never a pair twice.
TEST(zvpSaveContactPointsUtil, AListedSaveRefusedOneSizeSavesEachPairOnceOrSaysSo)
{
    SceneShapes shapes;
    ContactScene s(shapes);
    s.addStack(3);
    s.step(SETTLE_STEPS);
    zvpEntity* listed[3] = {s.body(0), s.body(1), s.body(2)};
    std::vector<int> sizes;
    {
        class Sizes : public zvTest::ForwardingAllocator
        {
        public:
            using zvTest::ForwardingAllocator::ForwardingAllocator;
            void* allocateBlock(int size) override
            {
                if (std::find(m_sizes->begin(), m_sizes->end(), size) == m_sizes->end())
                    m_sizes->push_back(size);
                return m_next.allocateBlock(size);
            }
            std::vector<int>* m_sizes = ZV_NULL;
        } recording(zvMemoryRouter::getInstance().heap());
        recording.m_sizes = &sizes;
        Snapshot snap;
        {
            zvTest::ScopedHeap scope(recording);
            Util::saveContactPoints(Util::SavePointsInput(), listed, 3, snap.m_records);
        }
        ASSERT_EQ(3, snap.m_records.getSize());
    }
    for (const int size : sizes)
    {
        SCOPED_TRACE(testing::Message() << "requests of " << size << " bytes refused");
        zvTest::RefuseOneSizeAllocator refusing(zvMemoryRouter::getInstance().heap(), size);
        Snapshot snap;
        zvTest::MessageCapture capture;
        {
            zvTest::ScopedHeap scope(refusing);
            Util::saveContactPoints(Util::SavePointsInput(), listed, 3, snap.m_records);
        }
        EXPECT_LE(snap.m_records.getSize(), 3);
        if (snap.m_records.getSize() != 3)
        {
            EXPECT_TRUE(capture.hasId(0x5A17E025) || capture.hasId(0x5A17E022) || capture.contains("Contacts not saved"))
                << capture.text();
        }
    }
}

TEST(zvpSaveContactPointsUtil, RoundTripByIdsRestoresTheContactsAndKeepsTheMotion)
{
    SceneShapes shapes;
    Stack original(shapes);
    Snapshot& snap = original.snap;
    ASSERT_EQ(snap.m_records.getSize(), 4);

    ContactScene loaded(shapes), plain(shapes);
    original.copyInto(loaded);
    plain.copyBodies(original.scene);
    zvTest::MessageCapture capture;
    Util::loadContactPoints(loadByIds(), snap.m_records, loaded.m_world);
    EXPECT_FALSE(capture.contains("Deserialization failed.")) << capture.text();
    EXPECT_EQ(snap.m_records.getSize(), 4);
    for (const Record* r : snap.m_records)
    {
        const zvpAgentNnEntry* entry = loaded.entryBetween(entityOf(r->m_bodyAId), entityOf(r->m_bodyBId));
        ASSERT_NE(entry, nullptr);
        expectLiveEqualsRecord(entry, *r);
        // The restored constraint is back in the world with the island's accounting.
        const zvpConstraintInstance& c = mgrOf(entry)->m_constraint;
        EXPECT_NE(c.m_owner, nullptr);
        EXPECT_NE(c.m_internal, nullptr);
    }

    original.scene.step();
    loaded.step();
    plain.step();
    EXPECT_LT(loaded.distanceTo(original.scene), plain.distanceTo(original.scene));
}

// The load of a stack's records into a copy, stepped (its pairs' constraints in) or not (out, to be
// added by the load), each heap request refused in turn: every pair is either restored as saved or
// keeps a live atom of its own, a pair with points has its constraint in the island, and the world
// steps on. In a copy whose bodies were added the other way round, the load turns pairs, and a turned
// pair's constraint goes back in with the other body as its master.
TEST(zvpSaveContactPointsUtil, ALoadRefusedAnyRequestRestoresEachPairOrLeavesItColliding)
{
    SceneShapes shapes;
    for (const bool reversed : {false, true})
    for (const bool stepped : {true, false})
    for (int refuse = 0;; ++refuse)
    {
        SCOPED_TRACE(testing::Message() << (reversed ? "reversed " : "") << (stepped ? "stepped" : "fresh")
                                        << " copy, request " << refuse << " refused");
        Stack original(shapes);
        ASSERT_EQ(original.snap.m_records.getSize(), 4);
        ContactScene loaded(shapes);
        original.copyInto(loaded, reversed);
        if (stepped)
            loaded.step();
        zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
        refusing.m_refuse = refuse;
        {
            zvTest::MessageCapture capture;
            zvTest::ScopedHeap scope(refusing);
            Util::loadContactPoints(loadByIds(), original.snap.m_records, loaded.m_world);
        }
        for (const Record* r : original.snap.m_records)
        {
            const zvpAgentNnEntry* entry = loaded.entryBetween(entityOf(r->m_bodyAId), entityOf(r->m_bodyBId));
            if (entry != ZV_NULL && entry->m_contactMgr != ZV_NULL)
            {
                const zvpSimpleConstraintContactMgr* mgr = mgrOf(entry);
                ASSERT_NE(mgr->m_contactConstraintData.m_atom, nullptr);
                // Points are solved only while their constraint is in the island.
                EXPECT_TRUE(mgr->m_contactConstraintData.m_atom->m_numContactPoints == 0 ||
                            mgr->m_constraint.getOwner() != ZV_NULL);
            }
        }
        loaded.step();
        if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
            break;
    }
}

namespace
{
    /// Passes the requests counted (from 0) below m_from to another allocator and refuses the rest.
    struct RefuseFromAllocator : zvTest::ForwardingAllocator
    {
        explicit RefuseFromAllocator(zvMemoryAllocator& next) : ForwardingAllocator(next) {}
        void* allocateBlock(int size) override { return m_count++ >= m_from ? ZV_NULL : m_next.allocateBlock(size); }
        int m_count = 0;
        int m_from = 0;
    };
} // namespace

// The load of a stack's records into a fresh copy for its listed bodies, the heap refusing every request
// from each one on in turn: every pair is restored as saved, or the load says why not (a refused list of the
// bodies loaded nothing, and the load did not say so: only the list's own error was heard).
TEST(zvpSaveContactPointsUtil, AListedLoadRefusedFromAnyRequestOnRestoresEveryPairOrSaysSo)
{
    SceneShapes shapes;
    const auto restored = [](const zvpAgentNnEntry* entry, const Record& r)
    {
        if (entry == ZV_NULL || entry->m_contactMgr == ZV_NULL)
            return false;
        const zvpSimpleContactConstraintAtom* atom = mgrOf(entry)->m_contactConstraintData.m_atom;
        return atom->m_numContactPoints == r.m_atom.m_numContactPoints &&
               std::memcmp(atom->getContactPoints(), r.m_contactPoints.begin(),
                           r.m_contactPoints.getSize() * sizeof(zvContactPoint)) == 0;
    };
    for (int refuse = 0;; ++refuse)
    {
        SCOPED_TRACE(testing::Message() << "request " << refuse << " refused");
        Stack original(shapes);
        ASSERT_EQ(original.snap.m_records.getSize(), 4);
        ContactScene loaded(shapes);
        original.copyInto(loaded);
        const std::vector<zvpEntity*> listed(loaded.m_bodies.begin(), loaded.m_bodies.end());
        RefuseFromAllocator refusing(zvMemoryRouter::getInstance().heap());
        refusing.m_from = refuse;
        zvTest::MessageCapture capture;
        {
            zvTest::ScopedHeap scope(refusing);
            Util::loadContactPoints(loadByIds(), original.snap.m_records, listed.data(), int(listed.size()));
        }
        int numRestored = 0;
        for (const Record* r : original.snap.m_records)
            numRestored += restored(loaded.entryBetween(entityOf(r->m_bodyAId), entityOf(r->m_bodyBId)), *r);
        if (numRestored < 4)
        {
            // The load's own word, not only a container's: a pair it failed, or the list it could not make.
            EXPECT_TRUE(capture.hasId(0xAD810271) || capture.hasId(0x5A17E0D3)) << numRestored << " pairs restored";
        }
        loaded.step();
        if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
            break;
    }
}

TEST(zvpSaveContactPointsUtil, RoundTripByPointerIntoAFreshWorld)
{
    SceneShapes shapes;
    Stack original(shapes);
    Snapshot snap;
    Util::saveContactPoints(Util::SavePointsInput(), original.scene.m_world, snap.m_records);
    ASSERT_EQ(snap.m_records.getSize(), 4);

    // The same body objects move into a world that has never stepped.
    ContactScene fresh(shapes);
    for (zvpRigidBody* body : original.scene.m_bodies)
    {
        body->addReference();
        original.scene.m_world->removeEntity(body);
        fresh.m_world->addEntity(body);
        body->removeReference();
    }
    Util::loadContactPoints(Util::LoadPointsInput(), snap.m_records, fresh.m_world);
    for (const Record* r : snap.m_records)
    {
        const zvpAgentNnEntry* entry = fresh.entryBetween(r->m_bodyA, r->m_bodyB);
        ASSERT_NE(entry, nullptr);
        expectLiveEqualsRecord(entry, *r);
    }
    for (zvpRigidBody* body : original.scene.m_bodies)
        fresh.m_world->removeEntity(body);
}

TEST(zvpSaveContactPointsUtil, BodiesAddedTheOtherWayRoundGetThePairTurned)
{
    SceneShapes shapes;
    Stack original(shapes);
    Snapshot& snap = original.snap;

    ContactScene loaded(shapes);
    original.copyInto(loaded, true);
    int turned = 0;
    for (const Record* r : snap.m_records)
    {
        const zvpAgentNnEntry* entry = loaded.entryBetween(entityOf(r->m_bodyAId), entityOf(r->m_bodyBId));
        ASSERT_NE(entry, nullptr) << r->m_bodyAId << " " << r->m_bodyBId;
        turned += entry->m_collidable[0] != entityOf(r->m_bodyAId)->getCollidable();
    }
    ASSERT_GT(turned, 0) << "the reversed world holds some pairs the other way round";
    Util::loadContactPoints(loadByIds(), snap.m_records, loaded.m_world);
    for (const Record* r : snap.m_records)
    {
        const zvpEntity* a = entityOf(r->m_bodyAId);
        const zvpAgentNnEntry* entry = loaded.entryBetween(a, entityOf(r->m_bodyBId));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->m_collidable[0], a->getCollidable());
        expectLiveEqualsRecord(entry, *r);
        const zvpConstraintInstance& c = mgrOf(entry)->m_constraint;
        EXPECT_EQ(c.m_entities[0], a);
    }
    loaded.step(5);
}

TEST(zvpSaveContactPointsUtil, LoadingSkipsPairsApartAndRemovesOnlyFailures)
{
    SceneShapes shapes;
    Stack original(shapes);
    Snapshot& snap = original.snap;
    ASSERT_EQ(snap.m_records.getSize(), 4);

    // The top box is lifted away: its pair is skipped and stays in the snapshot.
    ContactScene loaded(shapes);
    for (int i = 0; i < 3; ++i)
        loaded.addCopyOf(original.scene.body(i));
    loaded.addBody(shapes.m_box, 0.0f, 8.0f, 0.0f);
    mapIds(original.scene, loaded, false);
    // One damaged record fails and is removed.
    Record* damaged = snap.m_records[0];
    damaged->m_agentType = Record::PRED_GSK_AGENT3;
    Util::LoadPointsInput in = loadByIds();
    in.m_removeFailedEntries = true;
    zvTest::MessageCapture capture;
    Util::loadContactPoints(in, snap.m_records, loaded.m_world);
    EXPECT_EQ(capture.count("Deserialization failed."), 1);
    EXPECT_EQ(snap.m_records.getSize(), 3);
    EXPECT_EQ(snap.m_records.indexOf(damaged), -1);

    // Ids without the resolving callback: the records are skipped, none fails.
    capture.clear();
    Util::loadContactPoints(Util::LoadPointsInput(), snap.m_records, loaded.m_world);
    EXPECT_FALSE(capture.contains("Deserialization failed."));
    EXPECT_EQ(snap.m_records.getSize(), 3);
}

namespace
{
    class RejectingListener : public zvpContactListener
    {
    public:
        void contactPointAddedCallback(zvpContactPointAddedEvent& event) override
        {
            event.m_status = 1;
            ++m_added;
        }
        void contactPointCallback(const zvpContactPointEvent& event) override { m_types.push_back(int(event.m_type)); }
        int m_added = 0;
        std::vector<int> m_types;
    };
} // namespace

TEST(zvpSaveContactPointsUtil, RestoredPointsAreAnnouncedAndCannotBeRejected)
{
    SceneShapes shapes;
    Stack original(shapes);
    Snapshot& snap = original.snap;
    // The first record's points count as seen before; the others are still new.
    int points = 0, settled = 0;
    for (Record* r : snap.m_records)
        for (int i = 0; i < r->m_atom.m_numContactPoints; ++i)
        {
            ++points;
            auto* p = reinterpret_cast<zvpContactPointProperties*>(r->m_propertiesStream.begin() +
                                                                   i * r->m_atom.m_contactPointPropertiesStriding);
            p->m_flags = r == snap.m_records[0] ? 0 : zvpContactPointProperties::CONTACT_IS_NEW;
            settled += r == snap.m_records[0];
        }

    ContactScene loaded(shapes);
    original.copyInto(loaded);
    RejectingListener listener;
    loaded.m_world->addContactListener(&listener);
    zvTest::MessageCapture capture;
    Util::loadContactPoints(loadByIds(), snap.m_records, loaded.m_world);
    EXPECT_EQ(listener.m_added, points);
    EXPECT_EQ(capture.count("Deserialized contact points cannot be rejected."), points);
    // The points that are no longer new are announced once more as restored points.
    EXPECT_EQ(int(listener.m_types.size()), settled);
    for (int type : listener.m_types)
        EXPECT_EQ(type, zvpContactPointEvent::TYPE_RESTORED_POINT);
    loaded.m_world->removeContactListener(&listener);
}

TEST(zvpSaveContactPointsUtil, AnOlderRecordIsFinishedWithOneReportAndStillLoads)
{
    SceneShapes shapes;
    Stack original(shapes);
    Snapshot& snap = original.snap;
    ASSERT_FALSE(snap.m_records.isEmpty());
    Record* r = snap.m_records[0];
    void* vtable;
    std::memcpy(&vtable, static_cast<const void*>(r), sizeof(vtable));
    EXPECT_EQ(zvpSerializedAgentNnEntry_getVtable(), vtable);

    zvTest::MessageCapture capture;
    // Finished in place as a loader does: with the current version nothing is said.
    zvpSerializedAgentNnEntry_finishCtor(r, 1);
    EXPECT_TRUE(capture.text().empty()) << capture.text();
    r->m_version = 0;
    zvpSerializedAgentNnEntry_finishCtor(r, 1);
    EXPECT_EQ(capture.countId(0xAD8755CC), 1);
    zvpSerializedAgentNnEntry_finishCtor(r, 0);
    zvpSerializedAgentNnEntry_finishCtor(ZV_NULL, 1);
    EXPECT_EQ(capture.countId(0xAD8755CC), 1);
    EXPECT_EQ(zvpSerializedAgentNnEntry_staticClass()->getObjectSize(), int(sizeof(Record)));

    ContactScene loaded(shapes);
    original.copyInto(loaded);
    capture.clear();
    Util::loadContactPoints(loadByIds(), snap.m_records, loaded.m_world);
    EXPECT_FALSE(capture.contains("Deserialization failed.")) << capture.text();
    expectLiveEqualsRecord(loaded.entryBetween(entityOf(r->m_bodyAId), entityOf(r->m_bodyBId)), *r);
}

namespace
{
    /// A list of two capsules resting on the ground, saved by pointer: its record keeps the list agent's nested
    /// track of one-to-n entries, a capsule-box pair with a GSK manifold per child.
    struct ListOnGround
    {
        explicit ListOnGround(const SceneShapes& shapes) : scene(shapes)
        {
            zvpListAgent3_registerAgent3(scene.m_world->m_collisionDispatcher);
            zvpCapsuleShape* capsule = new zvpCapsuleShape(zvVector4f(-0.4f, 0, 0), zvVector4f(0.4f, 0, 0), 0.3f);
            const zvpShape* children[2] = {capsule, capsule};
            zvpListShape* list = new zvpListShape(children, 2);
            capsule->removeReference();
            scene.addBody(list, 0.0f, 0.3f, 0.0f);
            list->removeReference();
            scene.step(SETTLE_STEPS);
            Util::saveContactPoints(Util::SavePointsInput(), scene.m_world, snap.m_records);
        }
        /// The first agent entry of the record's nested track.
        zvpAgent1nMachineTimEntry* firstChild() const
        {
            if (snap.m_records.getSize() != 1 || snap.m_records[0]->m_trackInfo.m_sectors.isEmpty())
                return ZV_NULL;
            zvpAgent1nSector* sector = snap.m_records[0]->m_trackInfo.m_sectors[0];
            for (zvUint32 at = 0; at + 4 <= sector->m_bytesAllocated;)
            {
                zvpAgent1nMachineEntry* e = reinterpret_cast<zvpAgent1nMachineEntry*>(sector->m_data + at);
                if (e->m_size == 0)
                    return ZV_NULL;
                if (e->m_streamCommand == zvAgent3::STREAM_CALL_TIM)
                    return static_cast<zvpAgent1nMachineTimEntry*>(e);
                at += e->m_size;
            }
            return ZV_NULL;
        }
        ContactScene scene;
        Snapshot snap;
    };

    /// The agent3 index whose process function is the given one, -1 for none.
    int agentIndexOf(const zvpCollisionDispatcher& dispatcher, zvpCollisionDispatcher::Agent3ProcessFunc process)
    {
        for (int i = 0; i < dispatcher.getNumAgent3Types(); ++i)
            if (dispatcher.getAgent3Funcs(i).m_processFunc == process)
                return i;
        return -1;
    }

    /// The child's GSK cache, at the start of its agent data.
    zvpGskCache& gskCache(zvpAgent1nMachineTimEntry& e)
    {
        return *reinterpret_cast<zvpGskCache*>(&e + 1);
    }

    /// The first point of the child's GSK manifold, behind its cache.
    zvpGskManifold::ContactPoint& firstManifoldPoint(zvpAgent1nMachineTimEntry& e)
    {
        zvUint8* manifold = reinterpret_cast<zvUint8*>(&e + 1) + sizeof(zvpGskCache);
        return *reinterpret_cast<zvpGskManifold::ContactPoint*>(manifold + offsetof(zvpGskManifold, m_contactPoints));
    }
} // namespace

// The save of a pair with a nested track under each heap request refused in turn (the record, the track's
// list of sectors, each sector's copy): it saves the pair with every sector of its track, or says it did not.
TEST(zvpSaveContactPointsUtil, ASaveRefusedABlockOfANestedTrackSavesThePairWholeOrSaysSo)
{
    SceneShapes shapes;
    ListOnGround original(shapes);
    ASSERT_EQ(1, original.snap.m_records.getSize());
    const int sectors = original.snap.m_records[0]->m_trackInfo.m_sectors.getSize();
    ASSERT_GT(sectors, 0);
    for (int refuse = 0;; ++refuse)
    {
        SCOPED_TRACE(testing::Message() << "request " << refuse << " refused");
        zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
        refusing.m_refuse = refuse;
        Snapshot snap;
        zvTest::MessageCapture capture;
        {
            zvTest::ScopedHeap scope(refusing);
            Util::saveContactPoints(Util::SavePointsInput(), original.scene.m_world, snap.m_records);
        }
        if (refusing.m_count <= refuse)
        {
            EXPECT_EQ(1, snap.m_records.getSize());
            break;
        }
        if (snap.m_records.isEmpty())
        {
            EXPECT_TRUE(capture.hasId(0x5A17E025) || capture.contains("Contacts not saved")) << capture.text();
        }
        for (const Record* r : snap.m_records)
        {
            EXPECT_EQ(sectors, r->m_trackInfo.m_sectors.getSize());
            for (const zvpAgent1nSector* sector : r->m_trackInfo.m_sectors)
                EXPECT_NE(sector, nullptr);
        }
    }
}

// The load of a pair with a nested track back into its world, each heap request refused in turn (the
// track's sectors, the atom): the pair keeps a live atom and the world steps on.
TEST(zvpSaveContactPointsUtil, ALoadOfANestedTrackRefusedAnyRequestLeavesThePairColliding)
{
    SceneShapes shapes;
    for (int refuse = 0;; ++refuse)
    {
        SCOPED_TRACE(testing::Message() << "request " << refuse << " refused");
        ListOnGround original(shapes);
        ASSERT_EQ(1, original.snap.m_records.getSize());
        zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
        refusing.m_refuse = refuse;
        {
            zvTest::MessageCapture capture;
            zvTest::ScopedHeap scope(refusing);
            Util::loadContactPoints(Util::LoadPointsInput(), original.snap.m_records, original.scene.m_world);
        }
        const Record& r = *original.snap.m_records[0];
        const zvpAgentNnEntry* entry = original.scene.entryBetween(r.m_bodyA, r.m_bodyB);
        if (entry != ZV_NULL && entry->m_contactMgr != ZV_NULL)
        {
            EXPECT_NE(mgrOf(entry)->m_contactConstraintData.m_atom, nullptr);
        }
        original.scene.step();
        if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
            break;
    }
}

TEST(zvpSaveContactPointsUtil, ANestedEntryThatDoesNotFitTheLivePairIsRefusedAndThePairCollidesOn)
{
    SceneShapes shapes;
    // Each damage of the first child entry, in a record of the native byte order as a reader hands it over.
    struct Damage
    {
        const char* m_what;
        void (*m_apply)(zvpAgent1nMachineTimEntry& e, const zvpCollisionDispatcher& dispatcher);
    };
    const Damage damages[] = {
        {"a capsule-box pair run as a cylinder pair", [](zvpAgent1nMachineTimEntry& e, const zvpCollisionDispatcher& d)
         { e.m_agentType = zvUint8(agentIndexOf(d, zvpPredGskCylinderAgent3_process)); }},
        {"a key the list has no child for",
         [](zvpAgent1nMachineTimEntry& e, const zvpCollisionDispatcher&) { e.m_shapeKeyPair.m_shapeKeyB = 7; }},
        {"a head of the other layout", [](zvpAgent1nMachineTimEntry& e, const zvpCollisionDispatcher&)
         { e.m_streamCommand = zvAgent3::STREAM_CALL; }},
        {"a contact-point id beyond the id table",
         [](zvpAgent1nMachineTimEntry& e, const zvpCollisionDispatcher&) { firstManifoldPoint(e).m_id = 200; }},
        {"a manifold vertex reference beyond the vertex block",
         [](zvpAgent1nMachineTimEntry& e, const zvpCollisionDispatcher&) { firstManifoldPoint(e).m_vert[0] = 0xF0; }},
        {"a GSK simplex larger than the cache's four ids",
         [](zvpAgent1nMachineTimEntry& e, const zvpCollisionDispatcher&) { gskCache(e).m_dimA = 200; }},
        // The capsule takes any id, so only the box's side can refuse it.
        {"a GSK vertex id past the box's corners",
         [](zvpAgent1nMachineTimEntry& e, const zvpCollisionDispatcher&)
         {
             zvpGskCache& cache = gskCache(e);
             for (int k = 0; k < cache.m_dimA + cache.m_dimB; ++k)
                 cache.m_vertexIds[k] = 8;
         }},
    };
    for (const Damage& damage : damages)
    {
        SCOPED_TRACE(damage.m_what);
        ListOnGround original(shapes);
        zvpAgent1nMachineTimEntry* child = original.firstChild();
        ASSERT_NE(child, nullptr);
        const zvpCollisionDispatcher& dispatcher = *original.scene.m_world->m_collisionDispatcher;
        ASSERT_GT(agentIndexOf(dispatcher, zvpPredGskCylinderAgent3_process), 0);
        ASSERT_GT(child->m_numContactPoints, 0);
        damage.m_apply(*child, dispatcher);

        const zvpRigidBody* list = original.scene.body(0);
        const float restingHeight = list->getPosition().getComponent<1>();
        zvTest::MessageCapture capture;
        Util::loadContactPoints(Util::LoadPointsInput(), original.snap.m_records, original.scene.m_world);
        EXPECT_EQ(capture.count("Deserialization failed."), 1) << capture.text();
        // Refused before the live agent was touched: the list rests on as it did.
        original.scene.step(SETTLE_STEPS);
        EXPECT_NEAR(list->getPosition().getComponent<1>(), restingHeight, 0.01f);
        EXPECT_LT(list->getLinearVelocity().length<3>().getReal(), 0.05f);
    }

    // The undamaged record still loads.
    ListOnGround original(shapes);
    zvTest::MessageCapture capture;
    Util::loadContactPoints(Util::LoadPointsInput(), original.snap.m_records, original.scene.m_world);
    EXPECT_FALSE(capture.contains("Deserialization failed.")) << capture.text();
}

namespace
{
    /// Loads the snapshot into its scene and expects the one record of body's pair to be refused before the
    /// live agent was touched: the body rests on as it did.
    void expectRefusedAndRestsOn(ContactScene& scene, Snapshot& snap, const zvpRigidBody* body)
    {
        const float restingHeight = body->getPosition().getComponent<1>();
        zvTest::MessageCapture capture;
        Util::loadContactPoints(Util::LoadPointsInput(), snap.m_records, scene.m_world);
        EXPECT_EQ(capture.count("Deserialization failed."), 1) << capture.text();
        scene.step(SETTLE_STEPS);
        EXPECT_NEAR(body->getPosition().getComponent<1>(), restingHeight, 0.01f);
        EXPECT_LT(body->getLinearVelocity().length<3>().getReal(), 0.05f);
    }
} // namespace

// The one-to-n machine reads a track up to its END entry without asking where the sectors stop, and runs no
// entry behind it: a saved track must end as the machine ends every track it writes.
TEST(zvpSaveContactPointsUtil, ATrackThatDoesNotEndAsTheMachineEndsItIsRefusedAndThePairCollidesOn)
{
    constexpr int END_SIZE = int(sizeof(zvpAgent1nMachinePaddedEntry));
    SceneShapes shapes;
    struct Damage
    {
        const char* m_what;
        void (*m_apply)(zvpSerializedTrack1nInfo& track);
    };
    const Damage damages[] = {
        {"the END entry rewritten to a null entry",
         [](zvpSerializedTrack1nInfo& track)
         {
             zvpAgent1nSector* last = track.m_sectors.back();
             last->m_data[last->m_bytesAllocated - END_SIZE] = zvAgent3::STREAM_NULL;
         }},
        {"the child entries behind the END entry",
         [](zvpSerializedTrack1nInfo& track)
         {
             zvpAgent1nSector* first = track.m_sectors[0];
             zvUint8* end = first->m_data + first->m_bytesAllocated;
             std::rotate(first->m_data, end - END_SIZE, end);
         }},
    };
    for (const Damage& damage : damages)
    {
        SCOPED_TRACE(damage.m_what);
        ListOnGround original(shapes);
        ASSERT_EQ(original.snap.m_records.getSize(), 1);
        zvpSerializedTrack1nInfo& track = original.snap.m_records[0]->m_trackInfo;
        ASSERT_EQ(track.m_sectors.getSize(), 1);
        zvpAgent1nSector* sector = track.m_sectors[0];
        ASSERT_GT(int(sector->m_bytesAllocated), END_SIZE);
        ASSERT_EQ(sector->m_data[sector->m_bytesAllocated - END_SIZE], zvAgent3::STREAM_END);
        damage.m_apply(track);
        expectRefusedAndRestsOn(original.scene, original.snap, original.scene.body(0));
    }

    // A list on a mesh keeps a list agent with its own track per touched triangle: one saved without it would
    // load as a track with no sector at all.
    zvTest::TazuGrid grid(4, -2.0f, -2.0f);
    ContactScene scene(shapes);
    zvpListAgent3_registerAgent3(scene.m_world->m_collisionDispatcher);
    zvpRigidBodyCinfo mesh;
    mesh.m_shape = grid.m_shape;
    mesh.m_motionType = zvpMotion::MOTION_FIXED;
    mesh.m_position.set(0.0f, 1.0f, 0.0f);
    scene.add(mesh);
    const zvpRigidBody* list = scene.addBody(shapes.m_list, 0.0f, 1.5f, 0.0f);
    scene.step(SETTLE_STEPS);
    Snapshot snap;
    Util::saveContactPoints(Util::SavePointsInput(), scene.m_world, snap.m_records);
    ASSERT_EQ(snap.m_records.getSize(), 1);
    zvArray<zvpSerializedSubTrack1nInfo*>& subTracks = snap.m_records[0]->m_trackInfo.m_subTracks;
    ASSERT_FALSE(subTracks.isEmpty());
    delete subTracks[0];
    subTracks.removeAtAndCopy(0);
    expectRefusedAndRestsOn(scene, snap, list);
}

TEST(zvpSaveContactPointsUtil, SoundRecordsWithNestedTracksOfEveryFormLoad)
{
    SceneShapes shapes;
    zvpCapsuleShape* capsule = new zvpCapsuleShape(zvVector4f(-0.4f, 0, 0), zvVector4f(0.4f, 0, 0), 0.3f);
    zvTransformf up;
    up.setIdentity();
    up.getTranslation().set(0.0f, 0.1f, 0.0f);
    zvpTransformShape* moved = new zvpTransformShape(capsule, up);
    const zvpShape* children[2] = {moved, capsule};
    zvpListShape* list = new zvpListShape(children, 2);
    zvTest::TazuGrid grid(4, -2.0f, -2.0f);
    // A list with a transformed child (a child head with the transform flag), a capsule on a mesh under a
    // Tazu tree (the tree agent's children) and a list on that mesh (a list child with a nested track).
    struct Case
    {
        const char* m_what;
        const zvpShape* m_body;
        bool m_onMesh;
    };
    const Case cases[] = {{"list with a transformed child", list, false},
                          {"capsule on a mesh", capsule, true},
                          {"list on a mesh", list, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_what);
        ContactScene scene(shapes);
        zvpListAgent3_registerAgent3(scene.m_world->m_collisionDispatcher);
        if (c.m_onMesh)
        {
            zvpRigidBodyCinfo mesh;
            mesh.m_shape = grid.m_shape;
            mesh.m_motionType = zvpMotion::MOTION_FIXED;
            mesh.m_position.set(10.0f, 0.0f, 0.0f);
            scene.add(mesh);
        }
        scene.addBody(c.m_body, c.m_onMesh ? 10.0f : 0.0f, 0.3f, 0.0f);
        scene.step(SETTLE_STEPS);
        Snapshot snap;
        Util::saveContactPoints(Util::SavePointsInput(), scene.m_world, snap.m_records);
        int nested = 0;
        for (const Record* r : snap.m_records)
            nested += r->m_trackInfo.m_sectors.isEmpty() ? 0 : 1;
        EXPECT_GE(nested, 1);
        zvTest::MessageCapture capture;
        Util::loadContactPoints(Util::LoadPointsInput(), snap.m_records, scene.m_world);
        EXPECT_FALSE(capture.contains("Deserialization failed.")) << capture.text();
        scene.step();
    }
    list->removeReference();
    moved->removeReference();
    capsule->removeReference();
}

// Ids are 16-bit: a loaded table may be longer than 256 entries, with a child's point at an id past them. The
// record is sound and loads, and the check of the ids named twice keeps within its marks.
TEST(zvpSaveContactPointsUtil, ANestedPointAtAnIdPastTheFirst256Loads)
{
    SceneShapes shapes;
    ListOnGround original(shapes);
    zvpAgent1nMachineTimEntry* child = original.firstChild();
    ASSERT_NE(child, nullptr);
    zvpGskManifold::ContactPoint& point = firstManifoldPoint(*child);
    Record& r = *original.snap.m_records[0];
    ASSERT_LT(int(point.m_id), r.m_cpIdMgr.getSize());
    const int farId = 300;
    const int oldSize = r.m_cpIdMgr.getSize();
    r.m_cpIdMgr.setSize(farId + 1);
    for (int i = oldSize; i <= farId; ++i)
        r.m_cpIdMgr[i] = zvpDynamicsCpIdMgr::FREE_VALUE;
    r.m_cpIdMgr[farId] = r.m_cpIdMgr[point.m_id];
    r.m_cpIdMgr[point.m_id] = zvpDynamicsCpIdMgr::FREE_VALUE;
    point.m_id = zvUint16(farId);

    zvTest::MessageCapture capture;
    Util::loadContactPoints(Util::LoadPointsInput(), original.snap.m_records, original.scene.m_world);
    EXPECT_FALSE(capture.contains("Deserialization failed.")) << capture.text();
    original.scene.step(SETTLE_STEPS);
}
