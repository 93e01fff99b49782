// The tree agents on a mesh of a few thousand triangles over a seeded walk
// of a box: the children each agent holds against a brute-force loop over
// every triangle for the same box, the points of the bv-tree agent against
// its child agents run directly, and the agentless queries against a
// brute-force loop over the triangles.

#include <Rigidsim/Collide/Agent/CompoundAgent/BvTree/zvpBvTreeAgent.h>
#include <Rigidsim/Collide/Agent/CompoundAgent/BvTreeStream/zvpBvTreeStreamAgent.h>

#include <Rigidsim/Collide/Agent/CompoundAgent/zvpCompoundAgentTestUtil.h>
#include <Rigidsim/Collide/Agent/CompoundAgent/zvpCompoundAgentUtil.h>

#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Rigidsim/Collide/Agent3/BvTreeAgent3/zvpBvTreeAgent3.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/SimpleMesh/zvpSimpleMeshShape.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace
{
    constexpr int SIDE = 32; // 32 x 32 quads: 2048 triangles
    constexpr int NUM_STEPS = 120;

    zvReal heightAt(zvReal x, zvReal z)
    {
        return 0.3f * std::sin(0.7f * x) * std::cos(0.5f * z);
    }

    zvpSimpleMeshShape* makeMesh()
    {
        zvpSimpleMeshShape* mesh = new zvpSimpleMeshShape(0.0f);
        for (int z = 0; z <= SIDE; ++z)
            for (int x = 0; x <= SIDE; ++x)
                mesh->m_vertices.pushBack(zvVector4f(zvReal(x), heightAt(zvReal(x), zvReal(z)), zvReal(z)));
        for (int z = 0; z < SIDE; ++z)
            for (int x = 0; x < SIDE; ++x)
            {
                const int a = z * (SIDE + 1) + x, b = a + 1, c = a + SIDE + 1, d = c + 1;
                mesh->m_triangles.pushBack({a, c, b, 0});
                mesh->m_triangles.pushBack({b, c, d, 0});
            }
        return mesh;
    }

    /// Every point a collector sees, as (distance, x, y, z).
    struct PointList : zvpCdPointCollector
    {
        void addCdPoint(const zvpCdPoint& p) override
        {
            const zvVector4f& x = p.m_contact.getPosition();
            m_points.push_back(
                {p.m_contact.getDistance(), x.getComponent<0>(), x.getComponent<1>(), x.getComponent<2>()});
            m_earlyOutDistance = zvMin2(m_earlyOutDistance, p.m_contact.getDistance());
        }
        std::vector<std::array<zvReal, 4>> sorted() const
        {
            std::vector<std::array<zvReal, 4>> v = m_points;
            std::sort(v.begin(), v.end());
            return v;
        }
        std::vector<std::array<zvReal, 4>> m_points;
    };

    /// A box walking over the mesh, held by a brute-force tree.
    struct MeshWalk : zvTest::AgentDispatcher
    {
        MeshWalk()
            : m_mesh(makeMesh()), m_tree(m_mesh->getContainer()), m_box(zvVector4f(0.6f, 0.3f, 0.45f), 0.02f),
              m_a(&m_box), m_b(&m_tree)
        {
            m_input.m_filter = &m_filter;
        }
        ~MeshWalk() { m_mesh->removeReference(); }

        /// Moves the box to its pose of step s (a random walk near the surface), swept from the last pose.
        void advance()
        {
            const zvVector4f from = m_position;
            m_position.add(zvVector4f(m_random.getRandRange(-0.25f, 0.35f), 0.0f, m_random.getRandRange(-0.2f, 0.3f)));
            m_position.setMin(m_position, zvVector4f(SIDE - 2.0f, 0, SIDE - 2.0f));
            m_position.setMax(m_position, zvVector4f(2.0f, 0, 2.0f));
            const zvReal x = m_position.getComponent<0>(), z = m_position.getComponent<2>();
            m_position.setComponent<1>(heightAt(x, z) + m_random.getRandRange(0.0f, 0.5f));
            zvQuaternionf q;
            q.setAxisAngle(zvVector4f(0, 1, 0), m_random.getRandRange(-3.0f, 3.0f));
            m_a.sweep(from, m_position, m_time);
            m_a.m_motion.initMotionState(m_position, q);
            m_a.m_motion.m_sweptTransform.m_centerOfMass0.setXYZ_W(from, zvSimdReal(m_time));
            m_a.m_motion.m_sweptTransform.m_centerOfMass1.setXYZ_W(m_position, zvSimdReal(1.0f));
            m_input.m_stepInfo = zvStepInfo(m_time, m_time + 1.0f);
            m_time += 1.0f;
        }

        std::vector<zvUint32> sorted(std::vector<zvUint32> keys) const
        {
            std::sort(keys.begin(), keys.end());
            return keys;
        }

        zvpSimpleMeshShape* m_mesh;
        zvTest::CountingTree m_tree;
        zvpBoxShape m_box;
        zvTest::KeyFilter m_filter;
        zvTest::MovingBody m_a, m_b;
        zvPseudoRandomGenerator m_random{491};
        zvVector4f m_position = zvVector4f(4, 0.5f, 4);
        zvReal m_time = 0.0f;
    };
} // namespace

TEST(zvpCompoundAgentDifferential, TreeAgentsHoldTheBruteForceKeysOfTheirQueryBox)
{
    enum Kind
    {
        BV_TREE_AGENT,
        STREAM_AGENT,
        AGENT3
    };
    for (Kind kind : {BV_TREE_AGENT, STREAM_AGENT, AGENT3})
    {
        MeshWalk w;
        zvpCollisionDispatcher::AgentFuncs logging;
        logging.m_createFunc = zvTest::LoggingAgent::create;
        w.m_dispatcher->registerCollisionAgent2(logging, zvcdShapeType::BOX, zvcdShapeType::TRIANGLE);
        zvTest::g_agent2Log = zvTest::Agent2Log();
        zvTest::registerRecordingAgent3Children(w.m_dispatcher, zvcdShapeType::BOX, zvcdShapeType::TRIANGLE);

        zvpCollisionAgent* agent = kind == BV_TREE_AGENT ? zvpBvTreeAgent::create(w.m_a, w.m_b, w.m_input, &w.m_mgr)
                                   : kind == STREAM_AGENT
                                       ? zvpBvTreeStreamAgent::create(w.m_a, w.m_b, w.m_input, &w.m_mgr)
                                       : ZV_NULL;
        zvpAgent3ProcessInput in;
        in.m_bodyA = &static_cast<const zvpCdBody&>(w.m_a);
        in.m_bodyB = &static_cast<const zvpCdBody&>(w.m_b);
        in.m_overrideBodyA = ZV_NULL;
        in.m_input = &w.m_input;
        in.m_contactMgr = &w.m_mgr;
        in.m_distAtT1 = 0.0f;
        zvpAgentEntry entry{};
        alignas(16) char data[zvpAgentNnTrack::MIDPHASE_NET_SIZE];
        zvpAgentData* agent3 = reinterpret_cast<zvpAgentData*>(data);
        if (kind == AGENT3)
            zvpMidphaseAgent3_create(in, &entry, agent3);

        for (int s = 0; s < NUM_STEPS; ++s)
        {
            w.advance();
            zvTest::g_agent2Log.processed.clear();
            zvTest::g_childLog.processed.clear();
            std::vector<zvUint32> held, expected;
            if (kind == AGENT3)
            {
                in.m_aTb.setMulInverseMul(w.m_a.m_motion.getTransform(), w.m_b.m_motion.getTransform());
                zvAgentNnMachine_CalcLinearMotionEstimate(w.m_a, w.m_b, 1.0f, in.m_linearTimInfo);
                zvVector4f plane;
                zvpBvTreeAgent3_process(in, &entry, agent3, &plane, *w.m_output);
                expected = w.m_tree.bruteForce(w.m_tree.m_lastQuery);
                held = zvTest::ChildLog::keysB(zvTest::g_childLog.processed);
            }
            else
            {
                agent->processCollision(w.m_a, w.m_b, w.m_input, *w.m_output);
                const zvAabb& cached = kind == BV_TREE_AGENT ? static_cast<zvpBvTreeAgent*>(agent)->m_cachedAabb
                                                             : static_cast<zvpBvTreeStreamAgent*>(agent)->m_cachedAabb;
                expected = w.m_tree.bruteForce(cached);
                held = kind == BV_TREE_AGENT ? zvTest::g_agent2Log.processed
                                             : zvTest::ChildLog::keysB(zvTest::g_childLog.processed);
            }
            EXPECT_EQ(expected, held) << "agent " << kind << ", step " << s;
        }
        // The cache spares some queries of the caching agents.
        if (kind == AGENT3)
            EXPECT_EQ(NUM_STEPS, w.m_tree.m_numQueries);
        else
            EXPECT_LT(w.m_tree.m_numQueries, NUM_STEPS) << kind;

        if (agent)
            agent->cleanup(ZV_NULL);
        else
            zvpMidphaseAgent3_destroy(&entry, agent3, &w.m_mgr, ZV_NULL, w.m_dispatcher);
        EXPECT_TRUE(zvTest::g_agent2Log.live.empty());
        EXPECT_TRUE(zvTest::g_childLog.live.empty());
    }
}

TEST(zvpCompoundAgentDifferential, BvTreeAgentPointsAreThoseOfItsChildAgentsRunDirectly)
{
    MeshWalk w;
    zvpCollisionAgent* tree = zvpBvTreeAgent::create(w.m_a, w.m_b, w.m_input, &w.m_mgr);
    std::map<zvUint32, zvpCollisionAgent*> reference;
    auto referenceOutput = std::make_unique<zvpProcessCollisionOutput>();
    int totalPoints = 0;
    for (int s = 0; s < NUM_STEPS; ++s)
    {
        w.advance();
        w.m_output->reset();
        tree->processCollision(w.m_a, w.m_b, w.m_input, *w.m_output);

        // The same children, kept by hand in key order.
        std::map<zvUint32, zvpCollisionAgent*> next;
        for (const zvpBvTreeAgent::zvpBvAgentEntryInfo& e : static_cast<zvpBvTreeAgent*>(tree)->m_collisionPartners)
        {
            auto it = reference.find(e.m_key);
            zvpCompoundChildBody child(w.m_b, *w.m_mesh->getContainer(), e.m_key);
            next[e.m_key] = it != reference.end()
                                ? it->second
                                : w.m_dispatcher->getNewCollisionAgent(w.m_a, child, w.m_input, &w.m_mgr);
            if (it != reference.end())
                reference.erase(it);
        }
        for (auto& [key, agent] : reference)
            agent->cleanup(ZV_NULL);
        reference.swap(next);
        referenceOutput->reset();
        for (auto& [key, agent] : reference)
        {
            zvpCompoundChildBody child(w.m_b, *w.m_mesh->getContainer(), key);
            agent->processCollision(w.m_a, child, w.m_input, *referenceOutput);
        }

        ASSERT_EQ(referenceOutput->getNumContactPoints(), w.m_output->getNumContactPoints()) << "step " << s;
        for (int i = 0; i < w.m_output->getNumContactPoints(); ++i)
        {
            const zvContactPoint& got = w.m_output->m_contactPoints[i].m_contact;
            const zvContactPoint& want = referenceOutput->m_contactPoints[i].m_contact;
            EXPECT_TRUE(got.getPosition().allExactlyEqual<3>(want.getPosition())) << "step " << s;
            EXPECT_EQ(want.getDistance(), got.getDistance()) << "step " << s;
        }
        totalPoints += w.m_output->getNumContactPoints();
    }
    EXPECT_GT(totalPoints, NUM_STEPS / 4);
    tree->cleanup(ZV_NULL);
    for (auto& [key, agent] : reference)
        agent->cleanup(ZV_NULL);
}

TEST(zvpCompoundAgentDifferential, AgentlessQueriesMatchALoopOverEveryTriangle)
{
    MeshWalk w;
    zvpLinearCastCollisionInput cast;
    cast.m_dispatcher = w.m_dispatcher;
    cast.m_filter = &w.m_filter;
    int hits = 0;
    for (int s = 0; s < NUM_STEPS / 2; ++s)
    {
        w.advance();
        const zvpShapeContainer& triangles = *w.m_mesh->getContainer();
        auto forEveryTriangle = [&](auto run)
        {
            for (zvpShapeKey k = triangles.getFirstKey(); k != ZV_INVALID_SHAPE_KEY; k = triangles.getNextKey(k))
            {
                zvpCompoundChildBody child(w.m_b, triangles, k);
                run(zvpStaticAgentFuncs(w.m_input, w.m_a, child), static_cast<const zvpCdBody&>(child));
            }
        };

        PointList closest, closestLoop;
        zvpBvTreeAgent::queryClosestPoints(w.m_a, w.m_b, w.m_input, closest);
        forEveryTriangle([&](const zvpCollisionDispatcher::AgentFuncs& f, const zvpCdBody& child)
                         { f.m_getClosestPointsFunc(w.m_a, child, w.m_input, closestLoop); });
        EXPECT_EQ(closestLoop.sorted(), closest.sorted()) << "step " << s;

        zvTest::CountingPairCollector pairs, pairsLoop;
        zvpBvTreeAgent::queryPenetrations(w.m_a, w.m_b, w.m_input, pairs);
        forEveryTriangle([&](const zvpCollisionDispatcher::AgentFuncs& f, const zvpCdBody& child)
                         { f.m_getPenetrationsFunc(w.m_a, child, w.m_input, pairsLoop); });
        EXPECT_EQ(pairsLoop.m_pairs, pairs.m_pairs) << "step " << s;

        cast.setPathAndTolerance(zvVector4f(w.m_random.getRandRange(-1, 1), -1.5f, w.m_random.getRandRange(-1, 1)),
                                 0.05f);
        PointList castHits, castLoop;
        zvpBvTreeAgent::queryLinearCast(w.m_a, w.m_b, cast, castHits, ZV_NULL);
        forEveryTriangle([&](const zvpCollisionDispatcher::AgentFuncs& f, const zvpCdBody& child)
                         { f.m_linearCastFunc(w.m_a, child, cast, castLoop, ZV_NULL); });
        EXPECT_EQ(castLoop.m_earlyOutDistance, castHits.m_earlyOutDistance) << "step " << s;
        hits += !castHits.m_points.empty();
    }
    EXPECT_GT(hits, 0);
}
