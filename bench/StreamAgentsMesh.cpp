// 1000 spheres and 1000 convex hulls on a 10^5-triangle mesh held by a Tazu
// tree; half of them rest, half slide. Each step runs every body's bv-tree
// stream agent: the tree query, the sorted key list and the one-to-n pass
// over one GSK child agent per triangle (with the separating-plane
// shortcut). The peer is a Bullet collision world holding the same bodies
// and a triangle-mesh BVH over the same triangles; its step runs the
// dispatcher over the pairs its broadphase found once, so neither side pays
// for a broadphase.

#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Common/Base/Types/Geometry/StridedVertices/zvStridedVertices.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Agent/Util/Null/zvpNullAgent.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Collide/Agent3/BvTreeAgent3/zvpBvTreeAgent3.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>
#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuBvTreeShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>

#include "Support/BenchContactMgr.h"
#include "Support/BenchGridMesh.h"
#include "Support/BenchGskAgent3.h"
#include "Support/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#endif

namespace
{
    // The mesh spans 250 * 0.5 = 125 units along x and 200 * 0.5 = 100 along z. Body centres reach
    // at most x = 119.6 + 1.28 and z = 95.6, so the counts, CELL and the spacing in bodyCentre
    // have to change together.
    constexpr int SIDE_X = 250, SIDE_Z = 200; // 250 * 200 quads, two triangles each: 10^5 triangles
    constexpr int NUM_BODIES = 2000;          // even indices spheres, odd ones hulls
    // Length of the pose cycle. The last step ends at pose 64, so a sliding body travels at most
    // 64 * 0.02 = 1.28, well short of the 2.4 spacing to its neighbour.
    constexpr int NUM_STEPS = 64;
    constexpr zvReal CELL = 0.5f;
    constexpr zvReal SPHERE_RADIUS = 0.3f;
    constexpr zvReal HULL_HALF = 0.25f, HULL_RADIUS = 0.04f;
    constexpr zvReal SLIDE_PER_STEP = 0.02f;

    // The mesh takes its heights from this function and bodyCentre places the bodies with it, so
    // changing it moves both together. Triangles are flat between grid points, so a body's real
    // depth in the surface differs slightly from the nominal one.
    zvReal heightAt(zvReal x, zvReal z)
    {
        return 0.1f * std::sin(x * 0.35f) * std::cos(z * 0.45f);
    }

    /// Body i at step s: spheres and hulls alternate over a grid, every second pair slides along x.
    zvVector4f bodyCentre(int i, int s)
    {
        const int cols = 50;
        // 2000 bodies in 50 columns fill 40 rows. Body 7 starts at x = 2.0 + 2.4 * 7 = 18.8 and z
        // = 2.0.
        const zvReal x0 = 2.0f + 2.4f * zvReal(i % cols), z = 2.0f + 2.4f * zvReal(i / cols);
        // Pairs i / 2 = 0, 2, 4... rest and 1, 3, 5... slide, so bodies 0 and 1 rest while 2 and 3
        // slide. Each pair holds one sphere and one hull, which splits both motions evenly over
        // the two shapes.
        const bool slides = (i / 2) % 2 == 1;
        const zvReal x = x0 + (slides ? SLIDE_PER_STEP * zvReal(s) : 0.0f);
        // Distance from the centre to the lowest point: 0.3 for a sphere, 0.25 + 0.04 = 0.29 for a
        // hull including its convex radius.
        const zvReal lift = (i % 2 == 0) ? SPHERE_RADIUS : HULL_HALF + HULL_RADIUS;
        // The 0.01 sinks the body into the surface so that it touches the mesh. Body 0 has a
        // height of about 0.04 under it, which gives y = 0.04 + 0.3 - 0.01 = 0.33.
        return zvVector4f(x, heightAt(x, z) + lift - 0.01f, z);
    }

    // Twelve points shared by both engines, so the hulls have the same geometry. The lowest y is
    // -HULL_HALF, which the lift in bodyCentre relies on.
    std::vector<zvVector4f> hullPoints()
    {
        std::vector<zvVector4f> p;
        // The three bits of k pick the signs of x, y and z. k = 5 gives (0.25, -0.25, 0.15).
        for (int k = 0; k < 8; ++k)
            p.push_back(zvVector4f(k & 1 ? HULL_HALF : -HULL_HALF, k & 2 ? HULL_HALF : -HULL_HALF,
                                   k & 4 ? 0.6f * HULL_HALF : -0.6f * HULL_HALF));
        // Four more points at half height, at x = +-0.325 and z = +-0.25. They stick out past the
        // box on both axes, so the sides are slanted and all twelve points stay hull vertices.
        for (int k = 0; k < 4; ++k)
            p.push_back(zvVector4f(k & 1 ? 1.3f * HULL_HALF : -1.3f * HULL_HALF, 0, k & 2 ? HULL_HALF : -HULL_HALF));
        return p;
    }

    // Fixes the grid parameters in a default constructor, so both scenes can hold the mesh as a
    // plain member and get the same triangles.
    struct Mesh : zvBench::GridMesh
    {
        Mesh() : GridMesh(SIDE_X, SIDE_Z, CELL, heightAt) {}
    };

    // One moving body with its agent state. m_body is built with the address of m_motion, so a
    // KitBody must stay where it is once set up; copying or moving it would leave the body
    // pointing at the old motion.
    struct KitBody
    {
        zvMotionState m_motion;
        zvpCdBody m_body;
        zvpAgentEntry m_entry{};
        // Storage for the agent's data, kept from step to step. zvpMidphaseAgent3_create fills it,
        // the process call works on it and the destroy call ends its use.
        alignas(16) char m_data[zvpAgentNnTrack::MIDPHASE_NET_SIZE];
        zvpAgentData* data() { return reinterpret_cast<zvpAgentData*>(m_data); }
    };

    // Holds the mesh, the bodies and the collision setup. The constructor creates one agent per
    // body, step processes them all, and the destructor destroys them while the dispatcher and
    // contact manager are still there.
    struct KitScene
    {
        KitScene()
            : m_sphere(SPHERE_RADIUS), m_dispatcher(new zvpCollisionDispatcher(zvpNullAgent::createNullAgent, ZV_NULL))
        {
            const std::vector<zvVector4f> points = hullPoints();
            // The stride is a whole zvVector4f, so the reader steps over the unused fourth
            // component of each point.
            zvStridedVertices sv(reinterpret_cast<const zvFloat32*>(points.data()), int(points.size()),
                                 int(sizeof(zvVector4f)));
            zvArray<zvVector4f> noPlanes;
            m_hull = new zvpConvexVerticesShape(sv, noPlanes, HULL_RADIUS);

            // The mesh body takes the address of this motion, so the motion is set to the identity
            // pose first and has to live as long as the body.
            m_motionMesh.initMotionState(zvVector4f(0, 0, 0), zvQuaternionf::getIdentity());
            m_meshBody = zvpCdBody(m_tree, &m_motionMesh);

            zvpAgentRegisterUtil::registerAllAgents(m_dispatcher);
            // Spheres and hulls get the same GSK function table against triangles, so one counter,
            // g_gskProcessed, covers both halves of the bodies.
            m_dispatcher->registerAgent3(zvBench::gskAgent3Funcs(), zvcdShapeType::SPHERE, zvcdShapeType::TRIANGLE);
            m_dispatcher->registerAgent3(zvBench::gskAgent3Funcs(), zvcdShapeType::CONVEX_VERTICES,
                                         zvcdShapeType::TRIANGLE);
            // The table has to be filled before the PSI entry is fetched from it below.
            m_dispatcher->initCollisionQualityInfo(zvpCollisionDispatcher::InitCollisionQualityInfo());
            m_pin.m_dispatcher = m_dispatcher;
            m_pin.m_tolerance = 0.1f;
            m_pin.m_filter = &m_filter;
            m_pin.m_collisionQualityInfo =
                m_dispatcher->getCollisionQualityInfo(zvpCollisionDispatcher::COLLISION_QUALITY_PSI);

            // These inputs are the same for all bodies and are set once. The body pointer, the
            // relative transform and the motion estimate change per body and are written in step.
            m_in.m_bodyB = &m_meshBody;
            m_in.m_overrideBodyA = ZV_NULL;
            m_in.m_input = &m_pin;
            m_in.m_contactMgr = &m_mgr;
            m_in.m_distAtT1 = 0.0f;
            // Allocated once at full size and never resized, because the bodies hold pointers into
            // their own elements.
            m_bodies = std::make_unique<KitBody[]>(NUM_BODIES);
            for (int i = 0; i < NUM_BODIES; ++i)
            {
                KitBody& b = m_bodies[size_t(i)];
                b.m_body = zvpCdBody(i % 2 ? static_cast<const zvpShape*>(m_hull) : &m_sphere, &b.m_motion);
                // The motion needs a valid pose before the agent is created on it.
                place(b, i, 0);
                m_in.m_bodyA = &b.m_body;
                zvpMidphaseAgent3_create(m_in, &b.m_entry, b.data());
            }
        }
        ~KitScene()
        {
            // The agents go first, since destroying them takes the contact manager and the
            // dispatcher, which is released further down.
            for (int i = 0; i < NUM_BODIES; ++i)
                zvpMidphaseAgent3_destroy(&m_bodies[size_t(i)].m_entry, m_bodies[size_t(i)].data(), &m_mgr, ZV_NULL,
                                          m_dispatcher);
            // Processing can leave a spare sector cached in the input. It belongs to no agent, so
            // it is freed here, with the size of the sector type.
            if (m_pin.m_spareAgentSector)
                zvMemoryRouter::getInstance().heap().freeBlock(m_pin.m_spareAgentSector, int(sizeof(zvpAgent1nSector)));
            // Dispatcher and hull were made with new, and these calls drop the references held
            // since then. The sphere is a plain member and needs none.
            m_dispatcher->removeReference();
            m_hull->removeReference();
        }

        /// Pose s % NUM_STEPS at time s: time keeps running while the poses repeat.
        void place(KitBody& b, int i, int s)
        {
            // s = 70 gives pose 6, so the body sweeps from pose 6 to pose 7 while its time runs
            // from 70 to 71. At s = 64 the sliding bodies jump back to their start.
            const int pose = s % NUM_STEPS;
            const zvVector4f from = bodyCentre(i, pose), to = bodyCentre(i, pose + 1);
            b.m_motion.initMotionState(to, zvQuaternionf::getIdentity());
            // The sweep is written after initMotionState, which was given the end pose alone. The
            // fourth component of the first centre carries the start time s; the 1 in the second
            // fits a step of unit length, as in m_stepInfo.
            b.m_motion.m_sweptTransform.m_centerOfMass0.setXYZ_W(from, zvSimdReal(zvReal(s)));
            b.m_motion.m_sweptTransform.m_centerOfMass1.setXYZ_W(to, zvSimdReal(1.0f));
            b.m_motion.m_deltaAngle.setZero();
            b.m_motion.m_objectRadius = 0.4f;
        }

        /// One step of every body; returns the contact points written.
        long step(int s)
        {
            // Uses the unwrapped s, matching the start time that place writes into the sweep.
            m_pin.m_stepInfo = zvStepInfo(zvReal(s), zvReal(s + 1));
            long points = 0;
            for (int i = 0; i < NUM_BODIES; ++i)
            {
                KitBody& b = m_bodies[size_t(i)];
                place(b, i, s);
                m_in.m_bodyA = &b.m_body;
                // Takes the mesh into the space of the body, so it has to follow place.
                // countListed passes the two transforms the other way round because the tree query
                // wants the body in mesh space.
                m_in.m_aTb.setMulInverseMul(b.m_motion.getTransform(), m_motionMesh.getTransform());
                zvAgentNnMachine_CalcLinearMotionEstimate(b.m_body, m_meshBody, m_pin.m_stepInfo.m_deltaTime,
                                                          m_in.m_linearTimInfo);
                // The output object is shared by all bodies. Without the reset, the count below
                // would include the points of earlier bodies.
                m_output->reset();
                zvpBvTreeAgent3_process(m_in, &b.m_entry, b.data(), &m_plane, *m_output);
                points += m_output->getNumContactPoints();
            }
            return points;
        }

        /// Triangles listed for every body at step s (outside the timed loop).
        long countListed(int s)
        {
            // Changes the step info and the motions, both of which step writes again before use.
            // The agents' entries and data are not passed to the query, so counting does not
            // disturb them.
            m_pin.m_stepInfo = zvStepInfo(zvReal(s), zvReal(s + 1));
            long n = 0;
            // Sized to the same limit that the query receives as its capacity.
            std::vector<zvpShapeKey> keys(ZV_BV_TREE_AGENT3_MAX_KEYS);
            for (int i = 0; i < NUM_BODIES; ++i)
            {
                KitBody& b = m_bodies[size_t(i)];
                place(b, i, s);
                zvTransformf bTa;
                bTa.setMulInverseMul(m_motionMesh.getTransform(), b.m_motion.getTransform());
                zvVector4f estimate;
                zvAgentNnMachine_CalcLinearMotionEstimate(b.m_body, m_meshBody, 1.0f, estimate);
                n += zvpBvTreeAgent3_calcAabbAndQueryTree(b.m_body, m_meshBody, bTa, estimate, m_pin, keys.data(),
                                                          ZV_BV_TREE_AGENT3_MAX_KEYS);
            }
            return n;
        }

        // Declaration order matters here: m_meshTree is built from m_mesh and m_tree is read from
        // m_meshTree, so the three must stay in this order.
        Mesh m_mesh;
        zvpSphereShape m_sphere;
        zvpConvexVerticesShape* m_hull;
        zvBench::KitMeshTree m_meshTree{m_mesh};
        zvpTazuBvTreeShape* m_tree = m_meshTree.m_tree;
        zvpCollisionDispatcher* m_dispatcher;
        zvpNullCollisionFilter m_filter;
        zvBench::AcceptingContactMgr m_mgr;
        zvMotionState m_motionMesh;
        zvpCdBody m_meshBody;
        zvpProcessCollisionInput m_pin;
        zvpAgent3ProcessInput m_in;
        zvVector4f m_plane;
        std::unique_ptr<KitBody[]> m_bodies;
        std::unique_ptr<zvpProcessCollisionOutput> m_output = std::make_unique<zvpProcessCollisionOutput>();
    };

    // Fills perStep with one count per pose and returns their sum. Earlier contents are
    // overwritten.
    long listedOver(KitScene& scene, std::vector<long>& perStep)
    {
        long all = 0;
        perStep.resize(NUM_STEPS);
        for (int s = 0; s < NUM_STEPS; ++s)
            all += perStep[size_t(s)] = scene.countListed(s);
        return all;
    }

    void BM_KitStreamAgentsOnMesh(benchmark::State& state)
    {
        KitScene scene;
        std::vector<long> listed;
        // Counted before the timed loop, so the extra tree queries do not show up in the result.
        listedOver(scene, listed);
        long entries = 0, points = 0;
        int s = 0;
        // The counter is global and the library may call this function several times while it
        // settles the iteration count, so each run starts from zero.
        zvBench::g_gskProcessed = 0;
        for (auto _ : state)
        {
            points += scene.step(s);
            // The lists depend on the pose, which repeats, so step 70 can reuse the count of pose
            // 6.
            entries += listed[size_t(s % NUM_STEPS)];
            ++s;
        }
        state.counters["entries/s"] = benchmark::Counter(double(entries), benchmark::Counter::kIsRate);
        // Share of listed triangles that did not reach the GSK agent. With 1000 entries listed and
        // 400 processed it reads 60.
        state.counters["TIM skip %"] = 100.0 * double(entries - zvBench::g_gskProcessed) / double(entries);
        state.counters["points/step"] = double(points) / double(state.iterations());
        state.counters["entries/step"] = double(entries) / double(state.iterations());
        // One item is a whole step of all bodies, not one body.
        state.SetItemsProcessed(state.iterations());
    }
    BENCHMARK(BM_KitStreamAgentsOnMesh)->Unit(benchmark::kMillisecond)->MinTime(1.0);

#if defined(ZV_BENCH_HAVE_BULLET)
    // The same bodies and triangles in a Bullet world. The constructor finds the pairs once, and
    // step then moves the objects and runs the dispatcher on those stored pairs.
    struct BulletScene
    {
        BulletScene()
            : m_dispatcher(&m_config), m_world(&m_dispatcher, &m_broadphase, &m_config), m_sphere(SPHERE_RADIUS)
        {
            // The false puts off the bounding box update, which is then done once after the last
            // point.
            for (const zvVector4f& p : hullPoints())
                m_hull.addPoint(btVector3(p.getComponent<0>(), p.getComponent<1>(), p.getComponent<2>()), false);
            m_hull.recalcLocalAabb();
            m_hull.setMargin(HULL_RADIUS);
            // Bullet keeps pointers to these index and vertex arrays and does not copy them, so
            // m_mesh must outlive the shape. Vertices are packed as three floats, hence the
            // division by 3.
            m_arrays = std::make_unique<btTriangleIndexVertexArray>(
                m_mesh.numTriangles(), m_mesh.m_indices.data(), int(3 * sizeof(int)), int(m_mesh.m_vertices.size() / 3),
                m_mesh.m_vertices.data(), int(3 * sizeof(float)));
            m_meshShape = std::make_unique<btBvhTriangleMeshShape>(m_arrays.get(), true);
            m_meshObject.setCollisionShape(m_meshShape.get());
            m_world.addCollisionObject(&m_meshObject);
            m_objects = std::make_unique<btCollisionObject[]>(NUM_BODIES);
            for (int i = 0; i < NUM_BODIES; ++i)
            {
                btCollisionObject& o = m_objects[size_t(i)];
                o.setCollisionShape(i % 2 ? static_cast<btCollisionShape*>(&m_hull) : &m_sphere);
                // The object needs its position before it is added, because the world computes its
                // bounding box at that point.
                place(i, 0);
                m_world.addCollisionObject(&o);
            }
            // The pairs (every body with the mesh) stay the same while the bodies slide.
            m_world.performDiscreteCollisionDetection();
        }
        ~BulletScene()
        {
            // The world stores raw pointers to the objects, and m_objects is destroyed before
            // m_world, so they are taken out first.
            for (int i = 0; i < NUM_BODIES; ++i)
                m_world.removeCollisionObject(&m_objects[size_t(i)]);
            m_world.removeCollisionObject(&m_meshObject);
        }
        void place(int i, int s)
        {
            // Pose s + 1 is where the Kit body ends its step s, so both engines test the same end
            // position.
            const zvVector4f c = bodyCentre(i, s + 1);
            btTransform t;
            t.setIdentity();
            t.setOrigin(btVector3(c.getComponent<0>(), c.getComponent<1>(), c.getComponent<2>()));
            m_objects[size_t(i)].setWorldTransform(t);
        }
        long step(int s)
        {
            for (int i = 0; i < NUM_BODIES; ++i)
                place(i, s);
            // Works on the cached pairs directly. Calling performDiscreteCollisionDetection here
            // would also time the bounding box and broadphase updates.
            m_dispatcher.dispatchAllCollisionPairs(m_broadphase.getOverlappingPairCache(), m_world.getDispatchInfo(),
                                                   &m_dispatcher);
            long points = 0;
            // Manifolds persist between steps, so this sums the contacts they hold after the
            // dispatch, including ones kept from earlier steps.
            for (int m = 0; m < m_dispatcher.getNumManifolds(); ++m)
                points += m_dispatcher.getManifoldByIndexInternal(m)->getNumContacts();
            return points;
        }

        Mesh m_mesh;
        // The dispatcher takes the address of the configuration, and the world takes those of all
        // three objects above it, so this order has to stay.
        btDefaultCollisionConfiguration m_config;
        btCollisionDispatcher m_dispatcher;
        btDbvtBroadphase m_broadphase;
        btCollisionWorld m_world;
        btSphereShape m_sphere;
        btConvexHullShape m_hull;
        std::unique_ptr<btTriangleIndexVertexArray> m_arrays;
        std::unique_ptr<btBvhTriangleMeshShape> m_meshShape;
        btCollisionObject m_meshObject;
        std::unique_ptr<btCollisionObject[]> m_objects;
    };

    void BM_BulletStreamAgentsOnMesh(benchmark::State& state)
    {
        BulletScene scene;
        long points = 0;
        int s = 0;
        for (auto _ : state)
        {
            points += scene.step(s);
            // Poses carry no time here, so the step can simply wrap.
            s = (s + 1) % NUM_STEPS;
        }
        state.counters["points/step"] = double(points) / double(state.iterations());
        // Shows whether the pair set is as intended: one pair per body with the mesh gives 2000.
        state.counters["pairs"] = double(scene.m_broadphase.getOverlappingPairCache()->getNumOverlappingPairs());
        state.SetItemsProcessed(state.iterations());
    }
    BENCHMARK(BM_BulletStreamAgentsOnMesh)->Unit(benchmark::kMillisecond)->MinTime(1.0);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
