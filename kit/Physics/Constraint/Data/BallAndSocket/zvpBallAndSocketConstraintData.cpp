/*
 * Anchors a joint at one pivot per body, taken either as given in body coordinates or converted
 * from a single world point. Both setters write only the two translations, so stabilization and
 * ball-socket settings survive a change of pivot.
 */
#include <Physics/Constraint/Data/BallAndSocket/zvpBallAndSocketConstraintData.h>

#include <Physics/Constraint/Data/Util/zvpConstraintFrameUtil.h>

zvpBallAndSocketConstraintDataAtoms::zvpBallAndSocketConstraintDataAtoms()
{
    // Until a setter runs, each pivot sits at its body's origin.
    m_pivots.m_translationA.setZero();
    m_pivots.m_translationB.setZero();
}

void zvpBallAndSocketConstraintData::setInWorldSpace(const zvTransformf& bodyATransform,
                                                     const zvTransformf& bodyBTransform, const zvVector4f& pivot)
{
    m_atoms.m_pivots.m_translationA = zvpConstraintFrameUtil::pointInBody(bodyATransform, pivot);
    m_atoms.m_pivots.m_translationB = zvpConstraintFrameUtil::pointInBody(bodyBTransform, pivot);
}

void zvpBallAndSocketConstraintData::setInBodySpace(const zvVector4f& pivotA, const zvVector4f& pivotB)
{
    m_atoms.m_pivots.m_translationA = pivotA;
    m_atoms.m_pivots.m_translationB = pivotB;
}
