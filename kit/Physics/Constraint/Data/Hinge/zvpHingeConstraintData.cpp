/*
 * Ties two bodies to a common pivot and axis while leaving the turn about that axis free. The
 * world-space setter builds one frame and expresses it in both bodies, so the two agree at that
 * pose; the body-space setter builds each frame from its own axis.
 */
#include <Physics/Constraint/Data/Hinge/zvpHingeConstraintData.h>

#include <Common/Base/System/Error/zvError.h>
#include <Physics/Constraint/Data/Util/zvpConstraintFrameUtil.h>

using namespace zvpConstraintFrameUtil;

zvpHingeConstraintDataAtoms::zvpHingeConstraintDataAtoms()
{
    m_transforms.m_transformA.setIdentity();
    m_transforms.m_transformB.setIdentity();
    // Column 0 of the frames is left free, so the angular lock acts on the two perpendicular axes.
    m_2dAng.m_freeRotationAxis = AXIS_AXLE;
}

void zvpHingeConstraintData::setInWorldSpace(const zvTransformf& bodyATransform, const zvTransformf& bodyBTransform,
                                             const zvVector4f& pivot, const zvVector4f& axis)
{
    zvMatrix3f world;
    // The axis should already be of unit length, since the frame made from it has to pass the
    // orthonormality test in isValid.
    setAxisFrame(axis, world);
    toBodies(bodyATransform, bodyBTransform, world, pivot, m_atoms.m_transforms);
    ZV_ASSERT(0x3a0a5292, isValid(), "Members of Hinge constraint inconsistent after World Space constructor.");
}

void zvpHingeConstraintData::setInBodySpace(const zvVector4f& pivotA, const zvVector4f& pivotB, const zvVector4f& axisA,
                                            const zvVector4f& axisB)
{
    m_atoms.m_transforms.m_transformA.setTranslation(pivotA);
    m_atoms.m_transforms.m_transformB.setTranslation(pivotB);
    // Normalising here lets the caller pass an axis of another length: (0, 0, 2) is used as (0, 0,
    // 1).
    setAxisFrame(normalized(axisA), m_atoms.m_transforms.m_transformA.getRotation());
    setAxisFrame(normalized(axisB), m_atoms.m_transforms.m_transformB.getRotation());
    ZV_ASSERT(0x3a0a5292, isValid(), "Members of Hinge constraint inconsistent after Body Space constructor..");
}

zvBool zvpHingeConstraintData::isValid() const
{
    return zvpBallSocketAtomOps::isSolvingMethodConsistent(m_atoms.m_ballSocket, m_atoms.m_setupStabilization) &&
           areOrthonormal(m_atoms.m_transforms.m_transformA.getRotation(),
                          m_atoms.m_transforms.m_transformB.getRotation());
}
