#pragma once

// The kit's default thread pool: std::thread workers that sleep until given
// a queue, run it to the end and report back.

#include <Common/Base/Thread/Pool/zvThreadPool.h>

#include <condition_variable>
#include <mutex>
#include <thread>

struct zvCpuThreadPoolCinfo
{
    /// Worker threads besides the master; the job queue holds 12 threads in all.
    int m_numThreads = 1;
    /// Name given to each worker (the system keeps 15 characters).
    const char* m_threadName = "zvWorker";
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
    void waitForCompletion() override;
    bool isProcessing() const override;
    int getNumThreads() const override { return m_numThreads; }

private:
    enum Work
    {
        WORK_NONE,
        WORK_JOBS,
        WORK_TASKS,
        WORK_QUIT
    };

    void start(Work work, void* queue);
    void workerMain(int workerIndex);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::thread m_threads[MAX_NUM_THREADS];
    int m_numThreads;
    const char* m_threadName;
    /// Bumped for every new piece of work.
    zvUint32 m_generation;
    Work m_work;
    void* m_queue;
    int m_numBusy;
};
