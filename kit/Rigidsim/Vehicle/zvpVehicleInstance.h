#pragma once

// A ray-cast vehicle: one rigid body (the chassis) carried by wheels that
// are not bodies of their own. As a unary action on the chassis it runs once
// per simulation step: it moves the wheel hard points with the chassis, lets
// the wheel collide find the ground, asks its components in a fixed order
// for driver input, steering, transmission, engine, brake, suspension and
// aerodynamics, and hands their results to the vehicle simulation. Per-step
// records live on the stack and in the thread's stack allocator.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Rigidsim/Dynamics/Action/zvpUnaryAction.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Vehicle/AeroDynamics/zvpVehicleAerodynamics.h>
#include <Rigidsim/Vehicle/Brake/zvpVehicleBrake.h>
#include <Rigidsim/Vehicle/DriverInput/zvpVehicleDriverInput.h>
#include <Rigidsim/Vehicle/Engine/zvpVehicleEngine.h>
#include <Rigidsim/Vehicle/Simulation/zvpVehicleSimulation.h>
#include <Rigidsim/Vehicle/Steering/zvpVehicleSteering.h>
#include <Rigidsim/Vehicle/Suspension/zvpVehicleSuspension.h>
#include <Rigidsim/Vehicle/Transmission/zvpVehicleTransmission.h>
#include <Rigidsim/Vehicle/VelocityDamper/zvpVehicleVelocityDamper.h>
#include <Rigidsim/Vehicle/WheelCollide/zvpVehicleWheelCollide.h>
#include <Rigidsim/Vehicle/zvpVehicleData.h>

class zvpTyremarksInfo;
class zvpVelocityAccumulator;

class zvpVehicleInstance : public zvpUnaryAction
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpVehicleInstance)

    /// The in-place capacity of the per-step force arrays: the most wheels a vehicle steps with.
    static constexpr int MAX_NUM_WHEELS = 16;

    struct WheelInfo
    {
        WheelInfo();

        /// Ground contact; the distance in the fourth lane of the normal.
        zvContactPoint m_contactPoint;
        zvReal m_contactFriction;
        /// Null in the air; not stored.
        zvpRigidBody* m_contactBody;
        /// The first entry is 0xFFFFFFFF when unset.
        zvUint32 m_contactShapeKey[8];
        zvVector4f m_hardPointWs;
        zvVector4f m_rayEndPointWs;
        zvReal m_currentSuspensionLength;
        zvVector4f m_suspensionDirectionWs;
        zvVector4f m_spinAxisChassisSpace;
        zvVector4f m_spinAxisWs;
        zvQuaternionf m_steeringOrientationChassisSpace;
        /// Radians per second.
        zvReal m_spinVelocity;
        zvReal m_noSlipIdealSpinVelocity;
        /// Radians.
        zvReal m_spinAngle;
        zvReal m_skidEnergyDensity;
        zvReal m_sideForce;
        zvReal m_forwardSlipVelocity;
        zvReal m_sideSlipVelocity;
    };

    /// Takes a reference on the chassis; every component is null.
    explicit zvpVehicleInstance(zvpRigidBody* chassis);
    /// Over loaded bytes: members are left to the loader.
    explicit zvpVehicleInstance(zvFinishFlag flag) : zvpUnaryAction(flag) {}
    ~zvpVehicleInstance() override;

    // Action.
    void applyAction(const zvStepInfo& stepInfo) override;
    void getPhantoms(zvArray<zvpPhantom*>& phantomsOut) override;
    zvpAction* clone(const zvArray<zvpEntity*>& newEntities, const zvArray<zvpPhantom*>& newPhantoms) const override;

    /// Completes the data, sets the chassis inertia, sizes the wheel state and initialises the wheel
    /// collide and the simulation. Refuses (reports, ZV_FAILURE, the vehicle does not step) missing
    /// components, more than MAX_NUM_WHEELS wheels, component wheel arrays that do not fit the wheel
    /// count and a wheel collide used by another vehicle.
    virtual zvResult init();
    virtual void addToWorld(zvpWorld* world);
    virtual void removeFromWorld();
    /// For presentation: where the wheel is drawn and how it is turned.
    virtual void computeWheelPose(const zvpRigidBody& chassis, const zvpVehicleSuspension& suspension, int wheelIndex,
                                  zvVector4f& posOut, zvQuaternionf& rotOut) const;
    virtual zvReal getEngineRpm() const;
    virtual zvReal getSpeedKmh() const;
    virtual zvReal getSpeedMph() const;
    /// An immovable body's accumulator.
    virtual void buildFixedAccumulator(const zvStepInfo& stepInfo, zvpVelocityAccumulator& accumulatorOut) const;

    // The step and its phases, public for the vehicle managers.
    void stepVehicle(const zvStepInfo& stepInfo);
    void updateBeforeCollisionDetection();
    void doVehicleStep(const zvStepInfo& stepInfo,
                       const zvpVehicleWheelCollide::CollisionDetectionWheelOutput* collisionOutputs);
    void updateComponents(const zvStepInfo& stepInfo,
                          const zvpVehicleWheelCollide::CollisionDetectionWheelOutput* collisionOutputs,
                          zvpVehicleAerodynamics::AerodynamicsDragOutput& aerodynamicsDragInfo,
                          zvArray<zvReal>& suspensionForceAtWheel, zvArray<zvReal>& totalLinearForceAtWheel);
    void simulateVehicle(const zvStepInfo& stepInfo,
                         const zvpVehicleAerodynamics::AerodynamicsDragOutput& aerodynamicsDragInfo,
                         const zvArray<zvReal>& suspensionForceAtWheel, const zvArray<zvReal>& totalLinearForceAtWheel,
                         zvpVehicleJobResults* jobResults);

    ZV_FORCE_INLINE zvpRigidBody* getChassis() const { return static_cast<zvpRigidBody*>(m_entity); }
    ZV_FORCE_INLINE int getNumWheels() const { return m_wheelsInfo.getSize(); }
    /// init succeeded: the vehicle steps.
    ZV_FORCE_INLINE bool isInitialised() const { return m_isInitialised; }

public:
    zvpVehicleData* m_data;
    zvpVehicleDriverInput* m_driverInput;
    zvpVehicleSteering* m_steering;
    zvpVehicleEngine* m_engine;
    zvpVehicleTransmission* m_transmission;
    zvpVehicleBrake* m_brake;
    zvpVehicleSuspension* m_suspension;
    zvpVehicleAerodynamics* m_aerodynamics;
    zvpVehicleWheelCollide* m_wheelCollide;
    /// May be null.
    zvpTyremarksInfo* m_tyreMarks;
    zvpVehicleVelocityDamper* m_velocityDamper;
    zvpVehicleSimulation* m_vehicleSimulation;
    zvArray<WheelInfo> m_wheelsInfo;
    zvpVehicleDriverInputStatus* m_deviceStatus;
    zvArray<zvBool> m_isFixed;
    /// Seconds the brake pedal has been held above a wheel's blocking threshold.
    zvReal m_wheelsTimeSinceMaxPedalInput;
    zvBool m_tryingToReverse;
    zvReal m_torque;
    zvReal m_rpm;
    zvReal m_mainSteeringAngle;
    zvReal m_mainSteeringAngleAssumingNoReduction;
    zvArray<zvReal> m_wheelsSteeringAngle;
    zvBool m_isReversing;
    zvInt8 m_currentGear;
    zvBool m_delayed;
    zvReal m_clutchDelayCountdown;
    /// Not stored: set by a successful init.
    zvBool m_isInitialised;

private:
    zvResult checkComponents() const;
};
