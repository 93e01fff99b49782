#pragma once

// The jobs that carry an island's dynamics from its accumulators to its
// integrated motions once the integrate job has made the island's task
// header and tasks. Each finishes its job and fetches the next into the same
// record, returning that call's status; the job graph decides what follows.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Thread/JobQueue/zvJobQueue.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/Cpu/zvpCpuJobFunction.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpBuildJacobianTask.h>

class zvpConstraintQueryIn;
class zvpJacobianSchema;
class zvpSimulationIsland;
class zvpVelocityAccumulator;
struct zvpMtThreadStructure;

/// What the Jacobians of one build task are built from.
struct zvpBuildJacobianTaskInput
{
    const zvpBuildJacobianTask::AtomInfo* m_atomInfos;
    int m_numAtomInfos;
    zvpVelocityAccumulator* m_accumulators;
    zvpJacobianSchema* m_schemas;
    zvpJacobianSchema* m_schemasOfNextTask;
    /// Links the task's stream to the next task's (the island is solved in one thread).
    bool m_chainToNextTask;
};

/// Builds the task's schemas and its terminator: a goto record to the next task's schemas when chained and
/// they lie ahead, else an end record. Returns the end of what was written.
zvpJacobianSchema* zvpBuildJacobiansOfTask(const zvpConstraintQueryIn& queryIn, const zvpBuildJacobianTaskInput& task);

/// Splits the island into islandsOut (which must be empty); its old entity storage stays with the task header.
void zvpCpuSplitSimulationIsland(zvpSimulationIsland* island, zvArray<zvpSimulationIsland*>& islandsOut);

namespace zvpCpuConstraintJobs
{
    using Entry = zvJobQueue::JobQueueEntry;
    using Status = zvJobQueue::JobStatus;

    /// The integrate-motion job's motion modes.
    enum MotionMode
    {
        FROM_ACCUMULATORS = 0,
        WITHOUT_SOLVER = 1,
        /// The solve was skipped: the motions keep their state, only the AABBs are refreshed.
        KEEP_MOTIONS = 2
    };
} // namespace zvpCpuConstraintJobs

zvpCpuJobFunction zvpCpuBuildAccumulatorsJob;
/// Groups the island's constraints into tasks once every accumulator piece has listed its bodies' ones.
zvpCpuJobFunction zvpCpuCreateJacobianTasksJob;
zvpCpuJobFunction zvpCpuFillJacobianTasksJob;
zvpCpuJobFunction zvpCpuFireJacobianSetupCallbackJob;
zvpCpuJobFunction zvpCpuFireLocalSetupCallbacksJob;
zvpCpuJobFunction zvpCpuBuildJacobiansJob;
zvpCpuJobFunction zvpCpuSplitSimulationIslandJob;
/// A whole island in one thread. Temporaries that would pass the buffer or are misaligned are reported and
/// that island is not solved this step (nothing is written past the buffer).
zvpCpuJobFunction zvpCpuSolveConstraintsJob;
zvpCpuJobFunction zvpCpuSolveApplyGravityJob;
zvpCpuJobFunction zvpCpuSolveConstraintBatchJob;
zvpCpuJobFunction zvpCpuSolveIntegrateVelocitiesJob;
zvpCpuJobFunction zvpCpuSolveExportResultsJob;
zvpCpuJobFunction zvpCpuIntegrateMotionJob;
