#pragma once

// The peer's rigid body as the world benchmarks make it: inertia from the
// shape, no restitution, and the friction and angular damping of the kit's
// scene (Bullet's own defaults are 0.5 and 0).

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

namespace zvBench
{
    inline btRigidBody* addBulletBody(btDynamicsWorld& world, std::vector<std::unique_ptr<btRigidBody>>& bodies,
                                      btCollisionShape* shape, float mass, const btVector3& position,
                                      float friction = 0.5f, float angularDamping = 0.0f)
    {
        btVector3 inertia(0, 0, 0);
        if (mass > 0.0f)
            shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_startWorldTransform.setIdentity();
        info.m_startWorldTransform.setOrigin(position);
        info.m_friction = friction;
        info.m_restitution = 0.0f;
        info.m_angularDamping = mass > 0.0f ? angularDamping : 0.0f;
        bodies.push_back(std::make_unique<btRigidBody>(info));
        world.addRigidBody(bodies.back().get());
        return bodies.back().get();
    }
} // namespace zvBench
