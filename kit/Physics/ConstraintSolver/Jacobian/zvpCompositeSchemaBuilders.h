#pragma once

// Builders of one composite schema each: the pulley and the quaternion-based
// three-axis angular constraint.

#include <Physics/ConstraintSolver/Jacobian/zvpJacobianBuilder.h>

/// Pulley geometry in world space.
struct alignas(16) zvpPulleyGeometry
{
    zvVector4f m_pivotA;
    zvVector4f m_pivotB;
    zvVector4f m_fixedPivotA;
    zvVector4f m_fixedPivotB;
    zvReal m_ropeLength;
    zvReal m_leverageOnBodyB;
};
static_assert(sizeof(zvpPulleyGeometry) == 80 && offsetof(zvpPulleyGeometry, m_ropeLength) == 64);

/// One SCHEMA_TYPE_1D_PULLEY for a rope from pivot A over fixed pivot A and from pivot B over fixed pivot B.
void zvpBuildPulleySchema(const zvpPulleyGeometry& geometry, const zvpConstraintQueryIn& in,
                          zvpConstraintQueryOut& out);

/// One SCHEMA_TYPE_STABLE_ANGULAR_3D from the rotations of the two world frames.
void zvpBuildStableAngular3dSchema(const zvMatrix3f& rotationA, const zvMatrix3f& rotationB,
                                   const zvpConstraintQueryIn& in, zvSimdReal maxAngularImpulse,
                                   zvpConstraintQueryOut& out);

/// Unit quaternion of the frame rotation expressed in the body's principal frame; reports an invalid result.
void zvpPrincipalFrameQuaternion(const zvpVelocityAccumulator& body, const zvMatrix3f& frameRotation,
                                 zvQuaternionf& out);
