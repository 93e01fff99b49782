#pragma once

// A set of worker threads that drain a job queue or a task queue while the
// master thread does its own share. Each worker carries its own worker index
// (1 and up) and memory router.

#include <Common/Base/Object/zvReferencedObject.h>

class zvJobQueue;
class zvTaskQueue;

class zvThreadPool : public zvReferencedObject
{
public:
    /// Every worker runs processAllJobs on the queue until it returns. A queue that lets idle
    /// threads go and holds no job at this call is finished already: no worker is started.
    virtual void processJobQueue(zvJobQueue* queue) = 0;
    /// Every worker runs the task loop (any graph) until the queue is closed.
    virtual void processTaskQueue(zvTaskQueue* queue) = 0;
    /// Returns after every worker has come back from the current work.
    virtual void waitForCompletion() = 0;
    virtual bool isProcessing() const = 0;
    virtual int getNumThreads() const = 0;

    /// The queue lets idle threads go and holds no job, queued or running: processAllJobs would
    /// return at once on every thread but the master, so starting workers would only cost their
    /// wake and the wait for them. Takes the queue's lock.
    static bool isQueueFinished(zvJobQueue& queue);
};
