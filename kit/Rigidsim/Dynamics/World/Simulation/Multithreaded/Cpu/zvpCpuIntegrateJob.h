#pragma once

// The first job of every active island in a multithreaded step: takes the
// island's solver memory, runs its actions, creates its task header,
// decides whether it is split this step, and then either turns the island
// into jobs (large islands with constraints), solves and integrates it in
// place (small ones), or integrates an island without constraints here or
// in an integrate-motion job. The inline paths end by posting the island's
// broadphase job.

#include <Common/Base/Thread/JobQueue/zvJobQueue.h>

class zvpSimulationIsland;
struct zvpMtThreadStructure;

namespace zvpCpuIntegrateJobUtil
{
    /// Consecutive tries of the solver allocation, with the queue empty, before the step fails.
    constexpr int MAX_SOLVER_MEMORY_RETRIES = 256;
    constexpr int SPIN_ITERATIONS_PER_RETRY = 4000;

    /// Advances the island's split counter and says whether it is split this step; clears the loosely
    /// connected flag of an island grown to the world's desired size.
    bool decideSplit(zvpSimulationIsland& island, zvUint32 minDesiredIslandSize, bool wantSimulationIslands);
} // namespace zvpCpuIntegrateJobUtil

/// Job function of sub-type 0. jobInOut is also the thread's job buffer: on return it holds the next job
/// and the status is that of the queue call that fetched it. jobWasReplaced is 1 only when the job gave its
/// thread to another job before doing any work (solver memory not available yet).
zvJobQueue::JobStatus zvpCpuIntegrateJob(zvpMtThreadStructure& tl, zvJobQueue& queue,
                                         zvJobQueue::JobQueueEntry& jobInOut, zvUint8& jobWasReplaced);
