/*
 * Keeps a referenced list of vehicles and steps the active ones in turn on the calling thread.
 * stepVehicles filters the list into scratch memory and passes it to stepVehicleJob, which
 * prepares each vehicle and runs collideAndSimulate on it. That last function is the part shared
 * with threaded stepping, where a results record takes the place of direct body writes. One
 * reference is held for each list entry, from addVehicle until the entry is removed or the manager
 * is destroyed.
 */
#include <Rigidsim/Vehicle/Manager/zvpVehicleManager.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Vehicle/Simulation/Default/zvpVehicleDefaultSimulation.h>
#include <Rigidsim/Vehicle/zvpVehicleInstance.h>

namespace
{
    typedef zvpVehicleWheelCollide::CollisionDetectionWheelOutput WheelOutput;
    constexpr int MAX_JOB_WHEELS = zvpVehicleJobResults::MAX_NUM_WHEELS;
} // namespace

// Rounds up to 128 bytes: 1 becomes 128 and 130 becomes 256. A size of 0 stays 0, allocates
// nothing and leaves m_data null.
zvpVehicleManager::StackBlock::StackBlock(int bytes) : m_data(ZV_NULL), m_bytes((bytes + 127) & ~127)
{
    if (m_bytes > 0)
        m_data = zvMemoryRouter::getInstance().stack().allocateBlock(m_bytes);
}

zvpVehicleManager::StackBlock::~StackBlock()
{
    // The rounded size from the constructor is passed back. Stack memory is released in reverse
    // order of allocation, which blocks held as local variables do by themselves.
    if (m_data != ZV_NULL)
        zvMemoryRouter::getInstance().stack().freeBlock(m_data, m_bytes);
}

zvpVehicleManager::~zvpVehicleManager()
{
    for (zvpVehicleInstance* vehicle : m_registeredVehicles)
        vehicle->removeReference();
    m_registeredVehicles.clearAndDeallocate();
}

void zvpVehicleManager::addVehicle(zvpVehicleInstance* vehicle)
{
    if (m_registeredVehicles.indexOf(vehicle) >= 0)
        ZV_ASSERT(0xA299BCA0, false, "Trying to register the same vehicle twice.");
    if (vehicle->getChassis()->getWorld() == ZV_NULL)
        ZV_ASSERT(0xA299BCA0, false, "Trying to register a vehicle which isn't added to a world");
    if (vehicle->getWorld() != ZV_NULL)
        ZV_WARN(0xA299BCA1, "Adding a vehicle instance to a manager when it is already added to a world as an action.");
    // Pairs with the single removeReference that unregisterVehicle or the destructor makes for
    // this entry.
    vehicle->addReference();
    m_registeredVehicles.pushBack(vehicle);
}

bool zvpVehicleManager::unregisterVehicle(zvpVehicleInstance* vehicle)
{
    const int i = m_registeredVehicles.indexOf(vehicle);
    if (i < 0)
    {
        ZV_ASSERT(0xA299BCA0, false, "Trying to remove a vehicle which is not registered in the manager.");
        return false;
    }
    // The entry goes before the reference, because the release may destroy the vehicle. Filling
    // the gap with the last entry changes the stepping order: removing B from A, B, C, D leaves A,
    // D, C.
    m_registeredVehicles.removeAt(i);
    vehicle->removeReference();
    return true;
}

// Called from splitIntoJobs, which caps the jobs at the item count: 3 items for 8 jobs become 3
// jobs of 1.
void zvpVehicleManager::reportEmptyJobs(int perJob)
{
    if (perJob <= 0)
        ZV_ASSERT(0x4FEABBEF, false, "Commands assigned per job must be greater than zero.");
}

// The manager's header only forward-declares zvpWorld, so its addJobs template reaches the world
// through this function and the next.
void zvpVehicleManager::markForRead(zvpWorld* world)
{
    world->markForRead();
}

void zvpVehicleManager::unmarkForRead(zvpWorld* world)
{
    world->unmarkForRead();
}

void zvpVehicleManager::removeVehicle(zvpVehicleInstance* vehicle)
{
    unregisterVehicle(vehicle);
}

void zvpVehicleManager::addToWorld(zvpWorld* world)
{
    // Covers the vehicles registered at this moment; one registered later is not added by this
    // call.
    for (zvpVehicleInstance* vehicle : m_registeredVehicles)
        vehicle->addToWorld(world);
}

void zvpVehicleManager::removeFromWorld()
{
    for (zvpVehicleInstance* vehicle : m_registeredVehicles)
        vehicle->removeFromWorld();
}

// Appends without clearing, so callers start with an empty array. Registration list order is kept.
void zvpVehicleManager::getActiveVehicles(VehicleArray& activeOut) const
{
    // A vehicle whose init failed has no wheel state to step.
    for (zvpVehicleInstance* vehicle : m_registeredVehicles)
        if (vehicle->isInitialised() && vehicle->getChassis()->isActive())
            activeOut.pushBack(vehicle);
}

void zvpVehicleManager::stepVehicles(const zvStepInfo& stepInfo)
{
    const int n = m_registeredVehicles.getSize();
    StackBlock block(n * int(sizeof(zvpVehicleInstance*)));
    VehicleArray active(block.at<zvpVehicleInstance*>(0), 0, n);
    getActiveVehicles(active);
    // With nothing active, the wheel scratch in stepVehicleJob is not allocated at all.
    if (!active.isEmpty())
        stepVehicleJob(active, stepInfo);
}

void zvpVehicleManager::stepVehicleJob(const VehicleArray& vehicles, const zvStepInfo& stepInfo)
{
    // One block holds three arrays end to end: the wheel outputs, then the suspension forces, then
    // the total linear forces, each with room for MAX_JOB_WHEELS. They are reused for every
    // vehicle.
    StackBlock block(MAX_JOB_WHEELS * int(sizeof(WheelOutput) + 2 * sizeof(zvReal)));
    zvArray<WheelOutput> outputs(block.at<WheelOutput>(0), 0, MAX_JOB_WHEELS);
    zvArray<zvReal> suspensionForceAtWheel(block.at<zvReal>(MAX_JOB_WHEELS * int(sizeof(WheelOutput))), 0,
                                           MAX_JOB_WHEELS);
    zvArray<zvReal> totalLinearForceAtWheel(
        block.at<zvReal>(MAX_JOB_WHEELS * int(sizeof(WheelOutput) + sizeof(zvReal))), 0, MAX_JOB_WHEELS);
    for (zvpVehicleInstance* vehicle : vehicles)
    {
        const int numWheels = vehicle->getNumWheels();
        if (numWheels > MAX_JOB_WHEELS)
            ZV_ASSERT(0x148E0B8D, false, "Max number of wheels used should be set appropriately");
        outputs.setSize(numWheels);
        suspensionForceAtWheel.setSize(numWheels);
        totalLinearForceAtWheel.setSize(numWheels);
        vehicle->updateBeforeCollisionDetection();
        // Null results make the simulation write to the bodies at once, so a later vehicle in the
        // list can already meet the effects of an earlier one.
        collideAndSimulate(vehicle, stepInfo, outputs.begin(), suspensionForceAtWheel, totalLinearForceAtWheel,
                           ZV_NULL);
    }
}

void zvpVehicleManager::collideAndSimulate(zvpVehicleInstance* vehicle, const zvStepInfo& stepInfo,
                                           WheelOutput* outputs, zvArray<zvReal>& suspensionForceAtWheel,
                                           zvArray<zvReal>& totalLinearForceAtWheel, zvpVehicleJobResults* results)
{
    ZV_TIMER_BEGIN("TtVehicleJob");
    // The order matters: the casts fill outputs, updateComponents turns them into the drag and the
    // two force arrays, and simulateVehicle consumes those. An early return in between would leave
    // the timer open.
    vehicle->m_wheelCollide->collide(stepInfo.m_deltaTime, vehicle, outputs);
    zvpVehicleAerodynamics::AerodynamicsDragOutput aerodynamics;
    vehicle->updateComponents(stepInfo, outputs, aerodynamics, suspensionForceAtWheel, totalLinearForceAtWheel);
    vehicle->simulateVehicle(stepInfo, aerodynamics, suspensionForceAtWheel, totalLinearForceAtWheel, results);
    ZV_TIMER_END();
}
