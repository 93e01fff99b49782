/*
 * Checks the agent that collides spheres with a height field, using a plane at z = 0 so that
 * expected distances can be worked out by hand. FieldPair turns the optional component on, then
 * builds the pair, and reaches the agent through its static functions. The tests cover
 * registration in both body orders, the lifetime of contact points across steps, several spheres
 * in one shape, and casts. The agent keeps one contact point id per sphere, and these ids carry
 * the state from step to step, so the order of steps within a test matters.
 */
#include <Rigidsim/Collide/Agent/HeightFieldAgent/zvpHeightFieldAgent.h>

#include <Common/Base/Config/zvOptionalComponent.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/zvpConvexAgentTestUtil.h>
#include <Rigidsim/Collide/Agent/zvpWrapperAgentTestUtil.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/HeightField/Plane/zvpPlaneShape.h>
#include <Rigidsim/Collide/Shape/Misc/MultiSphere/zvpMultiSphereShape.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

namespace
{
    /// Spheres above the plane z = 0 (normal up, 20 by 20 wide), with the height-field agent registered.
    struct FieldPair : zvTest::HeightFieldHook, zvTest::AgentPair
    {
        // The hook is the first base, so the component is already requested when the pair and its
        // dispatcher are built.
        explicit FieldPair(const zvpShape* spheres)
            : HeightFieldHook(true), zvTest::AgentPair(spheres, &m_plane),
              m_plane(zvVector4f(0, 0, 1), zvVector4f(0, 0, 0), zvVector4f(10, 10, 1))
        {
            m_input.m_tolerance = 0.25f;
        }
        zvpHeightFieldAgent* agent(zvpContactMgr* mgr)
        {
            // Calls create directly for the same reason as the queries below; the cast gives null
            // if another kind of agent comes back.
            return dynamic_cast<zvpHeightFieldAgent*>(zvpHeightFieldAgent::create(m_a, m_b, m_input, mgr));
        }
        // The agent's own queries (a multi-sphere body would go through the multi-sphere agent).
        std::vector<zvpCdPoint> closestPoints()
        {
            zvTest::AllPointsCollector c;
            zvpHeightFieldAgent::queryClosestPoints(m_a, m_b, m_input, c);
            return c.m_points;
        }
        int penetrations()
        {
            zvTest::PairCounter c;
            zvpHeightFieldAgent::queryPenetrations(m_a, m_b, m_input, c);
            return c.m_count;
        }
        zvpPlaneShape m_plane;
    };

    /// The caller gives back the one reference.
    zvpMultiSphereShape* makeSpheres(std::initializer_list<zvVector4f> spheres)
    {
        zvTest::MessageCapture deprecated;
        return new zvpMultiSphereShape(spheres.begin(), int(spheres.size()));
    }
} // namespace

TEST(zvpHeightFieldAgent, RegisteredOnlyWhenTheComponentIsRequested)
{
    zvpSphereShape sphere(0.5f);
    int without = 0;
    {
        // This hook and its dispatcher end with the block, before FieldPair requests the component
        // again.
        zvTest::HeightFieldHook off(false);
        zvTest::AgentDispatcher d;
        without = d.m_dispatcher->m_numAgent2Types;
        EXPECT_NE(zvpCollisionDispatcher::CreateFunc(zvpHeightFieldAgent::create),
                  d.m_dispatcher->getCreateFunc(zvcdShapeType::SPHERE, zvcdShapeType::PLANE, false));
    }
    FieldPair p(&sphere);
    // The two extra types match the two create functions checked below, one for each body order.
    EXPECT_EQ(without + 2, p.m_dispatcher->m_numAgent2Types);
    EXPECT_TRUE(zvpHeightFieldAgent_registerComponent().isUsed());
    for (bool predictive : {false, true})
    {
        EXPECT_EQ(zvpCollisionDispatcher::CreateFunc(zvpHeightFieldAgent::create),
                  p.m_dispatcher->getCreateFunc(zvcdShapeType::SPHERE, zvcdShapeType::PLANE, predictive));
        EXPECT_EQ(zvpCollisionDispatcher::CreateFunc(zvpHeightFieldAgent::createFlipped),
                  p.m_dispatcher->getCreateFunc(zvcdShapeType::PLANE, zvcdShapeType::SPHERE, predictive));
    }

    // The flipped pair: the normal from the sphere (now B) towards the plane.
    zvTest::AgentPair flipped(&p.m_plane, &sphere);
    // Uses the dispatcher whose table was just checked.
    flipped.m_input.m_dispatcher = p.m_dispatcher;
    // The sphere's lowest point is at 0.45 - 0.5 = -0.05, hence the distance expected below.
    flipped.place(zvVector4f(0, 0, 0), zvVector4f(1, 2, 0.45f));
    zvpCollisionAgent* agent = flipped.create(&flipped.m_mgr);
    ASSERT_EQ(1, flipped.step(agent));
    const zvContactPoint& point = flipped.m_output->m_contactPoints[0].m_contact;
    // Normals point from B towards A. With the sphere as B above the plane, that is downwards.
    EXPECT_NEAR(-1.0f, point.getSeparatingNormal().getComponent<2>(), 1e-6f);
    EXPECT_NEAR(-0.05f, point.getDistance(), 1e-6f);
    agent->cleanup(ZV_NULL);
    EXPECT_TRUE(flipped.m_mgr.m_live.empty());
}

TEST(zvpHeightFieldAgent, PointKeptWithinTheTolerance)
{
    zvpSphereShape sphere(0.5f);
    FieldPair p(&sphere);
    zvpHeightFieldAgent* agent = p.agent(&p.m_mgr);
    // The slot for the single sphere exists from creation, before any step has filled it.
    ASSERT_EQ(1, agent->m_contactPointId.getSize());
    struct Step
    {
        zvReal z;
        int points;
        // Running total of points added: it stays at 1 while a point is kept and rises when a
        // dropped point has to be added afresh.
        int adds;
    };
    // 0.75 puts the sphere exactly at the tolerance.
    const Step steps[] = {{0.7f, 1, 1}, {0.75f, 1, 1}, {0.76f, 0, 1}, {0.75f, 1, 2}};
    for (const Step& s : steps)
    {
        p.m_a.place(zvVector4f(1, 1, s.z));
        EXPECT_EQ(s.points, p.step(agent)) << "z " << s.z;
        EXPECT_EQ(size_t(s.points), p.m_mgr.m_live.size()) << "z " << s.z;
        EXPECT_EQ(s.adds, p.m_mgr.m_adds) << "z " << s.z;
    }
    agent->cleanup(ZV_NULL);
    EXPECT_TRUE(p.m_mgr.m_live.empty());
}

TEST(zvpHeightFieldAgent, SpheresInOrderOnBothSurfacesAndChangedCounts)
{
    // Spheres 0 and 2 sink 0.1 into the plane, 1 and 3 hang clear of the tolerance.
    zvpMultiSphereShape* shape = makeSpheres({zvVector4f(0, 0, 0.1f, 0.2f), zvVector4f(1, 0, 1.0f, 0.2f),
                                              zvVector4f(2, 0, 0.1f, 0.2f), zvVector4f(3, 0, 2.0f, 0.2f)});
    FieldPair p(shape);
    p.m_a.place(zvVector4f(0.5f, 0.5f, 0));
    zvpHeightFieldAgent* agent = p.agent(&p.m_mgr);
    ASSERT_EQ(2, p.step(agent));
    const zvUint16 none = ZV_INVALID_CONTACT_POINT;
    // Ids are stored by sphere index, not packed, so spheres without a point leave an invalid
    // entry between the used ones.
    EXPECT_NE(none, agent->m_contactPointId[0]);
    EXPECT_EQ(none, agent->m_contactPointId[1]);
    EXPECT_NE(none, agent->m_contactPointId[2]);
    EXPECT_EQ(none, agent->m_contactPointId[3]);

    const std::vector<zvpCdPoint> queried = p.closestPoints();
    ASSERT_EQ(2u, queried.size());
    for (int i = 0; i < 2; ++i)
    {
        const zvContactPoint& processed = p.m_output->m_contactPoints[i].m_contact;
        // Output point i belongs to sphere 2i, whose world x is the body's 0.5 plus 0 or 2.
        const zvReal x = 0.5f + 2.0f * zvReal(i);
        EXPECT_NEAR(x, processed.getPosition().getComponent<0>(), 1e-6f) << "sphere order";
        // The per-step collision places the point on the sphere and the query places it on the
        // plane, 0.1 higher. Normal and distance agree, so those are compared and the positions
        // are checked separately.
        EXPECT_NEAR(-0.1f, processed.getPosition().getComponent<2>(), 1e-6f) << "on the sphere";
        EXPECT_NEAR(0.0f, queried[i].m_contact.getPosition().getComponent<2>(), 1e-6f) << "on the field";
        EXPECT_TRUE(
            processed.getSeparatingNormal().allEqual<4>(queried[i].m_contact.getSeparatingNormal(), zvSimdReal(1e-6f)));
        EXPECT_NEAR(-0.1f, processed.getDistance(), 1e-6f);
    }
    // Two spheres overlap: one pair. Lifted by 0.15, they sit within the tolerance without overlapping: none.
    EXPECT_EQ(1, p.penetrations());
    // The sphere bottoms rise from -0.1 to 0.05: no overlap, yet well inside the tolerance of
    // 0.25.
    p.m_a.place(zvVector4f(0.5f, 0.5f, 0.15f));
    EXPECT_EQ(0, p.penetrations());
    p.m_a.place(zvVector4f(0.5f, 0.5f, 0));

    // A changed count is reported; the ids follow it and the vanished sphere's point goes.
    shape->m_numSpheres = 2;
    {
        zvTest::MessageCapture capture;
        EXPECT_EQ(1, p.step(agent));
        EXPECT_TRUE(capture.hasId(0x7371164E));
    }
    EXPECT_EQ(2, agent->m_contactPointId.getSize());
    EXPECT_EQ(1u, p.m_mgr.m_live.size());
    shape->m_numSpheres = 4;
    // With four spheres again, sphere 2 gets a new point beside the one sphere 0 kept.
    EXPECT_EQ(2, p.step(agent));
    agent->cleanup(ZV_NULL);
    EXPECT_TRUE(p.m_mgr.m_live.empty());

    // Without a contact manager the ids stay empty and the per-step collision reports.
    zvpHeightFieldAgent* queryOnly = p.agent(ZV_NULL);
    EXPECT_EQ(0, queryOnly->m_contactPointId.getSize());
    {
        zvTest::MessageCapture capture;
        EXPECT_EQ(0, p.step(queryOnly));
        EXPECT_TRUE(capture.hasId(0x7371164D));
    }
    queryOnly->cleanup(ZV_NULL);
    // The shape is released last, once both agents that worked on it have been cleaned up.
    shape->removeReference();
}

TEST(zvpHeightFieldAgent, EarlierSphereHitLimitsTheLaterCasts)
{
    // Falling by 1: sphere 0 meets the plane at 0.3, sphere 1 at 0.5.
    zvpMultiSphereShape* shape = makeSpheres({zvVector4f(0, 0, 0.8f, 0.5f), zvVector4f(2, 0, 1.0f, 0.5f)});
    FieldPair p(shape);
    zvpLinearCastCollisionInput cast;
    static_cast<zvpCollisionInput&>(cast) = p.m_input;
    // The path has length 1, so a fraction of the path and the distance travelled are the same
    // number.
    cast.setPathAndTolerance(zvVector4f(0, 0, -1.0f), 0.0f);
    for (bool earlyOut : {false, true})
    {
        zvTest::LevelCollector hits;
        // With the flag set, the hit at 0.3 keeps sphere 1, due at 0.5, from being reported;
        // without it both hits are collected.
        hits.m_earlyOut = earlyOut;
        zvpHeightFieldAgent::queryLinearCast(p.m_a, p.m_b, cast, hits, ZV_NULL);
        ASSERT_EQ(earlyOut ? 1u : 2u, hits.m_points.size());
        const zvContactPoint& first = hits.m_points[0].m_contact;
        // For a cast the contact's distance holds how far along the path the hit lies, not a gap
        // between surfaces.
        EXPECT_NEAR(0.3f, first.getDistance(), 1e-6f);
        // The hit point lies on the plane, straight below the centre of sphere 0.
        EXPECT_TRUE(first.getPosition().allEqual<3>(zvVector4f(0, 0, 0), zvSimdReal(1e-6f)));
        EXPECT_NEAR(1.0f, first.getSeparatingNormal().getComponent<2>(), 1e-6f);
    }
    shape->removeReference();
}
