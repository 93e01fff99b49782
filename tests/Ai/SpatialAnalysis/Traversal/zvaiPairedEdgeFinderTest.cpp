// The paired edge finder on small sections of one or two faces, its pair
// test on segments given directly, and the direct search against a loop over
// every pair of boundary edges.

#include <Ai/SpatialAnalysis/Traversal/zvaiPairedEdgeFinder.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Support/Ai/zvaiTestMeshes.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace
{
    // Builds small sections from flat rectangles and checks which edge pairs the paired edge
    // finder reports between a start and an end section. Section turns rectangles into a mesh, an
    // instance and the two acceleration structures, in that order, and find() runs one finder over
    // two sections and copies the pairs out. Some tests skip this path and call the static pair
    // test or the cast builders on bare points, so their numbers can be checked by hand. The last
    // test compares the finder with a loop that tests every pair of boundary edges.
    typedef zvaiPairedEdgeFinder Finder;

    zvVector4f point(float x, float y, float z = 0.0f)
    {
        return zvVector4f(x, y, z, 0.0f);
    }

    // Baseline limits with z up: edges of at least 0.1, height differences within 0.5 either way
    // and both angles limited to 0.5 radians. Tests narrow or shift single fields from here, so a
    // change to a default moves the expected results of many cases.
    Finder::Settings window(float maxHorizontal = 1.5f)
    {
        Finder::Settings s;
        s.m_up = point(0, 0, 1);
        s.m_minEdgeLength = 0.1f;
        s.m_minHeightDelta = -0.5f;
        s.m_maxHeightDelta = 0.5f;
        s.m_minHorizontalDelta = 0.0f;
        s.m_maxHorizontalDelta = maxHorizontal;
        s.m_cosMaxPlanarAngle = std::cos(0.5f);
        s.m_sinMaxPlanarAngle = std::sin(0.5f);
        s.m_cosMaxRelativeSlopeAngle = std::cos(0.5f);
        return s;
    }

    /// A section of axis-aligned rectangles {x0, y0, x1, y1, z}, each one face wound anticlockwise.
    struct Section
    {
        // The section holds one reference to each of these four objects and gives it up in the
        // destructor. Keep sections as locals and pass them by reference, since a member-wise copy
        // would release the same objects twice.
        zvaiNavMesh* mesh = new zvaiNavMesh();
        zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
        zvaiNavMeshInstanceSegmentCaster::AccelerationData* casterData = ZV_NULL;
        Finder::AccelerationData* data = ZV_NULL;

        // `hidden` lists indices into `rects`. Corners are added from (x0, y0) anticlockwise, so
        // in a one-face section edge 0 is the side at y0 and edge 2 the side at y1, the numbers
        // the tests expect. Sections given the same uid count as one section to the finder.
        Section(zvUint32 uid, const std::vector<std::vector<float>>& rects, const std::vector<int>& hidden = {})
        {
            for (const std::vector<float>& r : rects)
            {
                zvaiTest::addPolygon(*mesh, {point(r[0], r[1], r[4]), point(r[2], r[1], r[4]), point(r[2], r[3], r[4]),
                                             point(r[0], r[3], r[4])});
            }
            instance->init(mesh, uid, false);
            if (!hidden.empty())
            {
                // Flags are set before the acceleration data is built, because the boundary edges
                // are collected there and must already leave hidden faces out. Each entry is
                // cleared first so that only the listed faces carry a flag.
                instance->m_faceFlags.setSize(instance->getNumFaces());
                for (zvUint8& f : instance->m_faceFlags)
                {
                    f = 0;
                }
                for (int f : hidden)
                {
                    instance->m_faceFlags[f] = zvaiNavMesh::FACE_HIDDEN;
                }
            }
            casterData = zvaiNavMeshInstanceSegmentCaster::buildAccelerationData(*instance);
            data = Finder::buildAccelerationData(*instance, casterData);
        }
        ~Section()
        {
            // Released in the reverse of the build order: the finder's data was built from the
            // caster's data, and both from the instance, which refers to the mesh.
            data->removeReference();
            casterData->removeReference();
            instance->removeReference();
            mesh->removeReference();
        }
    };

    // Passing the same section twice searches within it. The pairs are copied into a standard
    // vector, so they outlive the finder released here.
    std::vector<Finder::EdgePair> find(const Section& start, const Section& end, const Finder::Settings& settings)
    {
        Finder* finder = new Finder(start.instance, start.data, end.instance, end.data);
        zvArray<Finder::EdgePair> pairs;
        finder->findPairs(settings, pairs);
        finder->removeReference();
        return std::vector<Finder::EdgePair>(pairs.begin(), pairs.end());
    }

    // Compares x, y and z only; the fourth component is ignored.
    void expectPoint(const zvVector4f& expected, const zvVector4f& actual, float tolerance = 1e-5f)
    {
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(expected.getComponent(i), actual.getComponent(i), tolerance) << i;
        }
    }
} // namespace

TEST(zvaiPairedEdgeFinder, FacingEdgesGiveOnePairClippedToTheirOverlap)
{
    // The start face's top side runs from x = 2 to 0 at y = 0; the end face's bottom side from 0.5 to 2.5 at y = 1.
    const Section start(1, {{0, -1, 2, 0, 0}});
    const Section end(2, {{0.5f, 1, 2.5f, 2, 0}});
    // A lone rectangle has no neighbours, so all four sides are boundary edges.
    EXPECT_EQ(4, start.data->m_boundaryEdges.getSize());
    const std::vector<Finder::EdgePair> pairs = find(start, end, window());
    ASSERT_EQ(1u, pairs.size());
    const Finder::EdgePair& p = pairs[0];
    // The overlap in x is [0.5, 2]. Pair points follow the start edge's direction, from x = 2
    // down, and each end point lies straight across from its start point.
    expectPoint(point(2, 0), p.m_start0);
    expectPoint(point(0.5f, 0), p.m_start1);
    expectPoint(point(2, 1), p.m_end0);
    expectPoint(point(0.5f, 1), p.m_end1);
    EXPECT_EQ(2, p.m_startEdge);
    EXPECT_EQ(0, p.m_endEdge);
    EXPECT_EQ(0, p.m_startFace);
    EXPECT_EQ(0, p.m_endFace);
    // Beyond the reach or the height window there is nothing.
    EXPECT_TRUE(find(start, end, window(0.9f)).empty());
    const Section high(3, {{0.5f, 1, 2.5f, 2, 0.6f}});
    EXPECT_TRUE(find(start, high, window()).empty());
}

TEST(zvaiPairedEdgeFinder, WithinOneSectionNoEdgePairsWithItself)
{
    // Two faces of one section across a gap of 1: each faces the other, so two pairs, one per direction.
    const Section both(1, {{0, -1, 2, 0, 0}, {0, 1, 2, 2, 0}});
    const std::vector<Finder::EdgePair> pairs = find(both, both, window());
    ASSERT_EQ(2u, pairs.size());
    for (const Finder::EdgePair& p : pairs)
    {
        EXPECT_NE(p.m_startEdge, p.m_endEdge);
        EXPECT_NE(p.m_startFace, p.m_endFace);
    }
}

TEST(zvaiPairedEdgeFinder, HiddenFacesGiveNoBoundaryEdges)
{
    const Section section(1, {{0, -1, 2, 0, 0}, {0, 1, 2, 2, 0}}, {1});
    // Two rectangles have eight sides; hiding face 1 leaves the four of face 0, which then have
    // nothing to pair with.
    EXPECT_EQ(4, section.data->m_boundaryEdges.getSize());
    for (const Finder::BoundaryEdge& e : section.data->m_boundaryEdges)
    {
        EXPECT_EQ(0, e.m_face);
    }
    EXPECT_TRUE(find(section, section, window()).empty());
    EXPECT_GT(section.data->getMemorySize(), 4u * 8u + 28u);
}

TEST(zvaiPairedEdgeFinder, TheOffsetWindowClipsAGrowingGap)
{
    // The gap grows from 0.5 to 1.5 along x; only the part where it is at most 1 stays.
    zvVector4f p0, p1, q0, q1;
    // The edges differ by atan(0.5), about 0.46 radians, just inside the 0.5 limit. A steeper
    // second edge would be turned down by the planar angle before the offset window mattered.
    ASSERT_TRUE(
        Finder::testPair(point(0, 0), point(2, 0), point(0, 0.5f), point(2, 1.5f), window(1.0f), p0, p1, q0, q1));
    const float nearGap = q0.getComponent(1) - p0.getComponent(1);
    const float farGap = q1.getComponent(1) - p1.getComponent(1);
    EXPECT_LT(nearGap, 1.0f);
    // The gap is a distance in the plane, not a difference in y, because the paired points are not
    // at the same x when the edges diverge.
    EXPECT_NEAR(1.0f, std::hypot(q1.getComponent(0) - p1.getComponent(0), farGap), 1e-5f);
    // The near end stays where the overlap begins; the far end stops short of the overlap's end at x = 2.
    EXPECT_GT(p0.getComponent(0), 0.0f);
    // The value follows from measuring along the direction halfway between the two edges. On the
    // first edge the overlap then begins at x = 0.118, where the second edge's start projects, and
    // the gap reaches 1 at x = 1.176, which leaves a length of 1.0582.
    EXPECT_NEAR(1.0582f, p1.getComponent(0) - p0.getComponent(0), 1e-3f);
    EXPECT_LT(p1.getComponent(0), 1.5f);
}

TEST(zvaiPairedEdgeFinder, AConstantHeightMayEqualTheLowestButNotTheHighest)
{
    struct Case
    {
        float height;
        bool accepted;
    };
    // The window is half open for level edges: -0.5 is accepted and 0.5 is not.
    const Case cases[] = {{0.5f, false}, {-0.5f, true}, {0.0f, true}, {0.6f, false}};
    for (const Case& c : cases)
    {
        zvVector4f p0, p1, q0, q1;
        EXPECT_EQ(c.accepted, Finder::testPair(point(0, 0), point(2, 0), point(0, 1, c.height), point(2, 1, c.height),
                                               window(), p0, p1, q0, q1))
            << c.height;
    }
    // Too short an edge or overlap, or edges across the planar angle, give nothing.
    zvVector4f p0, p1, q0, q1;
    // In turn: an edge 0.05 long against the minimum of 0.1, an overlap of only 0.05 from x = 1.95
    // to 2, and a second edge turned by about 1.1 radians against the 0.5 allowed.
    EXPECT_FALSE(Finder::testPair(point(0, 0), point(0.05f, 0), point(0, 1), point(2, 1), window(), p0, p1, q0, q1));
    EXPECT_FALSE(Finder::testPair(point(0, 0), point(2, 0), point(1.95f, 1), point(4, 1), window(), p0, p1, q0, q1));
    EXPECT_FALSE(Finder::testPair(point(0, 0), point(2, 0), point(0, 1), point(1, 3), window(), p0, p1, q0, q1));
}

TEST(zvaiPairedEdgeFinder, WithTheAboveSearchEdgesStraightAboveComeFromTheCastOnly)
{
    // The start face's top side runs along y = 0; an end face 1 higher begins a little beyond it.
    struct Case
    {
        float gap;
        bool direct;
    };
    const Case cases[] = {{0.0f, false}, {0.005f, false}, {0.05f, true}};
    const Section start(1, {{0, -1, 2, 0, 0}});
    for (const Case& c : cases)
    {
        const Section above(2, {{0, c.gap, 2, 1, 1.0f}});
        Finder::Settings settings = window();
        settings.m_minHeightDelta = 0.5f;
        settings.m_maxHeightDelta = 1.5f;
        // Without the above search the direct search finds all three gaps itself, so the
        // differences below come from switching that search on.
        EXPECT_EQ(1u, find(start, above, settings).size()) << c.gap;
        settings.m_minHorizontalDelta = -0.5f;
        settings.m_searchAbove = true;
        // The direct search starts at 0.01; nearer end edges are found by casting down from them
        // 0.02 outside, where the start face lies from gap 0 up to 0.02.
        const std::vector<Finder::EdgePair> pairs = find(start, above, settings);
        // One pair also means that the two searches do not both report an edge. At gap 0.005 the
        // cast runs at y = -0.015, over the start face; at gap 0.05 it runs at y = 0.03 and misses
        // it, leaving the direct pair alone.
        ASSERT_EQ(1u, pairs.size()) << c.gap;
        const Finder::EdgePair& p = pairs[0];
        EXPECT_EQ(0, p.m_endEdge);
        EXPECT_EQ(0, p.m_endFace);
        EXPECT_EQ(0, p.m_startFace);
        if (c.direct)
        {
            EXPECT_EQ(2, p.m_startEdge) << c.gap;
            continue;
        }
        // A cast lands inside a face rather than on an edge, so the start edge is -1 while the
        // start face is still given.
        EXPECT_EQ(-1, p.m_startEdge) << c.gap;
        expectPoint(point(2, c.gap - 0.02f, 0), p.m_start0);
        expectPoint(point(0, c.gap - 0.02f, 0), p.m_start1);
        expectPoint(point(2, c.gap, 1), p.m_end0);
        expectPoint(point(0, c.gap, 1), p.m_end1);
    }
}

TEST(zvaiPairedEdgeFinder, TheBelowSearchAloneFindsFloorsUnderTheLedge)
{
    // A ledge face at height 0 over floors 1 lower that begin at y = floorY; without reach the direct
    // search does not run, and each start edge casts 0.02 outside itself.
    struct Case
    {
        float floorY;
        int numPairs;
    };
    // With the floor from y = -2, the casts of all four sides land on it. From 0.01 only the top
    // side's cast, at y = 0.02, does, as the other three stay at y = 0 or below. From 0.03 that
    // one misses too.
    const Case cases[] = {{-2.0f, 4}, {0.01f, 1}, {0.03f, 0}};
    const Section start(1, {{0, -1, 2, 0, 0}});
    for (const Case& c : cases)
    {
        const Section floor(2, {{-1, c.floorY, 3, 3, -1.0f}});
        Finder::Settings settings = window(0.0f);
        settings.m_minHeightDelta = -1.5f;
        settings.m_maxHeightDelta = -0.5f;
        settings.m_searchBelow = true;
        const std::vector<Finder::EdgePair> pairs = find(start, floor, settings);
        ASSERT_EQ(size_t(c.numPairs), pairs.size()) << c.floorY;
        for (const Finder::EdgePair& p : pairs)
        {
            EXPECT_EQ(-1, p.m_endEdge);
            EXPECT_EQ(0, p.m_endFace);
            EXPECT_EQ(0, p.m_startFace);
            EXPECT_GE(p.m_startEdge, 0);
            zvVector4f along, across;
            along.setSub(p.m_start1, p.m_start0);
            across.setSub(p.m_end0, p.m_start0);
            EXPECT_NEAR(-1.0f, across.getComponent(2), 1e-5f);
            EXPECT_NEAR(0.02f, std::hypot(across.getComponent(0), across.getComponent(1)), 1e-5f);
            // The landing is offset square to the start edge, so its horizontal part has no
            // component along the edge.
            EXPECT_NEAR(0.0f,
                        along.getComponent(0) * across.getComponent(0) + along.getComponent(1) * across.getComponent(1),
                        1e-5f);
        }
        if (c.numPairs == 1)
        {
            expectPoint(point(2, 0), pairs[0].m_start0);
            expectPoint(point(0, 0), pairs[0].m_start1);
            expectPoint(point(2, 0.02f, -1), pairs[0].m_end0);
            expectPoint(point(0, 0.02f, -1), pairs[0].m_end1);
        }
    }
}

TEST(zvaiPairedEdgeFinder, CastSearchesCastJustOffTheEdgeAwayFromItsFace)
{
    Finder::Settings settings = window();
    settings.m_minHeightDelta = -1.5f;
    settings.m_maxHeightDelta = -0.5f;
    // Start edge a = (2,0) to b = (0,0): its face lies at y < 0.
    const Finder::Cast below = Finder::getBelowCast(point(2, 0), point(0, 0), settings);
    expectPoint(point(0, 0.02f, -1.5f), below.m_start);
    expectPoint(point(2, 0.02f, -1.5f), below.m_end);
    expectPoint(point(0, 0, 1.0f), below.m_sweep);
    settings.m_minHeightDelta = 0.5f;
    settings.m_maxHeightDelta = 1.5f;
    // End edge a = (0,1) to b = (2,1): its face lies at y > 1.
    const Finder::Cast above = Finder::getAboveCast(point(0, 1), point(2, 1), settings);
    expectPoint(point(0, 0.98f, -0.5f), above.m_start);
    expectPoint(point(2, 0.98f, -0.5f), above.m_end);
    expectPoint(point(0, 0, -1.0f), above.m_sweep);
}

TEST(zvaiPairedEdgeFinder, DirectSearchFindsWhatTestingEveryPairFinds)
{
    // A fixed seed gives the same rectangles on every run, so a failing round can be repeated.
    std::mt19937 rng(20270102);
    std::uniform_real_distribution<float> coord(0.0f, 12.0f), size(0.2f, 2.0f), height(-0.6f, 0.6f);
    for (int round = 0; round < 6; ++round)
    {
        std::vector<std::vector<float>> rects[2];
        for (int s = 0; s < 2; ++s)
        {
            for (int i = 0; i < 30; ++i)
            {
                const float x = coord(rng), y = coord(rng);
                rects[s].push_back({x, y, x + size(rng), y + size(rng), height(rng)});
            }
        }
        const Section a(1, rects[0]);
        // Odd rounds give both sections the same uid although their rectangles differ, which
        // exercises the rule that an edge is not paired with itself. Rounds 0 and 3 use the short
        // reach, so it is tried with different and with equal uids.
        const Section b(round % 2 == 0 ? 2 : 1, rects[1]);
        Finder::Settings settings = window(round % 3 == 0 ? 1.0f : 2.5f);
        const std::vector<Finder::EdgePair> found = find(a, b, settings);
        std::set<std::pair<int, int>> direct, all;
        for (const Finder::EdgePair& p : found)
        {
            direct.insert({p.m_startEdge, p.m_endEdge});
        }
        const bool same = a.instance->getSectionUid() == b.instance->getSectionUid();
        for (const Finder::BoundaryEdge& s : a.data->m_boundaryEdges)
        {
            for (const Finder::BoundaryEdge& e : b.data->m_boundaryEdges)
            {
                // Mirrors the finder's own rule: within one uid, equal edge indices mean the same
                // edge, whatever the points are.
                if (same && s.m_edge == e.m_edge)
                {
                    continue;
                }
                zvVector4f sa, sb, ea, eb, p0, p1, q0, q1;
                a.instance->getEdgePointsWorld(s.m_edge, sa, sb);
                b.instance->getEdgePointsWorld(e.m_edge, ea, eb);
                // The start edge is passed reversed. Faces are wound anticlockwise, so facing
                // edges run in opposite directions, while the pair test expects them to run the
                // same way.
                if (Finder::testPair(sb, sa, ea, eb, settings, p0, p1, q0, q1))
                {
                    all.insert({s.m_edge, e.m_edge});
                }
            }
        }
        EXPECT_EQ(all, direct) << "round " << round;
        // The sets drop duplicates, so equal sizes show that no edge pair was reported twice.
        EXPECT_EQ(direct.size(), found.size()) << "round " << round;
        // Two empty sets would also compare equal, so each round must have at least one pair.
        EXPECT_FALSE(all.empty()) << "round " << round;
    }
}
