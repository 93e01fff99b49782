/*
 * Feeds the welding step of the 1-to-n agent machine with contact points chosen by the test
 * instead of real collision results. A test writes one point per child key into g_script, step()
 * passes those keys to the machine, and process() looks up the point of the child it is called
 * for. What the machine then does with potential points comes back through removePoint,
 * commitPotential and createZombie, which log into g_calls. Both globals are cleared by the
 * fixture's constructor, so the fixture has to exist before the script is filled.
 */
#include <Rigidsim/Collide/Agent3/Machine/1n/zvpAgent1nMachine.h>

#include <Rigidsim/Collide/Agent/zvpAgentTestUtil.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace
{
    /// The point the child of a key reports: potential ones go through welding, the others come with an id.
    struct Script
    {
        // The w of the normal is the point's distance, negative when penetrating: (0, 1, 0, -0.05)
        // is 0.05 deep along +y.
        zvVector4f position, normal;
        bool potential = true;
    };
    struct Call
    {
        // 'r' marks a removed point, 'c' a committed one and 'z' one turned into a zombie.
        char what;
        zvUint32 key;
        zvUint16 id;
        bool operator==(const Call&) const = default;
    };
    // Iterated in ascending key order, which fixes the order of the keys step() hands over and so
    // the expected call lists.
    std::map<zvUint32, Script> g_script;
    std::vector<Call> g_calls;

    zvUint32 keyOf(const zvpAgentEntry* e)
    {
        return static_cast<const zvpAgent1nMachineEntry*>(e)->m_shapeKeyPair.m_shapeKeyB;
    }
    zvpAgentData* endOf(zvpAgentData* data)
    {
        // create and process both end the data 16 bytes on, so an entry keeps its size from one
        // step to the next.
        return reinterpret_cast<zvpAgentData*>(reinterpret_cast<char*>(data) + 16);
    }
    zvpAgentData* create(const zvpAgent3Input&, zvpAgentEntry*, zvpAgentData* data)
    {
        return endOf(data);
    }
    void destroy(zvpAgentEntry*, zvpAgentData*, zvpContactMgr*, zvpConstraintOwner*, zvpCollisionDispatcher*) {}
    zvpAgentData* process(const zvpAgent3ProcessInput& in, zvpAgentEntry* e, zvpAgentData* data, zvVector4f*,
                          zvpProcessCollisionOutput& out)
    {
        const Script& s = g_script.at(keyOf(e));
        zvpProcessCdPoint* p = out.m_firstFreeContactPoint;
        p->m_contact = zvContactPoint(s.position, s.normal);
        // A point that is not potential gets 100 plus its key, so key 1 reports id 101 and cannot
        // be mistaken for an id the contact manager hands out from 0.
        p->m_contactPointId = s.potential ? ZV_INVALID_CONTACT_POINT : zvUint16(100 + keyOf(e));
        out.reserveContactPoint(1);
        if (s.potential)
        {
            // A potential point may be committed later, so one contact point is reserved for it
            // now; the tests check that m_reserved is back at 0 after the step.
            zvResult r;
            in.m_contactMgr->reserveContactPoints(r, 1);
            *out.m_potentialContacts->m_firstFreePotentialContact++ = {p, e, data};
        }
        *out.m_potentialContacts->m_firstFreeRepresentativeContact++ = p;
        return endOf(data);
    }
    void removePoint(zvpAgentEntry* e, zvpAgentData*, zvUint16 id)
    {
        g_calls.push_back({'r', keyOf(e), id});
    }
    void commitPotential(zvpAgentEntry* e, zvpAgentData*, zvUint16 id)
    {
        g_calls.push_back({'c', keyOf(e), id});
    }
    void createZombie(zvpAgentEntry* e, zvpAgentData*, zvUint16 id)
    {
        g_calls.push_back({'z', keyOf(e), id});
    }

    /// Every child is the same unit box.
    class Boxes : public zvpShapeContainer
    {
    public:
        // The container lists no children of its own: step() names them in its key array, and
        // getChildShape answers with the one box whatever the key.
        zvpShapeKey getFirstKey() const override { return ZV_INVALID_SHAPE_KEY; }
        zvpShapeKey getNextKey(zvpShapeKey) const override { return ZV_INVALID_SHAPE_KEY; }
        const zvpShape* getChildShape(zvpShapeKey, zvpShapeBufferStorage&) const override { return &m_box; }
        zvpBoxShape m_box{zvVector4f(1, 1, 1)};
    };

    /// A unit box A against a container of unit boxes 1.9 below it: every child overlaps A by 0.1.
    struct WeldFixture : zvTest::AgentDispatcher
    {
        // Half extents of 1 on both sides leave 1 + 1 - 1.9 = 0.1 of overlap along y.
        WeldFixture() : m_a(&m_containerShape.m_box), m_b(&m_containerShape.m_box, zvVector4f(0, -1.9f, 0))
        {
            // The globals outlive a test, so leftovers of an earlier one are dropped here.
            g_script.clear();
            g_calls.clear();
            zvpCollisionDispatcher::Agent3Funcs f;
            f.m_createFunc = create;
            f.m_destroyFunc = destroy;
            f.m_processFunc = process;
            f.m_removePointFunc = removePoint;
            f.m_commitPotentialFunc = commitPotential;
            f.m_createZombieFunc = createZombie;
            m_dispatcher->registerAgent3(f, zvcdShapeType::BOX, zvcdShapeType::BOX);
            m_in.m_bodyA = &m_a.m_collidable;
            m_in.m_bodyB = &m_b.m_collidable;
            m_in.m_overrideBodyA = ZV_NULL;
            m_in.m_input = &m_input;
            m_in.m_contactMgr = &m_mgr;
            m_in.m_aTb.setMulInverseMul(m_a.m_collidable.getTransform(), m_b.m_collidable.getTransform());
            m_in.m_distAtT1 = 0;
            m_in.m_linearTimInfo.setZero();
            zvAgent1nMachine_InitTrack(m_track);
        }
        // Runs before the members and the base are torn down, so the dispatcher and the contact
        // manager are still there for the agents' destruction.
        ~WeldFixture() { zvAgent1nMachine_Destroy(m_track, m_dispatcher, &m_mgr, ZV_NULL); }

        void step()
        {
            std::vector<zvpShapeKey> keys;
            for (const auto& [key, s] : g_script)
                keys.push_back(key);
            // ProcessSingle gets a bare pointer and no count, so the invalid key has to end the
            // list.
            keys.push_back(ZV_INVALID_SHAPE_KEY);
            m_output->reset();
            g_calls.clear();
            zvAgent1nMachine_ProcessSingle(m_track, m_in, &m_containerShape, keys.data(), *m_output);
        }
        const zvContactPoint& point(int i) const { return m_output->m_contactPoints[i].m_contact; }

        Boxes m_containerShape;
        zvTest::MovingBody m_a, m_b;
        zvpAgent3ProcessInput m_in;
        zvpAgent1nTrack m_track;
    };
} // namespace

TEST(zvAgent1nMachineWeld, APotentialPointIsCoveredByANearAcceptedOneUnlessItIsDeeperByTheMargin)
{
    WeldFixture f;
    const zvReal margin = 0.05f * f.m_input.m_collisionQualityInfo->m_keepDistance;
    ASSERT_GT(margin, 0.0f);
    struct Case
    {
        const char* what;
        // The first two cases lie 0.001 on either side of the limit -0.05 - margin: the shallower
        // is covered, the deeper is kept. Off the plane the height decides: 0.005 is still
        // covered, 0.5 is not.
        zvReal heightAbovePlane, distance;
        bool kept;
    };
    // Point 1 has an id at distance -0.05 on the plane y = 0 (normal +y); point 2 is potential.
    const Case cases[] = {
        {"on the plane, not deeper by the margin", 0.0f, -0.05f - margin + 0.001f, false},
        {"on the plane, deeper by the margin", 0.0f, -0.05f - margin - 0.001f, true},
        {"within the welding distance above it", 0.005f, -0.01f, false},
        {"above the welding distance", 0.5f, 0.2f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        g_script[1] = {zvVector4f(0, 0, 0), zvVector4f(0, 1, 0, -0.05f), false};
        g_script[2] = {zvVector4f(0.5f, c.heightAbovePlane, 0), zvVector4f(0, 1, 0, c.distance)};
        // Assigned in place, since m_in keeps the manager's address; the counters and ids start at
        // 0 again for each case while the track carries on.
        f.m_mgr = zvTest::RecordingContactMgr();
        f.step();
        ASSERT_EQ(c.kept ? 2 : 1, f.m_output->getNumContactPoints());
        EXPECT_EQ(101, f.m_output->m_contactPoints[0].m_contactPointId) << "the point with an id stays";
        if (c.kept)
        {
            EXPECT_EQ(0, f.m_output->m_contactPoints[1].m_contactPointId);
            EXPECT_EQ(std::vector<Call>({{'c', 2, 0}}), g_calls);
        }
        else
            EXPECT_EQ(std::vector<Call>({{'r', 2, ZV_INVALID_CONTACT_POINT}}), g_calls);
        EXPECT_EQ(c.kept ? 1 : 0, f.m_mgr.m_adds);
        EXPECT_EQ(0, f.m_mgr.m_reserved) << "every reservation is given back";
    }
}

TEST(zvAgent1nMachineWeld, ConflictingPairsAreCorrectedTogetherAndAnOddOneIsDropped)
{
    // Two conflicting points make one pair; with three, one is left without a partner.
    for (int numConflicts : {2, 3})
    {
        SCOPED_TRACE(numConflicts);
        WeldFixture f;
        // Deep points at one place with perpendicular normals conflict with one another.
        const zvVector4f normals[] = {zvVector4f(1, 0, 0, -0.5f), zvVector4f(0, 1, 0, -0.5f),
                                      zvVector4f(0, 0, 1, -0.5f)};
        for (int k = 0; k < numConflicts; ++k)
            g_script[zvUint32(k + 1)] = {zvVector4f(0, -1, 0), normals[k]};
        f.step();

        std::vector<Call> expected;
        // Each conflicting point becomes a zombie first, still without an id. The commits then run
        // from the back: key 2 with id 1, then key 1 with id 0.
        for (int k = 0; k < numConflicts; ++k)
            expected.push_back({'z', zvUint32(k + 1), ZV_INVALID_CONTACT_POINT});
        if (numConflicts == 3)
            expected.push_back({'r', 3, ZV_INVALID_CONTACT_POINT});
        expected.push_back({'c', 2, 1});
        expected.push_back({'c', 1, 0});
        EXPECT_EQ(expected, g_calls);
        // The odd point was added to the manager like the others, so the adds count all of them
        // and only the live ids show its removal.
        EXPECT_EQ(numConflicts, f.m_mgr.m_adds);
        EXPECT_EQ(std::set<zvUint16>({0, 1}), f.m_mgr.m_live) << "the odd one is removed again";
        EXPECT_EQ(0, f.m_mgr.m_reserved);

        // One penetration query moved A out of both children: one common normal, the 0.1 overlap.
        ASSERT_EQ(2, f.m_output->getNumContactPoints());
        for (int i = 0; i < 2; ++i)
        {
            // The sign is left open; what counts is that the normal lies along y, the axis of
            // least overlap.
            EXPECT_NEAR(1.0f, std::abs(f.point(i).getSeparatingNormal().getComponent<1>()), 1e-4f);
            EXPECT_NEAR(-0.1f, f.point(i).getDistance(), 1e-3f);
        }
        EXPECT_TRUE(f.point(0).getSeparatingNormal().allExactlyEqual<3>(f.point(1).getSeparatingNormal()));
    }
}

TEST(zvAgent1nMachineWeld, EntriesPackedThroughTheSideBufferKeepTheirPotentialContacts)
{
    WeldFixture f;
    // 20 entries of 32 bytes: the later ones of the first sector and those of the second are built in
    // the side buffer. Points one above the other on parallel planes never cover one another.
    const int n = 20;
    // Key k sits at height k, so neighbours are a whole unit apart, far beyond the welding
    // distance, and all 20 points survive.
    for (int k = 0; k < n; ++k)
        g_script[zvUint32(k)] = {zvVector4f(0, zvReal(k), 0), zvVector4f(0, 1, 0, -0.01f)};
    f.step();
    ASSERT_EQ(2, f.m_track.m_sectors.getSize());
    ASSERT_EQ(n, f.m_output->getNumContactPoints());
    std::vector<Call> expected;
    // Points get their ids in key order but are committed from the last to the first, so key 19
    // with id 19 comes first.
    for (int k = n - 1; k >= 0; --k)
        expected.push_back({'c', zvUint32(k), zvUint16(k)});
    EXPECT_EQ(expected, g_calls) << "each commit reaches the entry of its point";
}
