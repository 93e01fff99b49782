/*
 * Builds a joint that couples a turn about an axis in body A with a shift along an axis in body B.
 * Both setters write the two frames first and then hand the radius or pitch to setCoupling, whose
 * closing assert runs isValid over the finished frames as well. The solver's angle state lives in
 * the runtime, at the offsets the constructor stores.
 */
#include <Physics/Constraint/Data/RackAndPinion/zvpRackAndPinionConstraintData.h>

#include <Common/Base/System/Error/zvError.h>
#include <Physics/Constraint/Data/Util/zvpConstraintFrameUtil.h>

using namespace zvpConstraintFrameUtil;

zvpRackAndPinionConstraintDataAtoms::zvpRackAndPinionConstraintDataAtoms()
{
    m_transforms.m_transformA.setIdentity();
    m_transforms.m_transformB.setIdentity();
    m_rackAndPinion.m_pinionRadiusOrScrewPitch = 1.0f;
    m_rackAndPinion.m_isScrew = false;
    // After the single solver result: initial angle offset, previous angle, revolution counter.
    m_rackAndPinion.m_memOffsetToInitialAngleOffset = 8;
    // Each slot takes four bytes, so 8, 12 and 16 end at 20, the runtime size getRuntimeInfo
    // reports.
    m_rackAndPinion.m_memOffsetToPrevAngle = 12;
    m_rackAndPinion.m_memOffsetToRevolutionCounter = 16;
}

// Must come after the frames are written, since the assert checks them too. Radius and pitch share
// one field, and the flag tells the solver which of them it holds.
void zvpRackAndPinionConstraintData::setCoupling(zvReal pinionRadiusOrScrewPitch, Type type)
{
    m_atoms.m_rackAndPinion.m_pinionRadiusOrScrewPitch = pinionRadiusOrScrewPitch;
    m_atoms.m_rackAndPinion.m_isScrew = type == TYPE_SCREW;
    ZV_ASSERT(0x4b2bf185, isValid(), "Members of rack-and-pinion constraint inconsistent.");
}

void zvpRackAndPinionConstraintData::setInWorldSpace(const zvTransformf& bodyATransform,
                                                     const zvTransformf& bodyBTransform, const zvVector4f& pivot,
                                                     const zvVector4f& rotationAxis, const zvVector4f& shiftAxis,
                                                     zvReal pinionRadiusOrScrewPitch, Type type)
{
    ZV_ASSERT(0xad234232, isUnitLength(rotationAxis) && isUnitLength(shiftAxis), "Input axes must be normalized.");
    // The one world pivot is expressed in each body's own space, so both frames start at the same
    // world point.
    setAxisFrameInBody(bodyATransform, rotationAxis, pivot, m_atoms.m_transforms.m_transformA);
    setAxisFrameInBody(bodyBTransform, shiftAxis, pivot, m_atoms.m_transforms.m_transformB);
    setCoupling(pinionRadiusOrScrewPitch, type);
}

void zvpRackAndPinionConstraintData::setInBodySpace(const zvVector4f& pivotA, const zvVector4f& pivotB,
                                                    const zvVector4f& rotationAxisA, const zvVector4f& shiftAxisB,
                                                    zvReal pinionRadiusOrScrewPitch, Type type)
{
    ZV_ASSERT(0xad234231, isUnitLength(rotationAxisA) && isUnitLength(shiftAxisB), "Input axes must be normalized.");
    setAxisFrame(rotationAxisA, m_atoms.m_transforms.m_transformA.getRotation());
    setAxisFrame(shiftAxisB, m_atoms.m_transforms.m_transformB.getRotation());
    m_atoms.m_transforms.m_transformA.setTranslation(pivotA);
    m_atoms.m_transforms.m_transformB.setTranslation(pivotB);
    setCoupling(pinionRadiusOrScrewPitch, type);
}

zvBool zvpRackAndPinionConstraintData::isValid() const
{
    // A magnitude up to ZV_REAL_EPSILON fails just as zero does, while fabs lets -0.5 pass like
    // 0.5.
    return areOrthonormal(m_atoms.m_transforms.m_transformA.getRotation(),
                          m_atoms.m_transforms.m_transformB.getRotation()) &&
           zvMath::fabs(m_atoms.m_rackAndPinion.m_pinionRadiusOrScrewPitch) > ZV_REAL_EPSILON;
}
