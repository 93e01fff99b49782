#pragma once

// The kit's default thread pool: std::thread workers that sleep until given
// a queue, run it to the end and report back. Work is handed out by bumping
// a generation counter and the workers report back through a busy count,
// both waited on directly (a short spin, then a futex-style wait): no mutex
// that a crowd of woken workers would queue on one after another. Each
// worker takes one of the generation's starts before it reads the work, so
// that the wait at the end can let off those not yet started on a job queue
// that has nothing left for them. A sleeper waits on a word of its own and
// is woken by name: the thread that hands out the work wakes only the first
// few, and each worker that takes a start wakes a few more while starts are
// left, so that a wake-up, some microseconds of system call each, is paid
// mostly off the handing thread.

#include <Common/Base/Thread/Pool/zvThreadPool.h>

#include <atomic>
#include <thread>

struct zvCpuThreadPoolCinfo
{
    /// Worker threads besides the master; the job queue holds 12 threads in all.
    int m_numThreads = 1;
    /// Name given to each worker (the system keeps 15 characters).
    const char* m_threadName = "zvWorker";
    /// Bytes of each worker's timer stream; 0: the workers record no timers.
    int m_timerBufferPerThreadAllocation = 0;
};

class zvCpuThreadPool : public zvThreadPool
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvCpuThreadPool)

    static constexpr int MAX_NUM_THREADS = 11;

    /// The calling thread must have a memory router; workers get their own
    /// from the installed memory system.
    explicit zvCpuThreadPool(const zvCpuThreadPoolCinfo& cinfo);
    /// Waits for the current work, then ends the workers.
    ~zvCpuThreadPool() override;

    void processJobQueue(zvJobQueue* queue) override;
    void processTaskQueue(zvTaskQueue* queue) override;
    void processTaskQueueWithThreads(zvTaskQueue* queue, int maxThreads) override;
    void waitForCompletion() override;
    bool isProcessing() const override;
    int getNumThreads() const override { return m_numThreads; }
    void getTimerData(zvArrayBase<zvTimerData>& out, zvMemoryAllocator& alloc) const override;
    void clearTimerData() override;
    /// Times a worker has come back from sleeping for work, since the pool was made: a worker woken
    /// for a start another one took counts, one that found the work while it spun does not.
    zvUint32 getNumWakeUps() const { return m_numWakeUps.load(std::memory_order_relaxed); }
    /// Workers asleep for work, or about to be: those done spinning for it.
    int getNumSleepingWorkers() const { return m_numSleeping.load(std::memory_order_acquire); }

private:
    enum Work
    {
        WORK_NONE,
        WORK_JOBS,
        WORK_TASKS,
        WORK_QUIT
    };

    /// Sleepers the thread handing out work wakes itself, and those each started worker wakes.
    static constexpr int WAKES_BY_HANDER = 2;
    static constexpr int WAKES_BY_WORKER = 2;

    static constexpr int COUNT_BITS = 8;
    static constexpr zvUint32 packStarts(zvUint32 generation, int count)
    {
        return (generation << COUNT_BITS) | zvUint32(count);
    }
    static constexpr zvUint32 startsGeneration(zvUint32 starts) { return starts >> COUNT_BITS; }
    static constexpr int startsCount(zvUint32 starts) { return int(starts & ((1u << COUNT_BITS) - 1)); }

    /// Processing the queue would bring every worker straight back, without a report.
    bool workersWouldOnlyReturn(zvJobQueue& queue) const;
    /// Hands the work to numWorkers of the workers (all of them by default).
    void start(Work work, void* queue, int numWorkers = -1);
    /// A worker's claim on one start of the generation it saw; false when let off or outdated.
    bool takeStart(zvUint32 generation);
    /// Takes back the starts no worker has claimed; they count as reported back.
    void letOffUnstartedWorkers();
    /// Wakes up to numWakes sleepers that have not seen generation, while starts of it are left.
    void wakeSleepers(zvUint32 generation, int numWakes);
    /// Sleeps until woken by name or generation moves past seen; whether the wait blocked.
    bool sleep(int workerIndex, zvUint32 seen);
    void workerMain(int workerIndex);

    std::thread m_threads[MAX_NUM_THREADS];
    int m_numThreads;
    const char* m_threadName;
    /// Bumped (release) for every new piece of work, after m_work and m_queue are set.
    std::atomic<zvUint32> m_generation;
    /// The current generation (its low 24 bits) over the count of starts still to claim.
    std::atomic<zvUint32> m_starts;
    Work m_work;
    void* m_queue;
    /// The task queue's run when it was handed out: the workers leave at that run's close, also when
    /// the queue is opened again before they are back.
    zvUint32 m_taskRun = 0;
    /// Workers not yet back from the current work, or yet to start it.
    std::atomic<int> m_numBusy;
    /// Each worker's timer stream, set before the constructor returns; null without one.
    class zvMonitorStream* m_streams[MAX_NUM_THREADS] = {};
    int m_timerBufferSize;
    /// Workers that have set up their stream; the constructor waits for all of them.
    std::atomic<int> m_numReady;
    std::atomic<zvUint32> m_numWakeUps{0};
    /// Workers done spinning for work, between their last look at the generation and their wake.
    std::atomic<int> m_numSleeping{0};
    /// One bit per worker (bit i for worker i + 1) registered asleep and not yet claimed by a
    /// waker. A sleeper sets its bit before its last look at the generation, and a start stores
    /// the generation before it reads the bits: one of the two sees the other.
    std::atomic<zvUint32> m_sleepers{0};
    /// When the current generation was handed out: a worker's idle gap ends there, not when its
    /// wake-up came through, which takes tens of microseconds more on a busy machine. Measured
    /// with the wake-up, a gap a spin would have covered looked too long to spin for, and the
    /// spin, once cut, never grew back.
    std::atomic<zvUint64> m_startedAt{0};
    /// Starts the current generation handed out.
    int m_numStarts = 0;
    /// Wake-ups a generation may still hand out: no more than its starts.
    std::atomic<int> m_wakesLeft{0};
    /// A worker's own wait, on a line of its own.
    struct alignas(64) Sleeper
    {
        /// Set by the waker that claimed the sleeper's bit.
        std::atomic<zvUint32> m_woken{0};
        /// The generation the sleeper had seen when it set its bit: a worker back asleep in the
        /// generation it ran is not woken for it.
        std::atomic<zvUint32> m_seen{0};
    };
    Sleeper m_sleeping[MAX_NUM_THREADS];
};
