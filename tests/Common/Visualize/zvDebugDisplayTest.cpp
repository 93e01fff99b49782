#include <Common/Visualize/Shape/zvDisplayShapes.h>
#include <Common/Visualize/zvDebugDisplay.h>
#include <Common/Visualize/zvDisplayGeometryBuilder.h>

#include <Support/zvRecordingDisplayHandler.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
    using Handler = zvTest::RecordingDisplayHandler;

    void expectPoint(const zvVector4f& v, float x, float y, float z)
    {
        EXPECT_EQ(v.getComponent<0>(), x);
        EXPECT_EQ(v.getComponent<1>(), y);
        EXPECT_EQ(v.getComponent<2>(), z);
    }

    void expectLine(const Handler::Call& c, const zvVector4f& a, const zvVector4f& b)
    {
        ASSERT_EQ(c.m_op, "displayLine");
        expectPoint(c.m_points[0], a.getComponent<0>(), a.getComponent<1>(), a.getComponent<2>());
        expectPoint(c.m_points[1], b.getComponent<0>(), b.getComponent<1>(), b.getComponent<2>());
    }

    class DebugDisplay : public ::testing::Test
    {
    protected:
        DebugDisplay() : m_display(static_cast<zvDebugDisplay*>(zvDebugDisplay::create())) {}
        ~DebugDisplay() override { m_display->removeReference(); }
        zvDebugDisplay* m_display;
    };
} // namespace

TEST_F(DebugDisplay, RegistersAsTheProcessSingletonUnderItsName)
{
    zvDebugDisplay::registerSingleton();
    zvSingletonInitNode* node = zvSingletonInitNode::findByName(zvSingletonInitNode::s_head, "zvDebugDisplay");
    ASSERT_NE(node, nullptr);
    zvReferencedObject* made = node->m_createFunc();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<zvDebugDisplay*>(made)->getNumDebugDisplayHandlers(), 0);
    EXPECT_EQ(static_cast<zvDebugDisplay*>(made)->m_arrayLock->getSpinCount(), 1000);
    made->removeReference();
}

TEST_F(DebugDisplay, FansOutToEveryHandlerInRegistrationOrderWithRemovalMovingTheLast)
{
    m_display->displayPoint(zvVector4f(1, 2, 3), 0xFFFFFFFF, 0, 0); // no handler: nothing to reach

    Handler h1, h2, h3;
    m_display->addDebugDisplayHandler(&h1);
    m_display->addDebugDisplayHandler(&h1);
    m_display->displayLine(zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), 0xFF00FF00, 7, 3);
    EXPECT_EQ(h1.m_calls.size(), 2u);
    m_display->removeDebugDisplayHandler(&h1);
    m_display->displayLine(zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), 0xFF00FF00, 7, 3);
    EXPECT_EQ(h1.m_calls.size(), 3u);
    EXPECT_EQ(h1.m_calls[2].m_color, 0xFF00FF00u);
    EXPECT_EQ(h1.m_calls[2].m_id, 7u);
    EXPECT_EQ(h1.m_calls[2].m_tag, 3);

    m_display->clearDebugDisplayHandlers();
    m_display->addDebugDisplayHandler(&h1);
    m_display->addDebugDisplayHandler(&h2);
    m_display->addDebugDisplayHandler(&h3);
    m_display->removeDebugDisplayHandler(&h1);
    Handler stranger;
    m_display->removeDebugDisplayHandler(&stranger);
    ASSERT_EQ(m_display->getNumDebugDisplayHandlers(), 2);
    EXPECT_EQ(m_display->m_debugDisplayHandlers[0], &h3);
    EXPECT_EQ(m_display->m_debugDisplayHandlers[1], &h2);
}

TEST_F(DebugDisplay, AHandlerChangingTheListDuringACallIsSafeAndMissesOnlyAMovedHandler)
{
    Handler adder, added, remover;
    adder.m_onCall = [&]
    {
        if (m_display->getNumDebugDisplayHandlers() < 3)
            m_display->addDebugDisplayHandler(&added);
    };
    m_display->addDebugDisplayHandler(&adder);
    m_display->addDebugDisplayHandler(&remover);
    m_display->displayPoint(zvVector4f(0, 0, 0), 0, 0, 0);
    EXPECT_EQ(adder.m_calls.size(), 1u);
    EXPECT_EQ(remover.m_calls.size(), 1u);
    EXPECT_EQ(added.m_calls.size(), 1u); // appended behind the loop, reached in the same call

    remover.m_onCall = [&] { m_display->removeDebugDisplayHandler(&remover); };
    m_display->displayPoint(zvVector4f(0, 0, 0), 0, 0, 0);
    EXPECT_EQ(adder.m_calls.size(), 2u);
    EXPECT_EQ(remover.m_calls.size(), 2u);
    ASSERT_EQ(m_display->getNumDebugDisplayHandlers(), 2);
    // The last handler moved into the removed one's slot, behind the loop: passed over this once.
    EXPECT_EQ(m_display->m_debugDisplayHandlers[1], &added);
    EXPECT_EQ(added.m_calls.size(), 1u);
}

TEST_F(DebugDisplay, ThreadsDrawingAtOnceReachTheHandlerOneAtATime)
{
    Handler h;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    h.m_onCall = [&]
    {
        if (inside.fetch_add(1) != 0)
            overlapped = true;
        inside.fetch_sub(1);
    };
    m_display->addDebugDisplayHandler(&h);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 10000; ++i)
                    m_display->displayLine(zvVector4f(0, 0, 0), zvVector4f(1, 1, 1), 0, i, 0);
            });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(h.m_calls.size(), 40000u);
    EXPECT_FALSE(overlapped.load());
}

TEST_F(DebugDisplay, ArrowStarBoxesAndPlaneDrawTheirLinesInOrder)
{
    Handler h;
    m_display->addDebugDisplayHandler(&h);
    const zvVector4f s(1, 2, 3);
    m_display->displayArrow(s, zvVector4f(0, 0, 1), 0xFFFF0000, 0, 0);
    ASSERT_EQ(h.m_calls.size(), 5u);
    const float w = 0.14999998f;
    const float bz = 3.0f + 0.85f;
    expectLine(h.m_calls[0], s, zvVector4f(1, 2, 4));
    expectLine(h.m_calls[1], zvVector4f(1, 2, 4), zvVector4f(1 - w, 2, bz));
    expectLine(h.m_calls[2], zvVector4f(1, 2, 4), zvVector4f(1 + w, 2, bz));
    expectLine(h.m_calls[3], zvVector4f(1, 2, 4), zvVector4f(1, 2 - w, bz));
    expectLine(h.m_calls[4], zvVector4f(1, 2, 4), zvVector4f(1, 2 + w, bz));

    h.m_calls.clear();
    m_display->displayArrow(s, zvVector4f(1e-4f, 0, 0), 0, 0, 0);
    EXPECT_TRUE(h.m_calls.empty());

    m_display->displayStar(s, 2.0f, 0, 0, 0);
    ASSERT_EQ(h.m_calls.size(), 3u);
    expectLine(h.m_calls[0], zvVector4f(3, 2, 3), zvVector4f(-1, 2, 3));
    expectLine(h.m_calls[1], zvVector4f(1, 4, 3), zvVector4f(1, 0, 3));
    expectLine(h.m_calls[2], zvVector4f(1, 2, 5), zvVector4f(1, 2, 1));

    h.m_calls.clear();
    m_display->displayAabb(zvAabb(zvVector4f(0, 0, 0), zvVector4f(1, 2, 3)), 0, 0, 0);
    ASSERT_EQ(h.m_calls.size(), 12u);
    expectLine(h.m_calls[0], zvVector4f(0, 0, 0), zvVector4f(0, 2, 0));
    expectLine(h.m_calls[3], zvVector4f(1, 2, 3), zvVector4f(1, 2, 0));
    expectLine(h.m_calls[11], zvVector4f(1, 0, 3), zvVector4f(1, 0, 0));

    h.m_calls.clear();
    zvTransformf t;
    t.setIdentity();
    t.setTranslation(zvVector4f(10, 0, 0));
    m_display->displayTransformedAabb(t, zvAabb(zvVector4f(0, 0, 0), zvVector4f(1, 1, 1)), 0, 0, 0);
    ASSERT_EQ(h.m_calls.size(), 12u);
    expectLine(h.m_calls[1], zvVector4f(11, 0, 0), zvVector4f(11, 1, 0));

    h.m_calls.clear();
    m_display->displayPlane(zvVector4f(0, 0, 1, 0), zvVector4f(0, 0, 0), 1.0f, 0, 0, 0);
    ASSERT_EQ(h.m_calls.size(), 9u);
    expectLine(h.m_calls[0], zvVector4f(1, 1, 0), zvVector4f(1, -1, 0));
    expectLine(h.m_calls[4], zvVector4f(0, 0, 0), zvVector4f(0, 0, 1));
}

TEST_F(DebugDisplay, FramesAndPosesUseTheirFixedColours)
{
    Handler h;
    m_display->addDebugDisplayHandler(&h);
    zvTransformf t;
    t.setIdentity();
    m_display->displayFrame(t, 2.0f, 4, 5);
    ASSERT_EQ(h.m_calls.size(), 15u);
    EXPECT_EQ(h.m_calls[0].m_color, 0xFFFF0000u);
    EXPECT_EQ(h.m_calls[5].m_color, 0xFF008000u);
    EXPECT_EQ(h.m_calls[10].m_color, 0xFF0000FFu);
    expectLine(h.m_calls[5], zvVector4f(0, 0, 0), zvVector4f(0, 2, 0));

    h.m_calls.clear();
    zvQsTransformf poses[3];
    for (zvQsTransformf& p : poses)
        p.setIdentity();
    poses[1].m_translation = zvVector4f(0, 4, 0);
    poses[2].m_translation = zvVector4f(0, 0, 1);
    // Bone 2 names a parent beyond the skeleton: drawn as a root.
    const zvInt16 parents[3] = {-1, 0, 7};
    zvQsTransformf world;
    world.setIdentity();
    m_display->displayModelSpacePose(3, parents, poses, world, 1, 2, 0xFF123456);
    ASSERT_EQ(h.m_calls.size(), 12u);
    EXPECT_EQ(h.m_calls[0].m_color, 0xFF123456u);
    EXPECT_EQ(h.m_calls[1].m_color, 0x7FFF0000u);
    EXPECT_EQ(h.m_calls[2].m_color, 0x7F00FF00u);
    EXPECT_EQ(h.m_calls[3].m_color, 0x7F0000FFu);
    expectLine(h.m_calls[1], zvVector4f(0, 0, 0), zvVector4f(0.25f, 0, 0)); // root: length 1
    expectLine(h.m_calls[4], zvVector4f(0, 4, 0), zvVector4f(0, 0, 0));
    expectLine(h.m_calls[5], zvVector4f(0, 4, 0), zvVector4f(1, 4, 0)); // bone length 4
    expectLine(h.m_calls[8], zvVector4f(0, 0, 1), zvVector4f(0, 0, 0));
    EXPECT_EQ(h.m_calls[8].m_id, 1u);
    EXPECT_EQ(h.m_calls[8].m_tag, 2);
}

TEST_F(DebugDisplay, LocalPosesComposeAndTreatALaterParentAsARoot)
{
    Handler h;
    m_display->addDebugDisplayHandler(&h);
    zvQsTransformf local[3];
    for (zvQsTransformf& p : local)
        p.setIdentity();
    local[0].m_translation = zvVector4f(1, 0, 0);
    local[1].m_translation = zvVector4f(0, 2, 0);
    local[2].m_translation = zvVector4f(0, 0, 3);
    const zvInt16 parents[3] = {-1, 0, 2};
    zvQsTransformf world;
    world.setIdentity();
    zvTest::MessageCapture capture;
    m_display->displayLocalSpacePose(3, parents, local, world, 0, 0, 0xFFFFFFFF);
    EXPECT_EQ(capture.count("(parentIndices[i] == -1) || (parentIndices[i] < i)"), 1);
    ASSERT_EQ(h.m_calls.size(), 12u);
    expectLine(h.m_calls[4], zvVector4f(1, 2, 0), zvVector4f(1, 0, 0));
    // Composed as a root; drawn towards its own (now model-space) pose, the parent it names.
    expectLine(h.m_calls[8], zvVector4f(0, 0, 3), zvVector4f(0, 0, 3));
}

TEST_F(DebugDisplay, ALitTriangleGetsTheTwoLightShading)
{
    zvDebugDisplay::replaceInstance(m_display);
    m_display->addReference();
    Handler h;
    m_display->addDebugDisplayHandler(&h);
    m_display->displayLitTriangle(zvVector4f(0, 0, 0), zvVector4f(0, 0, 1), zvVector4f(1, 0, 0), 0xFFFFFFFF);
    m_display->displayLitTriangle(zvVector4f(0, 0, 0), zvVector4f(0, 0, 1), zvVector4f(0, 0, 2), 0xFFFFFFFF);
    ASSERT_EQ(h.m_calls.size(), 1u);
    const float lit = 0.05f + 0.75f * (0.5f + 0.5f * 0.9f * 2.0f / std::sqrt(5.25f));
    const float back = (0.5f - 0.5f * 0.9f * 2.0f / std::sqrt(14.0f));
    EXPECT_EQ(h.m_calls[0].m_color, zvColor::rgbaFromFloats(lit, lit + back * 0.05f, lit + back * 0.08f, 1.0f));
    EXPECT_EQ(h.m_calls[0].m_id, 0u);
    zvDebugDisplay::replaceInstance(ZV_NULL);
}

TEST_F(DebugDisplay, HandlerBaseBodiesSendUnderTheGeometrysTransformAndStopAtTheFirstFailure)
{
    Handler h;
    zvDisplayBox* box = new zvDisplayBox(zvVector4f(1, 1, 1));
    zvTransformf t;
    t.setIdentity();
    t.setTranslation(zvVector4f(5, 6, 7));
    box->setTransform(t);
    h.addSingleGeometry(box, 9, 1, 0);
    ASSERT_EQ(h.m_calls.size(), 1u);
    EXPECT_EQ(h.m_calls[0].m_count, 1);
    expectPoint(h.m_calls[0].m_points[0], 5, 6, 7);
    box->removeReference();

    h.m_calls.clear();
    zvTransformf ts[3] = {t, t, t};
    const zvDisplayId ids[3] = {1, 2, 3};
    EXPECT_EQ(h.updateGeometries(ts, ids, 0, 0), ZV_SUCCESS);
    EXPECT_TRUE(h.m_calls.empty());
    h.m_failUpdateAt = 1;
    EXPECT_EQ(h.updateGeometries(ts, ids, 3, 0), ZV_FAILURE);
    EXPECT_EQ(h.m_calls.size(), 2u);
}

namespace
{
    class EmptyConvexBuilder : public zvDisplayGeometryBuilder
    {
    public:
        int m_empties = 2;
        bool m_withGood = false;
        void buildDisplayGeometries(const void*, zvArrayBase<zvDisplayGeometry*>& out) override
        {
            for (int i = 0; i < m_empties; ++i)
                out._pushBack(zvArray<zvDisplayGeometry*>::getAllocator(), new zvDisplayConvex(ZV_NULL));
            if (m_withGood)
                out._pushBack(zvArray<zvDisplayGeometry*>::getAllocator(), new zvDisplayConvex(new zvGeometry()));
        }
    };
} // namespace

TEST_F(DebugDisplay, AddingFromASourceDropsConvexesWithoutGeometry)
{
    Handler h;
    EmptyConvexBuilder builder;
    zvTest::MessageCapture capture;
    EXPECT_EQ(h.addGeometryFromSource(ZV_NULL, &builder, zvTransformf::getIdentity(), 1, 0, 0), ZV_FAILURE);
    EXPECT_EQ(capture.count("Unable to build display geometry from source"), 2);
    EXPECT_TRUE(h.m_calls.empty());

    builder.m_withGood = true;
    EXPECT_EQ(h.addGeometryFromSource(ZV_NULL, &builder, zvTransformf::getIdentity(), 1, 0, 0), ZV_SUCCESS);
    ASSERT_EQ(h.calls("addGeometry").size(), 1u);
    EXPECT_EQ(h.m_calls[0].m_count, 1);

    int budget = 0;
    capture.clear();
    builder.m_withGood = false;
    builder.m_empties = 0;
    zvArray<zvDisplayGeometry*> list;
    EXPECT_TRUE(builder.buildPartialDisplayGeometries(ZV_NULL, budget, ZV_NULL, list));
    EXPECT_TRUE(capture.contains("Cannot build a shape display for 0 numSimpleShapes."));
    EXPECT_EQ(budget, -1);
    EXPECT_EQ(builder.getInitialContinueData(ZV_NULL), nullptr);
    list.clearAndDeallocate();
}
