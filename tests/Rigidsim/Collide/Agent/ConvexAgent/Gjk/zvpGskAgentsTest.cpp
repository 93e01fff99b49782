/*
 * Tests the GSK agents on a pair of spheres and on a box with a sphere: which agent the dispatcher
 * hands out, when a step may skip the closest-point search, and what the queries report. The agent
 * carries a separating plane from step to step, with the distance in the normal's fourth component
 * and a time stamp beside it, and the tests read both directly. SpherePair supplies the
 * dispatcher, bodies and contact manager, and its step() drives one time step. An agent must be
 * created before it is stepped, and each test ends its agents with cleanup while the fixture is
 * still alive.
 */
#include <Rigidsim/Collide/Agent/ConvexAgent/Gjk/zvpGskfAgent.h>

#include <Rigidsim/Collide/Query/Collector/BodyPairCollector/zvpFlagCdBodyPairCollector.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpClosestCdPointCollector.h>
#include <Support/zvTestSupport.h>
#include <Rigidsim/Collide/Agent/zvpAgentTestUtil.h>

#include <gtest/gtest.h>

namespace
{
    /// Two unit-diameter spheres; B starts 3 along x.
    struct SpherePair : zvTest::AgentDispatcher
    {
        // The base class is constructed before this body runs, so the registration here comes last
        // and decides the agent for the pair.
        SpherePair() : m_a(&m_sphere), m_b(&m_sphere, zvVector4f(3, 0, 0))
        {
            // The GSK agents take the sphere pair back from the closed-form agent.
            zvpGskfAgent::registerAgent(m_dispatcher);
        }

        // Returns null if the dispatcher chose another kind of agent, so callers assert on the
        // result before using it.
        zvpGskfAgent* createAgent()
        {
            zvpCollisionAgent* agent = m_dispatcher->getNewCollisionAgent(m_a, m_b, m_input, &m_mgr);
            return dynamic_cast<zvpGskfAgent*>(agent);
        }
        /// One step [t0, t0 + 1] in which B moves from x0 to x1.
        void step(zvpGskfAgent* agent, zvReal t0, zvReal x0, zvReal x1)
        {
            // A never moves, so the relative motion the agent sees is B's alone.
            m_b.sweep(zvVector4f(x0, 0, 0), zvVector4f(x1, 0, 0), t0);
            // The fourth component is the rotation angle: 0.1 at an object radius of 1 adds 0.1 of
            // possible surface motion to the linear part.
            m_b.m_motion.m_deltaAngle.set(0, 0, 0, 0.1f);
            m_b.m_motion.m_objectRadius = 1.0f;
            m_input.m_stepInfo = zvStepInfo(t0, t0 + 1.0f);
            // Without the reset, points written by the previous step would be counted again.
            m_output->reset();
            agent->processCollision(m_a, m_b, m_input, *m_output);
        }

        // Declared before the bodies because their initializers take its address; members are
        // constructed in declaration order.
        zvpSphereShape m_sphere{0.5f};
        zvTest::MovingBody m_a, m_b;
    };
} // namespace

TEST(zvpGskAgents, RegisteredForConvexPairsAndChosenByContactManager)
{
    SpherePair p;
    zvpGskfAgent* agent = p.createAgent();
    ASSERT_NE(nullptr, agent);
    // The -1 values stand for having no plane yet, so nothing can be skipped on the first step.
    EXPECT_EQ(-1.0f, agent->m_timeOfSeparatingNormal);
    EXPECT_EQ(-1.0f, agent->m_separatingNormal.getComponent<3>());
    agent->cleanup(ZV_NULL);

    // Without a contact manager the pair gets the query-only base agent, which refuses to step.
    zvpCollisionAgent* base = p.m_dispatcher->getNewCollisionAgent(p.m_a, p.m_b, p.m_input, ZV_NULL);
    ASSERT_NE(nullptr, base);
    EXPECT_EQ(nullptr, dynamic_cast<zvpGskfAgent*>(base));
    // The capture has to exist before the call whose message it counts.
    zvTest::MessageCapture cap;
    base->processCollision(p.m_a, p.m_b, p.m_input, *p.m_output);
    EXPECT_EQ(1, cap.count("No contact manager defined: You probably called processCollision on an Agent which is "
                           "created without a valid zvpContactMgr (e.g. like zvpShapePhantom)"));
    EXPECT_TRUE(p.m_output->isEmpty());
    base->cleanup(ZV_NULL);
}

TEST(zvpGskAgents, SeparatingPlaneSkipsStepsUntilTheMotionCouldCloseTheGap)
{
    SpherePair p;
    zvpGskfAgent* agent = p.createAgent();
    ASSERT_NE(nullptr, agent);
    // A search gives the true gap at the end of the step, x1 - 1: the second step expects 2.5 - 1
    // = 1.5, where subtracting motion from 2.0 would give 1.4. After the warp the stored value is
    // a lower bound: 1.5 - 0.6 = 0.9 while the real gap is 1.0, then 0.9 - 0.6 = 0.3. Another 0.6
    // would go below zero, so the last step searches again, finds 1.0 - 1 = 0 and stamps its end
    // time, 8.
    struct Step
    {
        zvReal t0, x0, x1;
        /// Stored distance and time after the step.
        zvReal distance, time;
    };
    // Contiguous steps search every time; after the warp each step subtracts its own motion
    // (0.5 along the normal plus 0.1 of rotation) until the gap is within the tolerance.
    const Step steps[] = {
        {0, 3.0f, 3.0f, 2.0f, 1},   {1, 3.0f, 2.5f, 1.5f, 2}, {5, 2.5f, 2.0f, 0.9f, 100},
        {6, 2.0f, 1.5f, 0.3f, 100}, {7, 1.5f, 1.0f, 0.0f, 8},
    };
    for (const Step& s : steps)
    {
        // The plane is stamped 2 at this point, so warping from 2 matches and restamps it 100.
        // Skipped steps leave that stamp alone, which is how the table tells them from searches.
        if (s.t0 == 5)
            agent->warpTime(2.0f, 100.0f, p.m_input);
        p.step(agent, s.t0, s.x0, s.x1);
        EXPECT_NEAR(s.distance, agent->m_separatingNormal.getComponent<3>(), 1e-5f) << "step at " << s.t0;
        EXPECT_EQ(s.time, agent->m_timeOfSeparatingNormal) << "step at " << s.t0;
        // Only the last step brings the spheres within the tolerance, so only it writes a point.
        EXPECT_EQ(s.t0 == 7 ? 1 : 0, p.m_output->getNumContactPoints()) << "step at " << s.t0;
    }
    EXPECT_EQ(1u, p.m_mgr.m_live.size());

    // Invalidating drops the plane and its time but not the agent, which must be able to search
    // afresh on the next step.
    agent->invalidateTim(p.m_input);
    EXPECT_TRUE(agent->m_separatingNormal.allExactlyEqual<4>(zvVector4f(0, 0, 0, 0)));
    EXPECT_EQ(-1.0f, agent->m_timeOfSeparatingNormal);
    p.step(agent, 20, 1.0f, 1.0f); // distance 0 is within the tolerance: the search runs
    EXPECT_EQ(21.0f, agent->m_timeOfSeparatingNormal);

    // The last step stamped the plane 21, so a warp from 3 discards it instead of moving it to 4.
    agent->warpTime(3.0f, 4.0f, p.m_input); // not the plane's time
    EXPECT_EQ(-1.0f, agent->m_timeOfSeparatingNormal);
    EXPECT_TRUE(agent->m_separatingNormal.allExactlyEqual<4>(zvVector4f(0, 0, 0, 0)));

    agent->cleanup(ZV_NULL);
    EXPECT_TRUE(p.m_mgr.m_live.empty()) << "cleanup removes the manifold's points";
}

TEST(zvpGskAgents, QueriesMemberAndStatic)
{
    SpherePair p;
    zvpBoxShape box(zvVector4f(1, 1, 1), 0.0f);
    zvTest::MovingBody a(&box), b(&p.m_sphere);
    // One agent serves all heights although it is created before B is placed, because each query
    // is passed the bodies again.
    zvpCollisionAgent* agent = p.m_dispatcher->getNewCollisionAgent(a, b, p.m_input, ZV_NULL);
    const zvpCollisionDispatcher::AgentFuncs& f =
        p.m_dispatcher->getAgent2Funcs(zvcdShapeType::BOX, zvcdShapeType::SPHERE, false);
    // The gap is y - 0.5 - 1. At 1.3 it is -0.2, so both queries report; at 1.55 it is 0.05, which
    // is within the tolerance but not penetrating; at 1.7 it is 0.2, beyond the tolerance, so
    // neither does.
    struct Case
    {
        zvReal y;
        bool penetrating, closest;
        zvReal distance;
    };
    // Sphere (radius 0.5) above the box top (y = 1); tolerance 0.1.
    const Case cases[] = {{1.3f, true, true, -0.2f}, {1.55f, false, true, 0.05f}, {1.7f, false, false, 0}};
    for (const Case& c : cases)
    {
        b.place(zvVector4f(0.2f, c.y, 0));
        for (int form = 0; form < 2; ++form)
        {
            // Fresh collectors for each form keep a hit from the member call from hiding a miss in
            // the static one.
            zvpFlagCdBodyPairCollector flag;
            zvpClosestCdPointCollector closest;
            if (form == 0)
            {
                agent->getPenetrations(a, b, p.m_input, flag);
                agent->getClosestPoints(a, b, p.m_input, closest);
            }
            else
            {
                f.m_getPenetrationsFunc(a, b, p.m_input, flag);
                f.m_getClosestPointsFunc(a, b, p.m_input, closest);
            }
            SCOPED_TRACE(testing::Message() << "y " << c.y << (form ? " static" : " member"));
            EXPECT_EQ(c.penetrating, flag.m_earlyOut != 0);
            ASSERT_EQ(c.closest, closest.hasHit());
            // Without a hit there is no contact to read.
            if (!c.closest)
                continue;
            const zvContactPoint& hit = closest.getHitContact();
            EXPECT_NEAR(c.distance, hit.getDistance(), 1e-5f);
            EXPECT_NEAR(-1.0f, hit.getSeparatingNormal().getComponent<1>(), 1e-5f) << "normal points from B to A";
            EXPECT_NEAR(c.y - 0.5f, hit.getPosition().getComponent<1>(), 1e-5f) << "the point lies on B's surface";
            EXPECT_NEAR(0.2f, hit.getPosition().getComponent<0>(), 1e-5f);
        }
    }
    agent->cleanup(ZV_NULL);
}
