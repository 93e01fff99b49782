/*
 * Sets fields of the generation settings to values on, inside and outside their bounds, calls
 * validateRanges() and checks what was reported. validate() captures the messages of one call and
 * counts them by id, asserts for the allowed range and warnings for the recommended one, and keeps
 * their text. The tests compare these counts, search the text for the expected wording and
 * validate a second time to see that a bad value is reported and not changed.
 */
#include <Ai/Pathfinding/Utilities/Serialize/ValidateRange/zvaiValidateRange.h>

#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace
{
    typedef zvaiNavMeshGenerationSettings Settings;

    constexpr zvUint32 ALLOWED = 0x2D62BAAC;
    constexpr zvUint32 RECOMMENDED = 0x2D62BAAE;

    struct Reports
    {
        int asserts;
        int warnings;
        std::string text;
    };

    Reports validate(const Settings& settings)
    {
        // Has to exist before validateRanges() runs, since the counts and the text are read from
        // it afterwards.
        zvTest::MessageCapture capture;
        settings.validateRanges();
        return Reports{capture.countId(ALLOWED), capture.countId(RECOMMENDED), capture.text()};
    }

    // A substring search, so a row in the table may give just the part of the message that matters
    // to it.
    bool holds(const Reports& r, const char* needle)
    {
        return r.text.find(needle) != std::string::npos;
    }
} // namespace

TEST(zvaiValidateRangeTest, DefaultsAndValuesOnTheBoundsPassSilently)
{
    Settings settings;
    Reports r = validate(settings);
    EXPECT_EQ(0, r.asserts);
    EXPECT_EQ(0, r.warnings) << r.text;
    // The bounds belong to the range: 1.57 is the upper limit itself, as 10 is for the character
    // height, and neither may be reported.
    settings.m_maxWalkableSlope = 1.57f;
    settings.m_characterHeight = 10.0f;
    settings.m_maxNumEdgesPerFace = 10;
    settings.m_regionPruningSettings.m_borderPreservationTolerance = -10.0f;
    settings.m_boundsAabb = zvAabb(zvVector4f(-1e30f, 0, 0), zvVector4f(1e30f, 1, 1));
    r = validate(settings);
    EXPECT_EQ(0, r.asserts + r.warnings) << r.text;
}

TEST(zvaiValidateRangeTest, ValuesOutsideTheRangesAreReportedWithTheirTexts)
{
    struct Row
    {
        void (*set)(Settings&);
        // A value outside both ranges counts once in each, as a slope of 2 against a limit of 1.57
        // does. A height of 20 exceeds just the recommended 10 and gives 0 and 1.
        int asserts;
        int warnings;
        // Two edge cases in the rows: a weld threshold of 0 is refused because the lower bound
        // ZV_REAL_MIN lies above zero, and NaN is reported because both comparisons in the printed
        // condition are false for it.
        const char* text;
    } const rows[] = {
        {[](Settings& s) { s.m_maxWalkableSlope = 2.0f; }, 1, 1,
         "(val >= range->m_absmin) && (val <= range->m_absmax)\nzvaiNavMeshGenerationSettings::m_maxWalkableSlope out "
         "of allowed range. Value is 2.000000, range is [0.000000, 1.570000]"},
        {[](Settings& s) { s.m_maxWalkableSlope = 2.0f; }, 1, 1,
         "zvaiNavMeshGenerationSettings::m_maxWalkableSlope out of recommended range. Value is 2.000000, range is "
         "[0.000000, 1.570000]"},
        {[](Settings& s) { s.m_characterHeight = 20.0f; }, 0, 1,
         "m_characterHeight out of recommended range. Value is 20.000000, range is [0.000000, 10.000000]"},
        {[](Settings& s) { s.m_quantizationGridSize = 2.0f; }, 0, 1, "range is [ZV_REAL_MIN, 1.000000]"},
        {[](Settings& s) { s.m_weldThreshold = 0.0f; }, 1, 1,
         "m_weldThreshold out of allowed range. Value is 0.000000, range is [ZV_REAL_MIN, ZV_REAL_MAX]"},
        {[](Settings& s) { s.m_maxNumEdgesPerFace = 5; }, 0, 1,
         "m_maxNumEdgesPerFace out of recommended range. Value is 5, range is [10, -minInt]"},
        {[](Settings& s) { s.m_regionPruningSettings.m_minRegionArea = -1.0f; }, 1, 1,
         "zvaiNavMeshGenerationSettingsRegionPruningSettings::m_minRegionArea out of allowed range"},
        {[](Settings& s) { s.m_simplificationSettings.m_extraVertexSettings.m_vertexFraction = 2.0f; }, 1, 1,
         "zvaiNavMeshSimplificationUtilsExtraVertexSettings::m_vertexFraction out of allowed range"},
        {[](Settings& s) { s.m_edgeMatchingParams.m_cosPlanarAlignmentAngle = 2.0f; }, 1, 1,
         "zvaiNavMeshEdgeMatchingParameters::m_cosPlanarAlignmentAngle out of allowed range"},
        {[](Settings& s)
         {
             // An entry has to be added before its field can be set; the row then shows that
             // validation reaches into the array's elements.
             s.m_overrideSettings.pushBack(Settings::OverrideSettings());
             s.m_overrideSettings[0].m_maxWalkableSlope = 3.0f;
         },
         1, 1, "zvaiNavMeshGenerationSettingsOverrideSettings::m_maxWalkableSlope out of allowed range"},
        {[](Settings& s) { s.m_maxWalkableSlope = std::numeric_limits<zvReal>::quiet_NaN(); }, 1, 1,
         "m_maxWalkableSlope out of allowed range. Value is nan"},
    };
    for (const Row& row : rows)
    {
        Settings settings;
        row.set(settings);
        const Reports r = validate(settings);
        EXPECT_EQ(row.asserts, r.asserts) << row.text;
        EXPECT_EQ(row.warnings, r.warnings) << row.text;
        EXPECT_TRUE(holds(r, row.text)) << row.text << "\n---\n" << r.text;
        // Reported only: the value stays.
        const Reports again = validate(settings);
        // Had the first call clamped the value into range, the second would report no assert, so
        // equal counts show that it was left as set.
        EXPECT_EQ(r.asserts, again.asserts);
    }
}
