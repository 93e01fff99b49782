/*
 * Tests which agent a pair of boxes gets and how the box-box agent queries, builds and drops its
 * contact points. The choice depends on how thin a box is and on whether a contact manager is
 * given. The second test moves one agent through touching, separated and touching poses, so its
 * steps depend on the manifold left by the ones before.
 */
#include <Rigidsim/Collide/Agent/ConvexAgent/BoxBox/zvpBoxBoxAgent.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/Gjk/zvpGskfAgent.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/zvpConvexAgentTestUtil.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

TEST(zvpBoxBoxAgent, ThinBoxesGetTheGskAgents)
{
    zvpBoxShape cube(zvVector4f(1, 1, 1));
    struct Case
    {
        zvReal thinHalfExtent;
        bool withMgr;
        const char* expected;
    };
    // The two thicknesses lie just either side of the limit. The contact manager only matters
    // below it, where it decides between the stepping agent and the query-only one.
    const Case cases[] = {{0.050025f, true, "gskf"},
                          {0.0501f, true, "boxbox"},
                          {0.050025f, false, "gskbase"},
                          {0.0501f, false, "boxbox"}};
    for (const Case& c : cases)
    {
        zvpBoxShape plate(zvVector4f(2, 2, c.thinHalfExtent));
        // Either body may be the thin one, so both orders must give the same agent.
        for (bool plateFirst : {true, false})
        {
            zvTest::AgentPair p(plateFirst ? &plate : &cube, plateFirst ? &cube : &plate);
            p.place(zvVector4f(0, 0, 0), zvVector4f(0, 0, 2));
            zvpCollisionAgent* agent = p.create(c.withMgr ? &p.m_mgr : ZV_NULL);
            ASSERT_NE(nullptr, agent);
            // The order of the casts matters: an agent derived from zvpGskBaseAgent would match
            // that cast too, so it is tried last.
            const char* got = dynamic_cast<zvpBoxBoxAgent*>(agent)    ? "boxbox"
                              : dynamic_cast<zvpGskfAgent*>(agent)    ? "gskf"
                              : dynamic_cast<zvpGskBaseAgent*>(agent) ? "gskbase"
                                                                      : "other";
            EXPECT_STREQ(c.expected, got) << c.thinHalfExtent << " " << plateFirst;
            agent->cleanup(ZV_NULL);
        }
    }
}

TEST(zvpBoxBoxAgent, QueriesAndTheManifold)
{
    // The faces touch when the centers are 1 + 0.5 = 1.5 apart. Hence 1.55 leaves a gap of 0.05,
    // 1.65 one of 0.15, and 1.49 overlaps by 0.01.
    zvpBoxShape cube(zvVector4f(1, 1, 1)), small(zvVector4f(0.5f, 0.5f, 0.5f));
    zvTest::AgentPair p(&small, &cube);
    EXPECT_EQ(zvpGskBaseAgent::staticGetClosestPoints, p.funcs().m_getClosestPointsFunc);

    // Closer than the tolerance counts as penetrating.
    p.place(zvVector4f(0, 0, 1.55f), zvVector4f(0, 0, 0));
    EXPECT_EQ(1, p.queryPenetrations());
    p.place(zvVector4f(0, 0, 1.65f), zvVector4f(0, 0, 0));
    EXPECT_EQ(0, p.queryPenetrations());

    p.place(zvVector4f(0, 0, 1.49f), zvVector4f(0, 0, 0));
    zvpCollisionAgent* agent = p.create(&p.m_mgr);
    ASSERT_NE(nullptr, dynamic_cast<zvpBoxBoxAgent*>(agent));
    // The query yields a single closest point even for face contact; the four corners come only
    // from processCollision.
    std::vector<zvpCdPoint> q = p.closestPoints(agent);
    ASSERT_EQ(1u, q.size());
    EXPECT_NEAR(-0.01f, q[0].m_contact.getDistance(), 1e-5f);
    EXPECT_TRUE(q[0].m_contact.m_separatingNormal.allEqual<3>(zvVector4f(0, 0, 1), 1e-5f));

    // Resting face on face: four corners kept under the same ids.
    ASSERT_EQ(4, p.step(agent));
    EXPECT_EQ(4, p.step(agent));
    // Two steps but only four additions: the second step reused the points of the first.
    EXPECT_EQ(4, p.m_mgr.m_adds);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(-0.01f, p.m_output->m_contactPoints[i].m_contact.getDistance(), 1e-5f);

    // The gap is now 0.2, so the step has to remove all four points from the manager as well as
    // write none.
    p.place(zvVector4f(0, 0, 1.7f), zvVector4f(0, 0, 0));
    EXPECT_EQ(0, p.step(agent));
    EXPECT_TRUE(p.m_mgr.m_live.empty());
    EXPECT_EQ(0u, p.closestPoints(agent).size());

    // The same agent must be able to rebuild its manifold after losing it.
    p.place(zvVector4f(0, 0, 1.49f), zvVector4f(0, 0, 0));
    EXPECT_EQ(4, p.step(agent));
    agent->cleanup(ZV_NULL);
    EXPECT_TRUE(p.m_mgr.m_live.empty());

    // The boxes still overlap by 0.01, a pose that gave four points above, so the zero below is
    // due to the absent manager.
    zvpCollisionAgent* queryOnly = p.create(ZV_NULL);
    zvTest::MessageCapture cap;
    EXPECT_EQ(0, p.step(queryOnly));
    EXPECT_EQ(1, cap.countId(0x3B792884));
    queryOnly->cleanup(ZV_NULL);
}
