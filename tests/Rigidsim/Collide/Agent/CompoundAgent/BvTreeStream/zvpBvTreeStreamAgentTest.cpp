/*
 * Tests the tree agent that keeps its children in a stream of sectors, with a sphere against a
 * query-counting tree. A step reuses the cached box or queries the tree, asks the memory system
 * for headroom, and then lets the agent machine add, process and remove children. Replacing the
 * memory system shows how many bytes are requested and what happens when they are denied. The last
 * test covers how the convex list filter and the contact manager decide the type of agent created.
 */
#include <Rigidsim/Collide/Agent/CompoundAgent/BvTreeStream/zvpBvTreeStreamAgent.h>

#include <Rigidsim/Collide/Agent/CompoundAgent/zvpCompoundAgentTestUtil.h>

#include <Common/Base/Memory/System/zvMemorySystem.h>
#include <Common/Base/Memory/Util/zvMemoryExceptionTestingUtil.h>
#include <Rigidsim/Collide/Agent/CompoundAgent/ShapeCollection/zvpShapeCollectionAgent.h>
#include <Rigidsim/Collide/Agent/Util/zvpSymmetricAgent.h>
#include <Rigidsim/Collide/Filter/zvpConvexListFilter.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexList/zvpConvexListShape.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <typeinfo>

namespace
{
    /// Answers the headroom question as told and records it; installed for its lifetime.
    class HeadroomMemorySystem : public zvMemorySystem
    {
    public:
        // The previous system is read before this one takes its place, so the destructor can
        // restore it. The remaining overrides are empty because the steps run here need just the
        // headroom answer.
        HeadroomMemorySystem() : m_previous(zvMemorySystem::getInstancePtr()) { replaceInstance(this); }
        ~HeadroomMemorySystem() override { replaceInstance(m_previous); }
        zvMemoryRouter* mainInit(int) override { return ZV_NULL; }
        zvResult mainQuit(int) override { return ZV_SUCCESS; }
        void initThreadRouter(zvMemoryRouter&, const char*, int) override {}
        void quitThreadRouter(zvMemoryRouter&, int) override {}
        void printStatistics(zvOstream&) override {}
        void getMemoryStatistics(zvMemoryAllocator::MemoryStatistics&) override {}
        int reportLeaks() override { return 0; }
        bool canAllocTotal(int numBytes) override
        {
            m_asked.push_back(numBytes);
            return m_grant;
        }
        zvMemorySystem* m_previous;
        std::vector<int> m_asked;
        bool m_grant = true;
    };

    /// Body A: a sphere; body B: a counting tree over numBoxes boxes on one spot, or a grid.
    struct StreamPair : zvTest::AgentDispatcher
    {
        explicit StreamPair(const std::vector<zvVector4f>& centres)
            : m_list(zvTest::makeBoxList(centres)), m_tree(m_list->getContainer()), m_a(&m_sphere), m_b(&m_tree)
        {
            zvTest::registerRecordingAgent3Children(m_dispatcher);
            m_input.m_filter = &m_filter;
            m_agent = static_cast<zvpBvTreeStreamAgent*>(zvpBvTreeStreamAgent::create(m_a, m_b, m_input, &m_mgr));
        }
        ~StreamPair()
        {
            m_agent->cleanup(ZV_NULL);
            m_list->removeReference();
            // The out-of-memory state is global and one test leaves it at 1; without this the next
            // test would inherit it.
            zvSetOutOfMemoryState(0);
        }
        // Returns the keys processed in this step alone, since that log is cleared first. The
        // created and destroyed logs are left alone and add up over the steps.
        std::vector<zvUint32> stepAt(const zvVector4f& p)
        {
            m_a.sweep(p, p, m_time);
            m_input.m_stepInfo = zvStepInfo(m_time, m_time + 1.0f);
            m_time += 1.0f;
            zvTest::g_childLog.processed.clear();
            m_output->reset();
            m_agent->processCollision(m_a, m_b, m_input, *m_output);
            return zvTest::ChildLog::keysB(zvTest::g_childLog.processed);
        }
        // An all-zero box, w included, is how this agent marks a cache that holds nothing usable.
        bool cachedBoxIsZero() const
        {
            const zvVector4f zero = zvVector4f(0, 0, 0, 0);
            return m_agent->m_cachedAabb.m_min.allExactlyEqual<4>(zero) &&
                   m_agent->m_cachedAabb.m_max.allExactlyEqual<4>(zero);
        }

        zvpListShape* m_list;
        zvTest::CountingTree m_tree;
        zvpSphereShape m_sphere{0.3f};
        zvTest::KeyFilter m_filter;
        zvTest::MovingBody m_a, m_b;
        zvpBvTreeStreamAgent* m_agent;
        zvReal m_time = 0.0f;
    };

    // All boxes share one spot, so a query that reaches one reaches all n, and the leaf count can
    // be set exactly.
    std::vector<zvVector4f> pile(int n)
    {
        return std::vector<zvVector4f>(size_t(n), zvVector4f(0, 0, 0));
    }

    /// Counts its calls and answers a fixed collision type.
    struct FixedConvexListFilter : zvpConvexListFilter
    {
        // The filters live on the stack, so reference counting must not try to delete them.
        explicit FixedConvexListFilter(int type) : m_type(type) { setNotOwned(); }
        ConvexListCollisionType getConvexListCollisionType(const zvpCdBody&, const zvpCdBody&,
                                                           const zvpCollisionInput&) const override
        {
            ++m_calls;
            return ConvexListCollisionType(m_type);
        }
        int m_type;
        // Mutable because the overridden method is const.
        mutable int m_calls = 0;
    };
} // namespace

TEST(zvpBvTreeStreamAgent, QueriesOnTheFirstStepAndAfterAFilterUpdateOnly)
{
    StreamPair p(pile(3));
    EXPECT_TRUE(p.cachedBoxIsZero());
    const zvVector4f at(0, 0.5f, 0);
    EXPECT_EQ(zvTest::keyRange(0, 3), p.stepAt(at));
    EXPECT_EQ(1, p.m_tree.m_numQueries);
    EXPECT_EQ(zvTest::keyRange(0, 3), p.stepAt(at));
    EXPECT_EQ(1, p.m_tree.m_numQueries);

    p.m_filter.m_refused = {1};
    p.m_agent->updateShapeCollectionFilter(p.m_a, p.m_b, p.m_input, ZV_NULL);
    // The update clears the cached box, and that alone forces the second query below although the
    // sphere has not moved.
    EXPECT_TRUE(p.cachedBoxIsZero());
    // The refused key is missing from the processed children altogether.
    EXPECT_EQ((std::vector<zvUint32>{0, 2}), p.stepAt(at));
    EXPECT_EQ(2, p.m_tree.m_numQueries);

    // No leaf: the machine removes every entry.
    EXPECT_TRUE(p.stepAt(zvVector4f(40, 40, 40)).empty());
    EXPECT_TRUE(zvTest::g_childLog.live.empty());
}

TEST(zvpBvTreeStreamAgent, AsksForTheSectorsTheKeysMayNeedAndSkipsThePairWhenRefused)
{
    struct Case
    {
        int numLeaves;
        int askedBytes;
    };
    // Keys counted with the end key; one sector in the track: (keys / 4 - 1 + 1) x 512.
    for (const Case& c : {Case{2, 0}, Case{8, 1024}})
    {
        // With the end key, 2 leaves make 3 keys and 3 / 4 = 0 in whole numbers, so 0 bytes are
        // asked for. 8 leaves make 9 keys, 9 / 4 = 2, and 2 * 512 = 1024.
        StreamPair p(pile(c.numLeaves));
        // Declared after the pair, so it sees the requests of the step but not those of creation,
        // and it is gone again before the pair cleans up.
        HeadroomMemorySystem memory;
        p.stepAt(zvVector4f(0, 0.5f, 0));
        // One element is expected: the question is put once per step, even when the answer needed
        // is for 0 bytes.
        EXPECT_EQ((std::vector<int>{c.askedBytes}), memory.m_asked) << c.numLeaves;
    }

    StreamPair p(pile(3));
    // The second position is 5 units off in z, outside the cached box, so the step has to query
    // and ask for memory again.
    const zvVector4f at(0, 0.5f, 0), away(0, 0.5f, 5);
    p.stepAt(at);
    // Installed after the first step, which has already built the three children under the normal
    // system.
    HeadroomMemorySystem memory;
    memory.m_grant = false;
    EXPECT_TRUE(p.stepAt(away).empty());
    EXPECT_EQ(1, zvGetOutOfMemoryState());
    // The three children of the first step are neither recreated nor destroyed; the refused step
    // leaves them as they were.
    EXPECT_EQ(zvTest::keyRange(0, 3), zvTest::ChildLog::keysB(zvTest::g_childLog.created));
    EXPECT_TRUE(zvTest::g_childLog.destroyed.empty());
    // The cached box has already moved to the new query even though the pair was skipped.
    EXPECT_TRUE(p.m_agent->m_cachedAabb.m_min.allExactlyEqual<3>(p.m_tree.m_lastQuery.m_min));
    EXPECT_TRUE(p.m_agent->m_cachedAabb.m_max.allExactlyEqual<3>(p.m_tree.m_lastQuery.m_max));
}

TEST(zvpBvTreeStreamAgent, ConvexListCreationFollowsTheConvexListFilter)
{
    StreamPair p(pile(2));
    zvpBoxShape box(zvVector4f(0.2f, 0.2f, 0.2f), 0.0f);
    // One box serves as both children; the list is on the stack, hence the setNotOwned call below.
    const zvpConvexShape* boxes[] = {&box, &box};
    zvpConvexListShape list(boxes, 2);
    list.setNotOwned();
    zvTest::MovingBody listBody(&list);

    struct Case
    {
        int type;
        bool withMgr;
        const std::type_info& plain;
        const std::type_info& flipped;
        // Filter calls over both creations together: one for each when a contact manager is given,
        // none without one.
        int calls;
    };
    // Without a contact manager the stream agent is chosen whatever the filter would say. With
    // one, treating the list as a list gives the shape collection agent and treating it as convex
    // gives the stream agent. The value 7 matches neither and ends in the null agent with a
    // message, in both orders.
    const Case cases[] = {
        {zvpConvexListFilter::TREAT_CONVEX_LIST_AS_LIST, false, typeid(zvpBvTreeStreamAgent),
         typeid(zvpSymmetricAgent<zvpBvTreeStreamAgent>), 0},
        {zvpConvexListFilter::TREAT_CONVEX_LIST_AS_LIST, true, typeid(zvpShapeCollectionAgent),
         typeid(zvpSymmetricAgent<zvpShapeCollectionAgent>), 2},
        {zvpConvexListFilter::TREAT_CONVEX_LIST_AS_CONVEX, true, typeid(zvpBvTreeStreamAgent),
         typeid(zvpSymmetricAgent<zvpBvTreeStreamAgent>), 2},
        {7, true, typeid(zvpNullAgent), typeid(zvpNullAgent), 2},
    };
    for (const Case& c : cases)
    {
        // Lives for one pass of the loop, so the pointer in m_input is replaced on each pass and
        // cleared after the last.
        FixedConvexListFilter filter(c.type);
        p.m_input.m_convexListFilter = &filter;
        zvTest::MessageCapture capture;
        zvpContactMgr* mgr = c.withMgr ? &p.m_mgr : ZV_NULL;
        zvpCollisionAgent* plain = zvpBvTreeStreamAgent::createForConvexList(listBody, p.m_b, p.m_input, mgr);
        zvpCollisionAgent* flipped = zvpBvTreeStreamAgent::createForConvexListFlipped(p.m_b, listBody, p.m_input, mgr);
        EXPECT_EQ(c.calls, filter.m_calls) << c.type;
        // Has to stop the test on null, because typeid applied to a dereferenced null pointer
        // throws.
        ASSERT_TRUE(plain && flipped);
        EXPECT_EQ(c.plain, typeid(*plain)) << c.type;
        EXPECT_EQ(c.flipped, typeid(*flipped)) << c.type;
        EXPECT_EQ(c.type == 7, capture.hasId(0xEAF09646)) << c.type;
        plain->cleanup(ZV_NULL);
        flipped->cleanup(ZV_NULL);
    }
    p.m_input.m_convexListFilter = ZV_NULL;
}
