/*
 * Routes dynamics jobs to their functions through a table indexed by sub-type, and gives those
 * functions the simulation's single-thread solve limit and its intake of time-of-impact events.
 * processJob reads the sub-type from the job record, and the table's wrappers read the thread
 * structure from the same record, so both must be set before a job is run. The world's simulation
 * type decides which lock guards an event's insertion.
 */
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/Cpu/zvpMtSimulationServices.h>

#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Thread/CriticalSection/zvCriticalSection.h>
#include <Rigidsim/Dynamics/World/Simulation/Continuous/zvpContinuousSimulation.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/Cpu/zvpCpuBroadPhaseJob.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/Cpu/zvpCpuConstraintJobs.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/Cpu/zvpCpuIntegrateJob.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpDynamicsJob.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpMultiThreadedSimulation.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>

using Entry = zvJobQueue::JobQueueEntry;
using Status = zvJobQueue::JobStatus;

namespace
{
    // One lock for the whole process, so jobs of different continuous worlds also wait for each
    // other here.
    zvCriticalSection s_toiEventLock(4000);

    /// A job function as the queue calls it: the thread structure comes from the job.
    template <zvpCpuJobFunction* F> Status adapt(zvJobQueue& queue, Entry& job)
    {
        // F is a template argument, so each instance is a plain function that fits the table
        // without any captured state.
        return F(*zvpJobOf<zvpDynamicsJob>(job).m_mtThreadStructure, queue, job);
    }

    // The integrate job has an extra output parameter, so adapt cannot wrap it; the output is
    // dropped here.
    Status integrate(zvJobQueue& queue, Entry& job)
    {
        zvUint8 replaced;
        return zvpCpuIntegrateJob(*zvpJobOf<zvpDynamicsJob>(job).m_mtThreadStructure, queue, job, replaced);
    }

    // The row order must match the sub-type values in zvpDynamicsJob. A row missing at the end
    // would still compile, as a null entry.
    constexpr zvJobQueue::ProcessJobFunc s_jobFunctions[zvpDynamicsJob::DYNAMICS_JOB_END] = {
        integrate,
        adapt<zvpCpuBuildAccumulatorsJob>,
        adapt<zvpCpuCreateJacobianTasksJob>,
        adapt<zvpCpuFireJacobianSetupCallbackJob>,
        adapt<zvpCpuBuildJacobiansJob>,
        adapt<zvpCpuSplitSimulationIslandJob>,
        adapt<zvpCpuSolveConstraintsJob>,
        adapt<zvpCpuSolveApplyGravityJob>,
        adapt<zvpCpuSolveConstraintBatchJob>,
        adapt<zvpCpuSolveIntegrateVelocitiesJob>,
        adapt<zvpCpuSolveExportResultsJob>,
        adapt<zvpCpuIntegrateMotionJob>,
        adapt<zvpCpuBroadPhaseJob>,
        adapt<zvpCpuAgentSectorJob>,
        ZV_NULL, // post-collide: the simulation's
        adapt<zvpCpuAgentSectorJob>,
        adapt<zvpCpuFillJacobianTasksJob>,
        adapt<zvpCpuFireLocalSetupCallbacksJob>,
        ZV_NULL, // the dummy is finished, never run
    };
} // namespace

zvUint32 zvpMtSimulationServices::getMultithreadLimit(zvpSimulation* simulation)
{
    zvpMultithreadConfig config;
    // With a null simulation the config keeps its member default of 70.
    if (simulation != ZV_NULL)
        simulation->getMultithreadConfig(config);
    return config.m_maxNumConstraintsSolvedSingleThreaded;
}

void zvpMtSimulationServices::addToiEvent(zvpSimulation* simulation, const zvpProcessCollisionOutput& output,
                                          const zvpAgentNnEntry& entry)
{
    // A multithreaded world reads its events under the simulation's own section, so the insertion takes
    // that one; the job functions driven on a continuous world share one lock of their own.
    if (simulation->m_world->m_simulationType == zvpWorldCinfo::SIMULATION_TYPE_MULTITHREADED)
    {
        // The type test above is what makes this unchecked cast valid.
        auto* mt = static_cast<zvpMultiThreadedSimulation*>(simulation);
        mt->addToiEvent(output, entry, &mt->m_toiQueueCriticalSection);
        return;
    }
    // Held until the function returns, so it covers the whole insertion.
    zvCriticalSectionLock lock(&s_toiEventLock);
    static_cast<zvpContinuousSimulation*>(simulation)->addToiEvent(output, entry);
}

const zvJobQueue::ProcessJobFunc* zvpMtSimulationServices::getJobFunctions()
{
    return s_jobFunctions;
}

Status zvpMtSimulationServices::processJob(zvJobQueue& queue, Entry& job)
{
    const int subType = zvpJobOf<zvpDynamicsJob>(job).m_jobSubType;
    // A null row is handled like an unknown sub-type, so a post-collide job must be picked out by
    // the caller before it gets here.
    if (subType < zvpDynamicsJob::DYNAMICS_JOB_END && s_jobFunctions[subType] != ZV_NULL)
        return s_jobFunctions[subType](queue, job);
    ZV_ASSERT(0xAFE1A256, false, "Internal error - unknown job type");
    return zvJobQueue::NO_JOBS_AVAILABLE;
}
