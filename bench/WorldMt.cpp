// Multithreaded world steps at 60 Hz: the kit's stepMultithreaded on a job
// queue of 1, 2, 4, 8 and 12 threads (the calling thread and a thread pool of
// the others) against Bullet's btDiscreteDynamicsWorld, and against
// btDiscreteDynamicsWorldMt on its default task scheduler at the same thread
// counts when the installed Bullet was built thread-safe.
//
// Scenes: the box pile of samples/BoxPile (10^3 boxes, and 10^4 as 20 x 25 x
// 20), and 64 islands of 16 boxes (2 x 2 x 4 blocks 8 m apart). Each run
// builds the scene and steps it 600 times; step_ms is the mean wall time of a
// step (several threads work at once, so CPU time would add them up), and
// fall_ms / settle_ms the same over the first 120 steps and the rest. Ours
// also reports the state hash of the end state: equal hashes across thread
// counts mean bit-identical runs. BM_KitMtFall times the first 120 steps
// alone, on the pile's lattice, on a tighter one dropped from 1 m and on a
// seeded random drop of as many boxes in about the lattice's volume.

#include <Support/BenchStateHash.h>
#include <Support/BenchSupport.h>

#include "BoxPileScene.h"

#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpMtStepThreads.h>

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Common/GeometryUtilities/Inertia/zvInertiaTensorComputer.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <BulletCollision/CollisionDispatch/btCollisionDispatcherMt.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolverMt.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorldMt.h>
#include <LinearMath/btThreads.h>
#include <Support/BenchBullet.h>
#include <btBulletDynamicsCommon.h>
#endif

namespace
{
    constexpr float STEP = 1.0f / 60.0f;
    constexpr int NUM_STEPS = 600;
    /// The first two seconds, while the boxes fall and land; the rest is the settling phase.
    constexpr int FALL_STEPS = 120;
    // Some of these serve only the peer's scenes, which need Bullet.
    [[maybe_unused]] constexpr float WORLD_HALF = 500.0f; // the default world's broadphase extent
    [[maybe_unused]] constexpr float GRAVITY = -9.8f;
    [[maybe_unused]] constexpr float FRICTION = 0.5f;
    [[maybe_unused]] constexpr float ANGULAR_DAMPING = 0.05f;
    [[maybe_unused]] constexpr float SPACING = 1.5f;

    // 64 islands: blocks of 2 x 2 x 4 unit boxes on an 8 x 8 grid.
    constexpr int NUM_ISLANDS_SIDE = 8;
    constexpr float ISLAND_SPACING = 8.0f;

    double nowMs()
    {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    /// Lattice of the pile for n boxes.
    zvBoxPile::Lattice pileLattice(int n)
    {
        zvBoxPile::Lattice lattice;
        lattice.m_x = lattice.m_z = n == 10000 ? 20 : 10;
        lattice.m_y = n == 10000 ? 25 : 10;
        return lattice;
    }

    /// Centre of box k (0..15) of island i.
    void islandBox(int i, int k, float& x, float& y, float& z)
    {
        const float c = -0.5f * ISLAND_SPACING * float(NUM_ISLANDS_SIDE - 1);
        x = c + ISLAND_SPACING * float(i % NUM_ISLANDS_SIDE) + float(k % 2);
        z = c + ISLAND_SPACING * float(i / NUM_ISLANDS_SIDE) + float((k / 2) % 2);
        y = 0.5f + float(k / 4);
    }

    using zvBench::stateHash;

    /// Runs the steps; the mean wall time per step, over all and over each phase, goes into the counters.
    template <typename STEP_ONCE> void timeSteps(benchmark::State& state, STEP_ONCE&& stepOnce)
    {
        const double start = nowMs();
        double fallEnd = start;
        for (int i = 0; i < NUM_STEPS; ++i)
        {
            stepOnce();
            if (i + 1 == FALL_STEPS)
                fallEnd = nowMs();
        }
        const double ms = nowMs() - start;
        state.SetIterationTime(ms / 1000.0);
        state.counters["step_ms"] = ms / NUM_STEPS;
        state.counters["fall_ms"] = (fallEnd - start) / FALL_STEPS;
        state.counters["settle_ms"] = (start + ms - fallEnd) / (NUM_STEPS - FALL_STEPS);
    }

    /// Steps the world 600 times; the step times and the end state go into the counters.
    void runKit(benchmark::State& state, zvpWorld* world, const std::vector<zvpRigidBody*>& bodies, int threads)
    {
        zvTest::MtStepThreads t(threads);
        timeSteps(state, [&] { t.step(world, STEP); });
        state.counters["threads"] = threads;
        world->markForRead();
        int active = 0;
        for (const zvpRigidBody* body : bodies)
            active += body->isActive() ? 1 : 0;
        state.counters["active_end"] = active;
        state.counters["state_hash"] = double(stateHash(bodies));
        world->unmarkForRead();
    }

    /// range(0): boxes; range(1): threads; range(2): 1 with the access checks on, as in a program that
    /// starts the base system.
    void BM_KitMtPile(benchmark::State& state)
    {
        zvBench::init();
        zvModuleRegistration::registerModule();
        zvBaseSystem::initProductFeatures();
        for (auto _ : state)
        {
            zvBench::ScopedAccessChecks checks(state.range(2) != 0);
            {
                zvBoxPile::Scene scene(pileLattice(int(state.range(0))), zvpWorldCinfo::SIMULATION_TYPE_MULTITHREADED);
                runKit(state, scene.m_world, scene.m_boxes, int(state.range(1)));
            }
            state.counters["reports"] = checks.numReports();
            state.counters["conflicts"] = checks.numConflicts();
        }
    }

    /// A unit box of mass 1 and no restitution, as the pile's.
    zvpRigidBodyCinfo unitBoxCinfo(zvpBoxShape* box)
    {
        zvpRigidBodyCinfo c;
        c.m_shape = box;
        c.m_motionType = zvpMotion::MOTION_BOX_INERTIA;
        c.m_restitution = 0.0f;
        zvMassProperties mass;
        zvInertiaTensorComputer::computeBoxVolumeMassProperties(zvVector4f(0.5f, 0.5f, 0.5f, 0.0f), 1.0f, mass);
        c.setMassProperties(mass);
        return c;
    }

    /// A second 10^4 pile: 20 x 25 x 20 unit boxes 0.1 m apart, the lowest layer's
    /// bottoms 1 m above the ground.
    void addDroppedLattice(zvBoxPile::Scene& scene, zvpBoxShape* box)
    {
        constexpr int SIDE = 20;
        constexpr int LAYERS = 25;
        constexpr float GAP_SPACING = 1.1f;
        zvpWorld* world = scene.m_world;
        world->markForWrite();
        zvpRigidBodyCinfo c = unitBoxCinfo(box);
        const float x0 = -0.5f * GAP_SPACING * float(SIDE - 1);
        for (int y = 0; y < LAYERS; ++y)
            for (int z = 0; z < SIDE; ++z)
                for (int x = 0; x < SIDE; ++x)
                {
                    c.m_position.set(x0 + GAP_SPACING * float(x), 1.5f + GAP_SPACING * float(y),
                                     x0 + GAP_SPACING * float(z));
                    zvpRigidBody* body = new zvpRigidBody(c);
                    world->addEntity(body);
                    scene.m_boxes.push_back(body);
                }
        world->unmarkForWrite();
    }

    /// A unit box's place in the random drop: centre and rotation (x, y, z, w).
    struct PlacedBox
    {
        float m_centre[3];
        float m_rotation[4];
    };

    /// [0, 1) from the top 24 bits of one draw: the generator's output is defined, and so is this mapping,
    /// where the library's real distributions differ between libraries.
    float unitReal(std::mt19937& random)
    {
        return float(random() >> 8) * (1.0f / 16777216.0f);
    }

    /// A rotation uniform over all rotations: a point uniform in the unit 4-ball, normalised.
    void randomRotation(std::mt19937& random, float q[4])
    {
        for (;;)
        {
            float v[4];
            float lengthSquared = 0.0f;
            for (float& c : v)
            {
                c = 2.0f * unitReal(random) - 1.0f;
                lengthSquared += c * c;
            }
            if (lengthSquared > 1.0e-4f && lengthSquared <= 1.0f)
            {
                const float inv = 1.0f / std::sqrt(lengthSquared);
                for (int i = 0; i < 4; i++)
                    q[i] = v[i] * inv;
                return;
            }
        }
    }

    /// The box's axes (the rotation matrix's columns).
    void boxAxes(const PlacedBox& b, double axes[3][3])
    {
        const double x = b.m_rotation[0], y = b.m_rotation[1], z = b.m_rotation[2], w = b.m_rotation[3];
        const double m[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                                {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                                {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
        for (int c = 0; c < 3; c++)
            for (int r = 0; r < 3; r++)
                axes[c][r] = m[r][c];
    }

    /// Whether two unit boxes stand at least gap apart along one of the 15 separating axes of two boxes.
    bool boxesApart(const PlacedBox& a, const PlacedBox& b, double gap)
    {
        double ua[3][3], ub[3][3];
        boxAxes(a, ua);
        boxAxes(b, ub);
        const double d[3] = {double(b.m_centre[0]) - a.m_centre[0], double(b.m_centre[1]) - a.m_centre[1],
                             double(b.m_centre[2]) - a.m_centre[2]};
        auto dot = [](const double* p, const double* q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; };
        auto apartAlong = [&](const double* axis)
        {
            const double length = std::sqrt(dot(axis, axis));
            if (length < 1.0e-6)
                return false;
            double reach = 0.0;
            for (int i = 0; i < 3; i++)
                reach += 0.5 * (std::fabs(dot(ua[i], axis)) + std::fabs(dot(ub[i], axis)));
            return std::fabs(dot(d, axis)) > reach + gap * length;
        };
        for (int i = 0; i < 3; i++)
            if (apartAlong(ua[i]) || apartAlong(ub[i]))
                return true;
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
            {
                const double c[3] = {ua[i][1] * ub[j][2] - ua[i][2] * ub[j][1],
                                     ua[i][2] * ub[j][0] - ua[i][0] * ub[j][2],
                                     ua[i][0] * ub[j][1] - ua[i][1] * ub[j][0]};
                if (apartAlong(c))
                    return true;
            }
        return false;
    }

    /// The random drop: one unit box in each cell of the pile's 20 x 25 x 20 lattice of 1.5 m cells (the
    /// lowest centres 1.5 m up), its centre jittered and its rotation drawn from a fixed seed, drawn again
    /// until it stands clear of the neighbours placed before it. Empty when a box finds no place.
    std::vector<PlacedBox> randomDrop()
    {
        constexpr int SIDE = 20;
        constexpr int LAYERS = 25;
        constexpr float CELL = 1.5f;
        constexpr float JITTER = 0.3f;
        constexpr double GAP = 0.01;
        constexpr int MAX_DRAWS = 10000;
        std::mt19937 random(20270102u);
        std::vector<PlacedBox> boxes(std::size_t(SIDE * LAYERS * SIDE));
        const float x0 = -0.5f * CELL * float(SIDE - 1);
        for (int y = 0; y < LAYERS; ++y)
            for (int z = 0; z < SIDE; ++z)
                for (int x = 0; x < SIDE; ++x)
                {
                    const float cell[3] = {x0 + CELL * float(x), 1.5f + CELL * float(y), x0 + CELL * float(z)};
                    PlacedBox& b = boxes[std::size_t((y * SIDE + z) * SIDE + x)];
                    bool clear = false;
                    for (int draw = 0; !clear && draw < MAX_DRAWS; draw++)
                    {
                        for (int a = 0; a < 3; a++)
                            b.m_centre[a] = cell[a] + JITTER * (2.0f * unitReal(random) - 1.0f);
                        randomRotation(random, b.m_rotation);
                        clear = true;
                        // The neighbours placed before this box: the layer below and the cells before it in its own.
                        for (int ny = zvMax2(0, y - 1); clear && ny <= y; ny++)
                            for (int nz = zvMax2(0, z - 1); clear && nz <= zvMin2(SIDE - 1, z + 1); nz++)
                                for (int nx = zvMax2(0, x - 1); clear && nx <= zvMin2(SIDE - 1, x + 1); nx++)
                                {
                                    const int k = (ny * SIDE + nz) * SIDE + nx;
                                    if (k < (y * SIDE + z) * SIDE + x)
                                        clear = boxesApart(b, boxes[std::size_t(k)], GAP);
                                }
                    }
                    if (!clear)
                        return {};
                }
        return boxes;
    }

    /// The random drop's boxes in the scene's world; false when the layout could not be made.
    bool addRandomDrop(zvBoxPile::Scene& scene, zvpBoxShape* box)
    {
        static const std::vector<PlacedBox> placed = randomDrop();
        if (placed.empty())
            return false;
        zvpWorld* world = scene.m_world;
        world->markForWrite();
        zvpRigidBodyCinfo c = unitBoxCinfo(box);
        for (const PlacedBox& b : placed)
        {
            c.m_position.set(b.m_centre[0], b.m_centre[1], b.m_centre[2]);
            c.m_rotation.set(b.m_rotation[0], b.m_rotation[1], b.m_rotation[2], b.m_rotation[3]);
            zvpRigidBody* body = new zvpRigidBody(c);
            world->addEntity(body);
            scene.m_boxes.push_back(body);
        }
        world->unmarkForWrite();
        return true;
    }

    /// The falling phase alone: the first FALL_STEPS steps of a 10^4 pile, range(0) 0 for the bench's
    /// lattice (1.5 m spacing, lowest centres at 1 m), 1 for the lattice dropped from 1 m and 2 for the
    /// random drop; range(1): threads. fall_ms is the mean step; state_hash the state after the last.
    void BM_KitMtFall(benchmark::State& state)
    {
        zvBench::init();
        zvModuleRegistration::registerModule();
        zvBaseSystem::initProductFeatures();
        const int threads = int(state.range(1));
        for (auto _ : state)
        {
            zvpBoxShape* box = new zvpBoxShape(zvVector4f(0.5f, 0.5f, 0.5f, 0.0f));
            {
                zvBoxPile::Scene scene(state.range(0) == 0 ? pileLattice(10000) : zvBoxPile::Lattice{0, 0, 0},
                                       zvpWorldCinfo::SIMULATION_TYPE_MULTITHREADED);
                if (state.range(0) == 1)
                    addDroppedLattice(scene, box);
                if (state.range(0) == 2 && !addRandomDrop(scene, box))
                {
                    box->removeReference();
                    state.SkipWithError("the random drop found no clear place for a box");
                    return;
                }
                zvTest::MtStepThreads t(threads);
                const double start = nowMs();
                for (int i = 0; i < FALL_STEPS; ++i)
                    t.step(scene.m_world, STEP);
                const double ms = nowMs() - start;
                state.SetIterationTime(ms / 1000.0);
                state.counters["fall_ms"] = ms / FALL_STEPS;
                state.counters["threads"] = threads;
                scene.m_world->markForRead();
                state.counters["state_hash"] = double(stateHash(scene.m_boxes));
                scene.m_world->unmarkForRead();
            }
            box->removeReference();
        }
    }

    /// 64 islands of 16 boxes on the pile scene's ground.
    struct KitIslands
    {
        KitIslands()
            : m_box(new zvpBoxShape(zvVector4f(0.5f, 0.5f, 0.5f, 0.0f))),
              m_scene(std::make_unique<zvBoxPile::Scene>(zvBoxPile::Lattice{0, 0, 0},
                                                         zvpWorldCinfo::SIMULATION_TYPE_MULTITHREADED))
        {
            zvpWorld* world = m_scene->m_world;
            world->markForWrite();
            zvpRigidBodyCinfo c = unitBoxCinfo(m_box);
            for (int i = 0; i < NUM_ISLANDS_SIDE * NUM_ISLANDS_SIDE; ++i)
                for (int k = 0; k < 16; ++k)
                {
                    float x, y, z;
                    islandBox(i, k, x, y, z);
                    c.m_position.set(x, y, z);
                    zvpRigidBody* body = new zvpRigidBody(c);
                    world->addEntity(body);
                    m_scene->m_boxes.push_back(body);
                }
            world->unmarkForWrite();
        }
        ~KitIslands()
        {
            m_scene.reset();
            m_box->removeReference();
        }
        KitIslands(const KitIslands&) = delete;
        KitIslands& operator=(const KitIslands&) = delete;

        zvpBoxShape* m_box;
        std::unique_ptr<zvBoxPile::Scene> m_scene;
    };

    /// range(0): threads.
    void BM_KitMtIslands(benchmark::State& state)
    {
        zvBench::init();
        zvModuleRegistration::registerModule();
        zvBaseSystem::initProductFeatures();
        for (auto _ : state)
        {
            KitIslands scene;
            runKit(state, scene.m_scene->m_world, scene.m_scene->m_boxes, int(state.range(0)));
        }
    }

    void threadArgs(benchmark::internal::Benchmark* b, std::vector<int64_t> first, std::vector<int64_t> last = {})
    {
        for (int threads : {1, 2, 4, 8, 12})
        {
            std::vector<int64_t> args = first;
            args.push_back(threads);
            args.insert(args.end(), last.begin(), last.end());
            b->Args(args);
        }
    }

    BENCHMARK(BM_KitMtPile)
        ->ArgNames({"boxes", "threads", "checks"})
        ->Apply([](benchmark::internal::Benchmark* b) { threadArgs(b, {1000}, {0}); })
        ->Apply([](benchmark::internal::Benchmark* b) { threadArgs(b, {10000}, {0}); })
        ->Apply([](benchmark::internal::Benchmark* b) { threadArgs(b, {10000}, {1}); })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    BENCHMARK(BM_KitMtFall)
        ->ArgNames({"layout", "threads"})
        ->Apply([](benchmark::internal::Benchmark* b) { threadArgs(b, {0}); })
        ->Apply([](benchmark::internal::Benchmark* b) { threadArgs(b, {1}); })
        ->Apply([](benchmark::internal::Benchmark* b) { threadArgs(b, {2}); })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    BENCHMARK(BM_KitMtIslands)
        ->Apply([](benchmark::internal::Benchmark* b) { threadArgs(b, {}); })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);

#if defined(ZV_BENCH_HAVE_BULLET)
    /// The peer's world of the kit world's gravity and broadphase extents; with threads > 0 the
    /// multithreaded world on the default task scheduler with that many threads.
    struct BulletWorld
    {
        explicit BulletWorld(int threads)
            : m_broadphase(btVector3(-WORLD_HALF, -WORLD_HALF, -WORLD_HALF),
                           btVector3(WORLD_HALF, WORLD_HALF, WORLD_HALF), 16384)
        {
            if (threads > 0)
            {
                m_dispatcher = std::make_unique<btCollisionDispatcherMt>(&m_config, 40);
                m_solverPool = std::make_unique<btConstraintSolverPoolMt>(BT_MAX_THREAD_COUNT);
                m_solver = std::make_unique<btSequentialImpulseConstraintSolverMt>();
                m_world = std::make_unique<btDiscreteDynamicsWorldMt>(m_dispatcher.get(), &m_broadphase,
                                                                      m_solverPool.get(), m_solver.get(), &m_config);
            }
            else
            {
                m_dispatcher = std::make_unique<btCollisionDispatcher>(&m_config);
                m_solver = std::make_unique<btSequentialImpulseConstraintSolver>();
                m_world = std::make_unique<btDiscreteDynamicsWorld>(m_dispatcher.get(), &m_broadphase, m_solver.get(),
                                                                    &m_config);
            }
            m_world->setGravity(btVector3(0, GRAVITY, 0));
        }
        ~BulletWorld()
        {
            for (auto& body : m_bodies)
                m_world->removeRigidBody(body.get());
        }
        BulletWorld(const BulletWorld&) = delete;
        BulletWorld& operator=(const BulletWorld&) = delete;

        void add(btCollisionShape* shape, float mass, const btVector3& position)
        {
            zvBench::addBulletBody(*m_world, m_bodies, shape, mass, position, std::sqrt(FRICTION), ANGULAR_DAMPING);
        }

        void run(benchmark::State& state)
        {
            timeSteps(state, [this] { m_world->stepSimulation(STEP, 0); });
            int active = 0;
            for (const auto& body : m_bodies)
                active += !body->isStaticObject() && body->isActive() ? 1 : 0;
            state.counters["active_end"] = active;
        }

        btDefaultCollisionConfiguration m_config;
        btAxisSweep3 m_broadphase;
        std::unique_ptr<btCollisionDispatcher> m_dispatcher;
        std::unique_ptr<btConstraintSolverPoolMt> m_solverPool;
        std::unique_ptr<btConstraintSolver> m_solver;
        std::unique_ptr<btDiscreteDynamicsWorld> m_world;
        std::vector<std::unique_ptr<btRigidBody>> m_bodies;
    };

    /// The default scheduler set to the thread count; false when this Bullet has none (not thread-safe).
    bool useBulletThreads(int threads)
    {
        static btITaskScheduler* scheduler = btCreateDefaultTaskScheduler();
        if (scheduler == nullptr)
            return false;
        scheduler->setNumThreads(threads);
        btSetTaskScheduler(scheduler);
        return true;
    }

    void fillBulletPile(BulletWorld& w, int n, btCollisionShape* ground, btCollisionShape* box)
    {
        const zvBoxPile::Lattice lattice = pileLattice(n);
        w.add(ground, 0.0f, btVector3(0, -0.5f, 0));
        const float x0 = -0.5f * SPACING * float(lattice.m_x - 1);
        for (int y = 0; y < lattice.m_y; ++y)
            for (int z = 0; z < lattice.m_z; ++z)
                for (int x = 0; x < lattice.m_x; ++x)
                    w.add(box, 1.0f, btVector3(x0 + SPACING * x, 1.0f + SPACING * y, x0 + SPACING * z));
    }

    void fillBulletIslands(BulletWorld& w, btCollisionShape* ground, btCollisionShape* box)
    {
        w.add(ground, 0.0f, btVector3(0, -0.5f, 0));
        for (int i = 0; i < NUM_ISLANDS_SIDE * NUM_ISLANDS_SIDE; ++i)
            for (int k = 0; k < 16; ++k)
            {
                float x, y, z;
                islandBox(i, k, x, y, z);
                w.add(box, 1.0f, btVector3(x, y, z));
            }
    }

    /// range(0): scene (boxes in the pile, or 0 for the 64 islands); range(1): threads, 0 for the
    /// single-threaded world.
    void BM_Bullet(benchmark::State& state)
    {
        const int threads = int(state.range(1));
        if (threads > 0 && !useBulletThreads(threads))
        {
            state.SkipWithError("the installed Bullet has no task scheduler (not built thread-safe)");
            return;
        }
        btBoxShape ground(btVector3(100.0f, 0.5f, 100.0f));
        btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
        for (auto _ : state)
        {
            BulletWorld w(threads);
            if (state.range(0) == 0)
                fillBulletIslands(w, &ground, &box);
            else
                fillBulletPile(w, int(state.range(0)), &ground, &box);
            w.run(state);
            state.counters["threads"] = threads;
        }
    }
    BENCHMARK(BM_Bullet)
        ->Args({1000, 0})
        ->Args({10000, 0})
        ->Args({0, 0})
        ->Apply([](benchmark::internal::Benchmark* b) { threadArgs(b, {1000}); })
        ->Apply([](benchmark::internal::Benchmark* b) { threadArgs(b, {10000}); })
        ->Apply([](benchmark::internal::Benchmark* b) { threadArgs(b, {0}); })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
