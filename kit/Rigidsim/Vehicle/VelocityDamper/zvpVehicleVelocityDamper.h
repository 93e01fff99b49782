/*
 * Lets dampers be swapped behind one reference-counted base, whose pure virtual call takes the
 * time step and the vehicle.
 */
#pragma once

// Damps the chassis spin.

#include <Common/Base/Object/zvReferencedObject.h>

class zvpVehicleInstance;

class zvpVehicleVelocityDamper : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpVehicleVelocityDamper)

    virtual void dampVelocities(zvReal deltaTime, zvpVehicleInstance& vehicle) = 0;
};
