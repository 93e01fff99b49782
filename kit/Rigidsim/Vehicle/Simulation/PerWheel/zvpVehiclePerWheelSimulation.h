#pragma once

// The vehicle simulation that hands tyre friction to the world's solver: a
// wheel-friction constraint between the chassis and the ground per grounded
// wheel, made and removed in the vehicle's action step, each wheel with a
// spin record of its own. After the world has solved, the post-simulation
// callback turns the solved impulses into spin, slip and skid values. The
// step changes world constraints, so it runs only as an action on the
// stepping thread, never in the vehicle jobs.

#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Physics/Constraint/Data/WheelFriction/zvpWheelFrictionConstraintData.h>
#include <Rigidsim/Dynamics/World/Listener/zvpWorldPostSimulationListener.h>
#include <Rigidsim/Vehicle/Simulation/zvpVehicleSimulation.h>

class zvpConstraintInstance;
class zvpVehicleInstance;

class zvpVehiclePerWheelSimulation : public zvpVehicleSimulation, public zvpWorldPostSimulationListener
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpVehiclePerWheelSimulation)

    struct alignas(16) WheelData
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvpVehiclePerWheelSimulation::WheelData);

        WheelData();
        explicit WheelData(zvFinishFlag flag);

        zvpWheelFrictionConstraintAtom::Axle m_axle;
        /// Its atom points at m_axle once the simulation is initialised.
        zvpWheelFrictionConstraintData m_frictionData;
        /// Holds a reference; null while the wheel is in the air. Not stored.
        zvpConstraintInstance* m_frictionConstraint;
        zvVector4f m_forwardDirectionWs;
        zvVector4f m_sideDirectionWs;
        /// Contact point relative to the chassis's centre of mass.
        zvVector4f m_contactLocal;
    };

    zvpVehiclePerWheelSimulation();
    explicit zvpVehiclePerWheelSimulation(zvFinishFlag flag);
    /// Leaves its world first.
    ~zvpVehiclePerWheelSimulation() override;

    /// One wheel record per wheel, each friction bound to its own axle.
    void init(zvpVehicleInstance* vehicle) override;
    /// The tuning values copied, initialised for vehicle.
    zvpVehicleSimulation* clone(zvpVehicleInstance* vehicle) const override;
    /// Registers the post-simulation callback with world.
    void addToWorld(zvpWorld* world) override;
    /// Unregisters the callback and removes every friction constraint.
    void removeFromWorld() override;
    /// Without job results only; the vehicle must be the one it was initialised with.
    void simulateVehicle(zvpVehicleInstance* vehicle, const zvStepInfo& stepInfo,
                         const SimulationInput& simulationInput, zvpVehicleJobResults* jobResults) override;

    void postSimulationCallback(zvpWorld* world) override;

    /// Not owned.
    zvpVehicleInstance* m_instance;
    /// Not owned, not stored; set while the callback is registered.
    zvpWorld* m_world;
    /// How strongly the solved slip feeds back into the wheel spin.
    zvReal m_slipDamping;
    zvReal m_impulseScaling;
    zvReal m_maxImpulse;
    /// Kept for clones; the step does not read them.
    zvReal m_takeDynamicVelocity;
    zvReal m_curbDamping;
    zvArray<WheelData> m_wheelData;

private:
    void removeFrictionConstraint(WheelData& wheel);
};
