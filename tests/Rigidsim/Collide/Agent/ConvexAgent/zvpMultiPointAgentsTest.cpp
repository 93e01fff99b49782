/*
 * Steps the agents for capsule against capsule, capsule against triangle and a row of spheres
 * against a triangle, where one pair can own several contact points at once. The tests place two
 * shapes in a zvTest::AgentPair, create an agent and step it. With a contact manager present, the
 * written points are compared with the ids still live in it. Agentless queries are checked beside
 * the steps, because they may report fewer points or leave a normal unwelded. Each agent is
 * cleaned up before its pair goes away.
 */
#include <Rigidsim/Collide/Agent/ConvexAgent/CapsuleCapsule/zvpCapsuleCapsuleAgent.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/CapsuleTriangle/zvpCapsuleTriangleAgent.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/MultiSphereTriangle/zvpMultiSphereTriangleAgent.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/zvpConvexAgentTestUtil.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Collide/Shape/Misc/MultiSphere/zvpMultiSphereShape.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

namespace
{
    /// Eight spheres of radius 0.1 in a row along x, 0.05 above the triangle when placed at the origin.
    zvpMultiSphereShape makeRow()
    {
        zvVector4f spheres[8];
        // Sphere i is centred at x = 0.2 + 0.2 * i, from 0.2 to 1.6, so the x of a contact point
        // tells which sphere made it.
        for (int i = 0; i < 8; ++i)
            spheres[i].set(0.2f + 0.2f * zvReal(i), 0.5f, 0.15f, 0.1f);
        return zvpMultiSphereShape(spheres, 8);
    }
} // namespace

TEST(zvpMultiPointAgents, MissingContactManagerReportsAndWritesNothing)
{
    zvpCapsuleShape capsule(zvVector4f(0.5f, 0.5f, 0.2f), zvVector4f(1.5f, 0.5f, 0.2f), 0.25f);
    const zvpTriangleShape triangle = zvTest::makeTriangle(4.0f);
    const zvpMultiSphereShape row = makeRow();
    struct Case
    {
        const zvpShape* a;
        const zvpShape* b;
        zvUint32 assertId;
    };
    const Case cases[] = {
        {&capsule, &capsule, 0x16962F6F}, {&capsule, &triangle, 0x4D200EEA}, {&row, &triangle, 0x70E70D18}};
    for (const Case& c : cases)
    {
        zvTest::AgentPair p(c.a, c.b);
        // Raising body B by 0.1 makes every pair overlap: the capsules by 0.5 - 0.1 = 0.4, capsule
        // and triangle by 0.15, the row by 0.05. A step that returns 0 is therefore due to the
        // missing manager and not to a gap.
        p.place(zvVector4f(0, 0, 0), zvVector4f(0, 0, 0.1f));
        zvpCollisionAgent* agent = p.create(ZV_NULL);
        ASSERT_NE(nullptr, agent);
        // Capturing starts after creation, so the count of exactly one report covers the step
        // alone.
        zvTest::MessageCapture cap;
        EXPECT_EQ(0, p.step(agent));
        EXPECT_EQ(1, cap.countId(c.assertId));
        agent->cleanup(ZV_NULL);
    }
}

TEST(zvpMultiPointAgents, CapsulePairKeepsThreeIdsAndDropsThemTogether)
{
    // Skewed a little: the closest points of the axes lie inside both, and both ends are near.
    zvpCapsuleShape skewed(zvVector4f(-1, -0.1f, 0), zvVector4f(1, 0.1f, 0), 0.25f);
    zvpCapsuleShape capsule(zvVector4f(-1, 0, 0), zvVector4f(1, 0, 0), 0.25f);
    zvTest::AgentPair p(&skewed, &capsule);
    // The axes cross 0.52 apart, which leaves 0.52 - 0.5 = 0.02 at the middle. At an end they are
    // also 0.1 apart in y, a distance of about 0.5295, so the gap there is about 0.0295 and the
    // normal's z about 0.982. The bounds below sit just outside these values.
    p.place(zvVector4f(0, 0, 0.52f), zvVector4f(0, 0, 0));
    zvpCollisionAgent* agent = p.create(&p.m_mgr);
    ASSERT_NE(nullptr, dynamic_cast<zvpCapsuleCapsuleAgent*>(agent));
    ASSERT_EQ(3, p.step(agent));
    EXPECT_EQ(3u, p.m_mgr.m_live.size());
    for (int i = 0; i < 3; ++i)
    {
        const zvContactPoint& c = p.m_output->m_contactPoints[i].m_contact;
        EXPECT_LT(c.getDistance(), 0.03f);
        EXPECT_GE(c.getDistance(), 0.02f - 1e-5f);
        EXPECT_GT(c.m_separatingNormal.getComponent<2>(), 0.98f);
    }
    EXPECT_EQ(3, p.step(agent));
    // The count of adds stays at three after two steps: the second step reused the kept ids
    // instead of asking for new ones.
    EXPECT_EQ(3, p.m_mgr.m_adds);

    // The single closest point of the queries.
    const std::vector<zvpCdPoint> q = p.query();
    ASSERT_EQ(1u, q.size());
    EXPECT_NEAR(0.02f, q[0].m_contact.getDistance(), 1e-5f);
    EXPECT_EQ(0, p.queryPenetrations());

    // The middle gap is now 0.7 - 0.5 = 0.2 and the ends are farther still, so no point has a
    // reason to stay.
    p.place(zvVector4f(0, 0, 0.7f), zvVector4f(0, 0, 0));
    EXPECT_EQ(0, p.step(agent));
    EXPECT_TRUE(p.m_mgr.m_live.empty());
    EXPECT_EQ(0u, p.query().size());
    agent->cleanup(ZV_NULL);
}

TEST(zvpMultiPointAgents, CapsuleOnATriangle)
{
    zvpWeldingUtility::initWeldingTable(0.3f, 0.3f);
    zvpCapsuleShape level(zvVector4f(0.5f, 0.5f, 0.3f), zvVector4f(1.5f, 0.5f, 0.3f), 0.25f);
    const zvpTriangleShape plain = zvTest::makeTriangle(4.0f);
    {
        // Equal end distances below the tolerance: the query reports point 1 (vertexB's end).
        zvTest::AgentPair p(&level, &plain);
        p.place(zvVector4f(0, 0, 0), zvVector4f(0, 0, 0));
        const std::vector<zvpCdPoint> q = p.query();
        ASSERT_EQ(1u, q.size());
        EXPECT_NEAR(0.05f, q[0].m_contact.getDistance(), 1e-5f);
        EXPECT_NEAR(1.5f, q[0].m_contact.m_position.getComponent<0>(), 1e-5f);
        EXPECT_EQ(0, p.queryPenetrations());
        // Lowering the capsule by 0.1 turns the gap of 0.05 into an overlap of 0.05.
        p.place(zvVector4f(0, 0, -0.1f), zvVector4f(0, 0, 0));
        EXPECT_EQ(1, p.queryPenetrations());
    }
    {
        // An end over edge 0 (y = 0, flat): processCollision welds it to the face, the query
        // welds only when asked.
        const zvpTriangleShape welded = zvTest::makeTriangle(4.0f, zvUint16(15 | (31 << 5) | (31 << 10)),
                                                             zvpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE);
        // The near end is closest to (1, 0, 0) on the edge, so its raw normal is (0, -0.707,
        // 0.707) and its gap about 0.141 - 0.1 = 0.041. The far end is about 2 away, which leaves
        // a single point.
        zvpCapsuleShape across(zvVector4f(1, -0.1f, 0.1f), zvVector4f(1, -1.5f, 1.5f), 0.1f);
        zvTest::AgentPair p(&across, &welded);
        p.place(zvVector4f(0, 0, 0), zvVector4f(0, 0, 0));
        zvpCollisionAgent* agent = p.create(&p.m_mgr);
        ASSERT_NE(nullptr, dynamic_cast<zvpCapsuleTriangleAgent*>(agent));
        ASSERT_EQ(1, p.step(agent));
        const zvVector4f face(0, 0, 1), unwelded(0, -0.70710678f, 0.70710678f);
        EXPECT_TRUE(p.m_output->m_contactPoints[0].m_contact.m_separatingNormal.allEqual<3>(face, 1e-4f));
        std::vector<zvpCdPoint> q = p.query();
        ASSERT_EQ(1u, q.size());
        EXPECT_TRUE(q[0].m_contact.m_separatingNormal.allEqual<3>(unwelded, 1e-4f));
        p.m_input.m_weldQueryPoints = 1;
        q = p.closestPoints(agent);
        ASSERT_EQ(1u, q.size());
        EXPECT_TRUE(q[0].m_contact.m_separatingNormal.allEqual<3>(face, 1e-4f));
        // Welding replaces the contact normal, but the raw one stays readable beside it.
        EXPECT_TRUE(q[0].m_unweldedNormal.allEqual<3>(unwelded, 1e-4f));
        agent->cleanup(ZV_NULL);
        EXPECT_TRUE(p.m_mgr.m_live.empty());
    }
}

TEST(zvpMultiPointAgents, EightSpheresOnATriangle)
{
    zvpMultiSphereShape row = makeRow();
    const zvpTriangleShape triangle = zvTest::makeTriangle(4.0f);
    zvTest::AgentPair p(&row, &triangle);
    p.place(zvVector4f(0, 0, 0), zvVector4f(0, 0, 0));
    zvpCollisionAgent* agent = p.create(&p.m_mgr);
    auto* multi = dynamic_cast<zvpMultiSphereTriangleAgent*>(agent);
    ASSERT_NE(nullptr, multi);
    ASSERT_EQ(8, p.step(agent));
    for (int i = 0; i < 8; ++i)
    {
        const zvpProcessCdPoint& c = p.m_output->m_contactPoints[i];
        EXPECT_NEAR(0.2f + 0.2f * zvReal(i), c.m_contact.m_position.getComponent<0>(), 1e-5f) << i;
        EXPECT_NEAR(0.05f, c.m_contact.getDistance(), 1e-5f) << i;
        EXPECT_EQ(i, c.m_contactPointId);
        // The agent stores its ids in reverse: sphere i uses slot 7 - i, although the points are
        // written in sphere order.
        EXPECT_EQ(i, multi->m_contactPointId[7 - i]);
    }
    EXPECT_EQ(8u, p.query().size());

    // Sphere 3 lifts off: only its own point goes.
    row.m_spheres[3].setComponent<2>(0.5f);
    EXPECT_EQ(7, p.step(agent));
    EXPECT_EQ(0u, p.m_mgr.m_live.count(3));
    EXPECT_EQ(7u, p.m_mgr.m_live.size());
    // Sphere 3 owned slot 7 - 3 = 4, which must read as invalid once its id is gone from the
    // manager.
    EXPECT_EQ(ZV_INVALID_CONTACT_POINT, multi->m_contactPointId[4]);

    EXPECT_EQ(0, p.queryPenetrations());
    // Sphere 6 sinks to 0.05 - 0.1 = -0.05 while the others keep a positive gap, hence one
    // penetration.
    row.m_spheres[6].setComponent<2>(0.05f);
    EXPECT_EQ(1, p.queryPenetrations());

    // A count past the eight ids is clamped with a report.
    row.m_numSpheres = 9;
    zvTest::MessageCapture cap;
    // Seven and not eight, because sphere 3 is still lifted after the count is clamped from 9 to
    // 8.
    EXPECT_EQ(7, p.step(agent));
    EXPECT_TRUE(cap.hasId(0x70E70D19));
    row.m_numSpheres = 8;
    agent->cleanup(ZV_NULL);
    EXPECT_TRUE(p.m_mgr.m_live.empty());
}
