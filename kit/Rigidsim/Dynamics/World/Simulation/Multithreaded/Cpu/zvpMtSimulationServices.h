#pragma once

// What the dynamics jobs take from the multithreaded simulation that runs
// them, and the table through which its dispatcher reaches them. The
// simulation derives from the continuous one: the broadphase job updates
// its islands through that simulation's broadphase, the agent jobs hand
// their time-of-impact events to it.

#include <Common/Base/Thread/JobQueue/zvJobQueue.h>

class zvpAgentNnEntry;
class zvpSimulation;
struct zvpMtThreadStructure;
struct zvpProcessCollisionOutput;

/// The multithreaded simulation's tuning: islands whose larger of entity and constraint count reaches the
/// limit are solved by jobs, smaller ones inside their integrate job.
struct zvpMultithreadConfig
{
    zvUint32 m_maxNumConstraintsSolvedSingleThreaded = 70;
};

namespace zvpMtSimulationServices
{
    /// The simulation's limit; a simulation that keeps no configuration leaves the default.
    zvUint32 getMultithreadLimit(zvpSimulation* simulation);

    /// Agent jobs run at once: the event goes in under a lock shared by all of them.
    void addToiEvent(zvpSimulation* simulation, const zvpProcessCollisionOutput& output, const zvpAgentNnEntry& entry);

    /// The job functions of the dynamics and collide sub-types (null for the post-collide job, which the
    /// simulation owns). Each takes the thread structure from its job.
    const zvJobQueue::ProcessJobFunc* getJobFunctions();

    /// The job function of one sub-type; an unknown one reports and ends the queue's run for the caller.
    zvJobQueue::JobStatus processJob(zvJobQueue& queue, zvJobQueue::JobQueueEntry& job);
} // namespace zvpMtSimulationServices
