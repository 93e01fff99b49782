/*
 * Checks that a bounding-volume shape lets its child collide while the bounding volume overlaps
 * the other body, and hides the child otherwise. A step first tests the bounding volume; on
 * overlap the agent creates or keeps a child agent, and on separation it drops the child together
 * with its contact points. BvPair holds the shapes, both bodies and a running clock, and its step
 * method moves body B and then collides. The same rule is checked for agentless queries and casts,
 * and an agent made for the swapped body order must report mirrored contacts.
 */
#include <Rigidsim/Collide/Agent/MiscAgent/Bv/zvpBvAgent.h>

#include <Rigidsim/Collide/Agent/ConvexAgent/Gjk/zvpGskfAgent.h>
#include <Rigidsim/Collide/Agent/zvpAgentTestUtil.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Misc/Bv/zvpBvShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpClosestCdPointCollector.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

namespace
{
    /// Body A: a sphere of radius 0.5 wrapped in a bounding sphere of the given radius; body B: a sphere
    /// of radius 0.5 on the x axis.
    struct BvPair : zvTest::AgentDispatcher
    {
        explicit BvPair(zvReal boundingRadius)
            : m_bounding(boundingRadius), m_bv(&m_bounding, &m_child), m_a(&m_bv), m_b(&m_child)
        {
        }
        zvpBvAgent* plainAgent(zvpContactMgr* mgr)
        {
            return dynamic_cast<zvpBvAgent*>(m_dispatcher->getNewCollisionAgent(m_a, m_b, m_input, mgr));
        }
        // The bodies are passed in so that an agent for the swapped order can be stepped too; x
        // moves the pair's own B in either case.
        void step(zvpCollisionAgent* agent, const zvpCdBody& a, const zvpCdBody& b, zvReal x)
        {
            m_b.place(zvVector4f(x, 0, 0));
            m_input.m_stepInfo = zvStepInfo(m_time, m_time + 1.0f);
            m_time += 1.0f;
            // The output is reused between steps, so the previous step's points have to be cleared
            // first.
            m_output->reset();
            agent->processCollision(a, b, m_input, *m_output);
        }

        // Declared before the shapes and bodies that take its address, since members are built in
        // this order. It serves both as A's child and as B's shape.
        zvpSphereShape m_child{0.5f};
        zvpSphereShape m_bounding;
        zvpBvShape m_bv;
        zvTest::MovingBody m_a, m_b;
        zvReal m_time = 0.0f;
    };
} // namespace

TEST(zvpBvAgent, ChildAgentLivesWhileTheBoundingVolumeOverlaps)
{
    BvPair p(1.5f);
    zvpBvAgent* agent = p.plainAgent(&p.m_mgr);
    ASSERT_NE(nullptr, agent);
    ASSERT_NE(nullptr, agent->m_boundingVolumeAgent);
    // Creation makes the bounding-volume agent alone; the child waits for a step that finds an
    // overlap.
    EXPECT_EQ(nullptr, agent->m_childAgent);

    struct Step
    {
        zvReal x;
        bool child;
        int points;
        /// The id the pair's point got, or -1.
        int id;
    };
    // Overlap (child within the tolerance), separation, overlap again: a fresh child, a new id.
    const Step steps[] = {{1.05f, true, 1, 0}, {1.05f, true, 1, 0}, {3.0f, false, 0, -1}, {1.05f, true, 1, 1}};
    for (const Step& s : steps)
    {
        p.step(agent, p.m_a, p.m_b, s.x);
        EXPECT_EQ(s.child, agent->m_childAgent != nullptr) << "x " << s.x;
        ASSERT_EQ(s.points, p.m_output->getNumContactPoints()) << "x " << s.x;
        if (s.points)
        {
            // The repeated id 0 shows that the point was kept over two steps; id 1 shows that the
            // new child added its own.
            EXPECT_EQ(s.id, p.m_output->m_contactPoints[0].m_contactPointId);
        }
        EXPECT_EQ(size_t(s.points), p.m_mgr.m_live.size()) << "separation removes the child's points";
    }
    agent->cleanup(ZV_NULL);
    EXPECT_TRUE(p.m_mgr.m_live.empty());
}

TEST(zvpBvAgent, NoOverlapOfTheBoundingVolumeHidesTheChild)
{
    // The bounding sphere (0.4) is smaller than its child: B at 1.05 is within the child's tolerance
    // but clear of the bounding volume.
    BvPair p(0.4f);
    p.m_b.place(zvVector4f(1.05f, 0, 0));
    zvpBvAgent* agent = p.plainAgent(&p.m_mgr);
    const zvpCollisionDispatcher::AgentFuncs& f =
        p.m_dispatcher->getAgent2Funcs(zvcdShapeType::BV, zvcdShapeType::SPHERE, false);
    zvpLinearCastCollisionInput cast;
    cast.m_dispatcher = p.m_dispatcher;
    cast.m_maxExtraPenetration = 0.01f;
    // The child touches B after 0.05, half the path. The bounding sphere starts 1.05 - 0.9 = 0.15
    // away and is still 0.05 short at the end, so the child is not tried.
    cast.setPathAndTolerance(zvVector4f(0.1f, 0, 0), 0.0f); // A moves towards B, closing the child's gap

    zvpClosestCdPointCollector closest, staticClosest, hits, staticHits;
    agent->getClosestPoints(p.m_a, p.m_b, p.m_input, closest);
    f.m_getClosestPointsFunc(p.m_a, p.m_b, p.m_input, staticClosest);
    agent->linearCast(p.m_a, p.m_b, cast, hits, ZV_NULL);
    f.m_linearCastFunc(p.m_a, p.m_b, cast, staticHits, ZV_NULL);
    p.step(agent, p.m_a, p.m_b, 1.05f);
    EXPECT_FALSE(closest.hasHit());
    EXPECT_FALSE(staticClosest.hasHit());
    EXPECT_FALSE(hits.hasHit());
    EXPECT_FALSE(staticHits.hasHit());
    EXPECT_TRUE(p.m_output->isEmpty());
    EXPECT_EQ(nullptr, agent->m_childAgent);

    // The same cast and query straight on the child shape would have found it.
    zvTest::MovingBody child(&p.m_child);
    zvpClosestCdPointCollector direct, directHits;
    zvpGskBaseAgent::staticGetClosestPoints(child, p.m_b, p.m_input, direct);
    zvpIterativeLinearCastAgent::staticLinearCast(child, p.m_b, cast, directHits, ZV_NULL);
    EXPECT_TRUE(direct.hasHit());
    EXPECT_TRUE(directHits.hasHit());
    agent->cleanup(ZV_NULL);
}

TEST(zvpBvAgent, MirroredAgentReportsThePointsSeenFromTheOtherBody)
{
    BvPair p(1.5f);
    zvpBvAgent* plain = p.plainAgent(&p.m_mgr);
    zvpCollisionAgent* mirrored = p.m_dispatcher->getNewCollisionAgent(p.m_b, p.m_a, p.m_input, &p.m_mgr);
    ASSERT_NE(nullptr, mirrored);
    // A plain convex agent here would mean that the bounding volume had been bypassed in this
    // order.
    EXPECT_EQ(nullptr, dynamic_cast<zvpGskfAgent*>(mirrored));

    // The centres are (1.0, -0.2) apart, about 1.02, which leaves a gap near 0.02. The slanted
    // normal makes both x and y count in the comparison.
    p.m_a.place(zvVector4f(0.3f, 0.2f, 0));
    p.step(plain, p.m_a, p.m_b, 1.3f);
    ASSERT_EQ(1, p.m_output->getNumContactPoints());
    // Copied by value, because the next step resets the output and writes its own point there.
    const zvContactPoint seenByA = p.m_output->m_contactPoints[0].m_contact;
    // Turns the clock back so that the mirrored agent gets the same time interval as the plain
    // one.
    p.m_time -= 1.0f;
    p.step(mirrored, p.m_b, p.m_a, 1.3f);
    ASSERT_EQ(1, p.m_output->getNumContactPoints());
    const zvContactPoint& seenByB = p.m_output->m_contactPoints[0].m_contact;

    const zvReal d = seenByA.getDistance();
    EXPECT_LT(d, 0.1f);
    EXPECT_NEAR(d, seenByB.getDistance(), 1e-6f) << "the distance stays";
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(-seenByA.getSeparatingNormal().getComponent(i), seenByB.getSeparatingNormal().getComponent(i),
                    1e-6f);
        // The position lies on the second body's surface. Moving it by d along the normal reaches
        // the other surface, where the swapped order puts its point.
        EXPECT_NEAR(seenByA.getPosition().getComponent(i) + d * seenByA.getSeparatingNormal().getComponent(i),
                    seenByB.getPosition().getComponent(i), 1e-6f);
    }
    plain->cleanup(ZV_NULL);
    mirrored->cleanup(ZV_NULL);
}
