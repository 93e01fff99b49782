/*
 * Tests the agent that collides a shape with a bounding volume tree, using a sphere against a tree
 * that counts its queries and remembers the last box asked for. Each step sweeps the sphere, lets
 * the agent query the tree or reuse its cached box, and merges the leaf keys found into a
 * key-ordered list of child agents. The query count tells whether the cache was used, a
 * brute-force search gives the expected keys, and a global log shows which children were created,
 * processed and cleaned up. Further tests cover filter updates, creation for two trees and the
 * queries that need no agent.
 */
#include <Rigidsim/Collide/Agent/CompoundAgent/BvTree/zvpBvTreeAgent.h>

#include <Rigidsim/Collide/Agent/CompoundAgent/zvpCompoundAgentTestUtil.h>

#include <Common/Base/Math/zvMathTypes.h>
#include <Rigidsim/Collide/Agent/Util/zvpSymmetricAgent.h>
#include <Rigidsim/Collide/Agent3/BvTreeAgent3/zvpBvTreeAgent3.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <typeinfo>

namespace
{
    // Sets the size of the sphere in TreePair and also enters the expected box of the caching
    // test, so both follow a change.
    constexpr zvReal RADIUS = 0.3f;

    /// Boxes of half extent 0.4 on a 5 x 5 grid of spacing 1 in the xz plane.
    std::vector<zvVector4f> grid()
    {
        std::vector<zvVector4f> centres;
        // x runs fastest, so the box at (x, z) gets index 5 * z + x; the centre box at (2, 2) is
        // number 12.
        for (int z = 0; z < 5; ++z)
            for (int x = 0; x < 5; ++x)
                centres.push_back(zvVector4f(zvReal(x), 0, zvReal(z)));
        return centres;
    }

    // Keeps the agent's own order, so comparing the result also verifies how the entries are
    // sorted.
    std::vector<zvUint32> keysOf(const zvpBvTreeAgent& agent)
    {
        std::vector<zvUint32> keys;
        for (const zvpBvTreeAgent::zvpBvAgentEntryInfo& e : agent.m_collisionPartners)
            keys.push_back(e.m_key);
        return keys;
    }

    // Compares x, y and z bit for value without a tolerance and ignores w.
    bool sameBox(const zvAabb& a, const zvAabb& b)
    {
        return a.m_min.allExactlyEqual<3>(b.m_min) && a.m_max.allExactlyEqual<3>(b.m_max);
    }

    /// Body A: a sphere; body B: a counting tree over a list of boxes (or over a keyed view of it).
    struct TreePair : zvTest::AgentDispatcher
    {
        explicit TreePair(const std::vector<zvVector4f>& centres = grid(), std::vector<zvUint32> keys = {})
            : m_list(zvTest::makeBoxList(centres)), m_keyed(m_list->getContainer(), keys),
              m_tree(keys.empty() ? m_list->getContainer() : &m_keyed), m_a(&m_sphere), m_b(&m_tree)
        {
            // Must come before the first step, which is when children are created through the
            // dispatcher.
            zvTest::registerLoggingChildren(m_dispatcher);
            m_input.m_filter = &m_filter;
            m_agent = static_cast<zvpBvTreeAgent*>(zvpBvTreeAgent::create(m_a, m_b, m_input, &m_mgr));
        }
        ~TreePair()
        {
            // The agent goes first, while the shapes it refers to still exist. The caching switch
            // is static, so it is turned on again here for the tests that follow.
            m_agent->cleanup(ZV_NULL);
            m_list->removeReference();
            zvpBvTreeAgent::setUseAabbCaching(true);
        }
        /// A sweeps from `from` to `to` during a step of length 1.
        void step(const zvVector4f& from, const zvVector4f& to)
        {
            // The clock moves on after the step info is set, so consecutive steps join up: 0 to 1,
            // then 1 to 2. The output is reset so that results do not pile up from step to step.
            m_a.sweep(from, to, m_time);
            m_input.m_stepInfo = zvStepInfo(m_time, m_time + 1.0f);
            m_time += 1.0f;
            m_output->reset();
            m_agent->processCollision(m_a, m_b, m_input, *m_output);
        }
        void stepAt(const zvVector4f& p) { step(p, p); }
        /// The box the agent computes for A this step, before the cache.
        zvAabb stepBox()
        {
            // A's transform expressed in B's space, which is the space of the tree. Callers place
            // A first, because its current transform is read here.
            zvTransformf bTa;
            bTa.setMulInverseMul(static_cast<const zvpCdBody&>(m_b).getTransform(),
                                 static_cast<const zvpCdBody&>(m_a).getTransform());
            zvVector4f linear, extents, path;
            // The 1.0 is the step length that step() uses; with another value the two boxes would
            // differ.
            zvAgentNnMachine_CalcLinearMotionEstimate(m_a, m_b, 1.0f, linear);
            zvAabb box;
            zvpBvTreeAgent3_calcStepAabb(m_a, m_b, bTa, linear, m_input, box, extents, path);
            return box;
        }

        // Members are initialised in this order, not in that of the initialiser list: the keyed
        // view and the tree need the list's container, and the bodies need the addresses of their
        // shapes.
        zvpListShape* m_list;
        zvTest::KeyedContainer m_keyed;
        zvTest::CountingTree m_tree;
        zvpSphereShape m_sphere{RADIUS};
        zvTest::KeyFilter m_filter;
        zvTest::MovingBody m_a, m_b;
        zvpBvTreeAgent* m_agent;
        zvReal m_time = 0.0f;
    };
} // namespace

TEST(zvpBvTreeAgent, CachedBoxIsEnlargedByTheMotionAndSparesQueriesWhileItHolds)
{
    TreePair p;
    // A new agent starts with both corners at the largest real, a box that contains no step box,
    // so the first step has to query.
    EXPECT_EQ(ZV_REAL_MAX, p.m_agent->m_cachedAabb.m_min.getComponent<0>());
    EXPECT_EQ(ZV_REAL_MAX, p.m_agent->m_cachedAabb.m_max.getComponent<2>());

    // Moving +x by d: L = -d along x, so the lower side grows by Q + min(0, ..) and the upper one by
    // Q + min(2d, 0.4 ext) (the quality record is not continuous: the step box is not swept).
    const zvReal d = 0.1f, q = 0.05f, half = RADIUS + q, ext = 2.0f * half;
    const zvVector4f from(1.0f, 0.5f, 1.0f), to(1.0f + d, 0.5f, 1.0f);
    p.step(from, to);
    ASSERT_EQ(1, p.m_tree.m_numQueries);
    // With half = 0.35 and ext = 0.7, the upper x side grows by the smaller of 2 * 0.1 = 0.2 and
    // 0.4 * 0.7 = 0.28. The x range is therefore 1.1 - 0.4 = 0.7 to 1.1 + 0.4 + 0.2 = 1.7.
    const zvAabb expected(
        zvVector4f(to.getComponent<0>() - half - q, 0.5f - half - q, 1.0f - half - q),
        zvVector4f(to.getComponent<0>() + half + q + zvMin2(2.0f * d, 0.4f * ext), 0.5f + half + q, 1.0f + half + q));
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(expected.m_min.getComponent(i), p.m_agent->m_cachedAabb.m_min.getComponent(i), 1e-6f) << i;
        EXPECT_NEAR(expected.m_max.getComponent(i), p.m_agent->m_cachedAabb.m_max.getComponent(i), 1e-6f) << i;
    }
    // The tree is asked for the enlarged box, not the tight one, so the children found stay valid
    // while the sphere moves inside it.
    EXPECT_TRUE(sameBox(p.m_agent->m_cachedAabb, p.m_tree.m_lastQuery));
    EXPECT_EQ(p.m_tree.bruteForce(p.m_tree.m_lastQuery), keysOf(*p.m_agent));
    EXPECT_EQ(keysOf(*p.m_agent), zvTest::g_agent2Log.processed);

    // At rest inside the cached box, and with the box touching it exactly: no query, same children.
    const std::vector<zvUint32> children = keysOf(*p.m_agent);
    p.stepAt(to);
    p.m_a.place(to);
    // Shrinks the cache to exactly the box of the coming step. The count stays at 1 only if
    // containment includes equal bounds.
    p.m_agent->m_cachedAabb = p.stepBox();
    p.stepAt(to);
    EXPECT_EQ(1, p.m_tree.m_numQueries);
    EXPECT_EQ(children, keysOf(*p.m_agent));

    // Leaving it queries again.
    p.stepAt(zvVector4f(3.0f, 0.5f, 3.0f));
    EXPECT_EQ(2, p.m_tree.m_numQueries);
    EXPECT_EQ(p.m_tree.bruteForce(p.m_tree.m_lastQuery), keysOf(*p.m_agent));
}

TEST(zvpBvTreeAgent, WithoutCachingEveryStepQueriesTheStepBox)
{
    TreePair p;
    // The switch acts on the class, not on this one agent; the destructor of p restores it.
    zvpBvTreeAgent::setUseAabbCaching(false);
    const zvVector4f at(2.0f, 0.5f, 2.0f);
    for (int s = 1; s <= 3; ++s)
    {
        p.stepAt(at);
        EXPECT_EQ(s, p.m_tree.m_numQueries);
        p.m_a.place(at);
        EXPECT_TRUE(sameBox(p.stepBox(), p.m_tree.m_lastQuery));
    }
    // With caching off the stored box is never written and keeps its starting value.
    EXPECT_EQ(ZV_REAL_MAX, p.m_agent->m_cachedAabb.m_min.getComponent<1>());
}

TEST(zvpBvTreeAgent, MergeKeepsUnsignedKeyOrderAndCleansUpVanishedLeaves)
{
    // Three boxes under keys with and without the top bit, enumerated out of order.
    const std::vector<zvUint32> keys = {0x80000001u, 5, 0x80000000u, 2};
    // Keys are paired with boxes by position, so the first box carries 0x80000001 and the last one
    // 2.
    TreePair p({zvVector4f(0, 0, 0), zvVector4f(0.5f, 0, 0), zvVector4f(0, 0, 0.5f), zvVector4f(0.5f, 0, 0.5f)}, keys);
    // near lies above the middle of the four boxes, where the sphere meets all of them; far meets
    // none.
    const zvVector4f near(0.25f, 0.5f, 0.25f), far(50, 50, 50);
    p.stepAt(near);
    // Compared as signed numbers, the two keys with the top bit would be negative and come first.
    EXPECT_EQ((std::vector<zvUint32>{2, 5, 0x80000000u, 0x80000001u}), keysOf(*p.m_agent));
    EXPECT_EQ(keysOf(*p.m_agent), zvTest::g_agent2Log.processed);

    // No hit: every child is cleaned up; coming back creates them afresh.
    p.stepAt(far);
    EXPECT_TRUE(keysOf(*p.m_agent).empty());
    EXPECT_EQ(4u, zvTest::g_agent2Log.cleaned.size());
    p.stepAt(near);
    // The log adds up over the whole test: four children from the first visit and four from the
    // return, of which four are live.
    EXPECT_EQ(8u, zvTest::g_agent2Log.created.size());
    EXPECT_EQ(4u, zvTest::g_agent2Log.live.size());
}

TEST(zvpBvTreeAgent, RefusedLeafHoldsTheNullAgentUntilAFilterUpdateAdmitsIt)
{
    TreePair p;
    // Key 12 is the box straight below the sphere, 5 * 2 + 2 in the grid, so the query is certain
    // to find it.
    p.m_filter.m_refused = {12};
    const zvVector4f centre(2.0f, 0.5f, 2.0f);
    p.stepAt(centre);
    const std::vector<zvUint32> keys = keysOf(*p.m_agent);
    ASSERT_NE(keys.end(), std::find(keys.begin(), keys.end(), 12u));
    // A refused leaf keeps its entry and just gets the shared null agent in place of a real child.
    for (const zvpBvTreeAgent::zvpBvAgentEntryInfo& e : p.m_agent->m_collisionPartners)
        EXPECT_EQ(e.m_key == 12, e.m_collisionAgent == zvpNullAgent::getNullAgent()) << e.m_key;
    EXPECT_EQ(0u, zvTest::g_agent2Log.live.count(12));

    // Kept to show that neither filter update goes back to the tree: the existing entries are
    // enough to swap agents in place.
    const int queries = p.m_tree.m_numQueries;
    p.m_filter.m_refused = {};
    p.m_agent->updateShapeCollectionFilter(p.m_a, p.m_b, p.m_input, ZV_NULL);
    EXPECT_EQ(1u, zvTest::g_agent2Log.live.count(12));
    EXPECT_EQ(keys, keysOf(*p.m_agent));

    // The opposite direction: the live child is removed, yet its key stays in the list.
    p.m_filter.m_refused = {12};
    p.m_agent->updateShapeCollectionFilter(p.m_a, p.m_b, p.m_input, ZV_NULL);
    EXPECT_EQ(0u, zvTest::g_agent2Log.live.count(12));
    EXPECT_EQ(keys, keysOf(*p.m_agent));
    EXPECT_EQ(queries, p.m_tree.m_numQueries);
}

TEST(zvpBvTreeAgent, ProcessWithoutContactManagerReportsAndWritesNothing)
{
    TreePair p;
    // A second agent beside the one p owns. Since p never steps, the counts below belong to this
    // agent, and it has to be cleaned up by hand.
    zvpCollisionAgent* agent = zvpBvTreeAgent::create(p.m_a, p.m_b, p.m_input, ZV_NULL);
    zvTest::MessageCapture capture;
    agent->processCollision(p.m_a, p.m_b, p.m_input, *p.m_output);
    EXPECT_TRUE(capture.hasId(0x352618D8));
    EXPECT_EQ(0, p.m_tree.m_numQueries);
    EXPECT_TRUE(zvTest::g_agent2Log.created.empty());
    agent->cleanup(ZV_NULL);
}

TEST(zvpBvTreeAgent, TwoTreesQueryTheOneOfTheLargerRadiusBodyAOnTies)
{
    TreePair p;
    // Both bodies share one tree, so the radius is all that tells the cases apart.
    zvTest::MovingBody other(&p.m_tree);
    struct Case
    {
        zvReal radiusA, radiusB;
        bool aQueried;
    };
    for (const Case& c : {Case{1.0f, 1.0f, true}, Case{2.0f, 1.0f, true}, Case{0.5f, 1.0f, false}})
    {
        p.m_b.m_motion.m_objectRadius = c.radiusA;
        other.m_motion.m_objectRadius = c.radiusB;
        zvpCollisionAgent* agent = zvpBvTreeAgent::createForTwoTrees(p.m_b, other, p.m_input, &p.m_mgr);
        // The agent queries the tree of its second body, so querying A's tree needs the symmetric
        // wrapper, which swaps the two. A is chosen for 1 against 1 and 2 against 1, B for 0.5
        // against 1.
        EXPECT_EQ(c.aQueried, typeid(*agent) == typeid(zvpSymmetricAgent<zvpBvTreeAgent>)) << c.radiusA;
        EXPECT_EQ(!c.aQueried, typeid(*agent) == typeid(zvpBvTreeAgent)) << c.radiusA;
        agent->cleanup(ZV_NULL);
    }
}

TEST(zvpBvTreeAgent, AgentlessPenetrationsStopRightAfterTheEarlyOut)
{
    TreePair p;
    // The nearest box corners are 0.1 away along each axis, about 0.17 in all and less than the
    // radius of 0.3, so four boxes penetrate and stopping at two is visible.
    p.m_a.place(zvVector4f(1.5f, 0.5f, 1.5f)); // between four boxes
    zvTest::g_queryLog.earlyOutAfter = 2;
    zvTest::CountingPairCollector collector;
    zvpBvTreeAgent::queryPenetrations(p.m_a, p.m_b, p.m_input, collector);
    EXPECT_EQ(2u, zvTest::g_queryLog.penetrations.size());
}

TEST(zvpBvTreeAgent, AgentlessClosestPointsTestEveryLeafFoundBeyondTheFirstBlock)
{
    // 2100 boxes on one spot: all of them overlap the query.
    TreePair p(std::vector<zvVector4f>(2100, zvVector4f(0, 0, 0)));
    zvTest::CountingPointCollector collector;
    zvpBvTreeAgent::queryClosestPoints(p.m_a, p.m_b, p.m_input, collector);
    // The full key range in order shows that no leaf is lost or tested twice, however many blocks
    // the query result fills.
    EXPECT_EQ(zvTest::keyRange(0, 2100), zvTest::g_queryLog.closestPoints);

    // Without a filter nothing is tested.
    zvTest::g_queryLog.closestPoints.clear();
    p.m_input.m_filter = ZV_NULL;
    zvpBvTreeAgent::queryClosestPoints(p.m_a, p.m_b, p.m_input, collector);
    EXPECT_TRUE(zvTest::g_queryLog.closestPoints.empty());
}
