// Entity boxes for the broadphase: 10^4 moving, turning boxes and 10^3
// eight-child lists with a child-box cache, against Bullet's
// btCollisionShape::calculateTemporalAabb over the same motions; and building
// 10^4 rigid bodies against btRigidBody, when the build finds Bullet.

#include <Support/BenchSupport.h>

#include <Common/Base/Math/SweptTransform/zvMotionState.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/List/zvpListShape.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Misc/ConvexTranslate/zvpConvexTranslateShape.h>
#include <Rigidsim/Dynamics/Entity/Util/zvpEntityAabbUtil.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#endif

namespace
{
    // Times two jobs, computing the swept boxes of moving bodies and building rigid bodies, in
    // this kit and, where Bullet is compiled in, there on matching inputs. makeMotions draws poses
    // and velocities from a seed, Scene turns them into bodies whose motion states makeMotionState
    // fills, and runOurs times updateAabbs alone over them. runBullet draws the same motions
    // again, so seeds, box sizes, child offsets and STEP have to change on both sides together.
    // The two build benchmarks differ in that they time the release of the bodies as well as their
    // construction.
    constexpr int NUM_BOXES = 10000;
    constexpr int NUM_LISTS = 1000;
    constexpr int LIST_CHILDREN = 8;
    constexpr float STEP = 1.0f / 60.0f;

    /// One body's pose and velocities over a step, shared by both sides.
    struct Motion
    {
        float m_pos[3];
        // Unit length, with the real part last, the order both zvVector4f and btQuaternion are
        // filled in.
        float m_quat[4];
        float m_linVel[3];
        float m_angVel[3];
    };

    // Equal n and seed give equal motions, which is what lets the two sides run on the same data
    // without sharing it; reordering the draws changes every motion after the first changed draw.
    // Components stay within 40 for positions, 5 for linear and 3 for angular velocity.
    std::vector<Motion> makeMotions(int n, unsigned seed)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        std::vector<Motion> out(n);
        for (Motion& m : out)
        {
            for (int i = 0; i < 3; i++)
            {
                m.m_pos[i] = 40.0f * u(rng);
                m.m_linVel[i] = 5.0f * u(rng);
                m.m_angVel[i] = 3.0f * u(rng);
            }
            // The draws in a braced list run left to right by the language's rules; as arguments
            // of a function call their order would be unspecified.
            float q[4] = {u(rng), u(rng), u(rng), u(rng)};
            const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
            for (int i = 0; i < 4; i++)
                m.m_quat[i] = q[i] / len;
        }
        return out;
    }

    /// The motion state at the end of a step that started at pos - v dt with the
    /// rotation turned back by w dt.
    void makeMotionState(const Motion& m, zvMotionState& ms)
    {
        zvQuaternionf q1;
        q1.m_vec = zvVector4f(m.m_quat[0], m.m_quat[1], m.m_quat[2], m.m_quat[3]);
        const zvVector4f p1(m.m_pos[0], m.m_pos[1], m.m_pos[2]);
        ms.initMotionState(p1, q1);
        zvVector4f w(m.m_angVel[0], m.m_angVel[1], m.m_angVel[2]);
        // The length has to be read before normalize turns w into a bare axis. For w = (3, 0, 0)
        // it is 3, so the angle is 3 / 60 = 0.05 rad and the start rotation lies 0.05 rad back
        // about x.
        const float angle = w.length<3>().getReal() * STEP;
        zvQuaternionf back;
        w.normalize<3>();
        back.setAxisAngle(w, -angle);
        zvQuaternionf q0;
        q0.setMul(back, q1);
        ms.m_sweptTransform.m_rotation0 = q0;
        ms.m_sweptTransform.m_centerOfMass0 =
            zvVector4f(m.m_pos[0] - m.m_linVel[0] * STEP, m.m_pos[1] - m.m_linVel[1] * STEP,
                       m.m_pos[2] - m.m_linVel[2] * STEP, 0.0f);
        // The w of the end position carries the inverse step length, here 60; it is written after
        // initMotionState so that the call cannot overwrite it.
        ms.m_sweptTransform.m_centerOfMass1.setW(zvSimdReal(1.0f / STEP));
        ms.m_deltaAngle.set(0, 0, 0, angle);
    }

    // The offset of 100 is larger than any coordinate makeMotions draws, so an offset position is
    // positive, and 140 * 1e6 = 1.4e8 still lies well within 32 bits.
    zvpCollisionInput makeInput()
    {
        zvpCollisionInput in;
        in.m_tolerance = 0.1f;
        in.m_aabb32Info.m_bitOffsetLow = zvVector4f(100, 100, 100);
        in.m_aabb32Info.m_bitOffsetHigh = zvVector4f(100, 100, 100);
        in.m_aabb32Info.m_bitScale = zvVector4f(1e6f, 1e6f, 1e6f);
        return in;
    }

    // Bodies that belong to no world: their motion states are written directly, and all of them
    // share one box or one list shape. It holds the creation reference of each shape and body
    // until the destructor.
    struct Scene
    {
        Scene(bool lists, int n)
        {
            const std::vector<Motion> motions = makeMotions(n, lists ? 7 : 3);
            m_box = new zvpBoxShape(zvVector4f(0.5f, 0.3f, 0.4f), 0.05f);
            const zvpShape* shape = m_box;
            if (lists)
            {
                std::vector<const zvpShape*> children;
                // The bits of i place the children at the corners of a unit cube: i = 5 gives (1,
                // 0, 1). All eight wrap the same box.
                for (int i = 0; i < LIST_CHILDREN; i++)
                    children.push_back(new zvpConvexTranslateShape(
                        m_box, zvVector4f(float(i & 1), float((i >> 1) & 1), float(i >> 2))));
                m_list = new zvpListShape(children.data(), LIST_CHILDREN);
                // The list keeps the children alive from here on, so the creation references are
                // dropped and the destructor has only the list to release.
                for (const zvpShape* c : children)
                    c->removeReference();
                shape = m_list;
            }
            zvpRigidBodyCinfo info;
            info.m_shape = shape;
            for (int i = 0; i < n; i++)
            {
                zvpRigidBody* body = new zvpRigidBody(info);
                // The cache a world gives collections when the body enters it.
                if (lists)
                    body->getCollidableRw()->allocateBoundingVolumeData(LIST_CHILDREN);
                zvMotionState& ms = body->getMotion()->m_motionState;
                // Kept across makeMotionState, so that the radius the body was built with survives
                // whatever initMotionState writes.
                const zvReal radius = ms.m_objectRadius;
                makeMotionState(motions[i], ms);
                ms.m_objectRadius = radius;
                m_bodies.push_back(body);
            }
        }
        ~Scene()
        {
            // Bodies go before the shapes they use; m_list is null in a scene of plain boxes.
            for (zvpEntity* b : m_bodies)
                b->removeReference();
            if (m_list)
                m_list->removeReference();
            m_box->removeReference();
        }
        zvpBoxShape* m_box = ZV_NULL;
        zvpListShape* m_list = ZV_NULL;
        std::vector<zvpEntity*> m_bodies;
    };

    // Nothing moves between iterations, so each one recomputes the same n boxes. An item is a
    // body, so a list with its eight children counts once.
    void runOurs(benchmark::State& state, bool lists, int n)
    {
        Scene scene(lists, n);
        const zvpCollisionInput input = makeInput();
        for (auto _ : state)
        {
            zvpEntityAabbUtil::updateAabbs(&input, scene.m_bodies.data(), n);
            benchmark::DoNotOptimize(scene.m_bodies.front()->getCollidable()->m_boundingVolumeData.m_max[0]);
        }
        state.SetItemsProcessed(state.iterations() * n);
    }

    void BM_UpdateAabbsBoxes(benchmark::State& state)
    {
        runOurs(state, false, NUM_BOXES);
    }
    void BM_UpdateAabbsLists(benchmark::State& state)
    {
        runOurs(state, true, NUM_LISTS);
    }
    BENCHMARK(BM_UpdateAabbsBoxes)->Unit(benchmark::kMicrosecond);
    BENCHMARK(BM_UpdateAabbsLists)->Unit(benchmark::kMicrosecond);

#if defined(ZV_BENCH_HAVE_BULLET)
    // The seeds repeat those in Scene. Bullet sweeps forward from the given pose, whereas
    // makeMotionState puts that pose at the end of the step; the distance and angle covered are
    // the same.
    void runBullet(benchmark::State& state, bool lists, int n)
    {
        const std::vector<Motion> motions = makeMotions(n, lists ? 7 : 3);
        btBoxShape box(btVector3(0.5f, 0.3f, 0.4f));
        // Bullet takes the margin out of the half extents, so the box's outer size does not grow.
        box.setMargin(0.05f);
        // False leaves out the compound's tree over its children. A compound does not own its
        // child shapes, so the one box on the stack can serve all eight.
        btCompoundShape compound(false, LIST_CHILDREN);
        for (int i = 0; i < LIST_CHILDREN; i++)
        {
            btTransform t;
            t.setIdentity();
            t.setOrigin(btVector3(float(i & 1), float((i >> 1) & 1), float(i >> 2)));
            compound.addChildShape(t, &box);
        }
        // The cast gives both branches a common type; pointers to the two sibling classes have
        // none of their own.
        const btCollisionShape* shape = lists ? static_cast<btCollisionShape*>(&compound) : &box;
        std::vector<btTransform> transforms(n);
        std::vector<btVector3> lin(n), ang(n), mins(n), maxs(n);
        for (int i = 0; i < n; i++)
        {
            const Motion& m = motions[i];
            transforms[i] = btTransform(btQuaternion(m.m_quat[0], m.m_quat[1], m.m_quat[2], m.m_quat[3]),
                                        btVector3(m.m_pos[0], m.m_pos[1], m.m_pos[2]));
            lin[i] = btVector3(m.m_linVel[0], m.m_linVel[1], m.m_linVel[2]);
            ang[i] = btVector3(m.m_angVel[0], m.m_angVel[1], m.m_angVel[2]);
        }
        for (auto _ : state)
        {
            for (int i = 0; i < n; i++)
                shape->calculateTemporalAabb(transforms[i], lin[i], ang[i], STEP, mins[i], maxs[i]);
            benchmark::DoNotOptimize(maxs.front());
        }
        state.SetItemsProcessed(state.iterations() * n);
    }

    void BM_BulletTemporalAabbBoxes(benchmark::State& state)
    {
        runBullet(state, false, NUM_BOXES);
    }
    void BM_BulletTemporalAabbLists(benchmark::State& state)
    {
        runBullet(state, true, NUM_LISTS);
    }
    BENCHMARK(BM_BulletTemporalAabbBoxes)->Unit(benchmark::kMicrosecond);
    BENCHMARK(BM_BulletTemporalAabbLists)->Unit(benchmark::kMicrosecond);
#endif

    // Building 10^4 dynamic boxes from one construction record, then freeing them.
    void BM_BuildBodies(benchmark::State& state)
    {
        zvpBoxShape* box = new zvpBoxShape(zvVector4f(0.5f, 0.3f, 0.4f), 0.05f);
        zvpRigidBodyCinfo info;
        info.m_shape = box;
        info.m_mass = 2.0f;
        info.m_inertiaTensor.setDiagonal(0.2f, 0.3f, 0.4f);
        std::vector<zvpRigidBody*> bodies(NUM_BOXES);
        for (auto _ : state)
        {
            for (int i = 0; i < NUM_BOXES; i++)
            {
                // The bodies stand on a 100 by 100 grid: i = 1234 lands at (34, 12, 0). Only the
                // position changes, the rest of the record being reused.
                info.m_position = zvVector4f(float(i % 100), float(i / 100), 0.0f);
                bodies[i] = new zvpRigidBody(info);
            }
            benchmark::DoNotOptimize(bodies.back());
            // Releasing is part of the timed work, and it also empties the slots for the next
            // iteration, which overwrites the pointers.
            for (zvpRigidBody* b : bodies)
                b->removeReference();
        }
        box->removeReference();
        state.SetItemsProcessed(state.iterations() * NUM_BOXES);
    }
    BENCHMARK(BM_BuildBodies)->Unit(benchmark::kMicrosecond);

#if defined(ZV_BENCH_HAVE_BULLET)
    void BM_BulletBuildBodies(benchmark::State& state)
    {
        btBoxShape box(btVector3(0.5f, 0.3f, 0.4f));
        box.setMargin(0.05f);
        btVector3 inertia(0.2f, 0.3f, 0.4f);
        std::vector<btRigidBody*> bodies(NUM_BOXES);
        for (auto _ : state)
        {
            for (int i = 0; i < NUM_BOXES; i++)
            {
                // With a null motion state the body takes its pose from m_startWorldTransform.
                // Unlike the kit's record, this one is constructed anew for each body.
                btRigidBody::btRigidBodyConstructionInfo info(2.0f, ZV_NULL, &box, inertia);
                info.m_startWorldTransform.setOrigin(btVector3(float(i % 100), float(i / 100), 0.0f));
                bodies[i] = new btRigidBody(info);
            }
            benchmark::DoNotOptimize(bodies.back());
            for (btRigidBody* b : bodies)
                delete b;
        }
        state.SetItemsProcessed(state.iterations() * NUM_BOXES);
    }
    BENCHMARK(BM_BulletBuildBodies)->Unit(benchmark::kMicrosecond);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
