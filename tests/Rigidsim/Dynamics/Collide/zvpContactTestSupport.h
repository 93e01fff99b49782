/*
 * Builds the small world in which the contact manager tests run. A ContactScene makes bodies and
 * managers, owns them, and adds points through a collision output whose constraint owner is a
 * ContactIsland. That island carries out constraint changes immediately, so a test can read owners
 * and totals right after adding or removing a point. A RecordingListener, registered by the test
 * itself, counts and stores the events and can steer how they end. Bodies get their world and
 * island by plain assignment, which the scene's destructor has to undo before it releases them.
 */
#pragma once

// A thin world for contact manager tests: rigid unit boxes in one island
// whose constraint-owner hooks add and remove constraints at once (as the
// world's island does), a collision output that owns into that island, and
// a listener that records and may reject what it hears.

#include <Common/Base/Types/Physics/ContactPoint/zvContactPoint.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Dynamics/Collide/ContactListener/zvpContactListener.h>
#include <Rigidsim/Dynamics/Collide/zvpSimpleConstraintContactMgr.h>
#include <Rigidsim/Dynamics/Constraint/Util/zvpWorldConstraintUtil.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldCallbackUtil.h>
#include <Support/zvpTestWorld.h>

#include <memory>
#include <vector>

namespace zvTest
{
    class ContactIsland : public zvpSimulationIsland
    {
    public:
        using zvpSimulationIsland::zvpSimulationIsland;
        // The constraint is added first and announced second, so a listener finds it in place. The
        // removal below runs the other way round, so a listener can still look at the constraint
        // while it is attached.
        void addConstraintToCriticalLockedIsland(zvpConstraintInstance* c) override
        {
            zvpWorldConstraintUtil::addConstraint(m_world, c);
            zvpWorldCallbackUtil::fireConstraintAdded(m_world, c);
        }
        void removeConstraintFromCriticalLockedIsland(zvpConstraintInstance* c) override
        {
            zvpWorldCallbackUtil::fireConstraintRemoved(m_world, c);
            zvpWorldConstraintUtil::removeConstraintImmediately(c);
        }
        void addCallbackRequest(zvpConstraintInstance* c, int request) override
        {
            // Gathers the requests of all constraints and is not cleared here; a test that wants
            // to see one step alone sets it to 0 first.
            m_requests |= request;
            // A constraint that is not in the world has no internal record, so its request is kept
            // in m_requests alone.
            if (c->m_internal != ZV_NULL)
                c->m_internal->m_callbackRequest |= zvUint8(request);
        }
        int m_requests = 0;
    };

    // Passive by default: the flags that change an event start off, and m_nextDelay starts at -1,
    // so the events pass through unchanged.
    class RecordingListener : public zvpContactListener
    {
    public:
        void contactPointCallback(const zvpContactPointEvent& e) override
        {
            // Stores the address, not the point. It may dangle once the manager's atom is
            // reallocated, so compare or count these pointers but don't read through them later.
            m_points.push_back(e.m_contactPoint);
            m_sources.push_back(e.m_source);
        }
        void collisionAddedCallback(const zvpCollisionEvent&) override { ++m_collisionsAdded; }
        void collisionRemovedCallback(const zvpCollisionEvent&) override { ++m_collisionsRemoved; }
        void contactPointAddedCallback(zvpContactPointAddedEvent& e) override
        {
            ++m_added;
            // Read before the overwrite below, so it holds what the manager computed and not the
            // listener's own 42.
            m_lastProjectedVelocity = e.m_projectedVelocity;
            // A non-zero status rejects the point, and the manager then takes it out again.
            if (m_reject)
                e.m_status = 1;
            if (m_setProjectedVelocity)
                e.m_projectedVelocity = 42.0f;
            // The delay exists only in the manifold form of the event, so the type has to be
            // checked before the cast.
            if (e.m_type == zvpContactPointAddedEvent::TYPE_MANIFOLD && m_nextDelay >= 0)
                static_cast<zvpManifoldPointAddedEvent&>(e).m_nextProcessCallbackDelay = zvUint16(m_nextDelay);
        }
        void contactPointRemovedCallback(zvpContactPointRemovedEvent& e) override
        {
            m_removedIds.push_back(e.m_contactPointId);
        }
        void contactProcessCallback(zvpContactProcessEvent&) override { ++m_processed; }

        bool m_reject = false;
        bool m_setProjectedVelocity = false;
        int m_nextDelay = -1;
        int m_added = 0;
        int m_processed = 0;
        int m_collisionsAdded = 0;
        int m_collisionsRemoved = 0;
        zvReal m_lastProjectedVelocity = 0.0f;
        std::vector<int> m_removedIds;
        std::vector<const zvContactPoint*> m_points;
        std::vector<int> m_sources;
    };

    class ContactScene
    {
    public:
        // The initialisers depend on the order of the members: the island needs the world and the
        // output needs the island. The world stays marked for writing for the whole life of the
        // scene, so tests can change it freely.
        ContactScene()
            : m_island(m_world.m_world), m_shape(new zvpBoxShape(zvVector4f(0.5f, 0.5f, 0.5f), 0.0f)),
              m_output(std::make_unique<zvpProcessCollisionOutput>(&m_island))
        {
            m_island.m_activeMark = 1;
            m_input.m_config = &m_config;
            m_world->m_collisionInput = &m_input;
            m_world->markForWrite();
        }
        ~ContactScene()
        {
            // Managers go first, while the bodies, the island and the write mark they may need to
            // remove a constraint still exist.
            for (zvpSimpleConstraintContactMgr* mgr : m_mgrs)
                delete mgr;
            m_world->m_collisionInput = ZV_NULL;
            m_world->unmarkForWrite();
            for (zvpRigidBody* b : m_bodies)
            {
                // The bodies were not entered into the world, so the links are cut before the
                // release; otherwise a body would go away while it still claims to belong to one.
                b->m_world = ZV_NULL;
                b->m_simulationIsland = ZV_NULL;
                b->removeReference();
            }
            m_shape->removeReference();
        }
        // A copy would delete the managers twice, and its input would point at the other scene's
        // config.
        ContactScene(const ContactScene&) = delete;
        ContactScene& operator=(const ContactScene&) = delete;

        zvpWorld* world() const { return m_world.m_world; }

        // Gives a body of mass 2, so an inverse mass of 0.5, that shares the scene's unit box. The
        // default uid is 1 each time; pass distinct ones where the order matters.
        zvpRigidBody* body(zvUint32 uid = 1, int motionType = zvpMotion::MOTION_BOX_INERTIA, int shapeKeys = 0,
                           int responseModifierFlags = 0)
        {
            zvpRigidBodyCinfo c;
            c.m_responseModifierFlags = zvUint8(responseModifierFlags);
            c.m_shape = m_shape;
            c.m_motionType = zvInt8(motionType);
            c.m_mass = 2.0f;
            c.m_numShapeKeysInContactPointProperties = zvInt8(shapeKeys);
            zvpRigidBody* b = new zvpRigidBody(c);
            b->m_uid = uid;
            b->m_world = world();
            b->m_simulationIsland = motionType == zvpMotion::MOTION_FIXED ? &m_world.m_fixedIsland : &m_island;
            m_bodies.push_back(b);
            return b;
        }

        /// Deleted with the scene.
        zvpSimpleConstraintContactMgr* mgr(zvpRigidBody* a, zvpRigidBody* b)
        {
            // A test that deletes a manager itself must also erase it from m_mgrs.
            m_mgrs.push_back(new zvpSimpleConstraintContactMgr(world(), a, b));
            return m_mgrs.back();
        }

        // Adds a point at (x, 0, 0) with normal +Y and distance 0.01, and returns its id or
        // ZV_INVALID_CONTACT_POINT when it is refused. Different x values let a test recognise a
        // point after the records have moved.
        zvUint16 add(zvpSimpleConstraintContactMgr* m, zvReal x = 0.0f)
        {
            zvContactPoint cp(zvVector4f(x, 0, 0), zvVector4f(0, 1, 0, 0.01f));
            return m->addContactPoint(*m->m_constraint.getEntityA()->getCollidable(),
                                      *m->m_constraint.getEntityB()->getCollidable(), m_input, *m_output, ZV_NULL, cp);
        }

        TestWorld m_world;
        ContactIsland m_island;
        zvpBoxShape* m_shape;
        zvpCollisionAgentConfig m_config;
        zvpProcessCollisionInput m_input;
        std::unique_ptr<zvpProcessCollisionOutput> m_output;
        std::vector<zvpRigidBody*> m_bodies;
        std::vector<zvpSimpleConstraintContactMgr*> m_mgrs;
    };
} // namespace zvTest
