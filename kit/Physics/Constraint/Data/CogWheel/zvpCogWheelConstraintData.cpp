/*
 * Couples two wheels by giving each body a frame built around its own rotation axis and pivot,
 * together with a radius. The two setters fill the same fields, one carrying world-space input
 * into each body and the other taking body-space input as it is. Both finish by asserting isValid,
 * which reads the frames and the radii, so it has to come after all the assignments.
 */
#include <Physics/Constraint/Data/CogWheel/zvpCogWheelConstraintData.h>

#include <Common/Base/System/Error/zvError.h>
#include <Physics/Constraint/Data/Util/zvpConstraintFrameUtil.h>

using namespace zvpConstraintFrameUtil;

zvpCogWheelConstraintDataAtoms::zvpCogWheelConstraintDataAtoms()
{
    m_transforms.m_transformA.setIdentity();
    m_transforms.m_transformB.setIdentity();
    m_cogWheels.m_cogWheelRadiusA = 1.0f;
    m_cogWheels.m_cogWheelRadiusB = 1.0f;
    m_cogWheels.m_isScrew = false;
    // After the single solver result, one 8-byte value per wheel of each kind.
    m_cogWheels.m_memOffsetToInitialAngleOffset = 8;
    m_cogWheels.m_memOffsetToPrevAngle = 16;
    // The three slots start at 8, 16 and 24 and the last ends at 32, the runtime size given by
    // getRuntimeInfo. Moving or adding a slot means changing that size as well.
    m_cogWheels.m_memOffsetToRevolutionCounter = 24;
}

void zvpCogWheelConstraintData::setInWorldSpace(const zvTransformf& bodyATransform, const zvTransformf& bodyBTransform,
                                                const zvVector4f& rotationPivotA, const zvVector4f& rotationAxisA,
                                                zvReal radiusA, const zvVector4f& rotationPivotB,
                                                const zvVector4f& rotationAxisB, zvReal radiusB)
{
    ZV_ASSERT(0xad234232, isUnitLength(rotationAxisA) && isUnitLength(rotationAxisB), "Input axes must be normalized.");
    // Each wheel turns about its own axis and pivot, so each frame is built against its own body
    // instead of sharing one world frame.
    setAxisFrameInBody(bodyATransform, rotationAxisA, rotationPivotA, m_atoms.m_transforms.m_transformA);
    setAxisFrameInBody(bodyBTransform, rotationAxisB, rotationPivotB, m_atoms.m_transforms.m_transformB);
    m_atoms.m_cogWheels.m_cogWheelRadiusA = radiusA;
    m_atoms.m_cogWheels.m_cogWheelRadiusB = radiusB;
    ZV_ASSERT(0x4b2bf185, isValid(), "Members of cog wheel constraint inconsistent after World Space constructor.");
}

void zvpCogWheelConstraintData::setInBodySpace(const zvVector4f& rotationPivotA, const zvVector4f& rotationAxisA,
                                               zvReal radiusA, const zvVector4f& rotationPivotB,
                                               const zvVector4f& rotationAxisB, zvReal radiusB)
{
    ZV_ASSERT(0xad234233, isUnitLength(rotationAxisA) && isUnitLength(rotationAxisB), "Input axes must be normalized.");
    // The axis frame is written straight into the stored rotation; the pivot follows separately as
    // the translation.
    setAxisFrame(rotationAxisA, m_atoms.m_transforms.m_transformA.getRotation());
    setAxisFrame(rotationAxisB, m_atoms.m_transforms.m_transformB.getRotation());
    m_atoms.m_transforms.m_transformA.setTranslation(rotationPivotA);
    m_atoms.m_transforms.m_transformB.setTranslation(rotationPivotB);
    m_atoms.m_cogWheels.m_cogWheelRadiusA = radiusA;
    m_atoms.m_cogWheels.m_cogWheelRadiusB = radiusB;
    ZV_ASSERT(0x4b2bf185, isValid(), "Members of cog wheel constraint inconsistent.");
}

zvBool zvpCogWheelConstraintData::isValid() const
{
    // Radii are compared by magnitude, so -0.5 passes while 0 fails. A zero radius would leave no
    // usable ratio between the wheels.
    return areOrthonormal(m_atoms.m_transforms.m_transformA.getRotation(),
                          m_atoms.m_transforms.m_transformB.getRotation()) &&
           zvMath::fabs(m_atoms.m_cogWheels.m_cogWheelRadiusA) > ZV_REAL_EPSILON &&
           zvMath::fabs(m_atoms.m_cogWheels.m_cogWheelRadiusB) > ZV_REAL_EPSILON;
}
