// The duck-under analyzer on hand-built sections: two floors 0.4 apart with a
// beam hanging over the gap along it, and the clearance profile read back.

#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiDuckUnderAnalyzer.h>

#include "zvaiTraversalScenes.h"

#include <Support/zvTestSupport.h>

#include <string>

using namespace zvaiTraversalTest;

namespace
{
    /// Floors over x in [0, 3.8] at height 0 and [4.2, 8] at height z (y in [0, 4]) with the boxes.
    SectionSpec floorsAcrossAGap(float z, const std::vector<Box>& boxes)
    {
        SectionSpec s;
        s.m_faces = {rect(0, 0, 3.8f, 4), rect(4.2f, 0, 8, 4, z)};
        s.m_boxes = {floorBox({0, 0, 0, 3.8f, 4, 0}), floorBox({4.2f, 0, z, 8, 4, z})};
        s.m_boxes.insert(s.m_boxes.end(), boxes.begin(), boxes.end());
        return s;
    }

    /// A beam 0.2 thick over the gap, its underside at the height, over y in [y0, y1].
    Box beam(float height, float y0 = -1, float y1 = 5)
    {
        return cuttingBox({3.9f, y0, height, 4.1f, y1, height + 0.2f});
    }
} // namespace

TEST(zvaiDuckUnderAnalyzer, DucksUnderABeamWithinTheClearanceWindow)
{
    struct Case
    {
        std::string name;
        float z;
        std::vector<Box> boxes;
        std::vector<std::vector<float>> stretches;
    };
    const Case cases[] = {
        {"beam 1 above the gap", 0, {beam(1)}, {{0.2f, 3.8f}}},
        {"no beam", 0, {}, {}},
        {"beam lower than the least clearance", 0, {beam(0.3f)}, {}},
        {"beam higher than the most clearance", 0, {beam(3.5f)}, {}},
        {"floors 0.6 apart in height", 0.6f, {beam(1.5f)}, {}},
        {"beam over half the gap", 0, {beam(1, -1, 2)}, {{0.2f, 1.8f}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Scene scene({floorsAcrossAGap(c.z, c.boxes)});
        scene.run(new zvaiDuckUnderAnalyzer());
        const zvaiTraversalAnnotationLibrary& library = scene.library();
        expectStretches(library, 3.79f, c.stretches, 4.21f);
        expectOneWayPairs(library, ZVAI_TRAVERSAL_TYPE_DUCK_UNDER, 1.0f, 1, 3);
    }
}

TEST(zvaiDuckUnderAnalyzer, TheClearanceAtTheCrossingsMiddleIsTheBeamsUnderside)
{
    Scene scene({floorsAcrossAGap(0, {beam(1)})});
    scene.run(new zvaiDuckUnderAnalyzer());
    const zvaiTraversalAnnotationLibrary& library = scene.library();
    ASSERT_EQ(2, library.getNumAnnotations());
    zvVector4f a0, a1;
    edgeA(library, 0, a0, a1);
    const int idx = a0.getComponent(0) < 4.0f ? 0 : 1;

    // The stored profile spans the stretch, [0, 1].
    ASSERT_GE(library.getNumIntervals(idx, 0), 1);
    zvaiIntervalPartition::Interval first, last;
    library.getInterval(idx, 0, 0, first);
    library.getInterval(idx, 0, library.getNumIntervals(idx, 0) - 1, last);
    EXPECT_NEAR(0.0f, first.m_leftX, 1e-4f);
    EXPECT_NEAR(1.0f, last.m_rightX, 1e-4f);

    const float ys[] = {0.5f, 2.0f, 3.5f};
    for (float y : ys)
    {
        zvReal clearance = 0;
        ASSERT_TRUE(zvaiDuckUnderTraversal::getClearance(library, idx, point(4, y, 0), clearance)) << y;
        EXPECT_NEAR(1.0f, clearance, 0.05f) << y;
    }
    zvReal clearance = 0;
    EXPECT_FALSE(zvaiDuckUnderTraversal::getClearance(library, idx, point(4, -1, 0), clearance));
    EXPECT_FALSE(zvaiDuckUnderTraversal::getClearance(library, idx, point(4, 5, 0), clearance));

    // The drawn quad stands on the two edges' vertical planes at the beam's underside.
    zvVector4f startA, endA, startB, endB;
    zvaiDuckUnderTraversal::getIntervalSegment(library, idx, 0, startA, endA, startB, endB);
    const zvVector4f* onA[] = {&startA, &endA};
    const zvVector4f* onB[] = {&startB, &endB};
    for (int k = 0; k < 2; ++k)
    {
        EXPECT_NEAR(3.79f, onA[k]->getComponent(0), 1e-3f) << k;
        EXPECT_NEAR(4.21f, onB[k]->getComponent(0), 1e-3f) << k;
        EXPECT_NEAR(1.0f, onA[k]->getComponent(2), 0.05f) << k;
        EXPECT_NEAR(1.0f, onB[k]->getComponent(2), 0.05f) << k;
    }
}

TEST(zvaiDuckUnderAnalyzer, ACrossingAlongItsEdgesIsDrawnUnprojectedAndBadLimitsAreReported)
{
    zvTest::MessageCapture capture;
    // Edge B collapsed onto edge A's start: there is no direction across to project along.
    zvaiTraversalAnnotationLibrary* library = libraryWithOne(ZVAI_TRAVERSAL_TYPE_DUCK_UNDER);
    zvaiIntervalPartition clearance;
    clearance.appendIntervalFromPoints(0, 1, 1, 1, -1);
    library->addIntervalPartition(0, 0, clearance, true, false);
    library->addVector(0, 0, point(0, 0));
    library->addVector(0, 1, point(1, 0));
    zvVector4f startA, endA, startB, endB;
    zvaiDuckUnderTraversal::getIntervalSegment(*library, 0, 0, startA, endA, startB, endB);
    EXPECT_TRUE(capture.contains("(denom*denom).isGreater(zvSimdReal_Eps)"));
    EXPECT_TRUE(startA.allExactlyEqual<3>(point(0, 0, 1)));
    EXPECT_TRUE(endB.allExactlyEqual<3>(point(1, 0, 1)));
    library->removeReference();

    Scene scene({floorsAcrossAGap(0, {beam(1)})});
    zvaiDuckUnderAnalyzer* a = new zvaiDuckUnderAnalyzer();
    a->m_maxClearance = 0.4f;
    scene.run(a);
    EXPECT_TRUE(capture.contains("m_maxClearance > m_minClearance"));
    EXPECT_FALSE(capture.contains("m_minClearance > 0"));
}
