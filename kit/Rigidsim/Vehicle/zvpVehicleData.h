#pragma once

// The shared description of one kind of vehicle: gravity, the chassis axes,
// the wheels and axles and the factors of the friction solve. The game fills
// it; the first vehicle's init completes it from the chassis; then it is
// read-only and may serve several vehicles.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Matrix/zvRotationf.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Rigidsim/Vehicle/Suspension/zvpVehicleSuspension.h>

class zvpRigidBody;

class zvpVehicleData : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpVehicleData)

    struct WheelComponentParams
    {
        zvReal m_radius;
        zvReal m_mass;
        zvReal m_width;
        zvReal m_friction;
        zvReal m_viscosityFriction;
        zvReal m_maxFriction;
        zvReal m_slipAngle;
        zvReal m_forceFeedbackMultiplier;
        zvReal m_maxContactBodyAcceleration;
        /// Axle index, 0 or above.
        zvInt8 m_axle;
    };

    zvpVehicleData();

    /// Derives the axle counts and the friction inverse inertia. No wheels, a wheel count that the
    /// parameters do not match or a negative axle are reported and give ZV_FAILURE with the data left
    /// uninitialised. The suspension parameters are not read.
    virtual zvResult init(const zvArray<zvpVehicleSuspension::SuspensionWheelParameters>& suspensionWheelParams,
                          const zvpRigidBody* chassis);

    /// World units per s^2.
    zvVector4f m_gravity;
    zvInt8 m_numWheels;
    /// Chassis space: column 0 up, column 1 forward, column 2 right.
    zvRotationf m_chassisOrientation;
    zvReal m_torqueRollFactor;
    zvReal m_torquePitchFactor;
    /// Must not be 0.
    zvReal m_torqueYawFactor;
    /// Yaw assistance per radian of steering.
    zvReal m_extraTorqueFactor;
    zvReal m_maxVelocityForPositionalFriction;
    /// Inertia per unit mass about the up, forward and right axes.
    zvReal m_chassisUnitInertiaYaw;
    zvReal m_chassisUnitInertiaRoll;
    zvReal m_chassisUnitInertiaPitch;
    zvReal m_frictionEqualizer;
    /// Contact normals steeper than this cosine against the suspension are clipped.
    zvReal m_normalClippingAngleCos;
    /// The lightest ground body the friction solve accepts, as a fraction of the chassis mass.
    zvReal m_maxFrictionSolverMassRatio;
    zvArray<WheelComponentParams> m_wheelParams;
    zvArray<zvInt8> m_numWheelsPerAxle;
    zvVector4f m_chassisFrictionInertiaInvDiag;
    zvBool m_alreadyInitialised;
};
