// The TerrainDrop scene as a benchmark: 1,000 seeded bodies (boxes, spheres,
// capsules, 16-point hulls) dropped on a terrain of 708 x 708 quads
// (1,002,528 triangles), held once by a compressed mesh and once by an
// extended mesh under a Tazu tree, each on a fixed body of a default world,
// beside Bullet's btDiscreteDynamicsWorld over a btBvhTriangleMeshShape of the
// same triangles (quantised tree) with a btDbvtBroadphase and its sequential
// impulse solver at its defaults. 1,200 fixed steps of 1/60 s each, one run.
//
// Counters: build_ms (the terrain shape, for the Tazu mesh with its welding),
// bytes/tri (compressed: its memory statistics; Tazu: vertex and index arrays
// plus the code; Bullet: the quantised tree's serialised size plus the
// arrays), fall_ms (steps 1 to 120) and rest_ms (the last 300) in the thread's
// CPU time per step, the kit's mean active bodies over the last 300 steps
// (active_rest), the active bodies at the end, the bodies whose centre
// ended below the surface beneath it (the middle of their shape's box), and
// the kit's state hash; terrain_bytes is the whole terrain's size.
//
// The lost-body benchmarks drop the lattice of seeds 1 to 12 for 300 steps
// each, the kit's at the default quality (debris) and as moving bodies
// (TerrainDrop's), Bullet's at its defaults: lost counts the bodies whose
// shape's middle went below the surface or that left the world at any step,
// seeds_losing the seeds that lost one; the time is the stepping's.
//
// The resting-query benchmarks are the meshes' part of a resting step like
// for like: the same 1,000 resting bodies' boxes (the Tazu world's after
// 1,200 steps) queried on each mesh, with a child shape for every key;
// key_hash folds their keys in order.
//
// Bullet multiplies the two bodies' friction and restitution where the kit
// takes their geometric mean: each Bullet body gets the square root of the
// kit's default, so both see the same pair values.

#include <Support/BenchStateHash.h>
#include <Support/BenchSupport.h>

#include "TerrainDropScene.h"

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/zvpBvTreeShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <cstdint>
#include <memory>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <Support/BenchBullet.h>
#include <btBulletDynamicsCommon.h>
#endif

namespace
{
    constexpr int NUM_STEPS = 1200;
    constexpr int FALL_END = 120;
    constexpr int REST_STEPS = 300;
    constexpr int LOSS_SEEDS = 12;
    constexpr int LOSS_STEPS = 300;
    [[maybe_unused]] constexpr float STEP = 1.0f / 60.0f;

    double nowMs()
    {
        timespec t;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return 1e3 * double(t.tv_sec) + 1e-6 * double(t.tv_nsec);
    }

    /// The terrain, made once for every benchmark of the program.
    const zvTerrainDrop::Terrain& terrain()
    {
        static const zvTerrainDrop::Terrain t;
        return t;
    }

    void registerOnce()
    {
        static const bool registered =
            (zvModuleRegistration::registerModule(), zvBaseSystem::initProductFeatures(), true);
        (void)registered;
    }

    /// Per-step times of one run, the falling and resting windows.
    struct StepClock
    {
        double m_total = 0.0, m_fall = 0.0, m_rest = 0.0;
        static bool isResting(int step) { return step > NUM_STEPS - REST_STEPS; }
        void add(int step, double ms)
        {
            m_total += ms;
            if (step <= FALL_END)
                m_fall += ms;
            if (isResting(step))
                m_rest += ms;
        }
        void report(benchmark::State& state) const
        {
            state.SetIterationTime(m_total / 1000.0);
            state.counters["fall_ms"] = m_fall / FALL_END;
            state.counters["rest_ms"] = m_rest / REST_STEPS;
            state.counters["step_ms"] = m_total / NUM_STEPS;
        }
    };

    template <typename TERRAIN> void runKit(benchmark::State& state)
    {
        zvBench::init();
        registerOnce();
        const zvTerrainDrop::Terrain& t = terrain();
        for (auto _ : state)
        {
            const TERRAIN shape(t);
            zvTerrainDrop::Scene scene(t, shape.shape());
            StepClock clock;
            double restActive = 0.0;
            for (int step = 1; step <= NUM_STEPS; ++step)
            {
                const double start = nowMs();
                scene.step();
                clock.add(step, nowMs() - start);
                // The resting step's time means little without the bodies it still moved.
                if (StepClock::isResting(step))
                {
                    scene.m_world->markForRead();
                    restActive += scene.numActive();
                    scene.m_world->unmarkForRead();
                }
            }
            clock.report(state);
            state.counters["active_rest"] = restActive / REST_STEPS;
            state.counters["build_ms"] = shape.m_buildMs;
            state.counters["bytes/tri"] = shape.bytes() / t.numTriangles();
            state.counters["terrain_bytes"] = shape.bytes();
            scene.m_world->markForRead();
            state.counters["active_end"] = scene.numActive();
            state.counters["fell_through"] = scene.numBelowSurface();
            state.counters["off_mesh"] = scene.numOutside();
            state.counters["state_hash"] = double(scene.transformHash());
            scene.m_world->unmarkForRead();
        }
    }

    void BM_TerrainCompressedMesh(benchmark::State& state)
    {
        runKit<zvTerrainDrop::CompressedTerrain>(state);
    }
    BENCHMARK(BM_TerrainCompressedMesh)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

    void BM_TerrainTazuMesh(benchmark::State& state)
    {
        runKit<zvTerrainDrop::TazuTerrain>(state);
    }
    BENCHMARK(BM_TerrainTazuMesh)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

    /// The boxes, grown by the world's default collision tolerance, of the bodies after NUM_STEPS on the Tazu
    /// mesh, which keeps every body on the terrain.
    const std::vector<zvAabb>& restingBoxes()
    {
        static const std::vector<zvAabb> boxes = []()
        {
            const zvTerrainDrop::TazuTerrain shape(terrain());
            zvTerrainDrop::Scene scene(terrain(), shape.shape());
            for (int step = 1; step <= NUM_STEPS; ++step)
                scene.step();
            std::vector<zvAabb> out;
            scene.m_world->markForRead();
            for (const zvpRigidBody* body : scene.m_bodies)
            {
                zvAabb box;
                body->getCollidable()->getShape()->getAabb(body->getTransform(), 0.1f, box);
                out.push_back(box);
            }
            scene.m_world->unmarkForRead();
            return out;
        }();
        return boxes;
    }

    /// The mesh's part of a resting step, like for like on both meshes: every resting body's box queried
    /// into a fixed key buffer as a mesh agent does, and a child shape made for every key.
    template <typename TERRAIN> void runRestingQueries(benchmark::State& state)
    {
        zvBench::init();
        registerOnce();
        const std::vector<zvAabb>& boxes = restingBoxes();
        const TERRAIN terrainShape(terrain());
        const zvpBvTreeShape& mesh = static_cast<const zvpBvTreeShape&>(*terrainShape.shape());
        const zvpShapeContainer& container = *mesh.getContainer();
        std::vector<zvpShapeKey> keys(4096);
        double numKeys = 0;
        zvUint32 keyHash = 0;
        for (auto _ : state)
        {
            numKeys = 0;
            keyHash = 2166136261u;
            for (const zvAabb& box : boxes)
            {
                const int n = int(mesh.queryAabbImpl(box, keys.data(), int(keys.size())));
                for (int i = 0; i < n && i < int(keys.size()); ++i)
                    keyHash = (keyHash ^ keys[size_t(i)]) * 16777619u;
                for (int i = 0; i < n && i < int(keys.size()); ++i)
                {
                    zvpShapeBufferStorage buffer;
                    benchmark::DoNotOptimize(container.getChildShape(keys[size_t(i)], buffer));
                }
                numKeys += n;
            }
        }
        state.counters["keys/body"] = numKeys / double(boxes.size());
        state.counters["key_hash"] = double(keyHash);
        state.counters["bodies/s"] =
            benchmark::Counter(double(boxes.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
    }
    BENCHMARK_TEMPLATE(runRestingQueries, zvTerrainDrop::CompressedTerrain)
        ->Name("BM_TerrainRestingQueriesCompressedMesh")
        ->MinTime(0.5)
        ->Unit(benchmark::kMicrosecond);
    BENCHMARK_TEMPLATE(runRestingQueries, zvTerrainDrop::TazuTerrain)
        ->Name("BM_TerrainRestingQueriesTazuMesh")
        ->MinTime(0.5)
        ->Unit(benchmark::kMicrosecond);

    /// Whether a body of the kit's scene is lost: its shape's middle below the surface, or out of the world.
    bool kitLost(const zvTerrainDrop::Scene& scene, const zvpRigidBody& body)
    {
        return scene.isBelowSurface(body) || scene.isOutside(body);
    }

    /// Counts the bodies lost at any step of LOSS_STEPS, over seeds 1 to LOSS_SEEDS, and the seeds that lost one.
    struct LossCount
    {
        int m_lost = 0, m_seeds = 0;
        void addSeed(const std::vector<char>& lost)
        {
            int n = 0;
            for (char l : lost)
                n += l;
            m_lost += n;
            m_seeds += n ? 1 : 0;
        }
        void report(benchmark::State& state) const
        {
            state.counters["lost"] = m_lost;
            state.counters["seeds_losing"] = m_seeds;
        }
    };

    /// TerrainDrop's lattice over seeds 1 to 12 for 300 steps; the argument is the bodies' quality type (-1: the
    /// kit's default for a dynamic body, debris; 4: moving, TerrainDrop's).
    template <typename TERRAIN> void runKitLosses(benchmark::State& state)
    {
        zvBench::init();
        registerOnce();
        const zvTerrainDrop::Terrain& t = terrain();
        for (auto _ : state)
        {
            const TERRAIN shape(t);
            LossCount count;
            double ms = 0.0;
            for (int seed = 1; seed <= LOSS_SEEDS; ++seed)
            {
                zvTerrainDrop::Scene scene(t, shape.shape(), std::uint32_t(seed), int(state.range(0)));
                std::vector<char> lost(scene.m_bodies.size(), 0);
                for (int step = 1; step <= LOSS_STEPS; ++step)
                {
                    const double start = nowMs();
                    scene.step();
                    ms += nowMs() - start;
                    scene.m_world->markForRead();
                    for (size_t i = 0; i < lost.size(); ++i)
                        lost[i] = lost[i] || kitLost(scene, *scene.m_bodies[i]);
                    scene.m_world->unmarkForRead();
                }
                count.addSeed(lost);
            }
            state.SetIterationTime(ms / 1000.0);
            count.report(state);
        }
    }
    /// Both qualities, one run each.
    void lossRuns(benchmark::internal::Benchmark* b)
    {
        b->ArgName("quality")
            ->Arg(-1)
            ->Arg(zvTerrainDrop::MOVING_QUALITY)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    BENCHMARK_TEMPLATE(runKitLosses, zvTerrainDrop::CompressedTerrain)
        ->Name("BM_TerrainLostBodiesCompressedMesh")
        ->Apply(lossRuns);
    BENCHMARK_TEMPLATE(runKitLosses, zvTerrainDrop::TazuTerrain)->Name("BM_TerrainLostBodiesTazuMesh")->Apply(lossRuns);

#if defined(ZV_BENCH_HAVE_BULLET)
    /// The lattice in Bullet's discrete world over the terrain's quantised tree, at Bullet's defaults.
    class BulletScene
    {
    public:
        BulletScene(const zvTerrainDrop::Terrain& terrain, btBvhTriangleMeshShape& meshShape, std::uint32_t seed)
            : m_terrain(terrain), m_dispatcher(&m_config), m_world(&m_dispatcher, &m_broadphase, &m_solver, &m_config)
        {
            const std::vector<zvTerrainDrop::BodySpec> specs = zvTerrainDrop::makeLattice(terrain, seed);
            for (const zvTerrainDrop::BodySpec& spec : specs)
            {
                switch (spec.m_kind)
                {
                case zvTerrainDrop::BodySpec::BOX:
                    m_shapes.emplace_back(new btBoxShape(btVector3(spec.m_size[0], spec.m_size[1], spec.m_size[2])));
                    break;
                case zvTerrainDrop::BodySpec::SPHERE:
                    m_shapes.emplace_back(new btSphereShape(spec.m_size[0]));
                    break;
                case zvTerrainDrop::BodySpec::CAPSULE:
                    m_shapes.emplace_back(new btCapsuleShape(spec.m_size[0], 2.0f * spec.m_size[1]));
                    break;
                case zvTerrainDrop::BodySpec::HULL:
                {
                    btConvexHullShape* hull = new btConvexHullShape();
                    for (size_t p = 0; p + 2 < spec.m_points.size(); p += 3)
                        hull->addPoint(btVector3(spec.m_points[p], spec.m_points[p + 1], spec.m_points[p + 2]), false);
                    hull->recalcLocalAabb();
                    m_shapes.emplace_back(hull);
                    break;
                }
                }
            }
            m_world.setGravity(btVector3(0, -9.8f, 0));
            const float friction = std::sqrt(0.5f), restitution = std::sqrt(0.4f);
            zvBench::addBulletBody(m_world, m_bodies, &meshShape, 0.0f, btVector3(0, 0, 0), friction)
                ->setRestitution(restitution);
            for (size_t i = 0; i < specs.size(); ++i)
            {
                const float* p = specs[i].m_position;
                zvBench::addBulletBody(m_world, m_bodies, m_shapes[i].get(), 1.0f, btVector3(p[0], p[1], p[2]),
                                       friction)
                    ->setRestitution(restitution);
            }
        }
        ~BulletScene()
        {
            for (auto& body : m_bodies)
                m_world.removeRigidBody(body.get());
        }
        BulletScene(const BulletScene&) = delete;
        BulletScene& operator=(const BulletScene&) = delete;

        void step() { m_world.stepSimulation(STEP, 0); }
        int numBodies() const { return int(m_bodies.size()) - 1; }
        const btRigidBody& body(int i) const { return *m_bodies[size_t(i + 1)]; }
        /// The kit's tests: the middle of the body's shape's box below the surface beneath it, or beyond the
        /// terrain's edge.
        bool isBelowSurface(int i) const
        {
            const btVector3 c = centre(i);
            return c.y() < m_terrain.surfaceAt(c.x(), c.z());
        }
        bool isOutside(int i) const
        {
            const btVector3 c = centre(i);
            const float edge = -m_terrain.m_origin;
            return std::fabs(c.x()) > edge || std::fabs(c.z()) > edge;
        }

    private:
        btVector3 centre(int i) const
        {
            const btRigidBody& b = body(i);
            btVector3 lo, hi;
            b.getCollisionShape()->getAabb(b.getWorldTransform(), lo, hi);
            return 0.5f * (lo + hi);
        }

        const zvTerrainDrop::Terrain& m_terrain;
        std::vector<std::unique_ptr<btCollisionShape>> m_shapes;
        btDefaultCollisionConfiguration m_config;
        btCollisionDispatcher m_dispatcher;
        btDbvtBroadphase m_broadphase;
        btSequentialImpulseConstraintSolver m_solver;
        btDiscreteDynamicsWorld m_world;
        std::vector<std::unique_ptr<btRigidBody>> m_bodies;
    };

    /// The terrain's arrays as Bullet reads them.
    struct BulletTerrain
    {
        explicit BulletTerrain(const zvTerrainDrop::Terrain& t)
            : m_indices(t.m_indices.begin(), t.m_indices.end()), m_vertices(t.m_vertices.begin(), t.m_vertices.end()),
              m_arrays(t.numTriangles(), m_indices.data(), int(3 * sizeof(int)), t.numVertices(), m_vertices.data(),
                       int(3 * sizeof(float)))
        {
        }
        std::vector<int> m_indices;
        std::vector<float> m_vertices;
        btTriangleIndexVertexArray m_arrays;
    };

    void BM_TerrainBullet(benchmark::State& state)
    {
        const zvTerrainDrop::Terrain& t = terrain();
        BulletTerrain arrays(t);
        for (auto _ : state)
        {
            const double buildStart = nowMs();
            btBvhTriangleMeshShape meshShape(&arrays.m_arrays, true);
            const double buildMs = nowMs() - buildStart;
            BulletScene scene(t, meshShape, 133);
            StepClock clock;
            for (int step = 1; step <= NUM_STEPS; ++step)
            {
                const double start = nowMs();
                scene.step();
                clock.add(step, nowMs() - start);
            }
            clock.report(state);
            state.counters["build_ms"] = buildMs;
            const double bytes =
                double(meshShape.getOptimizedBvh()->calculateSerializeBufferSize()) +
                double(arrays.m_vertices.size() * sizeof(float) + arrays.m_indices.size() * sizeof(int));
            state.counters["bytes/tri"] = bytes / t.numTriangles();
            state.counters["terrain_bytes"] = bytes;
            int active = 0, below = 0;
            for (int i = 0; i < scene.numBodies(); ++i)
            {
                active += scene.body(i).isActive() ? 1 : 0;
                below += scene.isBelowSurface(i) ? 1 : 0;
            }
            state.counters["active_end"] = active;
            state.counters["fell_through"] = below;
        }
    }
    BENCHMARK(BM_TerrainBullet)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

    void BM_TerrainLostBodiesBullet(benchmark::State& state)
    {
        const zvTerrainDrop::Terrain& t = terrain();
        BulletTerrain arrays(t);
        for (auto _ : state)
        {
            btBvhTriangleMeshShape meshShape(&arrays.m_arrays, true);
            LossCount count;
            double ms = 0.0;
            for (int seed = 1; seed <= LOSS_SEEDS; ++seed)
            {
                BulletScene scene(t, meshShape, std::uint32_t(seed));
                std::vector<char> lost(size_t(scene.numBodies()), 0);
                for (int step = 1; step <= LOSS_STEPS; ++step)
                {
                    const double start = nowMs();
                    scene.step();
                    ms += nowMs() - start;
                    for (int i = 0; i < scene.numBodies(); ++i)
                        lost[size_t(i)] = lost[size_t(i)] || scene.isBelowSurface(i) || scene.isOutside(i);
                }
                count.addSeed(lost);
            }
            state.SetIterationTime(ms / 1000.0);
            count.report(state);
        }
    }
    BENCHMARK(BM_TerrainLostBodiesBullet)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
