/*
 * Keeps a surface material's values; a range assert only reports, so the value passed in is stored
 * either way.
 */
#include <Rigidsim/Dynamics/Entity/zvpMaterial.h>

#include <Common/Base/System/Error/zvError.h>

zvpMaterial::zvpMaterial() : m_responseType(RESPONSE_SIMPLE_CONTACT), m_friction(0.5f), m_restitution(0.4f)
{
    m_rollingFrictionMultiplier.setReal(0.0f);
}

void zvpMaterial::setFriction(zvReal friction)
{
    ZV_ASSERT(0xf0160299, friction >= 0.0f && friction <= 255.0f, "Friction value out of range");
    m_friction = friction;
}

void zvpMaterial::setRestitution(zvReal restitution)
{
    ZV_ASSERT(0xf0160256, restitution >= 0.0f && restitution < 1.99f, "Restitution value out of range");
    m_restitution = restitution;
}

void zvpMaterial::setRollingFrictionMultiplier(zvReal multiplier)
{
    // Zero stays exactly zero, which zvpRigidBody relies on to tell rolling friction switched off
    // from switched on.
    m_rollingFrictionMultiplier.setReal(multiplier * 1.00390625f);
}
