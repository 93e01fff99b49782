// The drop-down analyzer on hand-built sections: a platform block with its
// top face over a floor face, or beside a lower floor.

#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiDropDownAnalyzer.h>

#include "zvaiTraversalScenes.h"

#include <Support/zvTestSupport.h>

#include <functional>
#include <string>

using namespace zvaiTraversalTest;

namespace
{
    /// A 4 x 4 platform at height z over x in [0, 4] (a solid block), and a floor at 0 over x in
    /// [0, 8] that runs under it, with further boxes.
    SectionSpec ledgeOverFloor(float z, const std::vector<Box>& boxes = {})
    {
        SectionSpec s;
        s.m_faces = {rect(0, 0, 4, 4, z), rect(0, 0, 8, 4, 0)};
        s.m_boxes = {floorBox({0, 0, 0, 8, 4, 0}), solidBox({0, 0, 0, 4, 4, z})};
        s.m_boxes.insert(s.m_boxes.end(), boxes.begin(), boxes.end());
        return s;
    }

    /// A platform 2 high over x in [0, 4] and a floor from x = 4.5, not under it.
    SectionSpec separateLowerFloor()
    {
        SectionSpec s;
        s.m_faces = {rect(0, 0, 4, 4, 2), rect(4.5f, 0, 8, 4, 0)};
        s.m_boxes = {floorBox({4.5f, 0, 0, 8, 4, 0}), solidBox({0, 0, 0, 4, 4, 2})};
        return s;
    }

    zvaiDropDownAnalyzer* dropDown(float underhang = 1.0f, float lip = 1.0f)
    {
        zvaiDropDownAnalyzer* a = new zvaiDropDownAnalyzer();
        a->m_maxUnderhang = underhang;
        a->m_verticalLipHeight = lip;
        return a;
    }
} // namespace

TEST(zvaiDropDownAnalyzer, DropsOffALedgeOntoTheFloorJustBeyondIt)
{
    struct Case
    {
        std::string name;
        std::function<SectionSpec()> section;
        float underhang, lip;
        std::vector<std::vector<float>> stretches;
        /// Where the landing edge lies.
        float endX = 4.03f;
    };
    const Case cases[] = {
        {"ledge 2 above the floor", [] { return ledgeOverFloor(2.0f); }, 1.0f, 1.0f, {{0.2f, 3.8f}}},
        {"ledge 0.4 above the floor", [] { return ledgeOverFloor(0.4f); }, 1.0f, 1.0f, {}},
        {"no edge-to-edge pairs, still onto the face below",
         [] { return ledgeOverFloor(2.0f); },
         0.0f,
         1.0f,
         {{0.2f, 3.8f}}},
        // A walkable ledge in the passage meets the character on its way down.
        {"shelf in the passage",
         [] {
             return ledgeOverFloor(2.0f, {solidBox({4, 1, 0.9f, 4.3f, 2, 1})});
         },
         1.0f,
         1.0f,
         {{0.2f, 0.8f}, {2.2f, 3.8f}}},
        // So does a cutting one, which nobody falls through.
        {"cutting shelf in the passage",
         [] {
             return ledgeOverFloor(2.0f, {cuttingBox({4, 1, 0.9f, 4.3f, 2, 1})});
         },
         1.0f,
         1.0f,
         {{0.2f, 0.8f}, {2.2f, 3.8f}}},
        // A lower floor starting 0.5 beyond the ledge is reached edge to edge, which no underhang
        // turns off.
        {"edge to edge", [] { return separateLowerFloor(); }, 1.0f, 1.0f, {{0.2f, 3.8f}}, 4.51f},
        {"edge to edge without underhang", [] { return separateLowerFloor(); }, 0.0f, 1.0f, {}},
        // A kerb 0.3 high along the ledge's outer side is a lip within the allowed 1; lower allowed
        // lips make it block.
        {"low lip",
         [] {
             return ledgeOverFloor(2.0f, {solidBox({4, 0, 2, 4.04f, 4, 2.3f})});
         },
         1.0f,
         1.0f,
         {{0.2f, 3.8f}}},
        {"lip taller than allowed",
         [] {
             return ledgeOverFloor(2.0f, {solidBox({4, 0, 2, 4.04f, 4, 2.3f})});
         },
         1.0f,
         0.2f,
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Scene scene({c.section()});
        scene.run(dropDown(c.underhang, c.lip));
        expectOneWayPairs(scene.library(), ZVAI_TRAVERSAL_TYPE_DROP_DOWN, 1.0f, 0, 0);
        // On the floor, just beyond the ledge line.
        for (const Stretch& s : expectStretches(scene.library(), 3.99f, c.stretches, c.endX))
        {
            EXPECT_NEAR(0.0f, s.endZ, 1e-3f);
        }
    }
}

TEST(zvaiDropDownAnalyzer, ReportsBadLimitsAndGoesOn)
{
    zvTest::MessageCapture capture;
    Scene scene({ledgeOverFloor(2.0f)});
    zvaiDropDownAnalyzer* a = dropDown();
    a->m_minDropDistance = 0.0f;
    a->m_maxUnderhang = -1.0f;
    scene.run(a);
    EXPECT_TRUE(capture.contains("m_minDropDistance > 0"));
    EXPECT_TRUE(capture.contains("m_maxUnderhang >= 0"));
    EXPECT_FALSE(capture.contains("m_verticalLipHeight >= 0"));
    EXPECT_EQ(1, scene.m_analysis->m_output->m_sections.getSize());
}
