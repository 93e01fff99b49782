/*
 * Checks how the agent replaces a cylinder by a slightly fatter capsule and goes back to the
 * cylinder itself when the capsule no longer fits. The mode is a flag per shape in the cache;
 * create sets it and process may change it, so the steps depend on their order. A switch discards
 * the contact points found before it. The distance tells which shape was used, since the capsule's
 * side reads deeper by its extra radius.
 */
#include <Rigidsim/Collide/Agent3/PredGskCylinderAgent3/zvpPredGskCylinderAgent3.h>

#include <Rigidsim/Collide/Agent3/zvpAgent3TestUtil.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Cylinder/zvpCylinderShape.h>

#include <gtest/gtest.h>

using namespace zvpPredGskAgent3;

namespace
{
    // The convex radius is added on the outside: the side lies 0.3 + 0.02 = 0.32 from the axis and
    // a cap 0.5 + 0.02 = 0.52 from the centre.
    constexpr zvReal RADIUS = 0.3f;
    constexpr zvReal CONVEX_RADIUS = 0.02f;
    constexpr zvReal HALF_LENGTH = 0.5f;
    constexpr zvReal GROUND_TOP = 0.5f;

    struct Shapes
    {
        zvpBoxShape m_ground{zvVector4f(3.0f, GROUND_TOP, 3.0f), 0.0f};
        /// Axis along x.
        zvpCylinderShape m_cylinder{zvVector4f(-HALF_LENGTH, 0, 0), zvVector4f(HALF_LENGTH, 0, 0), RADIUS,
                                    CONVEX_RADIUS};
    };

    /// A cylinder (B) over a ground slab (A).
    struct CylinderOnGround : Shapes, zvTest::Agent3Pair
    {
        CylinderOnGround() : Agent3Pair(&m_ground, &m_cylinder, zvVector4f(0, 2, 0)) {}
        zvUint8 flags() { return dataOf(data())->m_cache.m_gskFlags; }
        /// Lying on its side (axis along x) or standing on a cap, its lowest point gap above the ground.
        void pose(bool standing, zvReal gap)
        {
            zvQuaternionf q = zvQuaternionf::getIdentity();
            zvReal low = RADIUS + CONVEX_RADIUS;
            if (standing)
            {
                q.setAxisAngle(zvVector4f(0, 0, 1), 1.5707963f);
                low = HALF_LENGTH + CONVEX_RADIUS;
            }
            // For a gap of -0.005 the centre is at 0.5 + 0.32 - 0.005 = 0.815 lying and at 1.015
            // standing.
            m_b.m_motion.initMotionState(zvVector4f(0, GROUND_TOP + low + gap, 0), q);
        }
    };
} // namespace

TEST(zvpPredGskCylinderAgent3, CylinderSwitchesBetweenCapsuleAndItselfByTiltAndSeparation)
{
    CylinderOnGround p;
    EXPECT_EQ(16, p.create());
    EXPECT_EQ(CYLINDER_B | CAPSULE_MODE_B, p.flags());

    struct Step
    {
        const char* name;
        bool standing;
        zvReal gap;
        bool capsuleMode;
        int points;
        /// Deepest point, or the reported separating distance when there is no point.
        zvReal distance;
        bool oldPointsRemoved;
    };
    // The capsule is 0.002 fatter than the cylinder's side and reaches RADIUS + 0.022 beyond a cap.
    const zvReal extra = zvpPredGskCylinderAgent3::CAPSULE_EXTRA_RADIUS;
    // Lying at -0.005, the capsule reads -0.007. Standing, it would reach 0.322 - 0.02 = 0.302
    // below the cap, deep into the ground, so the cylinder itself is used and reads -0.005. Lifted
    // by 0.4, the capsule clears the ground by 0.098 and the mode returns, yet that step still
    // reports the cylinder's own 0.4.
    const Step steps[] = {
        {"rolling stays a capsule", false, -0.005f, true, 1, -0.005f - extra, false},
        {"still rolling", false, -0.005f, true, 1, -0.005f - extra, false},
        {"on its cap: the capsule penetrates", true, -0.005f, false, 1, -0.005f, true},
        {"still on its cap", true, -0.005f, false, 1, -0.005f, false},
        {"lifted beyond the tolerance", true, 0.4f, true, 0, 0.4f, true},
        {"rolling again", false, -0.005f, true, 1, -0.005f - extra, false},
    };
    std::set<zvUint16> before;
    for (const Step& s : steps)
    {
        p.pose(s.standing, s.gap);
        p.process();
        EXPECT_EQ(s.capsuleMode, (p.flags() & CAPSULE_MODE_B) != 0) << s.name;
        EXPECT_EQ(CYLINDER_B, p.flags() & CYLINDER_B) << s.name;
        ASSERT_EQ(s.points, p.numPoints()) << s.name;
        EXPECT_EQ(s.points, p.entry()->m_numContactPoints) << s.name;
        const zvReal d = s.points ? p.minDistance() : p.m_normal.getComponent<3>();
        EXPECT_NEAR(s.distance, d, 2e-4f) << s.name;
        if (s.oldPointsRemoved)
        {
            // The old ids must be gone even if the new step has a point too: contacts are not
            // carried over from one shape to the other.
            for (zvUint16 id : before)
                EXPECT_EQ(0u, p.m_mgr.m_live.count(id)) << s.name;
        }
        std::set<zvUint16> now;
        for (int i = 0; i < p.numPoints(); ++i)
            now.insert(p.m_output->m_contactPoints[i].m_contactPointId);
        EXPECT_EQ(p.m_mgr.m_live, now) << s.name;
        before = now;
    }
    p.cleanup();
    EXPECT_TRUE(p.m_mgr.m_live.empty());
}

TEST(zvpPredGskCylinderAgent3, TwoCylindersAreReplacedIndependently)
{
    struct TwoCylinders : Shapes, zvTest::Agent3Pair
    {
        // B crosses A lying on it (axes along x and z), their sides 0.005 into each other.
        TwoCylinders() : Agent3Pair(&m_cylinder, &m_cylinder, zvVector4f(0, 2 * (RADIUS + CONVEX_RADIUS) - 0.005f, 0))
        {
            zvQuaternionf q;
            q.setAxisAngle(zvVector4f(0, 1, 0), 1.5707963f);
            m_b.m_motion.initMotionState(zvVector4f(0, 2 * (RADIUS + CONVEX_RADIUS) - 0.005f, 0), q);
        }
    } p;
    p.create();
    const zvUint8 all = CYLINDER_A | CYLINDER_B | CAPSULE_MODE_A | CAPSULE_MODE_B;
    EXPECT_EQ(all, dataOf(p.data())->m_cache.m_gskFlags);
    p.process();
    EXPECT_EQ(all, dataOf(p.data())->m_cache.m_gskFlags);
    ASSERT_EQ(1, p.numPoints());
    // Both shapes are capsules, so the extra radius counts twice: -0.005 - 0.004 = -0.009.
    EXPECT_NEAR(-0.005f - 2 * zvpPredGskCylinderAgent3::CAPSULE_EXTRA_RADIUS, p.minDistance(), 2e-4f);

    // Standing A on its cap under B: only A leaves capsule mode.
    zvQuaternionf up;
    up.setAxisAngle(zvVector4f(0, 0, 1), 1.5707963f);
    // Lowered by 0.2, A's cap ends at 0.52 - 0.2 = 0.32, the height its side had while lying, so
    // the overlap stays 0.005. B still touches with its side.
    p.m_a.m_motion.initMotionState(zvVector4f(0, -(HALF_LENGTH - RADIUS), 0), up);
    p.process();
    EXPECT_EQ(CYLINDER_A | CYLINDER_B | CAPSULE_MODE_B, dataOf(p.data())->m_cache.m_gskFlags);
    p.cleanup();
}

TEST(zvpPredGskCylinderAgent3, CacheIdsBecomeCapsuleEndPoints)
{
    struct Case
    {
        zvUint8 flags;
        zvUint8 dimA, dimB;
        zvUint16 in[4];
        zvUint8 outDimA, outDimB;
        zvUint16 out[4];
    };
    const zvUint8 a = CAPSULE_MODE_A, b = CAPSULE_MODE_B;
    // The lanes hold A's dimA ids, then B's dimB ids. For a shape in capsule mode a single id
    // becomes 0 if its 0x80 bit is set and 16 if not; three ids become the pair 16, 0 and the
    // count drops to 2. So {1, 2, 3, 9} with A converted gives 16, 0, then B's 9 moved to lane 2.
    const Case cases[] = {
        {a, 1, 1, {0x81, 7, 0, 0}, 1, 1, {0, 7, 0, 0}},         {a, 1, 1, {0x01, 7, 0, 0}, 1, 1, {16, 7, 0, 0}},
        {a, 2, 2, {0x81, 0x02, 7, 8}, 2, 2, {16, 0, 7, 8}},     {a, 3, 1, {1, 2, 3, 9}, 2, 1, {16, 0, 9, 9}},
        {b, 1, 1, {7, 0x80, 0, 0}, 1, 1, {7, 0, 0, 0}},         {b, 1, 3, {7, 1, 2, 3}, 1, 2, {7, 16, 0, 3}},
        {a | b, 3, 1, {1, 2, 3, 0x85}, 2, 1, {16, 0, 0, 0x85}}, {0, 2, 2, {1, 2, 3, 4}, 2, 2, {1, 2, 3, 4}},
    };
    for (const Case& c : cases)
    {
        zvpGskCache cache = {};
        cache.m_dimA = c.dimA;
        cache.m_dimB = c.dimB;
        std::copy(c.in, c.in + 4, cache.m_vertexIds);
        zvpPredGskCylinderAgent3::convertCacheToCapsules(c.flags, cache);
        EXPECT_EQ(c.outDimA, cache.m_dimA);
        EXPECT_EQ(c.outDimB, cache.m_dimB);
        // Lanes past dimA + dimB are compared too, so the old values left there are part of the
        // expected result.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c.out[i], cache.m_vertexIds[i]) << int(c.flags) << " " << int(c.dimA) << " lane " << i;
    }
}
