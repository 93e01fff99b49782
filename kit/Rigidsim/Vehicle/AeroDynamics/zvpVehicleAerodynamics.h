/*
 * Interface for computing the air's effect on a vehicle: an implementation reads the vehicle
 * through a const pointer and reports one force and one torque through the output struct.
 */
#pragma once

// Drag, lift and extra gravity on the chassis.

#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Object/zvReferencedObject.h>

class zvpVehicleInstance;

class zvpVehicleAerodynamics : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpVehicleAerodynamics)

    struct AerodynamicsDragOutput
    {
        zvVector4f m_aerodynamicsForce;
        zvVector4f m_aerodynamicsTorque;
    };

    virtual void computeAerodynamicsDrag(zvReal deltaTime, const zvpVehicleInstance* vehicle,
                                         AerodynamicsDragOutput& dragInfoOut) = 0;
};
