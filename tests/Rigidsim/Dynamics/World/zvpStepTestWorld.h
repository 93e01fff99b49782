#pragma once

// A stepping world for the world tests: default settings but the discrete
// simulation, a fixed ground box whose top is y = 0 and unit boxes of mass 1.

#include <Common/GeometryUtilities/Inertia/zvInertiaTensorComputer.h>
#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Physics/Constraint/Data/BallAndSocket/zvpBallAndSocketConstraintData.h>
#include <Rigidsim/Dynamics/Action/zvpBinaryAction.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>

#include <vector>

namespace zvTest
{
    inline constexpr float STEP = 1.0f / 60.0f;

    inline zvpWorldCinfo discreteCinfo()
    {
        zvpWorldCinfo c;
        c.m_simulationType = zvpWorldCinfo::SIMULATION_TYPE_DISCRETE;
        return c;
    }

    /// A world of default settings (discrete simulation) with a fixed ground
    /// box whose top is y = 0 and unit boxes of mass 1 without restitution.
    class Pile
    {
    public:
        explicit Pile(const zvpWorldCinfo& info = discreteCinfo())
            : m_box(new zvpBoxShape(zvVector4f(0.5f, 0.5f, 0.5f, 0.0f))),
              m_groundShape(new zvpBoxShape(zvVector4f(100.0f, 0.5f, 100.0f, 0.0f)))
        {
            m_world = new zvpWorld(info, zvpWorld::KIT_VERSION);
            zvpAgentRegisterUtil::registerAllAgents(m_world->m_collisionDispatcher);
            m_world->markForWrite();
            zvpRigidBodyCinfo ground;
            ground.m_shape = m_groundShape;
            ground.m_motionType = zvpMotion::MOTION_FIXED;
            ground.m_position.set(0.0f, -0.5f, 0.0f);
            ground.m_restitution = 0.0f;
            m_ground = new zvpRigidBody(ground);
            m_world->addEntity(m_ground);
        }
        ~Pile()
        {
            m_world->removeReference();
            for (zvpRigidBody* body : m_bodies)
            {
                body->markForWrite();
                body->removeReference();
            }
            m_ground->markForWrite();
            m_ground->removeReference();
            m_box->removeReference();
            m_groundShape->removeReference();
        }
        Pile(const Pile&) = delete;
        Pile& operator=(const Pile&) = delete;

        zvpRigidBody* addBox(float x, float y, float z)
        {
            zvpRigidBody* body = makeBox(x, y, z);
            m_world->addEntity(body);
            return body;
        }

        /// A box the pile owns, not yet in the world; a quality type of -1 keeps the default.
        zvpRigidBody* makeBox(float x, float y, float z, int qualityType = -1)
        {
            zvpRigidBodyCinfo c;
            c.m_shape = m_box;
            c.m_motionType = zvpMotion::MOTION_BOX_INERTIA;
            c.m_restitution = 0.0f;
            zvMassProperties mass;
            zvInertiaTensorComputer::computeBoxVolumeMassProperties(zvVector4f(0.5f, 0.5f, 0.5f, 0.0f), 1.0f, mass);
            c.setMassProperties(mass);
            c.m_position.set(x, y, z);
            if (qualityType >= 0)
                c.m_qualityType = zvInt8(qualityType);
            zvpRigidBody* body = new zvpRigidBody(c);
            m_bodies.push_back(body);
            return body;
        }

        /// An n x n x n lattice at 1.5 m spacing, the lowest centres at y = 1.
        void addLattice(int n)
        {
            for (int y = 0; y < n; y++)
                for (int z = 0; z < n; z++)
                    for (int x = 0; x < n; x++)
                        addBox(1.5f * float(x), 1.0f + 1.5f * float(y), 1.5f * float(z));
        }

        zvpStepResult step()
        {
            m_world->unmarkForWrite();
            const zvpStepResult result = m_world->stepDeltaTime(STEP);
            m_world->markForWrite();
            return result;
        }

        int numActive() const
        {
            int n = 0;
            for (const zvpRigidBody* body : m_bodies)
                n += body->isActive() ? 1 : 0;
            return n;
        }

        /// Positions and rotations as raw floats.
        std::vector<float> transforms() const
        {
            std::vector<float> out;
            for (const zvpRigidBody* body : m_bodies)
                for (int i = 0; i < 4; i++)
                {
                    out.push_back(body->getPosition().getComponent(i));
                    out.push_back(body->getRotation().m_vec.getComponent(i));
                }
            return out;
        }

        zvpBoxShape* m_box;
        zvpBoxShape* m_groundShape;
        zvpWorld* m_world;
        zvpRigidBody* m_ground;
        std::vector<zvpRigidBody*> m_bodies;
    };

    /// A ball-and-socket joint between the body's pivot and the other's (or the world's) pivot.
    inline zvpConstraintInstance* ballSocket(zvpEntity* a, zvpEntity* b, const zvVector4f& pivotA,
                                             const zvVector4f& pivotB)
    {
        zvpBallAndSocketConstraintData* data = new zvpBallAndSocketConstraintData;
        data->setInBodySpace(pivotA, pivotB);
        zvpConstraintInstance* constraint = new zvpConstraintInstance(a, b, data);
        data->removeReference();
        return constraint;
    }

    /// Does nothing each step; used for the islands it ties.
    class TieAction : public zvpBinaryAction
    {
    public:
        TieAction(zvpEntity* a, zvpEntity* b) : zvpBinaryAction(a, b) {}
        void applyAction(const zvStepInfo&) override {}
        zvpAction* clone(const zvArray<zvpEntity*>&, const zvArray<zvpPhantom*>&) const override { return ZV_NULL; }
    };
} // namespace zvTest
