// Mesh welding: a 1 m box pushed at 3 m/s over a flat grid of 0.5 m
// triangles for 600 steps at 60 Hz, welded and unwelded, on the extended
// mesh and on the compressed mesh built from the same triangles; and the
// welding of a 10^5-triangle grid. The peer is Bullet's triangle-mesh BVH
// with its internal-edge information, adjusted in the contact-added callback.

#include <Rigidsim/Dynamics/World/zvpWeldedSlideScene.h>

#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>

#include <Common/Base/System/Error/zvError.h>

#include "Support/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <btBulletDynamicsCommon.h>
#endif

namespace
{
    // At 1/60 s a step this is 10 s of motion, so a box that keeps its 3 m/s travels 30 m, or 60
    // cells of 0.5 m.
    constexpr int NUM_STEPS = 600;

    /// The scenes build their trees at run time, which warns every time.
    void quietRuntimeBuild()
    {
        // Does nothing when no handler exists. The setting stays off afterwards, since nothing
        // here turns the message back on.
        if (zvError* handler = zvError::getInstancePtr())
            handler->setEnabled(0x6E8D163B, false);
    }

    void reportSlide(benchmark::State& state, const zvTest::WeldedSlideResult& r)
    {
        // Plain counter values, not averages over iterations: they describe the one result passed
        // in, which is that of the last iteration.
        state.counters["normal max deg"] = r.m_maxNormalError;
        state.counters["normal mean deg"] = r.m_meanNormalError;
        state.counters["normals >1deg"] = r.m_normalsAboveOneDegree;
        state.counters["max |vy|"] = r.m_maxVerticalSpeed;
        // An item is one simulation step, so 10 iterations count as 6000 items and the item rate
        // reads as steps per second.
        state.SetItemsProcessed(state.iterations() * NUM_STEPS);
    }

    /// Times run(NUM_STEPS) of a fresh scene per iteration; building and tearing it down are not timed.
    template <typename MakeScene> zvTest::WeldedSlideResult timeSlides(benchmark::State& state, MakeScene make)
    {
        zvTest::WeldedSlideResult last;
        for (auto _ : state)
        {
            state.PauseTiming();
            auto scene = make();
            state.ResumeTiming();
            last = scene->run(NUM_STEPS);
            state.PauseTiming();
            // Destroyed by hand while the clock is paused; left to the end of the loop body, the
            // teardown would fall after ResumeTiming and be timed. It also means one scene is gone
            // before the next is made, which BulletSlide needs for its global callback.
            scene.reset();
            state.ResumeTiming();
        }
        return last;
    }

    /// range(0): 0 extended mesh, 1 compressed mesh; range(1): welded. Step time and the normals' errors.
    void BM_ZvSlidingBox(benchmark::State& state)
    {
        quietRuntimeBuild();
        const auto kind =
            state.range(0) ? zvTest::WeldedSlideScene::COMPRESSED_MESH : zvTest::WeldedSlideScene::EXTENDED_MESH;
        reportSlide(
            state,
            timeSlides(state, [&] { return std::make_unique<zvTest::WeldedSlideScene>(kind, state.range(1) != 0); }));
    }
    BENCHMARK(BM_ZvSlidingBox)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

    /// FNV-1a of every triangle's welding word, in key order.
    zvUint32 hashWeldingWords(const zvpShapeCollection* collection)
    {
        const zvpShapeContainer* container = collection->getContainer();
        // One buffer serves every key, so a child's word is read before the next getChildShape
        // call reuses it.
        zvpShapeBufferStorage buffer;
        zvUint32 h = 2166136261u;
        for (zvpShapeKey key = container->getFirstKey(); key != ZV_INVALID_SHAPE_KEY; key = container->getNextKey(key))
        {
            const zvpShape* child = container->getChildShape(key, buffer);
            // A child that is not a triangle still feeds a zero word, so the words after it keep
            // their place in the hash.
            const zvUint16 word = child->getType() == zvcdShapeType::TRIANGLE
                                      ? zvUint16(static_cast<const zvpTriangleShape*>(child)->getWeldingInfo())
                                      : zvUint16(0);
            // Low byte first, by shifts, so the hash does not depend on the machine's byte order:
            // 0x1234 feeds 0x34, then 0x12. The unsigned product wraps modulo 2^32, as the hash
            // requires.
            h = (h ^ (word & 0xFFu)) * 16777619u;
            h = (h ^ (word >> 8)) * 16777619u;
        }
        return h;
    }

    /// The welding of a grid of 2 x side^2 triangles, its tree built once.
    void BM_ZvComputeWelding(benchmark::State& state)
    {
        quietRuntimeBuild();
        const int side = int(state.range(0));
        // Built unwelded and outside the loop, so that the welding is done by the timed call
        // alone.
        zvTest::WeldedSlideScene scene(zvTest::WeldedSlideScene::EXTENDED_MESH, false, side, side);
        for (auto _ : state)
            zvpMeshWeldingUtility::computeWeldingInfo(scene.m_collection, scene.m_tree,
                                                      zvpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE, false, false);
        // Hashed after the loop, hence untimed. A double holds every 32-bit value exactly, so
        // equal hashes stay equal as counters.
        state.counters["weld_hash"] = double(hashWeldingWords(scene.m_collection));
        state.SetItemsProcessed(state.iterations() * 2 * side * side);
    }
    // Each size doubles the side and so quadruples the triangles: 25088, 100352, 401408. Time
    // growing by about four per size means linear cost.
    BENCHMARK(BM_ZvComputeWelding)->Arg(112)->Arg(224)->Arg(448)->Unit(benchmark::kMillisecond); // 100352 triangles

#if defined(ZV_BENCH_HAVE_BULLET)
    // Bullet may pass the mesh as either object, while btAdjustInternalEdgeContacts expects the
    // triangle's side first, with that side's part and triangle index. All of these are therefore
    // swapped together when b is the triangle.
    bool adjustInternalEdges(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int partIdA, int indexA,
                             const btCollisionObjectWrapper* b, int partIdB, int indexB)
    {
        if (b->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE)
            btAdjustInternalEdgeContacts(cp, b, a, partIdB, indexB);
        else
            btAdjustInternalEdgeContacts(cp, a, b, partIdA, indexA);
        return true;
    }

    // Offers the same run(steps) and result type as WeldedSlideScene, which is what lets
    // timeSlides and reportSlide serve both engines.
    struct BulletSlide
    {
        BulletSlide(const zvTest::WeldedSlideScene& grid, bool weld)
            : m_dispatcher(&m_config), m_world(&m_dispatcher, &m_broadphase, &m_solver, &m_config),
              m_box(btVector3(0.5f, 0.5f, 0.5f))
        {
            // Bullet keeps these pointers instead of copying the data, so the grid must outlive
            // this object. The casts only satisfy its non-const parameters.
            m_arrays = std::make_unique<btTriangleIndexVertexArray>(
                int(grid.m_indices.size() / 3), const_cast<int*>(grid.m_indices.data()), int(3 * sizeof(int)),
                int(grid.m_vertexData.size() / 3), const_cast<float*>(grid.m_vertexData.data()),
                int(3 * sizeof(float)));
            m_meshShape = std::make_unique<btBvhTriangleMeshShape>(m_arrays.get(), true);
            if (weld)
            {
                m_info = std::make_unique<btTriangleInfoMap>();
                btGenerateInternalEdgeInfo(m_meshShape.get(), m_info.get());
                // The callback is one global for the whole process. Bullet calls it only for pairs
                // in which a body carries CF_CUSTOM_MATERIAL_CALLBACK, so the flag set on the
                // ground below is needed as well.
                gContactAddedCallback = adjustInternalEdges;
            }
            m_world.setGravity(btVector3(0, -9.81f, 0));
            // Zero mass makes the body static.
            m_groundBody = std::make_unique<btRigidBody>(0.0f, nullptr, m_meshShape.get());
            m_groundBody->setFriction(0.0f);
            if (weld)
                m_groundBody->setCollisionFlags(m_groundBody->getCollisionFlags() |
                                                btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
            m_world.addRigidBody(m_groundBody.get());
            btVector3 inertia;
            // Fills in the inertia: for 1 kg and 1 m sides, (1 + 1) / 12, about 0.167 on each
            // axis.
            m_box.calculateLocalInertia(1.0f, inertia);
            btTransform t;
            t.setIdentity();
            // With a half extent of 0.5 the box starts with its underside at y = 0.
            t.setOrigin(btVector3(0.0f, 0.5f, 0.0f));
            m_motion = std::make_unique<btDefaultMotionState>(t);
            m_boxBody = std::make_unique<btRigidBody>(1.0f, m_motion.get(), &m_box, inertia);
            m_boxBody->setFriction(0.0f);
            m_boxBody->setRestitution(0.0f);
            m_boxBody->setLinearVelocity(btVector3(3.0f, 0.0f, 0.0f));
            // A sleeping box would make the remaining steps cheaper and distort the step time.
            m_boxBody->setActivationState(DISABLE_DEACTIVATION);
            m_world.addRigidBody(m_boxBody.get());
        }
        ~BulletSlide()
        {
            // The bodies are declared after the world and so are freed before it; they must leave
            // it first, or it would be left holding dangling pointers.
            m_world.removeRigidBody(m_boxBody.get());
            m_world.removeRigidBody(m_groundBody.get());
            gContactAddedCallback = nullptr;
        }

        zvTest::WeldedSlideResult run(int steps)
        {
            zvTest::WeldedSlideResult r;
            double sum = 0.0;
            for (int i = 0; i < steps; ++i)
            {
                // With 0 substeps Bullet advances by exactly the given time in one step, without
                // accumulating or splitting it.
                m_world.stepSimulation(1.0f / 60.0f, 0);
                // The first 10 steps are left out of the error figures while the contact settles,
                // but they still count in the measured time.
                if (i < 10)
                    continue;
                r.m_maxVerticalSpeed = std::fmax(r.m_maxVerticalSpeed, std::fabs(m_boxBody->getLinearVelocity().y()));
                for (int m = 0; m < m_dispatcher.getNumManifolds(); ++m)
                {
                    // Manifolds persist between steps, so a point that lives for several steps is
                    // counted once in each.
                    const btPersistentManifold* pm = m_dispatcher.getManifoldByIndexInternal(m);
                    for (int p = 0; p < pm->getNumContacts(); ++p)
                    {
                        // The sign of the normal depends on which body is B, so only its size
                        // along y matters; 1 is vertical.
                        const float up = std::fabs(pm->getContactPoint(p).m_normalWorldOnB.y());
                        // Rounding can push the value just above 1, where acos gives NaN, hence
                        // the clamp. An up of 0.9998 gives about 1.15 degrees and is counted as
                        // above one degree.
                        const float deg = std::acos(std::fmin(up, 1.0f)) * 57.29578f;
                        r.m_maxNormalError = std::fmax(r.m_maxNormalError, deg);
                        sum += deg;
                        r.m_normalsAboveOneDegree += deg > 1.0f ? 1 : 0;
                        ++r.m_numNormals;
                    }
                }
            }
            // No contact points at all gives a mean of 0 instead of a division by zero.
            r.m_meanNormalError = r.m_numNormals ? float(sum / r.m_numNormals) : 0.0f;
            return r;
        }

        // Order matters: the world is built from the addresses of the four members above it, so it
        // must be constructed after them and destroyed before them.
        btDefaultCollisionConfiguration m_config;
        btCollisionDispatcher m_dispatcher;
        btDbvtBroadphase m_broadphase;
        btSequentialImpulseConstraintSolver m_solver;
        btDiscreteDynamicsWorld m_world;
        btBoxShape m_box;
        std::unique_ptr<btTriangleIndexVertexArray> m_arrays;
        std::unique_ptr<btBvhTriangleMeshShape> m_meshShape;
        std::unique_ptr<btTriangleInfoMap> m_info;
        std::unique_ptr<btRigidBody> m_groundBody, m_boxBody;
        std::unique_ptr<btDefaultMotionState> m_motion;
    };

    /// range(0): welded.
    void BM_BulletSlidingBox(benchmark::State& state)
    {
        quietRuntimeBuild();
        // Only the source of vertices and indices; its own simulation is never run. It sits
        // outside the lambda so that it outlives every BulletSlide that points into it.
        zvTest::WeldedSlideScene grid(zvTest::WeldedSlideScene::EXTENDED_MESH, false);
        reportSlide(state, timeSlides(state, [&] { return std::make_unique<BulletSlide>(grid, state.range(0) != 0); }));
    }
    BENCHMARK(BM_BulletSlidingBox)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

    void BM_BulletGenerateInternalEdgeInfo(benchmark::State& state)
    {
        quietRuntimeBuild();
        const int side = int(state.range(0));
        zvTest::WeldedSlideScene grid(zvTest::WeldedSlideScene::EXTENDED_MESH, false, side, side);
        btTriangleIndexVertexArray arrays(int(grid.m_indices.size() / 3), grid.m_indices.data(), int(3 * sizeof(int)),
                                          int(grid.m_vertexData.size() / 3), grid.m_vertexData.data(),
                                          int(3 * sizeof(float)));
        for (auto _ : state)
        {
            // The shape keeps the first map it is given: a fresh one each time, its tree built untimed.
            state.PauseTiming();
            auto shape = std::make_unique<btBvhTriangleMeshShape>(&arrays, true);
            btTriangleInfoMap info;
            state.ResumeTiming();
            btGenerateInternalEdgeInfo(shape.get(), &info);
            benchmark::DoNotOptimize(info.size());
            state.PauseTiming();
            // The shape holds a pointer to info, so it goes before info leaves scope.
            shape.reset();
            state.ResumeTiming();
        }
        // Counts triangles, as BM_ZvComputeWelding does, so the two item rates compare directly at
        // side 224.
        state.SetItemsProcessed(state.iterations() * 2 * side * side);
    }
    BENCHMARK(BM_BulletGenerateInternalEdgeInfo)->Arg(224)->Unit(benchmark::kMillisecond);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
