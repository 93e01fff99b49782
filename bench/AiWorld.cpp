// The AI world's path-search steps as an application drives them: 200
// requests queued by their owners on a 32 x 32 floor rising over a ramp to an
// upper level, then one step answers them all, on the calling thread or as A*
// tasks on 1, 2, 4 and 8 workers (the caller is one of them). Against Detour
// answering the same requests on one thread (findPath, then
// findStraightPath).

#include <Support/AiPathWorlds.h>
#include <Support/BenchSupport.h>

#include <Ai/Pathfinding/World/zvaiWorld.h>
#include <Common/Base/Thread/Pool/zvCpuThreadPool.h>
#include <Common/Base/Thread/Task/zvTaskQueue.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
    using namespace zvBenchAi;

    // Serves as the number of owners, of inputs and the world's limit per step, so a single step
    // can take the whole queue.
    constexpr int NUM_REQUESTS = 200;

    // Built on the first call and then shared, so the world and Detour benchmarks work on the same
    // layout.
    const Layout& worldLayout()
    {
        static const Layout ramp(32, 32, 1);
        return ramp;
    }

    // Adds nothing to its base: an owner's address is what ties a request to its asker.
    struct Owner : public zvaiPathRequestInfoOwner
    {
    };

    /// A world holding the layout's mesh, and one input per request pair.
    struct WorldRequests
    {
        // Members are initialised in the order they are declared, and m_owners gets its full size
        // here. The vector must not grow afterwards, because requests are made and looked up by
        // the addresses of its elements.
        WorldRequests() : m_kit(worldLayout()), m_pairs(makePairs(worldLayout(), NUM_REQUESTS)), m_owners(NUM_REQUESTS)
        {
            zvaiWorld::Cinfo info;
            info.m_maxRequestsPerStep = NUM_REQUESTS;
            m_world = new zvaiWorld(info);
            m_world->loadNavMesh(m_kit.m_mesh, ZV_NULL, ZV_NULL, true);
            for (const Pair& p : m_pairs)
            {
                // This struct holds a reference to each input until its destructor, and the same
                // inputs are handed in again on every pass. The single goal fills slot 0.
                zvaiPathfindingUtil::FindPathInput* input = new zvaiPathfindingUtil::FindPathInput(1);
                input->m_searchParameters = m_kit.m_input->m_searchParameters;
                input->m_agentInfo = m_kit.m_input->m_agentInfo;
                // Point and face key both come from the same face index, so each search starts and
                // ends at the centre of the face it names.
                input->m_startPoint = m_kit.centre(p.m_a);
                input->m_startFaceKey = zvaiGetPackedKey(0, p.m_a);
                input->m_goalPoints[0] = m_kit.centre(p.m_b);
                input->m_goalFaceKeys[0] = zvaiGetPackedKey(0, p.m_b);
                m_inputs.push_back(input);
            }
        }
        ~WorldRequests()
        {
            // The world goes first, since the requests it was given refer to the inputs released
            // after it.
            m_world->removeReference();
            for (zvaiPathfindingUtil::FindPathInput* input : m_inputs)
            {
                input->removeReference();
            }
        }

        /// Every owner asks again; its older, answered request is dropped at the next sorting.
        void queue()
        {
            for (int i = 0; i < NUM_REQUESTS; ++i)
            {
                // The last argument falls from 200 for the first owner to 1 for the last, so no
                // two requests of a pass share a value.
                m_world->requestPath(&m_owners[size_t(i)], m_inputs[size_t(i)], NUM_REQUESTS - i);
            }
        }

        // Counts the owners whose latest request ended in success. A missing request or one
        // without output counts as zero, so the result can be read at any time, also before the
        // first step.
        int succeeded() const
        {
            int n = 0;
            for (const Owner& owner : m_owners)
            {
                const zvaiNavMeshPathRequestInfo* r = m_world->findPathRequest(&owner);
                n += r && r->m_output &&
                             r->m_output->m_outputParameters.m_status == zvaiAstarOutputParameters::SEARCH_SUCCEEDED
                         ? 1
                         : 0;
            }
            return n;
        }

        KitWorld m_kit;
        std::vector<Pair> m_pairs;
        std::vector<Owner> m_owners;
        std::vector<zvaiPathfindingUtil::FindPathInput*> m_inputs;
        zvaiWorld* m_world;
    };

    void BM_KitWorldStep(benchmark::State& state)
    {
        zvBench::init();
        WorldRequests requests;
        // The first pass fills the clearance caches.
        requests.queue();
        requests.m_world->stepPathSearches();
        for (auto _ : state)
        {
            // Queueing is inside the timed loop, so the time covers asking as well as answering.
            requests.queue();
            requests.m_world->stepPathSearches();
        }
        // Items are requests, not steps, which makes the rate comparable with Detour's paths per
        // second.
        state.SetItemsProcessed(state.iterations() * int64_t(NUM_REQUESTS));
        // Reflects the last pass alone; a value under 200 means that some searches failed and the
        // timing covers less than full answers.
        state.counters["succeeded"] = requests.succeeded();
    }
    BENCHMARK(BM_KitWorldStep)->UseRealTime();

    void BM_KitWorldStepMT(benchmark::State& state)
    {
        zvBench::init();
        const int workers = int(state.range(0));
        WorldRequests requests;
        zvTaskQueue* queue = new zvTaskQueue();
        zvCpuThreadPool* pool = ZV_NULL;
        // The calling thread counts as a worker, so 8 workers need a pool of 7 threads, and one
        // worker runs with a null pool.
        if (workers > 1)
        {
            zvCpuThreadPoolCinfo info;
            info.m_numThreads = workers - 1;
            pool = new zvCpuThreadPool(info);
        }
        // An untimed pass first, as in the single-threaded benchmark, so that both are measured
        // with the caches filled.
        requests.queue();
        requests.m_world->stepPathSearchesMT(queue, pool);
        for (auto _ : state)
        {
            requests.queue();
            requests.m_world->stepPathSearchesMT(queue, pool);
        }
        state.SetItemsProcessed(state.iterations() * int64_t(NUM_REQUESTS));
        state.counters["succeeded"] = requests.succeeded();
        if (pool)
        {
            pool->removeReference();
        }
        queue->removeReference();
    }
    // Wall-clock time is needed here: the CPU time of the calling thread would leave out the work
    // done on the pool's threads.
    BENCHMARK(BM_KitWorldStepMT)->ArgName("workers")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();

#if ZV_BENCH_HAVE_DETOUR
    void BM_DetourWorldRequests(benchmark::State& state)
    {
        zvBench::init();
        DetourWorld detour(worldLayout());
        if (!detour.m_ok)
        {
            // The benchmark must return after this call, as it does not leave the function by
            // itself.
            state.SkipWithError("Detour refused the tile");
            return;
        }
        const std::vector<Pair> pairs = makePairs(worldLayout(), NUM_REQUESTS);
        int failed = 0;
        // find() gives a negative value for a failed request. The failures are counted in an
        // untimed pass, which also touches the data once before the measurement.
        for (const Pair& p : pairs)
        {
            failed += detour.find(p) < 0.0f ? 1 : 0;
        }
        for (auto _ : state)
        {
            for (const Pair& p : pairs)
            {
                benchmark::DoNotOptimize(detour.find(p));
            }
        }
        state.SetItemsProcessed(state.iterations() * int64_t(pairs.size()));
        state.counters["failed"] = failed;
    }
    BENCHMARK(BM_DetourWorldRequests)->UseRealTime();
#endif
} // namespace

ZV_BENCHMARK_MAIN();
