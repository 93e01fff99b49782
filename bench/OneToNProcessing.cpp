// One-to-n processing of a box sliding over a 10^4-triangle mesh: each step
// queries the triangles under the box from the mesh's Tazu tree and runs the
// one-to-n pass over them (one GSK child agent per triangle, with the
// separating-plane shortcut). The peer is a Bullet collision world holding
// the same box and a triangle-mesh BVH over the same triangles.

#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Agent/ContactMgr/zvpContactMgr.h>
#include <Rigidsim/Collide/Agent/Util/Null/zvpNullAgent.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Collide/Agent3/Machine/1n/zvpAgent1nMachine.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>
#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuBvTreeShape.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>

#include "Support/BenchContactMgr.h"
#include "Support/BenchGridMesh.h"
#include "Support/BenchGskAgent3.h"
#include "Support/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#endif

namespace
{
    constexpr int SIDE_X = 100, SIDE_Z = 50; // 100 * 50 quads, two triangles each: 10^4 triangles
    constexpr int NUM_STEPS = 256;
    constexpr zvReal CELL = 0.25f;
    const zvVector4f HALF_EXTENTS(0.6f, 0.3f, 0.4f);

    // Both the mesh and the box's path take their height from this function, which is what keeps
    // the box on the surface. It stays within 0.05 of zero.
    zvReal heightAt(zvReal x, zvReal z)
    {
        return 0.05f * std::sin(x * 0.7f) * std::cos(z * 0.9f);
    }

    /// The box's centre at step i: along the mesh, resting a little into its surface.
    zvVector4f boxCentre(int i)
    {
        // x runs from 1 at step 0 to 24 at step 256 on a mesh 25 long, so the box with its half
        // length of 0.6 never hangs over an end. Step 128 is at 12.5.
        const zvReal x = 1.0f + (SIDE_X * CELL - 2.0f) * zvReal(i) / NUM_STEPS;
        const zvReal z = 0.5f * SIDE_Z * CELL;
        // The lower face lies 0.01 below the surface height at the centre.
        return zvVector4f(x, heightAt(x, z) + HALF_EXTENTS.getComponent<1>() - 0.01f, z);
    }

    struct Mesh : zvBench::GridMesh
    {
        Mesh() : GridMesh(SIDE_X, SIDE_Z, CELL, heightAt) {}
    };

    struct KitScene
    {
        KitScene()
            : m_box(HALF_EXTENTS), m_dispatcher(new zvpCollisionDispatcher(zvpNullAgent::createNullAgent, ZV_NULL))
        {
            // m_bodyB is constructed with a null shape and gets the tree here, before any step
            // uses it.
            m_bodyB.setShape(m_tree);

            zvpAgentRegisterUtil::registerAllAgents(m_dispatcher);
            // Registered after the general set, so that set cannot replace the functions for this
            // pair. The benchmark's skip figure depends on them, through g_gskProcessed.
            m_dispatcher->registerAgent3(zvBench::gskAgent3Funcs(), zvcdShapeType::BOX, zvcdShapeType::TRIANGLE);
            // Has to run before the quality info is fetched below.
            m_dispatcher->initCollisionQualityInfo(zvpCollisionDispatcher::InitCollisionQualityInfo());

            m_pin.m_dispatcher = m_dispatcher;
            m_pin.m_tolerance = 0.1f;
            m_pin.m_collisionQualityInfo =
                m_dispatcher->getCollisionQualityInfo(zvpCollisionDispatcher::COLLISION_QUALITY_PSI);
            m_motionB.initMotionState(zvVector4f(0, 0, 0), zvQuaternionf::getIdentity());
            // The input points at members of this object, so a scene must stay where it was
            // constructed and not be copied or moved.
            m_in.m_bodyA = &m_bodyA;
            m_in.m_bodyB = &m_bodyB;
            m_in.m_overrideBodyA = ZV_NULL;
            m_in.m_input = &m_pin;
            m_in.m_contactMgr = &m_mgr;
            m_in.m_distAtT1 = 0.0f;
            zvAgent1nMachine_InitTrack(m_track);
        }
        ~KitScene()
        {
            // The track's agents are destroyed through the dispatcher and the contact manager, so
            // this comes before the dispatcher's reference is released.
            zvAgent1nMachine_Destroy(m_track, m_dispatcher, &m_mgr, ZV_NULL);
            // Processing can leave a spare sector in the input, which belongs to this scene; the
            // pointer is null when there is none.
            if (m_pin.m_spareAgentSector)
                zvMemoryRouter::getInstance().heap().freeBlock(m_pin.m_spareAgentSector, int(sizeof(zvpAgent1nSector)));
            m_dispatcher->removeReference();
        }

        /// One step to pose i; returns the number of children listed.
        int step(int i)
        {
            // The step moves the box from pose i to pose i + 1, so i = 255 ends at pose 256, the
            // far end of the path.
            const zvVector4f from = boxCentre(i), to = boxCentre(i + 1);
            m_motionA.initMotionState(to, zvQuaternionf::getIdentity());
            // The sweep's start and end have to agree with the step info below, which runs from
            // time i to i + 1.
            m_motionA.m_sweptTransform.m_centerOfMass0.setXYZ_W(from, zvSimdReal(zvReal(i)));
            m_motionA.m_sweptTransform.m_centerOfMass1.setXYZ_W(to, zvSimdReal(1.0f));
            m_motionA.m_deltaAngle.setZero();
            // Half the box's diagonal: the root of 0.36 + 0.09 + 0.16, about 0.78.
            m_motionA.m_objectRadius = HALF_EXTENTS.length<3>().getReal();
            m_pin.m_stepInfo = zvStepInfo(zvReal(i), zvReal(i + 1));

            zvAabb aabb;
            // The query box is grown by the same tolerance the collision input uses, so triangles
            // near the box are listed as well as those it touches.
            m_box.getAabb(m_motionA.getTransform(), m_pin.m_tolerance, aabb);
            m_keys.clear();
            m_tree->queryAabb(aabb, m_keys);
            // The keys are handed over in ascending order. The end marker is appended after
            // sorting, so it is last whatever its value.
            std::sort(m_keys.begin(), m_keys.end());
            m_keys.pushBack(ZV_INVALID_SHAPE_KEY);

            // B has the identity transform, so this is the inverse of A's. It and the motion
            // estimate below depend on the new motion state and must be computed after it is set.
            m_in.m_aTb.setMulInverseMul(m_motionA.getTransform(), m_motionB.getTransform());
            zvAgentNnMachine_CalcLinearMotionEstimate(m_bodyA, m_bodyB, m_pin.m_stepInfo.m_deltaTime,
                                                      m_in.m_linearTimInfo);
            // The output object is reused, so the previous step's points have to be dropped first.
            m_output->reset();
            // The call receives no key count; the invalid key marks the end of the list. The track
            // carries its agents from one step to the next.
            zvAgent1nMachine_ProcessSingle(m_track, m_in, m_shape->getContainer(), m_keys.begin(), *m_output);
            // Leaves out the end marker.
            return m_keys.getSize() - 1;
        }

        // Declaration order matters here: the tree is built from m_mesh, and the two pointers
        // after it are read from m_meshTree.
        Mesh m_mesh;
        zvpBoxShape m_box;
        zvBench::KitMeshTree m_meshTree{m_mesh};
        zvpExtendedMeshShape* m_shape = m_meshTree.m_shape;
        zvpTazuBvTreeShape* m_tree = m_meshTree.m_tree;
        zvpCollisionDispatcher* m_dispatcher;
        zvBench::AcceptingContactMgr m_mgr;
        zvMotionState m_motionA, m_motionB;
        zvpCdBody m_bodyA{&m_box, &m_motionA};
        zvpCdBody m_bodyB{static_cast<const zvpShape*>(ZV_NULL), &m_motionB};
        zvpProcessCollisionInput m_pin;
        zvpAgent3ProcessInput m_in;
        zvpAgent1nTrack m_track;
        zvArray<zvpShapeKey> m_keys;
        std::unique_ptr<zvpProcessCollisionOutput> m_output = std::make_unique<zvpProcessCollisionOutput>();
    };

    void BM_KitBoxSlidingOverMesh(benchmark::State& state)
    {
        KitScene scene;
        long entries = 0, points = 0;
        int i = 0;
        // The counter is global, so it is cleared before the loop for this run's share alone.
        zvBench::g_gskProcessed = 0;
        for (auto _ : state)
        {
            entries += scene.step(i);
            points += scene.m_output->getNumContactPoints();
            // After 256 steps the box jumps back to the start of the mesh, with the same track.
            i = (i + 1) % NUM_STEPS;
        }
        state.counters["entries/s"] = benchmark::Counter(double(entries), benchmark::Counter::kIsRate);
        // Listed children that did not reach the GSK function, as a share of those listed: 1000
        // listed and 250 processed give 75.
        state.counters["TIM skip %"] = 100.0 * double(entries - zvBench::g_gskProcessed) / double(entries);
        state.counters["points/step"] = double(points) / double(state.iterations());
        state.SetItemsProcessed(state.iterations());
    }
    BENCHMARK(BM_KitBoxSlidingOverMesh)->MinTime(0.2);

#if defined(ZV_BENCH_HAVE_BULLET)
    struct BulletScene
    {
        BulletScene()
            : m_dispatcher(&m_config), m_world(&m_dispatcher, &m_broadphase, &m_config),
              m_box(btVector3(HALF_EXTENTS.getComponent<0>(), HALF_EXTENTS.getComponent<1>(),
                              HALF_EXTENTS.getComponent<2>()))
        {
            // Bullet keeps pointers to these arrays and does not copy them, so m_mesh must outlive
            // the shape. The strides are 12 bytes for a triangle and 12 for a vertex.
            m_arrays = std::make_unique<btTriangleIndexVertexArray>(
                m_mesh.numTriangles(), m_mesh.m_indices.data(), int(3 * sizeof(int)), int(m_mesh.m_vertices.size() / 3),
                m_mesh.m_vertices.data(), int(3 * sizeof(float)));
            m_meshShape = std::make_unique<btBvhTriangleMeshShape>(m_arrays.get(), true);
            // Replaces Bullet's default margin of 0.04 on the box.
            m_box.setMargin(0.0f);
            m_meshObject.setCollisionShape(m_meshShape.get());
            m_boxObject.setCollisionShape(&m_box);
            m_world.addCollisionObject(&m_meshObject);
            m_world.addCollisionObject(&m_boxObject);
        }
        ~BulletScene()
        {
            // The collision objects are declared after the world and so destroyed before it.
            // Without the removal the world's destructor would still reach for them.
            m_world.removeCollisionObject(&m_boxObject);
            m_world.removeCollisionObject(&m_meshObject);
        }
        int step(int i)
        {
            // The pose at which the kit's step(i) ends, so both libraries see the same box
            // positions.
            const zvVector4f c = boxCentre(i + 1);
            btTransform t;
            t.setIdentity();
            t.setOrigin(btVector3(c.getComponent<0>(), c.getComponent<1>(), c.getComponent<2>()));
            m_boxObject.setWorldTransform(t);
            m_world.updateSingleAabb(&m_boxObject);
            m_world.performDiscreteCollisionDetection();
            int points = 0;
            // Sums the contacts over the manifolds the dispatcher currently holds.
            for (int m = 0; m < m_dispatcher.getNumManifolds(); ++m)
                points += m_dispatcher.getManifoldByIndexInternal(m)->getNumContacts();
            return points;
        }

        Mesh m_mesh;
        // The world is constructed from the dispatcher, broadphase and configuration, and the
        // dispatcher from the configuration, so they are declared in that order and destroyed in
        // reverse.
        btDefaultCollisionConfiguration m_config;
        btCollisionDispatcher m_dispatcher;
        btDbvtBroadphase m_broadphase;
        btCollisionWorld m_world;
        btBoxShape m_box;
        std::unique_ptr<btTriangleIndexVertexArray> m_arrays;
        std::unique_ptr<btBvhTriangleMeshShape> m_meshShape;
        btCollisionObject m_meshObject, m_boxObject;
    };

    void BM_BulletBoxSlidingOverMesh(benchmark::State& state)
    {
        BulletScene scene;
        KitScene counts; // the same poses list the same triangles
        // The counts are gathered before the loop, so the kit's work is not part of Bullet's time.
        std::vector<int> listed(NUM_STEPS);
        for (int i = 0; i < NUM_STEPS; ++i)
            listed[size_t(i)] = counts.step(i);
        long entries = 0, points = 0;
        int i = 0;
        for (auto _ : state)
        {
            points += scene.step(i);
            // Bullet is credited with the triangles the kit listed for the same step, so entries/s
            // has the same meaning in both benchmarks.
            entries += listed[size_t(i)];
            i = (i + 1) % NUM_STEPS;
        }
        state.counters["entries/s"] = benchmark::Counter(double(entries), benchmark::Counter::kIsRate);
        state.counters["points/step"] = double(points) / double(state.iterations());
        state.SetItemsProcessed(state.iterations());
    }
    BENCHMARK(BM_BulletBoxSlidingOverMesh)->MinTime(0.2);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
