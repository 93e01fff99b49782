// The crowd sample's scene (four 16 m rooms, four 2 m doorways, 200
// characters of radius 0.35 crossing to the diagonally opposite rooms at
// 1.5 m/s, 30 steps a second, at most 3,000 steps) stepped by the kit, and
// the same scene in DetourCrowd over a nav mesh built from the same
// polygons, with the same starts, radius, speed and goals. One iteration is
// a whole run; "stepMs" is the mean time per step, "lastArrival" the step at
// which the last character came within 0.5 m of its goal (-1: not all did),
// "arrived" how many did and "minSeparation" the smallest centre distance
// minus radius sum over all pairs and steps. Both sides are run twice:
// straight to the goals (0) and round the rooms one way, to the goal room's
// doorway first (1).

#include "CrowdScene.h"

#include <Support/AiPathWorlds.h>
#include <Support/BenchSupport.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#if ZV_BENCH_HAVE_DETOUR_CROWD
#include <DetourCrowd.h>
#endif

namespace
{
    const int s_maxSteps = 3000;

    void report(benchmark::State& state, double stepSeconds, int lastArrival, int arrived, float separation)
    {
        state.counters["stepMs"] = stepSeconds * 1e3;
        state.counters["lastArrival"] = lastArrival;
        state.counters["arrived"] = arrived;
        state.counters["minSeparation"] = separation;
    }

    void BM_KitCrowdScene(benchmark::State& state)
    {
        zvBench::init();
        double stepSeconds = 0.0;
        int lastArrival = -1, arrived = 0;
        float separation = 0.0f;
        for (auto _ : state)
        {
            zvCrowd::Settings settings;
            settings.m_roundRoute = state.range(0) != 0;
            zvCrowd::Scene scene(settings);
            separation = scene.getMinSeparation();
            double total = 0.0;
            int steps = 0;
            lastArrival = -1;
            while (steps < s_maxSteps)
            {
                total += scene.step();
                ++steps;
                separation = zvMin2(separation, scene.getMinSeparation());
                if (scene.getNumArrived() == scene.getNumCharacters())
                {
                    lastArrival = steps;
                    break;
                }
            }
            arrived = scene.getNumArrived();
            stepSeconds = total / steps;
        }
        report(state, stepSeconds, lastArrival, arrived, separation);
    }
} // namespace

BENCHMARK(BM_KitCrowdScene)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

#if ZV_BENCH_HAVE_DETOUR_CROWD
namespace
{
    /// The scene's cells as a layout without holes' heights: flat, walls and corners left out.
    zvBenchAi::Layout sceneLayout()
    {
        zvBenchAi::Layout layout(zvCrowd::GRID_SIZE, zvCrowd::GRID_SIZE, 1);
        for (int y = 0; y < zvCrowd::GRID_SIZE; ++y)
            for (int x = 0; x < zvCrowd::GRID_SIZE; ++x)
                layout.m_hole[size_t(y * zvCrowd::GRID_SIZE + x)] = !zvCrowd::Scene::isWalkable(x, y);
        for (float& h : layout.m_heights)
            h = 0.0f;
        return layout;
    }

    void BM_DetourCrowdScene(benchmark::State& state)
    {
        zvBench::init();
        const zvBenchAi::Layout layout = sceneLayout();
        zvCrowd::Settings settings;
        // The starts and goals of the kit's scene.
        std::vector<zvVector4f> starts, goals, waypoints;
        {
            zvCrowd::Scene scene(settings);
            for (int i = 0; i < scene.getNumCharacters(); ++i)
            {
                starts.push_back(scene.getStart(i));
                goals.push_back(scene.getGoal(i));
                waypoints.push_back(scene.getWaypoint(i));
            }
        }
        const bool round = state.range(0) != 0;
        const int n = int(starts.size());
        double stepSeconds = 0.0;
        int lastArrival = -1, arrived = 0;
        float separation = 0.0f;
        for (auto _ : state)
        {
            zvBenchAi::DetourWorld tile(layout);
            dtCrowd* crowd = dtAllocCrowd();
            bool ok = tile.m_ok && crowd->init(n, settings.m_radius, tile.m_mesh);
            dtCrowdAgentParams ap = {};
            ap.radius = settings.m_radius;
            ap.height = 2.0f;
            ap.maxAcceleration = 8.0f;
            ap.maxSpeed = settings.m_desiredSpeed;
            ap.collisionQueryRange = settings.m_radius * 12.0f;
            ap.pathOptimizationRange = settings.m_radius * 30.0f;
            ap.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                             DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
            ap.obstacleAvoidanceType = 3;
            ap.separationWeight = 2.0f;
            const float extents[3] = {2.0f, 2.0f, 2.0f};
            const auto moveTo = [&](int idx, const zvVector4f& target)
            {
                const float g[3] = {target.getComponent<0>(), 0.0f, target.getComponent<1>()};
                dtPolyRef ref = 0;
                float nearest[3];
                tile.m_query->findNearestPoly(g, extents, crowd->getFilter(0), &ref, nearest);
                return ref != 0 && crowd->requestMoveTarget(idx, ref, nearest);
            };
            // Agents still on their way to the goal room's doorway.
            std::vector<bool> onRound(size_t(n), round);
            for (int i = 0; i < n && ok; ++i)
            {
                const float p[3] = {starts[size_t(i)].getComponent<0>(), 0.0f, starts[size_t(i)].getComponent<1>()};
                const int idx = crowd->addAgent(p, &ap);
                ok = idx >= 0 && moveTo(idx, round ? waypoints[size_t(i)] : goals[size_t(i)]);
            }
            if (!ok)
            {
                dtFreeCrowd(crowd);
                state.SkipWithError("Detour crowd set-up failed");
                return;
            }
            auto measure = [&](int& arrivedOut)
            {
                float best = 1e9f;
                arrivedOut = 0;
                for (int i = 0; i < n; ++i)
                {
                    const float* a = crowd->getAgent(i)->npos;
                    const float gx = goals[size_t(i)].getComponent<0>() - a[0];
                    const float gy = goals[size_t(i)].getComponent<1>() - a[2];
                    arrivedOut += std::sqrt(gx * gx + gy * gy) < settings.m_arrivalDistance ? 1 : 0;
                    for (int j = i + 1; j < n; ++j)
                    {
                        const float* b = crowd->getAgent(j)->npos;
                        const float dx = a[0] - b[0], dy = a[2] - b[2];
                        best = zvMin2(best, std::sqrt(dx * dx + dy * dy) - 2.0f * settings.m_radius);
                    }
                }
                return best;
            };
            separation = measure(arrived);
            double total = 0.0;
            int steps = 0;
            lastArrival = -1;
            while (steps < s_maxSteps)
            {
                // The round's second leg is the sample's behaviour, not DetourCrowd's step: untimed.
                for (int i = 0; i < n; ++i)
                {
                    const float* a = crowd->getAgent(i)->npos;
                    if (onRound[size_t(i)] &&
                        zvCrowd::Scene::roomOf(zvVector4f(a[0], a[2], 0)) == zvCrowd::Scene::roomOf(goals[size_t(i)]))
                    {
                        onRound[size_t(i)] = false;
                        moveTo(i, goals[size_t(i)]);
                    }
                }
                const auto begin = std::chrono::steady_clock::now();
                crowd->update(settings.m_timestep, nullptr);
                total += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
                ++steps;
                separation = zvMin2(separation, measure(arrived));
                if (arrived == n)
                {
                    lastArrival = steps;
                    break;
                }
            }
            stepSeconds = total / steps;
            dtFreeCrowd(crowd);
        }
        report(state, stepSeconds, lastArrival, arrived, separation);
    }
} // namespace

BENCHMARK(BM_DetourCrowdScene)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

ZV_BENCHMARK_MAIN();
