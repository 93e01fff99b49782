// Integration of islands without constraints: 10^4 moving, turning boxes
// under gravity and damping, stepped at 60 Hz, against Bullet's
// btRigidBody::integrateVelocities with predictIntegratedTransform over the
// same bodies, when the build finds Bullet.

#include <Support/BenchSupport.h>

#include <Physics/ConstraintSolver/Solve/zvpSolverInfoSetup.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/Motion/Util/zvpRigidMotionUtil.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#endif

namespace
{
    // Sizes the start states, the integrate call's count and the item rate, so changing it here
    // keeps the three in step.
    constexpr int NUM_BODIES = 10000;
    constexpr float STEP = 1.0f / 60.0f;
    constexpr float GRAVITY = -9.8f;
    constexpr float LINEAR_DAMPING = 0.1f;
    constexpr float ANGULAR_DAMPING = 0.05f;

    struct Start
    {
        float m_pos[3];
        float m_linVel[3];
        float m_angVel[3];
    };

    // The fixed seed is what makes the comparison fair: both benchmarks pass 7 and so start from
    // the same bodies. Values are drawn per axis as position, linear velocity, angular velocity,
    // and reordering those draws changes every body. Positions span ±40, linear speeds ±5 and
    // angular speeds ±3 per axis.
    std::vector<Start> makeStarts(unsigned seed)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        std::vector<Start> out(NUM_BODIES);
        for (Start& s : out)
            for (int i = 0; i < 3; i++)
            {
                s.m_pos[i] = 40.0f * u(rng);
                s.m_linVel[i] = 5.0f * u(rng);
                s.m_angVel[i] = 3.0f * u(rng);
            }
        return out;
    }

    void BM_IntegrateUnconstrained_Zv(benchmark::State& state)
    {
        zvpBoxShape* shape = new zvpBoxShape(zvVector4f(0.5f, 0.25f, 0.4f), 0.0f);
        std::vector<zvpEntity*> bodies;
        for (const Start& s : makeStarts(7))
        {
            zvpRigidBodyCinfo c;
            c.m_shape = shape;
            c.m_motionType = zvpMotion::MOTION_BOX_INERTIA;
            c.m_mass = 1.0f;
            c.m_linearDamping = LINEAR_DAMPING;
            c.m_angularDamping = ANGULAR_DAMPING;
            c.m_enableDeactivation = true;
            c.m_position.set(s.m_pos[0], s.m_pos[1], s.m_pos[2]);
            c.m_linearVelocity.set(s.m_linVel[0], s.m_linVel[1], s.m_linVel[2]);
            c.m_angularVelocity.set(s.m_angVel[0], s.m_angVel[1], s.m_angVel[2]);
            bodies.push_back(new zvpRigidBody(c));
        }
        zvpSolverInfo si;
        zvpSolverInfoSetup::init(zvpSolverConfig(), si);
        // The integrator is handed gravity as a velocity change per step, not an acceleration:
        // -9.8 / 60 is about -0.163. Changing STEP rescales it here.
        const zvVector4f gravity(0, GRAVITY * STEP, 0, 0);
        int frame = 0;
        for (auto _ : state)
        {
            // Both ends are computed from the frame number instead of a running sum, so rounding
            // does not build up: frame 60 runs from about 1.0 to 1.0167.
            const zvStepInfo step(float(frame) * STEP, float(frame + 1) * STEP);
            zvpSolverInfoSetup::advanceDeactivationFlags(si);
            benchmark::DoNotOptimize(
                zvpRigidMotionUtil::integrateUnconstrained(si, step, gravity, bodies.data(), NUM_BODIES));
            ++frame;
        }
        state.SetItemsProcessed(state.iterations() * NUM_BODIES);
        // The bodies give up their references before the shape they were built with loses its
        // creating one.
        for (zvpEntity* b : bodies)
            b->removeReference();
        shape->removeReference();
    }
    BENCHMARK(BM_IntegrateUnconstrained_Zv)->Unit(benchmark::kMicrosecond);

#if defined(ZV_BENCH_HAVE_BULLET)
    void BM_IntegrateUnconstrained_Bullet(benchmark::State& state)
    {
        // Declared before the bodies, so it is destroyed after them; they keep a bare pointer to
        // it.
        btBoxShape shape(btVector3(0.5f, 0.25f, 0.4f));
        btVector3 inertia;
        shape.calculateLocalInertia(1.0f, inertia);
        std::vector<std::unique_ptr<btRigidBody>> bodies;
        for (const Start& s : makeStarts(7))
        {
            // Without a motion state, Bullet takes the start pose from m_startWorldTransform,
            // which is therefore filled in before the body is made.
            btRigidBody::btRigidBodyConstructionInfo c(1.0f, ZV_NULL, &shape, inertia);
            c.m_startWorldTransform.setIdentity();
            c.m_startWorldTransform.setOrigin(btVector3(s.m_pos[0], s.m_pos[1], s.m_pos[2]));
            c.m_linearDamping = LINEAR_DAMPING;
            c.m_angularDamping = ANGULAR_DAMPING;
            bodies.push_back(std::make_unique<btRigidBody>(c));
            bodies.back()->setLinearVelocity(btVector3(s.m_linVel[0], s.m_linVel[1], s.m_linVel[2]));
            bodies.back()->setAngularVelocity(btVector3(s.m_angVel[0], s.m_angVel[1], s.m_angVel[2]));
            // No dynamics world exists here to hand out gravity, so it is set per body, as an
            // acceleration and not multiplied by STEP.
            bodies.back()->setGravity(btVector3(0, GRAVITY, 0));
        }
        btTransform predicted;
        for (auto _ : state)
        {
            for (auto& b : bodies)
            {
                // The order matters: gravity goes into the force sum, the velocities take it up,
                // damping scales them, and the new pose is predicted from the result and then
                // committed.
                b->applyGravity();
                b->integrateVelocities(STEP);
                b->applyDamping(STEP);
                b->predictIntegratedTransform(STEP, predicted);
                b->proceedToTransform(predicted);
                // Forces add up until cleared. Without this the second step would apply gravity
                // twice, the third three times.
                b->clearForces();
            }
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * NUM_BODIES);
    }
    BENCHMARK(BM_IntegrateUnconstrained_Bullet)->Unit(benchmark::kMicrosecond);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
