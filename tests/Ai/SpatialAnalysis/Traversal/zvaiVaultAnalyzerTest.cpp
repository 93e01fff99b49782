// The vault analyzer on hand-built sections: two floors 0.4 apart with a
// wall between them, and the hand-plant profile read back.

#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiVaultAnalyzer.h>

#include "zvaiTraversalScenes.h"

#include <Support/zvTestSupport.h>

#include <string>

using namespace zvaiTraversalTest;

namespace
{
    /// Floors over x in [0, 3.8] and [4.2, 8] (y in [0, 4]) with the given boxes between them.
    SectionSpec floorsAround(const std::vector<Box>& boxes)
    {
        SectionSpec s;
        s.m_faces = {rect(0, 0, 3.8f, 4), rect(4.2f, 0, 8, 4)};
        // The collision boxes run 0.1 past the walkable faces, to x = 3.9 and 4.1, so they touch
        // the sides of the wall and leave no open gap beside it. Without a wall there is a 0.2
        // wide hole.
        s.m_boxes = {floorBox({0, 0, 0, 3.9f, 4, 0}), floorBox({4.1f, 0, 0, 8, 4, 0})};
        s.m_boxes.insert(s.m_boxes.end(), boxes.begin(), boxes.end());
        return s;
    }

    Box wall(float height)
    {
        return solidBox({3.9f, 0, 0, 4.1f, 4, height});
    }
} // namespace

TEST(zvaiVaultAnalyzer, VaultsALowThinWallWhoseTopIsFree)
{
    // One scene and the y ranges in which a vault should start from the first floor; an empty list
    // expects none.
    struct Case
    {
        std::string name;
        std::vector<Box> boxes;
        std::vector<std::vector<float>> stretches;
    };
    // A beam over y in [1, 2] takes out [0.8, 2.2], which is 0.2 more on each side. The same
    // margin trims the full 4 long edge to [0.2, 3.8].
    const Case cases[] = {
        {"wall 1 high", {wall(1)}, {{0.2f, 3.8f}}},
        {"no wall", {}, {}},
        {"wall lower than the lowest", {wall(0.4f)}, {}},
        {"wall higher than the highest", {wall(1.8f)}, {}},
        // A beam between the wall top and the apex over part of the wall.
        {"beam over the wall", {wall(1), cuttingBox({3.8f, 1, 1.6f, 4.2f, 2, 1.8f})}, {{0.2f, 0.8f}, {2.2f, 3.8f}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Scene scene({floorsAround(c.boxes)});
        scene.run(new zvaiVaultAnalyzer());
        const zvaiTraversalAnnotationLibrary& library = scene.library();
        // Vaults start at 3.79, 0.01 inside the first floor's edge, and land at 4.21, the mirrored
        // place on the second. Those going back start at 4.21, outside the 0.1 tolerance, so only
        // the pair checks below look at them.
        expectStretches(library, 3.79f, c.stretches, 4.21f);
        expectOneWayPairs(library, ZVAI_TRAVERSAL_TYPE_VAULT, 1.0f, 2, 3);
    }
}

TEST(zvaiVaultAnalyzer, TheHandPlantPointLiesOnTheWallTop)
{
    Scene scene({floorsAround({wall(1)})});
    scene.run(new zvaiVaultAnalyzer());
    const zvaiTraversalAnnotationLibrary& library = scene.library();
    ASSERT_EQ(2, library.getNumAnnotations());
    // One vault each way; take the one from the first floor.
    zvVector4f first0, first1;
    edgeA(library, 0, first0, first1);
    // The middle of the wall, x = 4, tells the two directions apart, so the test does not depend
    // on their order in the library.
    const int idx = first0.getComponent(0) < 4.0f ? 0 : 1;

    // Vectors X and V are edge A's points, Ns the start edge's normal towards the wall.
    zvVector4f a0, a1, x, v, ns;
    edgeA(library, idx, a0, a1);
    library.getVector(idx, 0, x);
    library.getVector(idx, 1, v);
    library.getVector(idx, 2, ns);
    EXPECT_TRUE(x.allExactlyEqual<3>(a0));
    EXPECT_TRUE(v.allExactlyEqual<3>(a1));
    EXPECT_NEAR(1.0f, ns.getComponent(0), 1e-5f);

    // Heights along y that all lie inside the vault's stretch [0.2, 3.8].
    const float ys[] = {0.5f, 2.0f, 3.5f};
    for (float y : ys)
    {
        zvVector4f plant, normal;
        // The query lies on the start edge at floor height; the answer keeps its y but moves to
        // the near top edge of the wall, x = 3.9 and z = 1.
        ASSERT_TRUE(zvaiVaultTraversal::getHandPlantPoint(library, idx, point(3.79f, y, 0), plant, normal)) << y;
        EXPECT_NEAR(3.9f, plant.getComponent(0), 0.05f) << y;
        EXPECT_NEAR(y, plant.getComponent(1), 0.05f) << y;
        EXPECT_NEAR(1.0f, plant.getComponent(2), 0.05f) << y;
    }
    ASSERT_GE(zvaiVaultTraversal::getNumIntervals(library, idx), 1);
    zvVector4f s, e;
    zvaiVaultTraversal::getIntervalSegment(library, idx, 0, s, e);
    EXPECT_NEAR(1.0f, s.getComponent(2), 0.05f);
    EXPECT_NEAR(1.0f, e.getComponent(2), 0.05f);
}

TEST(zvaiVaultAnalyzer, ReportsBadLimitsAndAQueryOnAnotherTypeAndGoesOn)
{
    zvTest::MessageCapture capture;
    Scene scene({floorsAround({wall(1)})});
    zvaiVaultAnalyzer* a = new zvaiVaultAnalyzer();
    // Both values break a limit: 0.6 is below the minimum wall height, and -2 is below -pi/2,
    // about -1.57.
    a->m_maxUpHeight = 0.6f;
    a->m_handPlantAngle = -2.0f;
    scene.run(a);
    EXPECT_TRUE(capture.contains("m_maxUpHeight < m_minWallHeight"));
    EXPECT_TRUE(capture.contains("m_handPlantAngle >= -ZV_REAL_PI / 2 && m_handPlantAngle <= ZV_REAL_PI / 2"));
    EXPECT_FALSE(capture.contains("m_minWallWidth > 0"));
    // Both vaults are still found, although the wall is higher than the 0.6 asked for.
    EXPECT_EQ(2, scene.library().getNumAnnotations());

    zvaiTraversalAnnotationLibrary* other = libraryWithOne(ZVAI_TRAVERSAL_TYPE_CLIMB_UP);
    zvVector4f plant, normal;
    EXPECT_FALSE(zvaiVaultTraversal::getHandPlantPoint(*other, 0, point(0.5f, 0), plant, normal));
    EXPECT_TRUE(capture.contains("Must be a vault to have a vault hand-plant profile"));
    other->removeReference();
}
