/*
 * Runs a capsule lying on a triangle through the agent and follows the contact ids held in its
 * cache. Each end point of the capsule can take a slot, and the tests compare the filled slots
 * with the ids live in the manager. Ids come either straight from the manager or, when the output
 * has a potential-contact buffer, later through commitPotential. A scripted triangle decides the
 * welding answer, and further cases cover a refused reservation and a nearly full output.
 */
#include <Rigidsim/Collide/Agent3/CapsuleTriangleAgent3/zvpCapsuleTriangleAgent3.h>

#include <Rigidsim/Collide/Agent3/zvpAgent3TestUtil.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

namespace
{
    constexpr zvReal CAPSULE_RADIUS = 0.1f;

    /// A triangle whose welding answer the test chooses.
    class ScriptedWeldTriangle : public zvpTriangleShape
    {
    public:
        ScriptedWeldTriangle() : zvpTriangleShape(0.0f)
        {
            // The face y = 0 over x, z in [-2, 2] below the line x + z = 2.
            setVertex(0, zvVector4f(-2, 0, -2));
            setVertex(1, zvVector4f(-2, 0, 4));
            setVertex(2, zvVector4f(4, 0, -2));
        }
        int weldContactPoint(zvpVertexId*, zvUint8&, zvVector4f&, const zvTransformf*, const zvpConvexShape*,
                             const zvTransformf*, zvVector4f& normal) const override
        {
            ++m_calls;
            // The 99 in w is no distance this pair can have, so a result that kept it would fail
            // the distance check. The direction (0.6, 0.8, 0) has unit length.
            if (m_answer == WELD_RESULT_ACCEPT_CONTACT_POINT_MODIFIED)
                normal.set(0.6f, 0.8f, 0.0f, 99.0f);
            return m_answer;
        }
        int m_answer = WELD_RESULT_ACCEPT_CONTACT_POINT_UNMODIFIED;
        // Mutable because weldContactPoint is const and still has to count.
        mutable int m_calls = 0;
    };

    // Both shapes are built ahead of Agent3Pair, whose constructor takes their addresses.
    struct Shapes
    {
        zvpCapsuleShape m_capsule{zvVector4f(-0.5f, 0, 0), zvVector4f(0.5f, 0, 0), CAPSULE_RADIUS};
        ScriptedWeldTriangle m_triangle;
    };

    /// A capsule (A, axis along x) lying 0.01 deep on the triangle (B).
    struct CapsuleOnTriangle : Shapes, zvTest::Agent3Pair
    {
        CapsuleOnTriangle() : Agent3Pair(&m_capsule, &m_triangle, zvVector4f(0, 0, 0), false)
        {
            // The axis lies at y = 0.09, so the capsule's underside is at 0.09 - 0.1 = -0.01.
            m_a.place(zvVector4f(0, CAPSULE_RADIUS - 0.01f, 0));
        }
        zvpCapsuleTriangleCache3& cache() { return *reinterpret_cast<zvpCapsuleTriangleCache3*>(data()); }
        /// Raises the capsule's +x end by rise (a small tilt about z).
        void tilt(zvReal rise)
        {
            // rise is used as an angle in radians. The ends lie 0.5 from the centre, so 0.42 lifts
            // the +x end by 0.5 * sin(0.42), about 0.2, and lowers the -x end by as much.
            zvQuaternionf q;
            q.setAxisAngle(zvVector4f(0, 0, 1), rise);
            m_a.m_motion.initMotionState(zvVector4f(0, CAPSULE_RADIUS - 0.01f, 0), q);
        }
        // The ids in the filled slots, as a set, because the slot an end point takes does not
        // matter. Equal ids would count once.
        std::set<zvUint16> slots()
        {
            std::set<zvUint16> s;
            for (zvUint16 id : cache().m_contactPointId)
                if (id != ZV_INVALID_CONTACT_POINT)
                    s.insert(id);
            return s;
        }
    };

    /// Refuses every reservation.
    class RefusingContactMgr : public zvTest::RecordingContactMgr
    {
    public:
        // Fails without calling the base class, so the recording manager's own counters stay as
        // they were.
        void reserveContactPoints(zvResult& r, int) override { r = ZV_FAILURE; }
    };
} // namespace

TEST(zvpCapsuleTriangleAgent3, EndPointsKeepTheirIdsUntilBeyondTheTolerance)
{
    CapsuleOnTriangle p;
    EXPECT_EQ(32, p.create());
    EXPECT_EQ(0xFFFF, p.cache().m_spare);
    EXPECT_TRUE(p.slots().empty());

    EXPECT_EQ(32, p.process());
    ASSERT_EQ(2, p.numPoints());
    EXPECT_EQ(2, p.entry()->m_numContactPoints);
    EXPECT_NEAR(-0.01f, p.minDistance(), 1e-5f);
    const std::set<zvUint16> first = p.slots();
    // Equal sets mean that no slot holds a dead id and no live id lacks a slot.
    EXPECT_EQ(p.m_mgr.m_live, first);
    EXPECT_NEAR(-0.01f, p.m_normal.getComponent<3>(), 1e-5f);

    // Nothing has moved, so the ids must be kept and not removed and added again.
    p.process();
    EXPECT_EQ(first, p.slots());

    // The +x end rises 0.2 (beyond the tolerance): its id goes, the other stays.
    p.tilt(0.42f);
    p.process();
    ASSERT_EQ(1, p.numPoints());
    EXPECT_EQ(1u, p.slots().size());
    EXPECT_EQ(p.m_mgr.m_live, p.slots());
    // The remaining id must be one of the first two, not a new one for the same end point.
    EXPECT_EQ(1u, first.count(*p.slots().begin()));

    p.cleanup();
    EXPECT_TRUE(p.m_mgr.m_live.empty());
    EXPECT_TRUE(p.slots().empty());
    EXPECT_EQ(0, p.entry()->m_numContactPoints);
}

TEST(zvpCapsuleTriangleAgent3, WeldingRejectsOrRewritesTheNormal)
{
    CapsuleOnTriangle p;
    p.create();
    // Fills two slots under an unmodified weld, so that the rejection further down has ids to
    // release.
    p.process();
    ASSERT_EQ(2u, p.slots().size());

    // A modified weld replaces the normal's direction and keeps the distance.
    p.m_triangle.m_answer = zvpConvexShape::WELD_RESULT_ACCEPT_CONTACT_POINT_MODIFIED;
    p.process();
    ASSERT_EQ(2, p.numPoints());
    for (int i = 0; i < 2; ++i)
    {
        const zvVector4f& n = p.m_output->m_contactPoints[i].m_contact.m_separatingNormal;
        // Compared exactly, since the welded direction has to arrive unchanged; only w is worked
        // out anew.
        EXPECT_EQ(0.6f, n.getComponent<0>());
        EXPECT_EQ(0.8f, n.getComponent<1>());
        EXPECT_NEAR(-0.01f, n.getComponent<3>(), 1e-5f);
    }

    // A rejected weld releases both ids and outputs nothing.
    p.m_triangle.m_answer = zvpConvexShape::WELD_RESULT_REJECT_CONTACT_POINT;
    p.process();
    EXPECT_EQ(0, p.numPoints());
    EXPECT_TRUE(p.slots().empty());
    EXPECT_TRUE(p.m_mgr.m_live.empty());
    EXPECT_EQ(0, p.entry()->m_numContactPoints);
    // Shows that the triangle was asked at all.
    EXPECT_LT(0, p.m_triangle.m_calls);
}

TEST(zvpCapsuleTriangleAgent3, PotentialPointsWaitForTheirIds)
{
    CapsuleOnTriangle p;
    p.create();
    zvpProcessCollisionOutput::PotentialInfo info;
    p.m_output->m_potentialContacts = &info;
    p.process();
    ASSERT_EQ(2, p.numPoints());
    // With a potential buffer the points are only reserved: two reservations, no add, and output
    // points that still carry the invalid id.
    EXPECT_EQ(2, p.m_mgr.m_reserved);
    EXPECT_EQ(0, p.m_mgr.m_adds);
    ASSERT_EQ(2, int(info.m_firstFreePotentialContact - info.m_potentialContacts));
    for (int i = 0; i < 2; ++i)
    {
        // Each potential contact links back to its output point and to the agent entry, which is
        // what a later commit needs to reach the right cache.
        EXPECT_EQ(&p.m_output->m_contactPoints[i], info.m_potentialContacts[i].m_contactPoint);
        EXPECT_EQ(p.entry(), info.m_potentialContacts[i].m_agentEntry);
        EXPECT_EQ(ZV_INVALID_CONTACT_POINT, p.m_output->m_contactPoints[i].m_contactPointId);
    }
    // The nearer end point represents the pair.
    ASSERT_EQ(1, int(info.m_firstFreeRepresentativeContact - info.m_representativeContacts));
    EXPECT_TRUE(p.slots().empty());

    // The ids 40 to 43 are made up by the test and were not handed out by the manager. Each commit
    // fills one empty slot.
    zvpCapsuleTriangleAgent3_commitPotential(p.entry(), p.data(), 40);
    zvpCapsuleTriangleAgent3_commitPotential(p.entry(), p.data(), 41);
    EXPECT_EQ((std::set<zvUint16>{40, 41}), p.slots());
    // The third slot takes one more; then no slot waits and a commit changes nothing.
    zvpCapsuleTriangleAgent3_commitPotential(p.entry(), p.data(), 42);
    const zvpCapsuleTriangleCache3 before = p.cache();
    zvpCapsuleTriangleAgent3_commitPotential(p.entry(), p.data(), 43);
    EXPECT_EQ(0, std::memcmp(&before, &p.cache(), sizeof(before)));
    zvpCapsuleTriangleAgent3_removePoint(p.entry(), p.data(), 40);
    EXPECT_EQ((std::set<zvUint16>{41, 42}), p.slots());
    // info is destroyed before p, so the output must not go on pointing at it.
    p.m_output->m_potentialContacts = ZV_NULL;
}

TEST(zvpCapsuleTriangleAgent3, RefusedReservationLeavesTheSlotEmpty)
{
    CapsuleOnTriangle p;
    RefusingContactMgr refusing;
    zvpAgent3ProcessInput in;
    p.create();
    p.fill(in);
    // Has to follow fill, which sets up the input for the pair. The process function is then
    // called directly, with this input in place of the pair's own.
    in.m_contactMgr = &refusing;
    zvpProcessCollisionOutput::PotentialInfo info;
    p.m_output->m_potentialContacts = &info;
    p.m_output->reset();
    zvpCapsuleTriangleAgent3_process(in, p.entry(), p.data(), &p.m_normal, *p.m_output);
    EXPECT_EQ(0, p.numPoints());
    EXPECT_TRUE(p.slots().empty());
    // The free pointer still stands at the start, so no potential contact was used up.
    EXPECT_EQ(info.m_potentialContacts, info.m_firstFreePotentialContact);
    p.m_output->m_potentialContacts = ZV_NULL;
}

TEST(zvpCapsuleTriangleAgent3, AFullOutputDropsPointsBeforeTakingIds)
{
    CapsuleOnTriangle p;
    p.create();
    p.process();
    // Empties the slots, so that both end points need new ids when the output has room for one.
    p.cleanup();
    zvpAgent3ProcessInput in;
    p.fill(in);
    // One slot left of the 256.
    p.m_output->reset();
    p.m_output->m_firstFreeContactPoint = p.m_output->m_contactPoints + zvpProcessCollisionData::MAX_CONTACT_POINTS - 1;
    const zvpProcessCollisionData::ToiInfo toi = p.m_output->m_toi;
    zvTest::MessageCapture cap;
    zvpCapsuleTriangleAgent3_process(in, p.entry(), p.data(), &p.m_normal, *p.m_output);
    EXPECT_EQ(1, cap.countId(0xF0100101));
    EXPECT_EQ(p.m_output->getEnd(), p.m_output->m_firstFreeContactPoint);
    // The second point was dropped before an id was taken for it: entry, slots and manager all
    // agree on one.
    EXPECT_EQ(1, p.entry()->m_numContactPoints);
    EXPECT_EQ(1u, p.slots().size());
    EXPECT_EQ(p.m_mgr.m_live, p.slots());
    // A byte comparison shows that the overflow wrote nothing into m_toi.
    EXPECT_EQ(0, std::memcmp(&toi, &p.m_output->m_toi, sizeof(toi)));
    p.cleanup();
}
