#pragma once

// The two-axle vehicle simulation: the wheels of each axle are gathered into
// one averaged contact; suspension, aerodynamics, damping and steering
// assistance change velocity accumulators of the chassis and of up to two
// ground bodies; the tyre friction of both axles is solved together; the new
// velocities and the reaction impulses go into a results record that is
// applied at once or, for the vehicle managers, later in one place.

#include <Physics/ConstraintSolver/VehicleFriction/zvpVehicleFrictionSolver.h>
#include <Rigidsim/Vehicle/Simulation/zvpVehicleSimulation.h>

class zvpRigidBody;

/// The results of one vehicle step: at most 32 wheels and two ground bodies.
struct alignas(16) zvpVehicleJobResults
{
    static constexpr int MAX_NUM_WHEELS = 32;

    zvVector4f m_chassisLinearVel;
    zvVector4f m_chassisAngularVel;
    zvVector4f m_groundBodyLinearVel[2];
    zvVector4f m_groundBodyAngularVel[2];
    /// Not owned; a null entry has no velocities.
    zvpRigidBody* m_groundBodyPtr[2];
    /// Per wheel, applied to its contact body at its hard point.
    zvVector4f m_groundBodyImpulses[MAX_NUM_WHEELS];
};
static_assert(alignof(zvpVehicleJobResults) == 16 && sizeof(zvpVehicleJobResults) == 624 &&
              offsetof(zvpVehicleJobResults, m_groundBodyPtr) == 96 &&
              offsetof(zvpVehicleJobResults, m_groundBodyImpulses) == 112);

class zvpVehicleDefaultSimulation : public zvpVehicleSimulation
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpVehicleDefaultSimulation)

    /// Largest |velocity change| per component and second of a ground body in one step.
    static constexpr zvReal MAX_GROUND_VELOCITY_CHANGE = 10.0f;
    /// Spin angles are kept within +-1000 pi.
    static constexpr zvReal SPIN_ANGLE_WRAP = 3141.5928f;

    zvpVehicleDefaultSimulation();
    ~zvpVehicleDefaultSimulation() override;

    /// Builds the friction description. A vehicle without exactly two axles, each with a wheel, is
    /// reported and left without one: the simulation then applies nothing.
    void init(zvpVehicleInstance* vehicle) override;
    /// Shares the friction description; the status starts at zero.
    zvpVehicleSimulation* clone(zvpVehicleInstance* vehicle) const override;
    void simulateVehicle(zvpVehicleInstance* vehicle, const zvStepInfo& stepInfo,
                         const SimulationInput& simulationInput, zvpVehicleJobResults* jobResults) override;

    /// Impulses above 0.001 in some component to the contact bodies, then the velocities of the chassis
    /// and of the ground bodies.
    static void applyVehicleForces(const zvpVehicleJobResults& results, zvpVehicleInstance* vehicle);

    zvpVehicleFrictionStatus m_frictionStatus;
    /// Shared by clones; null until init.
    zvpVehicleFrictionDescription* m_frictionDescription;
};
