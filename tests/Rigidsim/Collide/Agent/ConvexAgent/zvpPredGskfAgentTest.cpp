#include <Rigidsim/Collide/Agent/ConvexAgent/PredGskf/zvpPredGskfAgent.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/zvpConvexAgentTestUtil.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Internal/Collide/Gjk/Agent/zvpCollisionQualityInfo.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

namespace
{
    /// A capsule lying on a cube (no dedicated agent: the predictive GSKf agent serves it).
    struct CapsuleOnCube : zvTest::AgentPair
    {
        CapsuleOnCube() : AgentPair(&m_capsule, &m_cube) { rest(1.24f); }

        void rest(zvReal z) { place(zvVector4f(0, 0, z), zvVector4f(0, 0, 0)); }
        zvpPredGskfAgent* createAgent() { return dynamic_cast<zvpPredGskfAgent*>(create(&m_mgr)); }
        /// Step [t0, t0 + 1] in which the capsule moves from z0 to z1.
        int stepFrom(zvpCollisionAgent* agent, zvReal t0, zvReal z0, zvReal z1)
        {
            m_a.sweep(zvVector4f(0, 0, z0), zvVector4f(0, 0, z1), t0);
            m_input.m_stepInfo = zvStepInfo(t0, t0 + 1.0f);
            return step(agent);
        }

        zvpBoxShape m_cube{zvVector4f(1, 1, 1)};
        zvpCapsuleShape m_capsule{zvVector4f(-0.5f, 0, 0), zvVector4f(0.5f, 0, 0), 0.25f};
    };
} // namespace

TEST(zvpPredGskfAgent, FirstStepResynchronisesAndFarPairsWriteNothing)
{
    CapsuleOnCube p;
    EXPECT_EQ(1, p.funcs().m_isPredictive);
    zvpPredGskfAgent* agent = p.createAgent();
    ASSERT_NE(nullptr, agent);
    EXPECT_EQ(-1.0f, agent->m_timeOfSeparatingNormal);

    // Without continuous quality the first step runs the full step.
    EXPECT_GT(p.stepFrom(agent, 0, 1.24f, 1.24f), 0);
    EXPECT_EQ(1.0f, agent->m_timeOfSeparatingNormal);
    EXPECT_GT(agent->m_manifold.m_numContactPoints, 0);
    const zvReal d = agent->m_separatingNormal.getComponent<3>();
    EXPECT_NEAR(-0.01f, d, 1e-4f);

    // Lifted 3 along the normal within the step: predicted apart, the kept manifold is emptied and
    // the plane carries the prediction.
    EXPECT_EQ(0, p.stepFrom(agent, 1, 1.24f, 4.24f));
    EXPECT_EQ(0, agent->m_manifold.m_numContactPoints);
    EXPECT_TRUE(p.m_mgr.m_live.empty());
    EXPECT_NEAR(d + 3.0f, agent->m_separatingNormal.getComponent<3>(), 1e-4f);

    // At rest far away: nothing, every step.
    for (zvReal t = 2; t < 5; ++t)
        EXPECT_EQ(0, p.stepFrom(agent, t, 4.24f, 4.24f));
    EXPECT_NEAR(d + 3.0f, agent->m_separatingNormal.getComponent<3>(), 1e-4f);
    agent->cleanup(ZV_NULL);

    // Without a contact manager: the query-only base agent.
    zvpCollisionAgent* queryOnly = p.create(ZV_NULL);
    ASSERT_NE(nullptr, dynamic_cast<zvpGskBaseAgent*>(queryOnly));
    EXPECT_EQ(nullptr, dynamic_cast<zvpGskfAgent*>(queryOnly));
    queryOnly->cleanup(ZV_NULL);
}

TEST(zvpPredGskfAgent, PredictionBoundaries)
{
    CapsuleOnCube p;
    // Apart the two distances so that each path shows.
    zvpCollisionQualityInfo q = *p.m_input.m_collisionQualityInfo;
    q.m_keepDistance = 0.2f;
    q.m_rejectManyDistance = 0.1f;
    p.m_input.m_collisionQualityInfo = &q;
    zvpPredGskfAgent* agent = p.createAgent();
    ASSERT_NE(nullptr, agent);
    ASSERT_GT(p.stepFrom(agent, 0, 1.24f, 1.24f), 0);
    const zvReal touching = agent->m_separatingNormal.getComponent<3>();

    struct Case
    {
        const char* name;
        zvReal plantedDistance;
        bool keptPoints;
        /// The plane's distance after the step: the prediction itself, or the search's (touching).
        bool planeIsPrediction;
    };
    const Case cases[] = {
        {"at the keep distance: not separated", q.m_keepDistance, true, true},
        {"just above it: separated", q.m_keepDistance + 1e-3f, false, true},
        {"at the reject distance: full step", q.m_rejectManyDistance, true, false},
        {"just above it: manifold kept", q.m_rejectManyDistance + 1e-3f, true, true},
    };
    zvReal t = 1;
    for (const Case& c : cases)
    {
        // Plant the plane the previous step would have left, then step at rest.
        agent->m_separatingNormal.setComponent<3>(c.plantedDistance);
        p.stepFrom(agent, t, 1.24f, 1.24f);
        EXPECT_EQ(c.keptPoints, !p.m_mgr.m_live.empty()) << c.name;
        const zvReal after = agent->m_separatingNormal.getComponent<3>();
        if (c.planeIsPrediction)
            EXPECT_EQ(c.plantedDistance, after) << c.name;
        else
            EXPECT_NEAR(touching, after, 1e-4f) << c.name;
        // Back to touching (a full step) for the next case.
        agent->m_separatingNormal.setComponent<3>(q.m_rejectManyDistance);
        p.stepFrom(agent, t + 1, 1.24f, 1.24f);
        t += 2;
    }

    // A fraction above 1.01 is reported and the prediction still used.
    p.m_a.sweep(zvVector4f(0, 0, 1.24f), zvVector4f(0, 0, 1.24f), t);
    p.m_a.m_motion.m_sweptTransform.m_centerOfMass1.setComponent<3>(2.0f);
    p.m_input.m_stepInfo = zvStepInfo(t, t + 1.0f);
    zvTest::MessageCapture cap;
    agent->m_separatingNormal.setComponent<3>(q.m_keepDistance + 1.0f);
    p.step(agent);
    EXPECT_TRUE(cap.hasId(0xAD56DAAA));
    EXPECT_TRUE(p.m_mgr.m_live.empty());
    agent->cleanup(ZV_NULL);
}
