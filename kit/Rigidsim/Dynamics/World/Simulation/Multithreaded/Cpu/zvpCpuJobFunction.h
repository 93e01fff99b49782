#pragma once

// The one signature of the multithreaded step's job functions (all but the
// integrate job): the calling thread's structure, the queue, and the job,
// whose record on return holds the next job the queue handed out.

#include <Common/Base/Thread/JobQueue/zvJobQueue.h>

struct zvpMtThreadStructure;

using zvpCpuJobFunction = zvJobQueue::JobStatus(zvpMtThreadStructure& tl, zvJobQueue& queue,
                                                zvJobQueue::JobQueueEntry& job);
