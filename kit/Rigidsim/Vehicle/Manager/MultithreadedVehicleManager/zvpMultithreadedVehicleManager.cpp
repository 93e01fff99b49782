/*
 * Splits one step of many vehicles into a phase that only reads the world, shared between threads,
 * and a write phase kept on the calling thread. stepVehiclesSynchronously collects the active
 * vehicles, prepares them, queues jobs through buildAndAddVehicleJobs and helps to run them;
 * processVehicleJob turns a job into stepIntoResults calls. Vehicle i, command i and results
 * record i belong together throughout, and this index alone ties a job's output to its vehicle.
 * The list, commands and records lie in the calling thread's stack blocks, so no job may outlive
 * the step.
 */
#include <Rigidsim/Vehicle/Manager/MultithreadedVehicleManager/zvpMultithreadedVehicleManager.h>

#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Thread/Pool/zvThreadPool.h>
#include <Rigidsim/Dynamics/Phantom/zvpPhantom.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Vehicle/Simulation/Default/zvpVehicleDefaultSimulation.h>
#include <Rigidsim/Vehicle/zvpVehicleInstance.h>

namespace
{
    typedef zvpVehicleWheelCollide::CollisionDetectionWheelOutput WheelOutput;
    constexpr int MAX_JOB_WHEELS = zvpVehicleJobResults::MAX_NUM_WHEELS;

    // The low four address bits must be zero: 0x1010 passes, 0x1008 fails.
    ZV_FORCE_INLINE bool isSetAndAligned16(const void* p)
    {
        return p != ZV_NULL && (zvUlong(p) & 15) == 0;
    }

    /// The vehicle's step without touching a body: its simulation writes the results record instead.
    void stepIntoResults(zvpVehicleInstance* vehicle, const zvStepInfo& stepInfo, zvpVehicleJobResults& results)
    {
        // The per-wheel scratch is local to this call, so jobs running on different threads share
        // none of it.
        const int numWheels = vehicle->getNumWheels();
        zvInplaceArray<WheelOutput, MAX_JOB_WHEELS> outputs(numWheels);
        zvInplaceArray<zvReal, MAX_JOB_WHEELS> suspensionForceAtWheel(numWheels);
        zvInplaceArray<zvReal, MAX_JOB_WHEELS> totalLinearForceAtWheel(numWheels);
        zvpVehicleManager::collideAndSimulate(vehicle, stepInfo, outputs.begin(), suspensionForceAtWheel,
                                              totalLinearForceAtWheel, &results);
    }

    /// Pulls vehicle jobs off the queue whole.
    zvJobQueue::JobPopFuncResult popWhole(zvJobQueue&, zvJobQueue::DynamicData*, zvJobQueue::JobQueueEntry& in,
                                          zvJobQueue::JobQueueEntry& out)
    {
        // The entry is handed over undivided, so one thread steps all the vehicles of a job.
        out = in;
        return zvJobQueue::POP_QUEUE_ENTRY;
    }

    zvJobQueue::JobCreationStatus finishNothing(zvJobQueue&, zvJobQueue::DynamicData*, const zvJobQueue::JobQueueEntry&,
                                                zvJobQueue::JobQueueEntryInput&)
    {
        return zvJobQueue::NO_JOB_CREATED;
    }
} // namespace

zvpVehicleIntegrateJob::zvpVehicleIntegrateJob(zvpVehicleCommand* commands, zvpVehicleInstance* const* vehicles,
                                               int numCommands, const zvStepInfo& stepInfo)
    : zvJob(SUB_TYPE, ZV_JOB_TYPE_VEHICLE, ZV_JOB_SPU_TYPE_DISABLED, sizeof(zvpVehicleIntegrateJob)),
      m_commandArray(commands), m_vehicleArrayPtr(vehicles), m_numCommands(numCommands), m_stepInfo(stepInfo),
      m_valid(false)
{
    m_threadAffinity = -1;
    // Failures collect in ok so that one construction can report several; addJobs drops a job
    // whose m_valid ends up false.
    bool ok = true;
    if (numCommands <= 0)
    {
        ZV_ASSERT(0xAF1647F5, false, "numCommands has to be > 0.");
        ok = false;
    }
    // Leaves at once because the loop below reads the commands; m_valid keeps the false from the
    // initialiser list.
    if (!isSetAndAligned16(commands))
    {
        ZV_ASSERT(0xAF1647E0, false, "commandArray has to be set and 16 byte aligned.");
        return;
    }
    for (int i = 0; i < numCommands; i++)
        if (!isSetAndAligned16(commands[i].m_jobResults))
        {
            ZV_ASSERT(0xAF2647FE, false, "zvpVehicleCommand::m_jobResults has to be set and 16 byte aligned.");
            ok = false;
        }
    if (numCommands >= 2 && commands[0].m_jobResults == commands[1].m_jobResults)
    {
        ZV_ASSERT(0xAF253413, false,
                  "You are not allowed to re-use the same results buffer for two different query commands.");
        ok = false;
    }
    m_valid = ok && vehicles != ZV_NULL;
}

zvJobQueue::JobStatus zvpMultithreadedVehicleManager::processVehicleJob(zvJobQueue& queue,
                                                                        zvJobQueue::JobQueueEntry& entry)
{
    const zvpVehicleIntegrateJob& job = *reinterpret_cast<const zvpVehicleIntegrateJob*>(entry.m_data);
    // An invalid job steps nothing but is still finished below, so the queue can move on.
    if (job.m_valid)
        for (int i = 0; i < job.m_numCommands; i++)
            stepIntoResults(job.m_vehicleArrayPtr[i], job.m_stepInfo, *job.m_commandArray[i].m_jobResults);
    // The same entry is passed to receive the next job, so job, which points into it, must not be
    // read after this call.
    return queue.finishJobAndGetNextJob(&entry, entry, zvJobQueue::WAIT_FOR_NEXT_JOB);
}

void zvpMultithreadedVehicleManager::registerJobHandler(zvJobQueue& queue)
{
    // Static, so the table is still there for the queue after this function returns.
    static zvJobQueue::ProcessJobFunc funcs[] = {&processVehicleJob};
    queue.registerJobHandler(ZV_JOB_TYPE_VEHICLE, {funcs, 1, &popWhole, &finishNothing});
}

void zvpMultithreadedVehicleManager::stepVehiclesSynchronously(zvpWorld* world, const zvStepInfo& stepInfo,
                                                               zvThreadPool* threadPool, zvJobQueue* jobQueue,
                                                               int numJobs)
{
    const int numRegistered = m_registeredVehicles.getSize();
    // Room for every registered vehicle, so the appends in getActiveVehicles stay within the
    // block.
    StackBlock activeBlock(numRegistered * int(sizeof(zvpVehicleInstance*)));
    VehicleArray active(activeBlock.at<zvpVehicleInstance*>(0), 0, numRegistered);
    world->markForRead();
    getActiveVehicles(active);
    world->unmarkForRead();
    const int n = active.getSize();
    if (n == 0)
        return;
    // The first active vehicle's wheel collide picks the threshold for all of them. With 8 active
    // vehicles, a linear cast first (threshold 6) leads to jobs, any other type (threshold 12) to
    // stepping here.
    const int threshold = active[0]->m_wheelCollide->m_type == zvpVehicleWheelCollide::LINEAR_CAST_WHEEL_COLLIDE
                              ? MIN_LINEAR_CAST_VEHICLES_FOR_JOBS
                              : MIN_VEHICLES_FOR_JOBS;
    if (n < threshold)
    {
        stepVehicleJob(active, stepInfo);
        return;
    }
    if (numJobs <= 0)
    {
        // No job count to split by: the vehicles step here instead.
        ZV_ASSERT(0x158FDFB3, false, "numJobs must be greater than zero.");
        stepVehicleJob(active, stepInfo);
        return;
    }
    // Must come before the first job is queued; a handler that is already registered is kept.
    if (jobQueue->m_jobFuncs[ZV_JOB_TYPE_VEHICLE].m_processJobFuncs == ZV_NULL)
        registerJobHandler(*jobQueue);

    // A command is aligned to 16 bytes, so its size is a multiple of 16 and the records behind the
    // commands keep the alignment the job constructor checks.
    const int commandBytes = n * int(sizeof(zvpVehicleCommand));
    StackBlock block(commandBytes + n * int(sizeof(zvpVehicleJobResults)));
    const VehicleCommandBatch batch = {block.at<zvpVehicleCommand>(0), block.at<zvpVehicleJobResults>(commandBytes)};

    // Preparation needs the write mark and is done for all vehicles before any job is queued,
    // since stepIntoResults leaves it out.
    world->markForWrite();
    for (zvpVehicleInstance* vehicle : active)
        vehicle->updateBeforeCollisionDetection();
    const int jobsAdded = buildAndAddVehicleJobs(world, stepInfo, numJobs, jobQueue, batch, active);
    world->unmarkForWrite();
    if (jobsAdded == 0)
        return;

    world->markForRead();
    // The pool is optional: without one, the calling thread runs every job itself in
    // processAllJobs.
    if (threadPool != ZV_NULL)
        threadPool->processJobQueue(jobQueue);
    jobQueue->processAllJobs();
    // Workers may still be casting when the queue looks empty here, so the read mark stays until
    // they finish and the records are complete.
    if (threadPool != ZV_NULL)
        threadPool->waitForCompletion();
    world->unmarkForRead();

    world->markForWrite();
    // Applied in list order, whichever job finished first, so thread timing does not change the
    // order of the writes.
    for (int i = 0; i < n; i++)
        zvpVehicleDefaultSimulation::applyVehicleForces(batch.m_outputStorage[i], active[i]);
    world->unmarkForWrite();
}

int zvpMultithreadedVehicleManager::buildAndAddVehicleJobs(zvpWorld* world, const zvStepInfo& stepInfo, int numJobs,
                                                           zvJobQueue* jobQueue, const VehicleCommandBatch& batch,
                                                           const VehicleArray& vehicles) const
{
    if (numJobs <= 0)
    {
        ZV_ASSERT(0x158FDFB3, false, "numJobs must be greater than zero.");
        return 0;
    }
    const int n = vehicles.getSize();
    for (int i = 0; i < n; i++)
    {
        // The overlap sets are put in order here, under the caller's write mark, because the jobs
        // may only read them.
        zvInplaceArray<zvpPhantom*, 16> phantoms;
        vehicles[i]->m_wheelCollide->getPhantoms(phantoms);
        for (zvpPhantom* phantom : phantoms)
            phantom->ensureDeterministicOrder();
        batch.m_commandStorage[i].m_jobResults = batch.m_outputStorage + i;
    }
    // Commands and vehicles are offset by the same first, which keeps the pairs together. With 14
    // vehicles and 4 jobs the counts are 4, 4, 3, 3, starting at 0, 4, 8 and 11.
    return addJobs(
        world, n, numJobs, jobQueue, zvJobQueue::JOB_HIGH_PRIORITY,
        [&](int first, int count, int)
        { return zvpVehicleIntegrateJob(batch.m_commandStorage + first, vehicles.begin() + first, count, stepInfo); });
}
