/*
 * Checks the machine that keeps collision agents packed in sector tracks, using stub agents that
 * count their calls in g_log instead of colliding anything. An Island supplies the dispatcher,
 * bodies and step input, and constructing one resets g_log. The tests create, free, move and
 * append entries, then read the tracks back with entriesOf and have expectSound look for broken
 * links. Batch operations are compared with the same edits made one by one on a twin island, and
 * refusing allocators show that a failed request leaves things as they were. Tracks are emptied
 * while their island lives, because entries point at its bodies.
 */
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>

#include <Common/Base/Memory/Util/zvMemoryExceptionTestingUtil.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/zvpCollisionAgent.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpRigidBodyAccess.h>
#include <Rigidsim/Collide/Agent/ContactMgr/zvpContactMgr.h>
#include <Rigidsim/Collide/Agent/Util/Null/zvpNullAgent.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpLinkedCollidable.h>
#include <Rigidsim/Collide/BroadPhase/zvpThreadsParallelFor.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Misc/Transform/zvpTransformShape.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

namespace
{
    /// What the test agent3 saw.
    struct AgentLog
    {
        // Counted since the last Island was constructed; twin islands add to the same counters, so
        // their tests work with differences.
        int creates = 0, destroys = 0, processes = 0, cleanups = 0;
        zvReal lastDistAtT1 = 0;
        const zvpCdBody* lastBodyA = ZV_NULL;
        // When set, process raises the out-of-memory state, so the shortage appears in the middle
        // of a track walk.
        bool setOutOfMemory = false;
    };
    // Global because the agent callbacks are free functions whose arguments offer no place for the
    // test's own state.
    AgentLog g_log;

    /// The agent data: one marker word.
    zvpAgentData* agentCreate(const zvpAgent3Input&, zvpAgentEntry* entry, zvpAgentData* data)
    {
        // The marker is a fixed value plus the agent type, so agents of one type carry the same
        // word; markerOf reads it back.
        ++g_log.creates;
        *reinterpret_cast<zvUint32*>(data) = 0xC0FFEE00u + entry->m_agentType;
        return reinterpret_cast<zvpAgentData*>(reinterpret_cast<char*>(data) + 16);
    }
    void destroy(zvpAgentEntry*, zvpAgentData*, zvpContactMgr*, zvpConstraintOwner*, zvpCollisionDispatcher*)
    {
        ++g_log.destroys;
    }
    zvpAgentData* cleanup(zvpAgentEntry* entry, zvpAgentData* data, zvpContactMgr*, zvpConstraintOwner*)
    {
        ++g_log.cleanups;
        // The machine calls cleanup when it skips a pair, and a skipped pair must not keep points
        // from the step before.
        entry->m_numContactPoints = 0;
        return data;
    }
    zvpAgentData* process(const zvpAgent3ProcessInput& in, zvpAgentEntry* entry, zvpAgentData* data, zvVector4f*,
                          zvpProcessCollisionOutput& out)
    {
        ++g_log.processes;
        g_log.lastDistAtT1 = in.m_distAtT1;
        g_log.lastBodyA = in.m_bodyA;
        // One fixed point at the origin with normal +y and distance 0; the bodies' positions play
        // no part in it.
        out.m_firstFreeContactPoint->m_contact = zvContactPoint(zvVector4f(0, 0, 0), zvVector4f(0, 1, 0, 0));
        out.reserveContactPoint(1);
        entry->m_numContactPoints = 1;
        // Raised after the point has been written, so the test can see that the machine does not
        // pass a half-finished result on to processContact.
        if (g_log.setOutOfMemory)
            zvSetOutOfMemoryState(1);
        return data;
    }
    void sepNormal(const zvpAgent3Input&, zvpAgentEntry*, zvpAgentData*, zvVector4f& n)
    {
        // The w component is the gap along the normal: a constant 1.0, whatever the positions of
        // the bodies.
        n.set(0, 1, 0, 1.0f);
    }

    // Grants every reservation and counts only the calls of processContact and the points they
    // bring, which shows whether an entry's result reached its manager.
    class RecordingContactMgr : public zvpContactMgr
    {
    public:
        RecordingContactMgr() : zvpContactMgr(TYPE_NULL_CONTACT_MGR) {}
        zvUint16 addContactPoint(const zvpCdBody&, const zvpCdBody&, const zvpProcessCollisionInput&,
                                 zvpProcessCollisionOutput&, const zvpGskCache*, zvContactPoint&) override
        {
            return 0;
        }
        void reserveContactPoints(zvResult& r, int) override { r = ZV_SUCCESS; }
        void removeContactPoint(zvUint16, zvpConstraintOwner*) override {}
        void processContact(const zvpCollidable&, const zvpCollidable&, const zvpProcessCollisionInput&,
                            zvpProcessCollisionData& data) override
        {
            ++m_processContacts;
            m_points += data.getNumContactPoints();
        }
        int addToi(const zvpCdBody&, const zvpCdBody&, const zvpProcessCollisionInput&, zvpProcessCollisionOutput&,
                   zvReal, zvContactPoint&, const zvpGskCache&, zvReal&, zvpContactPointProperties&) override
        {
            return 1;
        }
        void removeToi(zvpConstraintOwner*, zvpContactPointProperties&) override {}
        int m_processContacts = 0, m_points = 0;
    };

    /// What an island and its world would own: a dispatcher with the test agent3s, bodies and the step input.
    struct Island
    {
        Island() : m_dispatcher(new zvpCollisionDispatcher(zvpNullAgent::createNullAgent, ZV_NULL))
        {
            // Clears the counts of earlier tests; a second Island made later in a test would wipe
            // the first one's counts too.
            g_log = AgentLog();
            zvpCollisionDispatcher::Agent3Funcs f;
            f.m_createFunc = agentCreate;
            f.m_destroyFunc = destroy;
            f.m_processFunc = process;
            f.m_cleanupFunc = cleanup;
            // Registered before m_sepNormalFunc is set, so this type has no separating normal. The
            // same f gets that function afterwards and yields the type whose entries cache one;
            // swapping the two registrations would give both types the function.
            m_plainType = m_dispatcher->registerAgent3(f, zvcdShapeType::SPHERE, zvcdShapeType::SPHERE);
            f.m_sepNormalFunc = sepNormal;
            m_timType = m_dispatcher->registerAgent3(f, zvcdShapeType::BOX, zvcdShapeType::BOX);
            // The quality table has to be filled before an entry of it is taken for the step input
            // below.
            m_dispatcher->initCollisionQualityInfo(zvpCollisionDispatcher::InitCollisionQualityInfo());
            m_input.m_dispatcher = m_dispatcher;
            m_input.m_tolerance = 0.1f;
            m_input.m_stepInfo = zvStepInfo(0.0f, 1.0f);
            m_input.m_collisionQualityInfo = m_dispatcher->getCollisionQualityInfo(1);
        }
        // The dispatcher was made with new and is held by a plain pointer, so the reference from
        // its construction is given up here.
        ~Island() { m_dispatcher->removeReference(); }

        /// A resting body at x.
        zvpLinkedCollidable& body(zvReal x, const zvpShape* shape = ZV_NULL)
        {
            // The motion state and the collidable are added in pairs, so both deques have the same
            // length and body k uses motion state k.
            m_motions.emplace_back();
            zvMotionState& ms = m_motions.back();
            ms.initMotionState(zvVector4f(x, 0, 0), zvQuaternionf::getIdentity());
            m_bodies.emplace_back(BROAD_PHASE_ENTITY);
            zvpLinkedCollidable& c = m_bodies.back();
            c.setShape(shape ? shape : &m_sphere);
            c.setMotionState(&ms);
            // A usable quality type for every body; the test of bad entries sets it to -1 to
            // provoke the fallback.
            c.getBroadPhaseHandle()->m_objectQualityType = 2;
            // Taken after the body was added, so ids run 1, 2, 3 in order of creation and equal
            // build sequences in two islands give equal ids.
            c.getBroadPhaseHandle()->m_id = zvUint32(m_bodies.size());
            return c;
        }

        // A negative type stands for the plain agent. The type is passed outright, so the shapes
        // do not choose it and sphere bodies can carry the agent registered for boxes.
        zvpAgentNnEntry* create(zvpAgentNnTrack& track, zvpLinkedCollidable& a, zvpLinkedCollidable& b, int type = -1)
        {
            return zvAgentNnMachine_CreateAgent(track, &a, &a, &b, &b, 0, type < 0 ? m_plainType : type, m_input,
                                                &m_mgr);
        }

        zvpCollisionDispatcher* m_dispatcher;
        int m_plainType, m_timType;
        zvpProcessCollisionInput m_input;
        RecordingContactMgr m_mgr;
        zvpSphereShape m_sphere{1.0f};
        // Deques, because growing at the end leaves existing elements in place: bodies point at
        // their motion states, and the tests and entries hold pointers to bodies.
        std::deque<zvMotionState> m_motions;
        std::deque<zvpLinkedCollidable> m_bodies;
    };

    zvUint32 markerOf(const zvpAgentNnEntry* e)
    {
        // The agent's data starts 48 bytes into a narrowphase entry, behind the entry's own
        // fields.
        return *reinterpret_cast<const zvUint32*>(reinterpret_cast<const char*>(e) + 48);
    }

    // Walks the sectors by their sizes without the machine's own forEachEntry, so it can serve as
    // the expected value for that walk. A full narrowphase sector of 480 bytes gives offsets 0,
    // 160 and 320. The pointers go stale as soon as the track is edited.
    std::vector<const zvpAgentNnEntry*> entriesOf(const zvpAgentNnTrack& track)
    {
        std::vector<const zvpAgentNnEntry*> v;
        for (int s = 0; s < track.m_sectors.getSize(); ++s)
            for (int o = 0; o < track.getSectorSize(s); o += track.getEntrySize())
                v.push_back(reinterpret_cast<const zvpAgentNnEntry*>(track.m_sectors[s]->m_data + o));
        return v;
    }

    /// n agents between a hub body and bodies 1..n in track, and two between bodies 10, 11 and the hub in other.
    void createAroundHub(Island& island, zvpAgentNnTrack& track, int n, zvpAgentNnTrack& other)
    {
        // The hub is the first collidable of the entries in track and the second of those in
        // other, so both roles occur, and its record list holds n + 2 entries.
        zvpLinkedCollidable& hub = island.body(0);
        for (int i = 0; i < n; ++i)
            island.create(track, hub, island.body(zvReal(i + 1)));
        for (int i = 0; i < 2; ++i)
            island.create(other, island.body(zvReal(i + 10)), hub);
    }

    void expectSound(const zvpAgentNnTrack& track)
    {
        // CheckTrack reports a broken link as a message, so silence is the sign of a sound track.
        zvTest::MessageCapture capture;
        zvAgentNnMachine_CheckTrack(track);
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
    }
} // namespace

TEST(zvAgentNnMachine, EntriesLinkBothCollidablesAndFreeingKeepsTheTrackPacked)
{
    Island island;
    zvpAgentNnTrack track(ZV_AGENT3_NARROWPHASE_TRACK);
    zvpLinkedCollidable &a = island.body(0), &b = island.body(1), &c = island.body(2);

    // The first entry of an empty track brings the track's first sector with it.
    zvpAgentNnEntry* ab = island.create(track, a, b);
    ASSERT_EQ(1, track.m_sectors.getSize());
    EXPECT_EQ(zvAgent3::STREAM_CALL, ab->m_streamCommand);
    EXPECT_EQ(zvpAgentNnTrack::NARROWPHASE_ENTRY_SIZE, ab->m_size);
    EXPECT_EQ(zvpCollisionDispatcher::COLLISION_QUALITY_PSI, ab->m_collisionQualityIndex);
    // The lookup works from either body, so the order in which the pair was created does not
    // matter.
    EXPECT_EQ(ab, zvAgentNnMachine_FindAgent(&b, &a));
    EXPECT_EQ(ZV_NULL, zvAgentNnMachine_FindAgent(&a, &c));

    // The only entry: its sector goes.
    zvAgentNnMachine_DestroyAgentEntry(track, ab, island.m_dispatcher, ZV_NULL);
    EXPECT_EQ(0, track.m_sectors.getSize());
    // An empty track reads as if its last sector were full, so the next entry takes a new sector
    // without a special case.
    EXPECT_EQ(512, track.m_bytesUsedInLastSector);
    EXPECT_EQ(1, g_log.destroys);
    EXPECT_EQ(0, a.getCollisionEntries().getSize());

    // A middle entry takes the last one's bytes; both of its collidables follow.
    zvpAgentNnEntry* first = island.create(track, a, b);
    island.create(track, b, c);
    island.create(track, c, a);
    zvpLinkedCollidable& d = island.body(3);
    island.create(track, a, d);
    EXPECT_EQ(2, track.m_sectors.getSize()) << "three entries fill a sector";
    const zvpAgentNnEntry* last = entriesOf(track).back();
    // Read before the free, because the sector that last points into is given up by it.
    const zvUint32 marker = markerOf(last);
    // The a-d entry is copied into the slot of a-b, so the address in first now names another
    // pair; the second sector is empty and goes.
    zvAgentNnMachine_DestroyAgentEntry(track, first, island.m_dispatcher, ZV_NULL);
    EXPECT_EQ(1, track.m_sectors.getSize());
    EXPECT_EQ(marker, markerOf(first));
    EXPECT_EQ(first, zvAgentNnMachine_FindAgent(&a, &d));
    EXPECT_EQ(ZV_NULL, zvAgentNnMachine_FindAgent(&a, &b));
    expectSound(track);

    // Three entries are still in the track. DestroyTrack destroys their agents and reports that it
    // found some.
    zvTest::MessageCapture capture;
    zvAgentNnMachine_DestroyTrack(track, island.m_dispatcher, ZV_NULL);
    EXPECT_TRUE(capture.hasId(0xF0FF0002));
    EXPECT_EQ(0, track.m_sectors.getSize());
    EXPECT_EQ(g_log.creates, g_log.destroys);
}

TEST(zvAgentNnMachine, AppendingIntoAFullSectorMovesSectorPointers)
{
    Island island;
    zvpAgentNnTrack track(ZV_AGENT3_NARROWPHASE_TRACK), other(ZV_AGENT3_NARROWPHASE_TRACK);
    createAroundHub(island, track, 3, other);
    // Three entries fill track's only sector, so there is no gap to fill and other's sector can
    // change hands whole.
    zvpAgentNnSector* moved = other.m_sectors[0];
    const zvpAgentNnEntry* otherFirst = entriesOf(other)[0];

    zvAgentNnMachine_AppendTrack(track, other);
    ASSERT_EQ(2, track.m_sectors.getSize());
    EXPECT_EQ(moved, track.m_sectors[1]);
    // Index 3 is the first entry after track's own three, and it still has the address it had in
    // other.
    EXPECT_EQ(otherFirst, entriesOf(track)[3]) << "entries stay where they were";
    EXPECT_EQ(0, other.m_sectors.getSize());
    EXPECT_EQ(512, other.m_bytesUsedInLastSector);
    expectSound(track);

    // A midphase track has entries of another size, so its sectors cannot join a narrowphase
    // track; the attempt is reported.
    zvpAgentNnTrack mid(ZV_AGENT3_MIDPHASE_TRACK);
    zvTest::MessageCapture capture;
    zvAgentNnMachine_AppendTrack(track, mid);
    EXPECT_TRUE(capture.hasId(0xF45BA903));
    zvAgentNnMachine_DestroyTrack(track, island.m_dispatcher, ZV_NULL);
}

// Refused the growth of its sector list, an append leaves both tracks as they were (it used to clear the
// appended track and lose its entries); given the room, it appends them all.
TEST(zvAgentNnMachine, AnAppendRefusedItsSectorListLeavesBothTracksAsTheyWere)
{
    Island island;
    zvpAgentNnTrack track(ZV_AGENT3_NARROWPHASE_TRACK), other(ZV_AGENT3_NARROWPHASE_TRACK);
    createAroundHub(island, track, 3, other);
    // The list has no spare room, which forces the append to ask the heap for a larger one.
    ASSERT_EQ(track.m_sectors.getSize(), track.m_sectors.getCapacity());
    const auto trackEntries = entriesOf(track);
    const auto otherEntries = entriesOf(other);
    zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
    // Requests are counted from 0, so the very first one is refused.
    refusing.m_refuse = 0;
    bool appended;
    {
        // The refusing heap is in place for the append alone; the containers used by the checks
        // below allocate normally.
        zvTest::ScopedHeap scope(refusing);
        appended = zvAgentNnMachine_AppendTrack(track, other);
    }
    EXPECT_FALSE(appended);
    EXPECT_EQ(trackEntries, entriesOf(track));
    EXPECT_EQ(otherEntries, entriesOf(other));
    expectSound(track);
    expectSound(other);

    // The same call with the normal heap now succeeds, which also shows that the refused attempt
    // left both tracks usable: 3 + 2 entries end up in track.
    EXPECT_TRUE(zvAgentNnMachine_AppendTrack(track, other));
    EXPECT_EQ(trackEntries.size() + otherEntries.size(), entriesOf(track).size());
    EXPECT_EQ(0, other.m_sectors.getSize());
    expectSound(track);
    zvAgentNnMachine_DestroyTrack(track, island.m_dispatcher, ZV_NULL);
}

namespace
{
    /// Each entry's two bodies by their handle ids, in track order.
    std::vector<std::pair<zvUint32, zvUint32>> pairsOf(const zvpAgentNnTrack& track)
    {
        // Ids instead of addresses, so the result of one island can be compared with that of
        // another built in the same order.
        std::vector<std::pair<zvUint32, zvUint32>> v;
        for (const zvpAgentNnEntry* e : entriesOf(track))
            v.emplace_back(e->m_collidable[0]->getBroadPhaseHandle()->m_id,
                           e->m_collidable[1]->getBroadPhaseHandle()->m_id);
        return v;
    }

    class RefuseAll : public zvTest::ForwardingAllocator
    {
    public:
        using zvTest::ForwardingAllocator::ForwardingAllocator;
        // Any request fails, so an operation that succeeds under this heap has made do with the
        // memory already there.
        void* allocateBlock(int) override { return ZV_NULL; }
    };
} // namespace

// With the heap refusing everything, an append whose track's list cannot grow builds the joined list in the
// appended track's list when that has the room, with the same entries in the same order as a plain append
// (a full last sector, one the other's entries fill, one they overflow, an empty track); without that room
// it leaves both tracks as they were.
TEST(zvAgentNnMachine, AnAppendInEitherListJoinsAsAnAppendWithoutAHeapRequest)
{
    // At three entries a sector, 3 + 2 starts from a full last sector. In 4 + 2 the last sector
    // holds one entry and the two others fill it exactly. In 4 + 5 they overflow it, and 0 + 5
    // starts from nothing.
    for (const auto& [numOwn, numOther] : {std::pair{3, 2}, {4, 2}, {4, 5}, {0, 5}})
    {
        SCOPED_TRACE(testing::Message() << numOwn << " + " << numOther);
        std::vector<std::pair<zvUint32, zvUint32>> expected;
        // The plain append has to run first: it records the order that the second round, on a
        // fresh island, is compared with.
        for (const bool plain : {true, false})
        {
            Island island;
            zvpAgentNnTrack track(ZV_AGENT3_NARROWPHASE_TRACK), other(ZV_AGENT3_NARROWPHASE_TRACK);
            zvpLinkedCollidable& hub = island.body(0);
            for (int i = 0; i < numOwn; ++i)
                island.create(track, hub, island.body(zvReal(i + 1)));
            for (int i = 0; i < numOther; ++i)
                island.create(other, island.body(zvReal(i + 10)), hub);
            if (track.m_sectors.getSize() > 1) // a list in its in-place slot is full already
                track.m_sectors.optimizeCapacity(0, true);
            // The list must have no spare slot, or the append would not need the other list at
            // all. An empty track is the exception: size 0 with one in-place slot, hence the 1
            // taken off.
            ASSERT_EQ(track.m_sectors.getSize(), track.m_sectors.getCapacity() - (numOwn == 0));
            if (plain)
            {
                ASSERT_TRUE(zvAgentNnMachine_AppendTrack(track, other));
                expected = pairsOf(track);
            }
            else
            {
                RefuseAll refusing(zvMemoryRouter::getInstance().heap());
                // Both orders are noted before the refused attempt, since a failure has to leave
                // them exactly so.
                const auto trackPairs = pairsOf(track);
                const auto otherPairs = pairsOf(other);
                // A list of one sector has no room for the joined list, so this first attempt has
                // to fail and change nothing.
                if (other.m_sectors.getSize() < 2)
                {
                    zvTest::ScopedHeap scope(refusing);
                    EXPECT_FALSE(zvAgentNnMachine_AppendTrackInEitherList(track, other));
                    EXPECT_EQ(trackPairs, pairsOf(track));
                    EXPECT_EQ(otherPairs, pairsOf(other));
                }
                // Reserved with the normal heap still in place, with a slot to spare, so that the
                // join itself can do without a block.
                ASSERT_EQ(ZV_SUCCESS, other.m_sectors.reserve(track.m_sectors.getSize() + other.m_sectors.getSize() + 1));
                {
                    zvTest::ScopedHeap scope(refusing);
                    EXPECT_TRUE(zvAgentNnMachine_AppendTrackInEitherList(track, other));
                }
                EXPECT_EQ(expected, pairsOf(track));
                EXPECT_EQ(0, other.m_sectors.getSize());
                // The track that gave its entries away is left in the state of a freshly emptied
                // one and can be used again.
                EXPECT_EQ(512, other.m_bytesUsedInLastSector);
            }
            expectSound(track);
            zvTest::MessageCapture capture; // destroying a track with agents in it warns
            zvAgentNnMachine_DestroyTrack(track, island.m_dispatcher, ZV_NULL);
        }
    }
}

TEST(zvAgentNnMachine, OnlyTheTracksEntryBytesBelongToItAndForeignEntriesAreNotFreed)
{
    Island island;
    zvpAgentNnTrack track(ZV_AGENT3_NARROWPHASE_TRACK), other(ZV_AGENT3_NARROWPHASE_TRACK);
    // Seven entries spread as 3, 3 and 1 over three sectors, which gives both full sectors with
    // slack and a last one with free room.
    createAroundHub(island, track, 7, other);
    ASSERT_EQ(3, track.m_sectors.getSize());
    for (const zvpAgentNnEntry* e : entriesOf(track))
        EXPECT_TRUE(zvAgentNnMachine_CheckTrackType(track, e));
    for (const zvpAgentNnEntry* e : entriesOf(other))
        EXPECT_FALSE(zvAgentNnMachine_CheckTrackType(track, e));

    // Bytes of the track's sectors that hold no entry: a full sector's slack, the last one's free room.
    const int size = track.getEntrySize();
    struct Case
    {
        int sector, offset;
    };
    // With entries of 160 bytes the three offsets are 480, where the slack of a full sector
    // begins, 488 inside that slack, and 160, the first free slot behind the last sector's single
    // entry.
    for (Case c : {Case{0, 512 / size * size}, Case{1, 512 - 24}, Case{2, size}})
    {
        zvpAgentNnEntry* slot = reinterpret_cast<zvpAgentNnEntry*>(track.m_sectors[c.sector]->m_data + c.offset);
        // The type stamp is made to match, so only the address can tell that the slot holds no
        // entry.
        slot->m_nnTrackType = track.m_nnTrackType;
        EXPECT_FALSE(zvAgentNnMachine_CheckTrackType(track, slot)) << c.sector << " " << c.offset;
    }

    const std::vector<const zvpAgentNnEntry*> before = entriesOf(track), otherBefore = entriesOf(other);
    const zvUint32 lastMarker = markerOf(before.back());
    {
        zvTest::MessageCapture capture;
        // The entry belongs to other, so track must refuse it with a message instead of moving its
        // own last entry over it.
        zvAgentNnMachine_FreeEntry(track, const_cast<zvpAgentNnEntry*>(otherBefore[0]));
        EXPECT_TRUE(capture.hasId(0xF0FF0083));
    }
    EXPECT_EQ(before, entriesOf(track)) << "a foreign entry frees nothing";
    EXPECT_EQ(otherBefore, entriesOf(other));
    expectSound(track);
    expectSound(other);

    // A walker's free: the last entry moves into the slot, as with the searching free.
    zvpAgentNnEntry* first = const_cast<zvpAgentNnEntry*>(before[0]);
    // A move is a copy into the other track followed by a free of the old slot, with no agent
    // destroyed. The copy has to come first, because the free overwrites the slot with the track's
    // last entry.
    zvAgentNnMachine_AllocateEntry(other, first);
    zvAgentNnMachine_FreeEntryOfWalk(track, first);
    // Six entries remain and fill two sectors exactly.
    EXPECT_EQ(2, track.m_sectors.getSize());
    EXPECT_EQ(lastMarker, markerOf(first));
    expectSound(track);
    expectSound(other);
    zvTest::MessageCapture capture;
    zvAgentNnMachine_DestroyTrack(track, island.m_dispatcher, ZV_NULL);
    zvAgentNnMachine_DestroyTrack(other, island.m_dispatcher, ZV_NULL);
}

// An entry that moves rewrites both bodies' collision-entry records, which belong to their islands: each move
// checks that both islands are held for writing; an entry that stays where it is needs no check.
TEST(zvAgentNnMachine, MovingAnEntryChecksBothBodiesForWriting)
{
    Island island;
    zvpAgentNnTrack track(ZV_AGENT3_NARROWPHASE_TRACK), other(ZV_AGENT3_NARROWPHASE_TRACK);
    createAroundHub(island, track, 3, other);
    // Static, so that the hook, a lambda without captures, can reach it; it is cleared next
    // because it survives a repeated run of the test.
    static std::vector<const zvpRigidBody*> s_checked;
    s_checked.clear();
    // Whatever check a linked library installed comes back, even when an assertion leaves early.
    struct RestoreHook
    {
        zvpRigidBodyAccess::CheckAccessFunc m_previous = zvpRigidBodyAccess::s_checkIslandWriteAccess;
        ~RestoreHook() { zvpRigidBodyAccess::s_checkIslandWriteAccess = m_previous; }
    } restore;
    zvpRigidBodyAccess::s_checkIslandWriteAccess = [](const zvpRigidBody* body) { s_checked.push_back(body); };
    // The rigid bodies in the entry's own order, which is also the order in which the checks are
    // expected.
    auto bodiesOf = [](const zvpAgentNnEntry* e) {
        return std::vector<const zvpRigidBody*>{zvpGetRigidBody(e->m_collidable[0]),
                                                zvpGetRigidBody(e->m_collidable[1])};
    };

    std::vector<const zvpAgentNnEntry*> entries = entriesOf(track);
    // Index 2 is the last of three entries, so there is no hole to fill.
    zvAgentNnMachine_DestroyAgentEntry(track, const_cast<zvpAgentNnEntry*>(entries[2]), island.m_dispatcher, ZV_NULL);
    EXPECT_TRUE(s_checked.empty()) << "the last entry leaves without moving another";

    // Taken before the free: entry 1 is the last one now and is about to be copied into slot 0,
    // which leaves its old address stale.
    const std::vector<const zvpRigidBody*> movedBodies = bodiesOf(entries[1]);
    zvpAgentNnEntry* first = const_cast<zvpAgentNnEntry*>(entries[0]);
    zvAgentNnMachine_DestroyAgentEntry(track, first, island.m_dispatcher, ZV_NULL);
    EXPECT_EQ(movedBodies, s_checked) << "the last entry moved into the freed slot";
    // Two null bodies would compare equal as well, so this makes sure that real bodies were
    // checked.
    ASSERT_NE(ZV_NULL, movedBodies[0]);

    s_checked.clear();
    // The slot holds the track's only entry. Copying it to other rewrites both bodies' records and
    // is checked once; the free then moves nothing, so the same two bodies appear just once.
    zvAgentNnMachine_AllocateEntry(other, first);
    zvAgentNnMachine_FreeEntryOfWalk(track, first);
    EXPECT_EQ(movedBodies, s_checked) << "the move to the other track, then a free of the track's only entry";
    expectSound(other);
    zvTest::MessageCapture capture;
    zvAgentNnMachine_DestroyTrack(other, island.m_dispatcher, ZV_NULL);
}

// A track of many sectors finds the entry to free by its address; the table it keeps for that must
// never let a foreign entry through or refuse an own one once its sectors move, grow or go.
TEST(zvAgentNnMachine, ALongTracksFreeFindsItsOwnEntriesAfterItsSectorsChanged)
{
    Island island;
    zvpAgentNnTrack track(ZV_AGENT3_NARROWPHASE_TRACK), other(ZV_AGENT3_NARROWPHASE_TRACK);
    zvpLinkedCollidable& hub = island.body(0);
    zvReal x = 1;
    // x grows with each call, so every new entry pairs the hub with a fresh body and no pair
    // occurs twice.
    auto grow = [&](zvpAgentNnTrack& t, int n)
    {
        for (int i = 0; i < n; ++i)
            island.create(t, hub, island.body(x++));
    };
    // A fixed seed keeps the sequence of frees repeatable.
    std::mt19937 rng(31);
    auto destroySome = [&](zvpAgentNnTrack& t, int n)
    {
        for (int k = 0; k < n; ++k)
        {
            // Listed anew for each free, because the free before it may have moved the last entry
            // or given up a sector.
            const std::vector<const zvpAgentNnEntry*> entries = entriesOf(t);
            const size_t i = std::uniform_int_distribution<size_t>(0, entries.size() - 1)(rng);
            zvAgentNnMachine_DestroyAgentEntry(t, const_cast<zvpAgentNnEntry*>(entries[i]), island.m_dispatcher,
                                               ZV_NULL);
        }
    };
    auto expectRefused = [](zvpAgentNnTrack& t, const zvpAgentNnTrack& owner)
    {
        const std::vector<const zvpAgentNnEntry*> before = entriesOf(t), ownerBefore = entriesOf(owner);
        // The owner's first, middle and last entry are tried, so a table that is wrong for part of
        // the address range shows up as well.
        for (const size_t i : {size_t(0), ownerBefore.size() / 2, ownerBefore.size() - 1})
        {
            zvTest::MessageCapture capture;
            zvAgentNnMachine_FreeEntry(t, const_cast<zvpAgentNnEntry*>(ownerBefore[i]));
            EXPECT_TRUE(capture.hasId(0xF0FF0083)) << i;
        }
        EXPECT_EQ(before, entriesOf(t));
        EXPECT_EQ(ownerBefore, entriesOf(owner));
    };
    grow(track, 240);
    grow(other, 240);
    // 240 entries at three a sector.
    ASSERT_EQ(80, track.m_sectors.getSize());
    {
        zvTest::MessageCapture capture; // no own entry is refused
        destroySome(track, 60);
        // Leaves 230 entries in other, so its last sector is part full when it joins track.
        destroySome(other, 10);
        grow(track, 60); // sectors the table does not know yet
        destroySome(track, 60);
        // Track goes 240, 180, 240, 180 up to here; the append makes it 410, and the next frees
        // bring it down to 290.
        zvAgentNnMachine_AppendTrack(track, other); // other's sectors join track at new positions
        destroySome(track, 120);
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
    }
    expectSound(track);
    // Other's table still names the sectors it gave away, track's the ones it freed.
    grow(other, 210);
    expectRefused(other, track);
    expectRefused(track, other);
    expectSound(track);
    expectSound(other);
    zvTest::MessageCapture capture;
    zvAgentNnMachine_DestroyTrack(track, island.m_dispatcher, ZV_NULL);
    zvAgentNnMachine_DestroyTrack(other, island.m_dispatcher, ZV_NULL);
}

TEST(zvAgentNnMachine, RandomEditsKeepEveryLinkSound)
{
    std::mt19937 rng(105);
    Island island;
    std::vector<zvpLinkedCollidable*> bodies;
    for (int i = 0; i < 12; ++i)
        bodies.push_back(&island.body(zvReal(i)));
    zvpAgentNnTrack tracks[2] = {zvpAgentNnTrack(ZV_AGENT3_NARROWPHASE_TRACK),
                                 zvpAgentNnTrack(ZV_AGENT3_NARROWPHASE_TRACK)};
    // A number from 0 to n - 1, so n must be at least 1; the callers check for an empty track
    // before picking an entry.
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    for (int step = 0; step < 2000; ++step)
    {
        zvpAgentNnTrack& t = tracks[pick(2)];
        // The track that was not picked: the target of moves and the source of appends.
        zvpAgentNnTrack& u = &t == &tracks[0] ? tracks[1] : tracks[0];
        const std::vector<const zvpAgentNnEntry*> entries = entriesOf(t);
        // Of ten values, 0 to 3 create, 4 to 6 destroy, 7 and 8 move to the other track and 9
        // appends. If the track is empty, 4 to 8 have no entry to work on and fall through to the
        // append.
        const int op = pick(10);
        if (op < 4)
        {
            zvpLinkedCollidable* a = bodies[size_t(pick(12))];
            zvpLinkedCollidable* b = bodies[size_t(pick(12))];
            // A pair has one agent at most, since FindAgent looks it up by its two bodies; a body
            // is not paired with itself either.
            if (a != b && !zvAgentNnMachine_FindAgent(a, b))
                island.create(t, *a, *b);
        }
        else if (op < 7 && !entries.empty())
            zvAgentNnMachine_DestroyAgentEntry(t,
                                               const_cast<zvpAgentNnEntry*>(entries[size_t(pick(int(entries.size())))]),
                                               island.m_dispatcher, ZV_NULL);
        else if (op < 9 && !entries.empty())
        {
            zvpAgentNnEntry* e = const_cast<zvpAgentNnEntry*>(entries[size_t(pick(int(entries.size())))]);
            zvAgentNnMachine_AllocateEntry(u, e);
            zvAgentNnMachine_FreeEntry(t, e);
        }
        else
            zvAgentNnMachine_AppendTrack(t, u);
        for (const zvpAgentNnTrack& k : tracks)
        {
            zvTest::MessageCapture capture;
            zvAgentNnMachine_CheckTrack(k);
            ASSERT_TRUE(capture.lines().empty()) << "step " << step << ": " << capture.text();
            // Three entries of 160 bytes make 480. A hole in an earlier sector would go unseen by
            // the walks, which take each sector but the last as full.
            for (int s = 0; s + 1 < k.m_sectors.getSize(); ++s)
                ASSERT_EQ(480, k.getSectorSize(s)) << "all sectors but the last are full";
        }
    }
    // Freed from the end, so no entry has to move; the list is rebuilt each time because the last
    // sector can go with its entry.
    for (zvpAgentNnTrack& k : tracks)
        while (k.m_sectors.getSize())
            zvAgentNnMachine_DestroyAgentEntry(k, const_cast<zvpAgentNnEntry*>(entriesOf(k).back()),
                                               island.m_dispatcher, ZV_NULL);
    // With both tracks empty, a record left on a body would point at a freed entry.
    for (zvpLinkedCollidable* b : bodies)
        EXPECT_EQ(0, b->getCollisionEntries().getSize());
    EXPECT_EQ(g_log.creates, g_log.destroys);
}

namespace
{
    zvUint32 idOf(const zvpLinkedCollidable* c)
    {
        return c->getBroadPhaseHandle()->m_id;
    }

    /// The same pairs made in the same order in either island: 400 entries among 40 bodies, so that most
    /// bodies have many records and the track is long enough to find its sectors by address.
    struct TwinIslands
    {
        // The 40 bodies give 40 * 39 / 2 = 780 pairs. They are shuffled once with a fixed seed,
        // and the first numEntries are created in both islands in that order, so the two start out
        // alike.
        explicit TwinIslands(int numEntries = NUM_ENTRIES)
        {
            std::mt19937 rng(77);
            std::vector<std::pair<int, int>> pairs;
            for (int a = 0; a < NUM_BODIES; ++a)
                for (int b = a + 1; b < NUM_BODIES; ++b)
                    pairs.emplace_back(a, b);
            std::shuffle(pairs.begin(), pairs.end(), rng);
            pairs.resize(size_t(numEntries));
            for (int i = 0; i < 2; ++i)
            {
                // Body b gets id b + 1 in both islands, which makes ids comparable between them.
                for (int b = 0; b < NUM_BODIES; ++b)
                    bodies[i].push_back(&islands[i].body(zvReal(b)));
                for (const auto& [a, b] : pairs)
                    islands[i].create(tracks[i], *bodies[i][size_t(a)], *bodies[i][size_t(b)]);
            }
        }
        ~TwinIslands()
        {
            // The tracks still hold agents, and DestroyTrack reports that; the capture keeps it
            // out of the test output.
            zvTest::MessageCapture capture;
            for (int i = 0; i < 2; ++i)
                zvAgentNnMachine_DestroyTrack(tracks[i], islands[i].m_dispatcher, ZV_NULL);
        }

        /// Both collidables of every slot, every body's records (partner, slot, capacity) and the track's
        /// sector count, capacity and last sector's fill.
        std::vector<zvUint32> layout(int i) const
        {
            // Addresses differ between the islands, so everything is turned into ids, slot numbers
            // and sizes before it is compared.
            const std::vector<const zvpAgentNnEntry*> entries = entriesOf(tracks[i]);
            std::vector<zvUint32> out;
            for (const zvpAgentNnEntry* e : entries)
            {
                out.push_back(idOf(e->m_collidable[0]));
                out.push_back(idOf(e->m_collidable[1]));
            }
            for (const zvpLinkedCollidable* b : bodies[i])
            {
                for (const zvpLinkedCollidable::CollisionEntry& r : b->getCollisionEntries())
                {
                    out.push_back(idOf(r.m_partner));
                    // The slot number is the entry's index in track order. A record naming an
                    // entry outside this track yields the number of entries, one past the last
                    // slot.
                    out.push_back(
                        zvUint32(std::find(entries.begin(), entries.end(), r.m_agentEntry) - entries.begin()));
                }
                // The capacity closes each body's list and also shows whether its storage grew or
                // shrank in the same way.
                out.push_back(zvUint32(b->getCollisionEntries().getCapacity()));
            }
            out.push_back(zvUint32(tracks[i].m_sectors.getSize()));
            out.push_back(zvUint32(tracks[i].m_sectors.getCapacity()));
            out.push_back(tracks[i].m_bytesUsedInLastSector);
            return out;
        }

        static constexpr int NUM_BODIES = 40;
        static constexpr int NUM_ENTRIES = 400;
        // Declared first: each island's bodies must outlive the track's entries.
        Island islands[2];
        zvpAgentNnTrack tracks[2] = {zvpAgentNnTrack(ZV_AGENT3_NARROWPHASE_TRACK),
                                     zvpAgentNnTrack(ZV_AGENT3_NARROWPHASE_TRACK)};
        std::vector<zvpLinkedCollidable*> bodies[2];
    };
} // namespace

// A batch of frees spread over threads must leave the slots, every body's records (in their order) and the
// storage sizes exactly as the frees one after the other do: the step's results depend on that order.
TEST(zvAgentNnMachine, ABatchOfFreesOnThreadsLeavesWhatFreesOneByOneLeave)
{
    struct Case
    {
        const char* name;
        // Returns the slots in the order in which they are to be freed, which matters because each
        // free moves the track's last entry.
        std::function<std::vector<int>(std::mt19937&)> slots;
    };
    constexpr int n = TwinIslands::NUM_ENTRIES;
    const Case cases[] = {
        {"a random third",
         [](std::mt19937& rng)
         {
             // A third of 400 is 133 distinct slots in random order.
             std::vector<int> v(n);
             std::iota(v.begin(), v.end(), 0);
             std::shuffle(v.begin(), v.end(), rng);
             v.resize(n / 3);
             return v;
         }},
        // Entries of the tail move into freed slots and are then freed themselves.
        {"the tail, mixed with the front",
         [](std::mt19937&)
         {
             // Alternates the two ends: 0, 398, 2, 396 and so on, 40 slots in all.
             std::vector<int> v;
             for (int i = 0; i < 40; ++i)
                 v.push_back(i % 2 == 0 ? i : n - 1 - i);
             return v;
         }},
        {"the last ones, last first",
         [](std::mt19937&)
         {
             // Slots 399 down to 370. Each is the last one when its turn comes, so none of these
             // frees moves an entry.
             std::vector<int> v;
             for (int i = n - 1; i >= n - 30; --i)
                 v.push_back(i);
             return v;
         }},
        {"every entry",
         [](std::mt19937& rng)
         {
             // Empties the track, which covers the loss of its last sector and of every body's
             // last record.
             std::vector<int> v(n);
             std::iota(v.begin(), v.end(), 0);
             std::shuffle(v.begin(), v.end(), rng);
             return v;
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TwinIslands twins;
        std::mt19937 rng(5);
        const std::vector<int> slots = c.slots(rng);
        std::vector<zvpAgentNnEntry*> batch[2];
        for (int i = 0; i < 2; ++i)
        {
            // The batch names its entries by their addresses before any free, as a caller would
            // have gathered them.
            const std::vector<const zvpAgentNnEntry*> entries = entriesOf(twins.tracks[i]);
            for (const int s : slots)
                batch[i].push_back(const_cast<zvpAgentNnEntry*>(entries[size_t(s)]));
        }
        // One by one: each pair's entry is found anew, since earlier frees move entries.
        std::vector<std::pair<zvpLinkedCollidable*, zvpLinkedCollidable*>> pairs;
        // The bodies are noted now, because the entry pointers go stale with the first free.
        for (const zvpAgentNnEntry* e : batch[0])
            pairs.emplace_back(e->m_collidable[0], e->m_collidable[1]);
        // Both islands count into the same log, so the two ways are told apart by differences.
        const int destroysBefore = g_log.destroys;
        for (const auto& [a, b] : pairs)
        {
            zvpAgentNnEntry* now = zvAgentNnMachine_FindAgent(a, b);
            ASSERT_NE(now, ZV_NULL);
            zvAgentNnMachine_DestroyAgentEntry(twins.tracks[0], now, twins.islands[0].m_dispatcher, ZV_NULL);
        }
        const int oneByOne = g_log.destroys - destroysBefore;
        zvBpTest::ThreadsParallelFor threads;
        {
            zvTest::MessageCapture capture;
            EXPECT_TRUE(zvAgentNnMachine_DestroyAgentEntries(twins.tracks[1], batch[1].data(), int(batch[1].size()),
                                                             twins.islands[1].m_dispatcher, ZV_NULL, &threads));
            EXPECT_TRUE(capture.lines().empty()) << capture.text();
        }
        EXPECT_EQ(int(slots.size()), oneByOne);
        // What remains after taking off the earlier count and the one-by-one frees is the batch's
        // own share, which must be the same number.
        EXPECT_EQ(oneByOne, g_log.destroys - destroysBefore - oneByOne);
        EXPECT_EQ(twins.layout(0), twins.layout(1));
        expectSound(twins.tracks[1]);
    }
}

// A batch the machine cannot free as one (an entry given twice, one of another track) changes nothing and
// destroys no agent, so the caller can free the pairs one by one instead.
TEST(zvAgentNnMachine, ABatchWithAnEntryTwiceOrAForeignOneChangesNothing)
{
    TwinIslands twins;
    zvpAgentNnTrack& track = twins.tracks[0];
    const std::vector<const zvpAgentNnEntry*> entries = entriesOf(track);
    const std::vector<const zvpAgentNnEntry*> foreign = entriesOf(twins.tracks[1]);
    auto entry = [](const std::vector<const zvpAgentNnEntry*>& v, size_t i)
    { return const_cast<zvpAgentNnEntry*>(v[i]); };
    // The first batch repeats slot 3 behind a valid entry. The second hides a foreign entry
    // between two own ones, so a batch that started freeing before checking everything would be
    // caught.
    const std::vector<zvpAgentNnEntry*> batches[] = {
        {entry(entries, 3), entry(entries, 200), entry(entries, 3)},
        {entry(entries, 3), entry(foreign, 7), entry(entries, 399)},
    };
    const std::vector<zvUint32> before = twins.layout(0);
    const int destroysBefore = g_log.destroys;
    zvBpTest::ThreadsParallelFor threads;
    for (const std::vector<zvpAgentNnEntry*>& b : batches)
    {
        EXPECT_FALSE(zvAgentNnMachine_DestroyAgentEntries(track, b.data(), int(b.size()), twins.islands[0].m_dispatcher,
                                                          ZV_NULL, &threads));
        // Compared after each batch, so the second one starts from a track known to be untouched.
        EXPECT_EQ(before, twins.layout(0));
        EXPECT_EQ(destroysBefore, g_log.destroys);
    }
    expectSound(track);
}

namespace
{
    /// New pairs of the twins' bodies, shuffled: none has an agent yet.
    std::vector<std::pair<int, int>> newPairsOf(TwinIslands& twins, int count)
    {
        std::vector<std::pair<int, int>> pairs;
        for (int a = 0; a < TwinIslands::NUM_BODIES; ++a)
            for (int b = a + 1; b < TwinIslands::NUM_BODIES; ++b)
                if (!zvAgentNnMachine_FindAgent(twins.bodies[0][size_t(a)], twins.bodies[0][size_t(b)]))
                    pairs.emplace_back(a, b);
        std::mt19937 rng(9);
        std::shuffle(pairs.begin(), pairs.end(), rng);
        // Only the pairs without an agent are there to take: 780 - 400 = 380 for the default
        // twins. A larger count would pad the list with pairs of body 0 with itself.
        pairs.resize(size_t(count));
        return pairs;
    }

    std::vector<zvpAgentNnNewAgent> batchOf(TwinIslands& twins, int i, const std::vector<std::pair<int, int>>& pairs)
    {
        std::vector<zvpAgentNnNewAgent> agents;
        for (const auto& [a, b] : pairs)
            agents.push_back({{twins.bodies[i][size_t(a)], twins.bodies[i][size_t(b)]},
                              &twins.islands[i].m_mgr,
                              twins.islands[i].m_plainType,
                              1});
        return agents;
    }
} // namespace

// A batch of creations with the records written on threads must leave the slots, every body's records (in
// their order), the storage sizes and the agents' data exactly as creations one after the other do: from
// the sector the track ends in, through several new ones, and with bodies whose records must grow.
TEST(zvAgentNnMachine, ABatchOfCreationsOnThreadsLeavesWhatCreationsOneByOneLeave)
{
    // The track starts with 400 entries, that is 133 full sectors and one entry in the last. One
    // creation fits there, 150 need new sectors, and 380 use up all pairs that are left.
    for (const int count : {1, 150, 380})
    {
        SCOPED_TRACE(count);
        TwinIslands twins;
        const std::vector<std::pair<int, int>> pairs = newPairsOf(twins, count);
        const int createsBefore = g_log.creates;
        for (const auto& [a, b] : pairs)
            twins.islands[0].create(twins.tracks[0], *twins.bodies[0][size_t(a)], *twins.bodies[0][size_t(b)]);
        const std::vector<zvpAgentNnNewAgent> batch = batchOf(twins, 1, pairs);
        zvBpTest::ThreadsParallelFor threads;
        threads.m_routed = true;
        {
            zvTest::MessageCapture capture;
            ASSERT_TRUE(zvAgentNnMachine_CreateAgents(twins.tracks[1], batch.data(), count, twins.islands[1].m_input,
                                                      &threads));
            EXPECT_TRUE(capture.lines().empty()) << capture.text();
        }
        // Holds for the batch of one as well: the records are written in a single parallel run.
        EXPECT_EQ(threads.runs.load(), 1);
        // Each way makes count agents, and both count into the same log.
        EXPECT_EQ(g_log.creates - createsBefore, 2 * count);
        EXPECT_EQ(twins.layout(0), twins.layout(1));
        const std::vector<const zvpAgentNnEntry*> made[2] = {entriesOf(twins.tracks[0]), entriesOf(twins.tracks[1])};
        ASSERT_EQ(made[0].size(), made[1].size());
        // layout() covers links and sizes but not the agents' data, so the markers are compared
        // slot by slot.
        for (size_t e = 0; e < made[0].size(); ++e)
            ASSERT_EQ(markerOf(made[0][e]), markerOf(made[1][e])) << e;
        // The input's quality pointer as an index into its own dispatcher's table, since the two
        // islands have different tables. A caller sees the same leftover value after either way.
        auto qualityLeft = [&twins](int i) {
            return twins.islands[i].m_input.m_collisionQualityInfo -
                   twins.islands[i].m_dispatcher->getCollisionQualityInfo(0);
        };
        EXPECT_EQ(qualityLeft(0), qualityLeft(1));
        expectSound(twins.tracks[1]);
    }
}

// Refused its third sector, the batch gives the two it took back and makes no agent, so the caller can make
// the agents one by one instead.
TEST(zvAgentNnMachine, ABatchRefusedASectorChangesNothing)
{
    TwinIslands twins;
    // Two of the 300 agents fit in the last sector, and the other 298 need 100 new ones, so the
    // refusal of the third comes early in the batch.
    const std::vector<zvpAgentNnNewAgent> batch = batchOf(twins, 0, newPairsOf(twins, 300));
    const std::vector<zvUint32> before = twins.layout(0);
    const int createsBefore = g_log.creates;
    struct RefuseThirdSector : public zvTest::ForwardingAllocator
    {
        using ForwardingAllocator::ForwardingAllocator;
        void* allocateBlock(int size) override
        {
            // Recognises a sector by the size of the request; other blocks are passed on and not
            // counted.
            if (size == int(sizeof(zvpAgentNnSector)) && ++m_sectors == 3)
                return ZV_NULL;
            return m_next.allocateBlock(size);
        }
        int m_sectors = 0;
    };
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    RefuseThirdSector refusing(heap);
    zvMemoryRouter::getInstance().setHeap(&refusing);
    const bool made = zvAgentNnMachine_CreateAgents(twins.tracks[0], batch.data(), int(batch.size()),
                                                    twins.islands[0].m_input, ZV_NULL);
    // Put back before any check, so that the checks and the twins' destruction use the normal heap
    // again.
    zvMemoryRouter::getInstance().setHeap(&heap);
    EXPECT_FALSE(made);
    // Exactly three requests: the batch stops at the refusal and does not try again.
    EXPECT_EQ(refusing.m_sectors, 3);
    EXPECT_EQ(before, twins.layout(0));
    EXPECT_EQ(createsBefore, g_log.creates);
    expectSound(twins.tracks[0]);
}

// Refused the growth of a body's records, serially or in the record pieces, the batch links no record and
// keeps no slot, so the caller can make the agents one by one instead.
TEST(zvAgentNnMachine, ABatchRefusedARecordGrowthChangesNothing)
{
    // The first round passes no threads, the second lets the records be written in pieces.
    for (const bool pieces : {false, true})
    {
        SCOPED_TRACE(pieces);
        TwinIslands twins;
        const std::vector<zvpAgentNnNewAgent> batch = batchOf(twins, 0, newPairsOf(twins, 300));
        // Lists partners and entries by address, within one island. Unlike layout(), it leaves out
        // the storage capacities.
        auto records = [&twins]
        {
            std::vector<std::pair<const void*, const void*>> out;
            for (const zvpLinkedCollidable* b : twins.bodies[0])
            {
                for (const zvpLinkedCollidable::CollisionEntry& r : b->getCollisionEntries())
                    out.emplace_back(r.m_partner, r.m_agentEntry);
                // A null pair ends each body's list, so a record that slipped from one body to the
                // next would change the result.
                out.emplace_back(ZV_NULL, ZV_NULL);
            }
            return out;
        };
        const std::vector<std::pair<const void*, const void*>> recordsBefore = records();
        const std::vector<const zvpAgentNnEntry*> entriesBefore = entriesOf(twins.tracks[0]);
        const int createsBefore = g_log.creates;
        struct RefuseFirstRecordGrowth : public zvTest::ForwardingAllocator
        {
            using ForwardingAllocator::ForwardingAllocator;
            void* allocateBlock(int size) override
            {
                // Sectors are let through, so the batch gets as far as the growth of other
                // storage; the first such request is refused, and later ones are only counted.
                if (size != int(sizeof(zvpAgentNnSector)) && m_refused++ == 0)
                    return ZV_NULL;
                return m_next.allocateBlock(size);
            }
            int m_refused = 0;
        };
        RefuseFirstRecordGrowth refusing(zvMemoryRouter::getInstance().heap());
        zvBpTest::ThreadsParallelFor threads;
        threads.m_numThreads = 1;
        bool made;
        {
            zvTest::MessageCapture capture;
            zvTest::ScopedHeap scope(refusing);
            made = zvAgentNnMachine_CreateAgents(twins.tracks[0], batch.data(), int(batch.size()),
                                                 twins.islands[0].m_input, pieces ? &threads : ZV_NULL);
        }
        EXPECT_FALSE(made);
        // At least one, since nothing here fixes how many more requests the batch makes after the
        // refusal.
        EXPECT_GE(refusing.m_refused, 1);
        EXPECT_EQ(entriesBefore, entriesOf(twins.tracks[0]));
        EXPECT_EQ(recordsBefore, records());
        EXPECT_EQ(createsBefore, g_log.creates);
        expectSound(twins.tracks[0]);
    }
}

namespace
{
    /// The twins' tracks and NUM_TARGETS more per twin, target t holding t entries of new pairs first, so
    /// that the targets' last sectors start empty, part full and full.
    struct TwinsWithTargets : TwinIslands
    {
        // Targets hold 0 to 6 entries: 0 has no sector yet, 3 and 6 end in a full sector, and the
        // others in a part-full one.
        static constexpr int NUM_TARGETS = 7;
        /// Most of the 780 pairs: the track's end, which the batch hands on in runs of 128 sectors, spans
        /// more than one run.
        static constexpr int NUM_MOVABLE = 700;

        TwinsWithTargets() : TwinIslands(NUM_MOVABLE)
        {
            // 0 + 1 + ... + 6 = 7 * 6 / 2 = 21 pairs, out of the 80 that the 700 entries of the
            // track leave over.
            std::vector<std::pair<int, int>> pairs = newPairsOf(*this, NUM_TARGETS * (NUM_TARGETS - 1) / 2);
            for (int i = 0; i < 2; ++i)
            {
                // Runs on through the pairs from target to target, and starts over for the second
                // twin so that both get the same entries.
                size_t p = 0;
                for (int t = 0; t < NUM_TARGETS; ++t)
                    for (int k = 0; k < t; ++k, ++p)
                        islands[i].create(targets[i][t], *bodies[i][size_t(pairs[p].first)],
                                          *bodies[i][size_t(pairs[p].second)]);
            }
        }
        ~TwinsWithTargets()
        {
            // Runs before the base class destroys the islands, whose bodies and dispatchers the
            // targets' entries need.
            zvTest::MessageCapture capture;
            for (int i = 0; i < 2; ++i)
                for (zvpAgentNnTrack& t : targets[i])
                    zvAgentNnMachine_DestroyTrack(t, islands[i].m_dispatcher, ZV_NULL);
        }

        /// layout(i) with every target's slots, sector count and fill, and each body record's slot counted
        /// over the track and the targets in turn.
        std::vector<zvUint32> allLayout(int i) const
        {
            // Starts with the track's entries and gains each target's in turn, so an entry's index
            // tells both its track and its slot.
            std::vector<const zvpAgentNnEntry*> all = entriesOf(tracks[i]);
            std::vector<zvUint32> out;
            for (const zvpAgentNnTrack& t : targets[i])
            {
                const std::vector<const zvpAgentNnEntry*> entries = entriesOf(t);
                for (const zvpAgentNnEntry* e : entries)
                {
                    out.push_back(idOf(e->m_collidable[0]));
                    out.push_back(idOf(e->m_collidable[1]));
                }
                all.insert(all.end(), entries.begin(), entries.end());
                out.push_back(zvUint32(t.m_sectors.getSize()));
                out.push_back(t.m_bytesUsedInLastSector);
            }
            // layout() gives every record of an entry in a target the same one-past-the-end slot.
            // Here each gets its own index, so a record that names the wrong target entry is seen.
            for (const zvpLinkedCollidable* b : bodies[i])
                for (const zvpLinkedCollidable::CollisionEntry& r : b->getCollisionEntries())
                    out.push_back(zvUint32(std::find(all.begin(), all.end(), r.m_agentEntry) - all.begin()));
            const std::vector<zvUint32> own = layout(i);
            out.insert(out.end(), own.begin(), own.end());
            return out;
        }

        zvpAgentNnTrack targets[2][NUM_TARGETS] = {
            {zvpAgentNnTrack(ZV_AGENT3_NARROWPHASE_TRACK), zvpAgentNnTrack(ZV_AGENT3_NARROWPHASE_TRACK),
             zvpAgentNnTrack(ZV_AGENT3_NARROWPHASE_TRACK), zvpAgentNnTrack(ZV_AGENT3_NARROWPHASE_TRACK),
             zvpAgentNnTrack(ZV_AGENT3_NARROWPHASE_TRACK), zvpAgentNnTrack(ZV_AGENT3_NARROWPHASE_TRACK),
             zvpAgentNnTrack(ZV_AGENT3_NARROWPHASE_TRACK)},
            {zvpAgentNnTrack(ZV_AGENT3_NARROWPHASE_TRACK), zvpAgentNnTrack(ZV_AGENT3_NARROWPHASE_TRACK),
             zvpAgentNnTrack(ZV_AGENT3_NARROWPHASE_TRACK), zvpAgentNnTrack(ZV_AGENT3_NARROWPHASE_TRACK),
             zvpAgentNnTrack(ZV_AGENT3_NARROWPHASE_TRACK), zvpAgentNnTrack(ZV_AGENT3_NARROWPHASE_TRACK),
             zvpAgentNnTrack(ZV_AGENT3_NARROWPHASE_TRACK)}};
    };

    /// Each entry's target (or -1) by the slot it starts in.
    using TargetPlan = std::function<int(int slot, std::mt19937& rng)>;

    /// The plan per pair of bodies, for the walk, which finds entries where the moves left them.
    std::vector<int> planOf(const TargetPlan& plan)
    {
        // Seeded alike on each call, so a random plan comes out the same every time.
        std::mt19937 rng(21);
        std::vector<int> out;
        // Called in slot order, because a plan that draws from rng depends on the order of the
        // calls.
        for (int g = 0; g < TwinsWithTargets::NUM_MOVABLE; ++g)
            out.push_back(plan(g, rng));
        return out;
    }

    /// The moves one by one, each into its target's new last slot, the track's last entry taking the slot and
    /// being looked at next.
    void moveOneByOne(TwinsWithTargets& twins, const std::vector<int>& plan)
    {
        // Keyed by the two body ids, because an entry's slot changes during the walk while its
        // bodies do not. The ids are in the entry's own order, which a move keeps.
        std::map<std::pair<zvUint32, zvUint32>, int> targetOfPair;
        const std::vector<const zvpAgentNnEntry*> entries = entriesOf(twins.tracks[0]);
        for (size_t g = 0; g < entries.size(); ++g)
            targetOfPair[{idOf(entries[g]->m_collidable[0]), idOf(entries[g]->m_collidable[1])}] = plan[g];
        zvpAgentNnTrack& track = twins.tracks[0];
        const int size = track.getEntrySize();
        for (int sector = 0, offset = 0; sector < track.m_sectors.getSize();)
        {
            // Tested anew on each round, since a free can shrink the last sector or remove it.
            // After the step to the next sector the loop condition has to be checked again, hence
            // the continue.
            if (offset >= track.getSectorSize(sector))
            {
                sector++;
                offset = 0;
                continue;
            }
            zvpAgentNnEntry* entry = reinterpret_cast<zvpAgentNnEntry*>(track.m_sectors[sector]->m_data + offset);
            const int t = targetOfPair[{idOf(entry->m_collidable[0]), idOf(entry->m_collidable[1])}];
            // An entry that stays is the one case in which the walk advances within a sector.
            if (t < 0)
            {
                offset += size;
                continue;
            }
            // The position stays put after a move: the track's last entry now lies in this slot
            // and needs its own look. If the moved entry was the last one, the sector has become
            // shorter and the test above ends it.
            zvAgentNnMachine_AllocateEntry(twins.targets[0][t], entry);
            zvAgentNnMachine_FreeEntryOfWalk(track, entry);
        }
    }

    std::vector<zvpAgentNnTrack*> targetsOf(TwinsWithTargets& twins, int i, const std::vector<int>& plan)
    {
        std::vector<zvpAgentNnTrack*> out;
        // A null target tells the batch that the entry in this slot stays in the track.
        for (const int t : plan)
            out.push_back(t < 0 ? ZV_NULL : &twins.targets[i][t]);
        return out;
    }
} // namespace

// Moving entries out of a track as one batch, the copies on threads, must leave the track, the targets and
// every body's records as the walk that moves one entry after the other and refills its slot from the
// track's end: the targets' order of entries is the order the step later runs them in.
TEST(zvAgentNnMachine, ABatchOfMovesOutLeavesWhatTheWalkLeaves)
{
    constexpr int n = TwinsWithTargets::NUM_MOVABLE;
    // Plans are by starting slot. "every entry" uses targets 0 to 2 and leaves the track empty.
    // The front and tail plan sends slots 0 to 19 and 250 to 699 to targets 5 and 4 in turn and
    // keeps 230 entries. "every seventh" moves 100.
    const std::pair<const char*, TargetPlan> cases[] = {
        // Most leave, as when a landing island falls apart into its columns.
        {"nine in ten to any target",
         [](int, std::mt19937& rng) { return rng() % 10 == 0 ? -1 : int(rng() % TwinsWithTargets::NUM_TARGETS); }},
        {"every entry", [](int g, std::mt19937&) { return g % 3; }},
        // The tail's entries refill the front's slots and then leave themselves.
        {"the front and the tail", [](int g, std::mt19937&) { return g < 20 || g >= n - 450 ? 5 - g % 2 : -1; }},
        {"every seventh", [](int g, std::mt19937&) { return g % 7 == 0 ? g % 4 : -1; }},
    };
    for (const auto& [name, plan] : cases)
    {
        SCOPED_TRACE(name);
        TwinsWithTargets twins;
        // One plan for both ways: the first twin is walked with it, the second gets it as a batch.
        const std::vector<int> targets = planOf(plan);
        moveOneByOne(twins, targets);
        const std::vector<zvpAgentNnTrack*> batch = targetsOf(twins, 1, targets);
        zvBpTest::ThreadsParallelFor threads;
        {
            zvTest::MessageCapture capture;
            ASSERT_TRUE(zvAgentNnMachine_MoveEntriesOut(twins.tracks[1], batch.data(), n, &threads));
            EXPECT_TRUE(capture.lines().empty()) << capture.text();
        }
        // Includes the order of entries within each target, so a batch that filled the targets in
        // another order than the walk would fail here.
        EXPECT_EQ(twins.allLayout(0), twins.allLayout(1));
        expectSound(twins.tracks[1]);
        for (const zvpAgentNnTrack& t : twins.targets[1])
            expectSound(t);
    }
}

// Refused a sector (or given a target that is the track itself), the batch gives back what it took and
// changes nothing, so the caller can make the moves one by one.
TEST(zvAgentNnMachine, ABatchOfMovesOutThatCannotBeMadeChangesNothing)
{
    TwinsWithTargets twins;
    constexpr int n = TwinsWithTargets::NUM_MOVABLE;
    std::vector<int> plan(n);
    // Every entry leaves, 100 to each of the seven targets, so all targets need new sectors.
    for (int g = 0; g < n; ++g)
        plan[size_t(g)] = g % TwinsWithTargets::NUM_TARGETS;
    std::vector<zvpAgentNnTrack*> batch = targetsOf(twins, 0, plan);
    const std::vector<zvUint32> before = twins.allLayout(0);
    struct RefuseSecondSector : public zvTest::ForwardingAllocator
    {
        using ForwardingAllocator::ForwardingAllocator;
        void* allocateBlock(int size) override
        {
            // The second sector is refused, so that there is already one to give back.
            if (size == int(sizeof(zvpAgentNnSector)) && ++m_sectors == 2)
                return ZV_NULL;
            return m_next.allocateBlock(size);
        }
        int m_sectors = 0;
    };
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    RefuseSecondSector refusing(heap);
    zvBpTest::ThreadsParallelFor threads;
    zvMemoryRouter::getInstance().setHeap(&refusing);
    const bool moved = zvAgentNnMachine_MoveEntriesOut(twins.tracks[0], batch.data(), n, &threads);
    // The normal heap is back before the next attempt, which has to fail for its targets and not
    // for lack of memory.
    zvMemoryRouter::getInstance().setHeap(&heap);
    EXPECT_FALSE(moved);
    EXPECT_EQ(refusing.m_sectors, 2);
    EXPECT_EQ(before, twins.allLayout(0));
    // One slot in the middle names the track itself, with valid targets before and behind it, so
    // the batch must check them all before it moves anything.
    batch[n / 2] = &twins.tracks[0];
    EXPECT_FALSE(zvAgentNnMachine_MoveEntriesOut(twins.tracks[0], batch.data(), n, &threads));
    EXPECT_EQ(before, twins.allLayout(0));
    expectSound(twins.tracks[0]);
}

TEST(zvAgentNnMachine, EntryWalkVisitsEveryEntryInTrackOrderAndStopsWhenAsked)
{
    // Entry counts around the sector boundaries of both entry sizes (3 and 6 entries a sector).
    for (const zvpAgentNnTrackType type : {ZV_AGENT3_NARROWPHASE_TRACK, ZV_AGENT3_MIDPHASE_TRACK})
        for (const int n : {0, 1, 3, 4, 6, 7, 13})
        {
            SCOPED_TRACE(testing::Message() << "track type " << int(type) << ", " << n << " entries");
            Island island;
            zvpAgentNnTrack track(type);
            zvpLinkedCollidable& hub = island.body(0);
            for (int i = 0; i < n; ++i)
                island.create(track, hub, island.body(zvReal(i + 1)));
            // The expected order comes from the test's own walk, so the two walks check each
            // other.
            const std::vector<const zvpAgentNnEntry*> expected = entriesOf(track);
            ASSERT_EQ(size_t(n), expected.size());

            std::vector<const zvpAgentNnEntry*> seen;
            // The walk takes the sector list and the sizes instead of the track itself, so the
            // same values must be passed here that entriesOf reads from the track.
            zvAgentNnMachine::forEachEntry(track.m_sectors.begin(), track.m_sectors.getSize(),
                                           track.m_bytesUsedInLastSector, track.getEntrySize(),
                                           [&](zvpAgentNnEntry* e)
                                           {
                                               seen.push_back(e);
                                               return true;
                                           });
            EXPECT_EQ(expected, seen);

            // A visit that says stop ends the walk there.
            for (int stop = 0; stop < n; ++stop)
            {
                int visits = 0;
                // The visitor answers true for the first stop visits and false on the one after.
                // With stop = 0 the first visit ends the walk, so the count is stop + 1.
                zvAgentNnMachine::forEachEntry(track.m_sectors.begin(), track.m_sectors.getSize(),
                                               track.m_bytesUsedInLastSector, track.getEntrySize(),
                                               [&](zvpAgentNnEntry*) { return visits++ < stop; });
                EXPECT_EQ(stop + 1, visits);
            }
            zvAgentNnMachine_DestroyTrack(track, island.m_dispatcher, ZV_NULL);
        }
}

TEST(zvAgentNnMachine, SeparatingNormalCacheSkipsPairsThatCannotMeet)
{
    Island island;
    zvpAgentNnTrack track(ZV_AGENT3_NARROWPHASE_TRACK);
    zvpLinkedCollidable &a = island.body(0), &b = island.body(3);
    zvpAgentNnEntry* e = island.create(track, a, b, island.m_timType);
    // The agent type with a separating normal function gets the stream command whose entries carry
    // a cached normal, which is what makes the cast below valid.
    ASSERT_EQ(zvAgent3::STREAM_CALL_WITH_TIM, e->m_streamCommand);
    zvpAgentNnMachineTimEntry* tim = static_cast<zvpAgentNnMachineTimEntry*>(e);

    // No valid cached normal: the agent runs without a prediction.
    EXPECT_EQ(0, zvAgentNnMachine_ProcessTrackDiscrete(ZV_NULL, track, island.m_input));
    EXPECT_EQ(1, g_log.processes);
    EXPECT_EQ(-3.40282e38f, g_log.lastDistAtT1);
    EXPECT_EQ(1, island.m_mgr.m_processContacts);
    // The step ran from 0 to 1, and the fresh normal is stamped with its end, so it is valid for a
    // step that starts at 1.
    EXPECT_EQ(1.0f, tim->m_timeOfSeparatingNormal);

    // B moves 0.5 towards A over the step; the cached gap 1.0 stays above the tolerance.
    island.m_input.m_stepInfo = zvStepInfo(1.0f, 2.0f);
    zvMotionState& msB = *const_cast<zvMotionState*>(static_cast<const zvMotionState*>(b.getMotionState()));
    msB.getSweptTransform().m_centerOfMass0.set(3.5f, 0, 0, 1.0f);
    msB.getSweptTransform().m_centerOfMass1.set(3.0f, 0, 0, 1.0f);
    struct Case
    {
        zvReal gap;
        bool skipped;
    };
    // The motion takes 0.5 off the gap. 0.65 leaves 0.15, above the tolerance of 0.1, so the pair
    // is skipped. 0.55 leaves 0.05, so the agent runs and is given 0.05 as its predicted distance.
    for (Case c : {Case{0.65f, true}, Case{0.55f, false}})
    {
        // The stamp has to equal the start of the step, or the cached normal would count as out of
        // date and the agent would run in both cases.
        tim->m_timeOfSeparatingNormal = island.m_input.m_stepInfo.m_startTime;
        tim->m_separatingNormal.set(-1, 0, 0, c.gap);
        // Gives the entry a contact point, so that a skip has something to clean up.
        e->m_numContactPoints = 1;
        const AgentLog before = g_log;
        EXPECT_EQ(c.skipped ? 1 : 0, zvAgentNnMachine_ProcessTrackDiscrete(ZV_NULL, track, island.m_input)) << c.gap;
        EXPECT_EQ(c.skipped ? 1 : 0, g_log.cleanups - before.cleanups) << c.gap;
        EXPECT_EQ(c.skipped ? 0 : 1, g_log.processes - before.processes) << c.gap;
        if (c.skipped)
            EXPECT_NEAR(0.15f, tim->m_separatingNormal.getComponent<3>(), 1e-6f);
        else
            EXPECT_NEAR(0.05f, g_log.lastDistAtT1, 1e-6f);
        // Skipped or run, the cache ends up valid for the end of the step.
        EXPECT_EQ(2.0f, tim->m_timeOfSeparatingNormal);
        island.m_input.m_stepInfo = zvStepInfo(1.0f, 2.0f);
    }
    zvAgentNnMachine_DestroyTrack(track, island.m_dispatcher, ZV_NULL);
}

TEST(zvAgentNnMachine, BadEntriesAndOutOfMemoryStopSafely)
{
    Island island;
    zvpAgentNnTrack track(ZV_AGENT3_NARROWPHASE_TRACK);
    zvpLinkedCollidable &a = island.body(0), &b = island.body(1), &c = island.body(2);
    // Set before the creation, because the quality of an entry is looked up when its agent is
    // made.
    a.getBroadPhaseHandle()->m_objectQualityType = -1;
    zvpAgentNnEntry* ab;
    {
        zvTest::MessageCapture capture;
        // The missing quality is reported, but the agent is made all the same.
        ab = island.create(track, a, b);
        EXPECT_TRUE(capture.hasId(0xF056AEF3));
        EXPECT_EQ(zvpCollisionDispatcher::COLLISION_QUALITY_PSI, ab->m_collisionQualityIndex)
            << "an unset quality type collides as PSI";
    }
    island.create(track, b, c);

    // The first entry raises the state during its own process call, so neither its points nor the
    // second entry are handled.
    g_log.setOutOfMemory = true;
    zvAgentNnMachine_ProcessTrackDiscrete(ZV_NULL, track, island.m_input);
    EXPECT_EQ(1, g_log.processes) << "the track stops after the entry that ran out of memory";
    EXPECT_EQ(0, island.m_mgr.m_processContacts);
    // The state is not part of the track, so it has to be cleared by hand before the next run and
    // for later tests.
    zvSetOutOfMemoryState(0);
    g_log.setOutOfMemory = false;

    // A type that this test did not register. The entry is reported and passed over while b-c
    // runs, which brings the total to 2.
    ab->m_agentType = 20;
    zvTest::MessageCapture capture;
    zvAgentNnMachine_ProcessTrackDiscrete(ZV_NULL, track, island.m_input);
    EXPECT_TRUE(capture.hasId(0xAD873433));
    EXPECT_EQ(2, g_log.processes) << "only the sound entry ran";
    // Restored before the track is destroyed, so that the entry is destroyed as the type it was
    // created with.
    ab->m_agentType = zvUint8(island.m_plainType);
    zvAgentNnMachine_DestroyTrack(track, island.m_dispatcher, ZV_NULL);
}

// Each request of a creation refused in turn (the new sector, either body's record growth): the creation
// either makes the whole agent or none, leaving the track and both bodies' records as they were. Entries
// fill the track's last sector first, so the next creation needs a sector.
TEST(zvAgentNnMachine, ACreationRefusedItsMemoryMakesNoAgent)
{
    Island island;
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    int refused = 0;
    // Refuses request 0, then 1, then 2. The loop has no bound of its own and ends with the first
    // creation that makes too few requests to reach the refused one.
    for (int refuse = 0;; ++refuse)
    {
        zvpAgentNnTrack track(ZV_AGENT3_NARROWPHASE_TRACK);
        const int perSector = zvpAgentNnSector::SECTOR_SIZE / track.getEntrySize();
        // Filled before the refusing heap is in place, each entry with two fresh bodies.
        for (int i = 0; i < perSector; ++i)
            island.create(track, island.body(zvReal(2 * i)), island.body(zvReal(2 * i + 1)));
        // New bodies in each round, so their record lists are empty and both have to ask for
        // storage.
        zvpLinkedCollidable &a = island.body(100), &b = island.body(101);
        const std::vector<const zvpAgentNnEntry*> before = entriesOf(track);
        const int createsBefore = g_log.creates;
        zvTest::RefuseOneAllocator refusing(heap);
        refusing.m_refuse = refuse;
        zvpAgentNnEntry* entry;
        {
            zvTest::MessageCapture capture;
            zvTest::ScopedHeap scope(refusing);
            entry = island.create(track, a, b);
        }
        expectSound(track);
        // Requests count from 0, so a count of at most refuse means that none was refused: with
        // four requests, the round with refuse = 4 succeeds.
        if (refusing.m_count <= refuse)
        {
            ASSERT_NE(ZV_NULL, entry);
            EXPECT_EQ(before.size() + 1, entriesOf(track).size());
            EXPECT_EQ(zvAgentNnMachine_FindAgent(&a, &b), entry);
            zvAgentNnMachine_DestroyTrack(track, island.m_dispatcher, ZV_NULL);
            break;
        }
        ++refused;
        EXPECT_EQ(ZV_NULL, entry) << "request " << refuse;
        EXPECT_EQ(before, entriesOf(track)) << "request " << refuse;
        // The second body's refusal comes after the first body's record list has grown, so the
        // first must not keep a record either.
        EXPECT_EQ(0, a.getCollisionEntries().getSize()) << "request " << refuse;
        EXPECT_EQ(0, b.getCollisionEntries().getSize()) << "request " << refuse;
        EXPECT_EQ(createsBefore, g_log.creates) << "request " << refuse;
        zvAgentNnMachine_DestroyTrack(track, island.m_dispatcher, ZV_NULL);
    }
    // Fixes the number of requests, so a new one in the creation shows up here and is known to
    // have been refused in turn.
    EXPECT_EQ(4, refused) << "the sector, the sector list's growth and the two bodies' records";
}

// A move into a track whose last sector is full, refused the new sector, copies nothing and says so.
TEST(zvAgentNnMachine, AMoveRefusedASectorLeavesBothTracks)
{
    Island island;
    zvpAgentNnTrack track(ZV_AGENT3_NARROWPHASE_TRACK), other(ZV_AGENT3_NARROWPHASE_TRACK);
    const int perSector = zvpAgentNnSector::SECTOR_SIZE / track.getEntrySize();
    // Fills the target's last sector, so the move cannot do without a new one.
    for (int i = 0; i < perSector; ++i)
        island.create(other, island.body(zvReal(2 * i)), island.body(zvReal(2 * i + 1)));
    zvpAgentNnEntry* moving = island.create(track, island.body(50), island.body(51));
    const std::vector<const zvpAgentNnEntry*> otherBefore = entriesOf(other);
    // Refuses blocks of a sector's size, which leaves the sector as the one thing the move lacks.
    zvTest::RefuseOneSizeAllocator refusing(zvMemoryRouter::getInstance().heap(), int(sizeof(zvpAgentNnSector)));
    zvpAgentNnEntry* copy;
    {
        zvTest::ScopedHeap scope(refusing);
        copy = zvAgentNnMachine_AllocateEntry(other, moving);
    }
    EXPECT_EQ(ZV_NULL, copy);
    EXPECT_EQ(1, refusing.m_refused);
    EXPECT_EQ(otherBefore, entriesOf(other));
    // The bodies' records still name the entry in its old track, so the caller may go on using it.
    EXPECT_EQ(moving, zvAgentNnMachine_FindAgent(moving->m_collidable[0], moving->m_collidable[1]));
    expectSound(other);
    expectSound(track);
    zvAgentNnMachine_DestroyTrack(track, island.m_dispatcher, ZV_NULL);
    zvAgentNnMachine_DestroyTrack(other, island.m_dispatcher, ZV_NULL);
}

TEST(zvAgentNnMachine, TransformChainsCollapseUpToFourLevels)
{
    Island island;
    zvTransformf steps[5];
    zvpTransformShape* levels[5];
    const zvpShape* child = &island.m_sphere;
    // Built from the inside out: levels[4] wraps the sphere and levels[0] is the outermost. A body
    // with levels[1] therefore has four transforms above its sphere, one with levels[0] has five.
    for (int i = 4; i >= 0; --i)
    {
        zvQuaternionf q;
        q.setAxisAngle(zvVector4f(0, 0, 1), 0.1f * zvReal(i + 1));
        steps[i].set(q, zvVector4f(zvReal(i + 1), 0.5f, 0));
        levels[i] = new zvpTransformShape(child, steps[i]);
        child = levels[i];
    }
    zvpLinkedCollidable& body = island.body(2, levels[1]);
    zvpAgentNnTransformLevels buffers;
    zvUint8 flag = 0;
    const zvpCdBody* leaf = zvAgentNnMachine_InitCdBodies(&body, buffers, flag);
    ASSERT_NE(ZV_NULL, leaf);
    // The flag starts at 0, so the bit found here was set by the call because the shape was a
    // transform.
    EXPECT_EQ(zvAgent3::STREAM_TRANSFORM_FLAG, flag);
    EXPECT_EQ(&island.m_sphere, leaf->getShape());
    // The expected transform is the body's own times steps 1 to 4, from the outermost to the
    // innermost, each with its own angle and offset so that a wrong order or a left-out level
    // shows.
    zvTransformf expected = body.getTransform();
    for (int i = 1; i < 5; ++i)
    {
        zvTransformf t;
        t.setMul(expected, steps[i]);
        expected = t;
    }
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(expected.getTranslation().getComponent(c), leaf->getTransform().getTranslation().getComponent(c),
                    1e-5f);
    // Rotations are compared by what they do to the x axis. That is enough here, because all the
    // steps turn about z.
    zvVector4f x(1, 0, 0), e, g;
    e.setRotatedDir(expected.getRotation(), x);
    g.setRotatedDir(leaf->getTransform().getRotation(), x);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(e.getComponent(c), g.getComponent(c), 1e-5f);

    // Five levels are one more than the buffers take, so there is no leaf body and the call
    // reports it.
    zvpLinkedCollidable& deep = island.body(2, levels[0]);
    zvTest::MessageCapture capture;
    EXPECT_EQ(ZV_NULL, zvAgentNnMachine_InitCdBodies(&deep, buffers, flag));
    EXPECT_TRUE(capture.hasId(0xAD348329));
    for (zvpTransformShape* s : levels)
        s->removeReference();
}

TEST(zvAgentNnMachine, BridgeEntriesRunTheirAgent2)
{
    Island island;
    zvpAgentNnTrack track(ZV_AGENT3_NARROWPHASE_TRACK);
    zvpLinkedCollidable &a = island.body(0), &b = island.body(1);
    // The warning counted below comes only once, so its id is enabled first in case it was turned
    // off before.
    zvError::getInstance().setEnabled(0x3AD17E8A, true);
    zvpAgentNnEntry* e = island.create(track, a, b, ZV_AGENT_TYPE_BRIDGE);
    EXPECT_EQ(zvAgent3::STREAM_CALL_BRIDGE, e->m_streamCommand);
    // A bridge entry has no count of its own points; it carries 255 in this field instead.
    EXPECT_EQ(255, e->m_numContactPoints);
    // The data of a bridge entry begins with the pointer to its agent, here the null agent that
    // the island's dispatcher was given a creator for.
    EXPECT_EQ(zvpNullAgent::getNullAgent(), *reinterpret_cast<zvpCollisionAgent**>(reinterpret_cast<char*>(e) + 48));
    EXPECT_EQ(0, zvAgentNnMachine_ProcessTrackDiscrete(ZV_NULL, track, island.m_input));
    EXPECT_EQ(0, island.m_mgr.m_processContacts) << "the null agent adds no point";

    // The record's own process is a fallback that warns once; create keeps the transform flag.
    const zvpCollisionDispatcher::Agent3FuncsIntern& bridge = island.m_dispatcher->getAgent3Funcs(ZV_AGENT_TYPE_BRIDGE);
    // Zero-initialised, then given just the fields that the direct calls below need.
    zvpAgent3ProcessInput in{};
    in.m_bodyA = &a;
    in.m_bodyB = &b;
    in.m_input = &island.m_input;
    in.m_contactMgr = &island.m_mgr;
    zvpAgentData* data = reinterpret_cast<zvpAgentData*>(reinterpret_cast<char*>(e) + 48);
    zvpProcessCollisionOutput output;
    zvTest::MessageCapture capture;
    // Called twice to show that the second call is silent; both return the end of the data 16
    // bytes on, so a walk could continue.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(reinterpret_cast<char*>(data) + 16,
                  reinterpret_cast<char*>(bridge.m_processFunc(in, e, data, ZV_NULL, output)));
    EXPECT_EQ(1, capture.count("zvAgent3Bridge::process should never be called"));
    // A bare entry built by hand, aligned to 16 bytes, with its data 16 bytes in. It belongs to no
    // track, so the create function can be watched alone.
    alignas(16) zvUint8 entry[64] = {};
    zvpAgentEntry* fresh = reinterpret_cast<zvpAgentEntry*>(entry);
    fresh->m_streamCommand = zvUint8(zvAgent3::STREAM_CALL | zvAgent3::STREAM_TRANSFORM_FLAG);
    zvpAgentData* freshData = reinterpret_cast<zvpAgentData*>(entry + 16);
    bridge.m_createFunc(in, fresh, freshData);
    // The plain call command is replaced by the bridge's, while the transform bit set beforehand
    // survives.
    EXPECT_EQ(zvAgent3::STREAM_CALL_BRIDGE | zvAgent3::STREAM_TRANSFORM_FLAG, fresh->m_streamCommand);
    // No track will do it for this entry, so its agent is destroyed by hand.
    bridge.m_destroyFunc(fresh, freshData, &island.m_mgr, ZV_NULL, island.m_dispatcher);
    zvAgentNnMachine_DestroyAgentEntry(track, e, island.m_dispatcher, ZV_NULL);
    EXPECT_EQ(0, track.m_sectors.getSize());
}

TEST(zvAgentNnMachine, TimeOperationsAdjustTheCachedNormal)
{
    Island island;
    zvpAgentNnTrack track(ZV_AGENT3_NARROWPHASE_TRACK);
    zvpAgentNnMachineTimEntry* tim =
        static_cast<zvpAgentNnMachineTimEntry*>(island.create(track, island.body(0), island.body(1), island.m_timType));
    struct Case
    {
        zvReal stamp, oldTime, expected;
    };
    // A stamp equal to the old time is carried over to the new one, 3.0. The stamp 2.5 does not
    // match 2.0, so the cached normal is out of date and becomes -1.
    for (Case c : {Case{2.0f, 2.0f, 3.0f}, Case{2.5f, 2.0f, -1.0f}})
    {
        tim->m_timeOfSeparatingNormal = c.stamp;
        zvAgentNnMachine_WarpTimeInEntry(tim, c.oldTime, 3.0f, island.m_input);
        EXPECT_EQ(c.expected, tim->m_timeOfSeparatingNormal) << c.stamp;
    }
    tim->m_separatingNormal.set(1, 0, 0, 2);
    zvAgentNnMachine_InvalidateTimInEntry(tim, island.m_input);
    // The distance of 2 set above is gone; a gap of 0 gives the pair no room to be skipped.
    EXPECT_EQ(0.0f, tim->m_separatingNormal.getComponent<3>());
    island.m_input.m_stepInfo = zvStepInfo(3.0f, 4.0f);
    zvAgentNnMachine_ProcessTrackDiscrete(ZV_NULL, track, island.m_input);
    EXPECT_EQ(1, g_log.processes) << "an invalidated cache never skips";

    // A command that carries no cached normal as far as the warp is concerned, so it is reported.
    tim->m_streamCommand = 7;
    zvTest::MessageCapture capture;
    zvAgentNnMachine_WarpTimeInEntry(tim, 0, 1, island.m_input);
    EXPECT_TRUE(capture.hasId(0xF0000001));
    // Restored before the track is destroyed, since the entry's agent still has to be destroyed
    // under its real command.
    tim->m_streamCommand = zvAgent3::STREAM_CALL_WITH_TIM;
    zvAgentNnMachine_DestroyTrack(track, island.m_dispatcher, ZV_NULL);
}

TEST(zvpLinkedCollidable, EntriesSortByPartnerIdForFixedBodies)
{
    Island island;
    zvpAgentNnTrack track(ZV_AGENT3_NARROWPHASE_TRACK);
    zvpLinkedCollidable& hub = island.body(0);
    const zvUint32 ids[] = {40, 10, 30, 20};
    // The new body is the entry's second collidable. Its id is overwritten after creation, so the
    // hub's records stand in the order 40, 10, 30, 20.
    for (zvUint32 id : ids)
        island.create(track, hub, island.body(zvReal(id)))->m_collidable[1]->getBroadPhaseHandle()->m_id = id;

    // Static, because the hook is a lambda without captures; it answers for every body, so a
    // change here turns the hub from moving to fixed.
    static int s_motionType;
    zvpRigidBodyAccess::s_getMotionType = [](const zvpRigidBody*) { return s_motionType; };
    auto partnerIds = [](const zvArray<zvpLinkedCollidable::CollisionEntry>& entries)
    {
        std::vector<zvUint32> v;
        for (const zvpLinkedCollidable::CollisionEntry& e : entries)
            v.push_back(e.m_partner->getBroadPhaseHandle()->m_id);
        return v;
    };
    zvArray<zvpLinkedCollidable::CollisionEntry> copy;
    s_motionType = zvpRigidBodyAccess::MOTION_DYNAMIC;
    hub.getCollisionEntriesSorted(copy);
    EXPECT_EQ((std::vector<zvUint32>{40, 10, 30, 20}), partnerIds(copy)) << "a moving body keeps the array order";
    s_motionType = zvpRigidBodyAccess::MOTION_FIXED;
    hub.getCollisionEntriesSorted(copy);
    EXPECT_EQ((std::vector<zvUint32>{10, 20, 30, 40}), partnerIds(copy));
    // The sorted result is a copy, so sorting for a fixed body does not disturb the order of its
    // own records.
    EXPECT_EQ((std::vector<zvUint32>{40, 10, 30, 20}), partnerIds(hub.getCollisionEntries()))
        << "the own list is untouched";

    // Refused the copy's room, moving or fixed, it answers false with an empty copy and writes nothing;
    // with the room already there it needs no block.
    for (const int motionType : {int(zvpRigidBodyAccess::MOTION_DYNAMIC), int(zvpRigidBodyAccess::MOTION_FIXED)})
        for (const bool hasRoom : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "motion " << motionType << ", room " << hasRoom);
            s_motionType = motionType;
            // A fresh array in each round, since one with room left over from before would need no
            // block and hide the refusal.
            zvArray<zvpLinkedCollidable::CollisionEntry> out;
            if (hasRoom)
            {
                ASSERT_EQ(ZV_SUCCESS, out.reserve(4));
            }
            RefuseAll refusing(zvMemoryRouter::getInstance().heap());
            bool copied;
            {
                zvTest::ScopedHeap scope(refusing);
                copied = hub.getCollisionEntriesSorted(out);
            }
            // Success depends on the room alone: four records with it, none without it, whether
            // the body moves or not.
            EXPECT_EQ(hasRoom, copied);
            EXPECT_EQ(hasRoom ? 4 : 0, out.getSize());
        }
    // The hook applies to every body in the program, so it is taken out once the motion types have
    // been tried.
    zvpRigidBodyAccess::s_getMotionType = ZV_NULL;

    // The deterministic order renumbers the entries, so the links stay sound.
    EXPECT_EQ((std::vector<zvUint32>{10, 20, 30, 40}), partnerIds(hub.getCollisionEntriesDeterministic()));
    expectSound(track);
    zvAgentNnMachine_DestroyTrack(track, island.m_dispatcher, ZV_NULL);
}

#include <Rigidsim/Dynamics/World/Util/zvpAgentTrackMove.h>

// A walk that moves an entry into a track whose last sector is full, refused the new sector: the pair
// keeps an agent that names it (in either track), and the other pair's agent is untouched.
TEST(zvAgentNnMachine, AWalkRefusedATargetSectorKeepsTheMovingAgent)
{
    Island island;
    zvpAgentNnTrack track(ZV_AGENT3_NARROWPHASE_TRACK), other(ZV_AGENT3_NARROWPHASE_TRACK);
    const int perSector = zvpAgentNnSector::SECTOR_SIZE / track.getEntrySize();
    for (int i = 0; i < perSector; ++i)
        island.create(other, island.body(zvReal(2 * i)), island.body(zvReal(2 * i + 1)));
    zvpLinkedCollidable &a = island.body(50), &b = island.body(51), &c = island.body(52), &d = island.body(53);
    zvpAgentNnEntry* moving = island.create(track, a, b);
    // A second entry behind the moving one, which a free of the first slot would pull forward.
    island.create(track, c, d);
    zvTest::RefuseOneSizeAllocator refusing(zvMemoryRouter::getInstance().heap(), int(sizeof(zvpAgentNnSector)));
    {
        zvTest::ScopedHeap scope(refusing);
        // The choice is made by address, so it goes by slot: another entry that came to lie in the
        // moving one's slot would be sent to other as well. A null answer leaves the entry where
        // it is.
        zvpMoveAgentEntries(track, [&](const zvpAgentNnEntry* e) { return e == moving ? &other : ZV_NULL; });
    }
    EXPECT_GE(refusing.m_refused, 1);
    const zvpAgentNnEntry* ab = zvAgentNnMachine_FindAgent(&a, &b);
    ASSERT_NE(ZV_NULL, ab);
    // Either order of the two bodies is accepted, as is either track.
    EXPECT_TRUE((ab->m_collidable[0] == &a && ab->m_collidable[1] == &b) ||
                (ab->m_collidable[0] == &b && ab->m_collidable[1] == &a))
        << "the pair's records name another pair's agent";
    // Three entries filled other and two were in track, so five must remain, wherever the refused
    // one ended up.
    EXPECT_EQ(perSector + 2, int(entriesOf(track).size() + entriesOf(other).size())) << "an agent was lost";
    expectSound(track);
    expectSound(other);
    zvAgentNnMachine_DestroyTrack(track, island.m_dispatcher, ZV_NULL);
    zvAgentNnMachine_DestroyTrack(other, island.m_dispatcher, ZV_NULL);
    EXPECT_EQ(g_log.creates, g_log.destroys) << "an agent was never destroyed";
}
