// Jacobian building for 10^4 ball-and-socket joints between random bodies:
// both ball-socket methods and plain one-dimensional rows, against a peer's
// point-to-point row set-up on the same pivots.

#include <Physics/Constraint/Atom/zvpConstraintAtom.h>
#include <Physics/ConstraintSolver/Constraint/Atom/zvpAtomJacobianBuilders.h>
#include <Physics/ConstraintSolver/Jacobian/zvpElementaryRowBuilders.h>
#include <Common/Base/Math/Matrix/zvRotationf.h>

#include "Support/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/ConstraintSolver/btPoint2PointConstraint.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <memory>
#endif

namespace
{
    constexpr int NUM_CONSTRAINTS = 10000;

    /// Bodies in a chain: joint i links body i and body i + 1 at a random pivot between them.
    struct Scene
    {
        Scene()
        {
            std::mt19937 rng(20261219);
            std::uniform_real_distribution<float> u(-1.0f, 1.0f);
            const int numBodies = NUM_CONSTRAINTS + 1;
            accumulators.resize(numBodies);
            transforms.resize(numBodies);
            for (int i = 0; i < numBodies; i++)
            {
                zvVector4f axis(u(rng), u(rng), u(rng) + 2.0f);
                axis.normalize<3, ZV_ACCURACY_FULL>();
                zvRotationf r;
                r.setAxisAngle(axis, 3.0f * u(rng));
                const zvVector4f com(2.0f * i, u(rng), u(rng));
                transforms[i].set(r, com);
                zvpVelocityAccumulator& a = accumulators[i];
                std::memset(static_cast<void*>(&a), 0, sizeof(a));
                a.setTypeAndContext(zvpVelocityAccumulator::ZV_RIGID_BODY,
                                    zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_BUILD_JACOBIANS);
                a.getWorldToPrincipal().setTranspose(r);
                a.m_linearVel.set(u(rng), u(rng), u(rng));
                a.m_angularVel.set(u(rng), u(rng), u(rng));
                a.m_invMasses.set(1.0f + u(rng) * 0.5f, 1.0f, 1.2f, 0.5f);
                a.m_centerOfMassInWorld = com;
            }
            pivots.resize(NUM_CONSTRAINTS);
            for (int i = 0; i < NUM_CONSTRAINTS; i++)
            {
                zvVector4f world(2.0f * i + 1.0f, 0.1f * u(rng), 0.1f * u(rng));
                pivots[i].m_translationA.setTransformedInversePos(transforms[i], world);
                pivots[i].m_translationB.setTransformedInversePos(transforms[i + 1], world);
                pivots[i].m_translationB.addMul(zvVector4f(u(rng), u(rng), u(rng)), zvSimdReal(0.01f));
            }
            std::memset(static_cast<void*>(&in), 0, sizeof(in));
            in.m_substepDeltaTime = in.m_microStepDeltaTime = in.m_frameDeltaTime = 1.0f / 60.0f;
            in.m_substepInvDeltaTime = in.m_frameInvDeltaTime = 60.0f;
            in.m_rhsFactor = 36.0f;
            in.m_virtMassFactor = 1.0f;
            in.m_tau = 0.6f;
            in.m_damping = 1.0f;
            in.m_maxConstraintViolationSqrd.setAll(ZV_REAL_MAX);
            schemas.resize(NUM_CONSTRAINTS * 3 * 3);
        }

        /// Sets the query's bodies of joint i and returns its world pivots.
        void select(int i, zvVector4f& pA, zvVector4f& pB)
        {
            in.m_bodyA = &accumulators[i];
            in.m_bodyB = &accumulators[i + 1];
            in.m_transformA = &transforms[i];
            in.m_transformB = &transforms[i + 1];
            zvpComputeWorldPivots(pivots[i], in, pA, pB);
        }

        zvpConstraintQueryOut output()
        {
            zvpConstraintQueryOut out;
            out.m_jacobianSchemas = reinterpret_cast<zvpJacobianSchema*>(schemas.data());
            out.m_constraintRuntime = out.m_constraintRuntimeInMainMemory = nullptr;
            return out;
        }

        std::vector<zvpVelocityAccumulator> accumulators;
        std::vector<zvTransformf> transforms;
        std::vector<zvpSetLocalTranslationsConstraintAtom> pivots;
        zvpConstraintQueryIn in;
        std::vector<zvpJacobian1dBilateralUserTauSchema> schemas;
    };

    Scene& scene()
    {
        static Scene s;
        return s;
    }

    void ballSocket(benchmark::State& state, zvpConstraintAtom::SolvingMethod method)
    {
        Scene& s = scene();
        zvpBallSocketConstraintAtom atom;
        atom.m_solvingMethod = zvUint8(method);
        atom.setInertiaStabilizationFactor(0.5f);
        zvTransformf frameA, frameB;
        frameA.setIdentity();
        frameB.setIdentity();
        for (auto _ : state)
        {
            zvpConstraintQueryOut out = s.output();
            for (int i = 0; i < NUM_CONSTRAINTS; i++)
            {
                zvVector4f pA, pB;
                s.select(i, pA, pB);
                frameA.setTranslation(pA);
                frameB.setTranslation(pB);
                zvVector4f leverA, leverB;
                leverA.setTransformedInversePos(*s.in.m_transformA, pA);
                leverB.setTransformedInversePos(*s.in.m_transformB, pB);
                zvpBuildBallSocketJacobian(atom, s.in, frameA, frameB, leverA, leverB, zvSimdReal_Max, zvSimdReal_Max,
                                           out);
            }
            benchmark::DoNotOptimize(out.m_jacobianSchemas);
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * NUM_CONSTRAINTS);
    }

    void BM_BallSocketOld(benchmark::State& state)
    {
        ballSocket(state, zvpConstraintAtom::METHOD_OLD);
    }
    void BM_BallSocketStabilized(benchmark::State& state)
    {
        ballSocket(state, zvpConstraintAtom::METHOD_STABILIZED);
    }

    /// Three one-dimensional rows per joint along the world axes, without the predicted error.
    void BM_LinearRows(benchmark::State& state)
    {
        Scene& s = scene();
        zvp1dLinearBilateralInfo info;
        for (auto _ : state)
        {
            zvpConstraintQueryOut out = s.output();
            for (int i = 0; i < NUM_CONSTRAINTS; i++)
            {
                s.select(i, info.m_pivotA, info.m_pivotB);
                for (int k = 0; k < 3; k++)
                {
                    info.m_constrainedDofW = zvMatrix3f::getIdentity().getColumn(k);
                    zvpBuildJacobianSchemaType5(info, s.in, out);
                }
            }
            benchmark::DoNotOptimize(out.m_jacobianSchemas);
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * NUM_CONSTRAINTS);
    }

    BENCHMARK(BM_BallSocketOld)->Unit(benchmark::kMicrosecond);
    BENCHMARK(BM_BallSocketStabilized)->Unit(benchmark::kMicrosecond);
    BENCHMARK(BM_LinearRows)->Unit(benchmark::kMicrosecond);

#if defined(ZV_BENCH_HAVE_BULLET)
    /// The peer's rows laid out like its solver's: three linear/angular pairs per body, error, mixing, limits.
    struct PeerRow
    {
        btScalar lin1[4], ang1[4], lin2[4], ang2[4];
        btScalar error, cfm, lower, upper;
    };

    struct PeerScene
    {
        PeerScene() : shape(btVector3(0.5f, 0.5f, 0.5f))
        {
            Scene& s = scene();
            const int numBodies = NUM_CONSTRAINTS + 1;
            btVector3 inertia;
            shape.calculateLocalInertia(2.0f, inertia);
            for (int i = 0; i < numBodies; i++)
            {
                bodies.emplace_back(new btRigidBody(2.0f, nullptr, &shape, inertia));
                alignas(16) float m[16];
                const zvTransformf& t = s.transforms[i];
                for (int c = 0; c < 3; c++)
                    t.getRotation().getColumn(c).store<4, ZV_IO_VECTOR_ALIGNED>(m + 4 * c);
                t.getTranslation().store<4, ZV_IO_VECTOR_ALIGNED>(m + 12);
                btTransform bt;
                bt.setBasis(btMatrix3x3(m[0], m[4], m[8], m[1], m[5], m[9], m[2], m[6], m[10]));
                bt.setOrigin(btVector3(m[12], m[13], m[14]));
                bodies.back()->setWorldTransform(bt);
            }
            for (int i = 0; i < NUM_CONSTRAINTS; i++)
            {
                alignas(16) float a[4], b[4];
                s.pivots[i].m_translationA.store<4, ZV_IO_VECTOR_ALIGNED>(a);
                s.pivots[i].m_translationB.store<4, ZV_IO_VECTOR_ALIGNED>(b);
                joints.emplace_back(new btPoint2PointConstraint(*bodies[i], *bodies[i + 1], btVector3(a[0], a[1], a[2]),
                                                                btVector3(b[0], b[1], b[2])));
            }
            rows.resize(3 * NUM_CONSTRAINTS);
        }
        btBoxShape shape;
        std::vector<std::unique_ptr<btRigidBody>> bodies;
        std::vector<std::unique_ptr<btPoint2PointConstraint>> joints;
        std::vector<PeerRow> rows;
    };

    void BM_BulletPoint2PointGetInfo2(benchmark::State& state)
    {
        static PeerScene peer;
        btTypedConstraint::btConstraintInfo2 info;
        info.fps = 60.0f;
        info.erp = 0.2f;
        info.rowskip = int(sizeof(PeerRow) / sizeof(btScalar));
        info.m_numIterations = 10;
        info.m_damping = 1.0f;
        for (auto _ : state)
        {
            for (int i = 0; i < NUM_CONSTRAINTS; i++)
            {
                PeerRow* r = &peer.rows[3 * i];
                info.m_J1linearAxis = r->lin1;
                info.m_J1angularAxis = r->ang1;
                info.m_J2linearAxis = r->lin2;
                info.m_J2angularAxis = r->ang2;
                info.m_constraintError = &r->error;
                info.cfm = &r->cfm;
                info.m_lowerLimit = &r->lower;
                info.m_upperLimit = &r->upper;
                peer.joints[i]->getInfo2(&info);
            }
            benchmark::DoNotOptimize(peer.rows.data());
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * NUM_CONSTRAINTS);
    }
    BENCHMARK(BM_BulletPoint2PointGetInfo2)->Unit(benchmark::kMicrosecond);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
