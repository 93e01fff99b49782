/*
 * Joins two bodies through a frame on each, a linear and an angular rest offset, and strengths
 * stored as a diagonal and an off-diagonal vector. The world-space setter derives frames and
 * offsets together from the current pose, while the strengths are set independently of both.
 */
#include <Physics/Constraint/Data/DeformableFixed/zvpDeformableFixedConstraintData.h>

zvpDeformableFixedConstraintDataAtoms::zvpDeformableFixedConstraintDataAtoms()
{
    m_transforms.m_transformA.setIdentity();
    m_transforms.m_transformB.setIdentity();

    // The largest real on the diagonal with zeros beside it gives every axis the highest possible
    // threshold and no coupling between axes, until a strength is set.
    zvVector4f unbreakable;
    unbreakable.setAll(ZV_REAL_MAX);
    zvVector4f zero;
    zero.setZero();

    m_lin.m_offset = zero;
    m_lin.m_yieldStrengthDiag = unbreakable;
    m_lin.m_yieldStrengthOffDiag = zero;
    m_lin.m_ultimateStrengthDiag = unbreakable;
    m_lin.m_ultimateStrengthOffDiag = zero;

    m_ang.m_offset.setIdentity();
    m_ang.m_yieldStrengthDiag = unbreakable;
    m_ang.m_yieldStrengthOffDiag = zero;
    m_ang.m_ultimateStrengthDiag = unbreakable;
    m_ang.m_ultimateStrengthOffDiag = zero;
}

void zvpDeformableFixedConstraintData::setInWorldSpace(const zvTransformf& bodyATransform,
                                                       const zvTransformf& bodyBTransform, const zvTransformf& pivotA,
                                                       const zvTransformf& pivotB)
{
    m_atoms.m_transforms.m_transformA.setMulInverseMul(bodyATransform, pivotA);
    m_atoms.m_transforms.m_transformB.setMulInverseMul(bodyBTransform, pivotB);

    zvVector4f offset;
    offset.setSub(pivotB.getTranslation(), pivotA.getTranslation());
    // The gap from pivot A to pivot B is stored in body A's axes, so it turns with that body. With
    // body A rotated 90 degrees about z, a world gap of (1, 0, 0) becomes (0, -1, 0).
    m_atoms.m_lin.m_offset.setRotatedInverseDir(bodyATransform.getRotation(), offset);

    zvMatrix3f relative;
    // This is the orientation of frame B as seen from frame A; two equally oriented frames give
    // the identity.
    relative.setTransposeMul(pivotA.getRotation(), pivotB.getRotation());
    m_atoms.m_ang.m_offset.setFromRotation(relative);
}

void zvpDeformableFixedConstraintData::setInBodySpace(const zvTransformf& pivotA, const zvTransformf& pivotB)
{
    m_atoms.m_transforms.m_transformA = pivotA;
    m_atoms.m_transforms.m_transformB = pivotB;
}

void zvpDeformableFixedConstraintData::setLinearStrength(const zvMatrix3f& yieldStrength,
                                                         const zvMatrix3f& ultimateStrength)
{
    m_atoms.m_lin.setYieldStrength(yieldStrength);
    m_atoms.m_lin.setUltimateStrength(ultimateStrength);
}

void zvpDeformableFixedConstraintData::setAngularStrength(const zvMatrix3f& yieldStrength,
                                                          const zvMatrix3f& ultimateStrength)
{
    m_atoms.m_ang.setYieldStrength(yieldStrength);
    m_atoms.m_ang.setUltimateStrength(ultimateStrength);
}
