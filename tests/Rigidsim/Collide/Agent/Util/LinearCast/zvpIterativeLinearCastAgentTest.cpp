/*
 * Casts one body along a path against another and checks the fraction at which they meet, for the
 * member form of the linear cast and for the static one. SphereOnBox runs real casts whose results
 * can be worked out by geometry, and its cast method places the sphere, sets the path and then
 * picks the form. ScriptedAgent replaces the geometry with a queue of distances, which lets a test
 * decide what each successive closest-point query finds.
 */
#include <Rigidsim/Collide/Agent/Util/LinearCast/zvpIterativeLinearCastAgent.h>

#include <Rigidsim/Collide/Agent/zvpAgentTestUtil.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpClosestCdPointCollector.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

namespace
{
    /// A sphere of radius 0.5 (body A) cast against a box of half extent 1 at the origin, through
    /// the registered GSK agent (member form) and the dispatcher's static record.
    struct SphereOnBox : zvTest::AgentDispatcher
    {
        SphereOnBox() : m_a(&m_sphere), m_b(&m_box)
        {
            m_agent = m_dispatcher->getNewCollisionAgent(m_a, m_b, m_input, ZV_NULL);
            // The cast input is separate from the inherited step input and needs its own
            // dispatcher. It points to m_config, so a test that changes the iteration limit there
            // affects the next cast.
            m_cast.m_dispatcher = m_dispatcher;
            m_cast.m_maxExtraPenetration = 0.01f;
            m_cast.m_config = &m_config;
        }
        // Runs before the base destructor drops the dispatcher the agent came from.
        ~SphereOnBox() { m_agent->cleanup(ZV_NULL); }

        /// The reported fraction, or -1 without a hit.
        zvReal cast(bool member, const zvVector4f& from, const zvVector4f& path)
        {
            m_a.place(from);
            m_cast.setPathAndTolerance(path, 0.0f);
            zvpClosestCdPointCollector hits;
            if (member)
                m_agent->linearCast(m_a, m_b, m_cast, hits, ZV_NULL);
            else
                zvpIterativeLinearCastAgent::staticLinearCast(m_a, m_b, m_cast, hits, ZV_NULL);
            // For a cast hit the contact's distance holds the fraction of the path, not a length.
            // Fractions start at 0, so -1 cannot be mistaken for one.
            return hits.hasHit() ? hits.getHitContact().getDistance() : -1.0f;
        }

        // The shapes are declared before the bodies, which take their addresses in the
        // constructor.
        zvpSphereShape m_sphere{0.5f};
        zvpBoxShape m_box{zvVector4f(1, 1, 1)};
        zvTest::MovingBody m_a, m_b;
        zvpCollisionAgent* m_agent;
        zvpCollisionAgentConfig m_config;
        zvpLinearCastCollisionInput m_cast;
    };

    /// Answers its closest-point queries from a script of distances along +y (none when it runs out).
    class ScriptedAgent : public zvpIterativeLinearCastAgent
    {
    public:
        void getClosestPoints(const zvpCdBody& a, const zvpCdBody& b, const zvpCollisionInput&,
                              zvpCdPointCollector& collector) override
        {
            // An empty script leaves the collector untouched, which the caller sees as a query
            // without a hit.
            if (m_distances.empty())
                return;
            zvpCdPoint p;
            p.m_contact = zvContactPoint(zvVector4f(0, 0, 0), zvVector4f(0, 1, 0, m_distances.front()));
            p.m_unweldedNormal = p.m_contact.m_separatingNormal;
            p.m_cdBodyA = &a;
            p.m_cdBodyB = &b;
            // Each query uses up one entry, so the length of the queue limits how many queries
            // find something.
            m_distances.pop_front();
            collector.addCdPoint(p);
        }
        void getPenetrations(const zvpCdBody&, const zvpCdBody&, const zvpCollisionInput&,
                             zvpCdBodyPairCollector&) override
        {
        }
        void processCollision(const zvpCdBody&, const zvpCdBody&, const zvpProcessCollisionInput&,
                              zvpProcessCollisionOutput&) override
        {
        }
        void cleanup(zvpConstraintOwner*) override {}

        std::deque<zvReal> m_distances;
    };
} // namespace

TEST(zvpIterativeLinearCast, MemberAndStaticForms)
{
    SphereOnBox s;
    struct Case
    {
        const char* what;
        zvVector4f from, path;
        // The two forms differ only when the bodies start within the early-out distance: at y =
        // 1.505 the gap is 0.005, which the member form reports as it is while the static form
        // reports 0.
        zvReal member, stat;
    };
    // The sphere's bottom is 1.5 above the box at y = 3; the early-out distance is 0.01.
    const Case cases[] = {
        {"moving away", zvVector4f(0, 3, 0), zvVector4f(0, 4, 0), -1, -1},
        {"sliding within the extra penetration", zvVector4f(0, 1.505f, 0), zvVector4f(1, -0.008f, 0), -1, -1},
        {"touching at the start", zvVector4f(0, 1.505f, 0), zvVector4f(0, -1, 0), 0.005f, 0},
        {"onto the face", zvVector4f(0, 3, 0), zvVector4f(0, -4, 0), 0.375f, 0.375f},
        {"onto the face, slanted", zvVector4f(-0.5f, 3, 0), zvVector4f(1, -3, 0), 0.5f, 0.5f},
    };
    // The face results are the gap divided by the travel towards the face: 1.5 / 4 = 0.375 and 1.5
    // / 3 = 0.5. The sliding case approaches by only 0.008, less than the allowed 0.01, so it
    // gives no hit.
    for (const Case& c : cases)
    {
        EXPECT_NEAR(c.member, s.cast(true, c.from, c.path), 1e-4f) << c.what << " (member)";
        EXPECT_NEAR(c.stat, s.cast(false, c.from, c.path), 1e-4f) << c.what << " (static)";
    }
}

TEST(zvpIterativeLinearCast, AnalyticFractionOntoAnEdgeAndTheEstimateWithoutIterations)
{
    SphereOnBox s;
    // Diagonally onto the edge x = y = 1: from (2.5, 2.5) along (-2, -2) the centre comes within 0.5
    // of (1, 1) at the fraction (1.5 sqrt(2) - 0.5) / (2 sqrt(2)).
    const zvVector4f from(2.5f, 2.5f, 0), path(-2, -2, 0);
    // About 1.621 / 2.828 = 0.573.
    const zvReal exact = (1.5f * std::sqrt(2.0f) - 0.5f) / (2.0f * std::sqrt(2.0f));
    for (bool member : {true, false})
    {
        const zvReal f = s.cast(member, from, path);
        EXPECT_LE(f, exact + 1e-5f);
        // The cast may stop up to 0.01 short of the surface, which on a path of length 2.828 is
        // about 0.0035 as a fraction.
        EXPECT_GE(f, exact - 0.01f / (2.0f * std::sqrt(2.0f))) << "within the early-out distance of the hit";
    }

    // A sphere beside the edge: the first normal is not along the path, so the estimate falls short.
    const zvVector4f beside(1.5f, 3, 0), down(0, -4, 0);
    s.m_config.m_iterativeLinearCastMaxIterations = 0;
    zvpClosestCdPointCollector first;
    s.m_a.place(beside);
    zvpCollisionInput query = s.m_input;
    // The gap here is about 1.56, far beyond the fixture's tolerance of 0.1, so the query is
    // widened to the length of the path.
    query.m_tolerance = 4.0f;
    s.m_agent->getClosestPoints(s.m_a, s.m_b, query, first);
    ASSERT_TRUE(first.hasHit());
    const zvReal d0 = first.getHitContact().getDistance();
    // Distance over approach along the normal. The normal points up and the path down, hence the
    // minus sign: roughly 1.56 / 3.88 = 0.402.
    const zvReal estimate = d0 / -first.getUnweldedNormal().dot<3>(down).getReal();
    EXPECT_NEAR(estimate, s.cast(true, beside, down), 1e-5f);
    EXPECT_NEAR(estimate, s.cast(false, beside, down), 1e-5f);
    // With iterations the cast moves on from 0.402 towards the real contact, which the sphere
    // reaches at centre height 1, a fraction of 0.5.
    s.m_config.m_iterativeLinearCastMaxIterations = 20;
    EXPECT_GT(s.cast(true, beside, down), estimate + 0.01f);
}

TEST(zvpIterativeLinearCast, MemberFormEndsWhenTheSecondQueryFindsNothing)
{
    ScriptedAgent agent;
    // One entry of 0.5, well above the early-out distance of 0.01, so the cast has to query again
    // and finds the script empty.
    agent.m_distances = {0.5f};
    zvpCdBody a, b;
    zvTransformf t;
    t.setIdentity();
    a.setTransform(&t);
    zvpLinearCastCollisionInput in;
    in.setPathAndTolerance(zvVector4f(0, -1, 0), 0.0f);
    in.m_maxExtraPenetration = 0.01f;
    zvpClosestCdPointCollector hits;
    zvTest::MessageCapture cap;
    agent.linearCast(a, b, in, hits, ZV_NULL);
    EXPECT_EQ(1, cap.count("The collision agent reports no hit when queried a second time (the second time is "
                           "closer than the first time"));
    EXPECT_FALSE(hits.hasHit()) << "no hit is made up from the emptied collector";

    // The start collector receives a first hit within the tolerance unchanged.
    agent.m_distances = {0.005f};
    // Now 0.005 lies within both the tolerance of 0.1 and the early-out distance, so the single
    // scripted entry is enough for a start point and a hit.
    in.setPathAndTolerance(zvVector4f(0, -1, 0), 0.1f);
    zvpClosestCdPointCollector start;
    hits.reset();
    agent.linearCast(a, b, in, hits, &start);
    ASSERT_TRUE(start.hasHit());
    EXPECT_EQ(0.005f, start.getHitContact().getDistance());
    ASSERT_TRUE(hits.hasHit());
    EXPECT_NEAR(0.005f, hits.getHitContact().getDistance(), 1e-6f);
}
