/*
 * Judges a job queue finished from its wait policy, active counts and queued jobs, read under one
 * hold of the lock.
 */
#include <Common/Base/Thread/Pool/zvThreadPool.h>
#include <Common/Base/Thread/JobQueue/zvJobQueue.h>

bool zvThreadPool::isQueueFinished(zvJobQueue& queue)
{
    zvJobQueue::DynamicData* data = queue.lockQueue();
    bool finished = data->m_waitPolicy != zvJobQueue::WAIT_INDEFINITELY;
    // A false result skips the remaining checks but still reaches the unlock.
    for (int t = 0; finished && t < queue.getNumJobTypes(); t++)
    {
        finished = data->m_numActiveJobs[t] == 0;
    }
    for (int r = 0; finished && r < queue.getNumQueues(); r++)
    {
        finished = data->m_jobQueue[r].isEmpty();
    }
    queue.unlockQueue(data);
    return finished;
}
