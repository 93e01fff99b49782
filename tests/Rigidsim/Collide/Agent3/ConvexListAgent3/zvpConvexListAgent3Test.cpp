/*
 * Follows the convex-list agent between its two ways of working: GSK mode, with one manifold for
 * the pair, and stream mode, with agents for the children. The fixture owns the bodies, the
 * agent's data buffer and the input; create must come before step, and place moves a body between
 * steps. The tests read the mode from the data buffer, the distance from the plane's w, and the
 * child keys and live ids from the recording manager.
 */
#include <Rigidsim/Collide/Agent3/ConvexListAgent3/zvpConvexListAgent3.h>

#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Support/zvTestSupport.h>

#include "../../Agent/Deprecated/ConvexList/zvpConvexListTestUtil.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace zvTest;

namespace
{
    /// A box against the two-cube convex list.
    struct ConvexListFixture : AgentDispatcher
    {
        // With firstTop at 0.2 a small box at x = 0.6 touches child 1 alone, whose top is at 0.5.
        // With firstTop at 0.5 a long body can rest on both children.
        explicit ConvexListFixture(zvReal firstTop = 0.2f)
        {
            m_list = makeTwoCubeList(firstTop);
            m_b = std::make_unique<MovingBody>(m_list);
            // Both bodies allow 0.02. The resting height of 0.69 used below is 0.01 deep and stays
            // within it.
            m_b->m_collidable.setAllowedPenetrationDepth(0.02f);
            m_in.m_input = &m_input;
            m_in.m_contactMgr = &m_keyMgr;
            m_in.m_overrideBodyA = ZV_NULL;
            m_in.m_distAtT1 = 0.0f;
            m_in.m_linearTimInfo.setZero();
        }
        // The agent goes first, while both bodies live, and must hand back every id; then the
        // bodies go, and last the list that B's body uses. Without a create there is no agent to
        // destroy, which a null m_a tells.
        ~ConvexListFixture()
        {
            if (m_a)
                zvpConvexListAgent3_destroy(&m_entry, data(), &m_keyMgr, ZV_NULL, m_dispatcher);
            EXPECT_TRUE(m_keyMgr.m_live.empty());
            m_a.reset();
            m_b.reset();
            m_list->removeReference();
        }
        zvpAgentData* data() { return reinterpret_cast<zvpAgentData*>(m_data); }
        zvpConvexListAgent3Data& state() { return *reinterpret_cast<zvpConvexListAgent3Data*>(m_data); }
        void create(const zvpShape* shapeA, const zvVector4f& at)
        {
            m_a = std::make_unique<MovingBody>(shapeA, at);
            m_a->m_collidable.setAllowedPenetrationDepth(0.02f);
            m_in.m_bodyA = &m_a->m_collidable;
            m_in.m_bodyB = &m_b->m_collidable;
            m_in.m_aTb.setMulInverseMul(m_a->m_collidable.getTransform(), m_b->m_collidable.getTransform());
            zvpConvexListAgent3_create(m_in, &m_entry, data());
        }
        void step()
        {
            // Worked out again each step, because place may have moved a body since the last one.
            m_in.m_aTb.setMulInverseMul(m_a->m_collidable.getTransform(), m_b->m_collidable.getTransform());
            m_output->reset();
            zvpConvexListAgent3_process(m_in, &m_entry, data(), &m_plane, *m_output);
        }

        KeyRecordingMgr m_keyMgr;
        zvpConvexListShape* m_list;
        std::unique_ptr<MovingBody> m_a, m_b;
        zvpAgent3ProcessInput m_in;
        zvpAgentEntry m_entry{};
        zvVector4f m_plane = zvVector4f(0, 0, 0, 0);
        // Room for the largest net agent size, aligned to 16 because the agent's data is read in
        // place through a cast.
        alignas(16) char m_data[zvpAgentNnTrack::MAX_NET_SIZE];
    };
} // namespace

TEST(zvpConvexListAgent3, RegisteredForConvexBodiesAndLists)
{
    AgentDispatcher d;
    for (int typeA : {int(zvcdShapeType::BOX), int(zvcdShapeType::CONVEX_LIST)})
        EXPECT_EQ(zvpConvexListAgent3_process,
                  d.m_dispatcher->getAgent3Funcs(d.m_dispatcher->getAgent3Type(typeA, zvcdShapeType::CONVEX_LIST, true))
                      .m_processFunc);
}

TEST(zvpConvexListAgent3, OneChildKeepsGskModeWithTheChildsKey)
{
    ConvexListFixture f;
    zvpBoxShape box(zvVector4f(0.2f, 0.2f, 0.2f), 0.0f);
    // The box covers x = 0.4 to 0.8 and its underside is at 0.69 - 0.2 = 0.49, which is 0.01 below
    // the top of child 1.
    f.create(&box, zvVector4f(0.6f, 0.69f, 0));
    for (int i = 0; i < 3; ++i)
        f.step();
    EXPECT_TRUE(f.state().isGskMode());
    EXPECT_GT(f.m_output->getNumContactPoints(), 0);
    ASSERT_FALSE(f.m_keyMgr.m_keysB.empty());
    // Although one manifold serves the whole list, its points must carry the touched child's key
    // and not a key for the list.
    for (zvpShapeKey k : f.m_keyMgr.m_keysB)
        EXPECT_EQ(1u, k);
}

TEST(zvpConvexListAgent3, TwoChildrenSwitchToStreamModeInTheSameStep)
{
    ConvexListFixture f(0.5f);
    // Spans x = -1 to 1, so it rests on both cubes at once.
    zvpBoxShape plank(zvVector4f(1.0f, 0.2f, 0.3f), 0.0f);
    f.create(&plank, zvVector4f(0, 0.69f, 0));
    f.step();
    ASSERT_FALSE(f.state().isGskMode());
    // Only the children's points: the GSK points of the step were taken back and their ids removed.
    EXPECT_GT(f.m_output->getNumContactPoints(), 0);
    EXPECT_EQ(size_t(f.m_output->getNumContactPoints()), f.m_keyMgr.m_live.size());
    // In stream mode w is a fixed, hugely negative number and not a measured distance.
    EXPECT_EQ(-0.5f * 3.40282e38f, f.m_plane.getComponent<3>());

    // Far away the hull test at the 27th stream step brings the agent back.
    f.m_a->place(zvVector4f(0, 5, 0));
    int steps = 0;
    // The limit of 40 ends the loop should the mode never change.
    while (!f.state().isGskMode() && steps < 40)
    {
        f.step();
        ++steps;
    }
    // The step before the move was the first in stream mode, so 26 more make the 27th.
    EXPECT_EQ(26, steps);
    EXPECT_TRUE(f.m_keyMgr.m_live.empty());
}

TEST(zvpConvexListAgent3, GskModeSkipsFarPredictionsAndOutputsTheKeptManifoldAgain)
{
    ConvexListFixture f;
    zvpBoxShape box(zvVector4f(0.2f, 0.2f, 0.2f), 0.0f);
    // Off the child's centre, so that the touching corner lies inside a face triangle, not on its diagonal.
    f.create(&box, zvVector4f(0.65f, 0.69f, 0));
    // Half a unit beyond the quality's reject-many distance, so the value stays on the far side
    // whatever that distance is.
    const zvReal predicted = f.m_input.m_collisionQualityInfo->m_rejectManyDistance + 0.5f;

    // Resting, but predicted beyond reject-many: no search, so no point and the prediction as distance.
    f.m_in.m_distAtT1 = predicted;
    // The agent is new and has no manifold yet, so skipping the search leaves nothing to output.
    f.step();
    EXPECT_TRUE(f.state().isGskMode());
    EXPECT_EQ(0, f.m_output->getNumContactPoints());
    EXPECT_TRUE(f.m_keyMgr.m_keysB.empty());
    EXPECT_EQ(predicted, f.m_plane.getComponent<3>());

    f.m_in.m_distAtT1 = 0.0f;
    f.step();
    const int kept = f.m_output->getNumContactPoints();
    ASSERT_GT(kept, 0);
    // The manager notes a key for each point added. An unchanged count later shows that the points
    // were output again without being added again.
    const size_t added = f.m_keyMgr.m_keysB.size();
    std::set<zvUint16> ids;
    for (int i = 0; i < kept; ++i)
        ids.insert(f.m_output->m_contactPoints[i].m_contactPointId);
    EXPECT_EQ(f.m_keyMgr.m_live, ids);

    // Predicted far again: the same points each step without a search (which would set the distance).
    f.m_in.m_distAtT1 = predicted;
    for (int step = 0; step < 3; ++step)
    {
        f.step();
        ASSERT_EQ(kept, f.m_output->getNumContactPoints());
        EXPECT_EQ(kept, f.m_entry.m_numContactPoints);
        for (int i = 0; i < kept; ++i)
        {
            EXPECT_EQ(1u, ids.count(f.m_output->m_contactPoints[i].m_contactPointId));
            // The boxes have not moved, so the kept points still show the true depth of 0.01,
            // whatever the prediction says.
            EXPECT_NEAR(-0.01f, f.m_output->m_contactPoints[i].m_contact.getDistance(), 1e-4f);
        }
        EXPECT_EQ(predicted, f.m_plane.getComponent<3>());
        EXPECT_EQ(added, f.m_keyMgr.m_keysB.size());
        EXPECT_TRUE(f.state().isGskMode());
    }
}

// Reaches the same deep pose by two routes. At y = 0.6 the box is 0.1 deep, well over the allowed
// 0.02. Met on the first step, this starts stream mode; after a step at 0.69 with a 0.01 deep
// contact, the agent stays in GSK mode.
TEST(zvpConvexListAgent3, OnlyADeepFirstContactStartsStreamMode)
{
    for (bool deepFirst : {true, false})
    {
        ConvexListFixture f;
        zvpBoxShape box(zvVector4f(0.2f, 0.2f, 0.2f), 0.0f);
        f.create(&box, zvVector4f(0.6f, deepFirst ? 0.6f : 0.69f, 0));
        f.step();
        f.m_a->place(zvVector4f(0.6f, 0.6f, 0));
        f.step();
        EXPECT_EQ(!deepFirst, f.state().isGskMode()) << deepFirst;
    }
}

TEST(zvpConvexListAgent3, MissingContactManagerLeavesNoOutput)
{
    ConvexListFixture f;
    zvpBoxShape box(zvVector4f(0.2f, 0.2f, 0.2f), 0.0f);
    f.create(&box, zvVector4f(0.6f, 0.69f, 0));
    f.m_in.m_contactMgr = ZV_NULL;
    MessageCapture capture;
    f.step();
    // The step must report the null manager and carry on without a point, because no id can be had
    // for one.
    EXPECT_TRUE(capture.hasId(0x57213DF1));
    EXPECT_EQ(0, f.m_output->getNumContactPoints());
    EXPECT_TRUE(f.m_keyMgr.m_live.empty());
    f.m_in.m_contactMgr = &f.m_keyMgr;
}
