/*
 * Builds a world holding a fixed ground and a centred lattice of boxes, advances it by a constant
 * time step and measures the boxes' state. The constructor does all the set-up, and the measuring
 * methods then walk m_boxes, which leaves the ground out. The scene keeps its own reference to
 * each box and both shapes, so the destructor has to give these back besides the world's.
 */
#include "BoxPileScene.h"

#include <Common/GeometryUtilities/Inertia/zvInertiaTensorComputer.h>
#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <cmath>

namespace zvBoxPile
{
    namespace
    {
        // Centre to centre: boxes with half extents of 0.5 start 0.5 m apart on each axis, so none
        // touch at first.
        constexpr float SPACING = 1.5f;
        constexpr float STEP = 1.0f / 60.0f;
    } // namespace

    Scene::Scene(const Lattice& lattice, int simulationType, int solverIterations)
        : m_lattice(lattice), m_boxShape(new zvpBoxShape(zvVector4f(0.5f, 0.5f, 0.5f, 0.0f))),
          m_groundShape(new zvpBoxShape(zvVector4f(100.0f, 0.5f, 100.0f, 0.0f)))
    {
        zvpWorldCinfo info;
        info.m_simulationType = zvInt8(simulationType);
        // Zero or a negative count leaves the default that info was constructed with.
        if (solverIterations > 0)
        {
            info.m_solverIterations = solverIterations;
        }
        m_world = new zvpWorld(info, zvpWorld::KIT_VERSION);
        // Done while the world is still empty, so the dispatcher knows its agents before any pair
        // of bodies can meet.
        zvpAgentRegisterUtil::registerAllAgents(m_world->m_collisionDispatcher);
        m_world->markForWrite();

        zvpRigidBodyCinfo ground;
        ground.m_shape = m_groundShape;
        ground.m_motionType = zvpMotion::MOTION_FIXED;
        ground.m_position.set(0.0f, -0.5f, 0.0f);
        ground.m_restitution = 0.0f;
        zvpRigidBody* groundBody = new zvpRigidBody(ground);
        m_world->addEntity(groundBody);
        m_ground = groundBody;
        groundBody->removeReference();

        zvpRigidBodyCinfo box;
        box.m_shape = m_boxShape;
        box.m_motionType = zvpMotion::MOTION_BOX_INERTIA;
        box.m_restitution = 0.0f;
        zvMassProperties mass;
        zvInertiaTensorComputer::computeBoxVolumeMassProperties(zvVector4f(0.5f, 0.5f, 0.5f, 0.0f), 1.0f, mass);
        box.setMassProperties(mass);
        // Centres the lattice on the origin: 10 boxes give x0 = -0.75 * 9 = -6.75 and a last
        // centre at +6.75.
        const float x0 = -0.5f * SPACING * float(lattice.m_x - 1);
        const float z0 = -0.5f * SPACING * float(lattice.m_z - 1);
        for (int y = 0; y < lattice.m_y; ++y)
            for (int z = 0; z < lattice.m_z; ++z)
                for (int x = 0; x < lattice.m_x; ++x)
                {
                    // Box (x, y, z) gets index x + m_x * (z + m_z * y); in a 10 x 10 x 10 lattice
                    // (2, 1, 3) is number 132.
                    box.m_position.set(x0 + SPACING * float(x), 1.0f + SPACING * float(y), z0 + SPACING * float(z));
                    m_boxes.push_back(new zvpRigidBody(box));
                }
        // The batch writes each body: they are marked while it runs.
        for (zvpRigidBody* body : m_boxes)
            body->markForWrite();
        // The cast is valid only while a body's zvpEntity base shares the body's own address.
        m_world->addEntityBatch(reinterpret_cast<zvpEntity* const*>(m_boxes.data()), int(m_boxes.size()));
        for (zvpRigidBody* body : m_boxes)
            body->m_multiThreadCheck.unmarkForWrite();
        m_world->unmarkForWrite();
    }

    Scene::~Scene()
    {
        m_world->markForWrite();
        // The boxes outlive this call through the scene's references; the shapes are released
        // last, after the bodies that use them.
        m_world->removeReference();
        for (zvpRigidBody* body : m_boxes)
        {
            body->markForWrite();
            body->removeReference();
        }
        m_boxShape->removeReference();
        m_groundShape->removeReference();
    }

    void Scene::step()
    {
        m_world->stepDeltaTime(STEP);
    }

    float Scene::meanSpeed() const
    {
        double sum = 0.0;
        for (const zvpRigidBody* body : m_boxes)
            sum += double(std::sqrt(body->getLinearVelocity().lengthSquared<3>().getReal()));
        return m_boxes.empty() ? 0.0f : float(sum / double(m_boxes.size()));
    }

    int Scene::numActive() const
    {
        int n = 0;
        for (const zvpRigidBody* body : m_boxes)
            n += body->isActive() ? 1 : 0;
        return n;
    }

    float Scene::lowestCentre() const
    {
        // Stays the result when there are no boxes. fmin passes over a NaN centre, so only
        // allFinite reveals one.
        float lowest = HUGE_VALF;
        for (const zvpRigidBody* body : m_boxes)
            lowest = std::fmin(lowest, body->getPosition().getComponent<1>());
        return lowest;
    }

    bool Scene::allFinite() const
    {
        for (const zvpRigidBody* body : m_boxes)
        {
            const zvVector4f& p = body->getPosition();
            const zvQuaternionf& q = body->getRotation();
            // The position's fourth component is not checked, while a quaternion needs all four.
            for (int i = 0; i < 3; ++i)
                if (!std::isfinite(p.getComponent(i)))
                    return false;
            for (int i = 0; i < 4; ++i)
                if (!std::isfinite(q.m_vec.getComponent(i)))
                    return false;
        }
        return true;
    }
} // namespace zvBoxPile
