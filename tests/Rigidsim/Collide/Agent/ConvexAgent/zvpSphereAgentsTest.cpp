/*
 * Checks the agents that collide a sphere with another sphere, a capsule, a box or a triangle
 * against answers worked out by hand. A normal points from body B towards body A, the position
 * lies on B's surface, and the distance is negative when the shapes overlap. The geometry is asked
 * for first without an agent and then through one, and both must agree. Later tests step agents
 * with a contact manager to follow a contact id as it is kept, dropped and refused, and cover edge
 * welding and the pair in swapped order.
 */
#include <Rigidsim/Collide/Agent/ConvexAgent/SphereBox/zvpSphereBoxAgent.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/SphereCapsule/zvpSphereCapsuleAgent.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/SphereSphere/zvpSphereSphereAgent.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/SphereTriangle/zvpSphereTriangleAgent.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/zvpConvexAgentTestUtil.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // The case tables hold plain pointers into this object, so it has to be declared before them
    // and outlive them.
    struct Shapes
    {
        zvpSphereShape m_sphereA{0.5f};
        zvpSphereShape m_sphereB{0.25f};
        zvpCapsuleShape m_capsuleZ{zvVector4f(0, 0, -1), zvVector4f(0, 0, 1), 0.25f};
        zvpCapsuleShape m_capsuleX{zvVector4f(-1, 0, 0), zvVector4f(1, 0, 0), 0.25f};
        zvpBoxShape m_cube{zvVector4f(1, 1, 1)};
        zvpBoxShape m_box{zvVector4f(1, 0.5f, 0.25f)};
        zvpTriangleShape m_triangle = zvTest::makeTriangle(1.0f);
    };

    // Only the first three components of the normal and position are compared; the distance has
    // its own check. The text in what names the table row that failed.
    void expectPoint(const zvContactPoint& p, const zvVector4f& normal, zvReal distance, const zvVector4f& position,
                     const char* what)
    {
        EXPECT_TRUE(p.m_separatingNormal.allEqual<3>(normal, 1e-5f)) << what;
        EXPECT_NEAR(p.getDistance(), distance, 1e-5f) << what;
        EXPECT_TRUE(p.m_position.allEqual<3>(position, 1e-5f)) << what;
    }

    // The last two parts are the sine and cosine of 45 degrees, half of the 90 degree turn about
    // z.
    const zvQuaternionf s_quarterTurnZ(0, 0, 0.70710678f, 0.70710678f);
} // namespace

TEST(zvpSphereAgents, GeometryOfThePoints)
{
    Shapes s;
    struct Case
    {
        const char* name;
        const zvpShape* b;
        zvVector4f posA, posB;
        zvQuaternionf rotB;
        zvReal tolerance;
        // The normal, distance and position of a row are read only when hit is true; elsewhere
        // they are fillers. A pair that just touches, as the turned box does at distance 0, is a
        // hit but not a penetration.
        bool hit;
        bool penetrating;
        zvVector4f normal;
        zvReal distance;
        zvVector4f position;
    };
    const zvQuaternionf id = zvQuaternionf::getIdentity();
    const zvVector4f o(0, 0, 0), x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    // Boundaries differ by shape: a gap equal to the tolerance gives no point for spheres (1 -
    // 0.75 = 0.25), capsules and the triangle face, but does for the box (1.75 - 1 - 0.5 = 0.25).
    // For a centre inside a box the nearest face decides: from (0.2, 0.1, -0.1) the nearest faces
    // on x, y and z are 0.8, 0.4 and 0.15 away, so -z wins with -0.15 - 0.5 = -0.65. At the cube's
    // centre all are 1 away and z is taken.
    const Case cases[] = {
        {"coincident spheres", &s.m_sphereB, o, o, id, 0.1f, true, true, x, -0.75f, zvVector4f(0.25f, 0, 0)},
        {"spheres at the tolerance", &s.m_sphereB, x, o, id, 0.25f, false, false, x, 0, o},
        {"spheres within it", &s.m_sphereB, zvVector4f(0.96875f, 0, 0), o, id, 0.25f, true, false, x, 0.21875f,
         zvVector4f(0.25f, 0, 0)},
        {"centre on a capsule's z axis", &s.m_capsuleZ, o, o, id, 0.1f, true, true, zvVector4f(-1, 0, 0), -0.75f,
         zvVector4f(-0.25f, 0, 0)},
        {"centre on a capsule's x axis", &s.m_capsuleX, o, o, id, 0.1f, true, true, y, -0.75f, zvVector4f(0, 0.25f, 0)},
        {"capsule at the tolerance", &s.m_capsuleZ, x, o, id, 0.25f, false, false, x, 0, o},
        {"capsule beyond an end", &s.m_capsuleZ, zvVector4f(0, 0, 1.5f), o, id, 0.25f, true, true, z, -0.25f,
         zvVector4f(0, 0, 1.25f)},
        {"cube's centre: z wins", &s.m_cube, o, o, id, 0.1f, true, true, z, -1.5f, z},
        {"inside a box at tolerance 0", &s.m_box, zvVector4f(0.2f, 0.1f, -0.1f), o, id, 0.0f, true, true,
         zvVector4f(0, 0, -1), -0.65f, zvVector4f(0.2f, 0.1f, -0.25f)},
        {"box gap above the tolerance", &s.m_cube, zvVector4f(2.75f, 0, 0), o, id, 0.25f, false, false, x, 0, o},
        {"box gap at the tolerance", &s.m_cube, zvVector4f(1.75f, 0, 0), o, id, 0.25f, true, false, x, 0.25f, x},
        {"box edge", &s.m_cube, zvVector4f(1.6f, 1.8f, 0), o, id, 0.6f, true, false, zvVector4f(0.6f, 0.8f, 0), 0.5f,
         zvVector4f(1, 1, 0)},
        {"turned box", &s.m_box, zvVector4f(0, 1.5f, 0), o, s_quarterTurnZ, 0.1f, true, false, y, 0.0f, y},
        {"triangle face beyond the tolerance", &s.m_triangle, zvVector4f(0.25f, 0.25f, 0.75f), o, id, 0.25f, false,
         false, z, 0, o},
        {"triangle face within it", &s.m_triangle, zvVector4f(0.25f, 0.25f, 0.75f), o, id, 0.375f, true, false, z,
         0.25f, zvVector4f(0.25f, 0.25f, 0)},
        {"triangle vertex", &s.m_triangle, zvVector4f(-0.6f, -0.8f, 0), o, id, 0.6f, true, false,
         zvVector4f(-0.6f, -0.8f, 0), 0.5f, o},
    };
    for (const Case& c : cases)
    {
        zvTest::AgentPair p(&s.m_sphereA, c.b);
        p.m_input.m_tolerance = c.tolerance;
        p.place(c.posA, c.posB, c.rotB);
        const std::vector<zvpCdPoint> points = p.query();
        ASSERT_EQ(c.hit ? 1u : 0u, points.size()) << c.name;
        if (c.hit)
            expectPoint(points[0].m_contact, c.normal, c.distance, c.position, c.name);
        // Penetration follows the sign of the distance and not the tolerance: the box gap of 0.25
        // is a hit above but counts 0 here.
        EXPECT_EQ(c.penetrating ? 1 : 0, p.queryPenetrations()) << c.name;

        // The agent's own queries agree with the agentless ones.
        zvpCollisionAgent* agent = p.create(ZV_NULL);
        // Creation without a contact manager must still give an agent, since its queries need
        // none.
        ASSERT_NE(nullptr, agent) << c.name;
        const std::vector<zvpCdPoint> own = p.closestPoints(agent);
        ASSERT_EQ(points.size(), own.size()) << c.name;
        if (c.hit)
            expectPoint(own[0].m_contact, c.normal, c.distance, c.position, c.name);
        zvTest::PairCounter pairs;
        agent->getPenetrations(p.m_a, p.m_b, p.m_input, pairs);
        EXPECT_EQ(c.penetrating ? 1 : 0, pairs.m_count) << c.name;
        agent->cleanup(ZV_NULL);
    }
}

TEST(zvpSphereAgents, RegisteredAgentsAndTheMissingContactManager)
{
    Shapes s;
    struct Case
    {
        const zvpShape* b;
        zvUint32 assertId;
    };
    const Case cases[] = {
        {&s.m_sphereB, 0x5103C8D8}, {&s.m_capsuleZ, 0x1BEB1A11}, {&s.m_triangle, 0x611DFE18}, {&s.m_cube, 0x4944B7CF}};
    for (const Case& c : cases)
    {
        zvTest::AgentPair p(&s.m_sphereA, c.b);
        // At this offset the sphere of radius 0.5 overlaps all four shapes, so a step that returns
        // 0 can't be explained by distance.
        p.place(zvVector4f(0.1f, 0.1f, 0.3f), zvVector4f(0, 0, 0));
        zvpCollisionAgent* agent = p.create(ZV_NULL);
        ASSERT_NE(nullptr, agent);
        zvTest::MessageCapture cap;
        EXPECT_EQ(0, p.step(agent));
        // Each pair type reports under its own id, which also shows that the expected agent
        // handled the step.
        EXPECT_EQ(1, cap.countId(c.assertId));
        EXPECT_TRUE(cap.contains("No contact manager defined"));
        agent->cleanup(ZV_NULL);
    }
    // Sphere-triangle is an agent2 only: its agent3 cells are not the bridge.
    zvTest::AgentDispatcher d;
    // Comparing the registered function pointers tells which agent serves the cell without
    // creating one.
    EXPECT_EQ(zvpSphereTriangleAgent::create,
              d.m_dispatcher->getAgent2Funcs(zvcdShapeType::SPHERE, zvcdShapeType::TRIANGLE, false).m_createFunc);
    EXPECT_EQ(zvpSphereSphereAgent::create,
              d.m_dispatcher->getAgent2Funcs(zvcdShapeType::SPHERE, zvcdShapeType::SPHERE, false).m_createFunc);
}

TEST(zvpSphereAgents, KeptIdsFollowTheTolerance)
{
    Shapes s;
    zvTest::AgentPair p(&s.m_sphereA, &s.m_sphereB);
    p.place(zvVector4f(0.7f, 0, 0), zvVector4f(0, 0, 0));
    zvpCollisionAgent* agent = p.create(&p.m_mgr);
    ASSERT_NE(nullptr, agent);
    // The radii add up to 0.75, so at 0.7 the spheres overlap by 0.05 and the first step asks for
    // an id.
    ASSERT_EQ(1, p.step(agent));
    EXPECT_EQ(0, p.m_output->m_contactPoints[0].m_contactPointId);
    EXPECT_EQ(1, p.step(agent)); // kept under the same id
    EXPECT_EQ(0, p.m_output->m_contactPoints[0].m_contactPointId);
    EXPECT_EQ(1, p.m_mgr.m_adds);

    p.place(zvVector4f(0.9f, 0, 0), zvVector4f(0, 0, 0)); // beyond 0.75 + 0.1
    EXPECT_EQ(0, p.step(agent));
    EXPECT_TRUE(p.m_mgr.m_live.empty());

    // Back within the tolerance, but the manager refuses: nothing written, asked again next step.
    p.place(zvVector4f(0.8f, 0, 0), zvVector4f(0, 0, 0));
    // The gap is 0.8 - 0.75 = 0.05, inside the tolerance, so only the refusal can keep the point
    // from being written. The agent must not remember the refusal, or the next step would stay
    // empty too.
    p.m_mgr.m_refuse = true;
    EXPECT_EQ(0, p.step(agent));
    p.m_mgr.m_refuse = false;
    ASSERT_EQ(1, p.step(agent));
    EXPECT_EQ(1, p.m_output->m_contactPoints[0].m_contactPointId); // a new id
    // The refused request counts as an add as well: one for the first contact, one refused, one
    // granted. It used up no id, as the granted point has id 1.
    EXPECT_EQ(3, p.m_mgr.m_adds);

    agent->cleanup(ZV_NULL);
    EXPECT_TRUE(p.m_mgr.m_live.empty());
}

TEST(zvpSphereAgents, WeldingOverATriangleEdge)
{
    zvpWeldingUtility::initWeldingTable(0.3f, 0.3f);
    // Edge 0 (x axis) is flat: normals over it snap to the face.
    const zvpTriangleShape triangle = zvTest::makeTriangle(1.0f, zvUint16(15 | (31 << 5) | (31 << 10)),
                                                           zvpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE);
    zvpSphereShape sphere(0.1f);
    zvTest::AgentPair p(&sphere, &triangle);
    // Both centres are nearest to (0.5, 0, 0) on the edge at about 0.0707, so the sphere of radius
    // 0.1 overlaps by about 0.029. The raw normals lean out over the edge by 45 degrees, one
    // upwards and one downwards.
    const zvVector4f overEdge(0.5f, -0.05f, 0.05f), underEdge(0.5f, -0.05f, -0.05f), o(0, 0, 0);
    const zvVector4f face(0, 0, 1), unwelded(0, -0.70710678f, 0.70710678f);
    p.place(overEdge, o);
    zvpCollisionAgent* agent = p.create(&p.m_mgr);
    ASSERT_NE(nullptr, agent);

    ASSERT_EQ(1, p.step(agent));
    EXPECT_TRUE(p.m_output->m_contactPoints[0].m_contact.m_separatingNormal.allEqual<3>(face, 1e-5f));
    // With m_weldQueryPoints still unset, the agent's query returns the raw normal although its
    // step has just welded the same contact.
    std::vector<zvpCdPoint> own = p.closestPoints(agent);
    ASSERT_EQ(1u, own.size());
    EXPECT_TRUE(own[0].m_contact.m_separatingNormal.allEqual<3>(unwelded, 1e-5f));

    std::vector<zvpCdPoint> q = p.query();
    ASSERT_EQ(1u, q.size());
    EXPECT_TRUE(q[0].m_contact.m_separatingNormal.allEqual<3>(unwelded, 1e-5f));
    p.m_input.m_weldQueryPoints = 1;
    q = p.query();
    ASSERT_EQ(1u, q.size());
    EXPECT_TRUE(q[0].m_contact.m_separatingNormal.allEqual<3>(face, 1e-5f));
    EXPECT_TRUE(q[0].m_unweldedNormal.allEqual<3>(unwelded, 1e-5f));

    // Below the face the weld rejects the point: the kept one goes, queries report it only on request.
    p.place(underEdge, o);
    // The sphere still overlaps the edge here; the point is missing because of its direction and
    // not its distance.
    EXPECT_EQ(0, p.step(agent));
    EXPECT_TRUE(p.m_mgr.m_live.empty());
    EXPECT_EQ(0u, p.query().size());
    // Welding of query points is still switched on from above, which is why the query came back
    // empty. Accepting rejected welds brings the point back with its raw normal.
    p.m_input.m_acceptRejectedWelds = 1;
    q = p.query();
    ASSERT_EQ(1u, q.size());
    EXPECT_TRUE(q[0].m_contact.m_separatingNormal.allEqual<3>(zvVector4f(0, -0.70710678f, -0.70710678f), 1e-5f));
    agent->cleanup(ZV_NULL);
}

TEST(zvpSphereAgents, FlippedRecordsServeTheSwappedPair)
{
    Shapes s;
    zvTest::AgentPair p(&s.m_cube, &s.m_sphereA);
    // The gap is 1.75 - 1 - 0.5 = 0.25, equal to the tolerance, which the box case counts as a
    // hit.
    p.m_input.m_tolerance = 0.25f;
    p.place(zvVector4f(0, 0, 0), zvVector4f(1.75f, 0, 0));
    EXPECT_EQ(1, p.funcs().m_isFlipped);
    zvpCollisionAgent* agent = p.create(&p.m_mgr);
    ASSERT_NE(nullptr, dynamic_cast<zvpSymmetricAgentLinearCast<zvpSphereBoxAgent>*>(agent));
    // The sphere's point (1, 0, 0) on the cube seen from the cube: on the sphere, normal reversed.
    const zvVector4f normal(-1, 0, 0), position(1.25f, 0, 0);
    ASSERT_EQ(1, p.step(agent));
    expectPoint(p.m_output->m_contactPoints[0].m_contact, normal, 0.25f, position, "process");
    const std::vector<zvpCdPoint> q = p.query();
    ASSERT_EQ(1u, q.size());
    expectPoint(q[0].m_contact, normal, 0.25f, position, "query");
    // The swap stays inside: the caller gets its own body A, the cube, back as body A of the
    // point.
    EXPECT_EQ(&p.m_a.m_collidable, q[0].m_cdBodyA);
    EXPECT_EQ(0, p.queryPenetrations());
    // At 1.25 the sphere reaches to 0.75, which is 0.25 inside the cube's face at 1.
    p.place(zvVector4f(0, 0, 0), zvVector4f(1.25f, 0, 0));
    EXPECT_EQ(1, p.queryPenetrations());
    agent->cleanup(ZV_NULL);
    EXPECT_TRUE(p.m_mgr.m_live.empty());
}
