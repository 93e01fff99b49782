#pragma once

// The wheel geometry of a vehicle and the spring force at each wheel.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Rigidsim/Vehicle/WheelCollide/zvpVehicleWheelCollide.h>

class zvpVehicleInstance;

class zvpVehicleSuspension : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpVehicleSuspension)

    struct SuspensionWheelParameters
    {
        /// Where the suspension is fixed to the chassis, chassis space.
        zvVector4f m_hardpointChassisSpace;
        /// Direction in which the wheel moves away from the chassis (usually down), chassis space.
        zvVector4f m_directionChassisSpace;
        /// Rest length.
        zvReal m_length;
    };

    virtual void computeSuspensionForces(zvReal deltaTime, const zvpVehicleInstance* vehicle,
                                         const zvpVehicleWheelCollide::CollisionDetectionWheelOutput* collisionOutputs,
                                         zvArray<zvReal>& suspensionForceAtWheel) = 0;

    zvArray<SuspensionWheelParameters> m_wheelParams;
};
