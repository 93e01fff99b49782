/*
 * Holds the twist, cone and planes limits of a ragdoll without its pivot. The static default and
 * validity functions work on limit atoms passed in, so the full ragdoll runs them on its own atoms
 * and both joints share the same rules. The setters write the two frames and then assert isValid,
 * which also covers the limits, so bad limit values show up there too.
 */
#include <Physics/Constraint/Data/RagdollLimits/zvpRagdollLimitsData.h>

#include <Common/Base/System/Error/zvError.h>
#include <Physics/Constraint/Data/Util/zvpConstraintFrameUtil.h>

using namespace zvpConstraintFrameUtil;

namespace
{
    /// The symmetric cone is described by its maximum only; the minimum holds this marker.
    constexpr zvReal CONE_MIN_MARKER = -100.0f;
} // namespace

void zvpRagdollLimitsDataAtoms::setDefaultLimits(zvpTwistLimitConstraintAtom& twistLimit,
                                                 zvpConeLimitConstraintAtom& coneLimit,
                                                 zvpConeLimitConstraintAtom& planesLimit, int coneStabilizationOffset)
{
    twistLimit.m_twistAxis = AXIS_TWIST;
    twistLimit.m_refAxis = AXIS_PLANES;
    // The two bit patterns differ just in the sign bit, so the default twist range is symmetric
    // about zero.
    twistLimit.m_minAngle = std::bit_cast<zvReal>(0xBF060AA6u);
    twistLimit.m_maxAngle = std::bit_cast<zvReal>(0x3F060AA6u);
    twistLimit.m_angularLimitsTauFactor = 0.8f;

    coneLimit.m_twistAxisInA = AXIS_TWIST;
    coneLimit.m_refAxisInB = AXIS_TWIST;
    coneLimit.m_angleMeasurementMode = zvpConeLimitConstraintAtom::ZERO_WHEN_VECTORS_ALIGNED;
    // Stored in one byte, so an offset must stay below 256; zero switches the stabilisation off.
    coneLimit.m_memOffsetToAngleOffset = zvUint8(coneStabilizationOffset);
    coneLimit.m_minAngle = CONE_MIN_MARKER;
    coneLimit.m_maxAngle = 1.0f;
    coneLimit.m_angularLimitsTauFactor = 0.8f;

    planesLimit.m_twistAxisInA = AXIS_TWIST;
    planesLimit.m_refAxisInB = AXIS_PLANES;
    // The angle is zero while A's twist axis is at right angles to B's plane axis, so the default
    // range leaves 0.025 radians to either side of the plane.
    planesLimit.m_angleMeasurementMode = zvpConeLimitConstraintAtom::ZERO_WHEN_VECTORS_PERPENDICULAR;
    planesLimit.m_memOffsetToAngleOffset = 0;
    planesLimit.m_minAngle = -0.025f;
    planesLimit.m_maxAngle = 0.025f;
    planesLimit.m_angularLimitsTauFactor = 0.8f;
}

bool zvpRagdollLimitsDataAtoms::areLimitsValid(const zvpTwistLimitConstraintAtom& twistLimit,
                                               const zvpConeLimitConstraintAtom& coneLimit,
                                               const zvpConeLimitConstraintAtom& planesLimit, bool piAllowed)
{
    // The marker is compared exactly, so writing another cone minimum makes the joint invalid. A
    // cone maximum equal to PI passes for the full ragdoll and fails for the limits alone. Equal
    // minimum and maximum are accepted.
    const zvReal coneMax = coneLimit.m_maxAngle;
    return coneLimit.m_minAngle == CONE_MIN_MARKER && coneMax >= 0.0f && (piAllowed ? coneMax <= PI : coneMax < PI) &&
           planesLimit.m_maxAngle >= planesLimit.m_minAngle && twistLimit.m_maxAngle >= twistLimit.m_minAngle;
}

zvpRagdollLimitsDataAtoms::zvpRagdollLimitsDataAtoms()
{
    m_rotations.m_rotationA.setIdentity();
    m_rotations.m_rotationB.setIdentity();
    setDefaultLimits(m_twistLimit, m_coneLimit, m_planesLimit, zvpRagdollLimitsData::CONE_STABILIZATION_OFFSET);
}

void zvpRagdollLimitsData::setInWorldSpace(const zvTransformf& bodyATransform, const zvTransformf& bodyBTransform,
                                           const zvVector4f& twistAxis, const zvVector4f& planeAxis)
{
    ZV_ASSERT(0x51e44d43, !(absDot(twistAxis, planeAxis) > 1e-5f), "twistAxisW && planeAxisW shoudl be perpendicular");
    axesToBodies(bodyATransform, bodyBTransform, twistAxis, planeAxis, m_atoms.m_rotations.m_rotationA,
                 m_atoms.m_rotations.m_rotationB);
    ZV_ASSERT(0xadea65ff, isValid(), "Members of ragdoll constraint inconsistent.");
}

void zvpRagdollLimitsData::setInBodySpace(const zvVector4f& planeAxisA, const zvVector4f& planeAxisB,
                                          const zvVector4f& twistAxisA, const zvVector4f& twistAxisB)
{
    // The axes need not be of unit length, but each pair must already be perpendicular for the
    // assert below to hold.
    setColumns(normalized(twistAxisA), normalized(planeAxisA), m_atoms.m_rotations.m_rotationA);
    setColumns(normalized(twistAxisB), normalized(planeAxisB), m_atoms.m_rotations.m_rotationB);
    ZV_ASSERT(0xadea65fa, isValid(), "Members of ragdoll constraint inconsistent.");
}

zvBool zvpRagdollLimitsData::isValid() const
{
    return areOrthonormal(m_atoms.m_rotations.m_rotationA, m_atoms.m_rotations.m_rotationB) &&
           zvpRagdollLimitsDataAtoms::areLimitsValid(m_atoms.m_twistLimit, m_atoms.m_coneLimit, m_atoms.m_planesLimit,
                                                     false);
}
