#pragma once

// Batches the wheel rays of ray-cast vehicles as shape ray-cast commands:
// one command per wheel against the overlap set of its vehicle's phantom.

#include <Rigidsim/Vehicle/Manager/CastBatchingManager/zvpVehicleCastBatchingManager.h>

struct zvpCollisionQueryJobHeader;
struct zvpShapeRayCastCommand;
struct zvpWorldRayCastOutput;

class zvpVehicleRayCastBatchingManager : public zvpVehicleCastBatchingManager
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpVehicleRayCastBatchingManager)

    /// m_index entry of a vehicle that steps with its own wheel collide.
    static constexpr zvUint8 OWN_COLLIDE = 0xFF;

    /// The scratch block of one step, in this order.
    struct RaycastBatch
    {
        /// The layout for the wheels and vehicles given and numJobs jobs; buffer may be null to size it.
        RaycastBatch(void* buffer, int numWheels, int numVehicles, int numJobs);

        zvpShapeRayCastCommand* m_commandStorage;
        zvpWorldRayCastOutput* m_outputStorage;
        /// Commands per vehicle (0: none, all wheels miss; OWN_COLLIDE).
        zvUint8* m_index;
        zvpCollisionQueryJobHeader* m_jobHeaders;
        int m_size;
    };

    int getBufferSize(int numJobs, const VehicleArray& vehicles) override;
    /// A vehicle of another wheel collide, or whose phantom overlaps more collidables than a command takes,
    /// gets no commands and steps with its own wheel collide.
    int buildAndAddCastJobs(zvpWorld* world, int filterSize, int numJobs, zvJobQueue* jobQueue, zvSemaphore* semaphore,
                            void* buffer, const VehicleArray& vehicles) override;
    void stepVehiclesUsingCastResults(const zvStepInfo& stepInfo, int numJobsAdded, void* buffer,
                                      const VehicleArray& vehicles) override;

private:
    static int countWheels(const VehicleArray& vehicles);
};
