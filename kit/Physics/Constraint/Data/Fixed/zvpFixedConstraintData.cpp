/*
 * Welds two bodies by storing one frame per body. The world-space setter expresses a single shared
 * frame in both bodies, so they are held in the relative pose they have at that call.
 */
#include <Physics/Constraint/Data/Fixed/zvpFixedConstraintData.h>

zvpFixedConstraintDataAtoms::zvpFixedConstraintDataAtoms()
{
    m_transforms.m_transformA.setIdentity();
    m_transforms.m_transformB.setIdentity();
    // This flag and the stabilized solving method below are set as a pair, because isValid tests
    // that they agree.
    m_setupStabilization.m_enabled = true;
    m_ballSocket.m_solvingMethod = zvpConstraintAtom::METHOD_STABILIZED;
}

void zvpFixedConstraintData::setInWorldSpace(const zvTransformf& bodyATransform, const zvTransformf& bodyBTransform,
                                             const zvTransformf& pivot)
{
    m_atoms.m_transforms.m_transformA.setMulInverseMul(bodyATransform, pivot);
    m_atoms.m_transforms.m_transformB.setMulInverseMul(bodyBTransform, pivot);
}

void zvpFixedConstraintData::setInBodySpace(const zvTransformf& pivotA, const zvTransformf& pivotB)
{
    m_atoms.m_transforms.m_transformA = pivotA;
    m_atoms.m_transforms.m_transformB = pivotB;
}
