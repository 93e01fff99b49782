#pragma once

// Steps the active vehicles as vehicle jobs on the shared job queue once
// there are enough of them: worker threads and the calling thread run each
// vehicle's wheel casts, components and simulation into a results record
// while the world is only read; then the calling thread applies the records
// to the bodies, vehicle by vehicle.

#include <Common/Base/Thread/JobQueue/zvJobQueue.h>
#include <Rigidsim/Vehicle/Manager/zvpVehicleManager.h>

class zvThreadPool;
struct zvpVehicleJobResults;

/// One vehicle of a job: where its results go.
struct alignas(16) zvpVehicleCommand
{
    zvpVehicleJobResults* m_jobResults;
};

struct alignas(16) zvpVehicleIntegrateJob : public zvJob
{
    enum
    {
        SUB_TYPE = 0
    };
    /// Checks the commands (reported; m_valid false when one failed).
    zvpVehicleIntegrateJob(zvpVehicleCommand* commands, zvpVehicleInstance* const* vehicles, int numCommands,
                           const zvStepInfo& stepInfo);

    zvpVehicleCommand* m_commandArray;
    /// Command i belongs to vehicle i.
    zvpVehicleInstance* const* m_vehicleArrayPtr;
    zvInt32 m_numCommands;
    zvStepInfo m_stepInfo;
    zvBool m_valid;
};
ZV_JOB_FITS_QUEUE_ENTRY(zvpVehicleIntegrateJob);

class zvpMultithreadedVehicleManager : public zvpVehicleManager
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpMultithreadedVehicleManager)

    /// Fewer active vehicles than this step on the calling thread.
    static constexpr int MIN_VEHICLES_FOR_JOBS = 12;
    static constexpr int MIN_LINEAR_CAST_VEHICLES_FOR_JOBS = 6;

    struct VehicleCommandBatch
    {
        zvpVehicleCommand* m_commandStorage;
        zvpVehicleJobResults* m_outputStorage;
    };

    /// Steps every active registered vehicle and returns when all are done. The world must not be marked
    /// by the calling thread; numJobs below 1 is reported and the vehicles step on the calling thread.
    virtual void stepVehiclesSynchronously(zvpWorld* world, const zvStepInfo& stepInfo, zvThreadPool* threadPool,
                                           zvJobQueue* jobQueue, int numJobs);

    /// The job-type 12 handler; stepping registers it when the queue has none.
    static void registerJobHandler(zvJobQueue& queue);
    /// Each command's vehicle stepped into its results record; no body is written.
    static zvJobQueue::JobStatus processVehicleJob(zvJobQueue& queue, zvJobQueue::JobQueueEntry& job);

protected:
    /// Sorts the overlap sets, fills the commands and adds min(numJobs, vehicles) jobs at the front of the
    /// queue; returns the number added.
    int buildAndAddVehicleJobs(zvpWorld* world, const zvStepInfo& stepInfo, int numJobs, zvJobQueue* jobQueue,
                               const VehicleCommandBatch& batch, const VehicleArray& vehicles) const;
};
