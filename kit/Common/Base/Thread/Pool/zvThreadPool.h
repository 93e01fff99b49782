#pragma once

// A set of worker threads that drain a job queue or a task queue while the
// master thread does its own share. Each worker carries its own worker index
// (1 and up) and memory router.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Object/zvReferencedObject.h>

class zvJobQueue;
class zvTaskQueue;

/// What one thread's timer stream recorded: its start and its current write position.
struct zvTimerData
{
    const char* m_streamBegin;
    const char* m_streamEnd;
};

class zvThreadPool : public zvReferencedObject
{
public:
    /// Every worker runs processAllJobs on the queue until it returns. A queue that lets idle
    /// threads go and holds no job at this call is finished already: no worker is started.
    virtual void processJobQueue(zvJobQueue* queue) = 0;
    /// Every worker runs the task loop (any graph) until the queue is closed.
    virtual void processTaskQueue(zvTaskQueue* queue) = 0;
    /// As processTaskQueue, with at most maxThreads workers (none when below 1): a caller that knows
    /// how few tasks there are saves the wake-up of workers that would find none. A pool that
    /// cannot choose starts them all.
    virtual void processTaskQueueWithThreads(zvTaskQueue* queue, int /*maxThreads*/) { processTaskQueue(queue); }
    /// Returns after every worker has come back from the current work.
    virtual void waitForCompletion() = 0;
    virtual bool isProcessing() const = 0;
    virtual int getNumThreads() const = 0;

    /// Appends the (begin, end) of every worker's timer stream, in worker order, growing the array
    /// through alloc. Workers that keep no stream add nothing. Call while the pool is not processing.
    virtual void getTimerData(zvArrayBase<zvTimerData>& /*out*/, zvMemoryAllocator& /*alloc*/) const {}
    /// Empties the workers' timer streams, for the next frame's. Call while the pool is not processing.
    virtual void clearTimerData() {}

    /// The queue lets idle threads go and holds no job, queued or running: processAllJobs would
    /// return at once on every thread but the master, so starting workers would only cost their
    /// wake and the wait for them. Takes the queue's lock.
    static bool isQueueFinished(zvJobQueue& queue);
};
