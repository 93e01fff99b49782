/*
 * Gathers the wheel rays of many vehicles into one packed command array, has jobs cast them, then
 * steps each vehicle from its results. Sizing, building and stepping all lay the same RaycastBatch
 * over the caller's buffer, so they need the same vehicles in the same order with unchanged wheel
 * counts. The byte per vehicle in m_index is what links the passes: it tells the stepping pass how
 * many commands to consume, or that the vehicle must cast for itself. The cast jobs have to be
 * finished before stepVehiclesUsingCastResults reads the commands.
 */
#include <Rigidsim/Vehicle/Manager/RayCastBatchingManager/zvpVehicleRayCastBatchingManager.h>

#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Dynamics/Phantom/zvpAabbPhantom.h>
#include <Rigidsim/Dynamics/World/zvpShapeQueryJobs.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Vehicle/WheelCollide/RayCast/zvpVehicleRayCastWheelCollide.h>

namespace
{
    ZV_FORCE_INLINE bool isRayCast(const zvpVehicleInstance* vehicle)
    {
        return vehicle->m_wheelCollide->m_type == zvpVehicleWheelCollide::RAY_CAST_WHEEL_COLLIDE;
    }
} // namespace

// Only computes addresses and writes nothing to the buffer, which is why a null buffer works for
// sizing.
zvpVehicleRayCastBatchingManager::RaycastBatch::RaycastBatch(void* buffer, int numWheels, int numVehicles, int numJobs)
{
    char* p = static_cast<char*>(buffer);
    int offset = 0;
    m_commandStorage = reinterpret_cast<zvpShapeRayCastCommand*>(p + offset);
    offset += numWheels * int(sizeof(zvpShapeRayCastCommand));
    m_outputStorage = reinterpret_cast<zvpWorldRayCastOutput*>(p + offset);
    offset += numWheels * int(sizeof(zvpWorldRayCastOutput));
    m_index = reinterpret_cast<zvUint8*>(p + offset);
    // Rounds the byte array up to a multiple of 16 so the headers behind it are not misaligned by
    // the vehicle count: 5 vehicles take 16 bytes, 17 take 32.
    offset += (numVehicles + 15) & ~15;
    m_jobHeaders = reinterpret_cast<zvpCollisionQueryJobHeader*>(p + offset);
    // The headers come last, so numJobs moves none of the other arrays. The stepping pass can
    // therefore pass the number of jobs added, which may be smaller than the number asked for.
    offset += (numJobs > 0 ? numJobs : 0) * int(sizeof(zvpCollisionQueryJobHeader));
    m_size = offset;
}

int zvpVehicleRayCastBatchingManager::countWheels(const VehicleArray& vehicles)
{
    // An upper bound for the commands: skipped vehicles count too, though they write none.
    int numWheels = 0;
    for (const zvpVehicleInstance* vehicle : vehicles)
        numWheels += vehicle->getNumWheels();
    return numWheels;
}

int zvpVehicleRayCastBatchingManager::getBufferSize(int numJobs, const VehicleArray& vehicles)
{
    return RaycastBatch(ZV_NULL, countWheels(vehicles), vehicles.getSize(), numJobs).m_size;
}

int zvpVehicleRayCastBatchingManager::buildAndAddCastJobs(zvpWorld* world, int filterSize, int numJobs,
                                                          zvJobQueue* jobQueue, zvSemaphore* semaphore, void* buffer,
                                                          const VehicleArray& vehicles)
{
    RaycastBatch batch(buffer, countWheels(vehicles), vehicles.getSize(), numJobs);
    // Every vehicle starts as OWN_COLLIDE, so the early return and each continue below leave a
    // valid entry behind.
    for (int i = 0; i < vehicles.getSize(); i++)
        batch.m_index[i] = OWN_COLLIDE;
    const zvpCollisionFilter* filter = getBatchFilter(world, numJobs);
    if (filter == ZV_NULL)
        return 0;

    int numCommands = 0;
    for (int i = 0; i < vehicles.getSize(); i++)
    {
        zvpVehicleInstance* vehicle = vehicles[i];
        if (!isRayCast(vehicle))
        {
            ZV_ASSERT(0x459ABBE2, false, "Vehicle has an incompatible WheelCollide object for this manager.");
            continue;
        }
        zvpVehicleRayCastWheelCollide* wheelCollide =
            static_cast<zvpVehicleRayCastWheelCollide*>(vehicle->m_wheelCollide);
        if (wheelCollide->m_phantom == ZV_NULL || wheelCollide->m_phantom->getOverlappingCollidables().getSize() >
                                                      zvpShapeRayCastCommand::MAXIMUM_NUM_COLLIDABLES)
            continue;
        // Written at the running total, so commands stay packed without gaps. A vehicle that is
        // skipped does not advance it, and the next one reuses the space.
        const int written = wheelCollide->buildRayCastCommands(
            vehicle, filter, filterSize, batch.m_commandStorage + numCommands, batch.m_outputStorage + numCommands);
        // The count has to fit a byte and stay apart from OWN_COLLIDE, so 254 is the largest
        // accepted.
        if (written >= OWN_COLLIDE)
        {
            ZV_ASSERT(0x9ABB42C0, false, "Too many commands created.");
            continue;
        }
        batch.m_index[i] = zvUint8(written > 0 ? written : 0);
        numCommands += batch.m_index[i];
    }

    // Jobs are cut by commands, not vehicles, so one vehicle's wheels may fall into two jobs. Each
    // job gets its own header j; with no commands, no job is added.
    return addJobs(world, numCommands, numJobs, jobQueue, zvJobQueue::JOB_LOW_PRIORITY,
                   [&](int first, int count, int j)
                   {
                       return zvpShapeRayCastJob(world->m_collisionInput, batch.m_jobHeaders + j,
                                                 batch.m_commandStorage + first, count, semaphore);
                   });
}

void zvpVehicleRayCastBatchingManager::stepVehiclesUsingCastResults(const zvStepInfo& stepInfo, int numJobsAdded,
                                                                    void* buffer, const VehicleArray& vehicles)
{
    const RaycastBatch batch(buffer, countWheels(vehicles), vehicles.getSize(), numJobsAdded);
    zvInplaceArray<WheelOutput, 16> outputs;
    // Index of the current vehicle's first command. For m_index entries 4, OWN_COLLIDE, 6 the
    // third vehicle starts at 4, as the second consumed nothing.
    int cursor = 0;
    for (int i = 0; i < vehicles.getSize(); i++)
    {
        zvpVehicleInstance* vehicle = vehicles[i];
        const int numWheels = vehicle->getNumWheels();
        outputs.setSize(numWheels);
        const bool rayCast = isRayCast(vehicle);
        ZV_ASSERT(0x244FEA6B, rayCast, "This manager can only handle vehicles with ray cast wheel collide components.");
        const int numCommands = batch.m_index[i];
        // Without jobs no command was cast, so even vehicles with an entry of 0 cast for
        // themselves here.
        if (numJobsAdded == 0 || numCommands == OWN_COLLIDE || !rayCast)
        {
            stepWithOwnCollide(vehicle, stepInfo, outputs.begin());
            continue;
        }
        const zvpVehicleRayCastWheelCollide* wheelCollide =
            static_cast<const zvpVehicleRayCastWheelCollide*>(vehicle->m_wheelCollide);
        for (int w = 0; w < numWheels; w++)
        {
            const zvUint8 wheel = zvUint8(w);
            // Command w belongs to wheel w. Wheels past the command count have no command and are
            // treated as misses, like a cast without results.
            const zvpShapeRayCastCommand* command = w < numCommands ? batch.m_commandStorage + cursor + w : ZV_NULL;
            if (command != ZV_NULL && command->m_numResultsOut > 0)
                wheelCollide->getCollisionOutputFromCastResult(vehicle, wheel, command->m_results[0], outputs[w]);
            else
                wheelCollide->getCollisionOutputWithoutHit(vehicle, wheel, outputs[w]);
            vehicle->m_wheelCollide->wheelCollideCallback(vehicle, wheel, outputs[w]);
        }
        cursor += numCommands;
        vehicle->doVehicleStep(stepInfo, outputs.begin());
    }
}
