// The processing mesh: the welding append of triangle soups whose positions
// repeat about six times (against meshoptimizer's vertex remap on the same
// soup when the build finds it; both report their distinct count, which
// should agree), and point location near a closed mesh through its triangle tree.

#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/Internal/GeometryProcessing/Mesh/zvgpMesh.h>
#include <Support/BenchSupport.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <random>
#include <vector>

#if defined(ZV_BENCH_HAVE_MESHOPTIMIZER)
#include <meshoptimizer.h>
#endif

namespace
{
    /// A closed sphere of about numTriangles triangles as an unwelded soup, its triangles shuffled.
    std::vector<zvVector4f> sphereSoup(int numTriangles)
    {
        const int n = int(std::sqrt(double(numTriangles) / 2.0)) + 1;
        std::vector<zvVector4f> grid;
        auto at = [&](int j, int i) -> zvVector4f
        {
            const float theta = 3.14159265f * float(j) / float(n);
            const float phi = 2.0f * 3.14159265f * float(i % n) / float(n);
            if (j == 0)
            {
                return zvVector4f(0, 0, 1, 0);
            }
            if (j == n)
            {
                return zvVector4f(0, 0, -1, 0);
            }
            return zvVector4f(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta), 0);
        };
        std::vector<std::array<zvVector4f, 3>> triangles;
        for (int j = 0; j < n; j++)
        {
            for (int i = 0; i < n; i++)
            {
                if (j > 0)
                {
                    triangles.push_back({at(j, i), at(j + 1, i), at(j, i + 1)});
                }
                if (j + 1 < n)
                {
                    triangles.push_back({at(j, i + 1), at(j + 1, i), at(j + 1, i + 1)});
                }
            }
        }
        std::mt19937 rng(11);
        std::shuffle(triangles.begin(), triangles.end(), rng);
        std::vector<zvVector4f> soup;
        for (const auto& t : triangles)
        {
            soup.insert(soup.end(), t.begin(), t.end());
        }
        return soup;
    }

    const std::vector<zvVector4f>& cachedSoup(int numTriangles)
    {
        static std::map<int, std::vector<zvVector4f>> s_soups;
        auto it = s_soups.find(numTriangles);
        if (it == s_soups.end())
        {
            it = s_soups.emplace(numTriangles, sphereSoup(numTriangles)).first;
        }
        return it->second;
    }

    void fillGeometry(zvGeometry& g, const std::vector<zvVector4f>& soup)
    {
        g.m_vertices.clear();
        g.m_vertices.append(soup.data(), int(soup.size()));
        g.m_triangles.clear();
        for (int i = 0; i + 2 < int(soup.size()); i += 3)
        {
            zvGeometry::Triangle t;
            t.set(i, i + 1, i + 2);
            g.m_triangles.pushBack(t);
        }
    }

    void BM_ZvWeldingAppend(benchmark::State& state)
    {
        zvBench::init();
        const std::vector<zvVector4f>& soup = cachedSoup(int(state.range(0)));
        zvGeometry* g = new zvGeometry();
        fillGeometry(*g, soup);
        zvTransformf identity;
        identity.setIdentity();
        int distinct = 0;
        for (auto _ : state)
        {
            zvgpMesh* mesh = new zvgpMesh();
            mesh->appendGeometry(*g, identity, -1, false, false);
            distinct = mesh->m_vertices.getSize();
            state.PauseTiming();
            mesh->removeReference();
            state.ResumeTiming();
        }
        g->removeReference();
        state.SetItemsProcessed(state.iterations() * int64_t(soup.size() / 3));
        state.counters["distinct"] = distinct;
    }
    BENCHMARK(BM_ZvWeldingAppend)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

#if defined(ZV_BENCH_HAVE_MESHOPTIMIZER)
    void BM_MeshoptVertexRemap(benchmark::State& state)
    {
        const std::vector<zvVector4f>& soup = cachedSoup(int(state.range(0)));
        std::vector<unsigned int> remap(soup.size());
        size_t distinct = 0;
        for (auto _ : state)
        {
            distinct = meshopt_generateVertexRemap(remap.data(), nullptr, soup.size(), soup.data(), soup.size(),
                                                   sizeof(zvVector4f));
            benchmark::DoNotOptimize(remap.data());
        }
        state.SetItemsProcessed(state.iterations() * int64_t(soup.size() / 3));
        state.counters["distinct"] = double(distinct);
    }
    BENCHMARK(BM_MeshoptVertexRemap)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
#endif

    void BM_ZvLocate(benchmark::State& state)
    {
        zvBench::init();
        const int numPoints = 100000;
        zvGeometry* g = new zvGeometry();
        fillGeometry(*g, cachedSoup(100000));
        zvTransformf identity;
        identity.setIdentity();
        zvgpMesh* mesh = new zvgpMesh();
        mesh->appendGeometry(*g, identity, -1, false, false);
        g->removeReference();
        mesh->rebuildTrianglesTree(0.0f);
        mesh->assignVertexNormals();
        std::mt19937 rng(5);
        // Points in a shell about the surface, as sampling and projection ask; a point
        // near the centre is as near to every triangle and is the walk's worst case.
        std::normal_distribution<float> axis(0.0f, 1.0f);
        std::uniform_real_distribution<float> radius(0.8f, 1.2f);
        std::vector<zvVector4f> points;
        for (int i = 0; i < numPoints; i++)
        {
            zvVector4f p(axis(rng), axis(rng), axis(rng), 0.0f);
            p.normalize<3>();
            p.setMul(p, zvSimdReal(radius(rng)));
            points.push_back(p);
        }
        int inside = 0;
        for (auto _ : state)
        {
            inside = 0;
            for (const zvVector4f& p : points)
            {
                zvVector4f direction;
                zvVector4fComparison mask;
                benchmark::DoNotOptimize(mesh->locate(p, direction, mask));
                inside += mask.anyIsSet() ? 1 : 0;
            }
        }
        mesh->removeReference();
        state.SetItemsProcessed(state.iterations() * numPoints);
        state.counters["inside"] = inside;
    }
    BENCHMARK(BM_ZvLocate)->Unit(benchmark::kMillisecond);
} // namespace

ZV_BENCHMARK_MAIN();
