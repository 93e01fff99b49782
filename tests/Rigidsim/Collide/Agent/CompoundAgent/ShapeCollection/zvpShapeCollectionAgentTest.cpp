/*
 * Builds a zvpShapeCollectionAgent for a list of boxes against a sphere and checks which child
 * keys it holds, runs and drops. CollectionPair owns the scene: make() creates the agent, step()
 * clears the output and processes the pair once, and keys() reads the held keys. Logging child
 * agents record what reaches them in g_agent2Log and g_queryLog, and the tests compare those logs
 * with expected key lists. The logs are shared, so a test that runs several queries clears them in
 * between. The contact manager, the message capture and the collectors' early-out cover the other
 * ways a run can end.
 */
#include <Rigidsim/Collide/Agent/CompoundAgent/ShapeCollection/zvpShapeCollectionAgent.h>

#include <Rigidsim/Collide/Agent/CompoundAgent/zvpCompoundAgentTestUtil.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexList/zvpConvexListShape.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

namespace
{
    constexpr zvUint32 WARN_NO_TREE = 0x5607BB49;

    // Child key i is then the box at x = i, so a list of keys reads as a list of positions.
    std::vector<zvVector4f> row(int n)
    {
        std::vector<zvVector4f> centres;
        for (int i = 0; i < n; ++i)
            centres.push_back(zvVector4f(zvReal(i), 0, 0));
        return centres;
    }

    /// A list that reports fewer children than it enumerates.
    class UndercountingList : public zvpListShape
    {
    public:
        using zvpListShape::zvpListShape;
        // Key enumeration stays the base list's, so nine boxes still give keys 0 to 8 while the
        // count says 1.
        int getNumChildShapes() const override { return 1; }
    };

    /// Body A: a list of n boxes along x; body B: a sphere at the origin.
    struct CollectionPair : zvTest::AgentDispatcher
    {
        // Takes over the caller's reference to the list, which the destructor gives up. m_a reads
        // m_list and m_b points at m_sphere, so both must stay declared ahead of the bodies.
        explicit CollectionPair(zvpShape* list) : m_list(list), m_a(m_list), m_b(&m_sphere)
        {
            zvTest::registerLoggingChildren(m_dispatcher);
            m_input.m_filter = &m_filter;
        }
        explicit CollectionPair(int n) : CollectionPair(zvTest::makeBoxList(row(n))) {}
        ~CollectionPair()
        {
            // The agent goes first, while the list, the bodies and the dispatcher of the base
            // still exist.
            if (m_agent)
                m_agent->cleanup(ZV_NULL);
            m_list->removeReference();
        }
        zvpShapeCollectionAgent* make(zvpContactMgr* mgr)
        {
            // Overwrites m_agent without cleaning up an earlier agent; a caller that makes a
            // second one must clean up the first.
            m_agent = static_cast<zvpShapeCollectionAgent*>(zvpShapeCollectionAgent::create(m_a, m_b, m_input, mgr));
            return m_agent;
        }
        std::vector<zvUint32> keys() const
        {
            std::vector<zvUint32> k;
            // Stored order, not sorted, so a test can see where a moved pair ends up.
            for (const zvpShapeCollectionAgent::KeyAgentPair& p : m_agent->m_agents)
                k.push_back(p.m_key);
            return k;
        }
        void step()
        {
            m_output->reset();
            m_agent->processCollision(m_a, m_b, m_input, *m_output);
        }

        zvpShape* m_list;
        zvpSphereShape m_sphere{0.5f};
        zvTest::KeyFilter m_filter;
        zvTest::MovingBody m_a, m_b;
        zvpShapeCollectionAgent* m_agent = ZV_NULL;
    };
} // namespace

TEST(zvpShapeCollectionAgent, FilterChangeDropsTheRefusedPairAndAppendsTheAdmittedOne)
{
    CollectionPair p(5);
    p.m_filter.m_refused = {3};
    p.make(&p.m_mgr);
    EXPECT_EQ((std::vector<zvUint32>{0, 1, 2, 4}), p.keys());

    // Refusing 1 and admitting 3: 1's agent goes, the last pair (4) takes its place, 3 comes last.
    p.m_filter.m_refused = {1};
    // m_input points at m_filter, so this call sees the set changed just above.
    p.m_agent->updateShapeCollectionFilter(p.m_a, p.m_b, p.m_input, ZV_NULL);
    EXPECT_EQ((std::vector<zvUint32>{0, 4, 2, 3}), p.keys());
    EXPECT_EQ((std::vector<zvUint32>{1}), zvTest::g_agent2Log.cleaned);
    // The log runs on from make(): 0, 1, 2, 4 were created there, and 3 joins in the update.
    EXPECT_EQ((std::vector<zvUint32>{0, 1, 2, 4, 3}), zvTest::g_agent2Log.created);

    p.step();
    EXPECT_EQ((std::vector<zvUint32>{0, 4, 2, 3}), zvTest::g_agent2Log.processed);
}

TEST(zvpShapeCollectionAgent, ContainerEnumeratingMoreKeysThanItCountsStillGetsAPairPerChild)
{
    std::vector<const zvpShape*> boxes;
    // Declared ahead of p, so the box outlives the list that p releases.
    zvpBoxShape box(zvVector4f(0.4f, 0.4f, 0.4f), 0.0f);
    for (int i = 0; i < 9; ++i)
        boxes.push_back(&box);
    CollectionPair p(new UndercountingList(boxes.data(), int(boxes.size())));
    p.make(&p.m_mgr);
    EXPECT_EQ(9, p.m_agent->m_agents.getSize());
    EXPECT_EQ(zvTest::keyRange(0, 9), p.keys());
}

TEST(zvpShapeCollectionAgent, WarnsOnceAboutMoreThanTenChildrenWithoutATree)
{
    struct Case
    {
        int numChildren;
        bool convexList;
        int warnings;
    };
    // Both sides of the limit, then the exempt shape: eleven plain children warn, ten do not, and
    // eleven in a convex list do not.
    const Case cases[] = {{11, false, 1}, {10, false, 0}, {11, true, 0}};
    for (const Case& c : cases)
    {
        // The message goes off once shown, so without this a case would depend on the ones before
        // it.
        zvError::getInstancePtr()->setEnabled(int(WARN_NO_TREE), true);
        zvpShape* shape;
        zvpBoxShape box(zvVector4f(0.4f, 0.4f, 0.4f), 0.0f);
        if (c.convexList)
        {
            std::vector<const zvpConvexShape*> boxes(size_t(c.numChildren), &box);
            shape = new zvpConvexListShape(boxes.data(), c.numChildren);
        }
        else
            shape = zvTest::makeBoxList(row(c.numChildren));
        CollectionPair p(shape);
        zvTest::MessageCapture capture;
        // Two steps of one agent, then one of a new agent: the warning stays off once shown.
        p.make(&p.m_mgr);
        p.step();
        p.step();
        // make() is about to replace the pointer; the destructor cleans up the second agent.
        p.m_agent->cleanup(ZV_NULL);
        p.make(&p.m_mgr);
        p.step();
        EXPECT_EQ(c.warnings, capture.countId(WARN_NO_TREE))
            << c.numChildren << " children, convex list " << c.convexList;
    }
    zvError::getInstancePtr()->setEnabled(int(WARN_NO_TREE), true);
}

TEST(zvpShapeCollectionAgent, ProcessWithoutContactManagerReportsAndRunsNoChild)
{
    CollectionPair p(3);
    p.make(ZV_NULL);
    // Capturing starts after make(), so the message must come from the process call.
    zvTest::MessageCapture capture;
    p.step();
    EXPECT_TRUE(capture.hasId(0x1A969A32));
    EXPECT_TRUE(zvTest::g_agent2Log.processed.empty());
    EXPECT_EQ(0, p.m_output->getNumContactPoints());
}

TEST(zvpShapeCollectionAgent, PenetrationsStopAtTheCollectorsEarlyOut)
{
    CollectionPair p(4);
    p.m_filter.m_refused = {0};
    p.make(&p.m_mgr);
    // The first child query raises the early-out. Key 0 is refused, so that child is 1, and 2 and
    // 3 must not run.
    zvTest::g_queryLog.earlyOutAfter = 1;
    zvTest::CountingPairCollector collector;
    p.m_agent->getPenetrations(p.m_a, p.m_b, p.m_input, collector);
    EXPECT_EQ((std::vector<zvUint32>{1}), zvTest::g_queryLog.penetrations);

    // The agentless query enumerates the children afresh and stops the same way; its flipped form
    // serves the collection as body B.
    for (bool flipped : {false, true})
    {
        zvTest::g_queryLog.penetrations.clear();
        collector.reset();
        if (flipped)
            zvpShapeCollectionAgent::queryPenetrationsFlipped(p.m_b, p.m_a, p.m_input, collector);
        else
            zvpShapeCollectionAgent::queryPenetrations(p.m_a, p.m_b, p.m_input, collector);
        EXPECT_EQ((std::vector<zvUint32>{1}), zvTest::g_queryLog.penetrations) << flipped;
    }

    // With the early-out off, the filter alone decides: 1, 2 and 3 run and 0 stays out.
    zvTest::g_queryLog.earlyOutAfter = 0;
    zvTest::CountingPointCollector points;
    zvpShapeCollectionAgent::queryClosestPoints(p.m_a, p.m_b, p.m_input, points);
    EXPECT_EQ((std::vector<zvUint32>{1, 2, 3}), zvTest::g_queryLog.closestPoints);
}
