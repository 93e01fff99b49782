#pragma once

// Tyre friction of a two-axle vehicle: one forward and one side row per axle
// between the chassis and the ground under it. The side rows of both axles
// are solved together (the chassis yaw couples them), each axle's impulses
// are limited by a friction circle shaped by the wheel to chassis mass ratio,
// and forward impulses are applied one step late.

#include <Physics/ConstraintSolver/Accumulator/zvpVelocityAccumulator.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianElement.h>
#include <Common/Base/Object/zvReferencedObject.h>

/// Built once per vehicle by zvpVehicleFrictionSolver::initDescription.
class zvpVehicleFrictionDescription : public zvReferencedObject
{
public:
    struct AxisDescription
    {
        /// Forward factors of the friction curve at x_j = xStart * xStep^j.
        zvReal m_frictionCircleYtab[16];
        zvReal m_xStep;
        zvReal m_xStart;
        zvReal m_wheelSurfaceInertia;
        zvReal m_wheelSurfaceInertiaInv;
        zvReal m_wheelChassisMassRatio;
        zvReal m_wheelRadius;
        zvReal m_wheelRadiusInv;
        zvReal m_wheelDownForceFactor;
        zvReal m_wheelDownForceSumFactor;
    };

    /// Filled by the vehicle kit.
    struct Cinfo
    {
        /// Per axle: the rest position of one of its wheels.
        zvVector4f m_wheelPosition[2];
        zvVector4f m_chassisCenterOfMass;
        /// Direction of the wheel's surface motion.
        zvVector4f m_effectiveMassDirection;
        /// Direction along which the axle distance is measured.
        zvVector4f m_axleDistanceDirection;
        /// From a wheel's ground contact to its centre.
        zvVector4f m_wheelUpDirection;
        /// Rows of the chassis world inverse inertia.
        zvVector4f m_chassisInvInertia[3];
        zvReal m_chassisMassInv;
        /// Per axle: the sum of wheel mass times wheel radius.
        zvReal m_wheelAxleInertia[2];
        zvReal m_wheelRadius[2];
        /// Share of the total load redistributed between the axles.
        zvReal m_frictionEqualizer;
    };

    zvReal m_wheelDistance;
    zvReal m_chassisMassInv;
    AxisDescription m_axleDescr[2];
};
static_assert(sizeof(zvpVehicleFrictionDescription::AxisDescription) == 100);
static_assert(sizeof(zvpVehicleFrictionDescription) == 224);

/// Memory between steps and the step's results.
struct zvpVehicleFrictionStatus
{
    struct AxisStatus
    {
        /// Also an input: the wheel's own slip.
        zvReal m_forward_slip_velocity;
        zvReal m_side_slip_velocity;
        zvReal m_skid_energy_density;
        zvReal m_side_force;
        zvReal m_delayed_forward_impulse;
        /// Accumulated velocity errors (positional friction).
        zvReal m_sideRhs;
        zvReal m_forwardRhs;
        zvReal m_relativeSideForce;
        zvReal m_relativeForwardForce;
    };
    AxisStatus m_axis[2];
};
static_assert(sizeof(zvpVehicleFrictionStatus::AxisStatus) == 36 && sizeof(zvpVehicleFrictionStatus) == 72);

struct zvpVehicleStepInfo
{
    zvReal m_deltaTime;
    zvReal m_invDeltaTime;
};

struct alignas(16) zvpVehicleFrictionSolverAxleParams
{
    zvVector4f m_contactPoint;
    /// Unit.
    zvVector4f m_sideDirection;
    /// Unit.
    zvVector4f m_forwardDirection;
    /// Receives the impulses.
    zvpVelocityAccumulator* m_groundBody;
    /// The ground body's velocities at the start of the step (linear at 16, angular at 32).
    const zvpVelocityAccumulator* m_groundBodyAtStart;
    zvReal m_frictionCoefficient;
    /// Per unit slip speed.
    zvReal m_frictionSlope;
    zvReal m_maxFrictionCoefficient;
    zvReal m_wheelDownForce;
    zvReal m_forwardForce;
    zvReal m_sideVelocityThreshold;
    /// Set: the forward slip comes from the contact's own forward velocity.
    zvUint8 m_velocitySlip;
};
static_assert(sizeof(zvpVehicleFrictionSolverAxleParams) == 96 &&
              offsetof(zvpVehicleFrictionSolverAxleParams, m_groundBody) == 48 &&
              offsetof(zvpVehicleFrictionSolverAxleParams, m_velocitySlip) == 88);

struct alignas(16) zvpVehicleFrictionSolverParams
{
    zvpVehicleFrictionSolverAxleParams m_axle[2];
    /// Above this forward speed of axle 0 the accumulated rhs values are dropped.
    zvReal m_maxVelocityForPositionalFriction;
    /// Build context; receives the impulses.
    zvpVelocityAccumulator* m_chassis;
    /// At the start of the step; angular in the chassis accumulator's principal frame.
    zvVector4f m_chassisLinearVelocity;
    zvVector4f m_chassisAngularVelocity;
};

class zvpVehicleFrictionSolver
{
public:
    /// Working state of one axle during a step.
    struct AxleBlock
    {
        zvp1Lin2AngJacobian m_forwardRow;
        zvp1Lin2AngJacobian m_sideRow;
        /// Forward diagonal with the wheel's surface inertia added.
        zvReal m_forwardDiag;
        zvReal m_sideDiag;
        zvReal m_forwardVelocity;
        zvReal m_sideResidual;
        zvReal m_forwardImpulse;
        zvReal m_sideImpulse;
        zvReal m_maxImpulse;
        /// 1 / (max impulse + 1.4210855e-14), finite for an unloaded axle.
        zvReal m_maxImpulseInv;
        zvReal m_forwardImpulseExcess;
    };

    /// Reports axles at the same position and a mass ratio outside (0, 16), which it limits.
    static void initDescription(const zvpVehicleFrictionDescription::Cinfo& cinfo,
                                zvpVehicleFrictionDescription& description);

    /// One step: changes the velocities of the chassis and ground accumulators and the status.
    static void solve(const zvpVehicleStepInfo& stepInfo, const zvpVehicleFrictionDescription& description,
                      const zvpVehicleFrictionSolverParams& params, zvpVehicleFrictionStatus& status);

    /// The point where the ray through (side ratio, forward ratio) leaves the axle's friction curve, as
    /// (side factor, forward factor), each within [-1.1, 1.1]. A non-finite point is reported and gives (0, 0).
    static void projectOnFrictionCircle(const zvpVehicleFrictionDescription::AxisDescription& axle, zvReal sideRatio,
                                        zvReal forwardRatio, zvReal& sideFactor, zvReal& forwardFactor);

    /// Limits the axle's impulses to its friction circle; stores the relative forces and the skid energy.
    static void clipAxleImpulses(AxleBlock& block, const zvpVehicleFrictionDescription::AxisDescription& axle,
                                 zvpVehicleFrictionStatus::AxisStatus& status);

    static zvReal clamp(zvReal value, zvReal minimum, zvReal maximum);
    /// Inverse of (m00, m01, m10, m11) in the lanes x to w. ZV_FAILURE (out untouched) when |det| <= epsilon.
    static zvResult invert2x2(const zvVector4f& m, zvReal epsilon, zvVector4f& out);
    /// J0 M^-1 J1 over body A alone, or over both bodies.
    static zvReal getMassCoupling(const zvp1Lin2AngJacobian& j0, const zvp1Lin2AngJacobian& j1,
                                  const zvpVelocityAccumulator& a);
    static zvReal getMassCoupling(const zvp1Lin2AngJacobian& j0, const zvp1Lin2AngJacobian& j1,
                                  const zvpVelocityAccumulator& a, const zvpVelocityAccumulator& b);
    /// Relative velocity of A and B along the row.
    static zvReal getRelativeVelocity(const zvp1Lin2AngJacobian& row, const zvpVelocityAccumulator& a,
                                      const zvpVelocityAccumulator& b);
};
