#pragma once

// A test world that holds rigid unit boxes in islands and joins them with
// binary actions, so that islands can be merged, split and checked without
// a broadphase or a solver.

#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Dynamics/Action/zvpBinaryAction.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>
#include <Support/zvpTestWorld.h>

#include <algorithm>
#include <vector>

namespace zvTest
{
    class Link : public zvpBinaryAction
    {
    public:
        using zvpBinaryAction::zvpBinaryAction;
        void applyAction(const zvStepInfo&) override {}
        zvpAction* clone(const zvArray<zvpEntity*>&, const zvArray<zvpPhantom*>&) const override { return ZV_NULL; }
    };

    class IslandWorld
    {
    public:
        IslandWorld() : m_shape(new zvpBoxShape(zvVector4f(0.5f, 0.5f, 0.5f), 0.0f)) { m_world->markForWrite(); }

        ~IslandWorld()
        {
            while (!m_links.empty())
                unlink(m_links.back());
            for (zvpRigidBody* body : m_bodies)
            {
                if (body->getWorld() == m_world.m_world)
                    m_world->removeEntity(body);
                body->removeReference();
            }
            m_world->unmarkForWrite();
            m_shape->removeReference();
        }

        IslandWorld(const IslandWorld&) = delete;
        IslandWorld& operator=(const IslandWorld&) = delete;

        zvpWorld* world() const { return m_world.m_world; }

        /// A unit box added to the world; the test keeps a reference.
        zvpRigidBody* add(int motionType = zvpMotion::MOTION_DYNAMIC,
                          zvpEntityActivation activation = ZV_ENTITY_ACTIVATION_DO_ACTIVATE)
        {
            zvpRigidBody* body = newBody(motionType);
            m_world->addEntity(body, activation);
            return body;
        }
        zvpRigidBody* newBody(int motionType = zvpMotion::MOTION_DYNAMIC)
        {
            zvpRigidBodyCinfo c;
            c.m_shape = m_shape;
            c.m_motionType = zvInt8(motionType);
            zvpRigidBody* body = new zvpRigidBody(c);
            m_bodies.push_back(body);
            return body;
        }

        /// An action between the two, in the island of the first movable one (merging first).
        Link* link(zvpEntity* a, zvpEntity* b)
        {
            if (!a->isFixed() && !b->isFixed() && a->getSimulationIsland() != b->getSimulationIsland())
                zvpWorldOperationUtil::mergeIslandsOfEntities(world(), a, b);
            Link* action = new Link(a, b);
            action->m_world = world();
            zvpEntity* host = a->isFixed() ? b : a;
            host->getSimulationIsland()->addAction(action);
            m_links.push_back(action);
            return action;
        }
        void unlink(Link* action)
        {
            if (action->getSimulationIsland() != ZV_NULL)
                action->getSimulationIsland()->removeAction(action);
            action->m_world = ZV_NULL;
            std::erase(m_links, action);
            action->removeReference();
        }

        /// Both inactive-frame counters read as long at rest.
        static void rest(zvpEntity* body)
        {
            body->getMotion()->m_deactivationNumInactiveFrames[0] = 0x3FFF;
            body->getMotion()->m_deactivationNumInactiveFrames[1] = 0x3FFF;
        }

        TestWorld m_world;
        zvpBoxShape* m_shape;
        std::vector<zvpRigidBody*> m_bodies;
        std::vector<Link*> m_links;
    };
} // namespace zvTest
