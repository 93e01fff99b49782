// Face clustering and the searches it guides: clustering grids of 1,000,
// 10,000 and 50,000 faces (a floor rising over a ramp to an upper level; the
// time per face should stay about flat), then on a clustered 32,400-face mesh
// the same pairs through plain and hierarchical findPath against Detour's
// findPath + findStraightPath. The search mesh is the largest one Detour
// takes as a single tile: its polygon links hold indices below 0x8000. The
// kit's searches skip the straight-line shortcut, so every pair runs A* on
// both sides.

#include <Support/AiPathWorlds.h>
#include <Support/BenchSupport.h>

#include <Ai/Pathfinding/Graph/zvaiDirectedGraphInstance.h>
#include <Ai/Pathfinding/Utilities/Hierarchy/zvaiHierarchyUtils.h>

#include <benchmark/benchmark.h>

#include <bit>
#include <vector>

namespace
{
    using namespace zvBenchAi;

    const Layout& clusterLayout(int faces)
    {
        static const Layout small(40, 25, 1);
        static const Layout medium(100, 100, 1);
        static const Layout large(250, 200, 1);
        return faces <= 1000 ? small : faces <= 10000 ? medium : large;
    }

    void BM_KitClusterNavMesh(benchmark::State& state)
    {
        zvBench::init();
        const Layout& layout = clusterLayout(int(state.range(0)));
        KitWorld kit(layout);
        zvaiDirectedGraphExplicitCost* graph = new zvaiDirectedGraphExplicitCost();
        for (auto _ : state)
        {
            if (zvaiHierarchyUtils::clusterNavMesh(*kit.m_mesh, *graph).isFailure())
            {
                state.SkipWithError("clustering refused the mesh");
                break;
            }
        }
        state.SetItemsProcessed(state.iterations() * layout.faces());
        state.counters["clusters"] = graph->getNumNodes();
        state.counters["cluster_edges"] = graph->getNumEdges();
        graph->removeReference();
    }
    BENCHMARK(BM_KitClusterNavMesh)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

    const Layout& searchLayout()
    {
        static const Layout layout(180, 180, 1);
        return layout;
    }

    /// The search layout clustered once, its cluster graph loaded with the section.
    struct ClusteredWorld
    {
        ClusteredWorld() : m_kit(searchLayout()), m_pairs(makePairs(searchLayout()))
        {
            m_graph = new zvaiDirectedGraphExplicitCost();
            m_ok = zvaiHierarchyUtils::clusterNavMesh(*m_kit.m_mesh, *m_graph).isSuccess();
            m_graphInstance = new zvaiDirectedGraphInstance();
            m_graphInstance->init(m_graph, 1);
            m_graphInstance->setRuntimeId(0);
            m_kit.m_collection->m_instances[0].m_clusterGraphInstance = m_graphInstance;
            m_kit.m_input->clearSearchBuffers();
            m_kit.m_input->setupSearchBuffers(m_kit.m_storage, m_hierarchyStorage);
            m_kit.m_input->m_searchParameters.m_lineOfSightFlags =
                zvaiNavMeshPathSearchParameters::NO_LINE_OF_SIGHT_CHECK;
        }
        ~ClusteredWorld()
        {
            m_kit.m_collection->m_instances[0].m_clusterGraphInstance = ZV_NULL;
            m_graphInstance->removeReference();
            m_graph->removeReference();
        }

        KitWorld m_kit;
        std::vector<Pair> m_pairs;
        zvaiDirectedGraphExplicitCost* m_graph;
        zvaiDirectedGraphInstance* m_graphInstance;
        zvaiSearchMemoryStorage m_hierarchyStorage;
        bool m_ok;
    };

    ClusteredWorld& clusteredWorld()
    {
        static ClusteredWorld world;
        return world;
    }

    void runKitFindPath(benchmark::State& state, bool hierarchical)
    {
        zvBench::init();
        ClusteredWorld& world = clusteredWorld();
        if (!world.m_ok)
        {
            state.SkipWithError("clustering refused the mesh");
            return;
        }
        KitWorld& kit = world.m_kit;
        kit.m_input->m_searchParameters.m_useHierarchicalHeuristic = hierarchical;
        // One untimed pass: the clearance caches fill as searches touch vertices, and the iteration
        // counts are taken from it.
        long long iterations = 0;
        int failed = 0;
        double lengthSum = 0.0;
        // FNV-1a over the points' bits: a faster search must keep it.
        zvUint32 hash = 2166136261u;
        for (const Pair& p : world.m_pairs)
        {
            const float length = kit.find(p);
            failed += length < 0.0f ? 1 : 0;
            lengthSum += length > 0.0f ? length : 0.0f;
            iterations += kit.m_output->m_outputParameters.m_numIterations;
            for (const zvaiPath::PathPoint& point : kit.m_output->m_pathOut)
            {
                for (int c = 0; c < 4; ++c)
                {
                    hash = (hash ^ std::bit_cast<zvUint32>(point.m_position.getComponent(c))) * 16777619u;
                }
            }
        }
        size_t i = 0;
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(kit.find(world.m_pairs[i]));
            i = (i + 1) % world.m_pairs.size();
        }
        state.SetItemsProcessed(state.iterations());
        state.counters["failed"] = failed;
        state.counters["mean_iterations"] = double(iterations) / double(world.m_pairs.size());
        state.counters["mean_length"] = lengthSum / double(world.m_pairs.size());
        state.counters["path_hash"] = double(hash);
        kit.m_input->m_searchParameters.m_useHierarchicalHeuristic = false;
    }

    void BM_KitFindPathPlain(benchmark::State& state)
    {
        runKitFindPath(state, false);
    }
    BENCHMARK(BM_KitFindPathPlain);

    void BM_KitFindPathHierarchical(benchmark::State& state)
    {
        runKitFindPath(state, true);
    }
    BENCHMARK(BM_KitFindPathHierarchical);

#if ZV_BENCH_HAVE_DETOUR
    void BM_DetourFindPathStraight(benchmark::State& state)
    {
        zvBench::init();
        const Layout& layout = searchLayout();
        DetourWorld detour(layout);
        if (!detour.m_ok)
        {
            state.SkipWithError("Detour refused the tile");
            return;
        }
        const std::vector<Pair> pairs = makePairs(layout);
        int failed = 0;
        double lengthSum = 0.0;
        for (const Pair& p : pairs)
        {
            const float length = detour.find(p);
            failed += length < 0.0f ? 1 : 0;
            lengthSum += length > 0.0f ? length : 0.0f;
        }
        size_t i = 0;
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(detour.find(pairs[i]));
            i = (i + 1) % pairs.size();
        }
        state.SetItemsProcessed(state.iterations());
        state.counters["failed"] = failed;
        state.counters["mean_length"] = lengthSum / double(pairs.size());
    }
    BENCHMARK(BM_DetourFindPathStraight);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
