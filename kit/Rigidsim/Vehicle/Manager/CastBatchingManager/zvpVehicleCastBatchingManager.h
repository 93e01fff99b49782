#pragma once

// Steps vehicles whose wheel casts run as batched collision queries: every
// wheel adds commands to one buffer, the buffer is cut into jobs that the
// worker threads and the calling thread execute while the world is only
// read, then each vehicle steps on the calling thread from its results. A
// vehicle the batch cannot serve steps with its own wheel collide.

#include <Rigidsim/Vehicle/Manager/zvpVehicleManager.h>
#include <Rigidsim/Vehicle/WheelCollide/zvpVehicleWheelCollide.h>

class zvJobQueue;
class zvpCollisionFilter;
class zvSemaphore;
class zvThreadPool;

class zvpVehicleCastBatchingManager : public zvpVehicleManager
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpVehicleCastBatchingManager)

    /// Adds the vehicle's wheels to the total.
    void addVehicle(zvpVehicleInstance* vehicle) override;
    /// Subtracts the wheels of a vehicle that was registered, never below 0.
    void removeVehicle(zvpVehicleInstance* vehicle) override;

    /// One batched step of the given vehicles (usually the active ones); returns when all are stepped. The
    /// world must not be marked by the calling thread.
    virtual void stepVehiclesSynchronously(zvpWorld* world, const zvStepInfo& stepInfo, zvThreadPool* threadPool,
                                           zvJobQueue* jobQueue, int numJobs, const VehicleArray& vehicles);
    virtual void updateBeforeCollisionDetection(const VehicleArray& vehicles);
    /// The scratch block's size before rounding.
    virtual int getBufferSize(int numJobs, const VehicleArray& vehicles) = 0;
    /// Fills the block and adds the jobs; returns the number added.
    virtual int buildAndAddCastJobs(zvpWorld* world, int filterSize, int numJobs, zvJobQueue* jobQueue,
                                    zvSemaphore* semaphore, void* buffer, const VehicleArray& vehicles) = 0;
    /// Steps every vehicle from the results; with no job added every vehicle casts its own wheels.
    virtual void stepVehiclesUsingCastResults(const zvStepInfo& stepInfo, int numJobsAdded, void* buffer,
                                              const VehicleArray& vehicles) = 0;

    /// 256 for a group filter, else 0; a world without a filter is reported.
    int getCollisionFilterSize(const zvpWorld* world) const;

    /// The wheels of the registered vehicles.
    zvUint16 m_totalNumWheels = 0;

protected:
    typedef zvpVehicleWheelCollide::CollisionDetectionWheelOutput WheelOutput;

    /// The world's filter read under a read mark; null (nothing to batch) without one or, reported, when
    /// numJobs is not positive.
    static const zvpCollisionFilter* getBatchFilter(zvpWorld* world, int numJobs);
    /// The vehicle's own wheel collide and step, for what the batch cannot serve.
    static void stepWithOwnCollide(zvpVehicleInstance* vehicle, const zvStepInfo& stepInfo, WheelOutput* outputs);
};
