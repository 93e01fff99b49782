/*
 * Drives the 1n agent machine with small test agents and checks the byte stream it keeps in its
 * sectors. A Fixture clears g_log, registers the agents and hands terminated key lists to the
 * machine; the agents stamp their key into their state and log their calls, so a later call can
 * tell whether state and entry still belong together. The tests then read the entries back by
 * walking the sectors' raw bytes. As g_log is global and cleared by the constructor, Fixtures have
 * to be used one after the other.
 */
#include <Rigidsim/Collide/Agent3/Machine/1n/zvpAgent1nMachine.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/Util/zvMemoryExceptionTestingUtil.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Util/Null/zvpNullAgent.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <iterator>
#include <random>
#include <set>
#include <vector>

namespace
{
    /// Keys 0..999 are spheres, 1000.. boxes (agent with a separating plane), 2000.. capsules (created
    /// mirrored), 3000.. triangles (mirrored, with a plane). The agent's state takes 16 (key % 4 + 1)
    /// bytes; key 77 asks for 144.
    struct Log
    {
        // creates and destroys count calls per key of B, so in the double form pairs that share
        // that key share a counter. Tests compare the two maps as a whole, and reading an absent
        // key with [] inserts a zero, so a stray lookup in one map would make them differ.
        std::map<zvUint32, int> creates, destroys, fetches;
        int processes = 0, cleanups = 0;
        /// What each agent call was handed: its key, predicted distance, motion's y and aTb's translation x.
        struct Run
        {
            zvUint32 key;
            zvReal distAtT1, motionY, aTbX;
        };
        std::vector<Run> runs;
        /// Agent calls whose child body was not the entry's own.
        int wrongChild = 0;
        // Distance that sepNormal reports. The default of 1 lies above the fixture's tolerance of
        // 0.1, so without motion a child with a plane is proved apart and its process function is
        // not run.
        zvReal plane = 1.0f;
    };
    Log g_log;

    zvUint32 keyOf(const zvpAgentEntry* e)
    {
        return static_cast<const zvpAgent1nMachineEntry*>(e)->m_shapeKeyPair.m_shapeKeyB;
    }
    // Bytes an agent puts behind its entry's header. Key 1 gives 16 * (1 + 1) = 32, which makes an
    // entry of 16 + 32 = 48 bytes; key 3 gives 64 and an entry of 80. Several tests rely on these
    // sizes for offsets and sector counts.
    int stateSize(zvUint32 key)
    {
        return key == 77 ? 144 : 16 * int(key % 4 + 1);
    }
    zvpAgentData* advance(zvpAgentData* data, int bytes)
    {
        return reinterpret_cast<zvpAgentData*>(reinterpret_cast<char*>(data) + bytes);
    }

    // Stamps the key into the first bytes of the state, where later calls compare it with the
    // entry. The returned end pointer tells the machine how large the state is, so it must lie
    // exactly stateSize bytes behind data.
    zvpAgentData* create(const zvpAgent3Input&, zvpAgentEntry* e, zvpAgentData* data)
    {
        ++g_log.creates[keyOf(e)];
        *reinterpret_cast<zvUint32*>(data) = keyOf(e);
        return advance(data, stateSize(keyOf(e)));
    }
    // Reads the stamp before counting: if an entry had been moved without its state, another key
    // would be found here.
    void destroy(zvpAgentEntry* e, zvpAgentData* data, zvpContactMgr*, zvpConstraintOwner*, zvpCollisionDispatcher*)
    {
        EXPECT_EQ(keyOf(e), *reinterpret_cast<zvUint32*>(data)) << "the state moved with its entry";
        ++g_log.destroys[keyOf(e)];
    }
    // Takes the place of process when a plane separates a child that still has points from an
    // earlier step. It resets the count and returns the end of the state, just as process does.
    zvpAgentData* cleanup(zvpAgentEntry* e, zvpAgentData* data, zvpContactMgr*, zvpConstraintOwner*)
    {
        ++g_log.cleanups;
        e->m_numContactPoints = 0;
        return advance(data, stateSize(keyOf(e)));
    }
    /// Counts a call whose child body (A for the mirrored agents of keys 2000.., B otherwise) is not e's.
    void checkChild(const zvpAgent3Input& in, const zvpAgentEntry* e)
    {
        const zvpCdBody* child = keyOf(e) >= 2000 ? in.m_bodyA : in.m_bodyB;
        // A null shape counts too, as it means the agent was called before its child was fetched.
        if (child->getShapeKey() != keyOf(e) || !child->getShape())
            ++g_log.wrongChild;
    }
    // Reports one fixed point with normal (0, 1, 0) and distance 0.5, in the orientation the agent
    // was called with. For a mirrored entry the machine has to turn it round afterwards. The point
    // is written into the free slot first and reserved after that.
    zvpAgentData* process(const zvpAgent3ProcessInput& in, zvpAgentEntry* e, zvpAgentData* data, zvVector4f*,
                          zvpProcessCollisionOutput& out)
    {
        ++g_log.processes;
        g_log.runs.push_back({keyOf(e), in.m_distAtT1, in.m_linearTimInfo.getComponent<1>(),
                              in.m_aTb.getTranslation().getComponent<0>()});
        checkChild(in, e);
        EXPECT_EQ(keyOf(e), *reinterpret_cast<zvUint32*>(data));
        out.m_firstFreeContactPoint->m_contact = zvContactPoint(zvVector4f(1, 2, 3), zvVector4f(0, 1, 0, 0.5f));
        out.reserveContactPoint(1);
        e->m_numContactPoints = 1;
        return advance(data, stateSize(keyOf(e)));
    }
    // The plane holds the normal in its first three components and the distance in the fourth.
    // Mirrored agents return the same normal, which then counts in their swapped frame.
    void sepNormal(const zvpAgent3Input& in, zvpAgentEntry* e, zvpAgentData*, zvVector4f& n)
    {
        checkChild(in, e);
        n.set(0, 1, 0, g_log.plane);
    }

    // Picks one of four shared shapes by the thousands of the key: 77 gives the sphere, 1001 the
    // box, 2001 the capsule, 3000 and above the triangle. The shapes are members, so returned
    // pointers last as long as the container and the storage buffer is not needed. Enumeration
    // yields no key; children are reached through the keys a test lists.
    class Container : public zvpShapeContainer
    {
    public:
        zvpShapeKey getFirstKey() const override { return ZV_INVALID_SHAPE_KEY; }
        zvpShapeKey getNextKey(zvpShapeKey) const override { return ZV_INVALID_SHAPE_KEY; }
        const zvpShape* getChildShape(zvpShapeKey key, zvpShapeBufferStorage&) const override
        {
            ++g_log.fetches[key];
            switch (key / 1000)
            {
            case 0:
                return &m_sphere;
            case 1:
                return &m_box;
            case 2:
                return &m_capsule;
            default:
                return &m_triangle;
            }
        }
        zvpSphereShape m_sphere{0.5f};
        zvpBoxShape m_box{zvVector4f(1, 1, 1)};
        zvpCapsuleShape m_capsule{zvVector4f(0, 0, 0), zvVector4f(0, 1, 0), 0.2f};
        zvpTriangleShape m_triangle{0.0f};
    };

    // Refuses the keys in m_refused, or in the double form the pairs in m_refusedPairs; with both
    // sets empty everything may collide. Tests change the sets between steps to have an existing
    // agent refused later.
    class RefusingFilter : public zvpNullCollisionFilter
    {
    public:
        using zvpNullCollisionFilter::isCollisionEnabled;
        bool isCollisionEnabled(const zvpCollisionInput&, const zvpCdBody&, const zvpCdBody&, const zvpShapeContainer&,
                                zvpShapeKey key) const override
        {
            return !m_refused.count(key);
        }
        // Also checks that both bodies already carry the keys being asked about, so a caller that
        // passes keys without setting up the bodies is noticed.
        bool isCollisionEnabled(const zvpCollisionInput&, const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                const zvpShapeContainer&, const zvpShapeContainer&, zvpShapeKey keyA,
                                zvpShapeKey keyB) const override
        {
            EXPECT_EQ(keyA, bodyA.getShapeKey());
            EXPECT_EQ(keyB, bodyB.getShapeKey());
            return !m_refusedPairs.count({keyA, keyB});
        }
        std::set<zvpShapeKey> m_refused;
        std::set<std::pair<zvpShapeKey, zvpShapeKey>> m_refusedPairs;
    };

    /// The heap of the calling thread, refusing sectors while m_fail is set.
    class FailingHeap : public zvMemoryAllocator
    {
    public:
        // m_inner has to be bound before setHeap replaces the router's heap, or it would refer to
        // this object and its calls would recurse. Initializers run before the constructor's body,
        // which gives that order.
        FailingHeap() : m_inner(zvMemoryRouter::getInstance().heap()) { zvMemoryRouter::getInstance().setHeap(this); }
        // Blocks come from m_inner, so memory taken while this heap was installed can still be
        // freed once it is gone. Tests that declare the heap after the Fixture need this, as the
        // Fixture is destroyed last.
        ~FailingHeap() override { zvMemoryRouter::getInstance().setHeap(&m_inner); }
        void* allocateBlock(int size) override
        {
            // Refusal goes by size alone: requests for exactly one sector fail, while other blocks
            // and the buffers still come through.
            return m_fail && size == int(sizeof(zvpAgent1nSector)) ? ZV_NULL : m_inner.allocateBlock(size);
        }
        void freeBlock(void* p, int size) override { m_inner.freeBlock(p, size); }
        void* allocateBuffer(int& size) override
        {
            ++m_buffers;
            return m_inner.allocateBuffer(size);
        }
        void freeBuffer(void* p, int size) override { m_inner.freeBuffer(p, size); }
        void* reallocateBuffer(void* p, int oldSize, int& newSize) override
        {
            ++m_buffers;
            return m_inner.reallocateBuffer(p, oldSize, newSize);
        }
        void getStatistics(MemoryStatistics& stats) const override { m_inner.getStatistics(stats); }
        int getAllocatedSize(const void* p, int size) const override { return m_inner.getAllocatedSize(p, size); }
        bool m_fail = false;
        /// Buffer requests, growths included.
        int m_buffers = 0;

    private:
        zvMemoryAllocator& m_inner;
    };

    // Snapshot of one entry, filled by entries() in this field order, so reordering the fields
    // means changing that code too. key is the child's key of B; lookups in the single form use
    // 0xFFFFFFFF for the key of A.
    struct View
    {
        int command, type, size;
        zvUint32 key;
        zvUint32 keyA;
    };

    /// One sphere against a container, with a dispatcher holding the test agents.
    struct Fixture
    {
        // The process input keeps addresses of this object's own bodies, filter and quality
        // record, so a Fixture must not be copied or moved.
        Fixture() : m_dispatcher(new zvpCollisionDispatcher(zvpNullAgent::createNullAgent, ZV_NULL))
        {
            g_log = Log();
            zvpCollisionDispatcher::Agent3Funcs f;
            f.m_createFunc = create;
            f.m_destroyFunc = destroy;
            f.m_processFunc = process;
            f.m_cleanupFunc = cleanup;
            // The first two pairs are registered while f has no plane function, so keys 0 to 999
            // and 2000 to 2999 get plain entries; the other two get one, and their entries carry a
            // plane. Capsule and triangle are registered with the sphere second although the
            // fixture's sphere is body A, which is what makes those entries mirrored.
            m_dispatcher->registerAgent3(f, zvcdShapeType::SPHERE, zvcdShapeType::SPHERE);
            m_dispatcher->registerAgent3(f, zvcdShapeType::CAPSULE, zvcdShapeType::SPHERE);
            f.m_sepNormalFunc = sepNormal;
            m_dispatcher->registerAgent3(f, zvcdShapeType::SPHERE, zvcdShapeType::BOX);
            m_dispatcher->registerAgent3(f, zvcdShapeType::TRIANGLE, zvcdShapeType::SPHERE);
            m_dispatcher->initCollisionQualityInfo(zvpCollisionDispatcher::InitCollisionQualityInfo());
            // The change is made to a copy, so the dispatcher's own record keeps its setting and a
            // test can switch back to it to run without planes.
            m_quality = *m_dispatcher->getCollisionQualityInfo(1);
            m_quality.m_continuous = 1;
            m_pin.m_dispatcher = m_dispatcher;
            m_pin.m_tolerance = 0.1f;
            m_pin.m_stepInfo = zvStepInfo(0.0f, 1.0f);
            m_pin.m_collisionQualityInfo = &m_quality;
            m_pin.m_filter = &m_filter;
            m_motionA.initMotionState(zvVector4f(0, 0, 0), zvQuaternionf::getIdentity());
            m_motionB.initMotionState(zvVector4f(0, 0, 0), zvQuaternionf::getIdentity());
            m_in.m_bodyA = &m_bodyA;
            m_in.m_bodyB = &m_bodyB;
            m_in.m_overrideBodyA = ZV_NULL;
            m_in.m_input = &m_pin;
            m_in.m_contactMgr = ZV_NULL;
            m_in.m_aTb.setIdentity();
            m_in.m_distAtT1 = 0;
            m_in.m_linearTimInfo.setZero();
            zvAgent1nMachine_InitTrack(m_track);
        }
        ~Fixture()
        {
            // Some tests destroy the track themselves, so this also runs on a track without
            // sectors. It has to come before removeReference, because the agents are destroyed
            // through the dispatcher.
            zvAgent1nMachine_Destroy(m_track, m_dispatcher, ZV_NULL, ZV_NULL);
            // The spare sector hangs on the process input and outlives a pass, so destroying the
            // track does not give it back.
            if (m_pin.m_spareAgentSector)
                zvMemoryRouter::getInstance().heap().freeBlock(m_pin.m_spareAgentSector, int(sizeof(zvpAgent1nSector)));
            m_dispatcher->removeReference();
        }

        /// One step over keys (the terminator is added).
        void step(std::vector<zvUint32> keys)
        {
            // The list has to be ascending, as the machine merges it with a track in the same
            // order. An empty list still gets the terminator, so the pass meets an end at once and
            // drops what the track holds.
            keys.push_back(ZV_INVALID_SHAPE_KEY);
            // Without the reset, points of the previous step would be counted with those of this
            // one.
            m_out->reset();
            zvAgent1nMachine_ProcessSingle(m_track, m_in, &m_container, keys.data(), *m_out);
        }

        /// One step of the children of m_containerA against those of m_container (the terminator is added).
        void stepDouble(std::vector<zvpShapeKeyPair> pairs)
        {
            // Both halves of the terminator are invalid, just like the keys of the END entry.
            pairs.push_back({ZV_INVALID_SHAPE_KEY, ZV_INVALID_SHAPE_KEY});
            m_out->reset();
            zvAgent1nMachine_ProcessDouble(m_track, m_in, &m_containerA, &m_container, pairs.data(), *m_out);
        }
        /// The key pairs (A, B) of the track, END included.
        std::vector<std::pair<zvUint32, zvUint32>> pairs() const
        {
            std::vector<std::pair<zvUint32, zvUint32>> v;
            for (const View& e : entries())
                v.push_back({e.keyA, e.key});
            return v;
        }

        /// The filter rewrite of the single form, or with pairs of the double form over m_containerA.
        void updateFilter(bool pairs = false)
        {
            zvpAgent1nMachine_VisitorInput visitor;
            visitor.m_bodyA = &m_bodyA;
            visitor.m_collectionBodyB = &m_bodyB;
            visitor.m_containerShapeA = pairs ? &m_containerA : ZV_NULL;
            visitor.m_containerShapeB = &m_container;
            visitor.m_input = &m_pin;
            if (pairs)
                zvAgent1nMachine_UpdateFilterDouble(m_track, visitor);
            else
                zvAgent1nMachine_UpdateFilterSingle(m_track, visitor);
        }

        // Walks the raw stream, where the size of an entry gives the offset of the next one and
        // m_bytesAllocated ends a sector; entries do not run on into the next sector. A size of
        // zero would leave the offset where it is for good, so the walk stops there and returns
        // that entry as the last.
        std::vector<View> entries() const
        {
            std::vector<View> v;
            for (const zvpAgent1nSector* s : m_track.m_sectors)
                for (unsigned o = 0; o < s->m_bytesAllocated;)
                {
                    const zvpAgent1nMachineEntry* e = reinterpret_cast<const zvpAgent1nMachineEntry*>(s->m_data + o);
                    v.push_back({e->m_streamCommand, e->m_agentType, e->m_size, e->m_shapeKeyPair.m_shapeKeyB,
                                 e->m_shapeKeyPair.m_shapeKeyA});
                    if (!e->m_size)
                        return v;
                    o += e->m_size;
                }
            return v;
        }
        std::vector<zvUint32> keys() const
        {
            std::vector<zvUint32> v;
            for (const View& e : entries())
                v.push_back(e.key);
            return v;
        }

        // Looks up an entry that carries a plane, or null if the key is absent. The cast holds
        // only for keys 1000 to 1999 and from 3000 on, since the other entries have no plane
        // fields.
        zvpAgent1nMachineTimEntry* tim(zvUint32 key)
        {
            return static_cast<zvpAgent1nMachineTimEntry*>(zvAgent1nMachine_FindAgent(m_track, 0xFFFFFFFF, key, 0));
        }

        /// Sectors at most 496 bytes, one END at the very end, and no sector closed early: the first entry
        /// of every sector would not have fitted into the rest of the one before.
        void expectPacked() const
        {
            const std::vector<View> all = entries();
            ASSERT_FALSE(all.empty());
            EXPECT_EQ(zvAgent3::STREAM_END, all.back().command);
            for (size_t i = 0; i + 1 < all.size(); ++i)
                EXPECT_NE(zvAgent3::STREAM_END, all[i].command);
            for (int s = 0; s < m_track.m_sectors.getSize(); ++s)
            {
                const zvpAgent1nSector* sector = m_track.m_sectors[s];
                EXPECT_LE(sector->m_bytesAllocated, 496u);
                EXPECT_GT(sector->m_bytesAllocated, 0u);
                if (s + 1 < m_track.m_sectors.getSize())
                {
                    const zvpAgentEntry* next =
                        reinterpret_cast<const zvpAgentEntry*>(m_track.m_sectors[s + 1]->m_data);
                    // With 480 bytes used, 16 are left, so the next sector may only open with an
                    // entry of more than 16 bytes. A lone END of 16 bytes would still have fitted.
                    EXPECT_GT(int(next->m_size), 496 - int(sector->m_bytesAllocated)) << "sector " << s;
                }
            }
        }

        zvpCollisionDispatcher* m_dispatcher;
        zvpCollisionQualityInfo m_quality;
        RefusingFilter m_filter;
        zvpProcessCollisionInput m_pin;
        Container m_container;
        Container m_containerA;
        zvpSphereShape m_sphere{1.0f};
        zvMotionState m_motionA, m_motionB;
        zvpCdBody m_bodyA{&m_sphere, &m_motionA};
        zvpCdBody m_bodyB{&m_sphere, &m_motionB};
        zvpAgent3ProcessInput m_in;
        zvpAgent1nTrack m_track;
        std::unique_ptr<zvpProcessCollisionOutput> m_out = std::make_unique<zvpProcessCollisionOutput>();
    };

    int total(const std::map<zvUint32, int>& m)
    {
        int n = 0;
        for (const auto& [k, v] : m)
            n += v;
        return n;
    }
} // namespace

TEST(zvAgent1nMachine, AFreshTrackHoldsOnlyTheEndEntryAndDestroysNothing)
{
    Fixture f;
    ASSERT_EQ(1, f.m_track.m_sectors.getSize());
    EXPECT_EQ(16u, f.m_track.m_sectors[0]->m_bytesAllocated);
    // The keys of END equal the terminator of a key list, so track and list run out at the same
    // value in a merge.
    const zvpAgent1nMachineEntry* end = reinterpret_cast<const zvpAgent1nMachineEntry*>(f.m_track.m_sectors[0]->m_data);
    EXPECT_EQ(1, end->m_streamCommand);
    EXPECT_EQ(0, end->m_agentType);
    EXPECT_EQ(0, end->m_numContactPoints);
    EXPECT_EQ(16, end->m_size);
    EXPECT_EQ(0xFFFFFFFFu, end->m_shapeKeyPair.m_shapeKeyA);
    EXPECT_EQ(0xFFFFFFFFu, end->m_shapeKeyPair.m_shapeKeyB);
    zvAgent1nMachine_Destroy(f.m_track, f.m_dispatcher, ZV_NULL, ZV_NULL);
    EXPECT_EQ(0, f.m_track.m_sectors.getSize());
    EXPECT_EQ(0, total(g_log.destroys));
}

TEST(zvAgent1nMachine, ProcessingMergesTheKeyListAndKeepsTheStates)
{
    Fixture f;
    f.step({1, 2, 1000, 2001, 3002});
    EXPECT_EQ((std::vector<zvUint32>{1, 2, 1000, 2001, 3002, 0xFFFFFFFF}), f.keys());
    const std::vector<View> e = f.entries();
    EXPECT_EQ(zvAgent3::STREAM_CALL, e[0].command);
    // The header takes 16 bytes without a plane and 32 with one. Key 1 adds 32 bytes of state and
    // key 1000 adds 16, so both entries come to 48.
    EXPECT_EQ(16 + 32, e[0].size);
    EXPECT_EQ(zvAgent3::STREAM_CALL_TIM, e[2].command);
    EXPECT_EQ(32 + 16, e[2].size);
    EXPECT_EQ(zvAgent3::STREAM_CALL_FLIPPED, e[3].command);
    EXPECT_EQ(zvAgent3::STREAM_CALL_TIM_FLIPPED, e[4].command);
    EXPECT_EQ(3, g_log.processes) << "new entries run at once; the planes prove 1000 and 3002 apart";

    zvpAgentData* state = ZV_NULL;
    ASSERT_NE(nullptr, zvAgent1nMachine_FindAgent(f.m_track, 0xFFFFFFFF, 1000, &state));
    EXPECT_EQ(1000u, *reinterpret_cast<zvUint32*>(state));
    EXPECT_EQ(nullptr, zvAgent1nMachine_FindAgent(f.m_track, 0xFFFFFFFF, 5, &state));

    // Removing 2 and adding 3: the others keep their states (the destroy and process checks read them).
    f.step({1, 3, 1000, 2001, 3002});
    EXPECT_EQ((std::vector<zvUint32>{1, 3, 1000, 2001, 3002, 0xFFFFFFFF}), f.keys());
    EXPECT_EQ(1, g_log.destroys[2]);

    // An empty list destroys everything.
    f.step({});
    EXPECT_EQ(1, f.m_track.m_sectors.getSize());
    EXPECT_EQ((std::vector<zvUint32>{0xFFFFFFFF}), f.keys());
    // Comparing the maps shows that each key was destroyed as often as it was created, which equal
    // totals would not.
    EXPECT_EQ(g_log.creates, g_log.destroys);
}

TEST(zvAgent1nMachine, MirroredEntriesReportPointsInTheCallersOrientation)
{
    Fixture f;
    f.m_pin.m_collisionQualityInfo = f.m_dispatcher->getCollisionQualityInfo(1); // no plane test
    for (zvUint32 key : {1u, 1000u, 2001u, 3002u})
    {
        // Empties the track, so the key is new in the next step and the output holds the point of
        // a single entry.
        f.step({});
        f.step({key});
        ASSERT_EQ(1, f.m_out->getNumContactPoints()) << key;
        const zvContactPoint& p = f.m_out->m_contactPoints[0].m_contact;
        const bool mirrored = key >= 2000;
        // Mirroring moves the point along the normal by the distance, 2 + 1 * 0.5 = 2.5, and
        // negates the normal. The distance itself stays 0.5.
        EXPECT_TRUE(p.getPosition().allEqual<3>(mirrored ? zvVector4f(1, 2.5f, 3) : zvVector4f(1, 2, 3), 1e-6f)) << key;
        EXPECT_EQ(mirrored ? -1.0f : 1.0f, p.getSeparatingNormal().getComponent<1>()) << key;
        EXPECT_EQ(0.5f, p.getDistance()) << key;
    }
}

TEST(zvAgent1nMachine, RefusedKeysBecomeNullEntriesUntilTheFilterRewriteDropsThem)
{
    Fixture f;
    f.m_filter.m_refused = {2, 3};
    f.step({1, 2, 3, 4});
    // Four listed keys and END. A refused key is kept as a bare 16-byte header, which remembers
    // the answer while the key stays listed.
    const std::vector<View> e = f.entries();
    ASSERT_EQ(5u, e.size());
    EXPECT_EQ(zvAgent3::STREAM_NULL, e[1].command);
    EXPECT_EQ(2u, e[1].key);
    EXPECT_EQ(16, e[1].size);
    EXPECT_EQ(2, g_log.processes);
    f.step({1, 2, 3, 4});
    EXPECT_EQ(4, g_log.processes) << "NULL entries are carried, never processed";
    EXPECT_EQ(0, g_log.creates[2]);

    // The rewrite drops the NULLs and destroys what the filter now refuses.
    f.m_filter.m_refused = {4};
    // Keys 2 and 3 are allowed by now but hold no agent, so they go with the other NULL entries,
    // while key 4 loses its agent. Only key 1 stays until the next pass lists the rest as new
    // keys.
    f.updateFilter();
    EXPECT_EQ((std::vector<zvUint32>{1, 0xFFFFFFFF}), f.keys());
    EXPECT_EQ(1, g_log.destroys[4]);
    f.expectPacked();

    // The next pass asks again.
    f.step({1, 2, 3, 4});
    EXPECT_EQ((std::vector<zvUint32>{1, 2, 3, 4, 0xFFFFFFFF}), f.keys());
    EXPECT_EQ(zvAgent3::STREAM_CALL, f.entries()[2].command);
    EXPECT_EQ(zvAgent3::STREAM_NULL, f.entries()[3].command);
    EXPECT_EQ(1, g_log.creates[2]);
}

TEST(zvAgent1nMachine, TheSeparatingPlaneSkipsChildrenThatStayApart)
{
    Fixture f;
    // Created and run at once: the plane (distance 1) comes from the start-time input and proves it apart.
    f.step({1000});
    EXPECT_EQ(0, g_log.processes);
    zvpAgent1nMachineTimEntry* t = f.tim(1000);
    ASSERT_NE(nullptr, t);
    // The stamp is the end of the step. A plane is current when its stamp equals the start of the
    // next step, here 1.
    EXPECT_EQ(1.0f, t->m_timeOfSeparatingNormal);

    // The next step starts at 1: the plane is current; a motion of 0.95 towards it brings it within tolerance.
    f.m_pin.m_stepInfo = zvStepInfo(1.0f, 2.0f);
    f.m_in.m_linearTimInfo.set(0, 0.95f, 0, 0);
    f.step({1000});
    // The motion leaves 1 - 0.95 = 0.05, which is below the tolerance of 0.1, so the plane no
    // longer proves the pair apart and the agent runs.
    EXPECT_EQ(1, g_log.processes);
    EXPECT_EQ(1, f.m_out->getNumContactPoints());

    // Far apart again: skipped, and its point is cleaned up.
    g_log.plane = 5.0f;
    f.m_pin.m_stepInfo = zvStepInfo(2.0f, 3.0f);
    f.m_in.m_linearTimInfo.setZero();
    // Dropping the stored plane makes the step ask sepNormal again, which now returns a distance
    // of 5.
    zvAgent1nMachine_InvalidateTim(f.m_track, f.m_pin);
    EXPECT_EQ(-1.0f, f.tim(1000)->m_timeOfSeparatingNormal);
    EXPECT_TRUE(f.tim(1000)->m_separatingNormal.allEqual<4>(zvVector4f(0, 0, 0, 0), 0.0f));
    f.step({1000});
    EXPECT_EQ(1, g_log.processes);
    EXPECT_EQ(1, g_log.cleanups);
    EXPECT_EQ(0, f.m_out->getNumContactPoints());
    EXPECT_EQ(5.0f, f.tim(1000)->m_separatingNormal.getComponent<3>());

    // A warp keeps only planes of the old time.
    f.step({1000, 1001});
    // A stamp of 7 does not match the old time 3 given to the warp, so this plane is dropped and
    // gets -1. The plane of 1000 is stamped 3 and moves to the new time 0.
    f.tim(1001)->m_timeOfSeparatingNormal = 7.0f;
    zvAgent1nMachine_WarpTime(f.m_track, 3.0f, 0.0f, f.m_pin);
    EXPECT_EQ(0.0f, f.tim(1000)->m_timeOfSeparatingNormal);
    EXPECT_EQ(-1.0f, f.tim(1001)->m_timeOfSeparatingNormal);
}

TEST(zvAgent1nMachine, AChildItsPlaneKeepsApartIsNotMade)
{
    Fixture f;
    const std::vector<zvUint32> keys = {1000, 1001, 3000};
    f.step(keys);
    ASSERT_EQ(0, g_log.processes);
    f.m_pin.m_stepInfo = zvStepInfo(1.0f, 2.0f);
    g_log.fetches.clear();
    f.step(keys);
    EXPECT_EQ(0, total(g_log.fetches)) << "every plane is current and apart";

    // One plane within tolerance: only that child is made, and its agent sees it.
    f.tim(1001)->m_separatingNormal.setComponent<3>(0.05f);
    // The step has to start at 2, where the last one ended. With another start the planes would be
    // out of date and found anew, which would overwrite the 0.05 and fetch all three children.
    f.m_pin.m_stepInfo = zvStepInfo(2.0f, 3.0f);
    f.step(keys);
    EXPECT_EQ(1, g_log.processes);
    EXPECT_EQ((std::map<zvUint32, int>{{1001, 1}}), g_log.fetches);

    // Planes found anew from each child: every child is made before its plane.
    zvAgent1nMachine_InvalidateTim(f.m_track, f.m_pin);
    f.m_pin.m_stepInfo = zvStepInfo(3.0f, 4.0f);
    g_log.fetches.clear();
    f.step(keys);
    // A dropped plane matches no start time, so each of the three children is needed for its new
    // plane, although none is close enough for its agent to run.
    EXPECT_EQ(3, total(g_log.fetches));
    EXPECT_EQ(0, g_log.wrongChild);
}

TEST(zvAgent1nMachine, EveryAgentRunsOnTheCallersInputWithItsOwnPredictedDistance)
{
    Fixture f;
    f.m_in.m_aTb.setTranslation(zvVector4f(1, 2, 3));
    f.m_in.m_distAtT1 = 42.0f; // the caller's own pair's, never a child's
    f.m_in.m_linearTimInfo.set(0, 0.95f, 0, 0);
    const std::vector<zvUint32> keys = {1, 2, 1000, 1001, 2001, 2002, 3002};
    f.step(keys);

    // Planes current at the next step's start; 1001 and 3002 face the other way, which the mirrored
    // entry sees as its motion reversed: 3002 comes within tolerance and 1001 stays apart.
    f.m_pin.m_stepInfo = zvStepInfo(1.0f, 2.0f);
    for (zvUint32 key : {1001u, 3002u})
        f.tim(key)->m_separatingNormal.set(0, -1, 0, 1);
    g_log.runs.clear();
    f.step(keys);
    // none is the distance handed to agents without a plane. near is the plane's distance less the
    // motion towards it, 0.05, which is within tolerance.
    const zvReal none = -3.40282e38f, near = 1.0f - 0.95f;
    // The agents that should run, in the order of the track. Key 1001 is missing because its plane
    // keeps it apart. Mirrored rows have the motion negated and the transform inverted; as there
    // is no rotation, the translation of 1 simply becomes -1.
    const struct
    {
        zvUint32 key;
        zvReal distAtT1, motionY, aTbX;
    } expected[] = {{1, none, 0.95f, 1},         {2, none, 0.95f, 1},         {1000, near, 0.95f, 1},
                    {2001, none, -0.95f, -1},    {2002, none, -0.95f, -1},    {3002, near, -0.95f, -1}};
    ASSERT_EQ(std::size(expected), g_log.runs.size());
    for (size_t i = 0; i < g_log.runs.size(); ++i)
    {
        const Log::Run& r = g_log.runs[i];
        SCOPED_TRACE(r.key);
        EXPECT_EQ(expected[i].key, r.key);
        EXPECT_FLOAT_EQ(expected[i].distAtT1, r.distAtT1);
        EXPECT_FLOAT_EQ(expected[i].motionY, r.motionY);
        EXPECT_FLOAT_EQ(expected[i].aTbX, r.aTbX);
    }
    // The motion leads away from this plane, so the distance grows to 1 - (-0.95) = 1.95 and is
    // stored in the entry, even though the agent did not run.
    EXPECT_FLOAT_EQ(1.95f, f.tim(1001)->m_separatingNormal.getComponent<3>());
    EXPECT_EQ(0, g_log.wrongChild);
    // The distances set for single agents must not be left behind in the caller's input.
    EXPECT_EQ(42.0f, f.m_in.m_distAtT1);
}

TEST(zvAgent1nMachine, AFlippedInputSwapsTheBodiesAndNamesNoSubstitute)
{
    // The flipped copy lives on the stack of a pass: every field must be written, as the collection
    // agents read the substitute for body A.
    const zvTransformf* noTransform = ZV_NULL;
    zvpCdBody a(ZV_NULL, noTransform), b(ZV_NULL, noTransform);
    zvpAgent3ProcessInput in;
    std::memset(static_cast<void*>(&in), 0, sizeof(in));
    in.m_bodyA = &a;
    in.m_bodyB = &b;
    in.m_aTb.setIdentity();
    in.m_aTb.setTranslation(zvVector4f(1, 2, 3));
    in.m_distAtT1 = 0.5f;
    in.m_linearTimInfo.set(0, 0.95f, 0, 0.25f);
    zvpAgent3ProcessInput out;
    // Filling the output with a pattern makes a field that FlipInput does not write keep a value
    // that the checks below do not accept.
    std::memset(static_cast<void*>(&out), 0xA5, sizeof(out));
    zvAgent1nMachine_FlipInput(in, out);
    EXPECT_EQ(&b, out.m_bodyA);
    EXPECT_EQ(&a, out.m_bodyB);
    EXPECT_EQ(ZV_NULL, out.m_overrideBodyA);
    EXPECT_FLOAT_EQ(-1.0f, out.m_aTb.getTranslation().getComponent<0>());
    EXPECT_FLOAT_EQ(-0.95f, out.m_linearTimInfo.getComponent<1>());
    // Only the direction of the motion turns round; the fourth component keeps its sign.
    EXPECT_FLOAT_EQ(0.25f, out.m_linearTimInfo.getComponent<3>());
    EXPECT_EQ(0.5f, out.m_distAtT1);
}

TEST(zvAgent1nMachine, LongAndShortTracksKeepTheirEntriesAndAShortOneItsSectorList)
{
    Fixture f;
    FailingHeap heap;
    // 80-byte entries: 240 keys fill 40 sectors, more than the reader copies, 20 keys fill 4.
    std::vector<zvUint32> keys;
    // The remainder of 3 gives 64 bytes of state and entries of 16 + 64 = 80 bytes. Six of them
    // fill 480 of 496 bytes, so 240 keys take 40 sectors and END fits into the last 16 bytes,
    // while 20 keys split into 6 + 6 + 6 + 2. The largest key, 959, still stands for a sphere.
    for (zvUint32 k = 0; k < 240; ++k)
        keys.push_back(4 * k + 3);
    // After the long track the writer lists its sectors anew; after a short one they go into its list.
    size_t before = 0;
    for (size_t n : {240u, 200u, 230u, 20u, 20u, 60u, 20u})
    {
        SCOPED_TRACE(::testing::Message() << before << " -> " << n);
        const std::vector<zvUint32> listed(keys.begin(), keys.begin() + n);
        heap.m_buffers = 0;
        f.step(listed);
        std::vector<zvUint32> expected = listed;
        expected.push_back(ZV_INVALID_SHAPE_KEY);
        EXPECT_EQ(expected, f.keys());
        f.expectPacked();
        EXPECT_EQ(total(g_log.creates) - total(g_log.destroys), int(n));
        // The step from 230 to 20 keys is left out, since the list is made anew after a long track
        // and may ask for a buffer. The steps from 20 and from 60 keys have to manage with the
        // room they find.
        if (n == 20 && before != 230)
        {
            EXPECT_EQ(0, heap.m_buffers) << "a short track's list keeps its room";
        }
        before = n;
    }
    EXPECT_EQ(0, g_log.wrongChild);
}

TEST(zvAgent1nMachine, MendedFaults)
{
    {
        SCOPED_TRACE("no sector for the pass: no entries, the track unchanged, out of memory");
        Fixture f;
        f.step({1});
        FailingHeap heap;
        // With the spare given back and new sectors refused, the pass cannot get a sector to write
        // to.
        zvMemoryRouter::getInstance().heap().freeBlock(f.m_pin.m_spareAgentSector, int(sizeof(zvpAgent1nSector)));
        f.m_pin.m_spareAgentSector = ZV_NULL;
        heap.m_fail = true;
        f.step({1, 2, 3});
        EXPECT_EQ(1, zvGetOutOfMemoryState());
        // The out-of-memory state is global, so it is cleared here to keep the next block's check
        // independent of this one.
        zvSetOutOfMemoryState(0);
        EXPECT_EQ((std::vector<zvUint32>{1, 0xFFFFFFFF}), f.keys());
        EXPECT_EQ(0, g_log.creates[2]);
    }
    {
        SCOPED_TRACE("no further sector mid-pass: entries that do not fit are destroyed, END is kept");
        Fixture f;
        FailingHeap heap;
        std::vector<zvUint32> keys;
        for (zvUint32 k = 0; k < 40; ++k)
            keys.push_back(4 * k + 3); // 80-byte entries
        // A spare supplied before refusals begin lets the pass start. The 40 entries go six to a
        // sector and would need seven, so it runs out on the way.
        f.m_pin.m_spareAgentSector = static_cast<zvpAgent1nSector*>(heap.allocateBlock(int(sizeof(zvpAgent1nSector))));
        heap.m_fail = true;
        f.step(keys);
        EXPECT_EQ(1, zvGetOutOfMemoryState());
        zvSetOutOfMemoryState(0);
        f.expectPacked();
        // Entries without END must equal the live agents. An agent that lost its entry but was not
        // destroyed would make the left side larger.
        EXPECT_EQ(total(g_log.creates) - total(g_log.destroys), int(f.entries().size()) - 1);
    }
    {
        SCOPED_TRACE("an agent too big for its entry is destroyed and leaves a NULL");
        Fixture f;
        zvTest::MessageCapture capture;
        // Key 77 asks for 144 bytes of state where other keys take at most 64. Key 78 behind it
        // shows that the stream goes on after the NULL entry.
        f.step({1, 77, 78});
        EXPECT_TRUE(capture.contains("Your agent's initial size is too big"));
        EXPECT_EQ((std::vector<zvUint32>{1, 77, 78, 0xFFFFFFFF}), f.keys());
        EXPECT_EQ(zvAgent3::STREAM_NULL, f.entries()[1].command);
        EXPECT_EQ(1, g_log.destroys[77]);
    }
    {
        SCOPED_TRACE("a zero size ends the stream");
        Fixture f;
        f.step({1, 2, 3});
        // Key 1 takes 16 + 32 = 48 bytes, so the entry of key 2 starts at offset 48.
        zvpAgentEntry* second = reinterpret_cast<zvpAgentEntry*>(f.m_track.m_sectors[0]->m_data + 48);
        const int lost = g_log.creates[2] + g_log.creates[3];
        second->m_size = 0;
        zvTest::MessageCapture capture;
        f.step({1, 2, 3});
        EXPECT_TRUE(capture.contains("Size 0 not allowed"));
        // lost is 2, one create each for keys 2 and 3. The reader stops before both, so the pass
        // takes them for new keys and the count rises to 4.
        EXPECT_EQ(lost + 2, g_log.creates[2] + g_log.creates[3]) << "the keys after the break are created again";
        EXPECT_EQ((std::vector<zvUint32>{1, 2, 3, 0xFFFFFFFF}), f.keys());
    }
    {
        SCOPED_TRACE("an agent type past the records is treated as NULL");
        Fixture f;
        f.step({1, 2});
        reinterpret_cast<zvpAgentEntry*>(f.m_track.m_sectors[0]->m_data + 48)->m_agentType = 200;
        zvTest::MessageCapture capture;
        f.step({1, 2});
        EXPECT_TRUE(capture.contains("Invalid agent type"));
        EXPECT_EQ(zvAgent3::STREAM_NULL, f.entries()[1].command);
        // The entry of key 2 shrinks from 16 + 48 = 64 bytes to the bare header.
        EXPECT_EQ(16, f.entries()[1].size);
    }
}

TEST(zvAgent1nMachine, SeededKeyListsMatchAMapModel)
{
    for (unsigned seed = 1; seed <= 12; ++seed)
    {
        SCOPED_TRACE(seed);
        // A fixed seed gives the same sequence in every run. Adding or removing a call to rng
        // changes all values drawn after it.
        std::mt19937 rng(seed);
        Fixture f;
        std::map<zvUint32, bool> model; // key -> has an agent
        for (int step = 0; step < 25; ++step)
        {
            // A set supplies the ascending order the key list needs and drops keys drawn twice.
            std::set<zvUint32> listed;
            const int n = int(rng() % 60);
            for (int i = 0; i < n; ++i)
            {
                // About a quarter of the draws are boxes with a plane and the rest spheres. The
                // keys stay below 2000, so this test makes no mirrored entries.
                const zvUint32 k = rng() % 4 == 0 ? 1000 + rng() % 50 : rng() % 200;
                listed.insert(k == 77 ? 76 : k); // 77 has its own test
            }
            if (rng() % 3 == 0)
            {
                f.m_filter.m_refused.clear();
                for (zvUint32 k : listed)
                    if (rng() % 5 == 0)
                        f.m_filter.m_refused.insert(k);
            }
            // Giving back the spare in about half of the steps where there is one makes passes
            // start both with and without it.
            if (rng() % 2 && f.m_pin.m_spareAgentSector)
            {
                zvMemoryRouter::getInstance().heap().freeBlock(f.m_pin.m_spareAgentSector,
                                                               int(sizeof(zvpAgent1nSector)));
                f.m_pin.m_spareAgentSector = ZV_NULL;
            }
            std::map<zvUint32, bool> next;
            for (zvUint32 k : listed)
            {
                const auto old = model.find(k);
                // A key already on the track keeps what it has, an agent or a NULL, whatever the
                // filter says by now. The filter decides for new keys only.
                next[k] = old != model.end() ? old->second : !f.m_filter.m_refused.count(k);
            }
            model = next;
            f.step(std::vector<zvUint32>(listed.begin(), listed.end()));

            std::vector<zvUint32> expected;
            for (const auto& [k, agent] : model)
                expected.push_back(k);
            expected.push_back(ZV_INVALID_SHAPE_KEY);
            ASSERT_EQ(expected, f.keys());
            const std::vector<View> e = f.entries();
            // The map iterates in the order of the track, so i can run alongside; the END entry is
            // left over at the end of e.
            size_t i = 0;
            for (const auto& [k, agent] : model)
                EXPECT_EQ(agent, e[i++].command != zvAgent3::STREAM_NULL) << k;
            f.expectPacked();

            if (rng() % 6 == 0)
            {
                f.updateFilter();
                // The rewrite drops NULL entries even if the filter would now allow them, and
                // agents it refuses. With both gone from the model, a later step that lists such a
                // key treats it as new.
                std::map<zvUint32, bool> kept;
                for (const auto& [k, agent] : model)
                    if (agent && !f.m_filter.m_refused.count(k))
                        kept[k] = true;
                model = kept;
                std::vector<zvUint32> keys;
                for (const auto& [k, agent] : model)
                    keys.push_back(k);
                keys.push_back(ZV_INVALID_SHAPE_KEY);
                ASSERT_EQ(keys, f.keys());
                f.expectPacked();
            }
        }
        // Called here and not left to the fixture, as the counts can only match once the last
        // agents are gone.
        zvAgent1nMachine_Destroy(f.m_track, f.m_dispatcher, ZV_NULL, ZV_NULL);
        EXPECT_EQ(g_log.creates, g_log.destroys);
    }
}

TEST(zvAgent1nMachine, DoubleFormKeepsOneEntryPerKeyPair)
{
    Fixture f;
    typedef std::vector<std::pair<zvUint32, zvUint32>> Pairs;
    const zvUint32 end = ZV_INVALID_SHAPE_KEY;
    // Ordered by key of B, then key of A. Sphere children of A against sphere and box children of B.
    f.stepDouble({{0, 1}, {1, 1}, {0, 1000}});
    EXPECT_EQ((Pairs{{0, 1}, {1, 1}, {0, 1000}, {end, end}}), f.pairs());
    EXPECT_EQ(zvAgent3::STREAM_CALL_TIM, f.entries()[2].command);
    EXPECT_EQ(3, total(g_log.creates));
    EXPECT_EQ(2, g_log.processes) << "the plane proves (0, 1000) apart";

    // (0, 1) leaves, (2, 1) comes between the kept ones, a refused pair is kept as NULL.
    f.m_filter.m_refusedPairs = {{7, 1000}};
    f.stepDouble({{1, 1}, {2, 1}, {0, 1000}, {7, 1000}});
    EXPECT_EQ((Pairs{{1, 1}, {2, 1}, {0, 1000}, {7, 1000}, {end, end}}), f.pairs());
    EXPECT_EQ(zvAgent3::STREAM_NULL, f.entries()[3].command);
    // Three creates come from the first step and one from (2, 1); the refused pair (7, 1000) adds
    // none.
    EXPECT_EQ(4, total(g_log.creates));
    EXPECT_EQ(1, total(g_log.destroys));
    // This step runs (1, 1) and (2, 1), while the plane keeps (0, 1000) apart again.
    EXPECT_EQ(2 + 2, g_log.processes);

    // The rewrite asks the pair interface: refused agents are destroyed, NULL entries dropped.
    f.m_filter.m_refusedPairs = {{2, 1}};
    f.updateFilter(true);
    // (7, 1000) is no longer refused, but it held no agent and is dropped as a NULL. (2, 1) had
    // one, which is destroyed.
    EXPECT_EQ((Pairs{{1, 1}, {0, 1000}, {end, end}}), f.pairs());
    EXPECT_EQ(2, total(g_log.destroys));

    // An empty list destroys everything.
    f.stepDouble({});
    EXPECT_EQ((Pairs{{end, end}}), f.pairs());
    // Counted by key of B, key 1 has three creates and three destroys over its pairs, and key 1000
    // has one of each.
    EXPECT_EQ(g_log.creates, g_log.destroys);
}
