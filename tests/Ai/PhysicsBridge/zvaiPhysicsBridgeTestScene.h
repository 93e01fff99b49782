/*
 * Builds both worlds for a test and drives them in step. The constructor loads the nav-mesh
 * sections into the AI world, then creates the physics world, and hangs the listener between them
 * before the first body is added. Each step moves the bodies first and then lets the AI world
 * recut its faces from the new positions, which tests read back through the hidden flags. The
 * scene holds a reference to everything it creates and releases them in an order that keeps the AI
 * world alive while bodies leave the physics world.
 */
#pragma once

// A landed physics world (z up, a fixed ground slab whose top is z = 0)
// joined by the world listener to an AI world over grids of unit quads, so
// bodies added the normal way cut the nav mesh.

#include <Ai/Pathfinding/Collide/NavMesh/zvaiStaticTreeNavMeshQueryMediator.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutter.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/World/zvaiWorld.h>
#include <Ai/PhysicsBridge/World/zvaiRigidsimWorldListener.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/GeometryUtilities/Inertia/zvInertiaTensorComputer.h>
#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>
#include <Support/Ai/zvaiTestMeshes.h>

#include <vector>

namespace zvaiTest
{
    inline constexpr float PHYSICS_STEP = 1.0f / 60.0f;

    // Between steps the physics world stays marked for write, so tests may add, move and remove
    // bodies without marking it themselves. Copying is deleted because the members are owning raw
    // pointers.
    class PhysicsBridgeScene
    {
    public:
        /// numSections grids of nx x ny quads side by side along x, 'gap' metres apart.
        PhysicsBridgeScene(int nx, int ny, int numSections = 1, float gap = 0.0f)
        {
            zvModuleRegistration::registerModule();
            m_aiWorld = new zvaiWorld(zvaiWorld::Cinfo());
            for (int s = 0; s < numSections; ++s)
            {
                zvaiNavMesh* mesh = new zvaiNavMesh();
                buildGrid(*mesh, nx, ny);
                zvaiNavMeshQueryMediator* mediator = zvaiNavMeshUtils::setupQueryMediator(*mesh);
                zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
                instance->init(mesh, zvUint32(s + 1), true);
                // Sections are laid out by their width plus the gap: with nx = 20 and gap = 5 the
                // second one starts at x = 25 and ends at 45.
                instance->getReferenceFrame().m_transform.setTranslation(
                    zvVector4f((float(nx) + gap) * float(s), 0.0f, 0.0f));
                m_aiWorld->loadNavMeshInstance(instance, mediator, ZV_NULL);
                m_meshes.push_back(mesh);
                m_mediators.push_back(mediator);
                m_instances.push_back(instance);
            }

            zvpWorldCinfo info;
            info.m_simulationType = zvpWorldCinfo::SIMULATION_TYPE_DISCRETE;
            info.m_gravity.set(0.0f, 0.0f, -9.8f, 0.0f);
            m_physicsWorld = new zvpWorld(info, zvpWorld::KIT_VERSION);
            zvpAgentRegisterUtil::registerAllAgents(m_physicsWorld->m_collisionDispatcher);
            // This mark is held from here on; step() lifts it just for the physics step itself.
            m_physicsWorld->markForWrite();
            // Created before the ground is added, so the listener is told of every body, the fixed
            // slab included.
            m_listener = new zvaiRigidsimWorldListener(m_physicsWorld, m_aiWorld);

            // These are half extents: the slab is 1 thick, and its centre at z = -0.5 puts the top
            // at -0.5 + 0.5 = 0.
            m_groundShape = new zvpBoxShape(zvVector4f(200.0f, 200.0f, 0.5f, 0.0f));
            zvpRigidBodyCinfo ground;
            ground.m_shape = m_groundShape;
            ground.m_motionType = zvpMotion::MOTION_FIXED;
            ground.m_position.set(0.0f, 0.0f, -0.5f);
            m_ground = new zvpRigidBody(ground);
            m_physicsWorld->addEntity(m_ground);
        }

        ~PhysicsBridgeScene()
        {
            // The physics world goes first. Bodies still in it leave through the listener, which
            // takes their generators out of the AI world, so both must still exist at this point.
            m_physicsWorld->removeReference();
            m_listener->removeReference();
            for (zvpRigidBody* body : m_bodies)
            {
                // The scene has let the physics world go by now, so each body is marked for write
                // by itself before its reference is dropped.
                body->markForWrite();
                body->removeReference();
            }
            m_ground->markForWrite();
            m_ground->removeReference();
            m_groundShape->removeReference();
            for (zvpShape* shape : m_shapes)
            {
                shape->removeReference();
            }
            // Null when a test has already released the AI world itself.
            if (m_aiWorld != ZV_NULL)
            {
                m_aiWorld->removeReference();
            }
            // The three vectors run in parallel, one entry per section, and are released after the
            // AI world that was using them.
            for (size_t s = 0; s < m_instances.size(); ++s)
            {
                m_instances[s]->removeReference();
                m_mediators[s]->removeReference();
                m_meshes[s]->removeReference();
            }
        }
        PhysicsBridgeScene(const PhysicsBridgeScene&) = delete;
        PhysicsBridgeScene& operator=(const PhysicsBridgeScene&) = delete;

        /// A dynamic box of mass 1 made (not added) at the point; the scene owns it.
        zvpRigidBody* makeBox(const zvVector4f& position, const zvVector4f& halfExtents)
        {
            zvpBoxShape* shape = new zvpBoxShape(halfExtents, 0.0f);
            m_shapes.push_back(shape);
            zvpRigidBodyCinfo c;
            c.m_shape = shape;
            c.m_motionType = zvpMotion::MOTION_BOX_INERTIA;
            // No bounce, so a dropped box comes to rest soon after it lands.
            c.m_restitution = 0.0f;
            zvMassProperties mass;
            zvInertiaTensorComputer::computeBoxVolumeMassProperties(halfExtents, 1.0f, mass);
            c.setMassProperties(mass);
            c.m_position = position;
            zvpRigidBody* body = new zvpRigidBody(c);
            m_bodies.push_back(body);
            return body;
        }
        // Adding the body is what makes the listener give it generators. A test that wants to turn
        // the box before that calls makeBox and adds it later.
        zvpRigidBody* addBox(const zvVector4f& position, const zvVector4f& halfExtents)
        {
            zvpRigidBody* body = makeBox(position, halfExtents);
            m_physicsWorld->addEntity(body);
            return body;
        }

        /// One physics step, then the AI world's silhouette step (its faces cut on the pool's
        /// workers when a queue and pool are given).
        void step(zvTaskQueue* taskQueue = ZV_NULL, zvThreadPool* threadPool = ZV_NULL)
        {
            m_physicsWorld->unmarkForWrite();
            m_physicsWorld->stepDeltaTime(PHYSICS_STEP);
            m_physicsWorld->markForWrite();
            // Runs after the physics step so that the cuts match where the bodies are now, not
            // where they were one step earlier.
            m_aiWorld->stepSilhouettes(ZV_NULL, taskQueue, threadPool);
        }

        const zvaiNavMeshInstance& instance(int s) const { return *m_instances[size_t(s)]; }
        bool isHidden(int s, int face) const
        {
            // A cut face carries this flag even when pieces of it remain walkable, so hidden does
            // not mean fully covered.
            return (instance(s).getFaceFlags(face) & zvaiNavMesh::FACE_HIDDEN) != 0;
        }
        int numHidden(int s) const
        {
            int n = 0;
            // Counts the mesh's own faces and leaves out the pieces made by cutting, so the result
            // lies between 0 and nx * ny.
            for (int f = 0; f < instance(s).getNumOriginalFaces(); ++f)
            {
                n += isHidden(s, f) ? 1 : 0;
            }
            return n;
        }

        zvaiWorld* m_aiWorld;
        zvpWorld* m_physicsWorld;
        zvaiRigidsimWorldListener* m_listener;
        zvpShape* m_groundShape;
        zvpRigidBody* m_ground;
        // In order of creation. A body stays here after it is removed from the physics world, so
        // indices remain valid and the destructor still releases it.
        std::vector<zvpRigidBody*> m_bodies;
        std::vector<zvpShape*> m_shapes;
        std::vector<zvaiNavMesh*> m_meshes;
        std::vector<zvaiNavMeshQueryMediator*> m_mediators;
        std::vector<zvaiNavMeshInstance*> m_instances;
    };
} // namespace zvaiTest
