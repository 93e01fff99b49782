// The climb-up analyzer on hand-built sections: a floor before a block whose
// top face is the upper edge's face, and the grab profile read back.

#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiClimbUpAnalyzer.h>

#include "zvaiTraversalScenes.h"

#include <Support/zvTestSupport.h>

#include <string>

using namespace zvaiTraversalTest;

namespace
{
    /// A floor over x in [0, 3.8] before a block over x in [4, 8] of the given height, whose top
    /// face starts at x = 4.2; the block is cutting when asked.
    SectionSpec floorBeforeBlock(float height, bool cuttingBlock = true)
    {
        SectionSpec s;
        s.m_faces = {rect(0, 0, 3.8f, 4), rect(4.2f, 0, 8, 4, height)};
        s.m_boxes = {floorBox({0, 0, 0, 4, 4, 0}), {{4, 0, 0, 8, 4, height}, true, cuttingBlock}};
        return s;
    }

    /// The same along a slope: the floor's edge rises from z0 at y = 0 to z1 at y = 4, the top's
    /// edge runs `rise` above it.
    SectionSpec slopedFloorBeforeBlock(float z0, float z1, float rise)
    {
        SectionSpec s;
        s.m_faces = {
            {point(0, 0, z0), point(3.8f, 0, z0), point(3.8f, 4, z1), point(0, 4, z1)},
            {point(4.2f, 0, z0 + rise), point(8, 0, z0 + rise), point(8, 4, z1 + rise), point(4.2f, 4, z1 + rise)}};
        s.m_walkableQuads = {
            {point(0, 0, z0), point(4, 0, z0), point(4, 4, z1), point(0, 4, z1)},
            {point(4, 0, z0 + rise), point(8, 0, z0 + rise), point(8, 4, z1 + rise), point(4, 4, z1 + rise)}};
        return s;
    }
} // namespace

TEST(zvaiClimbUpAnalyzer, ClimbsOntoABlockWithinTheHeightWindow)
{
    struct Case
    {
        std::string name;
        SectionSpec section;
        int annotations;
    };
    const Case cases[] = {
        {"block 1.5 high", floorBeforeBlock(1.5f), 1},
        {"block 0.4 high, below the lowest climb", floorBeforeBlock(0.4f), 0},
        {"block 3.5 high, above the highest climb", floorBeforeBlock(3.5f), 0},
        {"sloped edges 0.6 apart whose heights do not overlap", slopedFloorBeforeBlock(0, 0.4f, 0.6f), 1},
        {"sloped edges 0.6 apart whose heights overlap", slopedFloorBeforeBlock(0, 2, 0.6f), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Scene scene({c.section});
        scene.run(new zvaiClimbUpAnalyzer());
        const zvaiTraversalAnnotationLibrary& library = scene.library();
        ASSERT_EQ(c.annotations, library.getNumAnnotations());
        expectOneWayPairs(library, ZVAI_TRAVERSAL_TYPE_CLIMB_UP, 1.0f, 2, 3);
        for (int i = 0; i < library.getNumAnnotations(); ++i)
        {
            zvVector4f a0, a1, b0;
            edgeA(library, i, a0, a1);
            library.getUserEdgePair(i).getPoint(2, b0);
            EXPECT_NEAR(3.79f, a0.getComponent(0), 1e-3f);
            EXPECT_NEAR(4.21f, b0.getComponent(0), 1e-3f);
        }
    }
}

TEST(zvaiClimbUpAnalyzer, TheGrabPointLiesOnTheLedgesTopEdge)
{
    Scene scene({floorBeforeBlock(1.5f)});
    scene.run(new zvaiClimbUpAnalyzer());
    const zvaiTraversalAnnotationLibrary& library = scene.library();
    ASSERT_EQ(1, library.getNumAnnotations());
    zvVector4f a0, a1, b0, b1;
    edgeA(library, 0, a0, a1);
    library.getUserEdgePair(0).getPoint(2, b0);
    library.getUserEdgePair(0).getPoint(3, b1);
    EXPECT_NEAR(0.2f, std::fmin(a0.getComponent(1), a1.getComponent(1)), 0.05f);
    EXPECT_NEAR(3.8f, std::fmax(a0.getComponent(1), a1.getComponent(1)), 0.05f);

    // Vectors: the middle line between the stretches, and the climb direction across.
    zvVector4f m0, m1, d;
    library.getVector(0, 0, m0);
    library.getVector(0, 1, m1);
    library.getVector(0, 2, d);
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_NEAR(0.5f * (a0.getComponent(k) + b1.getComponent(k)), m0.getComponent(k), 1e-5f) << k;
        EXPECT_NEAR(0.5f * (a1.getComponent(k) + b0.getComponent(k)), m1.getComponent(k), 1e-5f) << k;
        EXPECT_NEAR(k == 0 ? 1.0f : 0.0f, d.getComponent(k), 1e-5f) << k;
    }

    ASSERT_GE(zvaiClimbUpTraversal::getNumIntervals(library, 0), 1);
    const float ys[] = {1.0f, 2.0f, 3.0f};
    for (float y : ys)
    {
        zvVector4f grab, normal;
        ASSERT_TRUE(zvaiClimbUpTraversal::getGrabPoint(library, 0, point(3.79f, y, 0), grab, normal)) << y;
        EXPECT_NEAR(4.0f, grab.getComponent(0), 0.05f) << y;
        EXPECT_NEAR(y, grab.getComponent(1), 0.05f) << y;
        EXPECT_NEAR(1.5f, grab.getComponent(2), 0.05f) << y;
        EXPECT_NEAR(1.0f, std::fabs(normal.getComponent(0)), 1e-5f) << y;
    }
    // Past the stretch's end the profile's last t holds: the scan reaches beyond the stretch, to
    // the end of the block's edge at y = 0.
    zvVector4f past, pastNormal;
    ASSERT_TRUE(zvaiClimbUpTraversal::getGrabPoint(library, 0, point(3.79f, -5, 0), past, pastNormal));
    zvaiIntervalPartition::Interval last;
    ASSERT_TRUE(library.getInterval(0, 0, library.getNumIntervals(0, 0) - 1, last));
    EXPECT_NEAR(m0.getComponent(1) + last.m_rightX * (m1.getComponent(1) - m0.getComponent(1)), past.getComponent(1),
                1e-4f);
    EXPECT_NEAR(0.0f, past.getComponent(1), 0.05f);
    EXPECT_NEAR(1.5f, past.getComponent(2), 0.05f);

    // The drawn segments run along the same edge.
    zvVector4f s, e;
    zvaiClimbUpTraversal::getIntervalSegment(library, 0, 0, s, e);
    EXPECT_NEAR(4.0f, s.getComponent(0), 0.05f);
    EXPECT_NEAR(1.5f, s.getComponent(2), 0.05f);
    EXPECT_NEAR(4.0f, e.getComponent(0), 0.05f);
    EXPECT_NEAR(1.5f, e.getComponent(2), 0.05f);
}

TEST(zvaiClimbUpAnalyzer, AnEmptyGrabScanStillStoresTheAnnotationWithoutAGrabPoint)
{
    // A block that is walkable but not cutting offers no edge to grab.
    Scene scene({floorBeforeBlock(1.5f, false)});
    scene.run(new zvaiClimbUpAnalyzer());
    const zvaiTraversalAnnotationLibrary& library = scene.library();
    ASSERT_EQ(1, library.getNumAnnotations());
    EXPECT_EQ(2, library.getNumPartitions(0));
    EXPECT_EQ(0, zvaiClimbUpTraversal::getNumIntervals(library, 0));
    zvVector4f grab, normal;
    EXPECT_FALSE(zvaiClimbUpTraversal::getGrabPoint(library, 0, point(3.79f, 2, 0), grab, normal));
}

TEST(zvaiClimbUpAnalyzer, ReportsBadLimitsAndAQueryOnAnotherTypeAndGoesOn)
{
    zvTest::MessageCapture capture;
    Scene scene({floorBeforeBlock(1.5f)});
    zvaiClimbUpAnalyzer* a = new zvaiClimbUpAnalyzer();
    a->m_grabAngle = 2.0f;
    a->m_grabScanDepth = 0.0f;
    scene.run(a);
    EXPECT_TRUE(capture.contains("m_grabAngle >= 0 && m_grabAngle <= ZV_REAL_PI / 2"));
    EXPECT_TRUE(capture.contains("m_grabScanDepth > 0"));
    EXPECT_FALSE(capture.contains("m_minUpHeight > 0"));
    EXPECT_EQ(1, scene.library().getNumAnnotations());

    zvaiTraversalAnnotationLibrary* other = libraryWithOne(ZVAI_TRAVERSAL_TYPE_JUMP);
    zvVector4f grab, normal;
    EXPECT_FALSE(zvaiClimbUpTraversal::getGrabPoint(*other, 0, point(0.5f, 0), grab, normal));
    EXPECT_TRUE(capture.contains("Must be a climb-up to have a grab profile"));
    other->removeReference();
}

TEST(zvaiClimbUpAnalyzer, AGrabPointNeedsBothOffsetsWhereItIsAsked)
{
    // A stored profile whose height partition covers only the first half of t.
    zvaiTraversalAnnotationLibrary* library = new zvaiTraversalAnnotationLibrary();
    library->m_up = point(0, 0, 1);
    zvaiUserEdgeUtils::UserEdgePair pair;
    pair.setPoint(0, point(0, 0));
    pair.setPoint(1, point(2, 0));
    const int idx = library->addAnnotation(pair, ZVAI_TRAVERSAL_TYPE_CLIMB_UP, 0);
    zvaiIntervalPartition u, v;
    u.appendIntervalFromPoints(0, 0.5f, 1, 0.5f, -1);
    v.appendIntervalFromPoints(0, 1.5f, 0.5f, 1.5f, -1);
    library->addIntervalPartition(idx, 0, u, true, false);
    library->addIntervalPartition(idx, 1, v, true, false);
    library->addVector(idx, 0, point(0, 0.5f));
    library->addVector(idx, 1, point(2, 0.5f));
    library->addVector(idx, 2, point(0, 1));
    zvVector4f grab, normal;
    ASSERT_TRUE(zvaiClimbUpTraversal::getGrabPoint(*library, idx, point(0.5f, 0), grab, normal));
    EXPECT_NEAR(0.5f, grab.getComponent(0), 1e-5f);
    EXPECT_NEAR(1.0f, grab.getComponent(1), 1e-5f);
    EXPECT_NEAR(1.5f, grab.getComponent(2), 1e-5f);
    EXPECT_FALSE(zvaiClimbUpTraversal::getGrabPoint(*library, idx, point(1.5f, 0), grab, normal));
    library->removeReference();
}
