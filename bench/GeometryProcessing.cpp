// Geometry-processing foundations against standard-library and landed
// counterparts: the bucket hash table filled with and searched for a million
// edge keys (std::unordered_multimap), the sorted tree as a priority queue of a
// million values drained from its minimum (std::multiset), and the supporting
// vertex of ten thousand transposed points (the four-lane vertex scan), and the
// geometry job queue running a chain of dependent jobs and a fan-out behind one
// job (TBB's flow graph, continue nodes wired the same way).

#include <Support/BenchSupport.h>

#include <Common/Base/Container/Tree/zvSortedTree.h>
#include <Common/Internal/GeometryProcessing/zvGeometryProcessing.h>
#include <Common/Internal/GeometryProcessing/JobQueue/zvgpJobQueue.h>
#include <Common/Internal/GeometryProcessing/zvGeometryProcessingHashTable.h>
#include <Geometry/Internal/Algorithms/SupportingVertex/zvcdSupportingVertex.h>

#include <benchmark/benchmark.h>

#if defined(ZV_BENCH_HAVE_TBB)
#include <tbb/flow_graph.h>
#include <tbb/task_arena.h>
#endif

#include <memory>
#include <random>
#include <set>
#include <unordered_map>
#include <vector>

namespace
{
    // Times in-house containers and algorithms beside standard-library or TBB counterparts on
    // identical data. Seeded generators make the edge keys, costs and points, so both sides of a
    // comparison receive equal input. The insert and queue-drain runs redo their whole job per
    // iteration, while the find and supporting-vertex runs prepare their data once, outside the
    // timing. The job benchmarks push the same small piece of arithmetic through a chain or a
    // fan-out of dependencies. Registration sits at the end, where the queue benchmarks share one
    // table of shapes and thread counts.
    constexpr int NUM_KEYS = 1000000;
    /// A prime near the key count, as the mesh builders size their tables.
    constexpr int NUM_BUCKETS = 1000003;

    /// Edges of a strip-like mesh in a shuffled order: vertex i with one of its next neighbours.
    std::vector<zvGeometryProcessing::EdgeKey> makeEdges()
    {
        std::mt19937 rng(42);
        std::vector<zvGeometryProcessing::EdgeKey> edges;
        edges.reserve(NUM_KEYS);
        for (int i = 0; i < NUM_KEYS; i++)
        {
            // Three keys in a row share the lower vertex a, so the keys come in rising order of a,
            // with the neighbour picked at random. For i = 6, 7 and 8, a is 2 and the other end is
            // 3, 4 or 5. Draws can repeat, so equal edges occur, which is why the standard
            // counterpart is a multimap.
            const int a = i / 3;
            edges.emplace_back(a + 1 + int(rng() % 3), a);
            // The value is the key's position in the list, which gives the find benchmarks
            // something to read back.
            edges.back().m_value = i;
        }
        return edges;
    }

    // Lends the key's own hash to the standard container, so that the comparison is not about a
    // different hash function.
    struct EdgeHash
    {
        size_t operator()(const zvGeometryProcessing::EdgeKey& k) const { return k.getHash(); }
    };

    void BM_ZvHashTableInsert(benchmark::State& state)
    {
        const auto edges = makeEdges();
        for (auto _ : state)
        {
            // The table is made and destroyed inside the timed loop, so its allocation and
            // teardown count. The map below is handled the same way.
            zvGeometryProcessing::HashTable<zvGeometryProcessing::EdgeKey> table(NUM_BUCKETS);
            for (const auto& e : edges)
                table.insert(e);
            benchmark::DoNotOptimize(table.getNumItems());
        }
        state.SetItemsProcessed(state.iterations() * NUM_KEYS);
    }

    void BM_StdUnorderedMultimapInsert(benchmark::State& state)
    {
        const auto edges = makeEdges();
        for (auto _ : state)
        {
            // Asking for the bucket count up front avoids rehashing: 1000000 items in at least
            // 1000003 buckets stay below the default maximum load factor of 1.
            std::unordered_multimap<zvGeometryProcessing::EdgeKey, int, EdgeHash> map(NUM_BUCKETS);
            for (const auto& e : edges)
                map.emplace(e, e.m_value);
            benchmark::DoNotOptimize(map.size());
        }
        state.SetItemsProcessed(state.iterations() * NUM_KEYS);
    }

    void BM_ZvHashTableFind(benchmark::State& state)
    {
        const auto edges = makeEdges();
        zvGeometryProcessing::HashTable<zvGeometryProcessing::EdgeKey> table(NUM_BUCKETS);
        for (const auto& e : edges)
            table.insert(e);
        for (auto _ : state)
        {
            // 64 bits are needed: the values run up to 999999 and their sum is near 5e11, far
            // beyond a 32-bit int.
            zvInt64 sum = 0;
            for (const auto& e : edges)
                sum += table.find(e)->m_value;
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * NUM_KEYS);
    }

    void BM_StdUnorderedMultimapFind(benchmark::State& state)
    {
        const auto edges = makeEdges();
        std::unordered_multimap<zvGeometryProcessing::EdgeKey, int, EdgeHash> map(NUM_BUCKETS);
        for (const auto& e : edges)
            map.emplace(e, e.m_value);
        for (auto _ : state)
        {
            zvInt64 sum = 0;
            for (const auto& e : edges)
                sum += map.find(e)->second;
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * NUM_KEYS);
    }

    // A fixed seed gives both queue benchmarks the same costs. The containers store pointers into
    // the returned vector, so it must stay alive and unresized while they are in use.
    std::vector<float> makeCosts()
    {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        std::vector<float> costs(NUM_KEYS);
        for (float& c : costs)
            c = u(rng);
        return costs;
    }

    /// The optimiser's use: pointers to costs, filled, then popped from the cheapest.
    void BM_ZvSortedTreeQueue(benchmark::State& state)
    {
        const auto costs = makeCosts();
        // The tree outlives the iterations and is cleared at the start of each one, unlike the
        // multiset below, which is constructed anew.
        zvSortedTree<const float*, float> tree;
        for (auto _ : state)
        {
            tree.clear(0);
            for (const float& c : costs)
                tree.insert(&c);
            float last = 0.0f;
            while (!tree.isEmpty())
            {
                // getMin gives a handle, not a value, so the cost is read through it before remove
                // gives the entry up. The costs come out in rising order, and last ends as the
                // largest.
                const int m = tree.getMin();
                last = *tree.getValue(m);
                tree.remove(m);
            }
            benchmark::DoNotOptimize(last);
        }
        state.SetItemsProcessed(state.iterations() * NUM_KEYS);
    }

    // Orders by the cost pointed to; the default comparison of pointers would order by address.
    // Equal costs compare equivalent, and a multiset keeps them where a set would drop them.
    struct CostLess
    {
        bool operator()(const float* a, const float* b) const { return *a < *b; }
    };

    void BM_StdMultisetQueue(benchmark::State& state)
    {
        const auto costs = makeCosts();
        for (auto _ : state)
        {
            std::multiset<const float*, CostLess> set;
            for (const float& c : costs)
                set.insert(&c);
            float last = 0.0f;
            while (!set.empty())
            {
                // One dereference takes the iterator to the stored pointer and the second takes
                // that to the cost. It must happen before the erase, which invalidates the
                // iterator.
                last = **set.begin();
                set.erase(set.begin());
            }
            benchmark::DoNotOptimize(last);
        }
        state.SetItemsProcessed(state.iterations() * NUM_KEYS);
    }

    zvArray<zvVector4f> makePoints(int n)
    {
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        zvArray<zvVector4f> points;
        for (int i = 0; i < n; i++)
            points.pushBack(zvVector4f(u(rng), u(rng), u(rng), 0.0f));
        return points;
    }

    void BM_ZvGetSupportingVertex(benchmark::State& state)
    {
        const int n = int(state.range(0));
        zvArray<zvVector4f> points = makePoints(n);
        zvArray<zvFourTransposedPoints> blocks;
        // Regrouping into blocks of four happens once, before the timing, so the loop measures the
        // search alone.
        zvGeometryProcessing::transposePoints(points, blocks);
        zvVector4f dir(0.3f, -0.5f, 0.8f, 0.0f);
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(zvGeometryProcessing::getSupportingVertex(blocks, dir));
            // A tiny change of direction per call keeps the compiler from treating the search as a
            // constant and moving it out of the loop. The step is large enough to register: floats
            // near 0.3 are about 3e-8 apart.
            dir.setComponent<0>(dir.getComponent<0>() + 1e-6f);
        }
        state.SetItemsProcessed(state.iterations() * n);
    }

    void BM_ZvcdSupportingVertexPoints4(benchmark::State& state)
    {
        const int n = int(state.range(0));
        zvArray<zvVector4f> points = makePoints(n);
        // The same points as in the previous benchmark, stored one vertex after another. The
        // registered count of 10000 is a multiple of four, so the last group of four is full
        // without padding.
        std::vector<zvcdVertex> vertices(points.begin(), points.end());
        zvVector4f dir(0.3f, -0.5f, 0.8f, 0.0f);
        for (auto _ : state)
        {
            zvcdVertex out;
            zvcdSupportingVertexPoints4(vertices.data(), n, dir, out);
            benchmark::DoNotOptimize(out);
            dir.setComponent<0>(dir.getComponent<0>() + 1e-6f);
        }
        state.SetItemsProcessed(state.iterations() * n);
    }
    constexpr int NUM_QUEUE_JOBS = 10000;
    /// A few hundred nanoseconds of arithmetic, so a job is not only its hand-over.
    constexpr int QUEUE_JOB_STEPS = 200;

    // Kept out of line so that the arithmetic stays the same piece of code in both job systems,
    // whatever surrounds the call.
    ZV_NEVER_INLINE float queueWork()
    {
        float x = 1.0f;
        for (int i = 0; i < QUEUE_JOB_STEPS; i++)
        {
            // 1 is the fixed point of this step (0.999 + 0.001), so x stays near 1 however many
            // steps run, with no overflow and no slow denormal values.
            x = x * 0.999f + 0.001f;
        }
        return x;
    }

    // The callable given to the job queue, both boxed and by value. It has no state, so copies are
    // interchangeable.
    struct QueueWork
    {
        void run() const { benchmark::DoNotOptimize(queueWork()); }
    };

    /// shape 0: job i lists job i-1's id, a chain; shape 1: every job lists job 0's id, a fan-out.
    void pushQueueJobs(zvgpJobQueue& queue, int shape)
    {
        for (int i = 0; i < NUM_QUEUE_JOBS; i++)
        {
            zvgpJobQueue::Box<QueueWork>* job = new zvgpJobQueue::Box<QueueWork>(QueueWork(), 1);
            // Ids restart at 0 on each call, so the jobs of the previous call must have finished
            // first; BM_ZvgpJobQueue waits for them at the end of its iteration.
            job->m_jobId = i;
            if (i > 0)
            {
                // A dependency names a job pushed earlier: job 5 waits for job 4 in the chain and
                // for job 0 in the fan-out. Job 0 has none and can start at once.
                job->m_dependencies.pushBack(shape == 0 ? i - 1 : 0);
            }
            queue.pushJob(job);
        }
    }

    void BM_ZvgpJobQueue(benchmark::State& state)
    {
        // The queue is made once, so starting its threads is not timed; pushing and running the
        // jobs is.
        zvgpJobQueue queue(int(state.range(1)));
        for (auto _ : state)
        {
            pushQueueJobs(queue, int(state.range(0)));
            queue.waitForJobs();
        }
        state.SetItemsProcessed(state.iterations() * NUM_QUEUE_JOBS);
        // Reports the number the queue states for itself, so that it can be read beside the
        // requested thread count.
        state.counters["workers"] = queue.getNumWorkers();
    }

    /// A queue's whole life for one short run: made, one job handed to every worker, waited for and
    /// destroyed, as the optimiser's queue lives for one call.
    void BM_ZvgpJobQueueLife(benchmark::State& state)
    {
        const int threads = int(state.range(0));
        for (auto _ : state)
        {
            zvgpJobQueue queue(threads);
            // The lower bound of 1 still hands out one job when the queue reports no workers.
            queue.pushValue(QueueWork(), std::max(1, queue.getNumWorkers()));
            queue.waitForJobs();
        }
    }

#if defined(ZV_BENCH_HAVE_TBB)
    void BM_TbbFlowGraph(benchmark::State& state)
    {
        typedef tbb::flow::continue_node<tbb::flow::continue_msg> Node;
        // The arena limits how many threads may take part and outlives the iterations, as the job
        // queue does in its benchmark.
        tbb::task_arena arena(int(state.range(1)));
        const int shape = int(state.range(0));
        for (auto _ : state)
        {
            arena.execute(
                [&]
                {
                    // Built inside execute so that the graph belongs to this arena. It is declared
                    // before the nodes and so is destroyed after them.
                    tbb::flow::graph g;
                    std::vector<std::unique_ptr<Node>> nodes;
                    // Nodes are held by pointer, so their addresses stay fixed while edges refer
                    // to them.
                    nodes.reserve(NUM_QUEUE_JOBS);
                    for (int i = 0; i < NUM_QUEUE_JOBS; i++)
                    {
                        nodes.push_back(std::make_unique<Node>(g, [](const tbb::flow::continue_msg&)
                                                               { benchmark::DoNotOptimize(queueWork()); }));
                        if (i > 0)
                        {
                            // Same wiring as pushQueueJobs: the predecessor is node i - 1 for the
                            // chain and node 0 for the fan-out.
                            tbb::flow::make_edge(*nodes[shape == 0 ? i - 1 : 0], *nodes.back());
                        }
                    }
                    // A continue node fires once it has a message from each predecessor. Node 0
                    // has none, so one message from outside starts the graph. This must follow the
                    // loop that adds the edges, or successors not yet linked would miss their
                    // message.
                    nodes[0]->try_put(tbb::flow::continue_msg());
                    g.wait_for_all();
                });
        }
        state.SetItemsProcessed(state.iterations() * NUM_QUEUE_JOBS);
    }
#endif

    // Registers two shapes by four thread counts, eight runs. In the label, fanout:0 is the chain
    // and fanout:1 the fan-out. Wall time is used because much of the work runs on threads other
    // than the one being timed.
    void queueShapes(benchmark::internal::Benchmark* b)
    {
        b->ArgNames({"fanout", "threads"});
        for (int shape : {0, 1})
        {
            for (int threads : {1, 2, 4, 8})
            {
                b->Args({shape, threads});
            }
        }
        b->Unit(benchmark::kMillisecond)->UseRealTime();
    }
} // namespace

BENCHMARK(BM_ZvHashTableInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdUnorderedMultimapInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZvHashTableFind)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdUnorderedMultimapFind)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZvSortedTreeQueue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdMultisetQueue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZvGetSupportingVertex)->Arg(10000);
BENCHMARK(BM_ZvcdSupportingVertexPoints4)->Arg(10000);
BENCHMARK(BM_ZvgpJobQueue)->Apply(queueShapes);
// Wall time again, as starting and joining threads is mostly waiting for the calling thread, which
// its CPU time would not show.
BENCHMARK(BM_ZvgpJobQueueLife)->ArgName("threads")->Arg(2)->Arg(4)->Arg(12)->Unit(benchmark::kMicrosecond)->UseRealTime();
#if defined(ZV_BENCH_HAVE_TBB)
BENCHMARK(BM_TbbFlowGraph)->Apply(queueShapes);
#endif

ZV_BENCHMARK_MAIN();
