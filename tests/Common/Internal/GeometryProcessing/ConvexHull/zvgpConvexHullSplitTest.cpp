/*
 * Cuts, simplifies, measures, decomposes and expands hulls built from boxes, polygons and
 * segments, and compares the results with sizes worked out by hand. Hulls that split and decompose
 * hand out belong to the caller, so each test drops its reference once the part is measured.
 * Volumes need mass properties, which the helpers build on demand. One test runs the decomposition
 * on a heap that refuses a single request at a time and checks at the end that no memory stays in
 * use. Expected warnings are caught in short scopes so that one check does not see the messages of
 * another.
 */
#include <Common/Base/System/Error/zvError.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHull.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHullImpl.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
    typedef zvgpConvexHull::BuildConfig Config;

    // Corner i takes its x, y and z from bits 0, 1 and 2 of i, so one corner is always the origin
    // and the box extends to (sx, sy, sz).
    std::vector<zvVector4f> box(float sx, float sy, float sz)
    {
        std::vector<zvVector4f> p;
        for (int i = 0; i < 8; i++)
            p.emplace_back(i & 1 ? sx : 0.0f, i & 2 ? sy : 0.0f, i & 4 ? sz : 0.0f, 0.0f);
        return p;
    }

    // Lower dimensions are accepted so that two points can build a segment. The result is not
    // checked here; tests that depend on the dimension or vertex count check it themselves.
    void build(zvgpConvexHull& hull, const std::vector<zvVector4f>& p, bool massProperties = false)
    {
        Config config;
        config.m_buildMassProperties = massProperties;
        config.m_acceptLowerDimension = true;
        hull.buildFromPoints(p.data(), int(p.size()), config);
    }

    // Mass properties are built first because most hulls here, including the parts of a split, are
    // not asked for them when built. That is also why the hull is not const.
    float volumeOf(zvgpConvexHull& hull)
    {
        hull.buildMassProperties();
        return hull.getVolume().getReal();
    }

    float lane(const zvVector4f& v, int i)
    {
        return v.getComponent(i);
    }
} // namespace

TEST(zvgpConvexHullSplitTest, SolidSplitGivesTwoBoxes)
{
    zvgpConvexHull cube;
    build(cube, box(1, 1, 1));
    zvgpConvexHull *front = nullptr, *back = nullptr;
    // The plane is x - 0.5 = 0. Front is the side where this is positive, x >= 0.5, and each half
    // is a box of volume 0.5 with 8 corners.
    EXPECT_EQ(zvgpConvexHull::CROSSING, cube.split(zvVector4f(1.0f, 0.0f, 0.0f, -0.5f), &front, &back));
    ASSERT_NE(nullptr, front);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(8, front->getNumVertices());
    EXPECT_EQ(8, back->getNumVertices());
    EXPECT_NEAR(0.5f, volumeOf(*front), 1e-4f);
    EXPECT_NEAR(0.5f, volumeOf(*back), 1e-4f);
    for (const zvgpConvexHull::Vertex* v = front->getFirstVertex(); v; v = front->getNext(v))
        EXPECT_GE(lane(front->getPosition(v), 0), 0.5f - 1e-5f);
    // The parts come with a reference owned by the caller and have to be released here, also
    // because the next call overwrites front.
    front->removeReference();
    back->removeReference();

    // Only the front part wanted.
    EXPECT_EQ(zvgpConvexHull::CROSSING, cube.split(zvVector4f(1.0f, 0.0f, 0.0f, -0.5f), &front, nullptr));
    ASSERT_NE(nullptr, front);
    front->removeReference();

    // The corners at x = 1 lie within the tolerance: no cut, no hulls.
    front = back = reinterpret_cast<zvgpConvexHull*>(&cube);
    // The corners at x = 1 are 0.001 in front of the plane, less than the tolerance of 0.01, while
    // those at x = 0 are 0.999 behind it. The cube therefore counts as wholly negative.
    EXPECT_EQ(zvgpConvexHull::NEGATIVE, cube.split(zvVector4f(1.0f, 0.0f, 0.0f, -0.999f), &front, &back, 0.01f));
    EXPECT_EQ(nullptr, front);
    EXPECT_EQ(nullptr, back);
    EXPECT_EQ(zvgpConvexHull::POSITIVE, cube.split(zvVector4f(1.0f, 0.0f, 0.0f, 3.0f), &front, &back));
}

TEST(zvgpConvexHullSplitTest, PolygonSplitAlongItsDiagonal)
{
    zvgpConvexHull square;
    const zvVector4f corners[4] = {zvVector4f(0, 0, 0, 0), zvVector4f(1, 0, 0, 0), zvVector4f(1, 1, 0, 0),
                                   zvVector4f(0, 1, 0, 0)};
    ASSERT_EQ(2, square.buildPlanarFromPoints(corners, 4, zvVector4f(0.0f, 0.0f, 1.0f, 0.0f)));
    // sqrt(0.5) gives the normal (r, -r, 0) unit length, since 0.5 + 0.5 = 1.
    const float r = std::sqrt(0.5f);
    zvgpConvexHull *front = nullptr, *back = nullptr;
    // The plane x = y runs through (0, 0) and (1, 1). Those two corners belong to both parts, and
    // each part adds one of the others, which gives two triangles.
    EXPECT_EQ(zvgpConvexHull::CROSSING, square.split(zvVector4f(r, -r, 0.0f, 0.0f), &front, &back));
    ASSERT_NE(nullptr, front);
    ASSERT_NE(nullptr, back);
    for (zvgpConvexHull* part : {front, back})
    {
        EXPECT_EQ(2, part->getDimensions());
        EXPECT_EQ(3, part->getNumVertices());
        EXPECT_TRUE(part->hasVertex(zvVector4f(0, 0, 0, 0)));
        EXPECT_TRUE(part->hasVertex(zvVector4f(1, 1, 0, 0)));
        part->removeReference();
    }

    zvgpConvexHull segment;
    build(segment, {zvVector4f(0, 0, 0, 0), zvVector4f(1, 0, 0, 0)});
    zvTest::MessageCapture capture;
    // A segment cannot be split. The result is 4 together with a warning, even though the plane
    // passes through its middle.
    EXPECT_EQ(4, segment.split(zvVector4f(1.0f, 0.0f, 0.0f, -0.5f), &front, &back));
    EXPECT_TRUE(capture.contains("Current dimension not implemented for that operation"));
    EXPECT_TRUE(capture.hasId(0x3A86E3EF));
}

TEST(zvgpConvexHullSplitTest, SimplifyChecksAndDefaults)
{
    zvgpConvexHull cube;
    build(cube, box(1, 1, 1), true);
    zvgpConvexHull::SimplifyConfig config;
    // With default settings a cube has nothing to lose: all 8 vertices stay and the mass
    // properties are still there afterwards.
    EXPECT_EQ(ZV_SUCCESS, cube.simplify(config));
    EXPECT_EQ(8, cube.getNumVertices());
    EXPECT_TRUE(cube.hasMassProperties());
    {
        zvTest::MessageCapture capture;
        config.m_areaThreshold = -1.0f;
        cube.simplify(config);
        EXPECT_TRUE(capture.hasId(0x00054312));
    }
    {
        zvgpConvexHull empty;
        zvTest::MessageCapture capture;
        EXPECT_EQ(ZV_FAILURE, empty.simplify(zvgpConvexHull::SimplifyConfig()));
        EXPECT_EQ(ZV_FAILURE, empty.simplify(zvgpConvexHull::SimplifyConfig()));
        // Two failing calls may log this message once at most; a count of zero passes as well.
        EXPECT_LE(capture.countId(0x3E0ABBAB), 1);
    }
    // A low apex over the top face makes four small triangles: the apex goes, the cube's own
    // triangles are large enough to stay; indices and mass properties come back.
    std::vector<zvVector4f> p = box(1, 1, 1);
    p.emplace_back(0.5f, 0.5f, 1.01f, 0.0f);
    zvgpConvexHull sliver;
    build(sliver, p, true);
    ASSERT_EQ(9, sliver.getNumVertices());
    config = zvgpConvexHull::SimplifyConfig();
    // Each sloped triangle has base 1 and height about 0.5, so its area is 0.25 and falls below
    // 0.3. Half a cube face has 0.5 and stays.
    config.m_areaThreshold = 0.3f;
    EXPECT_EQ(ZV_SUCCESS, sliver.simplify(config));
    EXPECT_EQ(8, sliver.getNumVertices());
    EXPECT_FALSE(sliver.hasVertex(zvVector4f(0.5f, 0.5f, 1.01f, 0.0f)));
    // With the apex the volume would be 1 + 0.01 / 3 = 1.0033, outside the tolerance, so the value
    // also shows that the mass properties were computed again.
    EXPECT_NEAR(1.0f, sliver.getVolume().getReal(), 1e-4f);

    // A vertex limit decimates; containment moves the planes back out over the old corners.
    config = zvgpConvexHull::SimplifyConfig();
    config.m_vertexLimit = 6;
    {
        zvgpConvexHull decimated;
        build(decimated, box(1, 1, 1), true);
        zvgpConvexHull::SimplifyConfig loose = config;
        // Without containment the planes are not moved back out, so dropping two corners cuts
        // material away: exactly 6 vertices remain and the volume falls below 1.
        loose.m_ensureContainment = false;
        EXPECT_EQ(ZV_SUCCESS, decimated.simplify(loose));
        EXPECT_EQ(6, decimated.getNumVertices());
        EXPECT_LT(decimated.getVolume().getReal(), 1.0f);
    }
    EXPECT_EQ(ZV_SUCCESS, sliver.simplify(config));
    EXPECT_LE(sliver.getNumVertices(), 8);
    EXPECT_TRUE(sliver.hasIndices());
    for (const zvVector4f& corner : box(1, 1, 1))
        EXPECT_TRUE(sliver.isPointInside(corner, true, 1e-4f));
    EXPECT_TRUE(sliver.hasIndices());
    EXPECT_TRUE(sliver.hasMassProperties());
}

TEST(zvgpConvexHullSplitTest, RectangleBoxesAndAdjacency)
{
    zvgpConvexHull cube;
    build(cube, box(1, 1, 1));
    zvVector4f half;
    zvTransformf frame;
    cube.getMinimumAreaRectangle(zvVector4f(0.0f, 0.0f, 1.0f, 0.0f), half, frame);
    EXPECT_NEAR(0.5f, lane(half, 0), 1e-6f);
    EXPECT_NEAR(0.5f, lane(half, 1), 1e-6f);
    // The same query on the hull data also returns the area: half sides of 0.5 give 1 * 1 = 1.
    EXPECT_NEAR(1.0f,
                cube.getData()->getMinimumAreaRectangle(zvVector4f(0.0f, 0.0f, 1.0f, 0.0f), half, frame).getReal(),
                1e-6f);
    EXPECT_NEAR(0.5f, lane(frame.getTranslation(), 0), 1e-6f);
    EXPECT_NEAR(0.5f, lane(frame.getTranslation(), 1), 1e-6f);
    {
        zvTest::MessageCapture capture;
        // The direction has to be of unit length; a length of 2 is reported.
        cube.getMinimumAreaRectangle(zvVector4f(0.0f, 0.0f, 2.0f, 0.0f), half, frame);
        EXPECT_TRUE(capture.hasId(0x00875454));
    }

    cube.getOrientedBoundingBox(half, frame);
    for (int k = 0; k < 3; k++)
    {
        EXPECT_NEAR(0.5f, lane(half, k), 1e-6f);
        EXPECT_NEAR(0.5f, lane(frame.getTranslation(), k), 1e-6f);
    }
    // Extents are half widths: the cube of side 1 gives 0.5, and the slab of 4 x 2 x 0.5 below
    // gives 0.25 at least and 2 at most.
    EXPECT_NEAR(0.5f, cube.getMinimumExtent().getReal(), 1e-6f);

    zvgpConvexHull slab;
    build(slab, box(4, 2, 0.5f));
    // The axis may point either way along z, so only its absolute value is compared.
    EXPECT_NEAR(1.0f, std::fabs(lane(slab.getMinimumExtentAxis(), 2)), 1e-5f);
    EXPECT_NEAR(0.25f, slab.getMinimumExtent().getReal(), 1e-5f);
    EXPECT_NEAR(2.0f, slab.getMaximumExtent().getReal(), 1e-5f);

    // Thinnest direction of segments: a perpendicular of the axis.
    struct Case
    {
        zvVector4f end, axis;
    };
    // A segment has many perpendiculars, so the table fixes which one is expected: x for a segment
    // along z, y for one along x. The comparison drops the sign, so the -1 in the first row
    // matches +1 too.
    const Case cases[] = {{zvVector4f(0, 0, 1, 0), zvVector4f(-1, 0, 0, 0)},
                          {zvVector4f(1, 0, 0, 0), zvVector4f(0, 1, 0, 0)}};
    for (const Case& c : cases)
    {
        zvgpConvexHull segment;
        build(segment, {zvVector4f(0, 0, 0, 0), c.end});
        ASSERT_EQ(1, segment.getDimensions());
        const zvVector4f a = segment.getMinimumExtentAxis();
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(std::fabs(lane(c.axis, k)), std::fabs(lane(a, k)), 1e-6f);
    }

    zvArray<int> offsets, planes;
    cube.getVertexPlanes(offsets, planes);
    // The planes of vertex i lie from offsets[i] up to offsets[i + 1], which takes one closing
    // entry after the 8 vertices. Three faces meet at each corner.
    ASSERT_EQ(9, offsets.getSize());
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(3, offsets[i + 1] - offsets[i]);
    zvArray<int> adjacency;
    cube.getVertexNeighbours(adjacency, offsets);
    // The neighbour lists use another layout, with no closing entry: offsets[i] points at a count,
    // and the neighbours are stored with it. The array from the plane query is reused and must be
    // filled anew.
    ASSERT_EQ(8, offsets.getSize());
    for (int i = 0; i < 8; i++)
    {
        // Every corner has its 3 cube edges; the diagonals that split the faces into triangles can
        // add up to 3 more.
        EXPECT_GE(adjacency[offsets[i]], 3);
        EXPECT_LE(adjacency[offsets[i]], 6);
    }
}

TEST(zvgpConvexHullSplitTest, DecomposeHalvesTheLongestDirection)
{
    zvgpConvexHull bar;
    build(bar, box(4, 1, 1));
    struct Case
    {
        int levels, pieces;
        float volume;
    };
    // Each level halves every piece, so n levels give 2^n pieces of volume 4 / 2^n: two levels
    // turn the bar into four unit cubes.
    for (const Case& c : {Case{0, 1, 4.0f}, Case{1, 2, 2.0f}, Case{2, 4, 1.0f}})
    {
        zvArray<zvgpConvexHull*> pieces;
        bar.decompose(c.levels, pieces, 1e-4f);
        ASSERT_EQ(c.pieces, pieces.getSize()) << c.levels;
        for (int i = 0; i < pieces.getSize(); i++)
        {
            // Even at level 0 the piece is a separate hull and not the bar itself, so releasing it
            // below does not touch the bar.
            EXPECT_NE(&bar, pieces[i]);
            EXPECT_NEAR(c.volume, volumeOf(*pieces[i]), 1e-3f);
            pieces[i]->removeReference();
        }
        pieces.clearAndDeallocate();
    }
    EXPECT_EQ(8, bar.getNumVertices());
}

// Each request of a decomposition refused in turn: every piece handed out is a hull (none null), their
// volumes add up to the bar's, and every block comes back.
TEST(zvgpConvexHullSplitTest, DecomposeRefusedABlockHandsOutWholePiecesOnly)
{
    // Declared outside the block so that it outlives the hull and the heap scope; only after both
    // are gone can the bytes in use be expected to be 0.
    zvTest::FailingAllocator base;
    {
        zvTest::RefuseOneAllocator refusing(base);
        zvTest::ScopedHeap scope(refusing);
        zvgpConvexHull bar;
        build(bar, box(4, 1, 1));
        for (int refuse = 0;; refuse++)
        {
            // The request to refuse is counted from the current total, so round n refuses the
            // request that follows n granted ones of this decomposition.
            refusing.m_refuse = refusing.m_count + refuse;
            zvArray<zvgpConvexHull*> pieces;
            {
                zvTest::MessageCapture capture;
                bar.decompose(2, pieces, 1e-4f);
            }
            // The count passes the chosen number only if the decomposition got that far. The first
            // round in which it does not has run without a refusal and ends the loop.
            const bool refused = refusing.m_count > refusing.m_refuse;
            // Refusing is switched off before the volumes are measured, so that building mass
            // properties cannot be the one refused.
            refusing.m_refuse = -1;
            const int numPieces = pieces.getSize();
            float volume = 0.0f;
            for (int i = 0; i < pieces.getSize(); i++)
            {
                ASSERT_NE(ZV_NULL, pieces[i]) << refuse;
                volume += volumeOf(*pieces[i]);
                pieces[i]->removeReference();
            }
            // A refusal may leave no pieces at all, which is accepted; if there are some, they
            // must fill the whole bar of volume 4.
            if (!pieces.isEmpty())
            {
                EXPECT_NEAR(4.0f, volume, 1e-3f) << refuse;
            }
            pieces.clearAndDeallocate();
            if (!refused)
            {
                EXPECT_EQ(4, numPieces);
                break;
            }
        }
    }
    EXPECT_EQ(0, base.getBytesInUse());
}

TEST(zvgpConvexHullSplitTest, MarginOnASolidAndBadMargins)
{
    zvgpConvexHull cube;
    build(cube, box(1, 1, 1));
    {
        // Every face pushed out: the moved face corners, indices built again.
        zvgpConvexHull grown;
        build(grown, box(1, 1, 1));
        EXPECT_TRUE(grown.expandByPlanarMargin(0.1f));
        // The four corners of each of the 6 faces move along that face's own normal, so a cube
        // corner becomes three points: 6 * 4 = 24. The width grows on both sides, 1 + 2 * 0.1 =
        // 1.2.
        EXPECT_EQ(24, grown.getNumVertices());
        EXPECT_TRUE(grown.hasIndices());
        EXPECT_NEAR(1.2f, grown.getWidth(zvVector4f(1.0f, 0.0f, 0.0f, 0.0f)).getReal(), 1e-5f);
        zvTest::MessageCapture capture;
        // A margin of 0 is reported, yet the call returns true and the hull stays solid.
        EXPECT_TRUE(grown.expandByPlanarMargin(0.0f));
        EXPECT_TRUE(capture.hasId(0x74541));
        EXPECT_EQ(3, grown.getDimensions());
    }
    // Both values use the same cube, so it has to come through the first call unchanged for the
    // second check to mean anything.
    for (float margin : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
    {
        zvTest::MessageCapture capture;
        EXPECT_TRUE(cube.expandByPlanarMargin(margin));
        EXPECT_TRUE(capture.hasId(0x74541));
        EXPECT_EQ(8, cube.getNumVertices());
        EXPECT_EQ(3, cube.getDimensions());
    }
}
