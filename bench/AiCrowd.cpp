// Seeded crowds on a 60 m grid with holes: the AI world's character step
// (neighbour sweep, avoidance, write-back) plus integration onto the mesh on the same workers,
// on the calling thread and on 1, 4 and 8 workers, against DetourCrowd's
// update over a nav mesh built from the same polygons. Characters of radius
// 0.4 head for seeded goals at 2 m/s, 30 steps a second. Time is per step;
// the items are character-steps, and "minSeparation" is the smallest centre
// distance minus radius sum seen over the run. The kit's characters head
// straight for their goals; Detour's agents follow their path corridors.
// Both crowds start again every 90 steps (untimed): characters that arrive
// stop costing, so without the restart a run's mean would depend on how
// many steps it took. "state_hash" folds every character's position and
// velocity after one untimed episode: a faster step must keep it at every
// worker count.

#include <Support/AiPathWorlds.h>
#include <Support/BenchSupport.h>

#include <Ai/Pathfinding/World/zvaiWorldCharacterStep.h>
#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Common/Base/Thread/Pool/zvCpuThreadPool.h>
#include <Common/Base/Thread/Task/zvTaskQueue.h>
#include <Support/Ai/zvaiTestBehaviors.h>
#include <Support/Ai/zvaiTestMeshes.h>

#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#if ZV_BENCH_HAVE_DETOUR_CROWD
#include <DetourCrowd.h>
#endif

namespace
{
    // Times one simulation step of a crowd, for the kit and for Detour. Both crowds draw starts,
    // then goals, from a generator with the same seed and over the same layout, so they set out
    // from matching positions. A run steps the crowd with the clock on, then stops the clock to
    // update the smallest separation and, at the end of an episode, to destroy and rebuild the
    // crowd. The kit's run first takes a separate crowd through one episode to get the state hash.
    const int s_side = 60;
    const float s_radius = 0.4f;
    const float s_speed = 2.0f;
    const float s_dt = 1.0f / 30.0f;
    // 90 steps of 1/30 s are 3 s, about 6 m of travel at 2 m/s.
    const int s_episodeSteps = 90;

    /// The grid of the path-finding benchmarks: about one cell in eight is a hole.
    const zvBenchAi::Layout& layout()
    {
        static const zvBenchAi::Layout s_layout(s_side, s_side, 0);
        return s_layout;
    }

    /// Seeded points inside cells that are not holes, at least 1 m apart.
    std::vector<zvVector4f> seededPoints(zvPseudoRandomGenerator& random, int n)
    {
        // Tries random points until n are accepted, so n must leave room for the 1 m spacing or
        // the loop never ends. The spacing exceeds two radii, 0.8, so a crowd is placed with gaps
        // of at least 0.2.
        std::vector<zvVector4f> out;
        while (int(out.size()) < n)
        {
            const float x = random.getRandRange(1.0f, float(s_side) - 1.0f);
            const float y = random.getRandRange(1.0f, float(s_side) - 1.0f);
            // Cells are 1 m and stored row by row: x 12.7, y 3.2 looks up 3 * 60 + 12 = 192.
            bool clear = !layout().m_hole[size_t(int(y) * s_side + int(x))];
            for (size_t i = 0; i < out.size() && clear; ++i)
            {
                const float dx = out[i].getComponent<0>() - x, dy = out[i].getComponent<1>() - y;
                clear = dx * dx + dy * dy >= 1.0f;
            }
            if (clear)
                out.push_back(zvVector4f(x, y, 0));
        }
        return out;
    }

    /// Smallest centre distance minus radius sum among the points (cell buckets of 2 m).
    float minSeparation(const std::vector<zvVector4f>& points)
    {
        const int cells = s_side / 2 + 1;
        std::vector<std::vector<int>> buckets(size_t(cells * cells));
        auto cell = [&](float v) { return zvMin2(cells - 1, zvMax2(0, int(v / 2.0f))); };
        for (size_t i = 0; i < points.size(); ++i)
            buckets[size_t(cell(points[i].getComponent<1>()) * cells + cell(points[i].getComponent<0>()))].push_back(
                int(i));
        // Pairs within 2 m land in the same or adjoining buckets, so results below 2 - 0.8 = 1.2
        // are exact. Wider gaps may be overestimated, and 1e9 comes back if no two points were
        // near enough to be compared.
        float best = 1e9f;
        for (size_t i = 0; i < points.size(); ++i)
        {
            const int cx = cell(points[i].getComponent<0>()), cy = cell(points[i].getComponent<1>());
            for (int y = zvMax2(0, cy - 1); y <= zvMin2(cells - 1, cy + 1); ++y)
                for (int x = zvMax2(0, cx - 1); x <= zvMin2(cells - 1, cx + 1); ++x)
                    for (int j : buckets[size_t(y * cells + x)])
                    {
                        if (j <= int(i))
                            continue;
                        const float dx = points[i].getComponent<0>() - points[size_t(j)].getComponent<0>();
                        const float dy = points[i].getComponent<1>() - points[size_t(j)].getComponent<1>();
                        // Negative means overlap: centres 0.5 apart give 0.5 - 0.8 = -0.3.
                        best = zvMin2(best, std::sqrt(dx * dx + dy * dy) - 2.0f * s_radius);
                    }
        }
        return best;
    }

    // The kit's side: characters, the behaviours that steer them and the world they walk in. An
    // episode ends by replacing the whole object, not by rewinding it.
    struct KitCrowd
    {
        explicit KitCrowd(int n) : m_world(buildMesh())
        {
            m_properties = new zvaiAvoidanceProperties();
            m_properties->m_localSensorAabb = zvAabb(zvVector4f(-3, -3, -1), zvVector4f(3, 3, 1));
            m_properties->m_movementProperties.m_maxVelocity = s_speed;
            m_properties->m_movementProperties.m_maxTurnVelocity = 0.7f * s_speed;
            // Seed and order of the two calls match DetourCrowdWorld; a draw added on one side
            // would give the crowds different starts or goals.
            zvPseudoRandomGenerator random(2024);
            const std::vector<zvVector4f> starts = seededPoints(random, n);
            const std::vector<zvVector4f> goals = seededPoints(random, n);
            // One behaviour per 16 characters, so that the behaviour stage has work to cut too.
            for (int i = 0; i < n; ++i)
            {
                // i = 0 creates the first behaviour, so back() is valid for every character. 100
                // characters give 7 behaviours, the last with 4.
                if (i % 16 == 0)
                    m_behaviors.push_back(new zvaiTest::StraightToGoalBehavior(m_world.m_world));
                zvaiCharacter* c = zvaiTest::makeCharacter(starts[size_t(i)], m_properties, s_radius, s_speed);
                m_behaviors.back()->add(c, goals[size_t(i)]);
                m_characters.pushBack(c);
            }
            for (zvaiTest::StraightToGoalBehavior* b : m_behaviors)
                m_behaviorArray.pushBack(b);
        }
        // Behaviours go before the characters they were given, and the shared properties last.
        // m_world is destroyed after this body, so the world is still there during the releases.
        ~KitCrowd()
        {
            for (zvaiTest::StraightToGoalBehavior* b : m_behaviors)
                b->removeReference();
            for (zvaiCharacter* c : m_characters)
                c->removeReference();
            m_characters.clearAndDeallocate();
            m_behaviorArray.clearAndDeallocate();
            m_properties->removeReference();
        }
        KitCrowd(const KitCrowd&) = delete;
        KitCrowd& operator=(const KitCrowd&) = delete;

        static zvaiNavMesh* buildMesh()
        {
            zvaiTest::GridOptions options;
            options.m_nx = s_side;
            options.m_ny = s_side;
            for (int c = 0; c < s_side * s_side; ++c)
                if (layout().m_hole[size_t(c)])
                    options.m_holes.push_back(c);
            zvaiNavMesh* mesh = new zvaiNavMesh();
            zvaiTest::buildGrid(*mesh, options);
            return mesh;
        }

        // The first call works out new velocities, the second moves the characters by them and
        // puts them back on the mesh. Swapped, each step would move by the previous step's
        // velocities.
        void step(zvTaskQueue* queue, zvThreadPool* pool)
        {
            m_world.m_world->stepCharacters(s_dt, m_characters, m_behaviorArray, queue, pool);
            zvaiCharacterUtil::integrateMotionAndProjectToMesh(zvSimdReal(s_dt), *m_world.m_world, m_characters.begin(),
                                                               m_characters.getSize(), queue, pool);
        }
        std::vector<zvVector4f> positions() const
        {
            std::vector<zvVector4f> out;
            for (const zvaiCharacter* c : m_characters)
                out.push_back(c->getPosition());
            return out;
        }
        /// FNV-1a over the x, y, z bits of every position and velocity.
        zvUint32 stateHash() const
        {
            zvUint32 h = 2166136261u;
            // Xor and multiplication by an odd number are both reversible, so a change in a single
            // component is certain to change the hash.
            for (const zvaiCharacter* c : m_characters)
                for (const zvVector4f* v : {&c->getPosition(), &c->getLinearVelocity()})
                    for (int k = 0; k < 3; ++k)
                        h = (h ^ std::bit_cast<zvUint32>(v->getComponent(k))) * 16777619u;
            return h;
        }

        zvaiTest::MeshWorld m_world;
        zvaiAvoidanceProperties* m_properties;
        std::vector<zvaiTest::StraightToGoalBehavior*> m_behaviors;
        zvArray<zvaiCharacter*> m_characters;
        // The same objects as in m_behaviors, in the form stepCharacters takes; the destructor
        // releases them through m_behaviors alone.
        zvArray<zvaiBehavior*> m_behaviorArray;
    };

    void report(benchmark::State& state, int n, float separation)
    {
        state.SetItemsProcessed(state.iterations() * n);
        state.counters["minSeparation"] = separation;
    }

    void runKit(benchmark::State& state, int workers)
    {
        zvBench::init();
        const int n = int(state.range(0));
        std::unique_ptr<KitCrowd> crowd(new KitCrowd(n));
        zvTaskQueue* queue = ZV_NULL;
        zvCpuThreadPool* pool = ZV_NULL;
        // With 0 workers both pointers stay null and the step runs on the calling thread.
        if (workers > 0)
        {
            queue = new zvTaskQueue();
            zvCpuThreadPoolCinfo info;
            info.m_numThreads = workers;
            pool = new zvCpuThreadPool(info);
        }
        zvUint32 hash = 0;
        {
            // A crowd of its own, so the timed one starts at step 0 and the hash doesn't depend on
            // how many iterations run. It uses the same queue and pool, so the hash reflects this
            // worker count.
            KitCrowd probe(n);
            for (int s = 0; s < s_episodeSteps; ++s)
                probe.step(queue, pool);
            hash = probe.stateHash();
        }
        float separation = minSeparation(crowd->positions());
        int steps = 0;
        for (auto _ : state)
        {
            crowd->step(queue, pool);
            state.PauseTiming();
            separation = zvMin2(separation, minSeparation(crowd->positions()));
            if (++steps == s_episodeSteps)
            {
                // Emptied first, so the old crowd is gone before the new one is built; a single
                // reset with the new crowd would have both alive for a while.
                crowd.reset();
                crowd.reset(new KitCrowd(n));
                steps = 0;
            }
            state.ResumeTiming();
        }
        report(state, n, separation);
        state.counters["state_hash"] = double(hash);
        if (pool)
        {
            pool->removeReference();
            queue->removeReference();
        }
    }

    void BM_KitCrowd(benchmark::State& state)
    {
        runKit(state, 0);
    }
    void BM_KitCrowdTasks(benchmark::State& state)
    {
        runKit(state, int(state.range(1)));
    }
} // namespace

BENCHMARK(BM_KitCrowd)->Arg(100)->Arg(1000)->UseRealTime()->Unit(benchmark::kMicrosecond);
// Wall-clock time is used because the main thread's CPU time leaves out work done on the pool's
// threads. The first list is read as range(0), the second as range(1): 2 * 3 = 6 runs.
BENCHMARK(BM_KitCrowdTasks)
    ->ArgNames({"agents", "workers"})
    ->ArgsProduct({{100, 1000}, {1, 4, 8}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

#if ZV_BENCH_HAVE_DETOUR_CROWD
namespace
{
    // Detour's side, set up from the same points. m_ok turns false at the first set-up step that
    // fails.
    struct DetourCrowdWorld
    {
        explicit DetourCrowdWorld(int n) : m_tile(layout())
        {
            m_crowd = dtAllocCrowd();
            // The crowd is initialised only if the tile was built. n is its capacity, so every
            // slot is taken once set-up succeeds.
            m_ok = m_tile.m_ok && m_crowd->init(n, s_radius, m_tile.m_mesh);
            zvPseudoRandomGenerator random(2024);
            const std::vector<zvVector4f> starts = seededPoints(random, n);
            const std::vector<zvVector4f> goals = seededPoints(random, n);
            // Zeroes the fields not set below, among them the query filter index, which matches
            // getFilter(0) used for the goals.
            dtCrowdAgentParams ap = {};
            ap.radius = s_radius;
            ap.height = 2.0f;
            ap.maxAcceleration = 8.0f;
            ap.maxSpeed = s_speed;
            ap.collisionQueryRange = s_radius * 12.0f;
            ap.pathOptimizationRange = s_radius * 30.0f;
            ap.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                             DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
            // Index into the crowd's table of avoidance settings, whose entries are equal after
            // init.
            ap.obstacleAvoidanceType = 3;
            ap.separationWeight = 2.0f;
            const float extents[3] = {2.0f, 2.0f, 2.0f};
            for (int i = 0; i < n && m_ok; ++i)
            {
                // The ground plane's y is Detour's z; Detour's y is the height.
                const float p[3] = {starts[size_t(i)].getComponent<0>(), 0.0f, starts[size_t(i)].getComponent<1>()};
                const int idx = m_crowd->addAgent(p, &ap);
                const float g[3] = {goals[size_t(i)].getComponent<0>(), 0.0f, goals[size_t(i)].getComponent<1>()};
                dtPolyRef ref = 0;
                float nearest[3];
                m_tile.m_query->findNearestPoly(g, extents, m_crowd->getFilter(0), &ref, nearest);
                // Checks run left to right, so a move is requested only for a valid agent and a
                // polygon found near the goal; the first failure ends the loop.
                m_ok = idx >= 0 && ref != 0 && m_crowd->requestMoveTarget(idx, ref, nearest);
            }
        }
        // The crowd works on m_tile's mesh and is freed here first, as members are destroyed after
        // this body.
        ~DetourCrowdWorld() { dtFreeCrowd(m_crowd); }
        std::vector<zvVector4f> positions() const
        {
            std::vector<zvVector4f> out;
            // getAgentCount gives the crowd's capacity, not the number of active agents; the two
            // agree once all n were added.
            for (int i = 0; i < m_crowd->getAgentCount(); ++i)
            {
                const dtCrowdAgent* a = m_crowd->getAgent(i);
                // Back to z up, so minSeparation reads the ground plane from x and y.
                out.push_back(zvVector4f(a->npos[0], a->npos[2], a->npos[1]));
            }
            return out;
        }

        zvBenchAi::DetourWorld m_tile;
        dtCrowd* m_crowd;
        bool m_ok;
    };

    void BM_DetourCrowd(benchmark::State& state)
    {
        zvBench::init();
        const int n = int(state.range(0));
        std::unique_ptr<DetourCrowdWorld> world(new DetourCrowdWorld(n));
        if (!world->m_ok)
        {
            state.SkipWithError("Detour crowd set-up failed");
            return;
        }
        float separation = minSeparation(world->positions());
        int steps = 0;
        for (auto _ : state)
        {
            world->m_crowd->update(s_dt, nullptr);
            state.PauseTiming();
            separation = zvMin2(separation, minSeparation(world->positions()));
            if (++steps == s_episodeSteps)
            {
                world.reset();
                world.reset(new DetourCrowdWorld(n));
                steps = 0;
            }
            state.ResumeTiming();
        }
        report(state, n, separation);
    }
} // namespace

BENCHMARK(BM_DetourCrowd)->Arg(100)->Arg(1000)->UseRealTime()->Unit(benchmark::kMicrosecond);
#endif

ZV_BENCHMARK_MAIN();
