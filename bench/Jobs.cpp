// Job queue and task queue throughput on 1, 2, 4 and all cores: the master
// thread plus a zvCpuThreadPool drain empty jobs, a fan-out job graph (one
// job split by its pop hook, each piece followed up by its finish hook) and
// a layered task graph.

#include <Support/BenchSupport.h>

#include <Common/Base/System/Hardware/zvHardwareInfo.h>
#include <Common/Base/Thread/JobQueue/zvJobQueue.h>
#include <Common/Base/Thread/Pool/zvCpuThreadPool.h>
#include <Common/Base/Thread/Task/zvTaskQueue.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <thread>
#include <vector>

namespace
{
    struct BenchJob : public zvJob
    {
        BenchJob(int count, int depth)
            : zvJob(0, 0, ZV_JOB_SPU_TYPE_DISABLED, sizeof(BenchJob)), m_count(count), m_depth(depth)
        {
        }
        int m_count;
        int m_depth;
    };
    ZV_JOB_FITS_QUEUE_ENTRY(BenchJob);

    /// Steps of dependent arithmetic per job or task: a few microseconds,
    /// the grain of a physics or AI job.
    constexpr int WORK_STEPS = 2000;

    ZV_NEVER_INLINE float work(int n)
    {
        float x = 1.0f;
        for (int i = 0; i < n; i++)
        {
            x = x * 1.0001f + 0.5f;
        }
        return x;
    }

    zvJobQueue::JobStatus emptyJob(zvJobQueue& q, zvJobQueue::JobQueueEntry& e)
    {
        return q.finishJobAndGetNextJob(&e, e);
    }

    zvJobQueue::JobStatus workJob(zvJobQueue& q, zvJobQueue::JobQueueEntry& e)
    {
        benchmark::DoNotOptimize(work(WORK_STEPS));
        return q.finishJobAndGetNextJob(&e, e);
    }

    zvJobQueue::JobPopFuncResult splitPop(zvJobQueue&, zvJobQueue::DynamicData*, zvJobQueue::JobQueueEntry& in,
                                          zvJobQueue::JobQueueEntry& out)
    {
        BenchJob& j = reinterpret_cast<BenchJob&>(in);
        out = in;
        if (j.m_count > 1)
        {
            j.m_count--;
            reinterpret_cast<BenchJob&>(out).m_count = 1;
            return zvJobQueue::DO_NOT_POP_QUEUE_ENTRY;
        }
        return zvJobQueue::POP_QUEUE_ENTRY;
    }

    zvJobQueue::JobCreationStatus followUp(zvJobQueue&, zvJobQueue::DynamicData*, const zvJobQueue::JobQueueEntry& in,
                                           zvJobQueue::JobQueueEntryInput& out)
    {
        const BenchJob& j = reinterpret_cast<const BenchJob&>(in);
        if (j.m_depth == 0)
        {
            return zvJobQueue::NO_JOB_CREATED;
        }
        BenchJob next(1, j.m_depth - 1);
        out.m_jobPriority = zvJobQueue::JOB_HIGH_PRIORITY;
        std::memcpy(&out.m_job, &next, sizeof(next));
        return zvJobQueue::JOB_CREATED;
    }

    zvJobQueue::JobCreationStatus noFollowUp(zvJobQueue&, zvJobQueue::DynamicData*, const zvJobQueue::JobQueueEntry&,
                                             zvJobQueue::JobQueueEntryInput&)
    {
        return zvJobQueue::NO_JOB_CREATED;
    }

    zvJobQueue::JobPopFuncResult wholePop(zvJobQueue&, zvJobQueue::DynamicData*, zvJobQueue::JobQueueEntry& in,
                                          zvJobQueue::JobQueueEntry& out)
    {
        out = in;
        return zvJobQueue::POP_QUEUE_ENTRY;
    }

    struct Setup
    {
        explicit Setup(int threads)
        {
            zvJobQueueCinfo c;
            c.m_jobQueueHwSetup.m_numCpuThreads = threads;
            c.m_numJobTypes = 1;
            m_queue = new zvJobQueue(c);
            zvCpuThreadPoolCinfo pc;
            pc.m_numThreads = threads - 1;
            m_pool = new zvCpuThreadPool(pc);
        }
        ~Setup()
        {
            m_pool->removeReference();
            delete m_queue;
        }
        void run()
        {
            m_pool->processJobQueue(m_queue);
            m_queue->processAllJobs(false);
            m_pool->waitForCompletion();
        }
        zvJobQueue* m_queue;
        zvCpuThreadPool* m_pool;
    };

    void BM_EmptyJobs(benchmark::State& state)
    {
        const int threads = int(state.range(0));
        const int numJobs = 20000;
        Setup s(threads);
        static zvJobQueue::ProcessJobFunc funcs[] = {emptyJob};
        s.m_queue->registerJobHandler(0, {funcs, 1, wholePop, noFollowUp});
        s.m_queue->reserveQueueCapacityForJobType(0, numJobs);
        std::vector<BenchJob> jobs(numJobs, BenchJob(1, 0));
        std::vector<const zvJob*> ptrs;
        for (auto& j : jobs)
        {
            ptrs.push_back(&j);
        }
        for (auto _ : state)
        {
            s.m_queue->addJobBatch(ptrs.data(), numJobs, zvJobQueue::JOB_LOW_PRIORITY);
            s.run();
        }
        state.SetItemsProcessed(state.iterations() * numJobs);
    }

    void BM_FanOutJobs(benchmark::State& state)
    {
        const int threads = int(state.range(0));
        const int width = 2048, depth = 3;
        Setup s(threads);
        static zvJobQueue::ProcessJobFunc funcs[] = {workJob};
        s.m_queue->registerJobHandler(0, {funcs, 1, splitPop, followUp});
        for (auto _ : state)
        {
            s.m_queue->addJob(BenchJob(width, depth), zvJobQueue::JOB_LOW_PRIORITY);
            s.run();
        }
        state.SetItemsProcessed(state.iterations() * width * (depth + 1));
    }

    struct WorkTask : public zvTask
    {
        void process() override { benchmark::DoNotOptimize(work(WORK_STEPS)); }
    };

    void BM_TaskGraph(benchmark::State& state)
    {
        const int threads = int(state.range(0));
        const int layers = 8, width = 256;
        zvTaskQueue* q = new zvTaskQueue();
        zvCpuThreadPoolCinfo pc;
        pc.m_numThreads = threads - 1;
        zvCpuThreadPool* pool = new zvCpuThreadPool(pc);
        WorkTask task;
        zvTaskGraph g;
        for (int i = 0; i < layers * width; i++)
        {
            g.addTask(&task);
        }
        for (int l = 1; l < layers; l++)
        {
            for (int i = 0; i < width; i++)
            {
                g.addDependency(zvTaskGraph::TaskId(zvUint16((l - 1) * width + i)),
                                zvTaskGraph::TaskId(zvUint16(l * width + i)));
                g.addDependency(zvTaskGraph::TaskId(zvUint16((l - 1) * width + (i + 1) % width)),
                                zvTaskGraph::TaskId(zvUint16(l * width + i)));
            }
        }
        for (auto _ : state)
        {
            q->open();
            pool->processTaskQueue(q);
            zvTaskQueue::GraphId id = q->addGraph(g, 0, zvTaskScheduler::POLICY_CRITICAL_PATH);
            q->processTasks(id, zvTaskQueue::WAIT_UNTIL_TASK_READY_OR_GRAPH_FINISHED);
            q->removeGraph(id);
            q->close();
            pool->waitForCompletion();
        }
        state.SetItemsProcessed(state.iterations() * layers * width);
        pool->removeReference();
        q->removeReference();
    }

    void threadCounts(benchmark::internal::Benchmark* b)
    {
        int all = zvClamp(int(std::thread::hardware_concurrency()), 1, int(zvJobQueue::MAX_NUM_CPU_THREADS));
        for (int n : {1, 2, 4})
        {
            if (n < all)
            {
                b->Arg(n);
            }
        }
        b->Arg(all);
        b->UseRealTime();
        b->ArgName("threads");
    }
} // namespace

BENCHMARK(BM_EmptyJobs)->Apply(threadCounts);
BENCHMARK(BM_FanOutJobs)->Apply(threadCounts);
BENCHMARK(BM_TaskGraph)->Apply(threadCounts);

ZV_BENCHMARK_MAIN();
