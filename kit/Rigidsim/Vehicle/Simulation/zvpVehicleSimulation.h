#pragma once

// Applies the component results of a vehicle step to the chassis and the
// bodies under the wheels.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Types/zvStepInfo.h>
#include <Rigidsim/Vehicle/AeroDynamics/zvpVehicleAerodynamics.h>

class zvpWorld;
struct zvpVehicleJobResults;

class zvpVehicleSimulation : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpVehicleSimulation)

    struct SimulationInput
    {
        const zvpVehicleAerodynamics::AerodynamicsDragOutput& m_aerodynamicsDragInfo;
        const zvArray<zvReal>& m_suspensionForceAtWheel;
        const zvArray<zvReal>& m_totalLinearForceAtWheel;
    };

    virtual void init(zvpVehicleInstance* vehicle) = 0;
    virtual zvpVehicleSimulation* clone(zvpVehicleInstance* vehicle) const = 0;
    virtual void addToWorld(zvpWorld* /*world*/) {}
    virtual void removeFromWorld() {}
    /// Without job results the results are applied at once.
    virtual void simulateVehicle(zvpVehicleInstance* vehicle, const zvStepInfo& stepInfo,
                                 const SimulationInput& simulationInput, zvpVehicleJobResults* jobResults) = 0;
};
