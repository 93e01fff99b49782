#pragma once

// Runs a job queue to its end on the calling thread and, for more than one
// thread, on pool workers beside it.

#include <Common/Base/Thread/JobQueue/zvJobQueue.h>
#include <Common/Base/Thread/Pool/zvCpuThreadPool.h>

namespace zvTest
{
    inline zvJobQueueCinfo jobQueueInfo(int threads)
    {
        zvJobQueueCinfo c;
        c.m_jobQueueHwSetup.m_numCpuThreads = threads;
        return c;
    }

    inline void processOnThreads(zvJobQueue& queue, int threads)
    {
        zvCpuThreadPool* pool = ZV_NULL;
        if (threads > 1)
        {
            zvCpuThreadPoolCinfo pc;
            pc.m_numThreads = threads - 1;
            pool = new zvCpuThreadPool(pc);
            pool->processJobQueue(&queue);
        }
        queue.processAllJobs(false);
        if (pool != ZV_NULL)
        {
            pool->waitForCompletion();
            pool->removeReference();
        }
    }
} // namespace zvTest
