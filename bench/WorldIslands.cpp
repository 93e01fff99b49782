// Island bookkeeping of the physics world: splitting one island of 5,000
// bodies that fell apart into 50 chains, merging the 50 chains back one by
// one, and running 10,000 deferred records; against Bullet's btUnionFind over
// the same edges when the build finds Bullet.
//
// How box piles come to rest (BM_KitPileRest): lattices of unit boxes as in
// samples/BoxPile (the sample's 10 x 10 x 10, the big 20 x 25 x 20, and one or
// four of its 25-box columns alone), dropped as the sample drops them or
// stacked layer on layer at rest, stepped 900 times. After 600 and after 900
// steps it reports the bodies awake, the active islands, the restless bodies
// (awake, with both inactive-frame counts at most 5: each of them alone keeps
// its island awake) and the lowest of them, how deep the deepest box corner
// lies in the ground and how deep the deepest two boxes overlap (along their
// axis of least overlap), the lowest box centre and the largest lean of a
// lattice column (its highest box centre against its lowest, horizontally);
// and the step at which every box sleeps and the final state's hash.

#include <Support/BenchStateHash.h>
#include <Support/BenchSupport.h>

#include "BoxPileScene.h"

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/zvBaseSystem.h>

#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Dynamics/Action/zvpBinaryAction.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationQueue.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <BulletCollision/CollisionDispatch/btUnionFind.h>
#endif

namespace
{
    constexpr int NUM_BODIES = 5000;
    constexpr int NUM_GROUPS = 50;
    constexpr int GROUP_SIZE = NUM_BODIES / NUM_GROUPS;
    constexpr int NUM_RECORDS = 10000;

    class Link : public zvpBinaryAction
    {
    public:
        using zvpBinaryAction::zvpBinaryAction;
        void applyAction(const zvStepInfo&) override {}
        zvpAction* clone(const zvArray<zvpEntity*>&, const zvArray<zvpPhantom*>&) const override { return ZV_NULL; }
    };

    /// A world of 50 chains of 100 bodies, each chain joined by actions, each chain its own island.
    struct ChainWorld
    {
        ChainWorld() : m_fixed(&m_world)
        {
            m_fixed.m_storageIndex = ZV_INVALID_OBJECT_INDEX;
            m_fixed.m_isInActiveIslandsArray = 0;
            m_fixed.m_activeMark = 0;
            m_world.m_fixedIsland = &m_fixed;
            m_world.m_wantDeactivation = false;
            zvpBoxShape* shape = new zvpBoxShape(zvVector4f(0.5f, 0.5f, 0.5f), 0.0f);
            zvpRigidBodyCinfo c;
            c.m_shape = shape;
            for (int i = 0; i < NUM_BODIES; i++)
            {
                zvpRigidBody* body = new zvpRigidBody(c);
                m_world.addEntity(body);
                m_bodies.push_back(body);
                if (i % GROUP_SIZE != 0)
                {
                    zvpWorldOperationUtil::mergeIslandsOfEntities(&m_world, m_bodies[i - 1], body);
                    Link* link = new Link(m_bodies[i - 1], body);
                    link->m_world = &m_world;
                    body->getSimulationIsland()->addAction(link);
                    m_links.push_back(link);
                }
            }
            shape->removeReference();
        }
        ~ChainWorld()
        {
            for (Link* link : m_links)
            {
                link->getSimulationIsland()->removeAction(link);
                link->m_world = ZV_NULL;
                link->removeReference();
            }
            for (zvpRigidBody* body : m_bodies)
            {
                m_world.removeEntity(body);
                body->removeReference();
            }
            m_world.m_fixedIsland = ZV_NULL;
        }

        /// The chains into one island, first chain's island surviving.
        void mergeAll()
        {
            for (int g = 1; g < NUM_GROUPS; g++)
                zvpWorldOperationUtil::mergeIslands(&m_world, m_bodies[0]->getSimulationIsland(),
                                                    m_bodies[g * GROUP_SIZE]->getSimulationIsland());
        }
        void splitAll()
        {
            zvpSimulationIsland* island = m_bodies[0]->getSimulationIsland();
            island->m_needsSplitCheck = 1;
            zvpWorldOperationUtil::splitSimulationIslands(&m_world);
        }

        zvpWorld m_world;
        zvpSimulationIsland m_fixed;
        std::vector<zvpRigidBody*> m_bodies;
        std::vector<Link*> m_links;
    };

    void BM_SplitIsland(benchmark::State& state)
    {
        ChainWorld w;
        for (auto _ : state)
        {
            state.PauseTiming();
            w.mergeAll();
            state.ResumeTiming();
            w.splitAll();
        }
        if (w.m_world.m_activeSimulationIslands.getSize() != NUM_GROUPS)
            state.SkipWithError("split gave the wrong number of islands");
    }
    BENCHMARK(BM_SplitIsland)->Unit(benchmark::kMicrosecond);

    void BM_MergeChain(benchmark::State& state)
    {
        ChainWorld w;
        for (auto _ : state)
        {
            w.mergeAll();
            state.PauseTiming();
            w.splitAll();
            state.ResumeTiming();
        }
    }
    BENCHMARK(BM_MergeChain)->Unit(benchmark::kMicrosecond);

    class NoOp : public zvWorldOperation::UserCallback
    {
    public:
        void callback(zvUint32 userData) override { m_sum += userData; }
        zvUint32 m_sum = 0;
    };

    /// Queues 10,000 callback records while locked and runs them at the unlock.
    void BM_ExecuteAllPending(benchmark::State& state)
    {
        zvpWorld world;
        NoOp* callback = new NoOp;
        for (auto _ : state)
        {
            world.lockCriticalOperations();
            for (int i = 0; i < NUM_RECORDS; i++)
                world.queueCallback(callback, zvUint32(i));
            world.unlockAndAttemptToExecutePendingOperations();
        }
        benchmark::DoNotOptimize(callback->m_sum);
        callback->removeReference();
        state.SetItemsProcessed(state.iterations() * NUM_RECORDS);
    }
    BENCHMARK(BM_ExecuteAllPending)->Unit(benchmark::kMicrosecond);

    /// One box of the pile as the overlap test needs it: centre and the three axes scaled to half-extents.
    struct Obb
    {
        zvReal m_c[3];
        zvReal m_axis[3][3];
    };

    Obb boxOf(const zvpRigidBody* body)
    {
        Obb b;
        const zvTransformf& t = body->getTransform();
        for (int i = 0; i < 3; ++i)
        {
            b.m_c[i] = t.getTranslation().getComponent(i);
            for (int j = 0; j < 3; ++j)
                b.m_axis[i][j] = 0.5f * t.getRotation().getColumn(i).getComponent(j);
        }
        return b;
    }

    zvReal dot3(const zvReal* a, const zvReal* b)
    {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    }

    /// Depth of overlap of two boxes along their separating-axis candidates (the smallest overlap over the
    /// 15 axes); 0 or less when they are apart.
    zvReal overlapDepth(const Obb& a, const Obb& b)
    {
        zvReal axes[15][3];
        int n = 0;
        for (int i = 0; i < 3; ++i)
        {
            for (int k = 0; k < 3; ++k)
            {
                axes[n][k] = a.m_axis[i][k];
                axes[n + 1][k] = b.m_axis[i][k];
            }
            n += 2;
        }
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
            {
                const zvReal* u = a.m_axis[i];
                const zvReal* v = b.m_axis[j];
                axes[n][0] = u[1] * v[2] - u[2] * v[1];
                axes[n][1] = u[2] * v[0] - u[0] * v[2];
                axes[n][2] = u[0] * v[1] - u[1] * v[0];
                n++;
            }
        const zvReal d[3] = {b.m_c[0] - a.m_c[0], b.m_c[1] - a.m_c[1], b.m_c[2] - a.m_c[2]};
        zvReal depth = 1e30f;
        for (int i = 0; i < n; ++i)
        {
            const zvReal len = std::sqrt(dot3(axes[i], axes[i]));
            if (len < 1e-4f)
                continue;
            zvReal reach = 0.0f;
            for (int k = 0; k < 3; ++k)
                reach += std::fabs(dot3(a.m_axis[k], axes[i])) + std::fabs(dot3(b.m_axis[k], axes[i]));
            depth = std::fmin(depth, (reach - std::fabs(dot3(d, axes[i]))) / len);
        }
        return depth;
    }

    /// The pile's figures at one moment; the world must be marked for read.
    struct PileRest
    {
        int m_awake = 0;
        int m_islands = 0;
        int m_restless = 0;
        zvReal m_restlessLowest = 1e30f;
        zvReal m_groundDepth = 0.0f;
        zvReal m_boxDepth = 0.0f;
        zvReal m_lowestCentre = 1e30f;
        zvReal m_maxLean = 0.0f;

        explicit PileRest(const zvBoxPile::Scene& scene)
        {
            const std::vector<zvpRigidBody*>& boxes = scene.m_boxes;
            m_islands = scene.m_world->m_activeSimulationIslands.getSize();
            std::vector<Obb> obbs;
            obbs.reserve(boxes.size());
            for (const zvpRigidBody* body : boxes)
            {
                obbs.push_back(boxOf(body));
                const Obb& b = obbs.back();
                const zvReal lowest =
                    b.m_c[1] - (std::fabs(b.m_axis[0][1]) + std::fabs(b.m_axis[1][1]) + std::fabs(b.m_axis[2][1]));
                m_groundDepth = std::fmax(m_groundDepth, -lowest);
                m_lowestCentre = std::fmin(m_lowestCentre, b.m_c[1]);
                if (!body->isActive())
                    continue;
                m_awake++;
                const zvpMotion& m = *body->getMotion();
                if (std::max(m.getNumInactiveFrames(0), m.getNumInactiveFrames(1)) <= 5)
                {
                    m_restless++;
                    m_restlessLowest = std::fmin(m_restlessLowest, b.m_c[1]);
                }
            }
            // Boxes whose centres lie within a box diagonal, found through a grid of diagonal-sized cells.
            const zvReal cell = 1.8f;
            std::unordered_map<long long, std::vector<int>> grid;
            auto key = [&](int x, int y, int z)
            { return (long long)(x + 4096) << 40 | (long long)(y + 4096) << 20 | (z + 4096); };
            auto cellOf = [&](zvReal v) { return int(std::floor(v / cell)); };
            for (size_t i = 0; i < obbs.size(); ++i)
                grid[key(cellOf(obbs[i].m_c[0]), cellOf(obbs[i].m_c[1]), cellOf(obbs[i].m_c[2]))].push_back(int(i));
            for (size_t i = 0; i < obbs.size(); ++i)
            {
                const Obb& a = obbs[i];
                const int cx = cellOf(a.m_c[0]), cy = cellOf(a.m_c[1]), cz = cellOf(a.m_c[2]);
                for (int x = cx - 1; x <= cx + 1; ++x)
                    for (int y = cy - 1; y <= cy + 1; ++y)
                        for (int z = cz - 1; z <= cz + 1; ++z)
                        {
                            auto it = grid.find(key(x, y, z));
                            if (it == grid.end())
                                continue;
                            for (int j : it->second)
                                if (size_t(j) > i)
                                    m_boxDepth = std::fmax(m_boxDepth, overlapDepth(a, obbs[size_t(j)]));
                        }
            }
            const zvBoxPile::Lattice& l = scene.m_lattice;
            const int columns = l.m_x * l.m_z;
            for (int column = 0; column < columns; ++column)
            {
                const Obb* bottom = &obbs[size_t(column)];
                const Obb* top = bottom;
                for (int y = 1; y < l.m_y; ++y)
                {
                    const Obb* c = &obbs[size_t(y * columns + column)];
                    bottom = c->m_c[1] < bottom->m_c[1] ? c : bottom;
                    top = c->m_c[1] > top->m_c[1] ? c : top;
                }
                const zvReal dx = top->m_c[0] - bottom->m_c[0], dz = top->m_c[2] - bottom->m_c[2];
                m_maxLean = std::fmax(m_maxLean, std::sqrt(dx * dx + dz * dz));
            }
        }

        void report(benchmark::State& state, const char* suffix) const
        {
            auto put = [&](const char* name, double value) { state.counters[std::string(name) + suffix] = value; };
            put("awake_", m_awake);
            put("islands_", m_islands);
            put("restless_", m_restless);
            put("restless_lowest_", m_restless > 0 ? m_restlessLowest : 0.0f);
            put("ground_depth_", m_groundDepth);
            put("box_depth_", m_boxDepth);
            put("lowest_centre_", m_lowestCentre);
            put("max_lean_", m_maxLean);
        }
    };

    /// Puts every layer of the lattice on the one below it, so that the boxes start at rest in contact.
    void stack(zvBoxPile::Scene& scene)
    {
        const int perLayer = scene.m_lattice.m_x * scene.m_lattice.m_z;
        scene.m_world->markForWrite();
        for (size_t i = 0; i < scene.m_boxes.size(); ++i)
        {
            zvpRigidBody* box = scene.m_boxes[i];
            zvVector4f p = box->getPosition();
            p.setComponent<1>(0.5f + zvReal(int(i) / perLayer));
            box->setPosition(p);
        }
        scene.m_world->unmarkForWrite();
    }

    /// range(0), range(1), range(2): the lattice (10 x 10 x 10 is the sample's pile, 20 x 25 x 20 the big one,
    /// 1 x 25 x 1 one of its columns alone); range(3): solver iterations, 0 for the default; range(4): 1 drops the
    /// sample's lattice, 0 stacks each layer on the one below; range(5): the boxes' deactivation class, 0 for the
    /// default.
    void BM_KitPileRest(benchmark::State& state)
    {
        zvBench::init();
        static const bool registered =
            (zvModuleRegistration::registerModule(), zvBaseSystem::initProductFeatures(), true);
        (void)registered;
        zvBoxPile::Lattice lattice;
        lattice.m_x = int(state.range(0));
        lattice.m_y = int(state.range(1));
        lattice.m_z = int(state.range(2));
        for (auto _ : state)
        {
            zvBoxPile::Scene scene(lattice, zvpWorldCinfo::SIMULATION_TYPE_DISCRETE, int(state.range(3)));
            if (state.range(4) == 0)
                stack(scene);
            if (state.range(5) != 0)
            {
                scene.m_world->markForWrite();
                for (zvpRigidBody* box : scene.m_boxes)
                    box->getMotion()->setDeactivationClass(int(state.range(5)));
                scene.m_world->unmarkForWrite();
            }
            int sleepStep = -1;
            for (int step = 1; step <= 900; ++step)
            {
                scene.step();
                scene.m_world->markForRead();
                if (sleepStep < 0 && scene.numActive() == 0)
                    sleepStep = step;
                if (step == 600 || step == 900)
                    PileRest(scene).report(state, step == 600 ? "600" : "900");
                if (step == 900)
                    state.counters["state_hash"] = double(zvBench::stateHash(scene.m_boxes));
                scene.m_world->unmarkForRead();
            }
            state.counters["sleep_step"] = sleepStep;
        }
    }
    BENCHMARK(BM_KitPileRest)
        ->ArgNames({"x", "y", "z", "iterations", "dropped", "class"})
        ->Args({10, 10, 10, 0, 1, 0})
        ->Args({20, 25, 20, 0, 1, 0})
        ->Args({1, 25, 1, 0, 1, 0})
        ->Args({20, 25, 20, 0, 0, 0})
        ->Args({1, 25, 1, 0, 0, 0})
        ->Args({20, 25, 20, 0, 1, 5})
        ->Args({20, 25, 20, 10, 1, 0})
        ->Args({2, 25, 2, 0, 1, 0})
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);

#if defined(ZV_BENCH_HAVE_BULLET)
    /// Bullet's island grouping over the same chain edges: reset, unite, sort into islands.
    void BM_BulletUnionFind(benchmark::State& state)
    {
        btUnionFind unionFind;
        for (auto _ : state)
        {
            unionFind.reset(NUM_BODIES);
            for (int i = 0; i < NUM_BODIES; i++)
                if (i % GROUP_SIZE != 0)
                    unionFind.unite(i - 1, i);
            unionFind.sortIslands();
            benchmark::DoNotOptimize(unionFind.getElement(0).m_id);
        }
    }
    BENCHMARK(BM_BulletUnionFind)->Unit(benchmark::kMicrosecond);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
