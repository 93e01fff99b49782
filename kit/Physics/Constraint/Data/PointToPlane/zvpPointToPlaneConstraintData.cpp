/*
 * Describes a joint that keeps a point of body A on a plane of body B through one linear atom,
 * leaving rotation free. Both setup calls store the two pivots as translations, then let
 * setPlaneFrames write the rotations, and finally assert isValid. The world-space call differs
 * only in first bringing its input into the bodies.
 */
#include <Physics/Constraint/Data/PointToPlane/zvpPointToPlaneConstraintData.h>

#include <Common/Base/System/Error/zvError.h>
#include <Physics/Constraint/Data/Util/zvpConstraintFrameUtil.h>

using namespace zvpConstraintFrameUtil;

zvpPointToPlaneConstraintDataAtoms::zvpPointToPlaneConstraintDataAtoms()
{
    m_transforms.m_transformA.setIdentity();
    m_transforms.m_transformB.setIdentity();
    m_lin.m_axisIndex = 0;
}

// Writes rotations only, so the translations set beforehand survive. The normal needs unit length:
// one of length 2 would leave a column of length 2 and a frame that is not orthonormal.
void zvpPointToPlaneConstraintData::setPlaneFrames(const zvVector4f& planeNormalB)
{
    m_atoms.m_transforms.m_transformA.getRotation().setIdentity();
    zvRotationf& frameB = m_atoms.m_transforms.m_transformB.getRotation();
    // A loaded axis index past 2 wraps like the other two columns.
    const int k = m_atoms.m_lin.m_axisIndex % 3;
    const zvVector4f perp = perpendicular(planeNormalB);
    zvVector4f third;
    third.setCross(planeNormalB, perp);
    // The columns follow the normal cyclically, which keeps the frame right-handed for each k:
    // index 1 puts the normal in column 1, perp in 2 and third in 0.
    frameB.setColumn(k, planeNormalB);
    frameB.setColumn((k + 1) % 3, perp);
    frameB.setColumn((k + 2) % 3, third);
}

void zvpPointToPlaneConstraintData::setInWorldSpace(const zvTransformf& bodyATransform,
                                                    const zvTransformf& bodyBTransform, const zvVector4f& pivot,
                                                    const zvVector4f& planeNormal)
{
    m_atoms.m_transforms.m_transformA.setTranslation(pointInBody(bodyATransform, pivot));
    m_atoms.m_transforms.m_transformB.setTranslation(pointInBody(bodyBTransform, pivot));
    setPlaneFrames(directionInBody(bodyBTransform, planeNormal));
    ZV_ASSERT(0xad7bbd76, isValid(), "Members of PointToPlane constraint inconsistent after World Space constructor..");
}

void zvpPointToPlaneConstraintData::setInBodySpace(const zvVector4f& pivotA, const zvVector4f& pivotB,
                                                   const zvVector4f& planeNormalB)
{
    m_atoms.m_transforms.m_transformA.setTranslation(pivotA);
    m_atoms.m_transforms.m_transformB.setTranslation(pivotB);
    setPlaneFrames(planeNormalB);
    ZV_ASSERT(0xad7bbd78, isValid(), "Members of PointToPlane constraint inconsistent after Body Space constructor..");
}

zvBool zvpPointToPlaneConstraintData::isValid() const
{
    return areOrthonormal(m_atoms.m_transforms.m_transformA.getRotation(),
                          m_atoms.m_transforms.m_transformB.getRotation());
}
