/*
 * Checks how triangles are joined into convex polygons, on hand-made corners and on seeded random
 * grids. Both go through merge, which links the triangles' edges, passes the links to the merger
 * and cuts the result arrays down to what was written. Polygons lie one after another in these
 * arrays, so the grid test walks them with a running sum of the counts. Another test pins down the
 * edge links and the shared-vertex count by themselves.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
    typedef zvaiNavMeshGenerationUtils Utils;

    // m_vertices and m_opposites hold one entry per polygon corner, m_materials and m_counts one
    // per polygon. An opposite is an index into these same corner arrays, or -1 for an edge
    // without a partner.
    struct Polygons
    {
        std::vector<zvInt32> m_vertices;
        std::vector<zvInt32> m_materials;
        std::vector<zvInt32> m_opposites;
        std::vector<zvInt32> m_counts;
        int m_num = 0;
    };

    /// The group's adjacency, then its merge.
    Polygons merge(const zvArray<zvVector4f>& vertices, const std::vector<zvInt32>& tris,
                   const std::vector<zvInt32>& materials, int maxEdges, zvReal threshold,
                   Utils::HertelMehlhornStorage& storage)
    {
        const int n = int(tris.size());
        std::vector<zvInt32> opp(n);
        EXPECT_TRUE(Utils::calcTriangleOpposites(tris.data(), n, opp.data()).isSuccess());
        zvaiNavMeshGenerationSettings settings;
        settings.m_maxNumEdgesPerFace = maxEdges;
        settings.m_convexThreshold = threshold;
        Polygons p;
        // Sized for the case where nothing merges. Merging only lowers both sizes: joining two
        // triangles turns 6 corners into 4.
        p.m_vertices.resize(n);
        p.m_opposites.resize(n);
        p.m_materials.resize(n / 3);
        p.m_counts.resize(n / 3);
        EXPECT_TRUE(Utils::hertelMehlhornFace(vertices, tris.data(), materials.data(), opp.data(), n, settings,
                                              p.m_vertices.data(), p.m_materials.data(), p.m_opposites.data(),
                                              p.m_counts.data(), p.m_num, zvVector4f(0, 0, 1, 0), storage)
                        .isSuccess());
        // Trimmed before the counts are summed, as entries past m_num belong to no polygon.
        p.m_counts.resize(p.m_num);
        p.m_materials.resize(p.m_num);
        int total = 0;
        for (zvInt32 c : p.m_counts)
        {
            total += c;
        }
        p.m_vertices.resize(total);
        p.m_opposites.resize(total);
        return p;
    }

    zvArray<zvVector4f> points(const std::vector<std::pair<double, double>>& xy)
    {
        zvArray<zvVector4f> a;
        for (const auto& p : xy)
        {
            a.pushBack(zvVector4f(zvReal(p.first), zvReal(p.second), 0.0f, 0.0f));
        }
        return a;
    }

    /// P (-10, 0), V (0, 0), T (0, 10) and N turned by degrees below the straight line through V,
    /// so that the corner at V measures 180 + degrees inside the two triangles (P, V, T), (V, N, T).
    zvArray<zvVector4f> reflexCorner(double degrees)
    {
        // For 9 degrees the corner at V is 90 in the first triangle plus 99 in the second, 189 in
        // all. With 0, the points P, V and N lie on one line.
        const double r = degrees * 3.14159265358979323846 / 180.0;
        return points({{-10, 0}, {0, 0}, {0, 10}, {10 * std::cos(r), -10 * std::sin(r)}});
    }

    const std::vector<zvInt32> REFLEX_TRIS = {0, 1, 2, 1, 3, 2};
} // namespace

TEST(zvaiNavMeshGenerationConvexMerge, MergesOnlyWhatStaysConvexAndSmall)
{
    const zvArray<zvVector4f> quad = points({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    const std::vector<zvInt32> quadTris = {0, 1, 2, 0, 2, 3};
    // (0, 1, 2) and (1, 0, 2) share all three vertices.
    const zvArray<zvVector4f> tri = points({{0, 0}, {10, 0}, {0, 10}});
    // The second triangle turns back over the first: a zero-angle spike at V.
    const zvArray<zvVector4f> spike = points({{-10, 0}, {0, 0}, {0, 10}, {-5, 0}});
    // m_maxEdges is an exclusive limit: the merged quad has 4 edges and needs a limit of 5.
    // m_threshold is how many degrees a corner may exceed 180, so 10 admits 189 but not 191.
    struct Case
    {
        const char* m_name;
        const zvArray<zvVector4f>* m_vertices;
        std::vector<zvInt32> m_tris;
        std::vector<zvInt32> m_materials;
        int m_maxEdges;
        zvReal m_threshold;
        int m_numPolys;
    };
    const zvArray<zvVector4f> c189 = reflexCorner(9), c191 = reflexCorner(11), straight = reflexCorner(0);
    const Case cases[] = {
        {"convex quad, limit 5", &quad, quadTris, {1, 1}, 5, 0, 1},
        {"convex quad, limit 4", &quad, quadTris, {1, 1}, 4, 0, 2},
        {"convex quad, materials differ", &quad, quadTris, {1, 2}, 5, 0, 2},
        {"189 degrees, threshold 10", &c189, REFLEX_TRIS, {0, 0}, 255, 10, 1},
        {"191 degrees, threshold 10", &c191, REFLEX_TRIS, {0, 0}, 255, 10, 2},
        {"189 degrees, threshold 0", &c189, REFLEX_TRIS, {0, 0}, 255, 0, 2},
        {"straight junction, threshold 0", &straight, REFLEX_TRIS, {0, 0}, 255, 0, 1},
        {"zero-angle spike", &spike, {0, 1, 2, 1, 3, 2}, {0, 0}, 255, 90, 2},
        {"three shared indices", &tri, {0, 1, 2, 1, 0, 2}, {0, 0}, 255, 90, 2},
        {"one triangle", &tri, {0, 1, 2}, {4}, 255, 0, 1},
    };
    // Shared by all cases, so no result may depend on what an earlier merge left in it.
    Utils::HertelMehlhornStorage storage;
    for (const Case& c : cases)
    {
        const Polygons p = merge(*c.m_vertices, c.m_tris, c.m_materials, c.m_maxEdges, c.m_threshold, storage);
        EXPECT_EQ(c.m_numPolys, p.m_num) << c.m_name;
        if (p.m_num == 1)
        {
            // Each join removes one edge from both sides, so k triangles in one polygon leave k +
            // 2 edges: 4 for two, 3 for one. No neighbour remains, hence -1 for every opposite.
            EXPECT_EQ(int(c.m_tris.size()) / 3 + 2, p.m_counts[0]) << c.m_name;
            EXPECT_EQ(std::vector<zvInt32>(p.m_counts[0], -1), p.m_opposites) << c.m_name;
            EXPECT_EQ(c.m_materials[0], p.m_materials[0]) << c.m_name;
        }
        else if (p.m_num == 2 && c.m_materials[0] != c.m_materials[1])
        {
            EXPECT_EQ(c.m_materials, p.m_materials) << c.m_name;
        }
    }
}

TEST(zvaiNavMeshGenerationConvexMerge, OppositesLinkPairsOnly)
{
    // Three triangles on the edge 0-1 (non-manifold) and one neighbour across 1-2.
    const std::vector<zvInt32> tris = {0, 1, 2, 1, 0, 3, 1, 0, 4, 2, 1, 5};
    // Prefilled with 7 so that an entry the call doesn't write shows up. Corners 0, 3 and 6 all
    // use the edge 0-1, and with three users none is linked; corners 1 and 9 form the only pair.
    std::vector<zvInt32> opp(tris.size(), 7);
    ASSERT_TRUE(Utils::calcTriangleOpposites(tris.data(), int(tris.size()), opp.data()).isSuccess());
    EXPECT_EQ(std::vector<zvInt32>({-1, 9, -1, -1, -1, -1, -1, -1, -1, 1, -1, -1}), opp);

    std::vector<zvInt32> one = {5, 5, 5};
    ASSERT_TRUE(Utils::calcTriangleOpposites(tris.data(), 3, one.data()).isSuccess());
    EXPECT_EQ(std::vector<zvInt32>({-1, -1, -1}), one);

    zvArray<zvInt32> a, b;
    for (zvInt32 v : {1, 2, 2, 3})
    {
        a.pushBack(v);
    }
    for (zvInt32 v : {2, 3, 4})
    {
        b.pushBack(v);
    }
    // Counts the entries of the first array found in the second, repeats included: 2, 2 and 3 give
    // 3. The other way round, 2 and 3 give 2, so the argument order matters.
    EXPECT_EQ(3, Utils::countSharedVertices(a, b));
    EXPECT_EQ(2, Utils::countSharedVertices(b, a));
}

TEST(zvaiNavMeshGenerationConvexMerge, SeededGroupsTileWithConvexPolygons)
{
    // Jittered grids, every cell split along a random diagonal, two materials in patches.
    Utils::HertelMehlhornStorage storage;
    int numTris = 0, numPolys = 0;
    for (unsigned seed = 1; seed <= 20; seed++)
    {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> jitter(-0.3, 0.3);
        const int nx = 2 + int(rng() % 8), ny = 2 + int(rng() % 8);
        std::vector<std::pair<double, double>> xy;
        for (int y = 0; y <= ny; y++)
        {
            for (int x = 0; x <= nx; x++)
            {
                // Border points stay unjittered, so the outline is an exact nx by ny rectangle and
                // the total area is known.
                const bool border = x == 0 || y == 0 || x == nx || y == ny;
                xy.push_back({x + (border ? 0 : jitter(rng)), y + (border ? 0 : jitter(rng))});
            }
        }
        const zvArray<zvVector4f> v = points(xy);
        std::vector<zvInt32> tris, materials;
        for (int y = 0; y < ny; y++)
        {
            for (int x = 0; x < nx; x++)
            {
                // Corners of the cell, counter-clockwise from a, in rows of nx + 1 points. With nx
                // = 3, cell (1, 1) has a = 5, b = 6, c = 10, d = 9.
                const zvInt32 a = y * (nx + 1) + x, b = a + 1, c = a + nx + 2, d = a + nx + 1;
                const zvInt32 m = (x / 3 + y / 2) % 2;
                if (rng() % 2)
                {
                    tris.insert(tris.end(), {a, b, c, a, c, d});
                }
                else
                {
                    tris.insert(tris.end(), {a, b, d, b, c, d});
                }
                materials.insert(materials.end(), {m, m});
            }
        }
        const int maxEdges = 4 + int(rng() % 6);
        const zvReal threshold = zvReal(rng() % 3) * 5.0f;
        const Polygons p = merge(v, tris, materials, maxEdges, threshold, storage);

        double area = 0.0;
        int base = 0;
        const double cosTol = std::cos(threshold * 3.14159265358979323846 / 180.0);
        for (int k = 0; k < p.m_num; k++)
        {
            const int n = p.m_counts[k];
            EXPECT_LT(n, maxEdges);
            EXPECT_GE(n, 3);
            for (int i = 0; i < n; i++)
            {
                const auto& P = xy[p.m_vertices[base + (i + n - 1) % n]];
                const auto& V = xy[p.m_vertices[base + i]];
                const auto& N = xy[p.m_vertices[base + (i + 1) % n]];
                const double c =
                    (V.first - P.first) * (N.second - P.second) - (V.second - P.second) * (N.first - P.first);
                area += 0.5 * (V.first * N.second - N.first * V.second);
                if (c < 0.0)
                {
                    // A reflex corner within the threshold.
                    const double ux = N.first - V.first, uy = N.second - V.second;
                    const double wx = P.first - V.first, wy = P.second - V.second;
                    // At a reflex corner of 180 + d the directions to the two neighbours enclose
                    // 180 - d, so the cosine is -cos(d). With d = 9 that is -0.988, below the
                    // -0.985 of a 10 degree threshold. The 1e-5 absorbs rounding, as the merge
                    // worked on positions converted to zvReal.
                    const double cosAngle = (ux * wx + uy * wy) / std::sqrt((ux * ux + uy * uy) * (wx * wx + wy * wy));
                    EXPECT_LT(cosAngle, -cosTol + 1e-5) << "polygon " << k << " corner " << i;
                }
                const int o = p.m_opposites[base + i];
                if (o >= 0)
                {
                    // Following a link and coming back must end at the same corner, which holds
                    // only if links are numbered by polygon corners, not by the input's triangle
                    // corners.
                    EXPECT_EQ(base + i, p.m_opposites[o]);
                }
            }
            base += n;
        }
        EXPECT_NEAR(double(nx * ny), area, 1e-4 * nx * ny);
        // Summed over all seeds, because a seed that draws a limit of 4 can't merge anything.
        numTris += int(tris.size()) / 3;
        numPolys += p.m_num;
    }
    // The groups do merge: most polygons hold several triangles.
    EXPECT_LT(2 * numPolys, numTris);
}
