#pragma once

// Rigid boxes out of any world and the constraints between them, for the
// constraint tool tests; everything made is released at the end.

#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>

#include <vector>

namespace zvTest
{
    /// Boxes out of any world and the constraints between them, released at the end.
    class Bodies
    {
    public:
        Bodies() : m_shape(new zvpBoxShape(zvVector4f(0.5f, 0.5f, 0.5f), 0.0f)) {}
        ~Bodies()
        {
            for (zvpConstraintInstance* c : m_constraints)
                c->removeReference();
            for (zvpRigidBody* b : m_bodies)
                b->removeReference();
            m_shape->removeReference();
        }
        Bodies(const Bodies&) = delete;
        Bodies& operator=(const Bodies&) = delete;

        zvpRigidBody* body(const zvVector4f& position = zvVector4f(0, 0, 0), zvReal mass = 1.0f,
                           const zvVector4f& inertia = zvVector4f(1, 1, 1), int motionType = zvpMotion::MOTION_DYNAMIC)
        {
            zvpRigidBodyCinfo c;
            c.m_shape = m_shape;
            c.m_position = position;
            c.m_mass = mass;
            c.m_inertiaTensor.setDiagonal(inertia);
            c.m_motionType = zvInt8(motionType);
            m_bodies.push_back(new zvpRigidBody(c));
            return m_bodies.back();
        }
        /// The data's reference passes to the constraint.
        zvpConstraintInstance* constraint(zvpEntity* a, zvpEntity* b, zvpConstraintData* data)
        {
            zvpConstraintInstance* c = new zvpConstraintInstance(a, b, data);
            data->removeReference();
            return keep(c);
        }
        /// The test's reference on a new constraint, released at the end (null passes through).
        zvpConstraintInstance* keep(zvpConstraintInstance* c)
        {
            if (c != ZV_NULL)
                m_constraints.push_back(c);
            return c;
        }

        zvpBoxShape* m_shape;
        std::vector<zvpRigidBody*> m_bodies;
        std::vector<zvpConstraintInstance*> m_constraints;
    };

    inline bool near3(const zvVector4f& a, const zvVector4f& b, float tolerance = 1e-5f)
    {
        zvVector4f d;
        d.setSub(a, b);
        return d.lengthSquared<3>().getReal() <= tolerance * tolerance;
    }
} // namespace zvTest
