// The jump analyzer on hand-built sections: floors as single rectangle faces
// over walkable quads, obstacles as cutting boxes.

#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiJumpAnalyzer.h>

#include "zvaiTraversalScenes.h"

#include <Support/zvTestSupport.h>

#include <functional>
#include <string>

using namespace zvaiTraversalTest;

namespace
{
    /// Two 4 x 4 floors along y in [0, 4], the first over x in [0, 4], the second from x = 4 + gap
    /// at height z, each over a walkable quad, with further boxes.
    SectionSpec twoFloors(float gap, float z, const std::vector<Box>& boxes = {})
    {
        SectionSpec s;
        s.m_faces = {rect(0, 0, 4, 4), rect(4 + gap, 0, 8 + gap, 4, z)};
        s.m_boxes = {floorBox({0, 0, 0, 4, 4, 0}), floorBox({4 + gap, 0, z, 8 + gap, 4, z})};
        s.m_boxes.insert(s.m_boxes.end(), boxes.begin(), boxes.end());
        return s;
    }

    zvaiJumpAnalyzer* jump(float apex = 0.0f)
    {
        zvaiJumpAnalyzer* a = new zvaiJumpAnalyzer();
        a->m_verticalApex = apex;
        return a;
    }
} // namespace

TEST(zvaiJumpAnalyzer, JumpsAcrossAFreeGapOverTheClearZoneShrunkByTheFootprint)
{
    struct Case
    {
        std::string name;
        float gap, z, apex;
        std::vector<Box> boxes;
        /// Expected stretches from the first floor, as y ranges.
        std::vector<std::vector<float>> stretches;
    };
    // Along the 4 m edge the clear zone keeps off the corners, where a character stepping into the
    // face would leave it; the flight keeps a radius off either end of an obstacle.
    const Case cases[] = {
        {"free gap", 1.0f, 0.0f, 0.0f, {}, {{0.2f, 3.8f}}},
        {"landing 0.6 higher than the rise allowed", 1.0f, 0.6f, 0.0f, {}, {}},
        {"landing 0.4 higher", 1.0f, 0.4f, 0.0f, {}, {{0.2f, 3.8f}}},
        {"gap wider than the jump", 2.5f, 0.0f, 0.0f, {}, {}},
        {"obstacle in the gap",
         1.0f,
         0.0f,
         0.0f,
         {cuttingBox({4.3f, 1.5f, 0, 4.7f, 2.5f, 1})},
         {{0.2f, 1.3f}, {2.7f, 3.8f}}},
        // A low ceiling behind the start edge, in the take-off column but under the flight: only a
        // high apex casts the column.
        {"ceiling at head height, low apex",
         1.0f,
         0.0f,
         1.8f,
         {cuttingBox({3.7f, 0, 1.85f, 3.9f, 4, 1.95f})},
         {{0.2f, 3.8f}}},
        {"ceiling at head height, high apex", 1.0f, 0.0f, 2.0f, {cuttingBox({3.7f, 0, 1.85f, 3.9f, 4, 1.95f})}, {}},
        {"high apex, free", 1.0f, 0.0f, 2.0f, {}, {{0.2f, 3.8f}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Scene scene({twoFloors(c.gap, c.z, c.boxes)});
        scene.run(jump(c.apex));
        expectOneWayPairs(scene.library(), ZVAI_TRAVERSAL_TYPE_JUMP, 1.0f, 0, 0);
        for (const Stretch& s : expectStretches(scene.library(), 3.99f, c.stretches, 4.0f + c.gap + 0.01f))
        {
            EXPECT_NEAR(c.z, s.endZ, 1e-3f);
        }
    }
}

TEST(zvaiJumpAnalyzer, ReportsBadLimitsAndGoesOn)
{
    zvTest::MessageCapture capture;
    Scene scene({twoFloors(1.0f, 0.0f)});
    zvaiJumpAnalyzer* a = jump();
    a->m_maxUpHeight = -2.0f;
    a->m_maxPlanarAngle = 2.0f;
    a->m_userdata = 77;
    a->m_baseCost = 3.0f;
    scene.run(a);
    EXPECT_TRUE(capture.contains("m_maxUpHeight > -m_maxDownHeight"));
    EXPECT_TRUE(capture.contains("m_maxPlanarAngle <= ZV_REAL_PI / 2"));
    EXPECT_FALSE(capture.contains("m_maxHorizontalDistance > 0"));
    // Nothing satisfies the height window, but the run finished and produced a library.
    EXPECT_EQ(1, scene.m_analysis->m_output->m_sections.getSize());
}

TEST(zvaiJumpAnalyzer, CarriesTheAnalyzersUserdataAndCost)
{
    Scene scene({twoFloors(1.0f, 0.0f)});
    zvaiJumpAnalyzer* a = jump();
    a->m_userdata = 77;
    a->m_baseCost = 3.0f;
    scene.run(a);
    ASSERT_EQ(2, scene.library().getNumAnnotations());
    expectOneWayPairs(scene.library(), ZVAI_TRAVERSAL_TYPE_JUMP, 3.0f, 0, 0);
    EXPECT_EQ(77u, scene.library().getUserdata(0));
    const zvaiUserEdgeUtils::UserEdgePair& pair = scene.library().getUserEdgePair(0);
    EXPECT_EQ(1u, pair.m_instanceUidA);
    EXPECT_EQ(1u, pair.m_instanceUidB);
    EXPECT_NE(pair.m_faceA, pair.m_faceB);
}
