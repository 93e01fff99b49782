#pragma once

// The solver's copy of one body: velocities, inverse masses, the
// world-to-principal rotation and the centre of mass. Builders read it in the
// build context; the solve loop turns it into the solver context, where the
// rotation columns become the summed velocities and an orientation.

#include <Common/Base/Math/Matrix/zvMatrix3f.h>
#include <Common/Base/Math/Quaternion/zvQuaternionf.h>

class alignas(16) zvpVelocityAccumulator
{
public:
    enum zvpAccumulatorType : zvUint8
    {
        ZV_RIGID_BODY = 0,            ///< dynamic, receives gravity
        ZV_KEYFRAMED_RIGID_BODY = 1,  ///< keyframed bodies and the fixed dummy
        ZV_NO_GRAVITY_RIGID_BODY = 2, ///< dynamic without gravity
        ZV_END_OF_ACCUMULATORS = 3    ///< terminator; only its type byte is read
    };

    enum zvpAccumulatorContext : zvUint8
    {
        ACCUMULATOR_CONTEXT_BUILD_JACOBIANS = 0,
        ACCUMULATOR_CONTEXT_SOLVER = 1
    };

    /// Type in the low byte, context in the high byte, written as one 16-bit word.
    void setTypeAndContext(zvpAccumulatorType type, zvpAccumulatorContext context);

    /// The rotation columns as a matrix (build context only).
    const zvMatrix3f& getWorldToPrincipal() const { return *reinterpret_cast<const zvMatrix3f*>(&m_worldToPrincipal0); }
    zvMatrix3f& getWorldToPrincipal() { return *reinterpret_cast<zvMatrix3f*>(&m_worldToPrincipal0); }

    /// Asserts the solver context and goes on either way.
    zvVector4f& getSumLinearVel();
    zvVector4f& getSumAngularVel();

    /// From the build context to the solver context: the rotation columns become the orientation and the
    /// summed velocities start at zero.
    void convertToSolverContext();

    /// Type, context, the words at 4 and 8 and the seven vectors.
    void copyFrom(const zvpVelocityAccumulator& source);

    zvUint8 m_type;
    zvUint8 m_context;
    zvUint8 m_unused0[2];
    zvUint32 m_deactivationClass;
    zvReal m_gravityFactor;
    zvUint32 m_unused1;
    zvVector4f m_linearVel;
    /// In the body's principal frame.
    zvVector4f m_angularVel;
    /// x, y, z: inverse inertia diagonal in the principal frame; w: inverse mass.
    zvVector4f m_invMasses;
    union
    {
        zvVector4f m_worldToPrincipal0;
        zvVector4f m_sumLinearVel;
    };
    union
    {
        zvVector4f m_worldToPrincipal1;
        zvVector4f m_sumAngularVel;
    };
    union
    {
        zvVector4f m_worldToPrincipal2;
        zvQuaternionf m_orientation;
    };
    zvVector4f m_centerOfMassInWorld;
};
static_assert(sizeof(zvpVelocityAccumulator) == 128 && alignof(zvpVelocityAccumulator) == 16);
static_assert(
    offsetof(zvpVelocityAccumulator, m_context) == 1 && offsetof(zvpVelocityAccumulator, m_deactivationClass) == 4 &&
    offsetof(zvpVelocityAccumulator, m_gravityFactor) == 8 && offsetof(zvpVelocityAccumulator, m_linearVel) == 16 &&
    offsetof(zvpVelocityAccumulator, m_angularVel) == 32 && offsetof(zvpVelocityAccumulator, m_invMasses) == 48 &&
    offsetof(zvpVelocityAccumulator, m_sumLinearVel) == 64 && offsetof(zvpVelocityAccumulator, m_sumAngularVel) == 80 &&
    offsetof(zvpVelocityAccumulator, m_orientation) == 96 &&
    offsetof(zvpVelocityAccumulator, m_centerOfMassInWorld) == 112);

/// Bytes of an accumulator array for n bodies: the fixed dummy, the bodies and 16 bytes of terminator.
constexpr int zvpAccumulatorArrayBytes(int numBodies)
{
    return (numBodies + 1) * int(sizeof(zvpVelocityAccumulator)) + 16;
}
