/*
 * Tests the agent for a sphere against a list of boxes, where children follow the list's enable
 * mask and not their positions. Each step returns the keys processed, while the global log keeps
 * what was created and destroyed so far. One test changes the mask between steps, and the other
 * runs the agent without a contact manager.
 */
#include <Rigidsim/Collide/Agent/CompoundAgent/List/zvpListAgent.h>

#include <Rigidsim/Collide/Agent/CompoundAgent/zvpCompoundAgentTestUtil.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
    /// Body A: a sphere; body B: a list of n boxes.
    struct ListPair : zvTest::AgentDispatcher
    {
        explicit ListPair(int n)
            : m_list(zvTest::makeBoxList(std::vector<zvVector4f>(size_t(n), zvVector4f(0, 0, 0)))), m_a(&m_sphere),
              m_b(m_list)
        {
            zvTest::registerRecordingAgent3Children(m_dispatcher);
        }
        ~ListPair()
        {
            // Null until make has been called, so a pair without an agent can still be destroyed.
            if (m_agent)
                m_agent->cleanup(ZV_NULL);
            m_list->removeReference();
        }
        // Kept apart from the constructor so a test can disable children, or choose to pass no
        // contact manager, before the agent exists.
        void make(zvpContactMgr* mgr) { m_agent = zvpListAgent::create(m_a, m_b, m_input, mgr); }
        // Nothing moves and no time passes between steps, so a change in the result comes from the
        // mask.
        std::vector<zvUint32> step()
        {
            zvTest::g_childLog.processed.clear();
            m_output->reset();
            m_agent->processCollision(m_a, m_b, m_input, *m_output);
            return zvTest::ChildLog::keysB(zvTest::g_childLog.processed);
        }

        zvpListShape* m_list;
        zvpSphereShape m_sphere{0.3f};
        zvTest::MovingBody m_a, m_b;
        zvpCollisionAgent* m_agent = ZV_NULL;
    };

    // Works on its own copy, so calls can be nested to leave out several keys.
    std::vector<zvUint32> without(std::vector<zvUint32> keys, zvUint32 key)
    {
        keys.erase(std::remove(keys.begin(), keys.end(), key), keys.end());
        return keys;
    }
} // namespace

TEST(zvpListAgent, EveryEnabledChildHasAnEntryFollowingTheMaskStepByStep)
{
    ListPair p(300);
    // Disabled before the agent is made, so child 3 never gets an entry and is absent from the
    // destroyed log below.
    p.m_list->disableChild(3);
    p.make(&p.m_mgr);
    const std::vector<zvUint32> all = zvTest::keyRange(0, 300);
    EXPECT_EQ(without(all, 3), p.step());

    // Disabling a child drops its entry at the next step; enabling it again creates a fresh one.
    p.m_list->disableChild(7);
    EXPECT_EQ(without(without(all, 3), 7), p.step());
    EXPECT_EQ((std::vector<zvUint32>{7}), zvTest::ChildLog::keysB(zvTest::g_childLog.destroyed));
    p.m_list->enableChild(7);
    EXPECT_EQ(without(all, 3), p.step());
    EXPECT_EQ(7u, zvTest::ChildLog::keysB(zvTest::g_childLog.created).back());
    // 299 children at first, since one of 300 is disabled, plus the second entry for child 7.
    EXPECT_EQ(300u, zvTest::g_childLog.created.size());
}

TEST(zvpListAgent, ProcessWithoutContactManagerReportsAndRunsNoChild)
{
    ListPair p(4);
    p.make(ZV_NULL);
    zvTest::MessageCapture capture;
    EXPECT_TRUE(p.step().empty());
    EXPECT_TRUE(capture.hasId(0x158D6356));
    EXPECT_TRUE(zvTest::g_childLog.created.empty());
}
