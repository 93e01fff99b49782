#pragma once

// One contact between two bodies resolved directly on their velocities, outside
// the iterative solver: a three-axis contact basis (normal, two tangents), its
// 3 x 3 effective mass and the impulse that gives the wanted separating
// velocity inside the friction cone and below the impulse limit. World space.

#include <Common/Base/Math/Matrix/zvRotationf.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Math/Vector/zvVector4f.h>

/// One body as seen by the contact.
struct zvpSimpleConstraintInfoInitInput
{
    zvVector4f m_massRelPos;    ///< contact point minus the centre of mass
    zvVector4f m_invInertia[3]; ///< rows of the world inverse inertia tensor
    zvVector4f m_invMasses;     ///< w: inverse mass
    const zvTransformf* m_transform = nullptr;
};
static_assert(sizeof(zvpSimpleConstraintInfoInitInput) == 96);

struct zvpBodyVelocity
{
    zvVector4f m_linear;
    zvVector4f m_angular;
};
static_assert(sizeof(zvpBodyVelocity) == 32);

struct zvpSimpleConstraintInfo
{
    struct BodyInfo
    {
        zvMatrix3f m_jacT;       ///< column i: r x b_i
        zvVector4f m_invIjac[3]; ///< W (r x b_i)
        zvVector4f m_invMasses;  ///< w: inverse mass
        zvReal m_mass;           ///< 1 / inverse mass, floored
        const zvTransformf* m_transform;
    };

    BodyInfo m_bodyInfo[2];
    zvMatrix3f m_base;          ///< columns: normal, tangent 1, tangent 2
    zvVector4f m_massMatrix[3]; ///< K rows; row 0 w: 1 / K00, row 1 w: 1 / det of the tangent block
    zvVector4f m_invMass[3];    ///< rows of K^-1
};
static_assert(sizeof(zvpSimpleConstraintInfo::BodyInfo) == 128);
static_assert(sizeof(zvpSimpleConstraintInfo) == 400);

struct zvpSimpleConstraintUtilCollideParams
{
    zvReal m_friction = 0.0f;
    zvReal m_restitution = 0.0f;
    zvReal m_maxImpulse = 0.0f;
    /// Normal velocities above this are treated as equal to it.
    zvReal m_separatingVelocityLimit = 0.0f;
    /// Separating velocity added on top of restitution.
    zvReal m_extraSeparatingVelocity = 0.0f;
    /// Share of the remaining tangential velocity that becomes extra normal impulse.
    zvReal m_slipToNormalImpulseFactor = 0.0f;
    /// Out: m_maxImpulse limited the normal impulse.
    zvUint8 m_maxImpulseReached = 0;
};

namespace zvpSimpleConstraintUtil
{
    /// A body's stored mass properties: inertia diagonal in x, y, z and mass in w (not inverted), and its rotation.
    struct BodyMass
    {
        zvVector4f m_inertiaAndMass;
        const zvRotationf* m_rotation = nullptr;
    };

    /// basis: columns normal, tangent 1, tangent 2.
    void buildInfo(const zvpSimpleConstraintInfoInitInput& inputA, const zvpSimpleConstraintInfoInitInput& inputB,
                   const zvMatrix3f& basis, zvpSimpleConstraintInfo& info);

    /// Rows of the transposed inverse of the matrix given by its rows (K^-1 for a symmetric K); the determinant is
    /// floored at minDeterminant and a zero one becomes 2^64 in the factor.
    void invert3x3Info(const zvVector4f* matrixRows, zvVector4f* out, zvReal minDeterminant);

    /// u_i = (vA - vB) . b_i + wA . (rA x b_i) - wB . (rB x b_i)
    zvVector4f computeRelativeVelocity(const zvpSimpleConstraintInfo& info, const zvpBodyVelocity& velA,
                                       const zvpBodyVelocity& velB);

    /// Applies impulse.x along the normal and impulse.y, impulse.z along the tangents, +A / -B.
    void applyContactImpulse(const zvpSimpleConstraintInfo& info, const zvVector4f& impulse, zvpBodyVelocity& velA,
                             zvpBodyVelocity& velB);

    /// Returns the normal impulse; updates both velocities and params.m_maxImpulseReached.
    zvReal solveContact(const zvpSimpleConstraintInfo& info, zvpSimpleConstraintUtilCollideParams& params,
                        zvpBodyVelocity& velA, zvpBodyVelocity& velB);

    /// sum(j^2) / mass + sum((R^T a)^2 / inertia_i), both floored at FLT_EPSILON.
    zvReal getInverseEffectiveMass(const BodyMass& body, const zvVector4f& linear, const zvVector4f& angular);
} // namespace zvpSimpleConstraintUtil
