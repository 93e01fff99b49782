/*
 * Builds the frames of a wheel joint between two bodies: a suspension frame with limited travel,
 * and a steering frame whose axle is the free rotation axis. Either set-up fills both frames, from
 * world-space or body-space input, and keeps the axle and steering axis in body B's space as a
 * reference. Steering then turns only body B's steering frame, starting from that reference, so a
 * set-up has to run before the first steering call.
 */
#include <Physics/Constraint/Data/Wheel/zvpWheelConstraintData.h>

#include <Common/Base/System/Error/zvError.h>
#include <Physics/Constraint/Data/Util/zvpConstraintFrameUtil.h>

#include <cmath>

using namespace zvpConstraintFrameUtil;

zvpWheelConstraintDataAtoms::zvpWheelConstraintDataAtoms()
{
    // Identity frames and a minimum below the maximum mean that fresh atoms already pass isValid.
    m_suspensionBase.m_transformA.setIdentity();
    m_suspensionBase.m_transformB.setIdentity();
    m_lin0Limit.m_axisIndex = AXIS_SUSPENSION;
    m_lin0Limit.m_min = -0.5f;
    m_lin0Limit.m_max = 0.5f;
    m_lin0Soft.m_axisIndex = AXIS_SUSPENSION;
    m_lin0Soft.m_tau = 0.0f;
    m_lin0Soft.m_damping = 0.0f;
    m_lin1.m_axisIndex = 1;
    m_lin2.m_axisIndex = 2;
    m_steeringBase.m_rotationA.setIdentity();
    m_steeringBase.m_rotationB.setIdentity();
    m_2dAng.m_freeRotationAxis = AXIS_AXLE;
}

// The initial axes are written by the set-ups; zero until then rather than undefined.
zvpWheelConstraintData::zvpWheelConstraintData()
{
    m_initialAxleInB.setZero();
    m_initialSteeringAxisInB.setZero();
}

void zvpWheelConstraintData::setInWorldSpace(const zvTransformf& bodyATransform, const zvTransformf& bodyBTransform,
                                             const zvVector4f& pivot, const zvVector4f& axle,
                                             const zvVector4f& suspensionAxis, const zvVector4f& steeringAxis)
{
    const zvVector4f axleW = normalized(axle);
    const zvVector4f steeringW = normalized(steeringAxis);
    // setColumns only takes a cross product and does not straighten its inputs, so a skewed pair
    // would give a frame that isn't orthonormal.
    ZV_ASSERT(0x4ac33b29, !(absDot(axleW, steeringW) > 1e-5f), "Wheel axle and steering axis must be perpendicular.");

    zvTransformf& suspensionA = m_atoms.m_suspensionBase.m_transformA;
    zvTransformf& suspensionB = m_atoms.m_suspensionBase.m_transformB;
    suspensionA.setTranslation(pointInBody(bodyATransform, pivot));
    suspensionB.setTranslation(pointInBody(bodyBTransform, pivot));
    suspensionA.getRotation().setIdentity();
    // The suspension axis is used as given, unlike the axle and steering axis, so it must arrive
    // with unit length or the isValid assert below fails.
    setAxisFrame(directionInBody(bodyBTransform, suspensionAxis), suspensionB.getRotation());

    zvRotationf& steeringB = m_atoms.m_steeringBase.m_rotationB;
    setColumns(directionInBody(bodyATransform, axleW), directionInBody(bodyATransform, steeringW),
               m_atoms.m_steeringBase.m_rotationA);
    setColumns(directionInBody(bodyBTransform, axleW), directionInBody(bodyBTransform, steeringW), steeringB);
    // Read back from the finished frame, so the reference matches exactly what body B starts with.
    m_initialAxleInB = steeringB.getColumn<zvpWheelConstraintDataAtoms::AXIS_AXLE>();
    m_initialSteeringAxisInB = steeringB.getColumn<zvpWheelConstraintDataAtoms::AXIS_STEERING>();

    ZV_ASSERT(0xad8b7aaa, isValid(), "Members of wheel constraint inconsistent.");
}

void zvpWheelConstraintData::setInBodySpace(const zvVector4f& pivotA, const zvVector4f& pivotB, const zvVector4f& axleA,
                                            const zvVector4f& axleB, const zvVector4f& suspensionAxisB,
                                            const zvVector4f& steeringAxisB)
{
    zvTransformf& suspensionA = m_atoms.m_suspensionBase.m_transformA;
    zvTransformf& suspensionB = m_atoms.m_suspensionBase.m_transformB;
    suspensionA.setTranslation(pivotA);
    suspensionB.setTranslation(pivotB);
    suspensionA.getRotation().setIdentity();
    setAxisFrame(suspensionAxisB, suspensionB.getRotation());

    // Body A gets no steering axis here; its second column is just a perpendicular of the axle, so
    // the two steering frames need agree only on the axle.
    setAxisFrame(normalized(axleA), m_atoms.m_steeringBase.m_rotationA);
    m_initialAxleInB = normalized(axleB);
    m_initialSteeringAxisInB = normalized(steeringAxisB);
    setColumns(m_initialAxleInB, m_initialSteeringAxisInB, m_atoms.m_steeringBase.m_rotationB);

    ZV_ASSERT(0xad78dd9a, !(absDot(m_initialAxleInB, m_initialSteeringAxisInB) > 1e-5f),
              "Wheel axle and steering axis must be perpendicular.");
    ZV_ASSERT(0xad8b7aab, isValid(), "Members of wheel constraint inconsistent.");
}

// Works from the stored initial axle, not the current column, so repeated calls do not accumulate:
// the same angle gives the same frame.
void zvpWheelConstraintData::setSteeringAngle(zvReal angle)
{
    const zvReal sn = std::sin(angle);
    const zvReal cs = std::sqrt(std::fmax(0.0f, 1.0f - sn * sn));
    // Turns the axle about the steering axis. With axle (1, 0, 0), steering axis (0, 1, 0), sn 0.6
    // and cs 0.8, the cross product is (0, 0, -1), turned is (0.8, 0, -0.6) and third is (0.6, 0,
    // 0.8).
    zvVector4f turned;
    turned.setCross(m_initialSteeringAxisInB, m_initialAxleInB);
    turned.mul(zvSimdReal(sn));
    turned.addMul(m_initialAxleInB, zvSimdReal(cs));
    zvRotationf& steeringB = m_atoms.m_steeringBase.m_rotationB;
    steeringB.setColumn<zvpWheelConstraintDataAtoms::AXIS_AXLE>(turned);
    zvVector4f third;
    third.setCross(turned, m_initialSteeringAxisInB);
    // The steering column is not rewritten, because a turn about that axis leaves it unchanged.
    steeringB.setColumn<2>(third);
}

// Equal limits are accepted, which leaves the suspension no travel.
zvBool zvpWheelConstraintData::isValid() const
{
    return areOrthonormal(m_atoms.m_suspensionBase.m_transformA.getRotation(),
                          m_atoms.m_suspensionBase.m_transformB.getRotation()) &&
           areOrthonormal(m_atoms.m_steeringBase.m_rotationA, m_atoms.m_steeringBase.m_rotationB) &&
           m_atoms.m_lin0Limit.m_max >= m_atoms.m_lin0Limit.m_min;
}
