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
// CPU time per step, the active bodies at the end, the bodies whose centre
// ended below the surface beneath it, and the kit's state hash; terrain_bytes
// is the whole terrain's size.
//
// Bullet multiplies the two bodies' friction and restitution where the kit
// takes their geometric mean: each Bullet body gets the square root of the
// kit's default, so both see the same pair values.

#include <Support/BenchStateHash.h>
#include <Support/BenchSupport.h>

#include "TerrainDropScene.h"

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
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
        void add(int step, double ms)
        {
            m_total += ms;
            if (step <= FALL_END)
                m_fall += ms;
            if (step > NUM_STEPS - REST_STEPS)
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
            for (int step = 1; step <= NUM_STEPS; ++step)
            {
                const double start = nowMs();
                scene.step();
                clock.add(step, nowMs() - start);
            }
            clock.report(state);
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

#if defined(ZV_BENCH_HAVE_BULLET)
    void BM_TerrainBullet(benchmark::State& state)
    {
        const zvTerrainDrop::Terrain& t = terrain();
        std::vector<int> indices(t.m_indices.begin(), t.m_indices.end());
        std::vector<float> vertices(t.m_vertices.begin(), t.m_vertices.end());
        btTriangleIndexVertexArray arrays(t.numTriangles(), indices.data(), int(3 * sizeof(int)), t.numVertices(),
                                          vertices.data(), int(3 * sizeof(float)));
        const std::vector<zvTerrainDrop::BodySpec> specs = zvTerrainDrop::makeLattice(t);
        for (auto _ : state)
        {
            const double buildStart = nowMs();
            btBvhTriangleMeshShape meshShape(&arrays, true);
            const double buildMs = nowMs() - buildStart;
            std::vector<std::unique_ptr<btCollisionShape>> shapes;
            for (const zvTerrainDrop::BodySpec& spec : specs)
            {
                switch (spec.m_kind)
                {
                case zvTerrainDrop::BodySpec::BOX:
                    shapes.emplace_back(new btBoxShape(btVector3(spec.m_size[0], spec.m_size[1], spec.m_size[2])));
                    break;
                case zvTerrainDrop::BodySpec::SPHERE:
                    shapes.emplace_back(new btSphereShape(spec.m_size[0]));
                    break;
                case zvTerrainDrop::BodySpec::CAPSULE:
                    shapes.emplace_back(new btCapsuleShape(spec.m_size[0], 2.0f * spec.m_size[1]));
                    break;
                case zvTerrainDrop::BodySpec::HULL:
                {
                    btConvexHullShape* hull = new btConvexHullShape();
                    for (size_t p = 0; p + 2 < spec.m_points.size(); p += 3)
                        hull->addPoint(btVector3(spec.m_points[p], spec.m_points[p + 1], spec.m_points[p + 2]), false);
                    hull->recalcLocalAabb();
                    shapes.emplace_back(hull);
                    break;
                }
                }
            }
            btDefaultCollisionConfiguration config;
            btCollisionDispatcher dispatcher(&config);
            btDbvtBroadphase broadphase;
            btSequentialImpulseConstraintSolver solver;
            btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
            world.setGravity(btVector3(0, -9.8f, 0));
            std::vector<std::unique_ptr<btRigidBody>> bodies;
            const float friction = std::sqrt(0.5f), restitution = std::sqrt(0.4f);
            zvBench::addBulletBody(world, bodies, &meshShape, 0.0f, btVector3(0, 0, 0), friction)
                ->setRestitution(restitution);
            for (size_t i = 0; i < specs.size(); ++i)
            {
                const float* p = specs[i].m_position;
                zvBench::addBulletBody(world, bodies, shapes[i].get(), 1.0f, btVector3(p[0], p[1], p[2]), friction)
                    ->setRestitution(restitution);
            }
            StepClock clock;
            for (int step = 1; step <= NUM_STEPS; ++step)
            {
                const double start = nowMs();
                world.stepSimulation(STEP, 0);
                clock.add(step, nowMs() - start);
            }
            clock.report(state);
            state.counters["build_ms"] = buildMs;
            const double bytes = double(meshShape.getOptimizedBvh()->calculateSerializeBufferSize()) +
                                 double(vertices.size() * sizeof(float) + indices.size() * sizeof(int));
            state.counters["bytes/tri"] = bytes / t.numTriangles();
            state.counters["terrain_bytes"] = bytes;
            int active = 0, below = 0;
            for (size_t i = 1; i < bodies.size(); ++i)
            {
                active += bodies[i]->isActive() ? 1 : 0;
                const btVector3& o = bodies[i]->getWorldTransform().getOrigin();
                below += o.y() < t.surfaceAt(o.x(), o.z()) ? 1 : 0;
            }
            state.counters["active_end"] = active;
            state.counters["fell_through"] = below;
            for (auto& body : bodies)
                world.removeRigidBody(body.get());
        }
    }
    BENCHMARK(BM_TerrainBullet)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
