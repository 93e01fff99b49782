#pragma once

// A world built from its construction record, whose simulation slots hand
// out a stand-in (these tests never step), filled with boxes the test places.
// Every agent is registered. The world stays marked for writing while the fixture lives.

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Dynamics/Entity/zvpBodyWorldOperations.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>

#include <vector>

namespace zvTest
{
    class QueryWorld
    {
    public:
        /// Queries and the shift are tested without the border's six phantoms unless a behaviour is given.
        explicit QueryWorld(zvpCollisionFilter* filter = ZV_NULL, zvReal halfSize = 100.0f,
                            int borderBehaviour = zvpWorldCinfo::BROADPHASE_BORDER_DO_NOTHING)
            : m_saved(zvpWorld::s_simulationSlots), m_savedReset(zvpBodyWorldOperations::s_resetCollisionInformation),
              m_savedCollide(zvpBodyWorldOperations::s_collideEntity)
        {
            zvModuleRegistration::registerModule();
            zvpWorld::SimulationSlots& s = zvpWorld::s_simulationSlots;
            // Any non-null object stands for the simulation; nothing calls it here.
            s.m_createDiscrete = s.m_createContinuous = s.m_createMultithreaded = [](zvpWorld*)
            { return reinterpret_cast<zvpSimulation*>(new zvpBoxShape(zvVector4f(1, 1, 1), 0.0f)); };
            s.m_release = [](zvpSimulation* simulation)
            { reinterpret_cast<zvpBoxShape*>(simulation)->removeReference(); };
            s.m_setFrameMarkerPsiSnap = ZV_NULL;
            // The stand-in is no simulation: nothing keyed on entities may reach it.
            s.m_removeToiEventsOfEntities = ZV_NULL;
            s.m_resetCollisionInformation = ZV_NULL;
            s.m_getClock = ZV_NULL;
            s.m_setClock = ZV_NULL;
            s.m_warpTime = ZV_NULL;
            zvpBodyWorldOperations::s_resetCollisionInformation = ZV_NULL;
            zvpBodyWorldOperations::s_collideEntity = ZV_NULL;
            zvpWorldCinfo c;
            c.m_simulationType = zvpWorldCinfo::SIMULATION_TYPE_DISCRETE;
            c.m_broadPhaseBorderBehaviour = zvpWorldCinfo::BroadPhaseBorderBehaviour(borderBehaviour);
            c.m_broadPhaseWorldAabb.m_min = zvVector4f(-halfSize, -halfSize, -halfSize);
            c.m_broadPhaseWorldAabb.m_max = zvVector4f(halfSize, halfSize, halfSize);
            // The record keeps a reference of its own on the filter.
            if (filter)
                filter->addReference();
            c.m_collisionFilter = filter;
            m_world = new zvpWorld(c, zvpWorld::KIT_VERSION);
            // The world leaves agent registration to its creator.
            zvpAgentRegisterUtil::registerAllAgents(m_world->m_collisionDispatcher);
            m_world->markForWrite();
        }
        ~QueryWorld()
        {
            m_world->unmarkForWrite();
            m_world->removeReference();
            for (zvpRigidBody* body : m_bodies)
                body->removeReference();
            for (zvpShape* shape : m_shapes)
                shape->removeReference();
            zvpWorld::s_simulationSlots = m_saved;
            zvpBodyWorldOperations::s_resetCollisionInformation = m_savedReset;
            zvpBodyWorldOperations::s_collideEntity = m_savedCollide;
        }
        QueryWorld(const QueryWorld&) = delete;
        QueryWorld& operator=(const QueryWorld&) = delete;

        /// A box body of the half extents (none: no shape), not yet in the world; the fixture keeps a reference.
        zvpRigidBody* body(const zvVector4f& position, const zvVector4f& halfExtents = zvVector4f(0.5f, 0.5f, 0.5f),
                           int motionType = zvpMotion::MOTION_DYNAMIC, bool withShape = true)
        {
            zvpRigidBodyCinfo c;
            if (withShape)
            {
                m_shapes.push_back(new zvpBoxShape(halfExtents, 0.0f));
                c.m_shape = m_shapes.back();
            }
            c.m_position = position;
            c.m_motionType = zvInt8(motionType);
            m_bodies.push_back(new zvpRigidBody(c));
            return m_bodies.back();
        }
        zvpRigidBody* add(const zvVector4f& position, const zvVector4f& halfExtents = zvVector4f(0.5f, 0.5f, 0.5f),
                          int motionType = zvpMotion::MOTION_DYNAMIC)
        {
            zvpRigidBody* b = body(position, halfExtents, motionType);
            m_world->addEntity(b);
            return b;
        }

        zvpWorld::SimulationSlots m_saved;
        zvpBodyWorldOperations::EntityFunc m_savedReset;
        zvpBodyWorldOperations::EntityFunc m_savedCollide;
        zvpWorld* m_world;
        std::vector<zvpRigidBody*> m_bodies;
        std::vector<zvpShape*> m_shapes;
    };
} // namespace zvTest
