// Whole world steps at 60 Hz against Bullet's btDiscreteDynamicsWorld with a
// btAxisSweep3 of the same extents and its sequential impulse solver, no
// substeps. Scenes: the box pile of samples/BoxPile (10^3 boxes) and a larger
// one (10^4 boxes, 20 x 25 x 20), and 500 spheres dropped on a 64 x 64-quad
// triangle mesh (ours under a Tazu tree, Bullet's a btBvhTriangleMeshShape).
//
// Each run builds the scene and steps it 600 times; the counters give the mean
// time per step while the bodies fall (steps 1-60), settle (61-300) and rest
// (301-600), in milliseconds of the thread's CPU time. Ours also splits every step into integrate
// (which holds the solve) and collide.
//
// Bullet multiplies the two bodies' friction and restitution where the kit
// takes their geometric mean: each Bullet body gets the square root of the
// kit's combined value, so both see the same pair values.

#include <Support/BenchGridMesh.h>
#include <Support/BenchStateHash.h>
#include <Support/BenchSupport.h>

#include "BoxPileScene.h"

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/GeometryUtilities/Inertia/zvInertiaTensorComputer.h>
#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <Support/BenchBullet.h>
#include <btBulletDynamicsCommon.h>
#endif

namespace
{
    constexpr float STEP = 1.0f / 60.0f;
    constexpr int NUM_STEPS = 600;
    constexpr int FALL_END = 60;
    constexpr int SETTLE_END = 300;
    // Some of these serve only the peer's scenes, which need Bullet.
    [[maybe_unused]] constexpr float WORLD_HALF = 500.0f; // the default world's broadphase extent
    [[maybe_unused]] constexpr float GRAVITY = -9.8f;
    [[maybe_unused]] constexpr float FRICTION = 0.5f;         // the kit's default body friction, so also the pair value
    [[maybe_unused]] constexpr float ANGULAR_DAMPING = 0.05f; // the kit's default

    // The pile of samples/BoxPile.
    [[maybe_unused]] constexpr float SPACING = 1.5f;

    // Spheres on a gently waved mesh.
    constexpr int MESH_SIDE = 64;
    constexpr float MESH_CELL = 1.0f;
    constexpr float SPHERE_RADIUS = 0.5f;
    constexpr int SPHERES_X = 10, SPHERES_Y = 5, SPHERES_Z = 10;
    constexpr float SPHERE_SPACING = 2.0f;

    zvReal meshHeight(zvReal x, zvReal z)
    {
        return 0.3f * std::sin(0.4f * x) * std::sin(0.4f * z);
    }

    struct WaveMesh : zvBench::GridMesh
    {
        WaveMesh() : GridMesh(MESH_SIDE, MESH_SIDE, MESH_CELL, meshHeight) {}
    };

    zvVector4f sphereStart(int x, int y, int z)
    {
        const float c = 0.5f * MESH_SIDE * MESH_CELL - 0.5f * SPHERE_SPACING * (SPHERES_X - 1);
        return zvVector4f(c + SPHERE_SPACING * x, 2.0f + SPHERE_SPACING * y, c + SPHERE_SPACING * z, 0.0f);
    }

    /// Per-step times gathered into the three phases.
    struct PhaseClock
    {
        double m_sum[3] = {0.0, 0.0, 0.0};
        double m_integrate = 0.0;
        double m_collide = 0.0;

        /// The thread's CPU time: on a shared machine wall time mostly measures the other programs.
        static double nowMs()
        {
            timespec t;
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return 1e3 * double(t.tv_sec) + 1e-6 * double(t.tv_nsec);
        }
        static double msSince(double start) { return nowMs() - start; }
        void add(int step, double ms) { m_sum[step <= FALL_END ? 0 : step <= SETTLE_END ? 1 : 2] += ms; }
        double total() const { return m_sum[0] + m_sum[1] + m_sum[2]; }
        /// Adds one run and reports its length to the state.
        void addRun(benchmark::State& state, const PhaseClock& run)
        {
            state.SetIterationTime(run.total() / 1000.0);
            for (int i = 0; i < 3; ++i)
                m_sum[i] += run.m_sum[i];
            m_integrate += run.m_integrate;
            m_collide += run.m_collide;
        }

        /// One run's figures into the state; the counters are means over the runs.
        void report(benchmark::State& state, bool split) const
        {
            const auto avg = benchmark::Counter::kAvgIterations;
            state.counters["fall_ms"] = benchmark::Counter(m_sum[0] / FALL_END, avg);
            state.counters["settle_ms"] = benchmark::Counter(m_sum[1] / (SETTLE_END - FALL_END), avg);
            state.counters["rest_ms"] = benchmark::Counter(m_sum[2] / (NUM_STEPS - SETTLE_END), avg);
            state.counters["step_ms"] = benchmark::Counter(total() / NUM_STEPS, avg);
            if (split)
            {
                state.counters["integrate_ms"] = benchmark::Counter(m_integrate / NUM_STEPS, avg);
                state.counters["collide_ms"] = benchmark::Counter(m_collide / NUM_STEPS, avg);
            }
        }
    };

    using zvBench::stateHash;

    void registerOnce()
    {
        static const bool registered = (zvModuleRegistration::registerModule(), true);
        (void)registered;
    }

    /// Steps a kit world through the split step (the same phases stepDeltaTime runs, without a watchdog),
    /// timing integrate and collide.
    void stepKit(zvpWorld* world, PhaseClock& clock)
    {
        for (int step = 1; step <= NUM_STEPS; ++step)
        {
            const double start = PhaseClock::nowMs();
            world->integrate(STEP);
            const double integrate = PhaseClock::msSince(start);
            const double collideStart = PhaseClock::nowMs();
            world->collide();
            world->advanceTime();
            clock.m_collide += PhaseClock::msSince(collideStart);
            clock.m_integrate += integrate;
            clock.add(step, PhaseClock::msSince(start));
        }
    }

    void BM_KitPile(benchmark::State& state)
    {
        zvBench::init();
        registerOnce();
        const int n = int(state.range(0));
        zvBoxPile::Lattice lattice;
        lattice.m_x = lattice.m_z = n == 10000 ? 20 : 10;
        lattice.m_y = n == 10000 ? 25 : 10;
        PhaseClock clock;
        for (auto _ : state)
        {
            zvBoxPile::Scene scene(lattice);
            PhaseClock run;
            stepKit(scene.m_world, run);
            clock.addRun(state, run);
            scene.m_world->markForRead();
            state.counters["active_end"] = scene.numActive();
            state.counters["state_hash"] = double(stateHash(scene.m_boxes));
            scene.m_world->unmarkForRead();
        }
        clock.report(state, true);
    }
    BENCHMARK(BM_KitPile)->Arg(1000)->Arg(10000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

    /// 500 spheres dropped on the mesh, held by the kit's Tazu tree on a fixed body.
    struct KitSpheres
    {
        KitSpheres() : m_sphere(new zvpSphereShape(SPHERE_RADIUS))
        {
            zvpWorldCinfo info;
            info.m_simulationType = zvpWorldCinfo::SIMULATION_TYPE_DISCRETE;
            m_world = new zvpWorld(info, zvpWorld::KIT_VERSION);
            zvpAgentRegisterUtil::registerAllAgents(m_world->m_collisionDispatcher);
            m_world->markForWrite();

            zvpRigidBodyCinfo ground;
            ground.m_shape = m_mesh.m_tree;
            ground.m_motionType = zvpMotion::MOTION_FIXED;
            ground.m_restitution = 0.0f;
            zvpRigidBody* groundBody = new zvpRigidBody(ground);
            m_world->addEntity(groundBody);
            groundBody->removeReference();

            zvpRigidBodyCinfo ball;
            ball.m_shape = m_sphere;
            ball.m_motionType = zvpMotion::MOTION_SPHERE_INERTIA;
            ball.m_restitution = 0.0f;
            zvMassProperties mass;
            zvInertiaTensorComputer::computeSphereVolumeMassProperties(SPHERE_RADIUS, 1.0f, mass);
            ball.setMassProperties(mass);
            for (int y = 0; y < SPHERES_Y; ++y)
                for (int z = 0; z < SPHERES_Z; ++z)
                    for (int x = 0; x < SPHERES_X; ++x)
                    {
                        ball.m_position = sphereStart(x, y, z);
                        zvpRigidBody* body = new zvpRigidBody(ball);
                        m_world->addEntity(body);
                        m_balls.push_back(body);
                    }
            m_world->unmarkForWrite();
        }
        ~KitSpheres()
        {
            m_world->markForWrite();
            m_world->removeReference();
            for (zvpRigidBody* body : m_balls)
            {
                body->markForWrite();
                body->removeReference();
            }
            m_sphere->removeReference();
        }
        KitSpheres(const KitSpheres&) = delete;
        KitSpheres& operator=(const KitSpheres&) = delete;

        WaveMesh m_gridMesh;
        zvBench::KitMeshTree m_mesh{m_gridMesh};
        zvpSphereShape* m_sphere;
        zvpWorld* m_world;
        std::vector<zvpRigidBody*> m_balls;
    };

    void BM_KitSpheresOnMesh(benchmark::State& state)
    {
        zvBench::init();
        registerOnce();
        PhaseClock clock;
        for (auto _ : state)
        {
            KitSpheres scene;
            PhaseClock run;
            stepKit(scene.m_world, run);
            clock.addRun(state, run);
            scene.m_world->markForRead();
            int active = 0, below = 0;
            float lowest = 1e30f;
            for (const zvpRigidBody* ball : scene.m_balls)
            {
                below += ball->getPosition().getComponent<1>() < -1.0f ? 1 : 0;
                active += ball->isActive() ? 1 : 0;
                lowest = std::fmin(lowest, ball->getPosition().getComponent<1>());
            }
            state.counters["state_hash"] = double(stateHash(scene.m_balls));
            scene.m_world->unmarkForRead();
            state.counters["active_end"] = active;
            state.counters["fell_through"] = below;
            state.counters["lowest"] = lowest;
        }
        clock.report(state, true);
    }
    BENCHMARK(BM_KitSpheresOnMesh)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

#if defined(ZV_BENCH_HAVE_BULLET)
    /// A btDiscreteDynamicsWorld with the kit world's gravity, broadphase extents and solver iterations.
    struct BulletWorld
    {
        explicit BulletWorld(int iterations)
            : m_dispatcher(&m_config), m_broadphase(btVector3(-WORLD_HALF, -WORLD_HALF, -WORLD_HALF),
                                                    btVector3(WORLD_HALF, WORLD_HALF, WORLD_HALF), 16384),
              m_world(&m_dispatcher, &m_broadphase, &m_solver, &m_config)
        {
            m_world.setGravity(btVector3(0, GRAVITY, 0));
            if (iterations > 0)
                m_world.getSolverInfo().m_numIterations = iterations;
        }
        ~BulletWorld()
        {
            for (auto& body : m_bodies)
                m_world.removeRigidBody(body.get());
        }
        BulletWorld(const BulletWorld&) = delete;
        BulletWorld& operator=(const BulletWorld&) = delete;

        btRigidBody* add(btCollisionShape* shape, float mass, const btVector3& position)
        {
            return zvBench::addBulletBody(m_world, m_bodies, shape, mass, position, std::sqrt(FRICTION),
                                          ANGULAR_DAMPING);
        }

        void run(PhaseClock& clock)
        {
            for (int step = 1; step <= NUM_STEPS; ++step)
            {
                const double start = PhaseClock::nowMs();
                m_world.stepSimulation(STEP, 0);
                clock.add(step, PhaseClock::msSince(start));
            }
        }

        int numActive() const
        {
            int n = 0;
            for (const auto& body : m_bodies)
                n += !body->isStaticObject() && body->isActive() ? 1 : 0;
            return n;
        }

        btDefaultCollisionConfiguration m_config;
        btCollisionDispatcher m_dispatcher;
        btAxisSweep3 m_broadphase;
        btSequentialImpulseConstraintSolver m_solver;
        btDiscreteDynamicsWorld m_world;
        std::vector<std::unique_ptr<btRigidBody>> m_bodies;
    };

    /// range(0): boxes (10^3 or 10^4); range(1): solver iterations (0 = Bullet's default).
    void BM_BulletPile(benchmark::State& state)
    {
        const int n = int(state.range(0));
        const int nx = n == 10000 ? 20 : 10, ny = n == 10000 ? 25 : 10;
        btBoxShape ground(btVector3(100.0f, 0.5f, 100.0f));
        btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
        PhaseClock clock;
        for (auto _ : state)
        {
            BulletWorld w(int(state.range(1)));
            w.add(&ground, 0.0f, btVector3(0, -0.5f, 0));
            const float x0 = -0.5f * SPACING * float(nx - 1);
            for (int y = 0; y < ny; ++y)
                for (int z = 0; z < nx; ++z)
                    for (int x = 0; x < nx; ++x)
                        w.add(&box, 1.0f, btVector3(x0 + SPACING * x, 1.0f + SPACING * y, x0 + SPACING * z));
            PhaseClock run;
            w.run(run);
            clock.addRun(state, run);
            state.counters["active_end"] = w.numActive();
        }
        clock.report(state, false);
    }
    BENCHMARK(BM_BulletPile)
        ->Args({1000, 4})
        ->Args({1000, 0})
        ->Args({10000, 4})
        ->Args({10000, 0})
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);

    void BM_BulletSpheresOnMesh(benchmark::State& state)
    {
        WaveMesh mesh;
        btTriangleIndexVertexArray arrays(mesh.numTriangles(), mesh.m_indices.data(), int(3 * sizeof(int)),
                                          mesh.numVertices(), mesh.m_vertices.data(), int(3 * sizeof(float)));
        btBvhTriangleMeshShape meshShape(&arrays, true);
        btSphereShape sphere(SPHERE_RADIUS);
        PhaseClock clock;
        for (auto _ : state)
        {
            BulletWorld w(int(state.range(0)));
            w.add(&meshShape, 0.0f, btVector3(0, 0, 0));
            for (int y = 0; y < SPHERES_Y; ++y)
                for (int z = 0; z < SPHERES_Z; ++z)
                    for (int x = 0; x < SPHERES_X; ++x)
                    {
                        const zvVector4f p = sphereStart(x, y, z);
                        w.add(&sphere, 1.0f, btVector3(p.getComponent<0>(), p.getComponent<1>(), p.getComponent<2>()));
                    }
            PhaseClock run;
            w.run(run);
            clock.addRun(state, run);
            float lowest = 1e30f;
            for (const auto& body : w.m_bodies)
                if (!body->isStaticObject())
                    lowest = std::fmin(lowest, body->getWorldTransform().getOrigin().y());
            state.counters["active_end"] = w.numActive();
            state.counters["lowest"] = lowest;
        }
        clock.report(state, false);
    }
    BENCHMARK(BM_BulletSpheresOnMesh)->Arg(4)->Arg(0)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
