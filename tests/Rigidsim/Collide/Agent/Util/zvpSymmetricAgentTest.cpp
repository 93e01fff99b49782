/*
 * Wraps an agent that handles a pair in one order and checks that the wrapper's answers fit the
 * caller, who passes the bodies the other way round. ScriptedAgent returns a fixed contact and
 * records what reached it, so a test sees both directions: inputs such as the cast path on the way
 * in, and contacts, body pointers and caches on the way out. The last test calls the cache flip
 * directly, without an agent.
 */
#include <Rigidsim/Collide/Agent/Util/zvpSymmetricAgent.h>

#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Agent/zvpCollisionAgent.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
    /// Reports what it was given and one prepared result per query.
    class ScriptedAgent : public zvpCollisionAgent
    {
    public:
        void getPenetrations(const zvpCdBody& a, const zvpCdBody& b, const zvpCollisionInput&,
                             zvpCdBodyPairCollector& c) override
        {
            c.addCdBodyPair(a, b);
        }
        void getClosestPoints(const zvpCdBody& a, const zvpCdBody& b, const zvpCollisionInput&,
                              zvpCdPointCollector& c) override
        {
            zvpCdPoint p;
            p.m_contact = m_contact;
            p.m_unweldedNormal = m_contact.m_separatingNormal;
            p.m_cdBodyA = &a;
            p.m_cdBodyB = &b;
            c.addCdPoint(p);
            // Read after the point was added, so it shows whether an early-out lowered by the
            // caller's collector travels back to the wrapped agent.
            m_earlyOutSeen = c.m_earlyOutDistance;
        }
        void linearCast(const zvpCdBody& a, const zvpCdBody& b, const zvpLinearCastCollisionInput& input,
                        zvpCdPointCollector& c, zvpCdPointCollector* start) override
        {
            m_pathSeen = input.m_path;
            m_startSeen = start;
            zvpCdPoint p;
            p.m_contact = m_contact;
            p.m_cdBodyA = &a;
            p.m_cdBodyB = &b;
            c.addCdPoint(p);
        }
        void processCollision(const zvpCdBody&, const zvpCdBody&, const zvpProcessCollisionInput&,
                              zvpProcessCollisionOutput& out) override
        {
            // Writes into the first free slot and then reserves it, so points already in the
            // output keep their places.
            for (int i = 0; i < m_numPoints; ++i)
            {
                out.m_firstFreeContactPoint->m_contact = m_contact;
                out.reserveContactPoint(1);
            }
            if (m_toi)
            {
                out.m_toi.m_time = 0.5f;
                out.m_toi.m_contactPoint = m_contact;
                // Unequal dimensions, so that an exchange of the two sides can be seen in the
                // result.
                out.m_toi.m_gskCache.m_dimA = 1;
                out.m_toi.m_gskCache.m_dimB = 3;
            }
        }
        void cleanup(zvpConstraintOwner*) override {}

        zvContactPoint m_contact = zvContactPoint(zvVector4f(1, 2, 3), zvVector4f(0, 0, 1, 0.5f));
        int m_numPoints = 0;
        bool m_toi = false;
        zvVector4f m_pathSeen;
        zvpCdPointCollector* m_startSeen = ZV_NULL;
        zvReal m_earlyOutSeen = 0;
    };

    struct PointList : zvpCdPointCollector
    {
        void addCdPoint(const zvpCdPoint& p) override
        {
            points.push_back(p);
            // Lowers the early-out to the latest distance, as a collector looking for the closest
            // point would.
            m_earlyOutDistance = p.m_contact.getDistance();
        }
        std::vector<zvpCdPoint> points;
    };

    /// Positions compare x, y, z only.
    void expectNear(const zvVector4f& expected, const zvVector4f& actual, int lanes = 4)
    {
        for (int i = 0; i < lanes; ++i)
            EXPECT_NEAR(expected.getComponent(i), actual.getComponent(i), 1e-6f) << "lane " << i;
    }

    // Only their addresses matter: the scripted agent passes the bodies on without reading them.
    zvpCdBody bodyA, bodyB;
} // namespace

TEST(zvpSymmetricAgent, QueriesComeBackForTheCallersOrder)
{
    zvpSymmetricAgent<ScriptedAgent> agent;

    PointList closest;
    agent.getClosestPoints(bodyA, bodyB, zvpCollisionInput(), closest);
    ASSERT_EQ(1u, closest.points.size());
    const zvpCdPoint& p = closest.points[0];
    // The contact moves to the other body's surface, along the normal by the distance: (1, 2, 3) +
    // 0.5 * (0, 0, 1) = (1, 2, 3.5). The normal is negated and the distance kept.
    expectNear(zvVector4f(1, 2, 3.5f), p.m_contact.m_position, 3);
    expectNear(zvVector4f(0, 0, -1, 0.5f), p.m_contact.m_separatingNormal);
    expectNear(p.m_contact.m_separatingNormal, p.m_unweldedNormal);
    EXPECT_EQ(&bodyA, p.m_cdBodyA);
    EXPECT_EQ(&bodyB, p.m_cdBodyB);
    EXPECT_EQ(0.5f, closest.m_earlyOutDistance);
    EXPECT_EQ(0.5f, agent.m_earlyOutSeen) << "the lowered early-out reaches the wrapped agent";

    // A hit at 0.25 of the path (4, 0, 0), found for (b, a).
    agent.m_contact = zvContactPoint(zvVector4f(0, 1, 0), zvVector4f(1, 0, 0, 0.25f));
    zvpLinearCastCollisionInput cast;
    cast.setPathAndTolerance(zvVector4f(4, 0, 0), 0.0f);
    PointList hits;
    agent.linearCast(bodyA, bodyB, cast, hits, ZV_NULL);
    EXPECT_EQ(ZV_NULL, agent.m_startSeen);
    // With the bodies exchanged it is the other one that moves, so the same relative motion needs
    // the opposite path.
    expectNear(zvVector4f(-4, 0, 0, 0), agent.m_pathSeen);
    ASSERT_EQ(1u, hits.points.size());
    // Here the distance is a fraction, so the position shifts along the caller's path instead of
    // the normal: (0, 1, 0) + 0.25 * (4, 0, 0) = (1, 1, 0).
    expectNear(zvVector4f(1, 1, 0), hits.points[0].m_contact.m_position, 3);
    expectNear(zvVector4f(-1, 0, 0, 0.25f), hits.points[0].m_contact.m_separatingNormal);
    PointList starts;
    agent.linearCast(bodyA, bodyB, cast, hits, &starts);
    // Any collector will do here, so the wrapper is free to pass one of its own that flips points
    // before they reach starts.
    EXPECT_NE(ZV_NULL, agent.m_startSeen);

    struct Pairs : zvpCdBodyPairCollector
    {
        void addCdBodyPair(const zvpCdBody& a, const zvpCdBody& b) override
        {
            first = &a, second = &b;
            m_earlyOut = 1;
        }
        const zvpCdBody *first = ZV_NULL, *second = ZV_NULL;
    } pairs;
    // The variant with its own linear cast must restore the caller's order for pairs as well.
    zvpSymmetricAgentLinearCast<ScriptedAgent> lc;
    lc.getPenetrations(bodyA, bodyB, zvpCollisionInput(), pairs);
    EXPECT_EQ(&bodyA, pairs.first);
    EXPECT_EQ(&bodyB, pairs.second);
}

TEST(zvpSymmetricAgent, ProcessFlipsOnlyWhatTheAgentAdded)
{
    zvpSymmetricAgent<ScriptedAgent> agent;
    auto out = std::make_unique<zvpProcessCollisionOutput>();
    out->m_toi.m_gskCache = zvGskCache16(); // the output leaves it uninitialised
    // A point that was there before the call. Flipping the whole array instead of the new part
    // would turn its normal to (0, -1, 0).
    out->m_contactPoints[0].m_contact = zvContactPoint(zvVector4f(9, 9, 9), zvVector4f(0, 1, 0, 1));
    out->reserveContactPoint(1);

    // The agent adds nothing on this first run, so the output has to come back as it went in.
    agent.processCollision(bodyA, bodyB, zvpProcessCollisionInput(), *out);
    EXPECT_EQ(1, out->getNumContactPoints());
    EXPECT_EQ(3.40282e38f, out->m_toi.m_time);
    EXPECT_EQ(0, out->m_toi.m_gskCache.m_dimA) << "an untouched time of impact is not flipped";
    expectNear(zvVector4f(0, 1, 0, 1), out->m_contactPoints[0].m_contact.m_separatingNormal);

    agent.m_numPoints = 2;
    agent.m_toi = true;
    agent.processCollision(bodyA, bodyB, zvpProcessCollisionInput(), *out);
    ASSERT_EQ(3, out->getNumContactPoints());
    expectNear(zvVector4f(9, 9, 9), out->m_contactPoints[0].m_contact.m_position, 3);
    // Slot 0 holds the earlier point; the agent's two new ones are in slots 1 and 2.
    for (int i = 1; i < 3; ++i)
    {
        expectNear(zvVector4f(1, 2, 3.5f), out->m_contactPoints[i].m_contact.m_position, 3);
        expectNear(zvVector4f(0, 0, -1, 0.5f), out->m_contactPoints[i].m_contact.m_separatingNormal);
    }
    expectNear(zvVector4f(0, 0, -1, 0.5f), out->m_toi.getSeparatingNormal());
    // The cache went in as 1 and 3, so its sides come out as 3 and 1.
    EXPECT_EQ(3, out->m_toi.m_gskCache.m_dimA);
    EXPECT_EQ(1, out->m_toi.m_gskCache.m_dimB);
}

TEST(zvpSymmetricAgent, GskCacheFlipExchangesSidesAndIsItsOwnInverse)
{
    struct Example
    {
        int dimA, dimB;
        zvUint16 in[4], out[4];
    };
    // a0 a1 b0 b1 -> b1 b0 a1 a0 and a0 b0 b1 b2 -> b2 b0 b1 a0.
    const Example examples[] = {{2, 2, {10, 11, 20, 21}, {21, 20, 11, 10}}, {1, 3, {10, 20, 21, 22}, {22, 20, 21, 10}}};
    // Exchanging the outer ids is enough for 1 and 3: the three b ids then lead and a0 comes last.
    // For 2 and 2 that alone would give b1 a1 b0 a0, with the sides mixed, so the middle ids
    // change places too.
    for (const Example& e : examples)
    {
        zvpGskCache c = {};
        c.m_dimA = zvUint8(e.dimA);
        c.m_dimB = zvUint8(e.dimB);
        for (int i = 0; i < 4; ++i)
            c.m_vertexIds[i] = e.in[i];
        zvpSymmetricAgentFlip::flipGskCache(c);
        EXPECT_EQ(e.dimB, c.m_dimA);
        EXPECT_EQ(e.dimA, c.m_dimB);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(e.out[i], c.m_vertexIds[i]) << e.dimA << "," << e.dimB << " id " << i;
    }
    // Visits each split with at least one id per side and at most four in total, six in all.
    for (int dimA = 1; dimA <= 3; ++dimA)
        for (int dimB = 1; dimA + dimB <= 4; ++dimB)
        {
            zvpGskCache c = {{1, 2, 3, 4}, zvUint8(dimA), zvUint8(dimB), 0x3F, 0x10};
            const zvpGskCache before = c;
            zvpSymmetricAgentFlip::flipGskCache(c);
            // The two halves of the byte trade places, 0x3F becoming 0xF3.
            EXPECT_EQ(0xF3, c.m_maxDims);
            zvpSymmetricAgentFlip::flipGskCache(c);
            // Compares the whole structure, so ids beyond dimA + dimB must return to their slots
            // as well.
            EXPECT_EQ(0, std::memcmp(&before, &c, sizeof(c))) << dimA << "," << dimB;
        }
}
