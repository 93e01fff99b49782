// Batches of nav-mesh path requests: 1,000 requests, 16 per A* task, run as
// one task graph on 1, 2, 4 and 8 workers (the calling thread is one of
// them), against the same requests through findPath on one thread, and
// against Detour with one query object per thread (findPath, then
// findStraightPath). Every side searches with 2,048 nodes, the tasks'
// default. Also volume path finding on a grid of 32 x 32 x 32 cells, which no
// peer offers.

#include <Support/AiPathWorlds.h>
#include <Support/BenchSupport.h>

#include <Ai/Pathfinding/Graph/zvaiGraphUtils.h>
#include <Ai/Pathfinding/Multithreaded/Task/zvaiNavMeshAStarTask.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeTestVolumes.h>
#include <Ai/Pathfinding/Utilities/zvaiVolumePathfindingUtil.h>
#include <Common/Base/Thread/Pool/zvCpuThreadPool.h>
#include <Common/Base/Thread/Task/zvTaskGraph.h>
#include <Common/Base/Thread/Task/zvTaskQueue.h>

#include <benchmark/benchmark.h>

#include <bit>
#include <memory>
#include <thread>
#include <vector>

namespace
{
    using namespace zvBenchAi;

    constexpr int PER_TASK = 16;
    constexpr int MAX_EDGES = 512;
    constexpr int MAX_POINTS = 512;

    /// 64 x 64 quads with holes: routes that the tasks' 2,048 nodes can search.
    const Layout& taskLayout()
    {
        // Built on the first call and then shared, so the benchmarks that use it search the same
        // layout.
        static const Layout grid(64, 64, 0);
        return grid;
    }

    // The buffer sizes for searches on many threads, used by the one-thread benchmark so that it
    // works under the same node limit as the tasks.
    zvaiSearchParameters::BufferSizes multiThreadedSizes()
    {
        zvaiSearchParameters::BufferSizes sizes;
        sizes.m_maxOpenSetSizeBytes = zvaiSearchParameters::OPEN_SET_SIZE_MULTI_THREADED;
        sizes.m_maxSearchStateSizeBytes = zvaiSearchParameters::SEARCH_STATE_SIZE_MULTI_THREADED;
        return sizes;
    }

    /// One command per pair, each with its own output buffers.
    struct Commands
    {
        // All vectors get their full size here and must not be resized later, because the commands
        // keep raw pointers into them. Copying a Commands object would leave the copy's commands
        // writing into the source's buffers.
        Commands(const KitWorld& kit, const std::vector<Pair>& pairs)
            : m_commands(pairs.size()), m_results(pairs.size()), m_edges(pairs.size() * MAX_EDGES),
              m_points(pairs.size() * MAX_POINTS)
        {
            for (size_t i = 0; i < pairs.size(); ++i)
            {
                zvaiNavMeshAStarCommand& c = m_commands[i];
                c.m_startPoint = kit.centre(pairs[i].m_a);
                c.m_startFaceKey = zvaiGetPackedKey(0, pairs[i].m_a);
                c.m_goalPoint = kit.centre(pairs[i].m_b);
                c.m_goalFaceKey = zvaiGetPackedKey(0, pairs[i].m_b);
                c.m_numGoals = 1;
                c.m_AStarOutput = &m_results[i];
                // Each command owns a fixed slice of the shared array: command 2 gets entries
                // 1,024 to 1,535. The slices do not overlap, so tasks on different threads can
                // write their results without a lock, provided that the limits set below are kept.
                c.m_edgesOut = &m_edges[i * MAX_EDGES];
                c.m_maxEdgesOut = MAX_EDGES;
                c.m_pointsOut = &m_points[i * MAX_POINTS];
                c.m_maxPointsOut = MAX_POINTS;
            }
        }
        /// The results' statuses, iteration counts and path lengths folded into an FNV-1a hash: the
        /// same at every worker count, and kept by a faster search.
        zvUint32 hash() const
        {
            // The hash takes in whole 32-bit words, not single bytes, and depends on the order of
            // the results. The path length goes in by its bits, so even a change in its last digit
            // shows up.
            zvUint32 h = 2166136261u;
            for (const zvaiAstarOutputParameters& r : m_results)
            {
                const zvUint32 words[3] = {r.m_status, zvUint32(r.m_numIterations),
                                           std::bit_cast<zvUint32>(r.m_pathLength)};
                for (zvUint32 w : words)
                {
                    h = (h ^ w) * 16777619u;
                }
            }
            return h;
        }
        // Counts the results with the given status as the latest run left them.
        int count(int status) const
        {
            int n = 0;
            for (const zvaiAstarOutputParameters& r : m_results)
            {
                n += r.m_status == status ? 1 : 0;
            }
            return n;
        }

        std::vector<zvaiNavMeshAStarCommand> m_commands;
        std::vector<zvaiAstarOutputParameters> m_results;
        std::vector<zvaiPackedKey> m_edges;
        std::vector<zvaiPath::PathPoint> m_points;
    };

    void BM_KitPathTasks(benchmark::State& state)
    {
        zvBench::init();
        const int workers = int(state.range(0));
        KitWorld kit(taskLayout());
        const std::vector<Pair> pairs = makePairs(taskLayout());
        Commands commands(kit, pairs);
        // A template that is never run itself. Search parameters and the counter's address are set
        // once here and reach the real tasks by copying.
        zvaiNavMeshAStarTask configured(*kit.m_collection);
        configured.m_searchParameters = kit.m_input->m_searchParameters;
        zvUint32 finished = 0;
        // Every task copied from the template points to this one counter, so it has to stay alive
        // for as long as the tasks run.
        configured.m_sharedCounter = &finished;
        // Rounds up so that a remainder gets a task of its own: 1,000 requests give 1,015 / 16 =
        // 63 tasks.
        const int numTasks = (int(pairs.size()) + PER_TASK - 1) / PER_TASK;
        std::vector<zvaiNavMeshAStarTask> tasks(size_t(numTasks), configured);
        zvTaskQueue* queue = new zvTaskQueue();
        zvCpuThreadPool* pool = ZV_NULL;
        if (workers > 1)
        {
            zvCpuThreadPoolCinfo info;
            // The caller works too, so 4 workers mean 3 pool threads. With one worker the pool
            // stays null.
            info.m_numThreads = workers - 1;
            pool = new zvCpuThreadPool(info);
        }
        auto runAll = [&]()
        {
            // The graph is local to the pass, so building it is part of the measured time. The
            // tasks themselves live outside and are only pointed to.
            zvTaskGraph graph;
            for (int t = 0; t < numTasks; ++t)
            {
                zvaiNavMeshAStarTask& task = tasks[size_t(t)];
                // Copying the template over the task puts back its starting state before each
                // pass. It also overwrites the command range, which must therefore be set
                // afterwards.
                task = configured;
                task.m_commands = commands.m_commands.data() + t * PER_TASK;
                // The last task takes what is left: task 62 starts at request 992 and gets 8 of
                // the 1,000. Without the minimum it would read past the end of the commands.
                task.m_numCommands = zvMin2(PER_TASK, int(pairs.size()) - t * PER_TASK);
                graph.addReferencedTask(&task);
            }
            zvaiGraphUtils::runTaskGraph(graph, queue, pool);
        };
        // The first pass fills the clearance caches.
        runAll();
        for (auto _ : state)
        {
            runAll();
        }
        state.SetItemsProcessed(state.iterations() * int64_t(pairs.size()));
        // Each pass overwrites the results, so these counters and the hash describe the last pass,
        // not a sum over all of them.
        state.counters["succeeded"] = commands.count(zvaiAstarOutputParameters::SEARCH_SUCCEEDED);
        state.counters["terminated"] = commands.count(zvaiAstarOutputParameters::SEARCH_TERMINATED);
        // A double holds every 32-bit integer exactly, so the hash loses nothing here.
        state.counters["path_hash"] = double(commands.hash());
        // Why searches end short: each terminated request again through findPath with the
        // single-threaded node table (32,768 nodes), where a route the tasks' 2,048 cannot hold fits.
        int stateFull = 0;
        int succeedWithRoom = 0;
        for (size_t i = 0; i < pairs.size(); ++i)
        {
            const zvaiAstarOutputParameters& r = commands.m_results[i];
            if (r.m_status == zvaiAstarOutputParameters::SEARCH_TERMINATED)
            {
                // The two counts answer separate questions: whether the node table was full when
                // the search stopped, and whether the same request succeeds with more room. find()
                // returns a negative length on failure. This runs after the timed loop and leaves
                // the figures above unchanged.
                stateFull += r.m_terminationCause == zvaiAstarOutputParameters::TERMINATED_SEARCH_STATE_FULL ? 1 : 0;
                succeedWithRoom += kit.find(pairs[i]) >= 0.0f ? 1 : 0;
            }
        }
        state.counters["terminated_state_full"] = stateFull;
        state.counters["terminated_succeed_with_room"] = succeedWithRoom;
        if (pool)
        {
            pool->removeReference();
        }
        queue->removeReference();
    }
    BENCHMARK(BM_KitPathTasks)->ArgName("workers")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();

    void BM_KitFindPathOneThread(benchmark::State& state)
    {
        zvBench::init();
        KitWorld kit(taskLayout());
        const std::vector<Pair> pairs = makePairs(taskLayout());
        // The order matters: the present buffers are let go, the new sizes are entered, and only
        // then are buffers set up again from those sizes.
        kit.m_input->clearSearchBuffers();
        kit.m_input->m_searchParameters.m_bufferSizes = multiThreadedSizes();
        kit.m_input->setupSearchBuffers(kit.m_storage);
        // Failures are counted in a pass of their own, so the figure is per request and does not
        // grow with the iterations. The same pass touches every route once before timing starts.
        int failed = 0;
        for (const Pair& p : pairs)
        {
            failed += kit.find(p) < 0.0f ? 1 : 0;
        }
        for (auto _ : state)
        {
            for (const Pair& p : pairs)
            {
                benchmark::DoNotOptimize(kit.find(p));
            }
        }
        state.SetItemsProcessed(state.iterations() * int64_t(pairs.size()));
        state.counters["failed"] = failed;
    }
    BENCHMARK(BM_KitFindPathOneThread)->UseRealTime();

#if ZV_BENCH_HAVE_DETOUR
    void BM_DetourPathThreads(benchmark::State& state)
    {
        zvBench::init();
        const int workers = int(state.range(0));
        const std::vector<Pair> pairs = makePairs(taskLayout());
        std::vector<std::unique_ptr<DetourWorld>> worlds;
        // A Detour query keeps its node pool and open list inside itself and so cannot be shared
        // between threads. Each worker gets a whole world of its own, built before the timing.
        for (int w = 0; w < workers; ++w)
        {
            worlds.emplace_back(new DetourWorld(taskLayout()));
            // The kit's 2,048 search nodes.
            worlds.back()->m_ok =
                worlds.back()->m_ok && dtStatusSucceed(worlds.back()->m_query->init(worlds.back()->m_mesh, 2048));
        }
        if (!worlds[0]->m_ok)
        {
            state.SkipWithError("Detour refused the tile");
            return;
        }
        // Requests for which the 2,048 nodes give Detour no complete path, as the kit's terminated ones.
        int failed = 0;
        for (const Pair& p : pairs)
        {
            failed += worlds[0]->find(p) < 0.0f ? 1 : 0;
        }
        state.counters["failed"] = failed;
        // Requests are dealt out in turn: with 4 workers, worker 1 takes 1, 5, 9 and so on. The
        // shares are disjoint, cover every request and differ in size by at most one.
        auto slice = [&](int w)
        {
            for (size_t i = size_t(w); i < pairs.size(); i += size_t(workers))
            {
                benchmark::DoNotOptimize(worlds[size_t(w)]->find(pairs[i]));
            }
        };
        for (auto _ : state)
        {
            // Threads are started and joined within each pass, so that cost is part of the time.
            // The calling thread is worker 0, which means that one worker starts no thread at all.
            std::vector<std::thread> threads;
            for (int w = 1; w < workers; ++w)
            {
                threads.emplace_back(slice, w);
            }
            slice(0);
            for (std::thread& t : threads)
            {
                // Every thread has to be joined before the vector goes out of scope, since
                // destroying a joinable std::thread ends the program.
                t.join();
            }
        }
        state.SetItemsProcessed(state.iterations() * int64_t(pairs.size()));
    }
    BENCHMARK(BM_DetourPathThreads)->ArgName("workers")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();
#endif

    void BM_KitVolumeFindPath(benchmark::State& state)
    {
        zvBench::init();
        zvaiTest::GridVolume grid(32, 32, 32, zvaiTest::randomVolumeHoles(32 * 32 * 32, 7));
        grid.load();
        // Pairs are drawn from the number of cells the volume really has, because with holes it
        // need not be 32 x 32 x 32 = 32,768.
        const int numCells = grid.m_volume->getNumCells();
        std::vector<std::pair<int, int>> pairs;
        // The fixed seed repeats the same 256 pairs in every run. Start and goal may fall on the
        // same cell.
        zvPseudoRandomGenerator random(3);
        for (int i = 0; i < 256; ++i)
        {
            pairs.push_back(
                {int(random.getRand32() % zvUint32(numCells)), int(random.getRand32() % zvUint32(numCells))});
        }
        // Input and output are made once and reused, so their allocation stays out of the timing.
        // The argument 1 matches the single goal filled in at index 0 below.
        zvaiVolumePathfindingUtil::FindPathInput* input = new zvaiVolumePathfindingUtil::FindPathInput(1);
        input->m_searchParameters.m_up = zvVector4f(0.0f, 0.0f, 1.0f, 0.0f);
        zvaiSearchMemoryStorage storage;
        zvaiSearchParameters::allocateSearchBuffers(input->m_searchParameters.m_bufferSizes, storage,
                                                    input->m_searchBuffers, false);
        zvaiVolumePathfindingUtil::FindPathOutput* output = new zvaiVolumePathfindingUtil::FindPathOutput();
        size_t i = 0;
        int succeeded = 0;
        for (auto _ : state)
        {
            const std::pair<int, int>& p = pairs[i];
            input->m_startPoint = grid.centre(p.first);
            input->m_startCellKey = zvaiPackedKey(p.first);
            input->m_goalPoints[0] = grid.centre(p.second);
            input->m_goalCellKeys[0] = zvaiPackedKey(p.second);
            // The output object is shared by all queries, so what the previous one left is cleared
            // first.
            output->m_visitedCells.clear();
            output->m_pathOut.clear();
            zvaiVolumePathfindingUtil::findPath(*grid.m_collection, *input, *output);
            succeeded += output->m_outputParameters.m_status == zvaiAstarOutputParameters::SEARCH_SUCCEEDED ? 1 : 0;
            // Starts again at the first pair after the last. Each iteration is one query, unlike
            // the path benchmarks above, where it is the whole batch.
            i = (i + 1) % pairs.size();
        }
        state.SetItemsProcessed(state.iterations());
        // Successes are summed over iterations, so they are divided to give a share between 0 and
        // 1. Pairs met more often weigh more when the iterations are not a multiple of 256.
        state.counters["succeeded_share"] = double(succeeded) / double(state.iterations());
        output->removeReference();
        // The buffers were allocated through storage, which outlives these lines. The input is
        // given empty ones so that it no longer refers to them when its reference is given up.
        input->m_searchBuffers = zvaiSearchParameters::SearchBuffers();
        input->removeReference();
    }
    BENCHMARK(BM_KitVolumeFindPath);
} // namespace

ZV_BENCHMARK_MAIN();
