// Seeded decal scenes: floor squares, each under a few decals of other
// materials a fraction of the tolerance above or below it. After the fixer,
// each square's output covers the polygon clipper's union of its input, no two
// output triangles overlap, and every output triangle carries the material of
// an input triangle under its centroid.

#include <Ai/Pathfinding/Utilities/OverlappingTriangles/zvaiOverlappingTriangles.h>

#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Support/Ai/zvaiOverlapFixChecks.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#if defined(ZV_TEST_HAVE_CLIPPER)
#include <polyclipping/clipper.hpp>
#endif

namespace
{
    typedef zvaiOverlappingTriangles OT;
    using zvaiTest::Xy;

    // Squares are 2 wide and decals reach at most 0.3 past them, so neighbouring islands stay 1.4
    // apart and no triangle belongs to two of them.
    const float kIslandSpacing = 4.0f;
    const float kIslandSize = 2.0f;

    // Three new vertices are added for each triangle, so even the two halves of a floor square
    // share no indices, only positions along their diagonal.
    void addTriangle(zvGeometry& g, const Xy* p, float z, int material)
    {
        const int n = g.m_vertices.getSize();
        for (int k = 0; k < 3; k++)
        {
            g.m_vertices.pushBack(zvVector4f(float(p[k].x), float(p[k].y), z, 0.0f));
        }
        zvGeometry::Triangle t;
        t.set(n, n + 1, n + 2, material);
        g.m_triangles.pushBack(t);
    }

    /// Islands of a floor square (two triangles, material 1) with 1 to 6 decals each, facing up.
    zvGeometry decalScene(unsigned seed, int numIslands)
    {
        // The seed fixes the generator's sequence, so a failing seed can be run again on its own.
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> along(-0.3, kIslandSize + 0.3), height(-0.0004, 0.0004);
        zvGeometry g;
        for (int i = 0; i < numIslands; i++)
        {
            const double x0 = kIslandSpacing * i;
            const Xy a[3] = {{x0, 0}, {x0 + kIslandSize, 0}, {x0 + kIslandSize, kIslandSize}};
            const Xy b[3] = {{x0, 0}, {x0 + kIslandSize, kIslandSize}, {x0, kIslandSize}};
            addTriangle(g, a, 0.0f, 1);
            addTriangle(g, b, 0.0f, 1);
            const int numDecals = 1 + int(rng() % 6);
            for (int d = 0; d < numDecals; d++)
            {
                Xy p[3];
                for (Xy& q : p)
                {
                    q = {x0 + along(rng), along(rng)};
                }
                // Swapping two corners reverses the winding and so the sign of the area, which
                // makes the decal face up like the floor.
                if (zvaiTest::signedArea(p) < 0.0)
                {
                    std::swap(p[0], p[1]);
                }
                // A skipped decal is not replaced, so an island can end up with fewer decals than
                // were drawn, or none.
                if (zvaiTest::signedArea(p) < 0.05)
                {
                    continue; // slivers say nothing the others do not
                }
                addTriangle(g, p, float(height(rng)), 2 + int(rng() % 3));
            }
        }
        return g;
    }

    // Takes the island from the centroid's x. The 0.25 shifts the cells by 1 unit, because decals
    // may start left of their square: on island 1, x = 3.7 gives 0.925 + 0.25 and x = 6.3 gives
    // 1.575 + 0.25, both rounded down to 1.
    int islandOf(const Xy* p)
    {
        return int(std::floor((p[0].x + p[1].x + p[2].x) / 3.0 / kIslandSpacing + 0.25));
    }

    // Works for either winding, as s flips the side test for clockwise triangles. The cross
    // product is the distance from the edge times its length, so scaling slack by len makes it a
    // plain distance: with 1e-6, a point that far outside an edge still counts as inside.
    bool contains(const Xy* t, Xy p, double slack)
    {
        const double s = zvaiTest::signedArea(t) >= 0.0 ? 1.0 : -1.0;
        for (int k = 0; k < 3; k++)
        {
            const Xy a = t[k], b = t[(k + 1) % 3];
            const double len = std::hypot(b.x - a.x, b.y - a.y);
            if (s * ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) < -slack * len)
            {
                return false;
            }
        }
        return true;
    }

#if defined(ZV_TEST_HAVE_CLIPPER)
    double unionArea(const zvGeometry& g, int island)
    {
        // Clipper works on integers, so coordinates are scaled by 2^20: x = 2 becomes 2097152, and
        // rounding moves a point by less than a millionth of a unit.
        const double scale = double(1 << 20);
        ClipperLib::Clipper clipper;
        for (int t = 0; t < g.m_triangles.getSize(); t++)
        {
            Xy p[3];
            zvaiTest::trianglePoints(g, t, p);
            if (islandOf(p) != island)
            {
                continue;
            }
            ClipperLib::Path path;
            for (const Xy& q : p)
            {
                path.push_back(ClipperLib::IntPoint(ClipperLib::cInt(std::llround(q.x * scale)),
                                                    ClipperLib::cInt(std::llround(q.y * scale))));
            }
            clipper.AddPath(path, ClipperLib::ptSubject, true);
        }
        ClipperLib::Paths united;
        // Non-zero filling keeps regions covered several times, where an even-odd rule would drop
        // those covered twice.
        clipper.Execute(ClipperLib::ctUnion, united, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        double area = 0.0;
        for (const ClipperLib::Path& path : united)
        {
            // Clipper's areas are signed and holes come out negative, so the plain sum already
            // subtracts them. Dividing by the squared scale returns to scene units.
            area += ClipperLib::Area(path) / (scale * scale);
        }
        return area;
    }
#endif
} // namespace

TEST(zvaiOverlapFixProperty, DecalScenesCoverTheirUnionOnceWithTheMaterialsBelow)
{
    const int numIslands = 4;
    zvaiNavMeshGenerationSettings* settings = new zvaiNavMeshGenerationSettings;
    for (unsigned seed = 1; seed <= 12; seed++)
    {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        const zvGeometry in = decalScene(seed, numIslands);
        zvGeometry out;
        {
            zvTest::MessageCapture quiet; // the materials warning
            ASSERT_TRUE(OT::fixOverlap(*settings, in, out).isSuccess());
        }
        std::vector<double> areas(numIslands, 0.0);
        for (int t = 0; t < out.m_triangles.getSize(); t++)
        {
            Xy p[3];
            zvaiTest::trianglePoints(out, t, p);
            const double area = zvaiTest::signedArea(p);
            ASSERT_GE(area, 0.0) << "triangle " << t << " faces down";
            const int island = islandOf(p);
            ASSERT_TRUE(island >= 0 && island < numIslands) << "triangle " << t;
            // The sums count doubly covered ground twice, so they can equal the union only if
            // overlaps and gaps are absent or cancel out; the overlap count below rules out the
            // latter.
            areas[island] += area;

            const Xy centroid = {(p[0].x + p[1].x + p[2].x) / 3.0, (p[0].y + p[1].y + p[2].y) / 3.0};
            bool materialBelow = false;
            for (int s = 0; s < in.m_triangles.getSize() && !materialBelow; s++)
            {
                Xy q[3];
                zvaiTest::trianglePoints(in, s, q);
                // One input triangle of the same material under the centroid is enough. Where
                // several decals overlap, the test does not say which material has to win.
                materialBelow =
                    in.m_triangles[s].m_material == out.m_triangles[t].m_material && contains(q, centroid, 1e-6);
            }
            EXPECT_TRUE(materialBelow) << "triangle " << t << " material " << out.m_triangles[t].m_material;
        }
        EXPECT_EQ(0, zvaiTest::countOverlappingPairs(out, 0, 1e-5));
#if defined(ZV_TEST_HAVE_CLIPPER)
        for (int island = 0; island < numIslands; island++)
        {
            const double expected = unionArea(in, island);
            // The tolerance is relative. The floor alone has area 4, so the allowed error is at
            // least about 0.00004.
            EXPECT_NEAR(expected, areas[island], 1e-5 * expected) << "island " << island;
        }
#endif
    }
    settings->removeReference();
}
