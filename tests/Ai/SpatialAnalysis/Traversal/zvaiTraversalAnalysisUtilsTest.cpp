// The traversal analysis utilities on one section: a 10 x 10 floor face at
// height 0, its corner at (10, 0) cut off to (8, 0)-(10, 2), with its instance caster, and walkable and cutting
// geometry made of boxes, behind an analysis context with the default settings (radius 0.2, height 2, raise limit 0.25,
// up along z).

#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisUtils.h>

#include <Ai/Internal/SegmentCasting/zvaiGeometrySegmentCaster.h>
#include <Ai/Internal/SegmentCasting/zvaiNavMeshInstanceSegmentCaster.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysis.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisSettings.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Support/Ai/zvaiTestMeshes.h>
#include <Support/zvTestSupport.h>

#include "zvaiTraversalScenes.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    namespace Utils = zvaiTraversalAnalysisUtils;

    using zvaiTraversalTest::addBox;
    using zvaiTraversalTest::point;

    /// A sloped quad over x in [x0, x1], y in [y0, y1] from height z0 at x0 to z1 at x1.
    void addSlope(zvGeometry& g, float x0, float x1, float y0, float y1, float z0, float z1)
    {
        const int v0 = g.m_vertices.getSize();
        g.m_vertices.pushBack(point(x0, y0, z0));
        g.m_vertices.pushBack(point(x1, y0, z1));
        g.m_vertices.pushBack(point(x1, y1, z1));
        g.m_vertices.pushBack(point(x0, y1, z0));
        g.m_triangles.expandBy(1)->set(v0, v0 + 1, v0 + 2);
        g.m_triangles.expandBy(1)->set(v0, v0 + 2, v0 + 3);
    }

    struct Fixture
    {
        zvaiTraversalAnalysisSettings* settings = new zvaiTraversalAnalysisSettings();
        zvaiNavMesh* mesh = new zvaiNavMesh();
        zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
        zvGeometry* walkable = new zvGeometry();
        zvGeometry* cutting = new zvGeometry();
        zvaiTraversalAnalysisContext context = {};

        explicit Fixture(const std::vector<std::vector<float>>& walkableBoxes = {},
                         const std::vector<std::vector<float>>& cuttingBoxes = {})
        {
            zvaiTest::addPolygon(*mesh, {point(0, 0), point(8, 0), point(10, 2), point(10, 10), point(0, 10)});
            instance->init(mesh, 1, false);
            for (const std::vector<float>& b : walkableBoxes)
            {
                addBox(*walkable, b);
            }
            for (const std::vector<float>& b : cuttingBoxes)
            {
                addBox(*cutting, b);
            }
            build();
        }
        /// (Re)makes the casters over the current geometry.
        void build()
        {
            release();
            const zvBitField all;
            context.m_settings = settings;
            context.m_startInstance = context.m_endInstance = instance;
            zvaiNavMeshInstanceSegmentCaster::AccelerationData* instanceData =
                zvaiNavMeshInstanceSegmentCaster::buildAccelerationData(*instance);
            context.m_startInstanceCaster = new zvaiNavMeshInstanceSegmentCaster(instance, instanceData);
            context.m_endInstanceCaster = new zvaiNavMeshInstanceSegmentCaster(instance, instanceData);
            instanceData->removeReference();
            zvGeometry* geometries[] = {walkable, cutting};
            zvaiGeometrySegmentCaster** casters[] = {&context.m_walkableCaster, &context.m_cuttingCaster};
            for (int i = 0; i < 2; ++i)
            {
                *casters[i] = new zvaiGeometrySegmentCaster();
                if (geometries[i]->m_triangles.getSize() > 0)
                {
                    zvaiGeometrySegmentCaster::AccelerationData* data =
                        zvaiGeometrySegmentCaster::buildAccelerationData(*geometries[i], all, true);
                    (*casters[i])->addGeometry(geometries[i], data);
                    data->removeReference();
                }
            }
        }
        void release()
        {
            zvReferencedObject* held[] = {context.m_startInstanceCaster, context.m_endInstanceCaster,
                                          context.m_walkableCaster, context.m_cuttingCaster};
            for (zvReferencedObject* object : held)
            {
                if (object != ZV_NULL)
                {
                    object->removeReference();
                }
            }
        }
        ~Fixture()
        {
            release();
            walkable->removeReference();
            cutting->removeReference();
            instance->removeReference();
            mesh->removeReference();
            settings->removeReference();
        }
    };

    void expectPoint(const zvVector4f& expected, const zvVector4f& actual, float tolerance = 1e-5f)
    {
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(expected.getComponent(i), actual.getComponent(i), tolerance) << i;
        }
    }

    /// The intervals as {left, right} pairs.
    std::vector<std::vector<float>> spans(const zvaiIntervalPartition& p)
    {
        std::vector<std::vector<float>> out;
        for (const zvaiIntervalPartition::Interval& i : p.m_intervals)
        {
            out.push_back({i.m_leftX, i.m_rightX});
        }
        return out;
    }

    void expectSpans(const std::vector<std::vector<float>>& expected, const zvaiIntervalPartition& p,
                     float tolerance = 1e-4f)
    {
        const std::vector<std::vector<float>> actual = spans(p);
        ASSERT_EQ(expected.size(), actual.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_NEAR(expected[i][0], actual[i][0], tolerance) << i;
            EXPECT_NEAR(expected[i][1], actual[i][1], tolerance) << i;
        }
    }
} // namespace

TEST(zvaiTraversalAnalysisUtils, TheTEquationRunsFromLeftToRightAndSegmentsMoveIntoTheirFace)
{
    zvVector4f t;
    Utils::calcTEquation(point(1, 2, 3), point(3, 2, 4), t);
    EXPECT_NEAR(0.0f, t.dot4xyz1(point(1, 2, 3)).getReal(), 1e-6f);
    EXPECT_NEAR(1.0f, t.dot4xyz1(point(3, 2, 4)).getReal(), 1e-6f);
    EXPECT_NEAR(0.5f, t.dot4xyz1(point(2, 7, 3.5f)).getReal(), 1e-6f);
    // The floor's side along y = 0 runs from (0, 0) to (8, 0); taken against its direction, the
    // segment moves 0.01 towards +y, onto the floor.
    const Fixture f;
    zvVector4f x0 = point(8, 0), x1 = point(0, 0);
    Utils::moveIntoFace(x0, x1, zvVector4f(0, 0, 1, 0), f.context);
    expectPoint(point(8, 0.01f), x0);
    expectPoint(point(0, 0.01f), x1);
}

TEST(zvaiTraversalAnalysisUtils, ClearZonesCoverWhereTheCharacterFitsAndEndARadiusBeforeABlock)
{
    const Fixture f;
    struct Case
    {
        zvVector4f x0, x1;
        bool endFlag;
        std::vector<std::vector<float>> zones;
    };
    const Case cases[] = {
        // On the floor, stepping either way: clear over the whole segment, also one shorter than the
        // character's diameter.
        {point(2, 5), point(8, 5), false, {{0, 1}}},
        {point(2, 5), point(8, 5), true, {{0, 1}}},
        {point(5, 5), point(5.3f, 5), false, {{0, 1}}},
        // Stepping 0.4 towards the cut corner meets it from x = 8.6 on: the zone stops a radius before.
        {point(1, 1), point(8.5f, 1), false, {{0, (8.4f - 1.0f) / 7.5f}}},
        {point(8.5f, 1), point(1, 1), true, {{0.1f / 7.5f, 1}}},
        // Stepping 0.4 away from y = 0.3 leaves the floor everywhere.
        {point(2, 0.3f), point(8, 0.3f), false, {}},
        {point(2, 0.3f), point(8, 0.3f), true, {{0, 1}}},
    };
    for (const Case& c : cases)
    {
        zvaiIntervalPartition zones;
        Utils::calcEdgeClearZones(c.x0, c.x1, c.endFlag, 0, zones, f.context.m_startInstanceCaster, f.context);
        SCOPED_TRACE(c.x1.getComponent(0));
        expectSpans(c.zones, zones);
    }
    // A pair's zones are the stretches clear on both sides.
    zvaiIntervalPartition pair;
    Utils::calcPairClearZones(point(1, 1), point(8.5f, 1), point(1, 5), point(8.5f, 5), 0, 0, pair, f.context);
    expectSpans({{0, (8.4f - 1.0f) / 7.5f}}, pair);
    Utils::calcPairClearZones(point(1, 5), point(8.5f, 5), point(8.5f, 1), point(1, 1), 0, 0, pair, f.context);
    expectSpans({{0.1f / 7.5f, 1}}, pair);
}

TEST(zvaiTraversalAnalysisUtils, TheRaiseHeightIsWhereTheWalkableGeometryInTheBandBegins)
{
    struct Case
    {
        std::vector<float> box;
        bool found;
        float raise;
    };
    const Case cases[] = {
        {{}, true, 0.0f},
        {{0.5f, -1, 0.3f, 1.5f, 1, 0.3f}, true, 0.3f},
        // Only within 0.001 of an end of the segment: that belongs to the neighbour.
        {{-1, -1, 0.9995f, 0.001f, 1, 0.9995f}, true, 0.0f},
        {{1.999f, -1, 0.9995f, 3, 1, 0.9995f}, true, 0.0f},
        // Reaching the top of the band inside the segment.
        {{0.5f, -1, 0.9995f, 1.5f, 1, 0.9995f}, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        const Fixture f(c.box.empty() ? std::vector<std::vector<float>>{} : std::vector<std::vector<float>>{c.box});
        zvReal raise = -1.0f;
        zvTest::MessageCapture capture;
        EXPECT_EQ(c.found, Utils::calcRaiseHeight(point(0, 0), point(2, 0), point(0, 0, 1), 1.0f, raise, f.context))
            << c.raise;
        EXPECT_NEAR(c.raise, raise, 1e-4f);
        EXPECT_EQ("", capture.text());
    }
    // Beside the segment the surface is met only by the cast that extrudes the geometry towards it.
    const Fixture beside({{0.5f, 0.05f, 0.3f, 1.5f, 1, 0.3f}});
    zvReal raise = -1.0f;
    EXPECT_TRUE(Utils::calcRaiseHeight(point(0, 0), point(2, 0), point(0, 0, 1), 1.0f, raise, beside.context));
    EXPECT_EQ(0.0f, raise);
    EXPECT_TRUE(Utils::calcRaiseHeightWithExtrusion(point(0, 0), point(2, 0), point(0, -0.2f, 0), point(0, 0, 1), 1.0f,
                                                    raise, beside.context));
    EXPECT_NEAR(0.3f, raise, 1e-4f);
}

TEST(zvaiTraversalAnalysisUtils, RaisingAnEdgeLeavesAMillimetreAboveTheSurface)
{
    struct Case
    {
        std::vector<std::vector<float>> boxes;
        bool raised;
        float z;
    };
    const Case cases[] = {
        {{}, true, 0.001f},
        {{{0.5f, -1, 0.1f, 1.5f, 1, 0.1f}}, true, 0.101f},
        // At the top of the 0.25 limit's band: the edge stays where it is.
        {{{0.5f, -1, 0.2499f, 1.5f, 1, 0.2499f}}, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        const Fixture f(c.boxes);
        zvVector4f x0 = point(0, 0), x1 = point(2, 0);
        EXPECT_EQ(c.raised, Utils::raiseEdge(x0, x1, f.context)) << c.z;
        expectPoint(point(0, 0, c.z), x0, 1e-4f);
        expectPoint(point(2, 0, c.z), x1, 1e-4f);
    }
}

TEST(zvaiTraversalAnalysisUtils, ExtendingByTheRadiusAddsItsHorizontalLengthAtBothEnds)
{
    struct Case
    {
        zvVector4f x0, x1, expected0, expected1;
        float ratio;
    };
    const Case cases[] = {
        {point(0, 0), point(2, 0), point(-0.2f, 0), point(2.2f, 0), 0.2f / 2.4f},
        // The higher end follows the slope, the lower one extends level.
        {point(0, 0, 0), point(2, 0, 1), point(-0.2f, 0, 0), point(2.2f, 0, 1.1f), 0.2f / 2.4f},
        {point(0, 0, 1), point(2, 0, 0), point(-0.2f, 0, 1.1f), point(2.2f, 0, 0), 0.2f / 2.4f},
        // Straight up there is no direction to extend in.
        {point(1, 1, 0), point(1, 1, 2), point(1, 1, 0), point(1, 1, 2), 0.0f},
    };
    for (const Case& c : cases)
    {
        zvVector4f x0 = c.x0, x1 = c.x1;
        zvReal ratio = -1.0f;
        Utils::extendByRadius(x0, x1, ratio, 0.2f, point(0, 0, 1));
        EXPECT_NEAR(c.ratio, ratio, 1e-6f);
        expectPoint(c.expected0, x0);
        expectPoint(c.expected1, x1);
    }
}

TEST(zvaiTraversalAnalysisUtils, TheFootprintTakesTheLowestValueUnderTheWholeCharacter)
{
    zvaiIntervalPartition p;
    p.appendIntervalFromPoints(0.0f, 1.0f, 0.5f, 1.0f, 3);
    p.appendIntervalFromPoints(0.5f, 0.5f, 1.0f, 0.5f, 4);
    Utils::applyFootprint(p, 0.1f);
    EXPECT_NEAR(0.0f, p.getExtremeX<zvaiIntervalPartition::OP_MIN>(), 1e-5f);
    EXPECT_NEAR(1.0f, p.getExtremeX<zvaiIntervalPartition::OP_MAX>(), 1e-5f);
    // The step at 0.5 of the extended segment reaches 0.4 with the window, 0.375 once mapped back.
    EXPECT_EQ(1.0f, p.evaluateOrDefault(0.3f, -1.0f));
    EXPECT_EQ(0.5f, p.evaluateOrDefault(0.4f, -1.0f));
    EXPECT_EQ(0.5f, p.evaluateOrDefault(0.9f, -1.0f));
}

TEST(zvaiTraversalAnalysisUtils, FlatteningPutsTheQuadOnAVerticalPlaneJustBeyondItsNearestPoint)
{
    // The quad leans towards +y at the top; its horizontal normal is +y, the nearest points the bottom ones.
    zvVector4f bl = point(0, 0, 0), br = point(2, 0, 0), tl = point(0, 0.5f, 1), tr = point(2, 0.5f, 1);
    Utils::flattenQuad(bl, br, tl, tr, 0.05f, point(0, 0, 1));
    expectPoint(point(0, -0.05f, 0), bl);
    expectPoint(point(2, -0.05f, 0), br);
    expectPoint(point(0, -0.05f, 1), tl);
    expectPoint(point(2, -0.05f, 1), tr);
    // Already flat: everything moves 0.05 along -n.
    Utils::flattenQuad(bl, br, tl, tr, 0.05f, point(0, 0, 1));
    expectPoint(point(0, -0.1f, 0), bl);
    expectPoint(point(2, -0.1f, 1), tr);
}

TEST(zvaiTraversalAnalysisUtils, LiftingToMeetMovesTheLowerLineUntilTheyCross)
{
    struct Case
    {
        float bZ;
        float expectedAZ, expectedBZ;
    };
    // Meeting lines stay; otherwise the lower one rises to the other.
    const Case cases[] = {{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, {-1.0f, 0.0f, 0.0f}};
    for (const Case& c : cases)
    {
        zvVector4f a0 = point(0, 0), a1 = point(2, 2), b0 = point(2, 0, c.bZ), b1 = point(0, 2, c.bZ);
        Utils::liftToMeet(a0, b0, a1, b1, point(0, 0, 1));
        expectPoint(point(0, 0, c.expectedAZ), a0);
        expectPoint(point(2, 2, c.expectedAZ), a1);
        expectPoint(point(2, 0, c.expectedBZ), b0);
        expectPoint(point(0, 2, c.expectedBZ), b1);
    }
}

TEST(zvaiTraversalAnalysisUtils, PlanesGoThroughTheirFirstPoint)
{
    zvVector4f plane;
    Utils::calcPlaneFromPoints(point(0, 0, 1), point(1, 0, 1), point(0, 1, 1), plane);
    expectPoint(point(0, 0, 1), plane);
    EXPECT_NEAR(-1.0f, plane.getComponent(3), 1e-6f);
    // From the diagonals (0,0)-(1,1) and (1,0)-(0,1) of a square at height 2.
    Utils::calcPlaneFromSegments(point(0, 0, 2), point(1, 0, 2), point(1, 1, 2), point(0, 1, 2), plane);
    expectPoint(point(0, 0, 1), plane);
    EXPECT_NEAR(-2.0f, plane.getComponent(3), 1e-6f);
    // A degenerate pair of segments gives a zero normal.
    Utils::calcPlaneFromSegments(point(0, 0), point(1, 0), point(1, 0), point(2, 0), plane);
    EXPECT_EQ(0.0f, plane.getComponent(0) * plane.getComponent(0) + plane.getComponent(1) * plane.getComponent(1) +
                        plane.getComponent(2) * plane.getComponent(2));
}

TEST(zvaiTraversalAnalysisUtils, TheLedgeProfileFindsTheLandingAcrossTheWholeLedge)
{
    // A ledge along y = 0 at height 2, with its top segment from x = 2 to 0, over a floor from y = 0.1
    // whose bottom segment lies 0.3 beyond the ledge line. The passage is the column from 0.35 to 0.75
    // beyond it; a walkable lip 0.3 high stands nearer, within the diameter the lip cast covers.
    const std::vector<float> floor = {-5, 0.1f, 0, 5, 5, 0};
    const std::vector<float> lip = {-1, 0.05f, 2, 3, 0.3f, 2.3f};
    struct Case
    {
        float lipHeight;
        bool found;
    };
    // Lip height 0 casts no lip; a lip taller than the lip height removes the ledge; a taller lip height
    // raises the passage over it.
    const Case cases[] = {{0.0f, true}, {0.2f, false}, {0.5f, true}};
    const Fixture f({floor, lip});
    for (const Case& c : cases)
    {
        zvaiIntervalPartition profile;
        Utils::calcLedgeProfile(point(2, 0.3f), point(0, 0.3f), point(2, 0, 2), point(0, 0, 2), c.lipHeight, f.context,
                                profile);
        SCOPED_TRACE(c.lipHeight);
        expectSpans(c.found ? std::vector<std::vector<float>>{{0, 1}} : std::vector<std::vector<float>>{}, profile);
    }
    // Cutting geometry within a character's height above the ledge, where the character leans out,
    // removes the stretch it covers.
    const Fixture cut({floor}, {{1.5f, 0.1f, 2.5f, 3, 0.3f, 3}});
    zvaiIntervalPartition profile;
    Utils::calcLedgeProfile(point(2, 0.3f), point(0, 0.3f), point(2, 0, 2), point(0, 0, 2), 0.0f, cut.context, profile);
    ASSERT_EQ(1, profile.getNumIntervals());
    EXPECT_NEAR(0.25f, profile.getInterval(0).m_leftX, 0.01f);
    EXPECT_NEAR(1.0f, profile.getInterval(0).m_rightX, 1e-4f);
}

TEST(zvaiTraversalAnalysisUtils, TheLedgeProfileMeasuresBothEndsAgainstTheSweepItTook)
{
    // The floor falls from 0 under the left end of the bottom segment to -0.5 under its right end, so
    // the right end's sweep is the longer one and the one taken: the landing holds all along.
    Fixture f;
    addSlope(*f.walkable, -5, 5, 0.1f, 5, -1.75f, 0.75f);
    f.build();
    zvaiIntervalPartition profile;
    Utils::calcLedgeProfile(point(2, 0.3f, 0), point(0, 0.3f, -0.5f), point(2, 0, 2), point(0, 0, 2), 0.0f, f.context,
                            profile);
    expectSpans({{0, 1}}, profile);
}

TEST(zvaiTraversalAnalysisUtils, ThePrismProfileIsTheUndersideOfTheCuttingGeometryInIt)
{
    // A quad on the floor from x = 1 to 3 across y in [0, 1], swept 2 up, under a beam along x from
    // x = 2 whose underside is 1 high.
    const Fixture f({}, {{2, 0.2f, 1, 5, 0.8f, 1.5f}});
    zvaiIntervalPartition profile;
    Utils::calcExtremalProfileInPrism(point(1, 0), point(3, 0), point(1, 1), point(3, 1), point(0, 0, 1), 2.0f, profile,
                                      f.context);
    ASSERT_GT(profile.getNumIntervals(), 0);
    EXPECT_NEAR(0.5f, profile.getExtremeX<zvaiIntervalPartition::OP_MIN>(), 1e-3f);
    EXPECT_NEAR(1.0f, profile.getExtremeX<zvaiIntervalPartition::OP_MAX>(), 1e-3f);
    EXPECT_NEAR(1.0f, profile.evaluateOrDefault(0.75f, -1.0f), 1e-3f);
}
