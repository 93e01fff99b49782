#pragma once

// Batches the wheel sweeps of linear-cast vehicles as pair linear-cast
// commands: one command per wheel and collidable its phantom overlaps.

#include <Rigidsim/Vehicle/Manager/CastBatchingManager/zvpVehicleCastBatchingManager.h>

class zvpCollidable;
struct zvpCollisionQueryJobHeader;
struct zvpPairLinearCastCommand;
struct zvpRootCdPoint;

class zvpVehicleLinearCastBatchingManager : public zvpVehicleCastBatchingManager
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpVehicleLinearCastBatchingManager)

    /// The scratch block of one step, in this order.
    struct LinearCastBatch
    {
        /// The layout for the vehicles given and numJobs jobs; buffer may be null to size it.
        LinearCastBatch(void* buffer, const VehicleArray& vehicles, int numJobs);

        /// One swept collidable per wheel of a linear-cast vehicle.
        zvpCollidable* m_collidableStorage;
        zvpPairLinearCastCommand* m_commandStorage;
        zvpRootCdPoint* m_outputStorage;
        zvpCollisionQueryJobHeader* m_jobHeaders;
        int m_numWheels;
        int m_numCommands;
        int m_size;
    };

    int getBufferSize(int numJobs, const VehicleArray& vehicles) override;
    /// A vehicle of another wheel collide gets no commands and steps with its own wheel collide.
    int buildAndAddCastJobs(zvpWorld* world, int filterSize, int numJobs, zvJobQueue* jobQueue, zvSemaphore* semaphore,
                            void* buffer, const VehicleArray& vehicles) override;
    void stepVehiclesUsingCastResults(const zvStepInfo& stepInfo, int numJobsAdded, void* buffer,
                                      const VehicleArray& vehicles) override;
};
