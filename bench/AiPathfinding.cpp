// Nav-mesh path finding against Detour: whole queries (straight-line test,
// A*, string pulling) on a grid with holes and on a two-level layout (ground,
// ramp, upper floor), and the string puller alone against Detour's straight
// path on the same corridors. Both sides get the same polygons; path length
// is compared pair by pair.

#include <Support/AiPathWorlds.h>
#include <Support/BenchSupport.h>

#include <Ai/Pathfinding/NavMesh/Smoothing/zvaiNavMeshPathSmoothingUtil.h>

#include <benchmark/benchmark.h>

#if ZV_BENCH_HAVE_DETOUR
#include <DetourNode.h>
#endif

#include <algorithm>
#include <bit>
#include <chrono>
#include <vector>

namespace
{
    using namespace zvBenchAi;

    const Layout& layoutFor(int kind)
    {
        // 20,000 faces each.
        static const Layout grid(200, 100, 0);
        static const Layout levels(100, 200, 1);
        return kind == 0 ? grid : levels;
    }

    /// Folds the points' bits into an FNV-1a hash: a faster search or puller must keep it.
    zvUint32 hashPoints(zvUint32 hash, const zvArray<zvaiPath::PathPoint>& points)
    {
        for (const zvaiPath::PathPoint& point : points)
        {
            for (int c = 0; c < 4; ++c)
            {
                hash = (hash ^ std::bit_cast<zvUint32>(point.m_position.getComponent(c))) * 16777619u;
            }
        }
        return hash;
    }

    void BM_KitFindPath(benchmark::State& state)
    {
        zvBench::init();
        const Layout& layout = layoutFor(int(state.range(0)));
        KitWorld kit(layout);
        const std::vector<Pair> pairs = makePairs(layout);
        // The instance's clearance caches fill as searches touch vertices: one pass over every pair
        // first, timed on its own, so the loop measures searches as a running game sees them and
        // the figure does not depend on how many iterations the library picks.
        const auto coldStart = std::chrono::steady_clock::now();
        zvUint32 hash = 2166136261u;
        // Failures are counted once a pair, and those with no route at all apart.
        int failed = 0;
        int unreachable = 0;
        for (const Pair& p : pairs)
        {
            failed += kit.find(p) < 0.0f ? 1 : 0;
            unreachable +=
                kit.m_output->m_outputParameters.m_status == zvaiAstarOutputParameters::SEARCH_UNREACHABLE ? 1 : 0;
            hash = hashPoints(hash, kit.m_output->m_pathOut);
        }
        const double coldMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - coldStart).count();
        size_t i = 0;
        double expanded = 0.0;
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(kit.find(pairs[i]));
            expanded += kit.m_output->m_outputParameters.m_numIterations;
            i = (i + 1) % pairs.size();
        }
        state.SetItemsProcessed(state.iterations());
        state.counters["failed"] = failed;
        state.counters["failed_unreachable"] = unreachable;
        state.counters["expanded"] = expanded / double(state.iterations());
        state.counters["path_hash"] = double(hash);
        state.counters["cold_ms_per_path"] = coldMs / double(pairs.size());
    }
    BENCHMARK(BM_KitFindPath)->Arg(0)->Arg(1);

    void BM_KitStringPull(benchmark::State& state)
    {
        zvBench::init();
        const Layout& layout = layoutFor(int(state.range(0)));
        KitWorld kit(layout);
        const std::vector<Pair> pairs = makePairs(layout);
        std::vector<zvArray<zvaiPackedKey>> corridors(pairs.size());
        for (size_t k = 0; k < pairs.size(); ++k)
        {
            kit.find(pairs[k]);
            corridors[k] = kit.m_output->m_visitedEdges;
        }
        zvArray<zvaiPath::PathPoint> points;
        points.reserve(MAX_PATH);
        auto pull = [&](size_t k)
        {
            points.clear();
            const Pair& p = pairs[k];
            zvaiNavMeshPathSmoothingUtil::smoothPath(kit.m_collection->m_instances, corridors[k],
                                                     zvaiGetPackedKey(0, p.m_a), kit.centre(p.m_a), kit.centre(p.m_b),
                                                     false, false, kit.m_input->m_searchParameters.m_up, 0.0f, false,
                                                     &points, ZV_NULL, 0);
        };
        zvUint32 hash = 2166136261u;
        for (size_t k = 0; k < pairs.size(); ++k)
        {
            pull(k);
            hash = hashPoints(hash, points);
        }
        size_t i = 0;
        for (auto _ : state)
        {
            pull(i);
            benchmark::DoNotOptimize(points.begin());
            i = (i + 1) % pairs.size();
        }
        state.SetItemsProcessed(state.iterations());
        state.counters["path_hash"] = double(hash);
    }
    BENCHMARK(BM_KitStringPull)->Arg(0)->Arg(1);

#if ZV_BENCH_HAVE_DETOUR
    void BM_DetourFindPath(benchmark::State& state)
    {
        zvBench::init();
        const Layout& layout = layoutFor(int(state.range(0)));
        DetourWorld detour(layout);
        if (!detour.m_ok)
        {
            state.SkipWithError("Detour refused the tile");
            return;
        }
        const std::vector<Pair> pairs = makePairs(layout);
        // The path-length comparison, pair by pair, outside the timing.
        {
            KitWorld kit(layout);
            int longer = 0, compared = 0, disagree = 0;
            double ratioSum = 0.0, worstRatio = 0.0;
            // The work each side does a path: nodes Detour's search touches and closes (its expansions;
            // a polygon is a node there, where an edge is one in the kit), nodes the kit's expands.
            double detourNodes = 0.0, detourClosed = 0.0, kitExpanded = 0.0;
            for (const Pair& p : pairs)
            {
                const float d = detour.find(p);
                const dtNodePool* pool = detour.m_query->getNodePool();
                detourNodes += pool->getNodeCount();
                for (int n = 0; n < pool->getNodeCount(); ++n)
                {
                    detourClosed += (pool->getNodeAtIdx(unsigned(n + 1))->flags & DT_NODE_CLOSED) != 0 ? 1.0 : 0.0;
                }
                const float k = kit.find(p);
                kitExpanded += kit.m_output->m_outputParameters.m_numIterations;
                if ((d < 0.0f) != (k < 0.0f))
                {
                    ++disagree;
                    continue;
                }
                if (d <= 0.0f)
                {
                    continue;
                }
                ++compared;
                ratioSum += double(k) / double(d);
                worstRatio = std::max(worstRatio, double(k) / double(d));
                longer += k > 1.005f * d ? 1 : 0;
            }
            state.counters["pairs"] = compared;
            state.counters["kit_longer"] = longer;
            state.counters["reach_disagree"] = disagree;
            state.counters["length_ratio"] = compared > 0 ? ratioSum / compared : 0.0;
            state.counters["worst_length_ratio"] = worstRatio;
            state.counters["detour_nodes"] = detourNodes / double(pairs.size());
            state.counters["detour_closed"] = detourClosed / double(pairs.size());
            state.counters["kit_expanded"] = kitExpanded / double(pairs.size());
        }
        size_t i = 0;
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(detour.find(pairs[i]));
            i = (i + 1) % pairs.size();
        }
        state.SetItemsProcessed(state.iterations());
    }
    BENCHMARK(BM_DetourFindPath)->Arg(0)->Arg(1);

    void BM_DetourStraightPath(benchmark::State& state)
    {
        zvBench::init();
        const Layout& layout = layoutFor(int(state.range(0)));
        DetourWorld detour(layout);
        if (!detour.m_ok)
        {
            state.SkipWithError("Detour refused the tile");
            return;
        }
        const std::vector<Pair> pairs = makePairs(layout);
        std::vector<std::vector<dtPolyRef>> corridors(pairs.size());
        for (size_t k = 0; k < pairs.size(); ++k)
        {
            int count = 0;
            detour.corridor(pairs[k], count);
            corridors[k].assign(detour.m_path.begin(), detour.m_path.begin() + count);
        }
        size_t i = 0;
        for (auto _ : state)
        {
            std::copy(corridors[i].begin(), corridors[i].end(), detour.m_path.begin());
            benchmark::DoNotOptimize(detour.straight(pairs[i], int(corridors[i].size())));
            i = (i + 1) % pairs.size();
        }
        state.SetItemsProcessed(state.iterations());
    }
    BENCHMARK(BM_DetourStraightPath)->Arg(0)->Arg(1);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
