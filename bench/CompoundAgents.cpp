// The compound agent2s per step. First 1000 bodies, boxes and convex hulls,
// half resting and half sliding, on a 10^5-triangle mesh held by a Tazu
// tree: through the bv-tree stream agent the dispatcher picks for a convex
// body on a tree, and through the bv-tree agent with agent2 children. The
// query-skip rate is the share of steps whose box stayed inside the cached
// box. Then 500 lists of 8 boxes, each resting on a box, through the list
// agent. The peers are Bullet collision worlds holding the same bodies: a
// convex-concave algorithm over a triangle-mesh BVH and a compound
// algorithm over a compound of 8 boxes; their broadphase runs once, so
// neither side pays for one.

#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Common/Base/Types/Geometry/StridedVertices/zvStridedVertices.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Agent/CompoundAgent/BvTree/zvpBvTreeAgent.h>
#include <Rigidsim/Collide/Agent/CompoundAgent/BvTreeStream/zvpBvTreeStreamAgent.h>
#include <Rigidsim/Collide/Agent/Util/Null/zvpNullAgent.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Collide/Agent3/Machine/1n/zvpAgent1nTrack.h>
#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/List/zvpListShape.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexTransform/zvpConvexTransformShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesShape.h>

#include "Support/BenchContactMgr.h"
#include "Support/BenchGridMesh.h"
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
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#endif

namespace
{
    // With cells of 0.5 the mesh covers 125 by 100. The bodies stay within it: the last column
    // starts at x = 2 + 2.4 * 39 = 95.6 and slides 1.28 at most, and the last row lies at z =
    // 59.6.
    constexpr int SIDE_X = 250, SIDE_Z = 200; // 250 * 200 quads, two triangles each: 10^5 triangles
    constexpr int NUM_BODIES = 1000;          // even indices boxes, odd ones hulls
    constexpr int NUM_STEPS = 64;
    constexpr zvReal CELL = 0.5f;
    constexpr zvReal BOX_HALF = 0.25f, CONVEX_RADIUS = 0.02f;
    constexpr zvReal SLIDE_PER_STEP = 0.02f;
    constexpr int NUM_LISTS = 500, LIST_SIZE = 8;

    // Both the mesh vertices and the bodies' centres take their height from here, so the bodies
    // follow the ground without a search.
    zvReal heightAt(zvReal x, zvReal z)
    {
        return 0.1f * std::sin(x * 0.35f) * std::cos(z * 0.45f);
    }

    /// Every second pair of bodies slides along x; all sit slightly sunk into whatever holds them.
    zvReal slideAt(int i, int s)
    {
        // Pairing by i / 2 gives boxes and hulls the same share of movers, since even and odd
        // indices differ in shape: 0 and 1 rest, 2 and 3 slide, 4 and 5 rest again. At step 64 a
        // slider has moved 1.28.
        return (i / 2) % 2 == 1 ? SLIDE_PER_STEP * zvReal(s) : 0.0f;
    }

    zvVector4f bodyCentre(int i, int s)
    {
        const int cols = 40;
        const zvReal x = 2.0f + 2.4f * zvReal(i % cols) + slideAt(i, s), z = 2.0f + 2.4f * zvReal(i / cols);
        // The centre lies 0.26 above the ground, which is 0.01 less than half the box plus the
        // convex radius. The height is taken at the x already moved, so sliding bodies rise and
        // fall with the ground.
        return zvVector4f(x, heightAt(x, z) + BOX_HALF + CONVEX_RADIUS - 0.01f, z);
    }

    // Eight corners of a box flattened to 0.6 in z, then four points at y = 0 that reach out to
    // 1.3 in x and the full half size in z. The bits of k choose the signs: 5 gives +x, -y, +z. In
    // y the hull still spans BOX_HALF both ways, so bodyCentre() suits both shapes.
    std::vector<zvVector4f> hullPoints()
    {
        std::vector<zvVector4f> p;
        for (int k = 0; k < 8; ++k)
            p.push_back(zvVector4f(k & 1 ? BOX_HALF : -BOX_HALF, k & 2 ? BOX_HALF : -BOX_HALF,
                                   k & 4 ? 0.6f * BOX_HALF : -0.6f * BOX_HALF));
        for (int k = 0; k < 4; ++k)
            p.push_back(zvVector4f(k & 1 ? 1.3f * BOX_HALF : -1.3f * BOX_HALF, 0, k & 2 ? BOX_HALF : -BOX_HALF));
        return p;
    }

    /// The list i rests on its box; the list's 8 boxes lie in a 4 x 2 slab.
    zvVector4f listCentre(int i, int s)
    {
        const zvReal x = 10.0f * zvReal(i % 25) + slideAt(i, s), z = 10.0f * zvReal(i / 25);
        // The support's half height plus a child's is 0.5, so the centre at 0.49 sinks the slab
        // 0.01 into a support centred at y = 0. The spacing of 10 keeps a sliding slab, 2 long,
        // clear of its neighbours.
        return zvVector4f(x, 2.0f * BOX_HALF - 0.01f, z);
    }
    zvVector4f listChildOffset(int k)
    {
        // Child 0 sits at (-0.75, 0, -0.25) and child 7 at (0.75, 0, 0.25), so the boxes touch
        // face to face and fill a slab of 2 by 1.
        return zvVector4f((zvReal(k % 4) - 1.5f) * 2.0f * BOX_HALF, 0, (zvReal(k / 4) - 0.5f) * 2.0f * BOX_HALF);
    }
    zvVector4f supportCentre(int i)
    {
        return zvVector4f(10.0f * zvReal(i % 25), 0, 10.0f * zvReal(i / 25));
    }
    // Larger than the slab, which reaches 1 in x and 0.5 in z. Even after sliding 1.28 the slab's
    // trailing edge is at 0.28, still over the support, so each list keeps touching its support at
    // every pose.
    const zvVector4f SUPPORT_HALF(1.5f, BOX_HALF, 1.0f);

    struct Mesh : zvBench::GridMesh
    {
        Mesh() : GridMesh(SIDE_X, SIDE_Z, CELL, heightAt) {}
    };

    /// A root body over its own motion state.
    struct KitBody
    {
        // The collidable is given the addresses of this object's own members, so a KitBody must
        // stay where it was built. The scenes hold their bodies through unique_ptr, which lets the
        // vectors grow without moving them.
        explicit KitBody(const zvpShape* shape) : m_collidable(shape, &m_spare)
        {
            m_spare.setIdentity();
            m_collidable.setMotionState(&m_motion);
        }
        /// Swept from `from` at time s to `to` at s + 1.
        void sweep(const zvVector4f& from, const zvVector4f& to, int s)
        {
            // initMotionState() puts the whole state at the end position, so the start centre has
            // to be written after it. The w of that centre carries the start time s, matching the
            // step info the scenes set. Orientation stays the identity and the delta angle zero:
            // bodies only translate.
            m_motion.initMotionState(to, zvQuaternionf::getIdentity());
            m_motion.m_sweptTransform.m_centerOfMass0.setXYZ_W(from, zvSimdReal(zvReal(s)));
            m_motion.m_sweptTransform.m_centerOfMass1.setXYZ_W(to, zvSimdReal(1.0f));
            m_motion.m_deltaAngle.setZero();
            m_motion.m_objectRadius = 0.4f;
        }
        zvTransformf m_spare;
        zvMotionState m_motion;
        zvpCollidable m_collidable;
        // Set by the scenes on the moving bodies and cleaned up in their destructors; for the mesh
        // and the supports it stays null.
        zvpCollisionAgent* m_agent = ZV_NULL;
    };

    /// The dispatcher, input and contact manager of the kit scenes.
    struct KitWorld
    {
        // Agents must be registered before a scene asks the dispatcher for one, and the input must
        // be filled in before an agent is created with it. As this is the base class, both are
        // done by the time a scene's constructor body starts.
        KitWorld() : m_dispatcher(new zvpCollisionDispatcher(zvpNullAgent::createNullAgent, ZV_NULL))
        {
            zvpAgentRegisterUtil::registerAllAgents(m_dispatcher);
            m_dispatcher->initCollisionQualityInfo(zvpCollisionDispatcher::InitCollisionQualityInfo());
            m_pin.m_dispatcher = m_dispatcher;
            m_pin.m_tolerance = 0.1f;
            m_pin.m_filter = &m_filter;
            m_pin.m_collisionQualityInfo =
                m_dispatcher->getCollisionQualityInfo(zvpCollisionDispatcher::COLLISION_QUALITY_PSI);
        }
        ~KitWorld()
        {
            // A spare sector may be left in the input after the agents have run; it goes back to
            // the heap by hand with its full size. The derived destructors run before this one, so
            // the agents are cleaned up while the dispatcher still exists.
            if (m_pin.m_spareAgentSector)
                zvMemoryRouter::getInstance().heap().freeBlock(m_pin.m_spareAgentSector, int(sizeof(zvpAgent1nSector)));
            m_dispatcher->removeReference();
        }
        zvpCollisionDispatcher* m_dispatcher;
        zvpNullCollisionFilter m_filter;
        zvBench::AcceptingContactMgr m_mgr;
        zvpProcessCollisionInput m_pin;
        std::unique_ptr<zvpProcessCollisionOutput> m_output = std::make_unique<zvpProcessCollisionOutput>();
    };

    struct KitMeshScene : KitWorld
    {
        /// stream: the agent the dispatcher picks (the stream agent); otherwise bv-tree agents.
        explicit KitMeshScene(bool stream) : m_box(zvVector4f(BOX_HALF, BOX_HALF, BOX_HALF), CONVEX_RADIUS)
        {
            const std::vector<zvVector4f> points = hullPoints();
            zvStridedVertices sv(reinterpret_cast<const zvFloat32*>(points.data()), int(points.size()),
                                 int(sizeof(zvVector4f)));
            zvArray<zvVector4f> noPlanes;
            // One hull serves all odd bodies and one box all even ones. The hull is created with a
            // reference that the destructor gives back, while the box is a plain member.
            m_hull = new zvpConvexVerticesShape(sv, noPlanes, CONVEX_RADIUS);
            m_mesh = std::make_unique<KitBody>(m_meshTree.m_tree);
            m_mesh->sweep(zvVector4f(0, 0, 0), zvVector4f(0, 0, 0), 0);
            for (int i = 0; i < NUM_BODIES; ++i)
            {
                m_bodies.emplace_back(std::make_unique<KitBody>(i % 2 ? static_cast<const zvpShape*>(m_hull) : &m_box));
                KitBody& b = *m_bodies.back();
                b.sweep(bodyCentre(i, 0), bodyCentre(i, 0), 0);
                // The body comes first and the mesh second, the order that step() must repeat in
                // processCollision(). Calling create() directly bypasses the dispatcher's choice,
                // which is how the second benchmark gets the other agent on the same scene.
                b.m_agent =
                    stream ? m_dispatcher->getNewCollisionAgent(b.m_collidable, m_mesh->m_collidable, m_pin, &m_mgr)
                           : zvpBvTreeAgent::create(b.m_collidable, m_mesh->m_collidable, m_pin, &m_mgr);
            }
        }
        ~KitMeshScene()
        {
            // The agents go first, while the bodies, the mesh and the dispatcher they were made
            // with are all still alive.
            for (auto& b : m_bodies)
                b->m_agent->cleanup(ZV_NULL);
            m_hull->removeReference();
        }
        // The casts are unchecked, so stream must be the value the scene was constructed with.
        static const zvAabb& cachedBoxOf(zvpCollisionAgent* agent, bool stream)
        {
            return stream ? static_cast<zvpBvTreeStreamAgent*>(agent)->m_cachedAabb
                          : static_cast<zvpBvTreeAgent*>(agent)->m_cachedAabb;
        }
        /// One step of every body; returns the contact points written; counts the steps that skipped the query.
        long step(int s, bool stream, long& skipped)
        {
            m_pin.m_stepInfo = zvStepInfo(zvReal(s), zvReal(s + 1));
            // Time runs on with s, but poses repeat every 64 steps. Step 63 sweeps from pose 63 to
            // 64 and step 64 starts over at pose 0, so a sliding body jumps back by 1.28 there,
            // while a resting one keeps its place.
            const int pose = s % NUM_STEPS;
            long points = 0;
            for (int i = 0; i < NUM_BODIES; ++i)
            {
                KitBody& b = *m_bodies[size_t(i)];
                b.sweep(bodyCentre(i, pose), bodyCentre(i, pose + 1), s);
                // Copied by value, because processCollision() may rewrite the agent's box, and a
                // reference would then compare the new box with itself.
                const zvAabb before = cachedBoxOf(b.m_agent, stream);
                // The output is shared by all bodies; without the reset, the points of earlier
                // bodies would be counted again.
                m_output->reset();
                b.m_agent->processCollision(b.m_collidable, m_mesh->m_collidable, m_pin, *m_output);
                points += m_output->getNumContactPoints();
                const zvAabb& after = cachedBoxOf(b.m_agent, stream);
                // A skip is inferred from the box: if all six bounds are bit for bit what they
                // were, the step counts as one without a query, and the comparison adds 1.
                skipped += after.m_min.allExactlyEqual<3>(before.m_min) && after.m_max.allExactlyEqual<3>(before.m_max);
            }
            return points;
        }

        Mesh m_meshData;
        // Built from m_meshData, so it has to be declared after it; it is also destroyed first.
        zvBench::KitMeshTree m_meshTree{m_meshData};
        zvpBoxShape m_box;
        zvpConvexVerticesShape* m_hull;
        std::unique_ptr<KitBody> m_mesh;
        std::vector<std::unique_ptr<KitBody>> m_bodies;
    };

    template <bool Stream> void BM_KitOnTazuMesh(benchmark::State& state)
    {
        KitMeshScene scene(Stream);
        long points = 0, skipped = 0;
        int s = 0;
        for (auto _ : state)
            points += scene.step(s++, Stream, skipped);
        state.counters["points/step"] = double(points) / double(state.iterations());
        // Each step processes every body once, so the total of chances to skip is steps times
        // bodies. The items are whole steps, not bodies.
        state.counters["query skip %"] = 100.0 * double(skipped) / double(state.iterations() * NUM_BODIES);
        state.SetItemsProcessed(state.iterations());
    }
    BENCHMARK(BM_KitOnTazuMesh<true>)->Name("BM_KitStreamAgentOnTazuMesh")->Unit(benchmark::kMillisecond);
    BENCHMARK(BM_KitOnTazuMesh<false>)->Name("BM_KitBvTreeAgentOnTazuMesh")->Unit(benchmark::kMillisecond);

    struct KitListScene : KitWorld
    {
        KitListScene() : m_box(zvVector4f(BOX_HALF, BOX_HALF, BOX_HALF), CONVEX_RADIUS), m_support(SUPPORT_HALF, 0.0f)
        {
            std::vector<const zvpShape*> children;
            for (int k = 0; k < LIST_SIZE; ++k)
            {
                zvTransformf t;
                t.setIdentity();
                t.setTranslation(listChildOffset(k));
                children.push_back(new zvpConvexTransformShape(&m_box, t));
            }
            m_list = new zvpListShape(children.data(), LIST_SIZE);
            // The list keeps the children alive from here on, so the creator's references are
            // dropped. Every list body shares this one shape.
            for (const zvpShape* c : children)
                c->removeReference();
            for (int i = 0; i < NUM_LISTS; ++i)
            {
                m_lists.emplace_back(std::make_unique<KitBody>(m_list));
                m_supports.emplace_back(std::make_unique<KitBody>(&m_support));
                m_lists.back()->sweep(listCentre(i, 0), listCentre(i, 0), 0);
                m_supports.back()->sweep(supportCentre(i), supportCentre(i), 0);
                // The support is the first body and the list the second, and step() passes them in
                // the same order. The agent is stored on the list's body, which is where the
                // destructor looks for it.
                m_lists.back()->m_agent = m_dispatcher->getNewCollisionAgent(
                    m_supports.back()->m_collidable, m_lists.back()->m_collidable, m_pin, &m_mgr);
            }
        }
        ~KitListScene()
        {
            for (auto& b : m_lists)
                b->m_agent->cleanup(ZV_NULL);
            // Must happen here in the destructor body: the children point at m_box, which is
            // destroyed only after it, along with the other members.
            m_list->removeReference();
        }
        long step(int s)
        {
            m_pin.m_stepInfo = zvStepInfo(zvReal(s), zvReal(s + 1));
            const int pose = s % NUM_STEPS;
            long points = 0;
            for (int i = 0; i < NUM_LISTS; ++i)
            {
                KitBody& l = *m_lists[size_t(i)];
                l.sweep(listCentre(i, pose), listCentre(i, pose + 1), s);
                // The support does not move, but its sweep is rewritten so that both bodies carry
                // the start time of the current step.
                m_supports[size_t(i)]->sweep(supportCentre(i), supportCentre(i), s);
                m_output->reset();
                l.m_agent->processCollision(m_supports[size_t(i)]->m_collidable, l.m_collidable, m_pin, *m_output);
                points += m_output->getNumContactPoints();
            }
            return points;
        }

        zvpBoxShape m_box;
        zvpBoxShape m_support;
        zvpListShape* m_list;
        std::vector<std::unique_ptr<KitBody>> m_lists, m_supports;
    };

    void BM_KitListAgent(benchmark::State& state)
    {
        KitListScene scene;
        long points = 0;
        int s = 0;
        for (auto _ : state)
            points += scene.step(s++);
        state.counters["points/step"] = double(points) / double(state.iterations());
        state.SetItemsProcessed(state.iterations());
    }
    BENCHMARK(BM_KitListAgent)->Unit(benchmark::kMillisecond);

#if defined(ZV_BENCH_HAVE_BULLET)
    btVector3 bt(const zvVector4f& v)
    {
        return btVector3(v.getComponent<0>(), v.getComponent<1>(), v.getComponent<2>());
    }

    /// A collision world whose pairs are found once; each step moves the objects and dispatches the pairs.
    struct BulletWorld
    {
        BulletWorld() : m_dispatcher(&m_config), m_world(&m_dispatcher, &m_broadphase, &m_config) {}
        void place(btCollisionObject& o, const zvVector4f& c)
        {
            btTransform t;
            t.setIdentity();
            t.setOrigin(bt(c));
            o.setWorldTransform(t);
        }
        long dispatch()
        {
            // Goes straight to the narrow phase for the pairs already in the cache; the broadphase
            // is not updated. The pairs found in the scene's constructor must therefore serve
            // every pose, which holds as each body stays over the mesh or its support.
            m_dispatcher.dispatchAllCollisionPairs(m_broadphase.getOverlappingPairCache(), m_world.getDispatchInfo(),
                                                   &m_dispatcher);
            long points = 0;
            for (int m = 0; m < m_dispatcher.getNumManifolds(); ++m)
                points += m_dispatcher.getManifoldByIndexInternal(m)->getNumContacts();
            return points;
        }
        // The order matters: the dispatcher is built on the configuration and the world on all
        // three members before it, and destruction runs in reverse.
        btDefaultCollisionConfiguration m_config;
        btCollisionDispatcher m_dispatcher;
        btDbvtBroadphase m_broadphase;
        btCollisionWorld m_world;
    };

    struct BulletMeshScene : BulletWorld
    {
        BulletMeshScene() : m_box(btVector3(BOX_HALF, BOX_HALF, BOX_HALF))
        {
            m_box.setMargin(CONVEX_RADIUS);
            // Passing false puts off the bounding box, which is then computed once for all points
            // by recalcLocalAabb().
            for (const zvVector4f& p : hullPoints())
                m_hull.addPoint(bt(p), false);
            m_hull.recalcLocalAabb();
            m_hull.setMargin(CONVEX_RADIUS);
            // The array refers to the buffers of m_mesh without copying them, so m_mesh has to
            // outlive it. Strides are in bytes, and the vertex list holds three floats per vertex,
            // hence the division by 3.
            m_arrays = std::make_unique<btTriangleIndexVertexArray>(
                m_mesh.numTriangles(), m_mesh.m_indices.data(), int(3 * sizeof(int)), int(m_mesh.m_vertices.size() / 3),
                m_mesh.m_vertices.data(), int(3 * sizeof(float)));
            m_meshShape = std::make_unique<btBvhTriangleMeshShape>(m_arrays.get(), true);
            m_meshObject.setCollisionShape(m_meshShape.get());
            m_world.addCollisionObject(&m_meshObject);
            // The world keeps pointers to its objects, so they live in an array of fixed size that
            // does not move them.
            m_objects = std::make_unique<btCollisionObject[]>(NUM_BODIES);
            for (int i = 0; i < NUM_BODIES; ++i)
            {
                btCollisionObject& o = m_objects[size_t(i)];
                o.setCollisionShape(i % 2 ? static_cast<btCollisionShape*>(&m_hull) : &m_box);
                // Pose 1 is where step 0 ends, so pairs are found at a position the steps really
                // use.
                place(o, bodyCentre(i, 1));
                m_world.addCollisionObject(&o);
            }
            // The one broadphase run. It has to follow the last addCollisionObject(), or the
            // bodies added later would have no pair to dispatch.
            m_world.performDiscreteCollisionDetection();
        }
        ~BulletMeshScene()
        {
            // The objects are members of this class and die before the world in the base class, so
            // they are taken out while both exist.
            for (int i = 0; i < NUM_BODIES; ++i)
                m_world.removeCollisionObject(&m_objects[size_t(i)]);
            m_world.removeCollisionObject(&m_meshObject);
        }
        long step(int s)
        {
            for (int i = 0; i < NUM_BODIES; ++i)
                place(m_objects[size_t(i)], bodyCentre(i, s % NUM_STEPS + 1));
            return dispatch();
        }

        Mesh m_mesh;
        btBoxShape m_box;
        btConvexHullShape m_hull;
        std::unique_ptr<btTriangleIndexVertexArray> m_arrays;
        std::unique_ptr<btBvhTriangleMeshShape> m_meshShape;
        btCollisionObject m_meshObject;
        std::unique_ptr<btCollisionObject[]> m_objects;
    };

    void BM_BulletConvexConcaveOnBvhMesh(benchmark::State& state)
    {
        BulletMeshScene scene;
        long points = 0;
        int s = 0;
        for (auto _ : state)
            points += scene.step(s++);
        state.counters["points/step"] = double(points) / double(state.iterations());
        state.SetItemsProcessed(state.iterations());
    }
    BENCHMARK(BM_BulletConvexConcaveOnBvhMesh)->Unit(benchmark::kMillisecond);

    struct BulletListScene : BulletWorld
    {
        BulletListScene() : m_box(btVector3(BOX_HALF, BOX_HALF, BOX_HALF)), m_support(bt(SUPPORT_HALF))
        {
            m_box.setMargin(CONVEX_RADIUS);
            m_support.setMargin(0.0f);
            for (int k = 0; k < LIST_SIZE; ++k)
            {
                btTransform t;
                t.setIdentity();
                t.setOrigin(bt(listChildOffset(k)));
                // The compound stores the child's pointer, so all eight children share m_box and
                // differ only in their transforms.
                m_compound.addChildShape(t, &m_box);
            }
            m_lists = std::make_unique<btCollisionObject[]>(NUM_LISTS);
            m_supports = std::make_unique<btCollisionObject[]>(NUM_LISTS);
            for (int i = 0; i < NUM_LISTS; ++i)
            {
                m_lists[size_t(i)].setCollisionShape(&m_compound);
                m_supports[size_t(i)].setCollisionShape(&m_support);
                place(m_lists[size_t(i)], listCentre(i, 1));
                place(m_supports[size_t(i)], supportCentre(i));
                m_world.addCollisionObject(&m_lists[size_t(i)]);
                m_world.addCollisionObject(&m_supports[size_t(i)]);
            }
            // Finds each list's pair with its support at pose 1. Neighbouring lists stand 10 apart
            // and do not pair up, so the work matches the kit's one agent per list.
            m_world.performDiscreteCollisionDetection();
        }
        ~BulletListScene()
        {
            for (int i = 0; i < NUM_LISTS; ++i)
            {
                m_world.removeCollisionObject(&m_lists[size_t(i)]);
                m_world.removeCollisionObject(&m_supports[size_t(i)]);
            }
        }
        long step(int s)
        {
            // Only the lists are moved; the supports keep the place the constructor gave them.
            for (int i = 0; i < NUM_LISTS; ++i)
                place(m_lists[size_t(i)], listCentre(i, s % NUM_STEPS + 1));
            return dispatch();
        }

        btBoxShape m_box;
        btBoxShape m_support;
        btCompoundShape m_compound;
        std::unique_ptr<btCollisionObject[]> m_lists, m_supports;
    };

    void BM_BulletCompoundOfBoxes(benchmark::State& state)
    {
        BulletListScene scene;
        long points = 0;
        int s = 0;
        for (auto _ : state)
            points += scene.step(s++);
        state.counters["points/step"] = double(points) / double(state.iterations());
        state.SetItemsProcessed(state.iterations());
    }
    BENCHMARK(BM_BulletCompoundOfBoxes)->Unit(benchmark::kMillisecond);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
