// Local avoidance of one agent against its neighbours and 32 boundary
// segments: the kit's sampling solver (128 candidates) against Detour's
// adaptive velocity sampling with the crowd's default parameters (75
// samples), over the same circles and segments (z up here, y up there).
// Time per agent includes handing the obstacles over. "velocity_hash" folds
// the bits of every scene's chosen velocity change: a faster solver must keep it.

#include <Support/BenchSupport.h>

#include <Ai/Pathfinding/Character/LocalSteering/zvaiAvoidanceSolver.h>
#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>

#include <benchmark/benchmark.h>

#include <bit>
#include <vector>

#if ZV_BENCH_HAVE_DETOUR_CROWD
#include <DetourObstacleAvoidance.h>
#endif

namespace
{
    // Builds repeatable random scenes and times two solvers on them, one benchmark each.
    // makeScenes draws from a fixed seed, so both get identical scenes for the same neighbour
    // count. The kit's benchmark converts them into its own structures once, makes an untimed pass
    // for the hash, then solves every scene in each timed iteration. Detour's refills a single
    // query object inside the timed loop, scene by scene. The agent sits at the origin, so circle
    // and segment coordinates are also offsets from it.
    const int s_numScenes = 64;
    const int s_numBoundaries = 32;

    struct Circle
    {
        float x, y, vx, vy, r;
    };
    struct Segment
    {
        float ax, ay, bx, by;
    };
    struct Scene
    {
        float vx, vy, dx, dy;
        std::vector<Circle> circles;
        std::vector<Segment> segments;
    };

    std::vector<Scene> makeScenes(int numNeighbors)
    {
        // One stream feeds all scenes, so another neighbour count or one extra draw shifts
        // everything after it. Runs with 8 and 16 neighbours share the first scene's velocities
        // and first 8 circles, but not the rest.
        zvPseudoRandomGenerator rng(0xA701D113u);
        std::vector<Scene> scenes(s_numScenes);
        for (Scene& s : scenes)
        {
            s.vx = rng.getRandRange(-2, 2);
            s.vy = rng.getRandRange(-2, 2);
            s.dx = rng.getRandRange(-4, 4);
            s.dy = rng.getRandRange(-4, 4);
            for (int i = 0; i < numNeighbors; ++i)
            {
                float x = 0, y = 0;
                // Starting at 0, 0 forces at least one draw. The limit is on the squared distance:
                // a kept centre is at least about 1.095 away, more than the two 0.5 radii
                // together, so no neighbour starts out overlapping the agent.
                while (x * x + y * y < 1.2f)
                {
                    x = rng.getRandRange(-4, 4);
                    y = rng.getRandRange(-4, 4);
                }
                // Elements of a braced list are evaluated left to right, which fixes the order of
                // the draws. As plain function arguments they could be drawn in another order by
                // another compiler, changing the scenes and the hash.
                s.circles.push_back({x, y, rng.getRandRange(-2, 2), rng.getRandRange(-2, 2), 0.5f});
            }
            for (int i = 0; i < s_numBoundaries; ++i)
            {
                const float x = rng.getRandRange(-4, 4), y = rng.getRandRange(-4, 4);
                s.segments.push_back({x, y, x + rng.getRandRange(-1, 1), y + rng.getRandRange(-1, 1)});
            }
        }
        return scenes;
    }

    void BM_KitSolveSingleAgent(benchmark::State& state)
    {
        zvBench::init();
        const std::vector<Scene> scenes = makeScenes(int(state.range(0)));
        zvaiAvoidanceProperties* properties = new zvaiAvoidanceProperties();
        struct Lists
        {
            std::vector<zvaiAvoidanceSolver::ObstacleAgent> agents;
            std::vector<zvaiAvoidanceSolver::BoundaryObstacle> boundaries;
        };
        std::vector<Lists> lists(scenes.size());
        std::vector<zvaiAvoidanceSolver::SteeringAgent> agents(scenes.size());
        for (size_t i = 0; i < scenes.size(); ++i)
        {
            const Scene& s = scenes[i];
            for (const Circle& c : s.circles)
            {
                zvaiAvoidanceSolver::ObstacleAgent o;
                o.m_position = zvVector4f(c.x, c.y, 0);
                o.m_velocity = zvVector4f(c.vx, c.vy, 0);
                o.m_forward.setZero();
                o.m_avoidanceProperties = properties;
                o.m_priority = 1;
                o.m_radius = c.r;
                o.m_boundaryRadius = c.r;
                o.m_weight = 0.5f;
                lists[i].agents.push_back(o);
            }
            for (const Segment& g : s.segments)
                lists[i].boundaries.push_back({zvVector4f(g.ax, g.ay, 0), zvVector4f(g.bx, g.by, 0)});
            zvaiAvoidanceSolver::SteeringAgent& a = agents[i];
            a.m_position.setZero();
            a.m_velocity = zvVector4f(s.vx, s.vy, 0);
            a.m_forward.setZero();
            a.m_avoidanceProperties = properties;
            a.m_priority = 1;
            a.m_radius = 0.5f;
            a.m_boundaryRadius = 0.5f;
            a.m_weight = 0.5f;
            a.m_localSteeringInput.m_distToLocalGoal = 5.0f;
            // The pointers are taken after both arrays are filled, as a later push_back could move
            // their storage. lists has to outlive the last solve.
            a.m_nearbyAgents = lists[i].agents.data();
            a.m_numNearbyAgents = int(lists[i].agents.size());
            a.m_boundaryObstacles = lists[i].boundaries.data();
            a.m_numBoundaryObstacles = int(lists[i].boundaries.size());
            a.m_sphereObstacles = nullptr;
            a.m_numSphereObstacles = 0;
            a.m_reserved = 0;
        }
        zvaiAvoidanceSolver::WorldInfo world;
        world.m_up = zvVector4f(0, 0, 1);
        world.m_timestep.setAll(1.0f / 30.0f);
        zvUint32 hash = 2166136261u;
        for (size_t i = 0; i < scenes.size(); ++i)
        {
            // delta goes in as desired minus current velocity and is read back after the call:
            // wanting 3 at a current 1 passes 2. The failure bit is folded in as well, ahead of
            // the three components.
            zvVector4f delta(scenes[i].dx - scenes[i].vx, scenes[i].dy - scenes[i].vy, 0);
            const zvUint32 failed = zvaiAvoidanceSolver::solveSingleAgent(world, agents[i], delta).isFailure() ? 1 : 0;
            hash = (hash ^ failed) * 16777619u;
            for (int c = 0; c < 3; ++c)
                hash = (hash ^ std::bit_cast<zvUint32>(delta.getComponent(c))) * 16777619u;
        }
        for (auto _ : state)
        {
            for (size_t i = 0; i < scenes.size(); ++i)
            {
                // Built afresh for each solve, since the previous call may have overwritten it and
                // the input has to match the hashed pass.
                zvVector4f delta(scenes[i].dx - scenes[i].vx, scenes[i].dy - scenes[i].vy, 0);
                benchmark::DoNotOptimize(zvaiAvoidanceSolver::solveSingleAgent(world, agents[i], delta));
                benchmark::DoNotOptimize(delta);
            }
        }
        state.SetItemsProcessed(state.iterations() * int64_t(scenes.size()));
        state.counters["velocity_hash"] = double(hash);
        properties->removeReference();
    }
    BENCHMARK(BM_KitSolveSingleAgent)->Arg(0)->Arg(8)->Arg(16);

#if ZV_BENCH_HAVE_DETOUR_CROWD
    void BM_DetourSampleVelocityAdaptive(benchmark::State& state)
    {
        const std::vector<Scene> scenes = makeScenes(int(state.range(0)));
        dtObstacleAvoidanceQuery* query = dtAllocObstacleAvoidanceQuery();
        // Capacities for circles and segments. addCircle ignores what exceeds them, so 16 has to
        // grow along with the largest Arg below.
        query->init(16, s_numBoundaries);
        // The crowd's defaults for every quality level it sets up.
        dtObstacleAvoidanceParams params;
        params.velBias = 0.4f;
        params.weightDesVel = 2.0f;
        params.weightCurVel = 0.75f;
        params.weightSide = 0.75f;
        params.weightToi = 2.5f;
        params.horizTime = 2.5f;
        params.gridSize = 33;
        // Each of the 5 passes tries a centre point and 7 directions on 2 rings: (1 + 7 * 2) * 5 =
        // 75 samples at most.
        params.adaptiveDivs = 7;
        params.adaptiveRings = 2;
        params.adaptiveDepth = 5;
        const float pos[3] = {0, 0, 0};
        for (auto _ : state)
        {
            for (const Scene& s : scenes)
            {
                // Empties the query of the previous scene's obstacles; without it they would pile
                // up until the capacities are reached.
                query->reset();
                for (const Circle& c : s.circles)
                {
                    // The scene's y becomes z. The neighbour's velocity is also passed as its
                    // desired velocity.
                    const float p[3] = {c.x, 0, c.y}, v[3] = {c.vx, 0, c.vy};
                    query->addCircle(p, c.r, v, v);
                }
                for (const Segment& g : s.segments)
                {
                    const float a[3] = {g.ax, 0, g.ay}, b[3] = {g.bx, 0, g.by};
                    query->addSegment(a, b);
                }
                const float vel[3] = {s.vx, 0, s.vy}, dvel[3] = {s.dx, 0, s.dy};
                float nvel[3];
                benchmark::DoNotOptimize(query->sampleVelocityAdaptive(pos, 0.5f, 5.64f, vel, dvel, nvel, &params));
                benchmark::DoNotOptimize(nvel);
            }
        }
        state.SetItemsProcessed(state.iterations() * int64_t(scenes.size()));
        dtFreeObstacleAvoidanceQuery(query);
    }
    BENCHMARK(BM_DetourSampleVelocityAdaptive)->Arg(0)->Arg(8)->Arg(16);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
