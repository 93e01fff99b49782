#include <Rigidsim/Vehicle/Manager/CastBatchingManager/zvpVehicleCastBatchingManager.h>

#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Thread/JobQueue/zvJobQueue.h>
#include <Common/Base/Thread/Pool/zvThreadPool.h>
#include <Common/Base/Thread/Semaphore/zvSemaphore.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Dynamics/World/zvpWorldQueryJobs.h>
#include <Rigidsim/Vehicle/zvpVehicleInstance.h>

namespace
{
    /// The byte size of the group filter object that travels with every command.
    constexpr int GROUP_FILTER_SIZE = 256;
} // namespace

void zvpVehicleCastBatchingManager::addVehicle(zvpVehicleInstance* vehicle)
{
    zvpVehicleManager::addVehicle(vehicle);
    m_totalNumWheels = zvUint16(m_totalNumWheels + vehicle->m_data->m_numWheels);
}

void zvpVehicleCastBatchingManager::removeVehicle(zvpVehicleInstance* vehicle)
{
    if (!unregisterVehicle(vehicle))
        return;
    const int numWheels = vehicle->m_data->m_numWheels;
    if (m_totalNumWheels < numWheels)
    {
        ZV_ASSERT(0xA299BCA0, false, "Removing a vehicle would result in a negative wheel total.");
        m_totalNumWheels = 0;
        return;
    }
    m_totalNumWheels = zvUint16(m_totalNumWheels - numWheels);
}

int zvpVehicleCastBatchingManager::getCollisionFilterSize(const zvpWorld* world) const
{
    world->checkReadOnly();
    const zvpCollisionFilter* filter = world->m_collisionFilter;
    if (filter == ZV_NULL)
    {
        ZV_ASSERT(0x87BA3F1F, false, "World has no collision filter.");
        return 0;
    }
    return filter->m_type == zvpCollisionFilter::ZV_FILTER_GROUP ? GROUP_FILTER_SIZE : 0;
}

void zvpVehicleCastBatchingManager::updateBeforeCollisionDetection(const VehicleArray& vehicles)
{
    for (zvpVehicleInstance* vehicle : vehicles)
        vehicle->updateBeforeCollisionDetection();
}

void zvpVehicleCastBatchingManager::stepVehiclesSynchronously(zvpWorld* world, const zvStepInfo& stepInfo,
                                                              zvThreadPool* threadPool, zvJobQueue* jobQueue,
                                                              int numJobs, const VehicleArray& vehicles)
{
    world->markForWrite();
    updateBeforeCollisionDetection(vehicles);
    world->unmarkForWrite();

    StackBlock block(getBufferSize(numJobs, vehicles));
    zvSemaphore semaphore(0, 1000);
    world->markForRead();
    const int filterSize = getCollisionFilterSize(world);
    world->unmarkForRead();
    zvpWorldQueryJobs::registerJobHandlersOnce(*jobQueue);
    const int jobsAdded = buildAndAddCastJobs(world, filterSize, numJobs, jobQueue, &semaphore, block.data(), vehicles);
    if (jobsAdded != 0)
    {
        world->markForRead();
        if (threadPool != ZV_NULL)
            threadPool->processJobQueue(jobQueue);
        jobQueue->processAllJobs(false);
        if (threadPool != ZV_NULL)
            threadPool->waitForCompletion();
        semaphore.acquire();
        world->unmarkForRead();
    }

    world->markForWrite();
    stepVehiclesUsingCastResults(stepInfo, jobsAdded, block.data(), vehicles);
    world->unmarkForWrite();
}

const zvpCollisionFilter* zvpVehicleCastBatchingManager::getBatchFilter(zvpWorld* world, int numJobs)
{
    if (numJobs <= 0)
    {
        ZV_ASSERT(0x158FDFB3, false, "numJobs must be greater than zero.");
        return ZV_NULL;
    }
    // Without a filter the commands would have none to carry (reported with the filter size).
    world->markForRead();
    const zvpCollisionFilter* filter = world->m_collisionFilter;
    world->unmarkForRead();
    return filter;
}

void zvpVehicleCastBatchingManager::stepWithOwnCollide(zvpVehicleInstance* vehicle, const zvStepInfo& stepInfo,
                                                       WheelOutput* outputs)
{
    vehicle->m_wheelCollide->collide(stepInfo.m_deltaTime, vehicle, outputs);
    vehicle->doVehicleStep(stepInfo, outputs);
}
