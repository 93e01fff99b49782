/*
 * Builds small physics worlds for tests, steps them at a fixed rate, copies bodies from one world
 * into another and measures how far two worlds have drifted apart. A test makes one SceneShapes
 * first and then the ContactScene objects that refer to it, so the shapes must outlive the scenes.
 * Each scene lists its bodies in m_bodies with the ground at index 0, and the methods that index,
 * copy and compare bodies rely on that. Snapshot holds saved contact records and gives up their
 * references.
 */
#pragma once

// Stepping scenes for the contact-saving tests: a discrete world with every
// agent registered, a fixed ground box whose top is y = 0, and bodies made
// from shapes or copied (pose and velocities) from another scene's bodies.

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/GeometryUtilities/Inertia/zvInertiaTensorComputer.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>
#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/List/zvpListShape.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Dynamics/Collide/zvpSimpleConstraintContactMgr.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>
#include <Rigidsim/Utilities/Dynamics/SaveContactPoints/zvpSaveContactPointsUtil.h>

#include <algorithm>
#include <vector>

namespace zvTest
{
    /// Shapes shared by every scene of a test.
    struct SceneShapes
    {
        SceneShapes()
        {
            // Box sizes are half extents: 0.5 gives a unit cube, and the ground measures 40 by 1
            // by 40, so a centre at y = -0.5 puts its top at 0.
            m_box = new zvpBoxShape(zvVector4f(0.5f, 0.5f, 0.5f, 0.0f));
            m_ground = new zvpBoxShape(zvVector4f(20.0f, 0.5f, 20.0f, 0.0f));
            m_sphere = new zvpSphereShape(0.5f);
            // Both children are the same box, so the list has two child entries covering one
            // volume.
            const zvpShape* children[2] = {m_box, m_box};
            m_list = new zvpListShape(children, 2);
        }
        ~SceneShapes()
        {
            m_box->removeReference();
            m_ground->removeReference();
            m_sphere->removeReference();
            m_list->removeReference();
        }
        // A copy would hold the same four pointers and release each of them a second time.
        SceneShapes(const SceneShapes&) = delete;
        SceneShapes& operator=(const SceneShapes&) = delete;

        zvpShape* m_box;
        zvpShape* m_ground;
        zvpShape* m_sphere;
        zvpShape* m_list;
    };

    class ContactScene
    {
    public:
        explicit ContactScene(const SceneShapes& shapes) : m_shapes(shapes)
        {
            // The world's broadphase comes from the module's components.
            zvModuleRegistration::registerModule();
            zvpWorldCinfo info;
            info.m_simulationType = zvpWorldCinfo::SIMULATION_TYPE_DISCRETE;
            info.m_broadPhaseWorldAabb.m_min.set(-50.0f, -50.0f, -50.0f);
            info.m_broadPhaseWorldAabb.m_max.set(50.0f, 50.0f, 50.0f);
            m_world = new zvpWorld(info, zvpWorld::KIT_VERSION);
            zvpAgentRegisterUtil::registerAllAgents(m_world->m_collisionDispatcher);
            // The world stays marked for write from here on, except inside step(), so tests can
            // add bodies without marking it themselves.
            m_world->markForWrite();
            zvpRigidBodyCinfo ground;
            ground.m_shape = shapes.m_ground;
            ground.m_motionType = zvpMotion::MOTION_FIXED;
            ground.m_position.set(0.0f, -0.5f, 0.0f);
            ground.m_restitution = 0.0f;
            // This must be the first add(): it puts the ground at index 0, which body(),
            // copyBodies() and distanceTo() skip.
            m_ground = add(ground);
        }
        ~ContactScene()
        {
            // The world goes first, while still marked for write. The bodies outlive it through
            // the scene's own references, and each is then marked individually before its
            // reference is dropped.
            m_world->removeReference();
            for (zvpRigidBody* body : m_bodies)
            {
                body->markForWrite();
                body->removeReference();
            }
        }
        ContactScene(const ContactScene&) = delete;
        ContactScene& operator=(const ContactScene&) = delete;

        // The reference that comes from new stays with the scene, so the returned pointer is valid
        // until the scene is destroyed and callers must not release it.
        zvpRigidBody* add(const zvpRigidBodyCinfo& info)
        {
            zvpRigidBody* body = new zvpRigidBody(info);
            m_world->addEntity(body);
            m_bodies.push_back(body);
            return body;
        }

        static zvpRigidBodyCinfo dynamicInfo(const zvpShape* shape, float x, float y, float z)
        {
            zvpRigidBodyCinfo c;
            c.m_shape = shape;
            c.m_motionType = zvpMotion::MOTION_BOX_INERTIA;
            c.m_restitution = 0.0f;
            zvMassProperties mass;
            // Every dynamic body gets the mass properties of a unit box of mass 1, whatever its
            // shape, so spheres and lists have box inertia too.
            zvInertiaTensorComputer::computeBoxVolumeMassProperties(zvVector4f(0.5f, 0.5f, 0.5f, 0.0f), 1.0f, mass);
            c.setMassProperties(mass);
            c.m_position.set(x, y, z);
            return c;
        }
        zvpRigidBody* addBody(const zvpShape* shape, float x, float y, float z)
        {
            return add(dynamicInfo(shape, x, y, z));
        }
        /// A stack of n unit boxes on the ground, the lowest resting on it.
        void addStack(int n, float x = 0.0f, float z = 0.0f)
        {
            // Centres are one box height apart, so neighbours touch without gap or overlap: n = 3
            // gives y = 0.5, 1.5 and 2.5.
            for (int i = 0; i < n; ++i)
                addBody(m_shapes.m_box, x, 0.5f + float(i), z);
        }
        /// A body of the other scene's shape, pose and velocities (its ground excepted).
        zvpRigidBody* addCopyOf(const zvpRigidBody* body)
        {
            // The zero position is a placeholder, replaced on the next line. Mass, motion type and
            // restitution come from dynamicInfo() and not from the source body, and contact state
            // is not carried over.
            zvpRigidBodyCinfo c = dynamicInfo(body->getCollidable()->getShape(), 0, 0, 0);
            c.m_position = body->getPosition();
            c.m_rotation = body->getRotation();
            c.m_linearVelocity = body->getLinearVelocity();
            c.m_angularVelocity = body->getAngularVelocity();
            return add(c);
        }
        /// Copies of the other scene's bodies, in its order or reversed.
        void copyBodies(const ContactScene& other, bool reversed = false)
        {
            std::vector<zvpRigidBody*> bodies(other.m_bodies.begin() + 1, other.m_bodies.end());
            // Reversing changes the order in which bodies enter this world, so body(0) here then
            // matches the last body of the other scene.
            if (reversed)
                std::reverse(bodies.begin(), bodies.end());
            for (zvpRigidBody* body : bodies)
                addCopyOf(body);
        }

        // Each step advances 1/60 second, so step(60) simulates one second. The write mark is
        // lifted only for the step itself and restored afterwards, which keeps the world writable
        // between calls.
        void step(int n = 1)
        {
            for (int i = 0; i < n; ++i)
            {
                m_world->unmarkForWrite();
                m_world->stepDeltaTime(1.0f / 60.0f);
                m_world->markForWrite();
            }
        }

        /// The i-th dynamic body (0 = first after the ground).
        zvpRigidBody* body(int i) const { return m_bodies[std::size_t(i) + 1]; }
        zvpAgentNnEntry* entryBetween(const zvpEntity* a, const zvpEntity* b) const
        {
            return zvAgentNnMachine_FindAgent(a->getCollidable(), b->getCollidable());
        }

        /// Sum of squared position differences against the other scene's bodies.
        float distanceTo(const ContactScene& other) const
        {
            float d = 0.0f;
            // Bodies are paired by index, so both scenes need the same order and the other needs
            // at least as many bodies. Rotation and velocity do not count. One body off by 0.1 in
            // x and in y gives 0.01 + 0.01 = 0.02.
            for (std::size_t i = 1; i < m_bodies.size(); ++i)
                for (int k = 0; k < 3; ++k)
                {
                    const float e =
                        m_bodies[i]->getPosition().getComponent(k) - other.m_bodies[i]->getPosition().getComponent(k);
                    d += e * e;
                }
            return d;
        }

        const SceneShapes& m_shapes;
        zvpWorld* m_world;
        zvpRigidBody* m_ground;
        std::vector<zvpRigidBody*> m_bodies;
    };

    /// A snapshot that releases its records.
    struct Snapshot
    {
        Snapshot() = default;
        ~Snapshot() { clear(); }
        Snapshot(const Snapshot&) = delete;
        Snapshot& operator=(const Snapshot&) = delete;
        void clear()
        {
            // The array holds plain pointers, so each record's reference is dropped before the
            // array is emptied. Afterwards the snapshot can be filled again, and a repeated
            // clear() finds nothing to release.
            for (zvpSerializedAgentNnEntry* r : m_records)
                r->removeReference();
            m_records.clearAndDeallocate();
        }
        zvpSaveContactPointsUtil::Records m_records;
    };
} // namespace zvTest
