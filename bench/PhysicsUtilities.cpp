// Per-step actions and checked impulses: 10^4 reorient actions and 10^4
// dashpots stepped once per iteration (time per applyAction), and 10^6
// checked point impulses over 10^4 bodies, against Bullet's
// btRigidBody::applyImpulse and applyTorqueImpulse on 10^4 bodies when the
// build finds Bullet. Velocities are reset before every iteration so that
// they stay in range.

#include <Support/BenchSupport.h>

#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Utilities/Actions/zvpDashpotAction.h>
#include <Rigidsim/Utilities/Actions/zvpReorientAction.h>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#endif

namespace
{
    constexpr int NUM_BODIES = 10000;
    // One pass gives each body NUM_IMPULSES / NUM_BODIES = 100 impulses, so neither the loop nor
    // the item count needs to handle a remainder.
    constexpr int NUM_IMPULSES = 1000000;
    // Both action benchmarks hand this same step to every applyAction call; time does not advance
    // between iterations.
    const zvStepInfo s_step(0.0f, 1.0f / 60.0f);

    /// Seeded impulses and points, shared by both sides.
    struct Pushes
    {
        // The fixed seed makes every Pushes hold the same values within one build, so both engines
        // receive equal input. The length of 256 is what lets the loops pick an entry with i &
        // 255. Since 10000 & 255 is 16, body 0 gets entries 0, 16, 32 and so on up to 240, then
        // starts again at 0.
        Pushes()
        {
            std::mt19937 rng(52);
            std::uniform_real_distribution<float> u(-1.0f, 1.0f);
            for (int i = 0; i < 256; i++)
            {
                // Components stay within 0.01, so 100 pushes on a mass of 2 change a linear
                // velocity component by at most 100 * 0.01 / 2 = 0.5 in one iteration.
                m_impulse[i] = zvVector4f(0.01f * u(rng), 0.01f * u(rng), 0.01f * u(rng));
                m_offset[i] = zvVector4f(0.5f * u(rng), 0.5f * u(rng), 0.5f * u(rng));
            }
        }
        zvVector4f m_impulse[256];
        zvVector4f m_offset[256];
    };

    /// 10^4 dynamic boxes on a tilted grid, outside any world.
    struct Bodies
    {
        // The reference that comes from new is held until the destructor, which releases the
        // bodies first and the shape they were built with last.
        Bodies() : m_box(new zvpBoxShape(zvVector4f(0.5f, 0.3f, 0.4f), 0.05f))
        {
            zvpRigidBodyCinfo info;
            info.m_shape = m_box;
            info.m_mass = 2.0f;
            // The inertia is set by hand instead of being derived from the box, so that the Bullet
            // bodies can be given the identical diagonal.
            info.m_inertiaTensor.setDiagonal(0.2f, 0.3f, 0.4f);
            zvVector4f axis(1, 2, 3);
            axis.normalize<3>();
            for (int i = 0; i < NUM_BODIES; i++)
            {
                // Body 257 lands at (57, 2, 0): the remainder picks the column and the quotient
                // the row. The rotation angle grows with i as well, up to about 10 radians, so the
                // bodies do not share one orientation.
                info.m_position = zvVector4f(float(i % 100), float(i / 100), 0.0f);
                info.m_rotation.setAxisAngle(axis, 0.001f * float(i));
                m_bodies.push_back(new zvpRigidBody(info));
            }
        }
        ~Bodies()
        {
            for (zvpRigidBody* b : m_bodies)
                b->removeReference();
            m_box->removeReference();
        }
        // Writes the velocities straight into the motions and leaves the poses alone, as no world
        // integrates these bodies. The spin is non-zero so that the timed code starts from moving
        // bodies.
        void rest()
        {
            for (zvpRigidBody* b : m_bodies)
            {
                b->getMotion()->m_linearVelocity.setZero();
                b->getMotion()->m_angularVelocity = zvVector4f(0.1f, 0.2f, 0.3f);
            }
        }
        zvpBoxShape* m_box;
        std::vector<zvpRigidBody*> m_bodies;
    };

    // Takes over one reference per action and drops it after the loop, so the caller must not use
    // the pointers afterwards. The bodies are only borrowed and have to outlive the call.
    template <typename Action> void stepActions(benchmark::State& state, Bodies& bodies, std::vector<Action*>& actions)
    {
        for (auto _ : state)
        {
            state.PauseTiming();
            bodies.rest();
            state.ResumeTiming();
            for (Action* a : actions)
                a->applyAction(s_step);
            // Forces the velocity writes to count as visible memory effects, so the compiler can't
            // discard them as unused results.
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * int64_t(actions.size()));
        for (Action* a : actions)
            a->removeReference();
    }

    void BM_ReorientActions(benchmark::State& state)
    {
        Bodies bodies;
        std::vector<zvpReorientAction*> actions;
        for (zvpRigidBody* b : bodies.m_bodies)
            actions.push_back(new zvpReorientAction(b, zvVector4f(0, 0, 1), zvVector4f(0, 1, 0), 0.5f, 0.1f));
        stepActions(state, bodies, actions);
    }
    BENCHMARK(BM_ReorientActions)->Unit(benchmark::kMicrosecond);

    void BM_Dashpots(benchmark::State& state)
    {
        Bodies bodies;
        std::vector<zvpDashpotAction*> actions;
        for (int i = 0; i < NUM_BODIES; i++)
        {
            // The dashpots form a ring: number i joins bodies i and i + 1, and the last one joins
            // 9999 to 0. Each body therefore belongs to two dashpots, and neighbours in the list
            // work on a common body.
            zvpDashpotAction* d = new zvpDashpotAction(bodies.m_bodies[i], bodies.m_bodies[(i + 1) % NUM_BODIES]);
            d->m_point[0] = zvVector4f(0.2f, 0, 0);
            d->m_point[1] = zvVector4f(-0.2f, 0, 0);
            actions.push_back(d);
        }
        stepActions(state, bodies, actions);
    }
    BENCHMARK(BM_Dashpots)->Unit(benchmark::kMicrosecond);

    void BM_CheckedPointImpulses(benchmark::State& state)
    {
        Bodies bodies;
        const Pushes pushes;
        for (auto _ : state)
        {
            state.PauseTiming();
            bodies.rest();
            state.ResumeTiming();
            for (int i = 0; i < NUM_IMPULSES; i++)
            {
                zvpRigidBody* b = bodies.m_bodies[i % NUM_BODIES];
                zvVector4f point;
                // The offset is turned into a world-space point inside the timed loop, so reading
                // the centre of mass and the addition are part of the measured cost.
                point.setAdd(b->getCenterOfMassInWorld(), pushes.m_offset[i & 255]);
                b->applyPointImpulse(pushes.m_impulse[i & 255], point);
            }
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * NUM_IMPULSES);
    }
    BENCHMARK(BM_CheckedPointImpulses)->Unit(benchmark::kMillisecond);

#if defined(ZV_BENCH_HAVE_BULLET)
    void BM_BulletPointImpulses(benchmark::State& state)
    {
        btBoxShape box(btVector3(0.5f, 0.3f, 0.4f));
        box.setMargin(0.05f);
        const btVector3 inertia(0.2f, 0.3f, 0.4f);
        std::vector<btRigidBody*> bodies;
        for (int i = 0; i < NUM_BODIES; i++)
        {
            // Without a motion state the body takes its pose from m_startWorldTransform, which is
            // why the next lines fill that in before construction.
            btRigidBody::btRigidBodyConstructionInfo info(2.0f, ZV_NULL, &box, inertia);
            info.m_startWorldTransform.setOrigin(btVector3(float(i % 100), float(i / 100), 0.0f));
            info.m_startWorldTransform.setRotation(btQuaternion(btVector3(1, 2, 3).normalized(), 0.001f * float(i)));
            bodies.push_back(new btRigidBody(info));
        }
        const Pushes pushes;
        // Converted ahead of the loop, so the timing covers no conversion between vector types.
        btVector3 impulse[256], offset[256];
        for (int i = 0; i < 256; i++)
        {
            impulse[i] = btVector3(pushes.m_impulse[i].getComponent<0>(), pushes.m_impulse[i].getComponent<1>(),
                                   pushes.m_impulse[i].getComponent<2>());
            offset[i] = btVector3(pushes.m_offset[i].getComponent<0>(), pushes.m_offset[i].getComponent<1>(),
                                  pushes.m_offset[i].getComponent<2>());
        }
        for (auto _ : state)
        {
            state.PauseTiming();
            for (btRigidBody* b : bodies)
            {
                b->setLinearVelocity(btVector3(0, 0, 0));
                b->setAngularVelocity(btVector3(0.1f, 0.2f, 0.3f));
            }
            state.ResumeTiming();
            for (int i = 0; i < NUM_IMPULSES; i++)
            {
                btRigidBody* b = bodies[i % NUM_BODIES];
                // Bullet expects the point relative to the centre of mass, so the offset goes in
                // as it is.
                b->applyImpulse(impulse[i & 255], offset[i & 255]);
            }
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * NUM_IMPULSES);
        for (btRigidBody* b : bodies)
            delete b;
    }
    BENCHMARK(BM_BulletPointImpulses)->Unit(benchmark::kMillisecond);

    // The bare angular impulse of one reorient step per body: the peer's floor
    // for BM_ReorientActions, which also finds the error angle.
    void BM_BulletTorqueImpulses(benchmark::State& state)
    {
        btBoxShape box(btVector3(0.5f, 0.3f, 0.4f));
        const btVector3 inertia(0.2f, 0.3f, 0.4f);
        std::vector<btRigidBody*> bodies;
        for (int i = 0; i < NUM_BODIES; i++)
        {
            btRigidBody::btRigidBodyConstructionInfo info(2.0f, ZV_NULL, &box, inertia);
            bodies.push_back(new btRigidBody(info));
        }
        for (auto _ : state)
        {
            // No reset is needed here, because the -0.1 * velocity term makes the spin settle. On
            // x the inverse inertia is 5, so each step gives w = 0.5 * w + 0.005, which tends to
            // 0.01; y and z tend to 0.02 and 0.03.
            for (btRigidBody* b : bodies)
                b->applyTorqueImpulse(btVector3(0.001f, 0.002f, 0.003f) - 0.1f * b->getAngularVelocity());
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * NUM_BODIES);
        for (btRigidBody* b : bodies)
            delete b;
    }
    BENCHMARK(BM_BulletTorqueImpulses)->Unit(benchmark::kMicrosecond);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
