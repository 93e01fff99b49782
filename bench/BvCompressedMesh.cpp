// Build time and size of a compressed mesh shape over a height grid and over
// a random triangle soup, beside a Bullet triangle-mesh BVH (quantised) over
// the same triangles when available. Then the queries over the height grid
// at 10^5 and 10^6 triangles: closest rays and box queries (boxes of 1 and
// 10 % of the domain's side, into a growable array and into a fixed buffer)
// against the Bullet BVH and against the extended mesh under its Tazu tree,
// child shapes per second and the conversion back to triangles.

#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshShape.h>

#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>

#include "Support/BenchCompressedMeshHash.h"
#include "Support/BenchGridMesh.h"
#include "Support/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btOptimizedBvh.h>
#include <BulletCollision/CollisionShapes/btTriangleCallback.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#endif

namespace
{
    /// Flat float xyz vertices and int triangles: kind 0 a height grid, kind 1 a random soup.
    struct Mesh
    {
        // The count is a target for the grid: n is rounded down, so 100000 gives n = 223 and 2 *
        // 223 * 223 = 99458 triangles. Rates and sizes are therefore divided by numTriangles() and
        // not by the argument.
        Mesh(int numTriangles, int kind)
        {
            if (kind == 0)
            {
                const int n = int(std::sqrt(numTriangles / 2.0));
                // Both loops include n, which gives (n + 1) * (n + 1) vertices for n * n cells.
                for (int j = 0; j <= n; ++j)
                    for (int i = 0; i <= n; ++i)
                        addVertex(float(i), 2.0f * std::sin(0.05f * i) * std::cos(0.07f * j), float(j));
                for (int j = 0; j < n; ++j)
                    for (int i = 0; i < n; ++i)
                    {
                        // A row holds n + 1 vertices. With n = 4, cell i = 1, j = 2 has a = 11, b
                        // = 12, c = 16, d = 17 and the triangles 11, 16, 12 and 12, 16, 17. Both
                        // are wound so that their normals point up, towards +y.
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
                    // Scaling y by 0.05 makes a slab about 1000 by 50 by 1000, with small
                    // triangles scattered through it.
                    const float x = pos(rng), y = 0.05f * pos(rng), z = pos(rng);
                    // Must be read before the three vertices are added: it is the index of the
                    // first of them. Triangles share no vertices here, unlike in the grid.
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

    /// Over any mesh of float xyz vertices and int triangles.
    template <typename MESH> class MeshCinfoOf : public zvpBvCompressedMeshShapeCinfo
    {
    public:
        // Keeps a reference and copies nothing, so the mesh has to outlive this object.
        explicit MeshCinfoOf(const MESH& m) : m_mesh(m) {}
        int getNumVertices() const override { return m_mesh.numVertices(); }
        int getNumTriangles() const override { return m_mesh.numTriangles(); }
        void getVertex(int i, zvVector4f& v) const override
        {
            // The index is widened before the multiplication, so 3 * i is not computed in int. The
            // fourth component is set to 0.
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
        // With no convex shapes, the getters for them below are there only because the interface
        // requires them.
        int getNumConvexShapes() const override { return 0; }
        void getConvexShape(int, const zvpConvexShape*& s, zvQsTransformf&) const override { s = nullptr; }
        zvUint32 getConvexShapeCollisionFilterInfo(int) const override { return 0; }
        zvUint32 getConvexShapeUserData(int) const override { return 0; }
        void getConvexShapeUserString(int, zvStringPtr&) const override {}

    private:
        const MESH& m_mesh;
    };
    typedef MeshCinfoOf<Mesh> MeshCinfo;

    void BM_BvCompressedMeshBuild(benchmark::State& state)
    {
        zvBench::init();
        const Mesh mesh(int(state.range(0)), int(state.range(1)));
        MeshCinfo cinfo(mesh);
        double bytes = 0;
        zvUint32 hash = 0;
        for (auto _ : state)
        {
            // One iteration covers construction and, after the pause, release of the shape.
            zvpBvCompressedMeshShape* shape = new zvpBvCompressedMeshShape(cinfo);
            // The statistics and the hash are taken from the finished tree with the clock stopped,
            // so they do not count as build time.
            state.PauseTiming();
            zvpBvCompressedMeshShapeTree::MemoryStatistics stats;
            shape->m_tree.getMemoryStatistics(stats);
            bytes = stats.m_total;
            hash = zvBench::compressedMeshHash(shape->m_tree);
            state.ResumeTiming();
            // The clock runs again here, so destruction is timed, as it is for the Bullet shape
            // that leaves scope at the end of its iteration.
            shape->removeReference();
        }
        state.counters["bytes/tri"] = bytes / mesh.numTriangles();
        // A 32-bit hash fits exactly in a double, so equal printed values at full precision mean
        // equal hashes.
        state.counters["mesh_hash"] = double(hash);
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
        // The array only refers to the mesh's buffers, with strides in bytes, so mesh must outlive
        // it and must not change. This wrapper is made outside the timed loop.
        btTriangleIndexVertexArray array(mesh.numTriangles(), mesh.m_indices.data(), 3 * int(sizeof(int)),
                                         mesh.numVertices(), mesh.m_vertices.data(), 3 * int(sizeof(float)));
        double bytes = 0;
        for (auto _ : state)
        {
            // The first flag asks for quantised boxes, the second builds the tree in the
            // constructor, which is what the loop measures.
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

    // Size of the pool of rays and of box centres; the runners cycle through it, whatever the
    // iteration count.
    constexpr int NUM_QUERIES = 1024;

    // The result stays between -2 and 2. The query scene relies on it: rays go from y = 10 to y =
    // -10 and boxes reach 4 up and down, so both span the full height of the surface.
    zvReal gridHeight(zvReal x, zvReal z)
    {
        return 2.0f * std::sin(0.05f * x) * std::cos(0.07f * z);
    }

    /// The height grid of about n triangles as a compressed mesh and as an extended mesh under a Tazu tree,
    /// with rays from above to below and query box centres; made once per size.
    struct QueryScene
    {
        explicit QueryScene(int numTriangles)
            : m_side(int(std::sqrt(numTriangles / 2.0))), m_mesh(m_side, m_side, 1.0f, gridHeight), m_cinfo(m_mesh)
        {
            m_shape = new zvpBvCompressedMeshShape(m_cinfo);
            std::mt19937 rng(5);
            std::uniform_real_distribution<float> p(0.0f, float(m_side));
            m_rays.resize(NUM_QUERIES);
            for (zvpShapeRayCastInput& r : m_rays)
            {
                // Start and end are drawn independently, so rays are slanted and may cross much of
                // the domain. As the surface lies within 2 of y = 0, a hit falls between 0.4 and
                // 0.6 of the ray's length.
                r.m_from.set(p(rng), 10.0f, p(rng), 0.0f);
                r.m_to.set(p(rng), -10.0f, p(rng), 0.0f);
            }
            for (int i = 0; i < NUM_QUERIES; ++i)
                m_centres.push_back(zvVector4f(p(rng), 0.0f, p(rng), 0.0f));
        }
        // Gives up the reference taken by new; m_mesh and m_cinfo are destroyed only afterwards.
        ~QueryScene() { m_shape->removeReference(); }
        /// The extended mesh and its Tazu code, built on first use.
        const zvpTazuBvTreeShape& tazu()
        {
            // Rows that never ask for the Tazu tree do not pay for it. Callers fetch it before
            // their timed loop, since the first call builds it.
            if (!m_tazu)
                m_tazu.reset(new zvBench::KitMeshTree(m_mesh));
            return *m_tazu->m_tree;
        }
        /// A box around query centre i whose x and z extent is percent % of the domain's side.
        zvAabb box(int i, int percent) const
        {
            // Half the width, hence 0.005 and not 0.01: for a side of 223, 10 % gives h = 11.15
            // and a box 22.3 wide. Boxes centred near the border hang over it and find fewer keys.
            const float h = 0.005f * float(percent) * float(m_side);
            zvAabb b;
            b.m_min.setSub(m_centres[size_t(i)], zvVector4f(h, 4.0f, h, 0.0f));
            b.m_max.setAdd(m_centres[size_t(i)], zvVector4f(h, 4.0f, h, 0.0f));
            return b;
        }

        // Members are initialised in this order whatever the constructor's list says: the mesh
        // needs m_side, and the cinfo refers to the mesh.
        int m_side;
        zvBench::GridMesh m_mesh;
        MeshCinfoOf<zvBench::GridMesh> m_cinfo;
        zvpBvCompressedMeshShape* m_shape;
        std::vector<zvpShapeRayCastInput> m_rays;
        std::vector<zvVector4f> m_centres;
        // Declared after m_mesh, so it is destroyed before the mesh it was built from.
        std::unique_ptr<zvBench::KitMeshTree> m_tazu;
    };

    // Returns the one scene for this size, building it on first use and keeping it until the
    // program ends. Call it before the timed loop, or the build is measured too.
    QueryScene& queryScene(int numTriangles)
    {
        zvBench::init();
        static std::map<int, std::unique_ptr<QueryScene>> scenes;
        // The lookup inserts an empty pointer for a new size, and the reference lets the lines
        // below fill it. The scene sits behind a unique_ptr, so references to it stay valid when
        // other sizes are added.
        std::unique_ptr<QueryScene>& s = scenes[numTriangles];
        if (!s)
            s.reset(new QueryScene(numTriangles));
        return *s;
    }

    template <typename CAST> void runRays(benchmark::State& state, const QueryScene& s, CAST cast)
    {
        size_t i = 0;
        zvInt64 hits = 0;
        // The index wraps after 1024 rays. Summing the answers also makes the result of each cast
        // count, so the compiler cannot drop it.
        for (auto _ : state)
            hits += cast(s.m_rays[i++ % NUM_QUERIES]) ? 1 : 0;
        state.counters["rays/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        // Lets rows over the same scene be checked against each other: they cast the same rays, so
        // the ratios should be close when the iteration counts are.
        state.counters["hit ratio"] = double(hits) / double(state.iterations());
    }

    /// The keys of one query folded in order into h, so a faster walk shows it finds the same keys in the
    /// same order.
    zvUint32 hashKeys(zvUint32 h, const zvpShapeKey* keys, int n)
    {
        for (int k = 0; k < n; ++k)
            h = (h ^ keys[k]) * 16777619u;
        return h;
    }

    /// query(box, hash) answers the box's key count and folds its keys into hash.
    template <typename QUERY> void runBoxes(benchmark::State& state, const QueryScene& s, QUERY query)
    {
        // Needs a second benchmark argument, so rows using this runner have to be registered with
        // boxSizes and not querySizes.
        const int percent = int(state.range(1));
        int i = 0;
        double keys = 0;
        zvUint32 hash = 2166136261u;
        // The hash of one pass over the queries, whatever the iteration count.
        zvUint32 passHash = 0;
        for (auto _ : state)
        {
            keys += double(query(s.box(i, percent), hash));
            // Wraps to 0 once the last of the 1024 boxes has been queried, which marks the end of
            // a pass.
            i = (i + 1) % NUM_QUERIES;
            // Only the first full pass is kept; hash itself goes on folding. A run of fewer than
            // 1024 iterations never gets here with i at 0 and reports 0.
            if (i == 0 && passHash == 0)
                passHash = hash;
        }
        state.counters["queries/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        state.counters["keys/query"] = keys / double(state.iterations());
        state.counters["key_hash"] = double(passHash);
    }

    void querySizes(benchmark::internal::Benchmark* b)
    {
        b->Arg(100000)->Arg(1000000)->MinTime(0.2);
    }
    void boxSizes(benchmark::internal::Benchmark* b)
    {
        for (int n : {100000, 1000000})
            for (int percent : {1, 10})
                b->Args({n, percent});
        b->MinTime(0.2);
    }

    /// The extended mesh and its Tazu code over the query scenes' height grid of about n triangles (the
    /// grid of the build rows' kind 0 with other heights), one build a run, three runs.
    void BM_TazuExtendedMeshBuild(benchmark::State& state)
    {
        zvBench::init();
        // The same rounding as in QueryScene, so the grid is the one the query rows use: 223 cells
        // a side for 100000, 707 for 1000000.
        const int side = int(std::sqrt(double(state.range(0)) / 2.0));
        const zvBench::GridMesh mesh(side, side, 1.0f, gridHeight);
        for (auto _ : state)
        {
            // The tree is built and destroyed within the iteration, so both are timed.
            zvBench::KitMeshTree tree(mesh);
            benchmark::DoNotOptimize(tree.m_tree);
        }
        state.counters["tris/s"] =
            benchmark::Counter(double(mesh.numTriangles()) * state.iterations(), benchmark::Counter::kIsRate);
    }
    BENCHMARK(BM_TazuExtendedMeshBuild)
        ->Arg(100000)
        ->Arg(1000000)
        ->Iterations(1)
        ->Repetitions(3)
        ->Unit(benchmark::kMillisecond);

    void BM_BvCompressedMeshRay(benchmark::State& state)
    {
        const QueryScene& s = queryScene(int(state.range(0)));
        runRays(state, s,
                [&s](const zvpShapeRayCastInput& ray)
                {
                    // A fresh output for each ray, so a hit distance left by the previous ray
                    // cannot limit this one.
                    zvpShapeRayCastOutput out;
                    return s.m_shape->castRay(ray, out);
                });
    }
    BENCHMARK(BM_BvCompressedMeshRay)->Apply(querySizes);

    void BM_TazuExtendedMeshRay(benchmark::State& state)
    {
        // Not const, unlike in the compressed row, because tazu() may have to build the tree.
        QueryScene& s = queryScene(int(state.range(0)));
        const zvpTazuBvTreeShape& tree = s.tazu();
        runRays(state, s,
                [&tree](const zvpShapeRayCastInput& ray)
                {
                    zvpShapeRayCastOutput out;
                    return tree.castRay(ray, out);
                });
    }
    BENCHMARK(BM_TazuExtendedMeshRay)->Apply(querySizes);

    void BM_BvCompressedMeshAabb(benchmark::State& state)
    {
        const QueryScene& s = queryScene(int(state.range(0)));
        // Lives outside the callback so that one array serves all queries of the run.
        zvArray<zvpShapeKey> keys;
        runBoxes(state, s,
                 [&](const zvAabb& box, zvUint32& hash)
                 {
                     // Without this the keys of earlier boxes would be counted and hashed again.
                     keys.clear();
                     s.m_shape->queryAabb(box, keys);
                     hash = hashKeys(hash, keys.begin(), keys.getSize());
                     return keys.getSize();
                 });
    }
    BENCHMARK(BM_BvCompressedMeshAabb)->Apply(boxSizes);

    void BM_TazuExtendedMeshAabb(benchmark::State& state)
    {
        QueryScene& s = queryScene(int(state.range(0)));
        const zvpTazuBvTreeShape& tree = s.tazu();
        zvArray<zvpShapeKey> keys;
        runBoxes(state, s,
                 [&](const zvAabb& box, zvUint32& hash)
                 {
                     // Cleared for each box, as in the compressed row, so the two rows do the same
                     // work around the query.
                     keys.clear();
                     tree.queryAabb(box, keys);
                     hash = hashKeys(hash, keys.begin(), keys.getSize());
                     return keys.getSize();
                 });
    }
    BENCHMARK(BM_TazuExtendedMeshAabb)->Apply(boxSizes);

    /// The same boxes into a fixed buffer, as the collision agents query (room for every key of the 10 % box).
    template <typename TREE> void runBoundedBoxes(benchmark::State& state, const QueryScene& s, const TREE& tree)
    {
        // Room for 32768 keys. At 10^6 triangles the 10 % box is about 70.7 wide and touches at
        // most 72 cells per axis, so about 72 * 72 * 2 = 10368 triangles.
        std::vector<zvpShapeKey> keys(size_t(1) << 15);
        runBoxes(state, s,
                 [&](const zvAabb& box, zvUint32& hash)
                 {
                     // The returned count says how far to read the buffer, so it must not exceed
                     // the capacity passed in; larger boxes or finer grids need a larger buffer.
                     const int n = int(tree.queryAabbImpl(box, keys.data(), int(keys.size())));
                     hash = hashKeys(hash, keys.data(), n);
                     return n;
                 });
    }

    void BM_BvCompressedMeshAabbBounded(benchmark::State& state)
    {
        const QueryScene& s = queryScene(int(state.range(0)));
        runBoundedBoxes(state, s, *s.m_shape);
    }
    BENCHMARK(BM_BvCompressedMeshAabbBounded)->Apply(boxSizes);

    void BM_TazuExtendedMeshAabbBounded(benchmark::State& state)
    {
        QueryScene& s = queryScene(int(state.range(0)));
        runBoundedBoxes(state, s, s.tazu());
    }
    BENCHMARK(BM_TazuExtendedMeshAabbBounded)->Apply(boxSizes);

    void BM_BvCompressedMeshGetChildShape(benchmark::State& state)
    {
        const QueryScene& s = queryScene(100000);
        std::vector<zvpShapeKey> keys;
        // Keys need not be consecutive, so they are found by walking from the first to the invalid
        // key. Storing them keeps the cost of getNextKey out of the timed loop.
        for (zvpShapeKey k = s.m_shape->getFirstKey(); k != ZV_INVALID_SHAPE_KEY; k = s.m_shape->getNextKey(k))
            keys.push_back(k);
        size_t i = 0;
        zvpShapeBufferStorage buffer;
        for (auto _ : state)
        {
            // The same buffer is passed for every child, so a shape returned here must not be used
            // after the next call; it is not kept.
            benchmark::DoNotOptimize(s.m_shape->getChildShape(keys[i], buffer));
            // Starts over after the last key. The loop reads keys[0] at once, so the mesh must
            // have at least one child.
            i = i + 1 == keys.size() ? 0 : i + 1;
        }
        state.counters["children/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    }
    BENCHMARK(BM_BvCompressedMeshGetChildShape)->MinTime(0.2);

    void BM_BvCompressedMeshConvertToGeometry(benchmark::State& state)
    {
        const QueryScene& s = queryScene(int(state.range(0)));
        double triangles = 0;
        for (auto _ : state)
        {
            // A new geometry each time, so the conversion starts from an empty one and the
            // triangle count is that of a single conversion. Allocation and release are timed with
            // it.
            zvGeometry* g = new zvGeometry();
            s.m_shape->convertToGeometry(*g);
            triangles = g->m_triangles.getSize();
            g->removeReference();
        }
        state.counters["triangles"] = triangles;
    }
    BENCHMARK(BM_BvCompressedMeshConvertToGeometry)
        ->Arg(1000000)
        ->Iterations(1)
        ->Repetitions(3)
        ->Unit(benchmark::kMillisecond);

#if defined(ZV_BENCH_HAVE_BULLET)
    // Remembers only whether the ray hit something, which is all runRays asks for. One object
    // serves one ray, as the base class keeps the nearest fraction so far.
    struct ClosestHit : public btTriangleRaycastCallback
    {
        ClosestHit(const btVector3& from, const btVector3& to) : btTriangleRaycastCallback(from, to) {}
        btScalar reportHit(const btVector3&, btScalar hitFraction, int, int) override
        {
            m_hit = true;
            return hitFraction; // keeps only nearer hits from here on
        }
        bool m_hit = false;
    };

    // Folds triangle indices in the order Bullet reports them, with the same mixing as hashKeys.
    // The part number is ignored because the scene has a single part.
    struct CountTriangles : public btTriangleCallback
    {
        void processTriangle(btVector3*, int, int triangle) override
        {
            ++m_count;
            m_hash = (m_hash ^ zvUint32(triangle)) * 16777619u;
        }
        int m_count = 0;
        zvUint32 m_hash = 0;
    };

    // The shape keeps the address of m_array, so the array is declared first and a BulletScene
    // must not be copied. The arrays of the mesh are used in place, hence the casts, and the mesh
    // has to outlive the scene.
    struct BulletScene
    {
        explicit BulletScene(const zvBench::GridMesh& m)
            : m_array(m.numTriangles(), const_cast<int*>(m.m_indices.data()), 3 * int(sizeof(int)), m.numVertices(),
                      const_cast<float*>(m.m_vertices.data()), 3 * int(sizeof(float))),
              m_shape(&m_array, true, true)
        {
        }
        btTriangleIndexVertexArray m_array;
        btBvhTriangleMeshShape m_shape;
    };

    BulletScene& bulletScene(int numTriangles)
    {
        static std::map<int, std::unique_ptr<BulletScene>> scenes;
        std::unique_ptr<BulletScene>& b = scenes[numTriangles];
        // Built over the mesh of the cached query scene of the same size, so both engines search
        // the same triangles.
        if (!b)
            b.reset(new BulletScene(queryScene(numTriangles).m_mesh));
        return *b;
    }

    btVector3 toBullet(const zvVector4f& v)
    {
        return btVector3(v.getComponent<0>(), v.getComponent<1>(), v.getComponent<2>());
    }

    void BM_BulletBvhMeshRay(benchmark::State& state)
    {
        const QueryScene& s = queryScene(int(state.range(0)));
        // Fetched after queryScene, so that its static map is created later and destroyed earlier
        // than the one owning the meshes.
        BulletScene& b = bulletScene(int(state.range(0)));
        runRays(state, s,
                [&b](const zvpShapeRayCastInput& ray)
                {
                    // The conversion to Bullet's vectors happens inside the timed callback, a
                    // small fixed cost per ray.
                    const btVector3 f = toBullet(ray.m_from), t = toBullet(ray.m_to);
                    ClosestHit cb(f, t);
                    b.m_shape.performRaycast(&cb, f, t);
                    return cb.m_hit;
                });
    }
    BENCHMARK(BM_BulletBvhMeshRay)->Apply(querySizes);

    void BM_BulletBvhMeshAabb(benchmark::State& state)
    {
        const QueryScene& s = queryScene(int(state.range(0)));
        BulletScene& b = bulletScene(int(state.range(0)));
        runBoxes(state, s,
                 [&b](const zvAabb& box, zvUint32& hash)
                 {
                     CountTriangles cb;
                     // Carries on from the hash of the boxes before and hands it back below, so
                     // that one pass gives a single value as in the other rows.
                     cb.m_hash = hash;
                     b.m_shape.processAllTriangles(&cb, toBullet(box.m_min), toBullet(box.m_max));
                     hash = cb.m_hash;
                     return cb.m_count;
                 });
    }
    BENCHMARK(BM_BulletBvhMeshAabb)->Apply(boxSizes);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
