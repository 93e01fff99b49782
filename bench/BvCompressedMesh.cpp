// Build time and size of a compressed mesh shape over a height grid and over
// a random triangle soup, beside a Bullet triangle-mesh BVH (quantised) over
// the same triangles when available.

#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshShape.h>

#include <Common/Base/Math/Vector/zvVector4f.h>

#include "Support/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btOptimizedBvh.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#endif

namespace
{
    /// Flat float xyz vertices and int triangles: kind 0 a height grid, kind 1 a random soup.
    struct Mesh
    {
        Mesh(int numTriangles, int kind)
        {
            if (kind == 0)
            {
                const int n = int(std::sqrt(numTriangles / 2.0));
                for (int j = 0; j <= n; ++j)
                    for (int i = 0; i <= n; ++i)
                        addVertex(float(i), 2.0f * std::sin(0.05f * i) * std::cos(0.07f * j), float(j));
                for (int j = 0; j < n; ++j)
                    for (int i = 0; i < n; ++i)
                    {
                        const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
                        m_indices.insert(m_indices.end(), {a, c, b, b, c, d});
                    }
            }
            else
            {
                std::mt19937 rng(7);
                std::uniform_real_distribution<float> pos(0.0f, 1000.0f), off(0.2f, 3.0f);
                for (int t = 0; t < numTriangles; ++t)
                {
                    const float x = pos(rng), y = 0.05f * pos(rng), z = pos(rng);
                    const int base = int(m_vertices.size() / 3);
                    for (int k = 0; k < 3; ++k)
                        addVertex(x + off(rng), y + off(rng), z + off(rng));
                    m_indices.insert(m_indices.end(), {base, base + 1, base + 2});
                }
            }
        }
        void addVertex(float x, float y, float z) { m_vertices.insert(m_vertices.end(), {x, y, z}); }
        int numTriangles() const { return int(m_indices.size() / 3); }
        int numVertices() const { return int(m_vertices.size() / 3); }

        std::vector<float> m_vertices;
        std::vector<int> m_indices;
    };

    class MeshCinfo : public zvpBvCompressedMeshShapeCinfo
    {
    public:
        explicit MeshCinfo(const Mesh& m) : m_mesh(m) {}
        int getNumVertices() const override { return m_mesh.numVertices(); }
        int getNumTriangles() const override { return m_mesh.numTriangles(); }
        void getVertex(int i, zvVector4f& v) const override
        {
            const float* p = &m_mesh.m_vertices[3 * size_t(i)];
            v.set(p[0], p[1], p[2], 0.0f);
        }
        void getIndices(int t, int out[3]) const override
        {
            for (int k = 0; k < 3; ++k)
                out[k] = m_mesh.m_indices[3 * size_t(t) + k];
        }
        zvUint32 getTriangleCollisionFilterInfo(int) const override { return 0; }
        zvUint32 getTriangleUserData(int) const override { return 0; }
        void getTriangleUserString(int, zvStringPtr&) const override {}
        int getNumConvexShapes() const override { return 0; }
        void getConvexShape(int, const zvpConvexShape*& s, zvQsTransformf&) const override { s = nullptr; }
        zvUint32 getConvexShapeCollisionFilterInfo(int) const override { return 0; }
        zvUint32 getConvexShapeUserData(int) const override { return 0; }
        void getConvexShapeUserString(int, zvStringPtr&) const override {}

    private:
        const Mesh& m_mesh;
    };

    void BM_BvCompressedMeshBuild(benchmark::State& state)
    {
        zvBench::init();
        const Mesh mesh(int(state.range(0)), int(state.range(1)));
        MeshCinfo cinfo(mesh);
        double bytes = 0;
        for (auto _ : state)
        {
            zvpBvCompressedMeshShape* shape = new zvpBvCompressedMeshShape(cinfo);
            zvpBvCompressedMeshShapeTree::MemoryStatistics stats;
            shape->m_tree.getMemoryStatistics(stats);
            bytes = stats.m_total;
            shape->removeReference();
        }
        state.counters["bytes/tri"] = bytes / mesh.numTriangles();
        state.counters["tris/s"] =
            benchmark::Counter(double(mesh.numTriangles()) * state.iterations(), benchmark::Counter::kIsRate);
    }
    /// Both meshes at 10^5 and 10^6 triangles, one build a run, three runs: scripts/bench compares the
    /// median runs of the two builders.
    void buildSizes(benchmark::internal::Benchmark* b)
    {
        for (int n : {100000, 1000000})
            for (int kind : {0, 1})
                b->Args({n, kind});
        b->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);
    }
    BENCHMARK(BM_BvCompressedMeshBuild)->Apply(buildSizes);

#if defined(ZV_BENCH_HAVE_BULLET)
    void BM_BulletBvhMeshBuild(benchmark::State& state)
    {
        Mesh mesh(int(state.range(0)), int(state.range(1)));
        btTriangleIndexVertexArray array(mesh.numTriangles(), mesh.m_indices.data(), 3 * int(sizeof(int)),
                                         mesh.numVertices(), mesh.m_vertices.data(), 3 * int(sizeof(float)));
        double bytes = 0;
        for (auto _ : state)
        {
            btBvhTriangleMeshShape shape(&array, true, true);
            // The quantised tree plus the vertex and index arrays it needs to answer queries.
            bytes = double(shape.getOptimizedBvh()->calculateSerializeBufferSize()) +
                    double(mesh.m_vertices.size() * sizeof(float) + mesh.m_indices.size() * sizeof(int));
        }
        state.counters["bytes/tri"] = bytes / mesh.numTriangles();
        state.counters["tris/s"] =
            benchmark::Counter(double(mesh.numTriangles()) * state.iterations(), benchmark::Counter::kIsRate);
    }
    BENCHMARK(BM_BulletBvhMeshBuild)->Apply(buildSizes);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
