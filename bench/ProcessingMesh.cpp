// The processing mesh: the welding append of triangle soups whose positions
// repeat about six times (against meshoptimizer's vertex remap on the same
// soup when the build finds it; both report their distinct count, which
// should agree, and the append its mesh_hash, a hash of the welded mesh);
// the geometry optimiser's set-up on the same soup, its exact weld (beside
// the same remap) and the indexed mesh's append of the welded soup;
// point location near closed meshes of 10^3 to 10^6 triangles through their
// triangle tree (locate_hash hashes every answer); and the repairs whose cost
// grows with the square of the boundary: binding naked edges pairwise,
// T-junction fixing (a tree rebuild per split) and the filling of one long
// hole (no peer does these the same way).

#include <Common/Base/System/Error/zvDefaultError.h>
#include <Common/Base/Types/Geometry/Weld/zvGeometryWeld.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/Internal/GeometryProcessing/IndexedMesh/zvgpIndexedMesh.h>
#include <Common/Internal/GeometryProcessing/Mesh/zvgpMesh.h>
#include <Support/BenchSupport.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <map>
#include <random>
#include <unordered_map>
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

    /// FNV-1a of the welded mesh: vertex positions in list order, then per triangle its
    /// corners' and its neighbours' list positions (naked sides as -1).
    zvUint32 meshHash(const zvgpMesh& mesh)
    {
        std::unordered_map<const void*, int> order;
        zvUint32 h = 2166136261u;
        auto mix = [&h](zvUint32 v)
        {
            for (int k = 0; k < 4; k++)
            {
                h = (h ^ ((v >> (8 * k)) & 0xFFu)) * 16777619u;
            }
        };
        for (const zvgpMesh::Vertex* v = mesh.m_vertices.getFirst(); v; v = v->next)
        {
            order.emplace(v, int(order.size()));
            for (int k = 0; k < 3; k++)
            {
                mix(std::bit_cast<zvUint32>(v->m_position.getComponent(k)));
            }
        }
        int numTriangles = 0;
        for (const zvgpMesh::Triangle* t = mesh.m_triangles.getFirst(); t; t = t->next)
        {
            order.emplace(t, numTriangles++);
        }
        for (zvgpMesh::Triangle* t = mesh.m_triangles.getFirst(); t; t = t->next)
        {
            for (int k = 0; k < 3; k++)
            {
                mix(zvUint32(order[t->vertices[k]]));
                const zvgpMesh::Edge e(t, k);
                mix(e.isNaked() ? ~0u : zvUint32(order[e.link().m_triangle] * 4 + e.link().m_index));
            }
        }
        return h;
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
        zvgpMesh* last = ZV_NULL;
        for (auto _ : state)
        {
            state.PauseTiming();
            if (last)
            {
                last->removeReference();
            }
            state.ResumeTiming();
            last = new zvgpMesh();
            last->appendGeometry(*g, identity, -1, false, false);
            distinct = last->m_vertices.getSize();
        }
        const zvUint32 hash = meshHash(*last);
        last->removeReference();
        g->removeReference();
        state.SetItemsProcessed(state.iterations() * int64_t(soup.size() / 3));
        state.counters["distinct"] = distinct;
        state.counters["mesh_hash"] = double(hash);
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

    /// FNV-1a of an indexed mesh: per triangle in list order its id, its corners' indices and its
    /// twins' ids and edges (naked sides as -1), then the naked count.
    zvUint32 indexedMeshHash(const zvgpIndexedMesh& mesh)
    {
        zvUint32 h = 2166136261u;
        auto mix = [&h](zvUint32 v)
        {
            for (int k = 0; k < 4; k++)
            {
                h = (h ^ ((v >> (8 * k)) & 0xFFu)) * 16777619u;
            }
        };
        for (zvgpIndexedMesh::Triangle* t = mesh.m_triangles.getFirst(); t; t = t->next)
        {
            mix(zvUint32(t->m_id));
            for (int k = 0; k < 3; k++)
            {
                const zvgpIndexedMesh::Edge e(t, k);
                mix(zvUint32(t->vertices[k]->m_index));
                mix(e.isNaked() ? ~0u : zvUint32(e.link().m_triangle->m_id * 4 + e.link().m_index));
            }
        }
        mix(zvUint32(mesh.m_numNakedEdges));
        return h;
    }

    /// The soup welded exactly: the sphere indexed, its triangles in the soup's shuffled order.
    const zvGeometry& weldedSoup(int numTriangles)
    {
        static std::map<int, zvGeometry*> s_welded;
        zvGeometry*& g = s_welded[numTriangles];
        if (!g)
        {
            g = new zvGeometry();
            fillGeometry(*g, cachedSoup(numTriangles));
            zvGeometryWeld::weldVertices(*g, 0.0f);
        }
        return *g;
    }

    /// The exact weld of the soup, as the geometry optimiser welds its input (distinct as the remap's;
    /// weld_hash hashes the welded vertices and corners).
    void BM_ZvGeometryWeld(benchmark::State& state)
    {
        zvBench::init();
        const std::vector<zvVector4f>& soup = cachedSoup(int(state.range(0)));
        zvGeometry* g = new zvGeometry();
        for (auto _ : state)
        {
            state.PauseTiming();
            fillGeometry(*g, soup);
            state.ResumeTiming();
            zvGeometryWeld::weldVertices(*g, 0.0f);
        }
        zvUint32 h = 2166136261u;
        for (const zvVector4f& v : g->m_vertices)
        {
            for (int k = 0; k < 3; k++)
            {
                h = (h ^ std::bit_cast<zvUint32>(v.getComponent(k))) * 16777619u;
            }
        }
        for (const zvGeometry::Triangle& t : g->m_triangles)
        {
            for (const int c : {t.m_a, t.m_b, t.m_c})
            {
                h = (h ^ zvUint32(c)) * 16777619u;
            }
        }
        state.SetItemsProcessed(state.iterations() * int64_t(soup.size() / 3));
        state.counters["distinct"] = g->m_vertices.getSize();
        state.counters["weld_hash"] = double(h);
        g->removeReference();
    }
    BENCHMARK(BM_ZvGeometryWeld)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

    /// The welded soup appended into an indexed mesh, as the geometry optimiser's set-up builds its
    /// topology (imesh_hash hashes the twins).
    void BM_ZvIndexedMeshAppend(benchmark::State& state)
    {
        zvBench::init();
        const zvGeometry& g = weldedSoup(int(state.range(0)));
        zvgpIndexedMesh* last = ZV_NULL;
        for (auto _ : state)
        {
            state.PauseTiming();
            if (last)
            {
                last->removeReference();
            }
            state.ResumeTiming();
            last = new zvgpIndexedMesh();
            last->appendFromGeometry(g);
        }
        state.SetItemsProcessed(state.iterations() * int64_t(g.m_triangles.getSize()));
        state.counters["vertices"] = last->m_vertices.getSize();
        state.counters["naked"] = last->m_numNakedEdges;
        state.counters["imesh_hash"] = double(indexedMeshHash(*last));
        last->removeReference();
    }
    BENCHMARK(BM_ZvIndexedMeshAppend)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

    void BM_ZvLocate(benchmark::State& state)
    {
        zvBench::init();
        const int numPoints = 100000;
        zvGeometry* g = new zvGeometry();
        fillGeometry(*g, cachedSoup(int(state.range(0))));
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
        zvUint32 hash = 0;
        for (auto _ : state)
        {
            inside = 0;
            hash = 2166136261u;
            for (const zvVector4f& p : points)
            {
                zvVector4f direction;
                zvVector4fComparison mask;
                const zvSimdReal d2 = mesh->locate(p, direction, mask);
                benchmark::DoNotOptimize(d2);
                inside += mask.anyIsSet() ? 1 : 0;
                hash = (hash ^ std::bit_cast<zvUint32>(d2.getReal())) * 16777619u;
                for (int k = 0; k < 3; k++)
                {
                    hash = (hash ^ std::bit_cast<zvUint32>(direction.getComponent(k))) * 16777619u;
                }
                hash = (hash ^ zvUint32(mask.anyIsSet())) * 16777619u;
            }
        }
        state.counters["triangles"] = mesh->m_triangles.getSize();
        mesh->removeReference();
        state.SetItemsProcessed(state.iterations() * numPoints);
        state.counters["inside"] = inside;
        state.counters["locate_hash"] = double(hash);
    }
    // A size sweep: the time per query should grow with the tree's depth, log n.
    BENCHMARK(BM_ZvLocate)
        ->ArgName("triangles")
        ->Arg(1000)
        ->Arg(10000)
        ->Arg(100000)
        ->Arg(1000000)
        ->Unit(benchmark::kMillisecond);

    /// Keeps the repairs' report lines out of the benchmark output while it lives.
    class QuietReports
    {
    public:
        QuietReports() : m_previous(zvError::getInstancePtr())
        {
            if (m_previous)
            {
                m_previous->addReference();
            }
            zvError::replaceInstance(new zvDefaultError(&QuietReports::onReport, this));
        }
        ~QuietReports() { zvError::replaceInstance(m_previous); }
        QuietReports(const QuietReports&) = delete;
        QuietReports& operator=(const QuietReports&) = delete;

    private:
        static int onReport(const char*, void*) { return 0; }
        zvError* m_previous;
    };

    zvgpMesh* meshOf(zvGeometry& g)
    {
        zvTransformf identity;
        identity.setIdentity();
        zvgpMesh* mesh = new zvgpMesh();
        mesh->appendGeometry(g, identity, -1, false, false);
        return mesh;
    }

    int vertexOf(zvGeometry& g, float x, float y, float z)
    {
        g.m_vertices.pushBack(zvVector4f(x, y, z, 0.0f));
        return g.m_vertices.getSize() - 1;
    }

    void triangleOf(zvGeometry& g, int a, int b, int c)
    {
        zvGeometry::Triangle t;
        t.set(a, b, c);
        g.m_triangles.pushBack(t);
    }

    /// A flat n x n grid of quads with every edge unbound: 6 n^2 naked half-edges in opposite pairs.
    void BM_ZvBindNakedEdges(benchmark::State& state)
    {
        zvBench::init();
        QuietReports quiet;
        const int n = int(state.range(0));
        zvGeometry* g = new zvGeometry();
        for (int i = 0; i <= n; i++)
        {
            for (int j = 0; j <= n; j++)
            {
                vertexOf(*g, float(i), float(j), 0.0f);
            }
        }
        for (int i = 0; i < n; i++)
        {
            for (int j = 0; j < n; j++)
            {
                const int a = i * (n + 1) + j;
                triangleOf(*g, a, a + n + 1, a + n + 2);
                triangleOf(*g, a, a + n + 2, a + 1);
            }
        }
        zvgpMesh* mesh = meshOf(*g);
        g->removeReference();
        for (auto _ : state)
        {
            state.PauseTiming();
            for (zvgpMesh::Triangle* t = mesh->m_triangles.getFirst(); t; t = t->next)
            {
                t->links[0] = t->links[1] = t->links[2] = 0;
            }
            state.ResumeTiming();
            mesh->bindNakedEdges();
        }
        state.counters["naked"] = 6 * n * n;
        state.counters["closed"] = mesh->isClosed() ? 1 : 0;
        mesh->removeReference();
    }
    BENCHMARK(BM_ZvBindNakedEdges)->Arg(41)->Unit(benchmark::kMillisecond);

    /// A triangle whose long naked edge carries the top row of a strip: n - 1 T-junctions.
    zvGeometry* tJunctionGeometry(int n)
    {
        zvGeometry* g = new zvGeometry();
        triangleOf(*g, vertexOf(*g, 0, 0, 0), vertexOf(*g, float(n), 0, 0), vertexOf(*g, float(n) / 2, float(n), 0));
        std::vector<int> top, bottom;
        for (int i = 1; i < n; i++)
        {
            top.push_back(vertexOf(*g, float(i), 0, 0));
            bottom.push_back(vertexOf(*g, float(i), -1, 0));
        }
        for (size_t i = 0; i + 1 < top.size(); i++)
        {
            triangleOf(*g, top[i], bottom[i], bottom[i + 1]);
            triangleOf(*g, top[i], bottom[i + 1], top[i + 1]);
        }
        return g;
    }

    void BM_ZvFixTJunctions(benchmark::State& state)
    {
        zvBench::init();
        QuietReports quiet;
        zvGeometry* g = tJunctionGeometry(int(state.range(0)));
        int triangles = 0;
        for (auto _ : state)
        {
            state.PauseTiming();
            zvgpMesh* mesh = meshOf(*g);
            state.ResumeTiming();
            mesh->fixTJunctions(1e-3f, false);
            state.PauseTiming();
            triangles = mesh->m_triangles.getSize();
            mesh->removeReference();
            state.ResumeTiming();
        }
        g->removeReference();
        state.counters["splits"] = triangles - (2 * int(state.range(0)) - 3);
    }
    BENCHMARK(BM_ZvFixTJunctions)->Arg(1001)->Arg(10001)->Unit(benchmark::kMillisecond);

    /// A cup: a closed bottom and a side of n quads, open at its planar rim of n edges.
    zvGeometry* cupGeometry(int n)
    {
        zvGeometry* g = new zvGeometry();
        std::vector<int> rim, base;
        for (int i = 0; i < n; i++)
        {
            const float phi = 2.0f * 3.14159265f * float(i) / float(n);
            rim.push_back(vertexOf(*g, std::cos(phi), std::sin(phi), 0.0f));
            base.push_back(vertexOf(*g, std::cos(phi), std::sin(phi), -1.0f));
        }
        const int centre = vertexOf(*g, 0, 0, -1.5f);
        for (int i = 0; i < n; i++)
        {
            const int k = (i + 1) % n;
            triangleOf(*g, rim[i], base[i], base[k]);
            triangleOf(*g, rim[i], base[k], rim[k]);
            triangleOf(*g, base[k], base[i], centre);
        }
        return g;
    }

    void BM_ZvFillHoles(benchmark::State& state)
    {
        zvBench::init();
        QuietReports quiet;
        zvGeometry* g = cupGeometry(int(state.range(0)));
        bool closed = false;
        int created = 0;
        for (auto _ : state)
        {
            state.PauseTiming();
            zvgpMesh* mesh = meshOf(*g);
            const int before = mesh->m_triangles.getSize();
            state.ResumeTiming();
            mesh->fillHoles(zvgpMesh::HoleFillingConfig());
            state.PauseTiming();
            closed = mesh->isClosed();
            created = mesh->m_triangles.getSize() - before;
            mesh->removeReference();
            state.ResumeTiming();
        }
        g->removeReference();
        state.counters["closed"] = closed ? 1 : 0;
        state.counters["created"] = created;
    }
    BENCHMARK(BM_ZvFillHoles)->Arg(1000)->Unit(benchmark::kMillisecond);
} // namespace

ZV_BENCHMARK_MAIN();
