/*
 * Restricts only the relative rotation of two bodies, locking the tilt away from a shared axis and
 * bounding the turn about it. The frames are therefore pure rotations without a pivot, made from
 * one world axis or from an axis and a perpendicular per body. Each setter ends by asserting
 * isValid.
 */
#include <Physics/Constraint/Data/HingeLimits/zvpHingeLimitsData.h>

#include <Common/Base/System/Error/zvError.h>
#include <Physics/Constraint/Data/Util/zvpConstraintFrameUtil.h>

using namespace zvpConstraintFrameUtil;

zvpHingeLimitsDataAtoms::zvpHingeLimitsDataAtoms()
{
    m_rotations.m_rotationA.setIdentity();
    m_rotations.m_rotationB.setIdentity();
    m_angLimit.m_limitAxis = AXIS_AXLE;
    // The default range from -PI to PI covers a full turn, so the limit has to be narrowed before
    // it restricts anything.
    m_angLimit.m_minAngle = -PI;
    m_angLimit.m_maxAngle = PI;
    m_angLimit.m_angularLimitsTauFactor = 1.0f;
    m_2dAng.m_freeRotationAxis = AXIS_AXLE;
}

void zvpHingeLimitsData::setInWorldSpace(const zvTransformf& bodyATransform, const zvTransformf& bodyBTransform,
                                         const zvVector4f& axis)
{
    zvMatrix3f world;
    setAxisFrame(axis, world);
    toBody(bodyATransform, world, m_atoms.m_rotations.m_rotationA);
    toBody(bodyBTransform, world, m_atoms.m_rotations.m_rotationB);
    ZV_ASSERT(0x3a0a5284, isValid(), "Members of HingeLimits constraint inconsistent after World Space constructor..");
}

namespace
{
    /// Column 2 is the cross product of the axes as passed, before normalising.
    void setLimitsFrame(const zvVector4f& axis, const zvVector4f& perp, zvMatrix3f& out)
    {
        zvVector4f c2;
        // The order of the operands makes the frame right-handed: axis (1, 0, 0) and perp (0, 1,
        // 0) give (0, 0, 1).
        c2.setCross(axis, perp);
        out.setColumns(normalized(axis), normalized(perp), c2);
    }
} // namespace

void zvpHingeLimitsData::setInBodySpace(const zvVector4f& axisA, const zvVector4f& axisB, const zvVector4f& axisAPerp,
                                        const zvVector4f& axisBPerp)
{
    // The perpendiculars fix how each frame is turned about its axis, and so decide at which
    // relative pose the two frames line up.
    setLimitsFrame(axisA, axisAPerp, m_atoms.m_rotations.m_rotationA);
    setLimitsFrame(axisB, axisBPerp, m_atoms.m_rotations.m_rotationB);
    ZV_ASSERT(0x3a0a5385, isValid(), "Members of HingeLimits constraint inconsistent after Body Space constructor..");
}

zvBool zvpHingeLimitsData::isValid() const
{
    return areOrthonormal(m_atoms.m_rotations.m_rotationA, m_atoms.m_rotations.m_rotationB);
}
