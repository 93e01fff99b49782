// The triangulation of cut faces beside CGAL's constrained Delaunay
// triangulation marked by the even-odd rule (an edge given an even number of
// times separating nothing): on seeded polygons with holes, one hole touching
// the outer loop at a vertex and a seam given twice, the kit's triangles must
// cover the same area, name only input vertices and wind counter-clockwise.

#include <Ai/Internal/Boolean/zvaiEdgeGeometry.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>

#include "zvaiNavMeshGenerationTestPolygons.h"

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

#if defined(ZV_TEST_HAVE_CGAL)
#include "zvaiNavMeshGenerationCgalReference.h"
#endif

using namespace zvaiGenerationTest;

TEST(zvaiNavMeshGenerationTriangulationCgal, SameAreaAsTheEvenOddReference)
{
#if !defined(ZV_TEST_HAVE_CGAL)
    GTEST_SKIP() << "libcgal-dev is not installed";
#else
    zvTest::MessageCapture quiet;
    for (unsigned seed = 1; seed <= 24; seed++)
    {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        const int n = 8 + int(rng() % 60);
        const Polygon p = makePolygon(rng, n, int(seed % 5));

        zvaiEdgeGeometry g;
        toEdgeGeometry(p, 5.0f, g);
        std::vector<std::pair<double, double>> asFloats;
        for (int i = 0; i < g.getNumVertices(); i++)
        {
            asFloats.push_back({g.m_vertices[i].getComponent<0>(), g.m_vertices[i].getComponent<1>()});
        }

        zvaiNavMeshGenerationSettings settings;
        settings.m_up = zvVector4f(0.0f, 0.0f, 1.0f, 0.0f);
        zvArray<zvInt32> tris, perFace, connectivity;
        ASSERT_TRUE(zvaiNavMeshGenerationUtils::triangulate(settings, g, tris, perFace, connectivity, ZV_NULL, false)
                        .isSuccess());
        double area = 0.0;
        for (int t = 0; t < tris.getSize(); t += 3)
        {
            for (int k = 0; k < 3; k++)
            {
                ASSERT_TRUE(tris[t + k] >= 0 && tris[t + k] < g.getNumVertices());
            }
            const auto& a = asFloats[tris[t]];
            const auto& b = asFloats[tris[t + 1]];
            const auto& c = asFloats[tris[t + 2]];
            const double cross =
                (b.first - a.first) * (c.second - a.second) - (b.second - a.second) * (c.first - a.first);
            EXPECT_GT(cross, 0.0) << "triangle " << t / 3;
            area += 0.5 * cross;
        }
        const double reference = evenOddReferenceArea(p, asFloats);
        EXPECT_NEAR(reference, area, 1e-6 * reference);
        EXPECT_GT(reference, 0.0);
    }
#endif
}
