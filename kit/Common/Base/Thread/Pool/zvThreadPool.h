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
    /// Every worker runs processAllJobs on the queue until it returns.
    virtual void processJobQueue(zvJobQueue* queue) = 0;
    /// Every worker runs the task loop (any graph) until the queue is closed.
    virtual void processTaskQueue(zvTaskQueue* queue) = 0;
    /// Returns after every worker has come back from the current work.
    virtual void waitForCompletion() = 0;
    virtual bool isProcessing() const = 0;
    virtual int getNumThreads() const = 0;
};
