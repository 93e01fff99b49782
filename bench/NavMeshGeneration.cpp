// Nav-mesh generation's triangulation and mesh creation. triangulateFaces
// on one cut face of 10, 100 and 1,000 edges (a star-shaped outer loop, up to
// five holes, one hole touching the outer loop, a seam given both ways)
// beside CGAL's constrained Delaunay triangulation of the same edges marked by
// the even-odd rule; createNavMesh of 10^4 triangles in groups of ten, merged
// into convex faces, with no peer. Items: input edges, triangles.

#include <Support/BenchSupport.h>

#include <Ai/Internal/Boolean/GeometryCarverExtractor/zvaiCarverTree.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationTimers.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshTriangulationInfo.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>

#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationTestPolygons.h>
#if defined(ZV_BENCH_HAVE_CGAL)
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationCgalReference.h>
#endif

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace zvaiGenerationTest;

namespace
{
    /// A face of about edges input edges: its outer loop, holes of six vertices and the fixed five.
    Polygon facePolygon(int edges)
    {
        std::mt19937 rng{unsigned(edges)};
        const int holes = edges >= 100 ? 5 : 0;
        return makePolygon(rng, edges - 5 - 6 * holes, holes, 6);
    }

    void BM_KitTriangulateFaces(benchmark::State& state)
    {
        const Polygon p = facePolygon(int(state.range(0)));
        zvaiEdgeGeometry g;
        toEdgeGeometry(p, 2.0f, g);
        zvaiNavMeshGenerationSettings settings;
        settings.m_up = zvVector4f(0.0f, 0.0f, 1.0f, 0.0f);
        zvaiNavMeshTriangulationInfo info(settings.m_up);
        zvaiCsgTriangulateTimers timers;
        zvArray<zvInt32> tris, perFace, connectivity;
        for (auto _ : state)
        {
            tris.clear();
            perFace.clear();
            connectivity.clear();
            const zvResult r = zvaiNavMeshGenerationUtils::triangulateFaces(settings, g, timers, info, tris, perFace,
                                                                            connectivity, ZV_NULL, false);
            benchmark::DoNotOptimize(r);
        }
        state.SetItemsProcessed(state.iterations() * int64_t(p.m_edges.size()));
        state.counters["triangles"] = double(tris.getSize() / 3);
    }
    BENCHMARK(BM_KitTriangulateFaces)->Arg(10)->Arg(100)->Arg(1000);

#if defined(ZV_BENCH_HAVE_CGAL)
    void BM_CgalTriangulateFaces(benchmark::State& state)
    {
        const Polygon p = facePolygon(int(state.range(0)));
        double area = 0.0;
        for (auto _ : state)
        {
            area = evenOddReferenceArea(p, p.m_points);
            benchmark::DoNotOptimize(area);
        }
        state.SetItemsProcessed(state.iterations() * int64_t(p.m_edges.size()));
        state.counters["area"] = area;
    }
    BENCHMARK(BM_CgalTriangulateFaces)->Arg(10)->Arg(100)->Arg(1000);
#endif

    /// A 100 x 50 grid of squares, two triangles each, in input faces of five squares.
    struct Soup
    {
        Soup()
        {
            const int nx = 100, ny = 50;
            for (int y = 0; y <= ny; y++)
            {
                for (int x = 0; x <= nx; x++)
                {
                    m_vertices.pushBack(zvVector4f(zvReal(x), zvReal(y), 0.0f, 0.0f));
                }
            }
            for (int y = 0; y < ny; y++)
            {
                for (int x = 0; x < nx; x++)
                {
                    const zvInt32 a = y * (nx + 1) + x, b = a + 1, c = a + nx + 2, d = a + nx + 1;
                    const bool first = x % 5 == 0, last = x % 5 == 4;
                    for (zvInt32 i : {a, b, c, a, c, d})
                    {
                        m_tris.pushBack(i);
                    }
                    // Input edges: the strip's outline; the diagonals and the inner verticals are interior.
                    for (zvInt32 f : {1, last ? 1 : 0, 0, 0, 1, first ? 1 : 0})
                    {
                        m_connectivity.pushBack(f);
                    }
                    m_materials.pushBack(0);
                    m_materials.pushBack(0);
                    if (first)
                    {
                        m_perFace.pushBack(10);
                    }
                }
            }
        }
        zvArray<zvVector4f> m_vertices;
        zvArray<zvInt32> m_tris, m_connectivity, m_perFace, m_materials;
    };

    void BM_KitCreateNavMesh(benchmark::State& state)
    {
        const Soup soup;
        zvaiCarverTree tree;
        tree.build(ZV_NULL, ZV_NULL);
        zvaiNavMeshGenerationSettings settings;
        int faces = 0;
        for (auto _ : state)
        {
            state.PauseTiming();
            zvArray<zvVector4f> vertices;
            zvArray<zvInt32> tris, connectivity, perFace, materials;
            vertices = soup.m_vertices;
            tris = soup.m_tris;
            connectivity = soup.m_connectivity;
            perFace = soup.m_perFace;
            materials = soup.m_materials;
            zvaiNavMesh* mesh = new zvaiNavMesh();
            state.ResumeTiming();
            zvaiNavMeshGenerationUtils::createNavMeshFromTriangleMaterials(vertices, tris, perFace, connectivity,
                                                                           materials, tree, settings, *mesh);
            state.PauseTiming();
            faces = mesh->getNumFaces();
            mesh->removeReference();
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * int64_t(soup.m_tris.getSize() / 3));
        state.counters["faces"] = faces;
    }
    BENCHMARK(BM_KitCreateNavMesh)->Unit(benchmark::kMillisecond);
} // namespace

ZV_BENCHMARK_MAIN();
