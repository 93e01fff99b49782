/*
 * Fixes how one body is turned relative to the other through a rotation frame in each body,
 * leaving their positions free. Neither setter calls isValid, which tests that both frames are
 * orthonormal.
 */
#include <Physics/Constraint/Data/Rotational/zvpRotationalConstraintData.h>

#include <Physics/Constraint/Data/Util/zvpConstraintFrameUtil.h>

zvpRotationalConstraintDataAtoms::zvpRotationalConstraintDataAtoms()
{
    m_rotations.m_rotationA.setIdentity();
    m_rotations.m_rotationB.setIdentity();
    m_ang.m_firstConstrainedAxis = 0;
    m_ang.m_numConstrainedAxes = 3;
}

void zvpRotationalConstraintData::setInBodySpace(const zvQuaternionf& rotationA, const zvQuaternionf& rotationB)
{
    m_atoms.m_rotations.m_rotationA.setFromQuaternion(rotationA);
    m_atoms.m_rotations.m_rotationB.setFromQuaternion(rotationB);
}

// With frame A equal to body A's own axes, frame B alone carries the whole relative rotation.
void zvpRotationalConstraintData::setRelativeOrientation(const zvQuaternionf& relativeRotation)
{
    m_atoms.m_rotations.m_rotationA.setIdentity();
    m_atoms.m_rotations.m_rotationB.setFromQuaternion(relativeRotation);
}

zvBool zvpRotationalConstraintData::isValid() const
{
    return zvpConstraintFrameUtil::areOrthonormal(m_atoms.m_rotations.m_rotationA, m_atoms.m_rotations.m_rotationB);
}
