/*
 * Exercises the agent that collides a convex shape with a list of convex children, using a sphere
 * or box against a list of two cubes. The agent starts in GSK mode, treating the list as one hull,
 * and can change to stream mode, where each child has its own entry and contact points. The tests
 * drive both changes of mode, the filter answers that decide which agent is created, and the
 * queries that try the hull before the children. ListPair owns the shapes, filter and contact
 * manager, and its destructor checks that no contact id is left behind.
 */
#include <Rigidsim/Collide/Agent/Deprecated/ConvexList/zvpConvexListAgent.h>

#include <Rigidsim/Collide/Agent/CompoundAgent/ShapeCollection/zvpShapeCollectionAgent.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/zvpConvexAgentTestUtil.h>
#include <Rigidsim/Collide/Agent/Util/zvpSymmetricAgent.h>
#include <Rigidsim/Collide/Agent3/Machine/1n/zvpAgent1nMachine.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Rigidsim/Collide/Filter/zvpConvexListFilter.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Support/zvTestSupport.h>

#include "zvpConvexListTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <typeinfo>
#include <vector>

using namespace zvTest;

namespace
{
    /// Refuses the children of the list whose keys it holds.
    class RefusingFilter : public zvpNullCollisionFilter
    {
    public:
        using zvpNullCollisionFilter::isCollisionEnabled;
        // The container overload is the one asked about single children; the using line above
        // keeps the base class's other overloads visible, which this override would otherwise
        // hide.
        bool isCollisionEnabled(const zvpCollisionInput&, const zvpCdBody&, const zvpCdBody&, const zvpShapeContainer&,
                                zvpShapeKey key) const override
        {
            return m_refused.count(key) == 0;
        }
        std::set<zvpShapeKey> m_refused;
    };

    /// Answers per list shape; lists it does not know are treated normally.
    class AnswerFilter : public zvpConvexListFilter
    {
    public:
        ConvexListCollisionType getConvexListCollisionType(const zvpCdBody& list, const zvpCdBody&,
                                                           const zvpCollisionInput&) const override
        {
            const auto it = m_answers.find(list.getShape());
            return it == m_answers.end() ? TREAT_CONVEX_LIST_AS_NORMAL : ConvexListCollisionType(it->second);
        }
        // Answers are kept as int so that a test can plant 7, which is none of the enum's
        // treatments.
        std::map<const zvpShape*, int> m_answers;
    };

    /// Every point with the shape key of its body B and its distance.
    class KeyCollector : public zvpCdPointCollector
    {
    public:
        void addCdPoint(const zvpCdPoint& point) override
        {
            m_keysB.push_back(point.m_cdBodyB->getShapeKey());
            m_distances.push_back(point.m_contact.getDistance());
        }
        std::vector<zvpShapeKey> m_keysB;
        std::vector<zvReal> m_distances;
    };

    /// A sphere of radius 0.3 (or any shape) and the two-cube list; flipped puts the list first.
    struct ListPair
    {
        // With flipped set the list becomes body A and the convex shape body B. When other is
        // given it takes the place of the sphere, which is still built but not used.
        explicit ListPair(zvReal firstTop = 0.2f, bool flipped = false, const zvpShape* other = ZV_NULL)
            : m_sphere(0.3f), m_list(makeTwoCubeList(firstTop)),
              m_pair(flipped ? static_cast<const zvpShape*>(m_list) : (other ? other : &m_sphere),
                     flipped ? (other ? other : &m_sphere) : static_cast<const zvpShape*>(m_list))
        {
            // The sphere is a member and dies with this object, so it must not be deleted through
            // its reference count.
            m_sphere.setNotOwned();
            m_pair.m_a.m_collidable.setAllowedPenetrationDepth(0.02f);
            m_pair.m_b.m_collidable.setAllowedPenetrationDepth(0.02f);
            m_pair.m_input.m_filter = &m_filter;
        }
        ~ListPair()
        {
            // Cleanup comes before the check, so ids that the agent fails to give back show up as
            // live. m_agent stays null in tests that make their agent through m_pair or directly,
            // and those have to clean up themselves.
            if (m_agent)
                m_agent->cleanup(ZV_NULL);
            EXPECT_TRUE(m_mgr.m_live.empty());
            m_list->removeReference();
        }
        // The body that is not the list; the argument has to match the flag given to the
        // constructor.
        MovingBody& other(bool flipped) { return flipped ? m_pair.m_b : m_pair.m_a; }
        zvpConvexListAgent* create()
        {
            m_agent = m_pair.create(&m_mgr);
            // The cast also succeeds for the flipped pair, whose symmetric wrapper derives from
            // the list agent. It gives null if another kind of agent was made, while m_agent still
            // holds that agent for cleanup.
            return dynamic_cast<zvpConvexListAgent*>(m_agent);
        }
        int step() { return m_pair.step(m_agent); }
        // Looks the child's key up in the agent's track and reports only whether an entry exists;
        // the state pointer is just a required output. The agent must be a list agent, since the
        // cast result is used unchecked.
        bool hasChildEntry(zvpShapeKey key)
        {
            zvpAgentData* state;
            return zvAgent1nMachine_FindAgent(*agent()->getAgentTrack(), 0xFFFFFFFF, key, &state) != ZV_NULL;
        }
        zvpConvexListAgent* agent() { return dynamic_cast<zvpConvexListAgent*>(m_agent); }

        // Order matters: m_pair is built from m_sphere and m_list, so both have to be declared
        // before it.
        zvpSphereShape m_sphere;
        zvpConvexListShape* m_list;
        AgentPair m_pair;
        RefusingFilter m_filter;
        KeyRecordingMgr m_mgr;
        zvpCollisionAgent* m_agent = ZV_NULL;
    };
} // namespace

TEST(zvpConvexListAgent, OneChildKeepsGskModeWithThePointOnThatChild)
{
    for (bool flipped : {false, true})
    {
        ListPair p(0.2f, flipped);
        // Child 1 has its top at 0.5, so the sphere's depth is 0.79 - 0.3 - 0.5 = -0.01. That is
        // within the allowed penetration of 0.02, and the agent stays in GSK mode.
        p.other(flipped).place(zvVector4f(0.65f, 0.79f, 0));
        ASSERT_NE(nullptr, p.create()) << flipped;
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(1, p.step()) << flipped;
        EXPECT_TRUE(p.agent()->isInGskMode());
        ASSERT_FALSE(p.m_mgr.m_keysB.empty());
        for (zvpShapeKey k : p.m_mgr.m_keysB)
            EXPECT_EQ(1u, k);
        // From B towards A, whichever body is the list.
        const zvContactPoint& point = p.m_pair.m_output->m_contactPoints[0].m_contact;
        EXPECT_NEAR(flipped ? -1.0f : 1.0f, point.getSeparatingNormal().getComponent<1>(), 1e-4f);
        EXPECT_NEAR(-0.01f, point.getDistance(), 1e-4f);
    }
}

TEST(zvpConvexListAgent, SeamSwitchesToStreamModeAndBackOnThe27thStreamStep)
{
    ListPair p(0.5f);
    p.m_pair.m_a.place(zvVector4f(0, 0.79f, 0));
    ASSERT_NE(nullptr, p.create());
    // Over the seam the hull is overlapped by 0.01, but each cube's top edge is 0.1 to the side
    // and 0.29 below the centre. That is about 0.307 away, a gap of 0.007, so the hull shows a
    // contact that neither child has at that depth.
    const int n = p.step();
    ASSERT_FALSE(p.agent()->isInGskMode());
    // Only the children's points: the GSK points of the step were taken back and their ids removed.
    EXPECT_EQ(2, n);
    EXPECT_EQ(size_t(n), p.m_mgr.m_live.size());
    EXPECT_TRUE(p.hasChildEntry(0));
    EXPECT_TRUE(p.hasChildEntry(1));

    // A child the filter now refuses loses its entry and its point.
    p.m_filter.m_refused = {0};
    // The filter is applied at once: entry and point are gone before another step is run.
    p.m_agent->updateShapeCollectionFilter(p.m_pair.m_a, p.m_pair.m_b, p.m_pair.m_input, ZV_NULL);
    EXPECT_FALSE(p.hasChildEntry(0));
    EXPECT_TRUE(p.hasChildEntry(1));
    EXPECT_EQ(1u, p.m_mgr.m_live.size());

    // Still touching at the first hull test: stream mode stays. Then, far away, the next test returns.
    int steps = 1;
    // The entering step counted as 1, so these 26 bring the count to 27 and include the first hull
    // test. Each writes one point, as child 0 is still refused.
    for (; steps < 27; ++steps)
        EXPECT_EQ(1, p.step());
    EXPECT_FALSE(p.agent()->isInGskMode());
    p.m_pair.m_a.place(zvVector4f(0, 5, 0));
    // The limit of 80 only keeps a failing agent from looping for ever; the expected end is at 54.
    while (!p.agent()->isInGskMode() && steps < 80)
    {
        EXPECT_EQ(0, p.step());
        ++steps;
    }
    // The hull is tested on every 27th stream step, counting the one that entered stream mode.
    EXPECT_EQ(2 * 27, steps);
    EXPECT_TRUE(p.m_mgr.m_live.empty());
}

TEST(zvpConvexListAgent, OnlyADeepFirstContactStartsStreamMode)
{
    zvpBoxShape box(zvVector4f(0.2f, 0.2f, 0.2f), 0.0f);
    box.setNotOwned();
    for (bool deepFirst : {true, false})
    {
        ListPair p(0.2f, false, &box);
        // The box reaches 0.2 down, so at 0.6 it is 0.6 - 0.2 - 0.5 = -0.1 deep, well past the
        // allowed 0.02, and at 0.69 only 0.01 deep.
        p.m_pair.m_a.place(zvVector4f(0.6f, deepFirst ? 0.6f : 0.69f, 0));
        ASSERT_NE(nullptr, p.create());
        p.step();
        EXPECT_EQ(!deepFirst, p.agent()->isInGskMode()) << deepFirst;
        // Both runs now have the deep position. The one that began shallow must stay in GSK mode,
        // which shows that depth on a later step does not start stream mode.
        p.m_pair.m_a.place(zvVector4f(0.6f, 0.6f, 0));
        p.step();
        EXPECT_EQ(!deepFirst, p.agent()->isInGskMode()) << deepFirst;
    }
}

TEST(zvpConvexListAgent, CreateFunctionsFollowTheConvexListFilter)
{
    typedef zvpConvexListFilter F;
    // The plain list agent has the list as body B and its symmetric form has it as body A. For the
    // collection agent it is the other way round: plain means that the list is body A.
    enum Made
    {
        LIST_AGENT,
        SYMMETRIC_LIST_AGENT,
        COLLECTION,
        SYMMETRIC_COLLECTION,
        GSK,
        NULL_AGENT
    };
    struct Case
    {
        int which; // 0 create (sphere, list), 1 createFlipped (list, sphere), 2 createForListPair
        // A value of -1 means that the body is no list and gets no answer. With two lists both are
        // answered, and the treatment of A and B together picks the agent.
        int answerA, answerB;
        Made made;
    } cases[] = {
        {0, -1, F::TREAT_CONVEX_LIST_AS_NORMAL, LIST_AGENT},
        {0, -1, F::TREAT_CONVEX_LIST_AS_LIST, SYMMETRIC_COLLECTION},
        {0, -1, F::TREAT_CONVEX_LIST_AS_CONVEX, GSK},
        {0, -1, 7, NULL_AGENT},
        {1, F::TREAT_CONVEX_LIST_AS_NORMAL, -1, SYMMETRIC_LIST_AGENT},
        {1, F::TREAT_CONVEX_LIST_AS_LIST, -1, COLLECTION},
        {1, F::TREAT_CONVEX_LIST_AS_CONVEX, -1, GSK},
        {1, 7, -1, NULL_AGENT},
        {2, F::TREAT_CONVEX_LIST_AS_NORMAL, F::TREAT_CONVEX_LIST_AS_CONVEX, SYMMETRIC_LIST_AGENT},
        {2, F::TREAT_CONVEX_LIST_AS_LIST, F::TREAT_CONVEX_LIST_AS_CONVEX, COLLECTION},
        {2, F::TREAT_CONVEX_LIST_AS_CONVEX, F::TREAT_CONVEX_LIST_AS_NORMAL, LIST_AGENT},
        {2, F::TREAT_CONVEX_LIST_AS_CONVEX, F::TREAT_CONVEX_LIST_AS_LIST, SYMMETRIC_COLLECTION},
        {2, F::TREAT_CONVEX_LIST_AS_CONVEX, F::TREAT_CONVEX_LIST_AS_CONVEX, GSK},
        {2, F::TREAT_CONVEX_LIST_AS_CONVEX, 7, NULL_AGENT},
        {2, 7, F::TREAT_CONVEX_LIST_AS_NORMAL, NULL_AGENT},
    };
    zvpConvexListShape* second = makeTwoCubeList(0.2f);
    for (const Case& c : cases)
    {
        ListPair p(0.2f, c.which == 1, c.which == 2 ? second : ZV_NULL);
        AnswerFilter filter;
        // Body A and body B of the pair, whichever of them is a list.
        const zvpShape* a = p.m_pair.m_a.m_collidable.getShape();
        const zvpShape* b = p.m_pair.m_b.m_collidable.getShape();
        if (c.answerA >= 0)
            filter.m_answers[a] = c.answerA;
        if (c.answerB >= 0)
            filter.m_answers[b] = c.answerB;
        if (c.which == 2)
        {
            // The second list is body B.
            p.m_pair.m_b.m_collidable.setShape(second);
            // The pair was built as (second, m_list) and is now turned into (m_list, second). The
            // answers were stored by shape for the old order, so both entries are written again:
            // answerA for m_list and answerB for second.
            filter.m_answers.erase(b);
            if (c.answerB >= 0)
                filter.m_answers[second] = c.answerB;
            filter.m_answers[p.m_list] = c.answerA;
            p.m_pair.m_a.m_collidable.setShape(p.m_list);
        }
        p.m_pair.m_input.m_convexListFilter = &filter;
        for (bool withMgr : {true, false})
        {
            MessageCapture capture;
            zvpCollisionAgent* agent = p.m_pair.create(withMgr ? &p.m_mgr : ZV_NULL);
            ASSERT_NE(nullptr, agent);
            // The exact type is compared because a symmetric wrapper derives from the agent it
            // wraps, and a dynamic_cast would accept either.
            const std::type_info& made = typeid(*agent);
            // Without a contact manager the filter's answer is not used: even a row expecting GSK
            // or the null agent gets a collection agent, symmetric when the list is body B.
            const Made expected = withMgr ? c.made : (c.which == 0 ? SYMMETRIC_COLLECTION : COLLECTION);
            switch (expected)
            {
            case LIST_AGENT:
                EXPECT_EQ(typeid(zvpConvexListAgent), made);
                break;
            case SYMMETRIC_LIST_AGENT:
                EXPECT_EQ(typeid(zvpSymmetricAgent<zvpConvexListAgent>), made);
                break;
            case COLLECTION:
                EXPECT_EQ(typeid(zvpShapeCollectionAgent), made);
                break;
            case SYMMETRIC_COLLECTION:
                EXPECT_EQ(typeid(zvpSymmetricAgent<zvpShapeCollectionAgent>), made);
                break;
            case GSK:
                EXPECT_EQ(typeid(zvpPredGskfAgent), made);
                break;
            case NULL_AGENT:
                EXPECT_EQ(zvpNullAgent::getNullAgent(), agent);
                break;
            }
            // The report belongs to the unknown answer alone, so it must be absent whenever a real
            // agent was made.
            EXPECT_EQ(expected == NULL_AGENT, capture.hasId(0xEAF09646));
            agent->cleanup(ZV_NULL);
        }
    }
    second->removeReference();
}

TEST(zvpConvexListAgent, QueriesTestTheHullFirst)
{
    ListPair p(0.5f);
    // The tolerance has to exceed the largest gap tried, or the far case would return no point.
    p.m_pair.m_input.m_tolerance = 3.0f;
    const zvReal hullUse = p.m_list->m_minDistanceToUseConvexHullForGetClosestPoints;
    const zvpCollisionDispatcher::AgentFuncs& funcs = p.m_pair.funcs();
    struct
    {
        zvReal gap;
        // The first case expects the key of the list body itself, because the point is on the hull
        // and belongs to no child.
        std::vector<zvpShapeKey> keys;
    } cases[] = {
        {hullUse + 0.5f, {p.m_pair.m_b.m_collidable.getShapeKey()}}, {hullUse - 0.5f, {0, 1}}, {-0.01f, {0, 1}}};
    // Over the seam: one hull point far away, else one point per child (each top edge is 0.1 off the centre).
    for (const auto& c : cases)
    {
        // The sphere's radius of 0.3 plus the list's top at 0.5 gives 0.8, so gap is the distance
        // to the hull.
        p.m_pair.m_a.place(zvVector4f(0, 0.8f + c.gap, 0));
        KeyCollector k;
        funcs.m_getClosestPointsFunc(p.m_pair.m_a, p.m_pair.m_b, p.m_pair.m_input, k);
        // Sorting makes the comparison independent of the order in which children are visited.
        std::sort(k.m_keysB.begin(), k.m_keysB.end());
        EXPECT_EQ(c.keys, k.m_keysB) << c.gap;
        if (c.keys.size() == 1)
        {
            EXPECT_NEAR(c.gap, k.m_distances[0], 1e-4f);
        }
    }

    // Penetrations: none while the hulls are apart, the children's once they overlap.
    p.m_pair.m_a.place(zvVector4f(0.6f, 0.9f, 0));
    // At 0.9 the sphere is 0.9 - 0.3 - 0.5 = 0.1 clear of the top; at 0.7 it is 0.1 deep in child
    // 1 alone.
    EXPECT_EQ(0, p.m_pair.queryPenetrations());
    p.m_pair.m_a.place(zvVector4f(0.6f, 0.7f, 0));
    EXPECT_EQ(1, p.m_pair.queryPenetrations());

    // A cast down onto child 1 hits its top; one passing beside the hull reports nothing.
    for (zvReal x : {0.6f, 3.0f})
    {
        p.m_pair.m_a.place(zvVector4f(x, 2.8f, 0));
        zvpLinearCastCollisionInput cast;
        // The shared input is copied first, since it would otherwise overwrite the tolerance of 0
        // set next.
        static_cast<zvpCollisionInput&>(cast) = p.m_pair.m_input;
        cast.m_tolerance = 0.0f;
        cast.setPathAndTolerance(zvVector4f(0, -4, 0), 0.0f);
        cast.m_maxExtraPenetration = 0.01f;
        KeyCollector k;
        funcs.m_linearCastFunc(p.m_pair.m_a, p.m_pair.m_b, cast, k, ZV_NULL);
        if (x < 1.0f)
        {
            ASSERT_EQ(1u, k.m_keysB.size());
            EXPECT_EQ(1u, k.m_keysB[0]);
            // The sphere has 2.8 - 0.3 - 0.5 = 2 to fall on a path of length 4, so it hits at 0.5.
            EXPECT_NEAR(2.0f / 4.0f, k.m_distances[0], 0.01f) << "the fraction";
        }
        else
            EXPECT_TRUE(k.m_keysB.empty());
    }
}

TEST(zvpConvexListAgent, ProcessWithoutContactManagerReportsAndWritesNothing)
{
    ListPair p;
    p.m_pair.m_a.place(zvVector4f(0.65f, 0.79f, 0));
    // The agent is built directly because the registered create functions give a collection agent
    // when there is no contact manager.
    zvpCollisionAgent* agent =
        zvpNewAgent<zvpConvexListAgent>(p.m_pair.m_a, p.m_pair.m_b, p.m_pair.m_input, (zvpContactMgr*)ZV_NULL);
    MessageCapture capture;
    EXPECT_EQ(0, p.m_pair.step(agent));
    EXPECT_TRUE(capture.hasId(0x57213DF1));
    agent->cleanup(ZV_NULL);
}
