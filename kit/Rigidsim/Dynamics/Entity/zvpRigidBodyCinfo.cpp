/*
 * Fills a body description with usable defaults and offers two shortcuts that copy mass properties
 * or a transform into it. Nothing is checked or derived here; values such as -1 for quality and
 * penetration depth stay as markers for the body's constructor to resolve.
 */
#include <Rigidsim/Dynamics/Entity/zvpRigidBodyCinfo.h>

#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/GeometryUtilities/Inertia/zvMassProperties.h>

// The default motion type is dynamic, which requires a shape, so m_shape must be set before a body
// is built unless the type becomes fixed.
zvpRigidBodyCinfo::zvpRigidBodyCinfo()
    : m_collisionFilterInfo(0), m_shape(ZV_NULL), m_mass(1.0f), m_linearDamping(0.0f), m_angularDamping(0.05f),
      m_gravityFactor(1.0f), m_friction(0.5f), m_rollingFrictionMultiplier(0.0f), m_restitution(0.4f),
      m_maxLinearVelocity(200.0f), m_maxAngularVelocity(200.0f), m_motionType(1), m_enableDeactivation(true),
      m_solverDeactivation(2), m_allowedPenetrationDepth(-1.0f), m_timeFactor(1.0f), m_localFrame(ZV_NULL),
      m_collisionResponse(1), m_contactPointCallbackDelay(0xFFFF), m_qualityType(-1), m_autoRemoveLevel(0),
      m_responseModifierFlags(0), m_numShapeKeysInContactPointProperties(0), m_forceCollideOntoPpu(false)
{
    m_position.setZero();
    m_rotation.setIdentity();
    m_linearVelocity.setZero();
    m_angularVelocity.setZero();
    m_inertiaTensor.setIdentity();
    m_centerOfMass.setZero();
}

void zvpRigidBodyCinfo::setMassProperties(const zvMassProperties& properties)
{
    m_mass = properties.m_mass;
    m_inertiaTensor = properties.m_inertiaTensor;
    m_centerOfMass = properties.m_centerOfMass;
}

// Leaves both velocities as they are.
void zvpRigidBodyCinfo::setTransform(const zvTransformf& transform)
{
    m_position = transform.getTranslation();
    m_rotation.setFromRotation(transform.getRotation());
}
