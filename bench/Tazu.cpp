// Tazu codes over triangle grids: build time, size, and the query machines,
// beside a Bullet triangle-mesh BVH over the same triangles when available.

#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuUtility.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpCdPointCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayBundleCastInput.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Internal/Collide/Tazu/zvpTazuCode.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuIntAabbVirtualMachine.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuLongRayVirtualMachine.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuRayBundleVirtualMachine.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuAabbCastVirtualMachine.h>
#include <Rigidsim/Collide/Agent/Util/Null/zvpNullAgent.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>

#include "Support/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <new>
#include <random>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btOptimizedBvh.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <BulletCollision/CollisionShapes/btTriangleCallback.h>
#endif

namespace
{
    /// A rolling grid of side x side quads, two triangles each, one unit apart.
    class GridMesh : public zvpShapeContainer
    {
    public:
        explicit GridMesh(int numTriangles)
        {
            // Rounds up so the grid has room for the requested count. 100000 triangles need 50000
            // quads, whose square root is 223.6, so the side is 224 and the grid could hold 100352
            // triangles; the fill below stops at the exact number.
            m_side = int(std::ceil(std::sqrt(numTriangles / 2.0)));
            const int v = m_side + 1;
            for (int z = 0; z < v; ++z)
                for (int x = 0; x < v; ++x)
                {
                    m_vertices.push_back(zvReal(x));
                    m_vertices.push_back(zvReal(2.0 * std::sin(x * 0.1) * std::cos(z * 0.13)));
                    m_vertices.push_back(zvReal(z));
                }
            // Both loops test the running index count, so filling ends mid-row once the quota is
            // reached. With 100000 triangles, rows 0 to 222 are complete and row 223 gets only its
            // first 48 quads. The vertices of the unfilled part still exist but no triangle refers
            // to them.
            for (int z = 0; z < m_side && int(m_indices.size()) < 3 * numTriangles; ++z)
                for (int x = 0; x < m_side && int(m_indices.size()) < 3 * numTriangles; ++x)
                {
                    // Vertices run along x first, so one row further in z is v entries later. With
                    // v = 225, x = 2 and z = 1, the corners are a = 227, b = 228, c = 452 and d =
                    // 453.
                    const int a = z * v + x, b = a + 1, c = a + v, d = c + 1;
                    m_indices.insert(m_indices.end(), {a, b, c});
                    // An odd request ends on half a quad, which keeps numTriangles() equal to the
                    // count asked for.
                    if (int(m_indices.size()) < 3 * numTriangles)
                        m_indices.insert(m_indices.end(), {b, d, c});
                }
        }
        int numTriangles() const { return int(m_indices.size() / 3); }
        // Keys are plain triangle indices from 0 upwards. An empty mesh answers with the invalid
        // key at once, so iteration by keys ends before it starts.
        zvpShapeKey getFirstKey() const override { return m_indices.empty() ? ZV_INVALID_SHAPE_KEY : 0; }
        zvpShapeKey getNextKey(zvpShapeKey k) const override
        {
            return int(k) + 1 < numTriangles() ? k + 1 : ZV_INVALID_SHAPE_KEY;
        }
        int getNumChildShapes() const override { return numTriangles(); }
        // Nothing is allocated here: the triangle is constructed inside the caller's buffer. The
        // returned pointer is therefore good only while that buffer lives, and a second call with
        // the same buffer overwrites the first triangle.
        const zvpShape* getChildShape(zvpShapeKey key, zvpShapeBufferStorage& buffer) const override
        {
            zvpTriangleShape* t = ::new (static_cast<void*>(&buffer)) zvpTriangleShape(0.0f);
            for (int i = 0; i < 3; ++i)
            {
                // Two lookups: the key and corner select a vertex number, and that number times
                // three selects its x. Key 2 with corner 1 reads m_indices[7]; if that holds 5,
                // the position starts at m_vertices[15]. The key is not range-checked.
                const zvReal* p = &m_vertices[3 * m_indices[3 * key + i]];
                t->setVertex(i, zvVector4f(p[0], p[1], p[2]));
            }
            return t;
        }
        int m_side;
        // Flat x, y, z triples. Bullet is handed raw pointers into this vector and m_indices, so
        // neither may grow or move while a BulletMesh made from them is in use.
        std::vector<zvReal> m_vertices;
        std::vector<int> m_indices;
    };

    zvpTazuCompilerInput inputFor(bool cached)
    {
        zvpTazuCompilerInput in;
        in.m_cachePrimitiveExtents = cached;
        return in;
    }

    struct Scene100k
    {
        // The code is built from this very mesh, and the ray and cast benchmarks pass the two
        // together, since keys found in the code are looked up in the mesh. Changing the mesh
        // after this point would leave the code describing other triangles.
        Scene100k() : mesh(100000) { code = zvpTazuUtility::buildTazuCode(&mesh, inputFor(true)); }
        ~Scene100k()
        {
            if (code)
                code->removeReference();
        }
        GridMesh mesh;
        // Holds the reference received from the builder and released in the destructor.
        zvpTazuCode* code;
    };

    Scene100k& scene()
    {
        // Built on first use and then shared. The benchmarks call scene() before their timed loop,
        // so the compile time does not enter their figures.
        static Scene100k s;
        return s;
    }

    void BM_TazuBuild(benchmark::State& state)
    {
        // The grid is made outside the loop, so the time covers compiling and releasing the code
        // but not generating the triangles.
        GridMesh mesh(int(state.range(0)));
        const bool cached = state.range(1) != 0;
        double bytes = 0;
        for (auto _ : state)
        {
            zvpTazuCode* code = zvpTazuUtility::buildTazuCode(&mesh, inputFor(cached));
            // Only the code's own data is counted, not the vertex and index arrays. The value is
            // overwritten on each pass rather than summed, because the input does not change
            // between passes.
            bytes = code ? code->m_data.getSize() : 0;
            if (code)
                code->removeReference();
        }
        state.counters["bytes/tri"] = bytes / mesh.numTriangles();
        state.counters["tris/s"] =
            benchmark::Counter(double(mesh.numTriangles()) * state.iterations(), benchmark::Counter::kIsRate);
    }
    // One build a run, three runs: a busy moment of a shared host can double a single build, and
    // scripts/bench compares the median runs of the two builders.
    BENCHMARK(BM_TazuBuild)
        ->Args({100000, 1})
        ->Args({100000, 0})
        ->Args({1000000, 1})
        ->Iterations(1)
        ->Repetitions(3)
        ->Unit(benchmark::kMillisecond);

    std::vector<zvAabb> queryBoxes()
    {
        // The fixed seed makes each call return the same boxes, so the Tazu and Bullet box queries
        // work through identical input.
        std::mt19937 rng(3);
        Scene100k& s = scene();
        // Leaves a margin for the box's width of 3: with a side of 224 the corner stays below
        // about 220 and the far edge below about 223. That also keeps the boxes off the last,
        // partly filled row.
        std::uniform_real_distribution<zvReal> p(0.0f, zvReal(s.mesh.m_side - 4));
        std::vector<zvAabb> boxes;
        for (int i = 0; i < 1024; ++i)
        {
            const zvReal x = p(rng), z = p(rng);
            // The surface height is 2 * sin * cos and so lies between -2 and 2. A y range of -3 to
            // 3 always spans it, which leaves x and z to decide what a box overlaps.
            boxes.emplace_back(zvVector4f(x, -3.0f, z), zvVector4f(x + 3.0f, 3.0f, z + 3.0f));
        }
        return boxes;
    }

    void BM_TazuBoxQuery(benchmark::State& state)
    {
        Scene100k& s = scene();
        const std::vector<zvAabb> boxes = queryBoxes();
        zvArray<zvpTazuPrimitiveInfo> out;
        size_t i = 0;
        zvInt64 keys = 0;
        for (auto _ : state)
        {
            out.clear();
            // The mask wraps the index without a division and relies on there being exactly 1024
            // boxes, a power of two.
            zvpTazuIntAabbVirtualMachine_queryAabb(s.code, boxes[i++ & 1023], out);
            keys += out.getSize();
            benchmark::DoNotOptimize(out.begin());
        }
        state.counters["queries/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        state.counters["keys/s"] = benchmark::Counter(double(keys), benchmark::Counter::kIsRate);
    }
    BENCHMARK(BM_TazuBoxQuery)->MinTime(0.1);

    std::vector<zvpShapeRayCastInput> rays()
    {
        std::mt19937 rng(5);
        Scene100k& s = scene();
        std::uniform_real_distribution<zvReal> p(0.0f, zvReal(s.mesh.m_side));
        std::vector<zvpShapeRayCastInput> r(1024);
        for (auto& in : r)
        {
            // Start and end get separate x and z values, so the rays are slanted and may cross
            // much of the grid. Falling from 10 to -10, a ray is within the surface's height range
            // only between fractions 0.4 and 0.6 of its length.
            in.m_from.set(p(rng), 10.0f, p(rng));
            in.m_to.set(p(rng), -10.0f, p(rng));
        }
        return r;
    }

    void BM_TazuRay(benchmark::State& state)
    {
        Scene100k& s = scene();
        const std::vector<zvpShapeRayCastInput> r = rays();
        size_t i = 0;
        for (auto _ : state)
        {
            // The machine and the output are made anew for each ray, inside the timed part, so no
            // cast starts from the previous ray's result.
            zvpTazuLongRayVirtualMachine m;
            zvpShapeRayCastOutput out;
            benchmark::DoNotOptimize(m.castRay(&s.mesh, s.code, r[i++ & 1023], out));
        }
        state.counters["rays/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    }
    BENCHMARK(BM_TazuRay)->MinTime(0.1);

    void BM_TazuRayBundle(benchmark::State& state)
    {
        Scene100k& s = scene();
        const std::vector<zvpShapeRayCastInput> r = rays();
        // Four nearby rays per bundle, as a bundle is meant for.
        std::vector<zvpShapeRayBundleCastInput> bundles(256);
        for (int b = 0; b < 256; ++b)
        {
            zvVector4f f[4], t[4];
            for (int l = 0; l < 4; ++l)
            {
                f[l] = r[b].m_from;
                t[l] = r[b].m_to;
                // Start and end move by the same offset, which keeps the four rays parallel. The
                // last one, l = 3, is shifted by 0.3 in x and 0.15 in z.
                f[l].add(zvVector4f(0.1f * l, 0, 0.05f * l));
                t[l].add(zvVector4f(0.1f * l, 0, 0.05f * l));
            }
            bundles[b].m_from.set(f[0], f[1], f[2], f[3]);
            bundles[b].m_to.set(t[0], t[1], t[2], t[3]);
        }
        zvVector4fComparison all;
        // One bit per ray: 0xF switches on all four lanes of the bundle.
        all.set(0xF);
        size_t i = 0;
        for (auto _ : state)
        {
            zvpTazuRayBundleVirtualMachine vm;
            zvpShapeRayBundleCastOutput out;
            benchmark::DoNotOptimize(vm.castRayBundle(&s.mesh, s.code, bundles[i++ & 255], &out, all).getMask());
        }
        // Each iteration casts four rays, so the factor 4 makes this rate comparable with
        // BM_TazuRay's.
        state.counters["rays/s"] = benchmark::Counter(4.0 * state.iterations(), benchmark::Counter::kIsRate);
    }
    BENCHMARK(BM_TazuRayBundle)->MinTime(0.1);

    /// Counts the children the machine casts against.
    zvInt64 g_casts = 0;
    // Stands in for the real triangle cast, so the benchmark times the walk through the tree and
    // the dispatch, not the narrow-phase work. It reports no points to the collector.
    void countCast(const zvpCdBody&, const zvpCdBody&, const zvpLinearCastCollisionInput&, zvpCdPointCollector&,
                   zvpCdPointCollector*)
    {
        ++g_casts;
    }

    class NullCollector : public zvpCdPointCollector
    {
    public:
        void addCdPoint(const zvpCdPoint&) override {}
    };

    void BM_TazuAabbCast(benchmark::State& state)
    {
        Scene100k& s = scene();
        const std::vector<zvpShapeRayCastInput> r = rays();
        // Built once by the lambda and kept static, so it outlives the two bodies that are given
        // its address.
        static zvTransformf identity = []
        {
            zvTransformf t;
            t.setIdentity();
            return t;
        }();
        zvpTriangleShape castShape(0.0f);
        zvpCdBody castBody(&castShape, &identity);
        // The null needs its type spelled out to select the constructor taking a shape. This body
        // has no shape of its own; the tree and its triangles reach the machine through m_code and
        // m_container.
        zvpCdBody tazuBody(static_cast<const zvpShape*>(ZV_NULL), &identity);
        zvpCollisionDispatcher* dispatcher = new zvpCollisionDispatcher(zvpNullAgent::createNullAgent, ZV_NULL);
        zvpCollisionDispatcher::AgentFuncs f;
        f.m_createFunc = zvpNullAgent::createNullAgent;
        f.m_linearCastFunc = countCast;
        // Registered for every pairing of shape types, so the cast reaches countCast whatever
        // types the machine looks up.
        dispatcher->registerCollisionAgent2(f, zvcdShapeType::ALL_SHAPE_TYPES, zvcdShapeType::ALL_SHAPE_TYPES);
        zvpLinearCastCollisionInput castInput;
        castInput.m_dispatcher = dispatcher;
        // The library may call this function several times with growing iteration counts. Without
        // the reset, children/cast would include casts from earlier calls.
        g_casts = 0;
        size_t i = 0;
        for (auto _ : state)
        {
            const zvpShapeRayCastInput& ray = r[i++ & 1023];
            zvpTazuAabbCastVirtualMachine::zvpAabbCastInput in;
            in.m_start = ray.m_from;
            in.m_end = ray.m_to;
            in.m_start.setComponent<1>(0.0f);
            in.m_end.setComponent<1>(0.0f);
            // Flattens the ray into a sweep along x at height 0: (10, 10, 50) to (200, -10, 90)
            // becomes (10, 0, 50) to (200, 0, 50). It reads m_start, so it must follow that
            // assignment.
            in.m_end.setComponent<2>(in.m_start.getComponent<2>());
            in.m_halfExtents.set(0.5f, 0.5f, 0.5f);
            in.m_collisionInput = &castInput;
            in.m_castBody = &castBody;
            in.m_tazuBody = &tazuBody;
            in.m_code = s.code;
            in.m_container = &s.mesh;
            NullCollector collector;
            zvpTazuAabbCastVirtualMachine m;
            m.aabbCast(in, collector, ZV_NULL);
        }
        state.counters["casts/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        state.counters["children/cast"] = double(g_casts) / double(state.iterations());
        // Gives up the reference from new; it comes after the loop because castInput still points
        // at the dispatcher until then.
        dispatcher->removeReference();
    }
    BENCHMARK(BM_TazuAabbCast)->MinTime(0.1);

#if defined(ZV_BENCH_HAVE_BULLET)
    struct BulletMesh
    {
        // Bullet gets pointers and strides, not copies, so the GridMesh must outlive this object.
        // A const_cast cannot change the element type, so this compiles only where zvReal and
        // btScalar are the same type.
        explicit BulletMesh(const GridMesh& m)
            : array(m.numTriangles(), const_cast<int*>(m.m_indices.data()), 3 * int(sizeof(int)),
                    int(m.m_vertices.size() / 3), const_cast<btScalar*>(m.m_vertices.data()), 3 * int(sizeof(btScalar)))
        {
        }
        btTriangleIndexVertexArray array;
    };

    void BM_BulletBvhBuild(benchmark::State& state)
    {
        GridMesh mesh(int(state.range(0)));
        BulletMesh bm(mesh);
        double bytes = 0;
        for (auto _ : state)
        {
            // The shape is local to the loop, so its destruction is timed along with its
            // construction, as the release is in BM_TazuBuild. The flags ask for quantised boxes
            // and for the tree to be built immediately.
            btBvhTriangleMeshShape shape(&bm.array, true, true);
            bytes = shape.getOptimizedBvh()->calculateSerializeBufferSize();
        }
        state.counters["bytes/tri"] = bytes / mesh.numTriangles();
    }
    BENCHMARK(BM_BulletBvhBuild)
        ->Arg(100000)
        ->Arg(1000000)
        ->Iterations(1)
        ->Repetitions(3)
        ->Unit(benchmark::kMillisecond);

    struct BulletScene
    {
        // Reuses the Tazu scene's triangles. The array must be declared before the shape, since
        // members are constructed in declaration order and the shape is built over it.
        BulletScene() : mesh(scene().mesh), shape(&mesh.array, true, true) {}
        BulletMesh mesh;
        btBvhTriangleMeshShape shape;
    };

    BulletScene& bulletScene()
    {
        static BulletScene s;
        return s;
    }

    struct CountCallback : public btTriangleCallback
    {
        // Ignores the triangle handed to it, so the Bullet loops measure tree traversal and
        // triangle fetching, without any test against the triangle itself.
        void processTriangle(btVector3*, int, int) override { ++count; }
        zvInt64 count = 0;
    };

    void BM_BulletProcessAllTriangles(benchmark::State& state)
    {
        BulletScene& b = bulletScene();
        const std::vector<zvAabb> boxes = queryBoxes();
        CountCallback cb;
        size_t i = 0;
        for (auto _ : state)
        {
            const zvAabb& q = boxes[i++ & 1023];
            btVector3 lo(q.m_min.getComponent<0>(), q.m_min.getComponent<1>(), q.m_min.getComponent<2>());
            btVector3 hi(q.m_max.getComponent<0>(), q.m_max.getComponent<1>(), q.m_max.getComponent<2>());
            b.shape.processAllTriangles(&cb, lo, hi);
        }
        state.counters["queries/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        state.counters["keys/s"] = benchmark::Counter(double(cb.count), benchmark::Counter::kIsRate);
    }
    BENCHMARK(BM_BulletProcessAllTriangles)->MinTime(0.1);

    void BM_BulletRaycast(benchmark::State& state)
    {
        BulletScene& b = bulletScene();
        const std::vector<zvpShapeRayCastInput> r = rays();
        CountCallback cb;
        size_t i = 0;
        for (auto _ : state)
        {
            const zvpShapeRayCastInput& ray = r[i++ & 1023];
            btVector3 f(ray.m_from.getComponent<0>(), ray.m_from.getComponent<1>(), ray.m_from.getComponent<2>());
            btVector3 t(ray.m_to.getComponent<0>(), ray.m_to.getComponent<1>(), ray.m_to.getComponent<2>());
            // The callback neither tests triangles nor shortens the ray, so this walks the ray's
            // full length and yields candidates, not a closest hit.
            b.shape.performRaycast(&cb, f, t);
        }
        state.counters["rays/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    }
    BENCHMARK(BM_BulletRaycast)->MinTime(0.1);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
