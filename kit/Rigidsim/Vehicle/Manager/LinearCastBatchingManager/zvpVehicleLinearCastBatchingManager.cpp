#include <Rigidsim/Vehicle/Manager/LinearCastBatchingManager/zvpVehicleLinearCastBatchingManager.h>

#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Dynamics/World/zvpShapeQueryJobs.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Vehicle/WheelCollide/LinearCast/zvpVehicleLinearCastWheelCollide.h>

namespace
{
    /// The vehicle's linear-cast wheel collide, or null for another kind.
    ZV_FORCE_INLINE zvpVehicleLinearCastWheelCollide* linearCastOf(const zvpVehicleInstance* vehicle)
    {
        return vehicle->m_wheelCollide->m_type == zvpVehicleWheelCollide::LINEAR_CAST_WHEEL_COLLIDE
                   ? static_cast<zvpVehicleLinearCastWheelCollide*>(vehicle->m_wheelCollide)
                   : ZV_NULL;
    }

    constexpr int align16(int bytes)
    {
        return (bytes + 15) & ~15;
    }
} // namespace

zvpVehicleLinearCastBatchingManager::LinearCastBatch::LinearCastBatch(void* buffer, const VehicleArray& vehicles,
                                                                      int numJobs)
    : m_numWheels(0), m_numCommands(0)
{
    for (const zvpVehicleInstance* vehicle : vehicles)
    {
        const zvpVehicleLinearCastWheelCollide* wheelCollide = linearCastOf(vehicle);
        if (wheelCollide == ZV_NULL)
        {
            if (buffer == ZV_NULL)
                ZV_ASSERT(0x244FEA6B, false,
                          "This manager can only handle vehicles with linear cast wheel collide components.");
            continue;
        }
        m_numCommands += wheelCollide->getTotalNumCommands();
        m_numWheels += vehicle->getNumWheels();
    }
    char* p = static_cast<char*>(buffer);
    int offset = 0;
    m_collidableStorage = reinterpret_cast<zvpCollidable*>(p + offset);
    offset += align16(m_numWheels * int(sizeof(zvpCollidable)));
    m_commandStorage = reinterpret_cast<zvpPairLinearCastCommand*>(p + offset);
    offset += m_numCommands * int(sizeof(zvpPairLinearCastCommand));
    m_outputStorage = reinterpret_cast<zvpRootCdPoint*>(p + offset);
    offset += m_numCommands * int(sizeof(zvpRootCdPoint));
    m_jobHeaders = reinterpret_cast<zvpCollisionQueryJobHeader*>(p + offset);
    offset += (numJobs > 0 ? numJobs : 0) * int(sizeof(zvpCollisionQueryJobHeader));
    m_size = offset;
}

int zvpVehicleLinearCastBatchingManager::getBufferSize(int numJobs, const VehicleArray& vehicles)
{
    return LinearCastBatch(ZV_NULL, vehicles, numJobs).m_size;
}

int zvpVehicleLinearCastBatchingManager::buildAndAddCastJobs(zvpWorld* world, int, int numJobs, zvJobQueue* jobQueue,
                                                             zvSemaphore* semaphore, void* buffer,
                                                             const VehicleArray& vehicles)
{
    const zvpCollisionFilter* filter = getBatchFilter(world, numJobs);
    if (filter == ZV_NULL)
        return 0;
    const LinearCastBatch batch(buffer, vehicles, numJobs);

    int numCommands = 0;
    zvpCollidable* collidables = batch.m_collidableStorage;
    for (zvpVehicleInstance* vehicle : vehicles)
    {
        const zvpVehicleLinearCastWheelCollide* wheelCollide = linearCastOf(vehicle);
        if (wheelCollide == ZV_NULL)
        {
            ZV_ASSERT(0x459ABBE2, false, "Vehicle has an incompatible WheelCollide object for this manager.");
            continue;
        }
        numCommands += wheelCollide->buildLinearCastCommands(
            vehicle, filter, collidables, batch.m_commandStorage + numCommands, batch.m_outputStorage + numCommands);
        collidables += vehicle->getNumWheels();
    }

    const int added = addJobs(world, numCommands, numJobs, jobQueue, zvJobQueue::JOB_LOW_PRIORITY,
                              [&](int first, int count, int j)
                              {
                                  return zvpPairLinearCastJob(world->m_collisionInput, batch.m_jobHeaders + j,
                                                              batch.m_commandStorage + first, count, semaphore);
                              });
    // Without a job the results step does not read the swept collidables: they go now.
    if (added == 0)
        for (zvpCollidable* c = batch.m_collidableStorage; c != collidables; c++)
            c->~zvpCollidable();
    return added;
}

void zvpVehicleLinearCastBatchingManager::stepVehiclesUsingCastResults(const zvStepInfo& stepInfo, int numJobsAdded,
                                                                       void* buffer, const VehicleArray& vehicles)
{
    const LinearCastBatch batch(buffer, vehicles, numJobsAdded);
    zvInplaceArray<WheelOutput, 16> outputs;
    const zvpPairLinearCastCommand* cursor = batch.m_commandStorage;
    for (zvpVehicleInstance* vehicle : vehicles)
    {
        const int numWheels = vehicle->getNumWheels();
        outputs.setSize(numWheels);
        const zvpVehicleLinearCastWheelCollide* wheelCollide = linearCastOf(vehicle);
        if (numJobsAdded == 0 || wheelCollide == ZV_NULL)
        {
            stepWithOwnCollide(vehicle, stepInfo, outputs.begin());
            continue;
        }
        for (int w = 0; w < numWheels; w++)
        {
            const zvUint8 wheel = zvUint8(w);
            if (const zvpRootCdPoint* hit = wheelCollide->getClosestHit(wheel, cursor))
                wheelCollide->getCollisionOutputFromCastResult(vehicle, wheel, *hit, outputs[w]);
            else
                wheelCollide->getCollisionOutputWithoutHit(vehicle, wheel, outputs[w]);
            vehicle->m_wheelCollide->wheelCollideCallback(vehicle, wheel, outputs[w]);
            cursor += wheelCollide->getNumCommands(wheel);
        }
        vehicle->doVehicleStep(stepInfo, outputs.begin());
    }
    // The swept collidables were built in place by the commands.
    if (numJobsAdded != 0)
        for (int i = 0; i < batch.m_numWheels; i++)
            batch.m_collidableStorage[i].~zvpCollidable();
}
