// Job queue and task queue throughput on 1, 2, 4, 8 and all cores: the master
// thread plus a zvCpuThreadPool drain empty jobs (timed with the master's
// batch add before the drain, and without it), a fan-out job graph (one
// job split by its pop hook, each piece followed up by its finish hook) and
// a layered task graph; beside the same three shapes of work on a TBB task
// arena of as many threads when it is installed.

#include <Support/BenchSupport.h>

#include <Common/Base/System/Hardware/zvHardwareInfo.h>
#include <Common/Base/Thread/JobQueue/zvJobQueue.h>
#include <Common/Base/Thread/Pool/zvCpuThreadPool.h>
#include <Common/Base/Thread/Task/zvTaskQueue.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <thread>
#include <vector>

#if defined(ZV_BENCH_HAVE_TBB)
#include <tbb/flow_graph.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>
#endif

namespace
{
    // One entry stands for a whole fan: m_count pieces, each followed by m_depth further
    // generations. The hooks below work on the raw bytes of a queue entry through this layout.
    struct BenchJob : public zvJob
    {
        BenchJob(int count, int depth)
            : zvJob(0, 0, ZV_JOB_SPU_TYPE_DISABLED, sizeof(BenchJob)), m_count(count), m_depth(depth)
        {
        }
        // Pieces still to be handed out from this entry. splitPop lowers it in place; an empty job
        // or a follow-up starts with 1.
        int m_count;
        // Follow-ups still owed after this piece. followUp passes on one less each time and stops
        // at 0.
        int m_depth;
    };
    // The hooks cast a queue entry to BenchJob and followUp copies sizeof(BenchJob) bytes into
    // one, so a field added to the struct must still leave it within an entry.
    ZV_JOB_FITS_QUEUE_ENTRY(BenchJob);

    /// Steps of dependent arithmetic per job or task: a few microseconds,
    /// the grain of a physics or AI job.
    constexpr int WORK_STEPS = 2000;

    /// The same three shapes of work for the kit and the peer.
    constexpr int EMPTY_JOBS = 20000;
    // One iteration runs 2048 pieces of four generations each (depth 3, 2, 1, 0), which makes 8192
    // calls of work().
    constexpr int FAN_WIDTH = 2048, FAN_DEPTH = 3;
    // 8 layers of 256 make 2048 tasks. BM_TaskGraph casts task numbers to zvUint16, so the product
    // must stay within 65536 or the numbers would wrap.
    constexpr int GRAPH_LAYERS = 8, GRAPH_WIDTH = 256;

    // Kept out of line so that the kit's jobs and the peer's tasks call the same code. Callers
    // pass the result to DoNotOptimize, since an unused result would let the loop be dropped.
    ZV_NEVER_INLINE float work(int n)
    {
        float x = 1.0f;
        for (int i = 0; i < n; i++)
        {
            // Each step needs the x before it, so the steps can't run side by side. From 1 the
            // value climbs to about 1100 after 2000 steps, far from overflow.
            x = x * 1.0001f + 0.5f;
        }
        return x;
    }

    // Does no work of its own, so the time measured is the queue's. Handing back the finished
    // entry and fetching the next one is a single call, and e serves as both the finished job and
    // the slot for the next.
    zvJobQueue::JobStatus emptyJob(zvJobQueue& q, zvJobQueue::JobQueueEntry& e)
    {
        return q.finishJobAndGetNextJob(&e, e);
    }

    // Same handover as emptyJob, after one grain of work.
    zvJobQueue::JobStatus workJob(zvJobQueue& q, zvJobQueue::JobQueueEntry& e)
    {
        benchmark::DoNotOptimize(work(WORK_STEPS));
        return q.finishJobAndGetNextJob(&e, e);
    }

    // Hands out one piece per call while the entry stays in the queue. With m_count 3, the first
    // call gives out a piece and leaves 2, the second leaves 1, and the third finds 1, gives out
    // the entry itself and has it popped. Three pieces come from one entry with no list of pieces
    // stored.
    zvJobQueue::JobPopFuncResult splitPop(zvJobQueue&, zvJobQueue::DynamicData*, zvJobQueue::JobQueueEntry& in,
                                          zvJobQueue::JobQueueEntry& out)
    {
        BenchJob& j = reinterpret_cast<BenchJob&>(in);
        // The whole entry is copied, so a piece inherits m_depth; just its m_count is overwritten
        // below.
        out = in;
        if (j.m_count > 1)
        {
            j.m_count--;
            reinterpret_cast<BenchJob&>(out).m_count = 1;
            return zvJobQueue::DO_NOT_POP_QUEUE_ENTRY;
        }
        return zvJobQueue::POP_QUEUE_ENTRY;
    }

    // Turns a finished piece into its successor. A piece of depth 3 is followed by depths 2, 1 and
    // 0, and the one with depth 0 creates nothing, which ends the chain and lets the queue run
    // empty.
    zvJobQueue::JobCreationStatus followUp(zvJobQueue&, zvJobQueue::DynamicData*, const zvJobQueue::JobQueueEntry& in,
                                           zvJobQueue::JobQueueEntryInput& out)
    {
        const BenchJob& j = reinterpret_cast<const BenchJob&>(in);
        if (j.m_depth == 0)
        {
            return zvJobQueue::NO_JOB_CREATED;
        }
        // A count of 1 makes splitPop pop the follow-up whole instead of splitting it again.
        BenchJob next(1, j.m_depth - 1);
        // BM_FanOutJobs adds the fan entry at low priority, so follow-ups rank above the pieces
        // not yet split off.
        out.m_jobPriority = zvJobQueue::JOB_HIGH_PRIORITY;
        // next is a local, so its bytes go into the output entry before it disappears.
        std::memcpy(&out.m_job, &next, sizeof(next));
        return zvJobQueue::JOB_CREATED;
    }

    // Finish hook for the empty jobs: the queue drains to nothing once the batch is done.
    zvJobQueue::JobCreationStatus noFollowUp(zvJobQueue&, zvJobQueue::DynamicData*, const zvJobQueue::JobQueueEntry&,
                                             zvJobQueue::JobQueueEntryInput&)
    {
        return zvJobQueue::NO_JOB_CREATED;
    }

    // Pop hook for entries that are one job each. Unlike splitPop it leaves the queued entry
    // unchanged and ignores m_count.
    zvJobQueue::JobPopFuncResult wholePop(zvJobQueue&, zvJobQueue::DynamicData*, zvJobQueue::JobQueueEntry& in,
                                          zvJobQueue::JobQueueEntry& out)
    {
        out = in;
        return zvJobQueue::POP_QUEUE_ENTRY;
    }

    // Owns the queue and the pool for one benchmark run. The calling thread counts as one of the
    // threads, so the pool gets one fewer; with threads at 1 it gets no workers and the caller
    // drains the queue alone.
    struct Setup
    {
        explicit Setup(int threads)
        {
            zvJobQueueCinfo c;
            // The full count, master included, because the master processes jobs too.
            c.m_jobQueueHwSetup.m_numCpuThreads = threads;
            c.m_numJobTypes = 1;
            m_queue = new zvJobQueue(c);
            zvCpuThreadPoolCinfo pc;
            pc.m_numThreads = threads - 1;
            m_pool = new zvCpuThreadPool(pc);
        }
        // The pool goes first because its workers operate on the queue. It is released through its
        // reference count, while the queue is deleted directly.
        ~Setup()
        {
            m_pool->removeReference();
            delete m_queue;
        }
        // The workers are started before the master joins in, so they drain together. The final
        // wait keeps a worker from still being in the queue when the next iteration adds jobs.
        void run()
        {
            m_pool->processJobQueue(m_queue);
            m_queue->processAllJobs(false);
            m_pool->waitForCompletion();
        }
        zvJobQueue* m_queue;
        zvCpuThreadPool* m_pool;
    };

    /// timeAdd false: only the drain the threads share is timed, not the
    /// master's serial batch add before it, which at many threads costs as
    /// much as the drain (the ring's lines were last read on other cores).
    void emptyJobs(benchmark::State& state, bool timeAdd)
    {
        const int threads = int(state.range(0));
        const int numJobs = EMPTY_JOBS;
        // Built before the timing loop, so creating the queue and threads is not measured.
        Setup s(threads);
        // Static, so the function table stays valid for as long as the queue may refer to it.
        static zvJobQueue::ProcessJobFunc funcs[] = {emptyJob};
        s.m_queue->registerJobHandler(0, {funcs, 1, wholePop, noFollowUp});
        // Room for the full batch up front, so growing the queue doesn't fall into the timed part.
        s.m_queue->reserveQueueCapacityForJobType(0, numJobs);
        std::vector<BenchJob> jobs(numJobs, BenchJob(1, 0));
        // These point into jobs, which must not be resized from here on. The same jobs are added
        // again in each iteration.
        std::vector<const zvJob*> ptrs;
        for (auto& j : jobs)
        {
            ptrs.push_back(&j);
        }
        for (auto _ : state)
        {
            if (!timeAdd)
            {
                state.PauseTiming();
            }
            // The whole batch is in the queue before run() wakes the pool, so adding and draining
            // don't overlap.
            s.m_queue->addJobBatch(ptrs.data(), numJobs, zvJobQueue::JOB_LOW_PRIORITY);
            if (!timeAdd)
            {
                state.ResumeTiming();
            }
            s.run();
        }
        state.SetItemsProcessed(state.iterations() * numJobs);
    }

    void BM_EmptyJobs(benchmark::State& state)
    {
        emptyJobs(state, true);
    }

    void BM_EmptyJobsDrain(benchmark::State& state)
    {
        emptyJobs(state, false);
    }

    // The master adds a single entry per iteration; the other jobs arise inside the queue through
    // splitPop and followUp, on whichever thread pops or finishes a job.
    void BM_FanOutJobs(benchmark::State& state)
    {
        const int threads = int(state.range(0));
        const int width = FAN_WIDTH, depth = FAN_DEPTH;
        Setup s(threads);
        static zvJobQueue::ProcessJobFunc funcs[] = {workJob};
        s.m_queue->registerJobHandler(0, {funcs, 1, splitPop, followUp});
        for (auto _ : state)
        {
            s.m_queue->addJob(BenchJob(width, depth), zvJobQueue::JOB_LOW_PRIORITY);
            s.run();
        }
        // 2048 pieces times 4 generations: 8192 items per iteration, not the one job added.
        state.SetItemsProcessed(state.iterations() * width * (depth + 1));
    }

    // Has no state, so one instance can stand for many graph nodes and run on several threads at
    // once.
    struct WorkTask : public zvTask
    {
        void process() override { benchmark::DoNotOptimize(work(WORK_STEPS)); }
    };

    void BM_TaskGraph(benchmark::State& state)
    {
        const int threads = int(state.range(0));
        const int layers = GRAPH_LAYERS, width = GRAPH_WIDTH;
        zvTaskQueue* q = new zvTaskQueue();
        zvCpuThreadPoolCinfo pc;
        pc.m_numThreads = threads - 1;
        zvCpuThreadPool* pool = new zvCpuThreadPool(pc);
        WorkTask task;
        zvTaskGraph g;
        for (int i = 0; i < layers * width; i++)
        {
            // The same task object fills each node. The loops below compute ids as layer * width +
            // index, which relies on tasks being numbered from 0 in the order they are added.
            g.addTask(&task);
        }
        // Starts at layer 1: the tasks of layer 0 have no predecessors and are ready at once.
        for (int l = 1; l < layers; l++)
        {
            for (int i = 0; i < width; i++)
            {
                g.addDependency(zvTaskGraph::TaskId(zvUint16((l - 1) * width + i)),
                                zvTaskGraph::TaskId(zvUint16(l * width + i)));
                // The second predecessor is the right-hand neighbour, wrapping at the end of the
                // layer: task 511 (layer 1, index 255) waits for tasks 255 and 0.
                g.addDependency(zvTaskGraph::TaskId(zvUint16((l - 1) * width + (i + 1) % width)),
                                zvTaskGraph::TaskId(zvUint16(l * width + i)));
            }
        }
        for (auto _ : state)
        {
            // The queue is opened before the workers enter and closed before they are waited for,
            // since workers serving an open queue may have more graphs to expect.
            q->open();
            pool->processTaskQueue(q);
            // The graph itself is built once outside the loop; adding it to the queue is part of
            // the measured time.
            zvTaskQueue::GraphId id = q->addGraph(g, 0, zvTaskScheduler::POLICY_CRITICAL_PATH);
            // The master works on the graph as well, which is why the pool was made with one
            // thread fewer.
            q->processTasks(id, zvTaskQueue::WAIT_UNTIL_TASK_READY_OR_GRAPH_FINISHED);
            q->removeGraph(id);
            q->close();
            pool->waitForCompletion();
        }
        state.SetItemsProcessed(state.iterations() * layers * width);
        pool->removeReference();
        q->removeReference();
    }

#if defined(ZV_BENCH_HAVE_TBB)
    // The arena's concurrency includes the calling thread, so it matches a Setup of the same
    // count. Spawning is timed too, which makes BM_EmptyJobs the counterpart.
    void BM_Tbb_EmptyJobs(benchmark::State& state)
    {
        tbb::task_arena arena(int(state.range(0)));
        for (auto _ : state)
        {
            arena.execute(
                [&]
                {
                    tbb::task_group g;
                    for (int i = 0; i < EMPTY_JOBS; i++)
                    {
                        g.run([] {});
                    }
                    // The waiting thread helps run tasks, and the group must be waited for before
                    // it is destroyed.
                    g.wait();
                });
        }
        state.SetItemsProcessed(state.iterations() * EMPTY_JOBS);
    }

    /// One piece of the fan-out: its work, then its follow-up.
    void fanPiece(tbb::task_group& g, int depth)
    {
        benchmark::DoNotOptimize(work(WORK_STEPS));
        if (depth > 0)
        {
            // depth is captured by value because this frame is gone when the task runs. The group
            // outlives it: wait() can't return while the task that spawns the follow-up is still
            // unfinished.
            g.run([&g, depth] { fanPiece(g, depth - 1); });
        }
    }

    // Does the same 8192 calls of work() as BM_FanOutJobs, but one thread spawns the 2048 first
    // pieces in a loop instead of splitting them from an entry.
    void BM_Tbb_FanOutJobs(benchmark::State& state)
    {
        tbb::task_arena arena(int(state.range(0)));
        for (auto _ : state)
        {
            arena.execute(
                [&]
                {
                    tbb::task_group g;
                    for (int i = 0; i < FAN_WIDTH; i++)
                    {
                        g.run([&g] { fanPiece(g, FAN_DEPTH); });
                    }
                    g.wait();
                });
        }
        state.SetItemsProcessed(state.iterations() * FAN_WIDTH * (FAN_DEPTH + 1));
    }

    void BM_Tbb_TaskGraph(benchmark::State& state)
    {
        tbb::task_arena arena(int(state.range(0)));
        typedef tbb::flow::continue_node<tbb::flow::continue_msg> Node;
        for (auto _ : state)
        {
            arena.execute(
                [&]
                {
                    // Nodes and edges are made anew in each iteration, so the measured time
                    // includes building the graph.
                    tbb::flow::graph g;
                    std::vector<Node> nodes;
                    // Edges refer to nodes by address, so the vector must not reallocate once
                    // edges exist.
                    nodes.reserve(GRAPH_LAYERS * GRAPH_WIDTH);
                    for (int i = 0; i < GRAPH_LAYERS * GRAPH_WIDTH; i++)
                    {
                        // A continue_node runs its body after one message from each predecessor,
                        // here two for layers 1 to 7.
                        nodes.emplace_back(g, [](const tbb::flow::continue_msg&)
                                           { benchmark::DoNotOptimize(work(WORK_STEPS)); });
                    }
                    for (int l = 1; l < GRAPH_LAYERS; l++)
                    {
                        for (int i = 0; i < GRAPH_WIDTH; i++)
                        {
                            Node& to = nodes[size_t(l * GRAPH_WIDTH + i)];
                            tbb::flow::make_edge(nodes[size_t((l - 1) * GRAPH_WIDTH + i)], to);
                            tbb::flow::make_edge(nodes[size_t((l - 1) * GRAPH_WIDTH + (i + 1) % GRAPH_WIDTH)], to);
                        }
                    }
                    for (int i = 0; i < GRAPH_WIDTH; i++)
                    {
                        // Layer 0 has no predecessors, so one message starts each of its nodes;
                        // the rest follow along the edges.
                        nodes[size_t(i)].try_put(tbb::flow::continue_msg());
                    }
                    g.wait_for_all();
                });
        }
        state.SetItemsProcessed(state.iterations() * GRAPH_LAYERS * GRAPH_WIDTH);
    }
#endif

    // Adds the powers of two below the core count, then the core count itself. 6 cores give 1, 2,
    // 4, 6; 8 cores give 1, 2, 4, 8. The strict comparison keeps the last one from appearing
    // twice.
    void threadCounts(benchmark::internal::Benchmark* b)
    {
        // hardware_concurrency() may return 0 when the count is unknown; the clamp turns that into
        // 1 and caps large machines at what the queue supports.
        int all = zvClamp(int(std::thread::hardware_concurrency()), 1, int(zvJobQueue::MAX_NUM_CPU_THREADS));
        for (int n : {1, 2, 4, 8})
        {
            if (n < all)
            {
                b->Arg(n);
            }
        }
        b->Arg(all);
        // Much of the work runs on other threads, which the main thread's CPU time would miss.
        b->UseRealTime();
        b->ArgName("threads");
    }
} // namespace

BENCHMARK(BM_EmptyJobs)->Apply(threadCounts);
BENCHMARK(BM_FanOutJobs)->Apply(threadCounts);
BENCHMARK(BM_TaskGraph)->Apply(threadCounts);
BENCHMARK(BM_EmptyJobsDrain)->Apply(threadCounts);
#if defined(ZV_BENCH_HAVE_TBB)
BENCHMARK(BM_Tbb_EmptyJobs)->Apply(threadCounts);
BENCHMARK(BM_Tbb_FanOutJobs)->Apply(threadCounts);
BENCHMARK(BM_Tbb_TaskGraph)->Apply(threadCounts);
#endif

ZV_BENCHMARK_MAIN();
