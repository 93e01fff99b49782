// Graph search on 8-connected grid graphs between 1,000 seeded node pairs
// (queries per second; no peer), and the task-graph runner with 10^4 empty or
// 10 us tasks on 1, 4 and 8 threads against TBB's task_group.

#include <Support/BenchSupport.h>

#include <Ai/Pathfinding/Astar/Search/DirectedGraphSearch/zvaiDirectedGraphSearch.h>
#include <Ai/Pathfinding/Graph/zvaiGraphUtils.h>
#include <Common/Base/Thread/Pool/zvCpuThreadPool.h>
#include <Common/Base/Thread/Task/zvTaskQueue.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#if defined(ZV_BENCH_HAVE_TBB)
#include <tbb/task_arena.h>
#include <tbb/task_group.h>
#endif

namespace
{
    constexpr int NUM_QUERIES = 1000;
    constexpr int NUM_TASKS = 10000;

    struct GridGraph
    {
        // The side is rounded down, so the graph can have fewer nodes than asked for: 10,000 gives
        // 100 x 100, but 100,000 gives 316 x 316 = 99,856. Code that picks nodes must use m_side *
        // m_side as the limit, as BM_GraphSearch does.
        explicit GridGraph(int nodes) : m_side(int(std::sqrt(double(nodes))))
        {
            m_graph = new zvaiDirectedGraphExplicitCost();
            for (int y = 0; y < m_side; ++y)
            {
                for (int x = 0; x < m_side; ++x)
                {
                    m_graph->m_positions.pushBack(zvVector4f(zvReal(x), zvReal(y), 0));
                    // The node records where its edges begin before they are added, and the count
                    // grows with each one. This works because all edges of a node are appended in
                    // one run before the next node starts. An inner cell gets 8 edges, a corner
                    // cell 3.
                    zvaiDirectedGraphExplicitCost::Node node = {m_graph->m_edges.getSize(), 0};
                    for (int dy = -1; dy <= 1; ++dy)
                    {
                        for (int dx = -1; dx <= 1; ++dx)
                        {
                            const int nx = x + dx, ny = y + dy;
                            if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= m_side || ny >= m_side)
                                continue;
                            zvaiDirectedGraphExplicitCost::Edge e;
                            // Some cells cost more to leave, so routes bend around them.
                            const zvReal weight = ((x * 7 + y * 13) % 5 == 0) ? 3.0f : 1.0f;
                            // The weight is that of the cell being left, so the two directions of
                            // a link can differ. Cell (1, 1) gives 7 + 13 = 20, divisible by 5, so
                            // its step to (2, 1) costs about 3.03. Cell (2, 1) gives 27, so the
                            // step back costs about 1.01. A diagonal is longer by the square root
                            // of 2.
                            e.m_cost.setRealRounded(weight * std::sqrt(zvReal(dx * dx + dy * dy)) * 1.01f);
                            e.m_flags = 0;
                            // Row-major index, the same order in which nodes and positions are
                            // appended; the three must stay in step. It may name a node that is
                            // not added yet: on a side of 100, cell (1, 0) already links to node
                            // 100, cell (0, 1).
                            e.m_target = zvUint32(ny * m_side + nx);
                            m_graph->m_edges.pushBack(e);
                            ++node.m_numEdges;
                        }
                    }
                    m_graph->m_nodes.pushBack(node);
                }
            }
            m_instance = new zvaiDirectedGraphInstance();
            m_instance->init(m_graph, 0);
            m_instance->setRuntimeId(0);
        }
        ~GridGraph()
        {
            m_instance->removeReference();
            m_graph->removeReference();
        }
        int m_side;
        zvaiDirectedGraphExplicitCost* m_graph;
        zvaiDirectedGraphInstance* m_instance;
    };

    // Gives the vectors below storage aligned to 16 bytes, which a vector of plain char would not
    // promise. Buffer sizes in bytes are therefore divided by 16.
    struct alignas(16) Block
    {
        char b[16];
    };

    void BM_GraphSearch(benchmark::State& state)
    {
        zvBench::init();
        const GridGraph grid(int(state.range(0)));
        const int n = grid.m_side * grid.m_side;
        // The fixed seed gives the same pairs in every run. Start and goal are drawn
        // independently, so a pair may name the same node twice.
        std::mt19937 rng(42);
        std::vector<std::pair<zvUint32, zvUint32>> pairs;
        for (int i = 0; i < NUM_QUERIES; ++i)
            pairs.push_back({zvUint32(rng() % zvUint32(n)), zvUint32(rng() % zvUint32(n))});
        std::vector<Block> openSet(zvaiSearchParameters::OPEN_SET_SIZE_SINGLE_THREADED / 16);
        std::vector<Block> nodes(zvaiSearchParameters::SEARCH_STATE_SIZE_SINGLE_THREADED / 16 + 1);
        zvaiSearchMemoryInfo memory;
        memory.m_openSetBuffer = openSet.data();
        memory.m_openSetSize = zvaiSearchParameters::OPEN_SET_SIZE_SINGLE_THREADED;
        memory.m_searchStateBuffer = nodes.data();
        memory.m_searchStateSize = zvaiSearchParameters::SEARCH_STATE_SIZE_SINGLE_THREADED;
        zvaiSearchMemoryInfo none;
        zvaiDirectedGraphSearch search(memory, none);
        zvaiDirectedGraphVisitor visitor;
        visitor.setSingleGraph(grid.m_instance);
        int found = 0;
        for (auto _ : state)
        {
            // Reset in each pass, so the counter reports one pass over the pairs and not a sum
            // over iterations.
            found = 0;
            for (const auto& p : pairs)
            {
                zvaiDirectedGraphSearch::StartGoalInfo info;
                // The search gets pointers into the pair itself, which stays in place in the
                // vector while the query runs. The bare node index serves as the key, matching the
                // runtime id 0 set in GridGraph.
                info.m_startNodeKeys = &p.first;
                info.m_numStartNodes = 1;
                info.m_goalNodeKeys = &p.second;
                info.m_numGoals = 1;
                search.startSearch(&visitor, nullptr, info);
                int status = 0;
                // Each call advances the search, and zero means it has not ended yet. Only a final
                // status of 1 counts as found.
                while (status == 0)
                    status = search.iteration();
                found += status == 1;
            }
            benchmark::DoNotOptimize(found);
        }
        state.counters["found"] = found;
        state.SetItemsProcessed(state.iterations() * NUM_QUERIES);
    }

    /// Spins for the given time: the same work on every thread and in every runner.
    ZV_NEVER_INLINE void spin(int micros)
    {
        // Empty tasks leave before the clock is read, so they measure the runner's overhead alone.
        if (micros <= 0)
            return;
        const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(micros);
        while (std::chrono::steady_clock::now() < end)
        {
        }
    }

    struct alignas(16) SpinTask : public zvTask
    {
        void process() override { spin(m_micros); }
        int m_micros = 0;
    };

    void runTasks(benchmark::State& state, int micros)
    {
        zvBench::init();
        const int threads = int(state.range(0));
        zvTaskQueue* queue = new zvTaskQueue();
        zvCpuThreadPoolCinfo info;
        // The calling thread counts as one of the threads, so 8 threads mean a pool of 7. With one
        // thread there is no pool and the caller runs everything.
        info.m_numThreads = threads - 1;
        zvCpuThreadPool* pool = threads > 1 ? new zvCpuThreadPool(info) : nullptr;
        std::vector<SpinTask> tasks(NUM_TASKS);
        zvTaskGraph graph;
        for (SpinTask& t : tasks)
        {
            t.m_micros = micros;
            // The graph is given the tasks' addresses, so the vector must not grow from here on.
            // The same graph is run again in each iteration, which keeps building it out of the
            // timing.
            graph.addReferencedTask(&t);
        }
        for (auto _ : state)
            zvaiGraphUtils::runTaskGraph(graph, queue, pool);
        state.SetItemsProcessed(state.iterations() * NUM_TASKS);
        if (pool)
            pool->removeReference();
        queue->removeReference();
    }

    void BM_RunTaskGraphEmpty(benchmark::State& state)
    {
        runTasks(state, 0);
    }

    void BM_RunTaskGraph10us(benchmark::State& state)
    {
        runTasks(state, 10);
    }

#if defined(ZV_BENCH_HAVE_TBB)
    void runTbb(benchmark::State& state, int micros)
    {
        // The arena's limit includes the calling thread, which joins through execute(), so the
        // argument means the same as in runTasks().
        tbb::task_arena arena(int(state.range(0)));
        for (auto _ : state)
        {
            arena.execute(
                [&]
                {
                    tbb::task_group g;
                    // Creating the tasks is part of each timed pass here. The inner lambda holds
                    // its own copy of micros, and wait() must finish before the group is
                    // destroyed.
                    for (int i = 0; i < NUM_TASKS; i++)
                        g.run([micros] { spin(micros); });
                    g.wait();
                });
        }
        state.SetItemsProcessed(state.iterations() * NUM_TASKS);
    }

    void BM_Tbb_TaskGroupEmpty(benchmark::State& state)
    {
        runTbb(state, 0);
    }

    void BM_Tbb_TaskGroup10us(benchmark::State& state)
    {
        runTbb(state, 10);
    }
#endif

    void threadCounts(benchmark::internal::Benchmark* b)
    {
        for (int n : {1, 4, 8})
            b->Arg(n);
        // The work is spread over several threads, so wall time is the figure that shows scaling.
        // Ten thousand tasks of 10 us need at least 100 ms on one thread and 12.5 ms on eight.
        b->UseRealTime();
    }
} // namespace

BENCHMARK(BM_GraphSearch)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunTaskGraphEmpty)->Apply(threadCounts);
BENCHMARK(BM_RunTaskGraph10us)->Apply(threadCounts);
#if defined(ZV_BENCH_HAVE_TBB)
BENCHMARK(BM_Tbb_TaskGroupEmpty)->Apply(threadCounts);
BENCHMARK(BM_Tbb_TaskGroup10us)->Apply(threadCounts);
#endif

ZV_BENCHMARK_MAIN();
