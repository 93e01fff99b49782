/*
 * Checks that a multi-sphere body against a box gives the same results as separate spheres would,
 * with one child agent per sphere. RowPair supplies the posed bodies and creates the agent; the
 * tests then step it or query it and compare counts, shape keys and contacts. The shape is a
 * single static object shared by the tests, so a test that changes its sphere count has to put it
 * back before it ends. Agents are given back with cleanup, after which the recording manager must
 * hold no live points.
 */
#include <Rigidsim/Collide/Agent/Deprecated/MultiSphere/zvpMultiSphereAgent.h>

#include <Rigidsim/Collide/Agent/ConvexAgent/zvpConvexAgentTestUtil.h>
#include <Rigidsim/Collide/Agent/zvpWrapperAgentTestUtil.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Misc/MultiSphere/zvpMultiSphereShape.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

namespace
{
    /// Six spheres of radius 0.2 in a row along x (centres 0, 0.5, ... 2.5) against a box below them.
    struct RowPair : zvTest::AgentPair
    {
        RowPair() : zvTest::AgentPair(&row(), &m_box)
        {
            zvQuaternionf q;
            q.setAxisAngle(zvVector4f(0, 0, 1), 0.3f);
            // The sphere bottoms lie at 0.75 - 0.2 = 0.55, a gap of 0.05 above the box top at 0.5.
            // The turn of 0.3 about z moves the last centre to about (2.49, 0.74), still over the
            // top face, so each sphere meets that face.
            m_a.m_motion.initMotionState(zvVector4f(0.1f, 0, 0.75f), q);
            m_b.place(zvVector4f(1.0f, 0, 0));
        }
        static zvpMultiSphereShape& row()
        {
            // Built on the first call and kept for the whole run, so changes to its fields carry
            // over into later tests.
            static zvpMultiSphereShape* shape = []
            {
                zvVector4f s[6];
                for (int i = 0; i < 6; ++i)
                    s[i].set(0.5f * zvReal(i), 0, 0, 0.2f);
                zvTest::MessageCapture deprecated;
                zvpMultiSphereShape* made = new zvpMultiSphereShape(s, 6);
                made->setNotOwned();
                return made;
            }();
            return *shape;
        }
        zvpMultiSphereAgent* agent(zvpContactMgr* mgr) { return dynamic_cast<zvpMultiSphereAgent*>(create(mgr)); }
        zvpBoxShape m_box{zvVector4f(3.0f, 1.0f, 0.5f)};
    };
} // namespace

TEST(zvpMultiSphereAgent, OneChildPerSphereKeyedBySphere)
{
    RowPair p;
    zvpMultiSphereAgent* agent = p.agent(&p.m_mgr);
    ASSERT_NE(nullptr, agent);
    ASSERT_EQ(6, agent->m_agents.getSize());
    EXPECT_EQ(8, agent->m_agents.getCapacity()) << "left the room for four inside the agent";
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(zvpShapeKey(k), agent->m_agents[k].m_key);

    zvTest::LevelCollector points;
    agent->getClosestPoints(p.m_a, p.m_b, p.m_input, points);
    ASSERT_EQ(6u, points.m_points.size());
    // The key names the sphere within A, while the parent is the collidable of the whole body.
    EXPECT_EQ(3u, points.m_points[3].m_keyA);
    EXPECT_EQ(&p.m_a.m_collidable, points.m_points[3].m_parentA);

    EXPECT_EQ(6, p.step(agent));
    // A changed count adds or removes no child.
    zvpMultiSphereShape& shape = RowPair::row();
    // The six children were made at creation, so a step still runs six of them although the shape
    // now claims two.
    shape.m_numSpheres = 2;
    EXPECT_EQ(6, p.step(agent));
    EXPECT_EQ(6, agent->m_agents.getSize());
    shape.m_numSpheres = 6;
    agent->cleanup(ZV_NULL);
    EXPECT_TRUE(p.m_mgr.m_live.empty());
}

TEST(zvpMultiSphereAgent, SameAsSeparateSphereAgents)
{
    RowPair p;
    // Far above the gap of 0.05, so no sphere is missed for lack of tolerance.
    p.m_input.m_tolerance = 1.0f;
    zvpCollisionAgent* agent = p.create(ZV_NULL);
    zvTest::LevelCollector viaAgent;
    agent->getClosestPoints(p.m_a, p.m_b, p.m_input, viaAgent);
    const zvpMultiSphereShape& shape = RowPair::row();
    ASSERT_EQ(size_t(shape.getNumSpheres()), viaAgent.m_points.size());
    for (int k = 0; k < shape.getNumSpheres(); ++k)
    {
        // The fourth component of a stored sphere is its radius, here 0.2.
        zvpSphereShape sphere(shape.getSpheres()[k].getComponent<3>());
        zvVector4f centre;
        centre.setTransformedPos(p.m_a.m_motion.m_transform, shape.getSpheres()[k]);
        zvTest::AgentPair single(&sphere, &p.m_box);
        // Placing by position is enough here: B is not rotated, and turning a sphere about its
        // centre changes nothing.
        single.place(centre, p.m_b.m_motion.m_transform.getTranslation());
        const std::vector<zvpCdPoint> expected = single.query();
        ASSERT_EQ(1u, expected.size());
        EXPECT_TRUE(zvTest::samePoint(expected[0].m_contact, viaAgent.m_points[k].m_contact)) << "sphere " << k;
    }
    agent->cleanup(ZV_NULL);
}

TEST(zvpMultiSphereAgent, CastOrderEarlyOutAndFaults)
{
    RowPair p;
    zvpCollisionAgent* agent = p.create(ZV_NULL);
    zvpLinearCastCollisionInput cast;
    static_cast<zvpCollisionInput&>(cast) = p.m_input;
    // Moving down by 1 closes the gap of 0.05 early in the path, so all six spheres hit.
    cast.setPathAndTolerance(zvVector4f(0, 0, -1.0f), 0.0f);
    zvpCollisionAgentConfig config;
    cast.m_config = &config;

    // The agent casts from the last sphere, the agentless query from the first.
    zvTest::LevelCollector byAgent, agentless;
    agent->linearCast(p.m_a, p.m_b, cast, byAgent, ZV_NULL);
    p.funcs().m_linearCastFunc(p.m_a, p.m_b, cast, agentless, ZV_NULL);
    ASSERT_EQ(6u, byAgent.m_points.size());
    ASSERT_EQ(6u, agentless.m_points.size());
    for (int k = 0; k < 6; ++k)
    {
        EXPECT_EQ(zvpShapeKey(5 - k), byAgent.m_points[k].m_keyA);
        EXPECT_EQ(zvpShapeKey(k), agentless.m_points[k].m_keyA);
    }

    // Penetrations stop at the first sphere that reports.
    p.m_a.m_motion.m_transform.getTranslation().set(0.1f, 0, 0.6f);
    struct FirstPair : zvTest::PairCounter
    {
        void addCdBodyPair(const zvpCdBody& a, const zvpCdBody& b) override
        {
            zvTest::PairCounter::addCdBodyPair(a, b);
            m_earlyOut = 1;
        }
    } first;
    agent->getPenetrations(p.m_a, p.m_b, p.m_input, first);
    EXPECT_EQ(1, first.m_count);
    zvTest::PairCounter all;
    agent->getPenetrations(p.m_a, p.m_b, p.m_input, all);
    EXPECT_EQ(6, all.m_count);

    {
        // This agent was created without a contact manager, so a step reports the fault and yields
        // no points.
        zvTest::MessageCapture capture;
        EXPECT_EQ(0, p.step(agent));
        EXPECT_TRUE(capture.hasId(0x2CADB41E));
    }
    agent->cleanup(ZV_NULL);

    // A stored count above 8 is clamped with a report.
    zvpMultiSphereShape& shape = RowPair::row();
    shape.m_numSpheres = 12;
    {
        zvTest::MessageCapture capture;
        zvpMultiSphereAgent* clamped = p.agent(&p.m_mgr);
        ASSERT_NE(nullptr, clamped);
        EXPECT_EQ(8, clamped->m_agents.getSize());
        EXPECT_TRUE(capture.hasId(0x2CADB41F));
        clamped->cleanup(ZV_NULL);
    }
    // The shape outlives this test, so the count goes back to the six spheres it was built with.
    shape.m_numSpheres = 6;
}
