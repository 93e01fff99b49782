#pragma once

// Bodies in a test world for the action tests, and the impulse a step gave
// a body, recovered from its change of velocity.

#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Support/zvpIslandTestWorld.h>

namespace zvTest
{
    struct BodyState
    {
        explicit BodyState(const zvpRigidBody* body)
            : m_body(body), m_v(body->getLinearVelocity()), m_w(body->getAngularVelocity())
        {
        }
        /// m (v - v0).
        zvVector4f linearImpulse() const
        {
            zvVector4f d;
            d.setSub(m_body->getLinearVelocity(), m_v);
            d.mul(zvSimdReal(m_body->getMass()));
            return d;
        }
        /// I_world (w - w0).
        zvVector4f angularImpulse() const
        {
            zvVector4f d, out;
            d.setSub(m_body->getAngularVelocity(), m_w);
            zvMatrix3f inertia;
            m_body->getMotion()->getInertiaWorld(inertia);
            out.setRotatedDir(inertia, d);
            return out;
        }
        const zvpRigidBody* m_body;
        zvVector4f m_v;
        zvVector4f m_w;
    };

    inline bool near3(const zvVector4f& a, const zvVector4f& b, float tolerance)
    {
        zvVector4f d;
        d.setSub(a, b);
        return d.lengthSquared<3>().getReal() <= tolerance * tolerance;
    }
} // namespace zvTest
