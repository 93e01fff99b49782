// Ropes of n = 10, 50 and 200 rods hanging from a fixed body, each rod
// pushed a little off its place: one frame of the full solve with the rope as
// one stiff-spring, ball-socket, stabilized or powered chain, against the
// same rope as n separate ball-and-socket joints, and against the peer's
// point-to-point joints in its sequential-impulse solver with the same number
// of iterations. Each case reports the solve time per pass and the largest
// link error after the frame ("link_error", metres).

#include <Physics/ConstraintSolver/Constraint/Chain/zvpChainBuildJacobian.h>
#include <Physics/ConstraintSolver/Constraint/Chain/zvpPoweredChainSolverUtil.h>
#include <Physics/ConstraintSolver/Jacobian/zvpElementaryRowBuilders.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianBuilder.h>
#include <Physics/ConstraintSolver/Solve/zvpSolver.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverInfoSetup.h>

#include "Support/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletDynamics/ConstraintSolver/btPoint2PointConstraint.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <memory>
#endif

namespace
{
    constexpr zvReal SEGMENT = 0.25f;
    constexpr zvReal FRAME = 1.0f / 60.0f;
    constexpr int ITERATIONS = 4;
    // Inverse of L * L / 12, the inertia of a thin rod of unit mass about its centre: 12 / (0.25 *
    // 0.25) = 192. It is used for all three axes, so a rod resists turning equally about each.
    constexpr zvReal INV_INERTIA = 12.0f / (SEGMENT * SEGMENT);

    enum Joints
    {
        STIFF_SPRING_CHAIN = 39,
        BALL_SOCKET_CHAIN = 40,
        STABILIZED_CHAIN = 41,
        POWERED_CHAIN = 42,
        SEPARATE_BALL_SOCKETS = 0
    };

    /// The rope's direction from the hinge at the origin.
    const zvVector4f s_down(std::sin(0.3f), -std::cos(0.3f), 0.0f, 0.0f);

    /// Rod centres along the rope, each pushed up to 1 cm off its place; the same for every solver.
    std::vector<zvVector4f> ropeCenters(int n)
    {
        // Seeded anew in each call, with three draws per rod, so a rope of 10 has the same centres
        // as the first 10 rods of a rope of 50.
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> push(-0.01f, 0.01f);
        std::vector<zvVector4f> c;
        for (int i = 0; i < n; i++)
        {
            zvVector4f p;
            // Rod i spans i * SEGMENT to (i + 1) * SEGMENT along the rope, so its centre is at the
            // middle: 0.125 for rod 0, 0.375 for rod 1.
            p.setMul(s_down, zvSimdReal((i + 0.5f) * SEGMENT));
            p.add(zvVector4f(push(rng), push(rng), push(rng)));
            c.push_back(p);
        }
        return c;
    }

    /// Arm of link i's pivot on body A (the rod above, or the hinge itself) and on body B.
    zvVector4f armA(int i)
    {
        zvVector4f a;
        // Body 0 has its centre on the hinge, so its arm is zero; for a rod the pivot is its lower
        // end, 0.125 along the rope.
        a.setMul(s_down, zvSimdReal(i == 0 ? 0.0f : 0.5f * SEGMENT));
        return a;
    }
    zvVector4f armB()
    {
        zvVector4f a;
        a.setMul(s_down, zvSimdReal(-0.5f * SEGMENT));
        return a;
    }

    // One rope for the solver under test. Body 0 is the fixed hinge, bodies 1 to n are the rods,
    // and link i joins bodies i and i + 1. The constructor fills m_built and writes the Jacobian
    // stream once; each solve then runs on a fresh copy of the bodies with zeroed temps, so it can
    // be repeated from the same start.
    struct RopeSolve
    {
        RopeSolve(int n, Joints joints) : m_n(n), m_joints(joints), m_centers(ropeCenters(n))
        {
            zvpSolverConfig config;
            config.m_solverIterations = ITERATIONS;
            config.m_solverMicrosteps = 1;
            zvpSolverInfoSetup::init(config, m_info);
            zvpSolverInfoSetup::setStep(config.m_gravity, FRAME, 1.0f / FRAME, m_info);
            std::memset(static_cast<void*>(&m_in), 0, sizeof(m_in));
            zvpSolverInfoSetup::setQueryIn(m_info, FRAME, 1.0f / FRAME, nullptr, m_in);
            m_built.resize(n + 2);
            // The hinge relies on this clear: the loop gives inverse masses, gravity factor and
            // centre only to k > 0, so body 0 keeps zero inverse mass and sits at the origin.
            std::memset(static_cast<void*>(m_built.data()), 0, m_built.size() * sizeof(zvpVelocityAccumulator));
            for (int k = 0; k <= n; k++)
            {
                zvpVelocityAccumulator& a = m_built[k];
                a.setTypeAndContext(k == 0 ? zvpVelocityAccumulator::ZV_KEYFRAMED_RIGID_BODY
                                           : zvpVelocityAccumulator::ZV_RIGID_BODY,
                                    zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_BUILD_JACOBIANS);
                a.getWorldToPrincipal().setIdentity();
                if (k > 0)
                {
                    a.m_gravityFactor = 1.0f;
                    a.m_invMasses.set(INV_INERTIA, INV_INERTIA, INV_INERTIA, 1.0f);
                    a.m_centerOfMassInWorld = m_centers[k - 1];
                }
                // Byte offsets from the start of the array, n + 1 of them because link i needs
                // entries i and i + 1. They fit m_accumulators too, as it is a copy of m_built.
                m_offsets.push_back(zvpVelocityAccumulatorOffset(k * sizeof(zvpVelocityAccumulator)));
            }
            m_built[n + 1].m_type = zvpVelocityAccumulator::ZV_END_OF_ACCUMULATORS;
            // Sized in 16-byte units: n = 10 gives 16 + 14256 / 16 = 907 vectors, or 14512 bytes.
            // A joint type that writes more than about 1400 bytes per link needs a larger figure,
            // since build() checks no bounds.
            m_stream.resize(16 + (1400 * n + 256) / 16);
            m_temps.resize(6 * n + 8);
            m_status.assign(n, 0);
            build();
        }

        /// The centre of body k (0: the hinge's fixed body).
        const zvVector4f& center(int k) const { return m_built[k].m_centerOfMassInWorld; }
        // World position of link i's pivot as body A places it. In the undisturbed rope it equals
        // pivotB(i): for i = 1 both lie 0.25 down the rope, 0.125 + 0.125 and 0.375 - 0.125. With
        // the rods pushed, the gap between them is the starting link error.
        zvVector4f pivotA(int i) const
        {
            zvVector4f p;
            p.setAdd(center(i), armA(i));
            return p;
        }
        zvVector4f pivotB(int i) const
        {
            zvVector4f p;
            p.setAdd(center(i + 1), armB());
            return p;
        }
        // Points the one shared query at bodies i and i + 1 and returns it. A reference kept from
        // an earlier call therefore changes with the next call.
        const zvpConstraintQueryIn& link(int i)
        {
            m_in.m_bodyA = &m_built[i];
            m_in.m_bodyB = &m_built[i + 1];
            m_in.m_accumulatorIndexA = zvUint32(i);
            m_in.m_accumulatorIndexB = zvUint32(i + 1);
            return m_in;
        }

        // Writes the constraints into m_stream, with out.m_jacobianSchemas as the write position.
        // Separate joints repeat header and rows for each link, while a chain has one header and
        // one schema for all links. The chain's per-link data is written in place first, and then
        // the chain builder completes the schema around it.
        void build()
        {
            zvpConstraintQueryOut out;
            out.m_jacobianSchemas = reinterpret_cast<zvpJacobianSchema*>(m_stream.data());
            if (m_joints == SEPARATE_BALL_SOCKETS)
            {
                for (int i = 0; i < m_n; i++)
                {
                    zvpWriteJacobianHeaderSchemaNoEntryChecks(link(i), out.m_jacobianSchemas, nullptr, 8);
                    zvpBuildBallSocketRows(pivotA(i), pivotB(i), m_in, out, zvSimdReal_Max, zvSimdReal(1e5f));
                }
                std::memset(static_cast<void*>(out.m_jacobianSchemas), 0, 16);
                return;
            }
            // The name first refers to m_in, which the loops below point at other links, so the
            // header for bodies 0 and 1 has to be written before they run.
            const zvpConstraintQueryIn& first = link(0);
            zvpWriteJacobianHeaderSchemaNoEntryChecks(first, out.m_jacobianSchemas, nullptr, 8);
            char* s = reinterpret_cast<char*>(out.m_jacobianSchemas);
            // The rows begin 32 bytes into the chain schema. The builders below are given the end
            // of this array, rows + m_n or rows + 3 * m_n, which must match the number of rows
            // written per link.
            auto* rows = reinterpret_cast<zvp1Lin2AngJacobian*>(s + 32);
            const zvReal tau = m_info.m_tau, damping = m_info.m_damping;
            switch (m_joints)
            {
            case STIFF_SPRING_CHAIN:
                for (int i = 0; i < m_n; i++)
                {
                    // Springs between the rod centres, their rest lengths those of the undisturbed rope.
                    zvVector4f d;
                    d.setSub(center(i), center(i + 1));
                    // Read before normalize() makes d a unit vector. The right-hand side is rest
                    // length minus distance: 0.25 - 0.26 = -0.01 for a link stretched by 1 cm.
                    const zvReal distance = d.length<3>().getReal();
                    d.normalize<3>();
                    zvpBuildJacobianRowRhs(center(i), d, zvSimdReal(restLength(i) - distance), link(i), rows[i]);
                }
                zvpBuildStiffSpringChainJacobian(m_n, tau, damping, 0.0f, m_offsets.data(), m_built.data(), rows + m_n,
                                                 first, out);
                break;
            case BALL_SOCKET_CHAIN:
                for (int i = 0; i < m_n; i++)
                    zvpBuildBallSocketChainLinkRows(pivotA(i), pivotB(i), link(i), rows + 3 * i);
                zvpBuildBallSocketChainJacobian(m_n, tau, damping, 0.0f, m_offsets.data(), m_built.data(),
                                                rows + 3 * m_n, first, out);
                break;
            case STABILIZED_CHAIN:
            {
                zvpChainLinkData* links = zvpJacobianStabilizedBallSocketChainSchema::initBase(
                    s, m_n, m_offsets.data(), 1.0f, 1.0f, 0.0f, first.m_virtMassFactor);
                for (int i = 0; i < m_n; i++)
                {
                    std::memset(static_cast<void*>(&links[i]), 0, sizeof(zvpChainLinkData));
                    links[i].m_leverA = zvpUnitLeverWithLength(armA(i));
                    links[i].m_leverB = zvpUnitLeverWithLength(armB());
                    links[i].m_tauTimesInvDeltaTime = first.m_tau * first.m_substepInvDeltaTime;
                }
                zvpBuildStabilizedBallSocketChainJacobian(m_n, 1.0f, 1.0f, 0.0f, m_offsets.data(), links + m_n, first,
                                                          out);
                break;
            }
            default:
            {
                // The angular rows follow the linear ones: 144 bytes are three rows of three
                // 16-byte vectors for one link, so with n = 10 they start 32 + 1440 = 1472 bytes
                // into the schema.
                auto* angular = reinterpret_cast<zvp2AngJacobian*>(s + 32 + 144 * m_n);
                std::vector<zvp3dAngularMotorSolverInfo> motors(m_n);
                for (int i = 0; i < m_n; i++)
                {
                    zvpBuildPoweredChainLinkRows(pivotA(i), pivotB(i), 1.0f, link(i), rows + 3 * i);
                    // Effective mass about one axis. Link 0 has the fixed body as A and gives 1 /
                    // 192, the others 1 / (192 + 192) = 1 / 384. Component 0 is enough because a
                    // rod's inertia is equal on all axes.
                    const zvReal mass = 1.0f / (m_built[i].m_invMasses.getComponent<0>() + INV_INERTIA);
                    for (int k = 0; k < 3; k++)
                    {
                        zvVector4f axis(0.0f, 0.0f, 0.0f), minus(0.0f, 0.0f, 0.0f);
                        axis.setComponent(k, 1.0f);
                        minus.setComponent(k, -1.0f);
                        angular[3 * i + k].m_angular[0].setXYZ_W(axis, zvSimdReal(mass));
                        angular[3 * i + k].m_angular[1].setXYZ_W(minus, zvSimdReal_0);
                    }
                    std::memset(static_cast<void*>(&motors[i]), 0, sizeof(motors[i]));
                    for (zvp1dMotorSolverInfo& m : motors[i].m_motorInfos)
                        m = {1e6f, -1e6f, 0.0f, tau, damping};
                }
                zvpPoweredChainBuildJacobianParams p = {};
                p.m_numConstraints = m_n;
                p.m_tau = tau;
                p.m_damping = damping;
                p.m_cfm = {0.0f, 1.0f, 0.0f, 1.0f};
                p.m_accumulators = m_offsets.data();
                p.m_accumsBase = m_built.data();
                p.m_motorsState = motors.data();
                p.m_childConstraintStatusWriteBackBuffer = m_status.data();
                p.m_jacobiansEnd = angular + 3 * m_n;
                zvpBuildPoweredChainJacobian(p, out);
            }
            }
            std::memset(static_cast<void*>(out.m_jacobianSchemas), 0, 16);
        }

        // Centre-to-centre distance of link i in the undisturbed rope. Link 0 starts at the hinge,
        // hence 0.125 instead of 0.25. The spring rows and linkError() must measure against this
        // same length.
        zvReal restLength(int i) const { return i == 0 ? 0.5f * SEGMENT : SEGMENT; }

        // Runs one frame from the built state. Bodies and temps are reset first, since the solver
        // leaves its velocities and impulses in them and a second call would otherwise continue
        // from the first.
        void solve()
        {
            m_accumulators = m_built;
            std::memset(static_cast<void*>(m_temps.data()), 0, m_temps.size() * sizeof(zvpSolverElemTemp));
            zvpSolveConstraints(m_info, reinterpret_cast<const zvpJacobianSchema*>(m_stream.data()),
                                m_accumulators.data(), m_temps.data());
        }

        /// Largest link error once the bodies moved by their summed velocities over the frame (first order in
        /// the rotation of the arms).
        zvReal linkError()
        {
            solve();
            auto moved = [&](int k, const zvVector4f& arm)
            {
                const zvpVelocityAccumulator& a = m_accumulators[k];
                zvVector4f spin, p;
                // The arm's tip moves at angular velocity x arm: 1 rad/s on a perpendicular arm of
                // 0.125 m shifts it by 0.125 / 60, about 2 mm. Positions start from m_built; only
                // the velocities come from the solved copy.
                spin.setCross(a.m_sumAngularVel, arm);
                p.setAddMul(center(k), a.m_sumLinearVel, zvSimdReal(FRAME));
                p.add(arm);
                p.addMul(spin, zvSimdReal(FRAME));
                return p;
            };
            zvVector4f zero(0.0f, 0.0f, 0.0f);
            zvReal worst = 0.0f;
            for (int i = 0; i < m_n; i++)
            {
                zvReal e;
                // Springs fix only the distance between centres, so their error is the deviation
                // from the rest length, and the zero arm drops the rotation. The other types hold
                // two pivots together, so theirs is the gap.
                if (m_joints == STIFF_SPRING_CHAIN)
                    e = std::fabs(moved(i, zero).distanceTo(moved(i + 1, zero)).getReal() - restLength(i));
                else
                    e = moved(i, armA(i)).distanceTo(moved(i + 1, armB())).getReal();
                worst = std::max(worst, e);
            }
            return worst;
        }

        int m_n;
        Joints m_joints;
        std::vector<zvVector4f> m_centers;
        zvpSolverInfo m_info;
        zvpConstraintQueryIn m_in;
        std::vector<zvpVelocityAccumulator> m_built, m_accumulators;
        std::vector<zvpVelocityAccumulatorOffset> m_offsets;
        std::vector<zvVector4f> m_stream;
        std::vector<zvpSolverElemTemp> m_temps;
        std::vector<zvUint8> m_status;
    };

    void BM_RopeSolve(benchmark::State& state)
    {
        RopeSolve s(int(state.range(0)), Joints(state.range(1)));
        for (auto _ : state)
        {
            // The same reset as in solve(), repeated here so that copying the bodies and clearing
            // the temps stay out of the measured time.
            state.PauseTiming();
            s.m_accumulators = s.m_built;
            std::memset(static_cast<void*>(s.m_temps.data()), 0, s.m_temps.size() * sizeof(zvpSolverElemTemp));
            state.ResumeTiming();
            zvpSolveConstraints(s.m_info, reinterpret_cast<const zvpJacobianSchema*>(s.m_stream.data()),
                                s.m_accumulators.data(), s.m_temps.data());
            benchmark::DoNotOptimize(s.m_accumulators.data());
        }
        // The invariant rate is 4 * iterations / time; inverted it is the time of one pass, so 40
        // us per frame shows as 10 us.
        state.counters["s/pass"] =
            benchmark::Counter(ITERATIONS, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        state.counters["link_error"] = s.linkError();
    }
    // (n, joints): 0 = separate ball-and-sockets, 39-42 the chain types.
    BENCHMARK(BM_RopeSolve)
        ->ArgsProduct({{10, 50, 200},
                       {SEPARATE_BALL_SOCKETS, STIFF_SPRING_CHAIN, BALL_SOCKET_CHAIN, STABILIZED_CHAIN, POWERED_CHAIN}})
        ->Unit(benchmark::kMicrosecond);

#if defined(ZV_BENCH_HAVE_BULLET)
    // The same rope for Bullet, without a world: it calls the solver directly and does the gravity
    // and position steps itself. Body numbering matches RopeSolve. Members are destroyed in
    // reverse order, so the joints go before the bodies they refer to, and the bodies before their
    // shape.
    struct BulletRope
    {
        explicit BulletRope(int n) : m_shape(0.05f)
        {
            const std::vector<zvVector4f> c = ropeCenters(n);
            auto bt = [](const zvVector4f& v)
            { return btVector3(v.getComponent<0>(), v.getComponent<1>(), v.getComponent<2>()); };
            btRigidBody::btRigidBodyConstructionInfo fixed(0.0f, nullptr, &m_shape);
            fixed.m_startWorldTransform.setIdentity();
            m_bodies.push_back(std::make_unique<btRigidBody>(fixed));
            const btVector3 inertia(1.0f / INV_INERTIA, 1.0f / INV_INERTIA, 1.0f / INV_INERTIA);
            for (int i = 0; i < n; i++)
            {
                btRigidBody::btRigidBodyConstructionInfo ci(1.0f, nullptr, &m_shape, inertia);
                ci.m_startWorldTransform.setIdentity();
                ci.m_startWorldTransform.setOrigin(bt(c[i]));
                m_bodies.push_back(std::make_unique<btRigidBody>(ci));
                m_bodies.back()->setGravity(btVector3(0.0f, -9.81f, 0.0f));
            }
            // Bullet takes pivots in body space. The arms are world vectors, but the start
            // transforms have no rotation, so the two agree.
            for (int i = 0; i < n; i++)
                m_joints.push_back(
                    std::make_unique<btPoint2PointConstraint>(*m_bodies[i], *m_bodies[i + 1], bt(armA(i)), bt(armB())));
            for (auto& b : m_bodies)
                m_objects.push_back(b.get());
            for (auto& j : m_joints)
                m_constraints.push_back(j.get());
            m_start.resize(m_bodies.size());
            for (size_t k = 0; k < m_bodies.size(); k++)
                m_start[k] = m_bodies[k]->getWorldTransform();
            m_info.m_numIterations = ITERATIONS;
            m_info.m_timeStep = FRAME;
            m_info.m_splitImpulse = 0;
        }

        /// Gravity into the velocities as the peer's world does before its solve.
        void reset()
        {
            for (size_t k = 0; k < m_bodies.size(); k++)
            {
                btRigidBody& b = *m_bodies[k];
                b.setWorldTransform(m_start[k]);
                b.setLinearVelocity(btVector3(0, 0, 0));
                b.setAngularVelocity(btVector3(0, 0, 0));
                b.applyGravity();
                b.integrateVelocities(FRAME);
                // The applied gravity is still in the force accumulator after the integration;
                // left there it would add up from call to call.
                b.clearForces();
            }
        }

        void solve()
        {
            m_solver.solveGroup(m_objects.data(), int(m_objects.size()), nullptr, 0, m_constraints.data(),
                                int(m_constraints.size()), m_info, nullptr, nullptr);
        }

        zvReal linkError()
        {
            reset();
            solve();
            // The solver changes velocities and leaves the transforms alone, so the bodies are
            // moved one frame here before the pivots are compared. The next reset() puts them
            // back.
            for (auto& b : m_bodies)
            {
                btTransform t;
                b->predictIntegratedTransform(FRAME, t);
                b->setWorldTransform(t);
            }
            zvReal worst = 0.0f;
            for (auto& j : m_joints)
            {
                const btVector3 a = j->getRigidBodyA().getWorldTransform() * j->getPivotInA();
                const btVector3 b = j->getRigidBodyB().getWorldTransform() * j->getPivotInB();
                worst = std::max(worst, zvReal(a.distance(b)));
            }
            return worst;
        }

        btSphereShape m_shape;
        std::vector<std::unique_ptr<btRigidBody>> m_bodies;
        std::vector<std::unique_ptr<btPoint2PointConstraint>> m_joints;
        std::vector<btCollisionObject*> m_objects;
        std::vector<btTypedConstraint*> m_constraints;
        std::vector<btTransform> m_start;
        btContactSolverInfo m_info;
        btSequentialImpulseConstraintSolver m_solver;
    };

    void BM_BulletRopeSolveGroup(benchmark::State& state)
    {
        BulletRope s(int(state.range(0)));
        for (auto _ : state)
        {
            state.PauseTiming();
            s.reset();
            state.ResumeTiming();
            s.solve();
        }
        state.counters["s/pass"] =
            benchmark::Counter(ITERATIONS, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        state.counters["link_error"] = s.linkError();
    }
    BENCHMARK(BM_BulletRopeSolveGroup)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
