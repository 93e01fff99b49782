/*
 * Fills in the fields of the step's job records; nothing here queues or runs a job. The first
 * integrate job sets the shared island and thread fields itself, and the other constructors copy
 * them from a preceding job, so a value travels down the chain until a constructor or its caller
 * replaces it. Each concrete record hands its own sizeof up to the base, because a base cannot
 * know how many bytes the derived fields add. Pointers are stored as given, so what they point to
 * must outlive the record and its copies.
 */
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpDynamicsJob.h>

#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpBuildJacobianTask.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>

// Only reads prev, so several jobs can be built from the same one. The job type is not inherited
// from prev: it comes from the argument, whose default is the dynamics type.
zvpDynamicsJob::zvpDynamicsJob(JobSubType subType, zvUint8 spuType, zvUint16 size, const zvpDynamicsJob& prev,
                               zvUint8 jobType)
    : zvpDynamicsJob(subType, spuType, size, prev.m_islandIndex, prev.m_island, prev.m_taskHeader,
                     prev.m_mtThreadStructure, jobType)
{
}

// Both construction paths end here. The base takes the job type before the processor kind, the
// reverse of the order in which this constructor's callers supply them.
zvpDynamicsJob::zvpDynamicsJob(JobSubType subType, zvUint8 spuType, zvUint16 size, zvUint16 islandIndex,
                               zvpSimulationIsland* island, zvpBuildJacobianTaskHeader* header,
                               zvpMtThreadStructure* tl, zvUint8 jobType)
    : zvJob(zvUint8(subType), jobType, spuType, size), m_islandIndex(islandIndex), m_island(island),
      m_taskHeader(header), m_mtThreadStructure(tl)
{
}

// Starts a chain, so there is no prev to copy from: the index is fixed at 0, which means
// firstIsland must be the active island at index 0. The task header is null, and jobs built from
// this one inherit that null until a header is assigned.
zvpIntegrateJob::zvpIntegrateJob(zvpSimulationIsland* firstIsland, zvpMtThreadStructure* tl, int numIslands)
    : zvpDynamicsJob(DYNAMICS_JOB_INTEGRATE, 2, sizeof(zvpIntegrateJob), 0, firstIsland, ZV_NULL, tl),
      m_numIslands(numIslands)
{
}

// The range is narrowed to 16 bits, so first and num must each lie in 0 to 65535.
zvpBuildAccumulatorsJob::zvpBuildAccumulatorsJob(const zvpDynamicsJob& prev, zvpEntity* const* entities, int first,
                                                 int num)
    : zvpDynamicsJob(DYNAMICS_JOB_BUILD_ACCUMULATORS, 1, sizeof(zvpBuildAccumulatorsJob), prev),
      m_islandEntitiesArray(entities), m_firstEntityIdx(zvUint16(first)), m_numEntities(zvUint16(num))
{
}

zvpFillJacobianTasksJob::zvpFillJacobianTasksJob(const zvpDynamicsJob& prev, int firstFill, int numFills)
    : zvpDynamicsJob(DYNAMICS_JOB_FILL_JACOBIAN_TASKS, 1, sizeof(zvpFillJacobianTasksJob), prev),
      m_firstFill(firstFill), m_numFills(numFills)
{
}

zvpFireLocalSetupCallbacksJob::zvpFireLocalSetupCallbacksJob(const zvpDynamicsJob& prev, int firstCallback,
                                                             int numCallbacks)
    : zvpDynamicsJob(DYNAMICS_JOB_FIRE_LOCAL_SETUP_CALLBACKS, 1, sizeof(zvpFireLocalSetupCallbacksJob), prev),
      m_firstCallback(firstCallback), m_numCallbacks(numCallbacks)
{
}

zvpBuildJacobiansJob::zvpBuildJacobiansJob(const zvpDynamicsJob& prev, zvpBuildJacobianTask* task,
                                           const zvpConstraintQueryIn* queryIn, zvUint8 solveInSingleThread)
    : zvpDynamicsJob(DYNAMICS_JOB_BUILD_JACOBIANS, 1, sizeof(zvpBuildJacobiansJob), prev), m_buildJacobianTask(task),
      m_constraintQueryIn(queryIn), m_solveInSingleThread(solveInSingleThread)
{
}

// Reads the bases and counts from the header argument once, so they must be final by now; later
// changes to the header do not reach this job. The inherited m_taskHeader still comes from prev,
// not from this argument.
zvpSolveConstraintsJob::zvpSolveConstraintsJob(const zvpDynamicsJob& prev, const zvpBuildJacobianTaskHeader& header,
                                               bool solveOnOneProcessor)
    : zvpDynamicsJob(DYNAMICS_JOB_SOLVE_CONSTRAINTS, solveOnOneProcessor ? 2 : 1, sizeof(zvpSolveConstraintsJob), prev),
      m_buffer(header.m_buffer), m_bufferSize(header.m_bufferSize)
{
    // Offsets are byte distances, hence the char pointer. With the buffer at 0x1000 and the
    // accumulators at 0x1080, the stored offset is 128. Each base must belong to this buffer and
    // lie close enough for the distance to fit 32 bits.
    const char* base = static_cast<const char*>(header.m_buffer);
    m_accumulatorsOffset = zvInt32(reinterpret_cast<const char*>(header.m_accumulatorsBase) - base);
    m_schemasOffset = zvInt32(reinterpret_cast<const char*>(header.m_schemasBase) - base);
    m_solverElemTempOffset = zvInt32(static_cast<const char*>(header.m_solverTempBase) - base);
    m_numSolverResults = header.m_numSolverResults;
    m_numSolverElemTemps = header.m_numSolverElemTemps;
}

// Takes the size as an argument because the derived jobs differ in length: the
// integrate-velocities job adds fields after the range that sizeof of this type would leave out.
zvpAccumulatorRangeJob::zvpAccumulatorRangeJob(JobSubType subType, const zvpDynamicsJob& prev,
                                               zvpVelocityAccumulator* begin, zvpVelocityAccumulator* end,
                                               zvUint16 size)
    : zvpDynamicsJob(subType, 1, size, prev), m_accumulators(begin), m_accumulatorsEnd(end)
{
}

// Starts at part 0 with m_jobsLeft at 0, which selects one job per part. A creator that wants a
// set number of jobs has to write m_jobsLeft after construction.
zvpSolveConstraintBatchJob::zvpSolveConstraintBatchJob(const zvpDynamicsJob& prev, zvpSolveConstraintBatchTask* task,
                                                       int microStep)
    : zvpDynamicsJob(DYNAMICS_JOB_SOLVE_CONSTRAINT_BATCH, 1, sizeof(zvpSolveConstraintBatchJob), prev),
      m_currentSolverMicroStep(microStep), m_numIterations(0), m_currentSolverIteration(0), m_part(0), m_jobsLeft(0),
      m_solveConstraintBatchTask(task)
{
}

zvpSolveIntegrateVelocitiesJob::zvpSolveIntegrateVelocitiesJob(const zvpDynamicsJob& prev,
                                                               zvpVelocityAccumulator* begin,
                                                               zvpVelocityAccumulator* end, int microStep)
    : zvpAccumulatorRangeJob(DYNAMICS_JOB_SOLVE_INTEGRATE_VELOCITIES, prev, begin, end,
                             sizeof(zvpSolveIntegrateVelocitiesJob)),
      m_currentSolverMicroStep(microStep), m_solvingFinished(0)
{
}

zvpSolveExportResultsJob::zvpSolveExportResultsJob(const zvpDynamicsJob& prev, zvpSolveConstraintBatchTask* task,
                                                   JobSubType subType, zvUint16 size)
    : zvpDynamicsJob(subType, 1, size, prev), m_solveConstraintBatchTask(task)
{
}

// Reuses the export job's task pointer under its own sub-type and size. Both entity values are cut
// to 16 bits, so they must not exceed 65535.
zvpIntegrateMotionJob::zvpIntegrateMotionJob(const zvpDynamicsJob& prev, zvpSolveConstraintBatchTask* firstSolveTask,
                                             void* buffer, int firstEntity, int numEntities, bool withoutSolver,
                                             zvUint8 spuType)
    : zvpSolveExportResultsJob(prev, firstSolveTask, DYNAMICS_JOB_INTEGRATE_MOTION, sizeof(zvpIntegrateMotionJob)),
      m_buffer(buffer), m_numEntities(zvUint16(numEntities)), m_firstEntityIdx(zvUint16(firstEntity)),
      m_numInactiveFrames(0), m_applyForcesAndStepMotionOnly(withoutSolver ? 1 : 0)
{
    // The export constructor always passes kind 1, so the caller's choice has to be written over
    // it afterwards.
    m_jobSpuType = spuType;
}

zvpBroadPhaseJob::zvpBroadPhaseJob(const zvpDynamicsJob& prev, zvpBuildJacobianTaskHeader* header)
    : zvpDynamicsJob(DYNAMICS_JOB_BROADPHASE, 2, sizeof(zvpBroadPhaseJob), prev)
{
    // Replaces the header just copied from prev, so jobs later built from this one inherit the new
    // header.
    m_taskHeader = header;
}

zvpPostCollideJob::zvpPostCollideJob(const zvpDynamicsJob& prev, zvpAgentSectorHeader* header)
    : zvpDynamicsJob(DYNAMICS_JOB_POST_COLLIDE, 2, sizeof(zvpPostCollideJob), prev), m_header(header)
{
}

// Shared by the sector and entry jobs. Fields it does not set, such as m_header, the track type
// and the claiming counts, keep their defaults unless the constructor or creator sets them. Counts
// and the task index must fit 16 bits.
void zvpAgentSectorBaseJob::setRange(const zvStepInfo& stepInfo, void* const* elements, int numElements,
                                     int elementsPerTask, int taskIndex, int lastField)
{
    m_taskIndex = zvUint16(taskIndex);
    m_numElements = zvUint16(numElements);
    m_numElementsPerTask = zvUint16(elementsPerTask);
    m_elements = elements;
    m_stepInfo = stepInfo;
    // The meaning depends on the caller: bytes used in the last sector for a sector job, the
    // quality override for an entry job.
    m_bytesUsedInLastSector = zvUint16(lastField);
}

// Leaves m_header null, unlike the entry job, so a creator whose job needs the header must assign
// it after construction.
zvpAgentSectorJob::zvpAgentSectorJob(const zvpDynamicsJob& prev, const zvStepInfo& stepInfo, void* const* sectors,
                                     int numSectors, int sectorsPerTask, int bytesInLastSector, int taskIndex,
                                     TrackType track, zvUint8 jobType)
    : zvpAgentSectorBaseJob(DYNAMICS_JOB_AGENT_SECTOR, 1, sizeof(zvpAgentSectorJob), prev, jobType)
{
    setRange(stepInfo, sectors, numSectors, sectorsPerTask, taskIndex, bytesInLastSector);
    m_agentTrackType = zvUint8(track);
}

// The track type stays 0, which is neither of the TrackType values, and the job type is fixed to
// collide rather than chosen by the caller.
zvpAgentNnEntryJob::zvpAgentNnEntryJob(const zvpDynamicsJob& prev, const zvStepInfo& stepInfo, void* const* entries,
                                       int numEntries, int entriesPerTask, int qualityOverride,
                                       zvpAgentSectorHeader* header, int taskIndex)
    : zvpAgentSectorBaseJob(DYNAMICS_JOB_AGENT_NN_ENTRY, 1, sizeof(zvpAgentNnEntryJob), prev, ZV_JOB_TYPE_COLLIDE)
{
    setRange(stepInfo, entries, numEntries, entriesPerTask, taskIndex, qualityOverride);
    m_header = header;
}
