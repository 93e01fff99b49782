// Jacobian building for 10^4 ball-and-socket joints between random bodies:
// both ball-socket methods and plain one-dimensional rows, against a peer's
// point-to-point row set-up on the same pivots. Then the tyre friction of a
// four-wheel vehicle on a static box: the two-axle friction solve per step
// and the wheel-friction schema solve per call, against the peer's vehicle
// friction update with the same loads and friction. Last, the solve loop on
// a box pyramid of 1024 contact points against the peer's sequential-impulse
// solver on the same bodies and points, with the contact Jacobians and the
// export timed apart.

#include <Physics/Constraint/Atom/zvpConstraintAtom.h>
#include <Physics/ConstraintSolver/Constraint/Atom/zvpAtomJacobianBuilders.h>
#include <Physics/ConstraintSolver/Constraint/Atom/zvpBuildJacobianFromAtoms.h>
#include <Physics/ConstraintSolver/Jacobian/zvpElementaryRowBuilders.h>
#include <Physics/ConstraintSolver/Constraint/Atom/zvpWheelFrictionJacobianBuilder.h>
#include <Physics/ConstraintSolver/Solve/zvpSolver.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverExport.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverFunction.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverInfoSetup.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianBuilder.h>
#include <Physics/ConstraintSolver/VehicleFriction/zvpVehicleFrictionSolver.h>
#include <Physics/Constraint/Atom/zvpWheelFrictionConstraintAtom.h>
#include <Common/Base/Math/Matrix/zvRotationf.h>
#include <Rigidsim/Internal/Solver/Contact/zvpSimpleContactConstraintInfo.h>

#include "Support/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/ConstraintSolver/btPoint2PointConstraint.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <memory>
#endif

namespace
{
    // 10000 joints need 10001 bodies, because joint i uses bodies i and i + 1. The per-joint
    // benchmarks also divide their time by this count, so rates stay per joint if it changes.
    constexpr int NUM_CONSTRAINTS = 10000;

    /// Bodies in a chain: joint i links body i and body i + 1 at a random pivot between them.
    struct Scene
    {
        Scene()
        {
            // The fixed seed gives the same bodies on every run, which keeps runs comparable.
            // Values are drawn in sequence, so a new draw in the middle shifts every later body
            // and pivot.
            std::mt19937 rng(20261219);
            std::uniform_real_distribution<float> u(-1.0f, 1.0f);
            const int numBodies = NUM_CONSTRAINTS + 1;
            accumulators.resize(numBodies);
            transforms.resize(numBodies);
            for (int i = 0; i < numBodies; i++)
            {
                // Adding 2 keeps z between 1 and 3, so the axis is at least one unit long and can
                // be normalized whatever the other two draws are.
                zvVector4f axis(u(rng), u(rng), u(rng) + 2.0f);
                axis.normalize<3, ZV_ACCURACY_FULL>();
                zvRotationf r;
                // The angle lies between -3 and 3 radians, just short of half a turn either way,
                // so the bodies are widely rotated against each other.
                r.setAxisAngle(axis, 3.0f * u(rng));
                const zvVector4f com(2.0f * i, u(rng), u(rng));
                transforms[i].set(r, com);
                zvpVelocityAccumulator& a = accumulators[i];
                // The memset has to precede the setters below, which would otherwise be wiped.
                // Fields not set afterwards stay zero.
                std::memset(static_cast<void*>(&a), 0, sizeof(a));
                a.setTypeAndContext(zvpVelocityAccumulator::ZV_RIGID_BODY,
                                    zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_BUILD_JACOBIANS);
                // The rotation r takes body axes to world axes, and its transpose is its inverse,
                // so this stores world to body. The principal axes of inertia are taken to be the
                // body axes.
                a.getWorldToPrincipal().setTranspose(r);
                a.m_linearVel.set(u(rng), u(rng), u(rng));
                a.m_angularVel.set(u(rng), u(rng), u(rng));
                // The first three components are inverse inertias, x drawn between 0.5 and 1.5,
                // and the fourth is the inverse mass. 0.5 means a mass of 2, which the Bullet
                // bodies of the same scene also use.
                a.m_invMasses.set(1.0f + u(rng) * 0.5f, 1.0f, 1.2f, 0.5f);
                a.m_centerOfMassInWorld = com;
            }
            pivots.resize(NUM_CONSTRAINTS);
            for (int i = 0; i < NUM_CONSTRAINTS; i++)
            {
                // Bodies sit at x = 2i, so the pivot is halfway along x between its two bodies:
                // joint 3 links bodies at x = 6 and x = 8 and pivots at x = 7.
                zvVector4f world(2.0f * i + 1.0f, 0.1f * u(rng), 0.1f * u(rng));
                // One world point is expressed in the space of both bodies, so at this stage the
                // joint has no error.
                pivots[i].m_translationA.setTransformedInversePos(transforms[i], world);
                pivots[i].m_translationB.setTransformedInversePos(transforms[i + 1], world);
                // Moving B's pivot by up to 0.01 along each of its axes opens a small gap, so the
                // builders have a position error to put into the right-hand sides.
                pivots[i].m_translationB.addMul(zvVector4f(u(rng), u(rng), u(rng)), zvSimdReal(0.01f));
            }
            std::memset(static_cast<void*>(&in), 0, sizeof(in));
            // Substep, micro step and frame are all 1/60 s, so the inverse times below must stay
            // 60.
            in.m_substepDeltaTime = in.m_microStepDeltaTime = in.m_frameDeltaTime = 1.0f / 60.0f;
            in.m_substepInvDeltaTime = in.m_frameInvDeltaTime = 60.0f;
            // 36 equals tau 0.6 divided by damping 1 and by the step of 1/60 s. A change to the
            // step, tau or damping has to be carried over here by hand.
            in.m_rhsFactor = 36.0f;
            in.m_virtMassFactor = 1.0f;
            in.m_tau = 0.6f;
            in.m_damping = 1.0f;
            // With the largest real as the limit on the squared violation, no joint of this scene
            // counts as violated too far.
            in.m_maxConstraintViolationSqrd.setAll(ZV_REAL_MAX);
            // Room for nine of these schemas per joint, 90000 in all. The builders write through a
            // bare pointer that carries no size, so any run that writes more per joint needs a
            // larger buffer.
            schemas.resize(NUM_CONSTRAINTS * 3 * 3);
        }

        /// Sets the query's bodies of joint i and returns its world pivots.
        void select(int i, zvVector4f& pA, zvVector4f& pB)
        {
            // The bodies and transforms must be in the query before the pivots are computed, since
            // that call reads them from it. The query belongs to the shared scene and keeps
            // pointing at this joint until the next select. The pointers stay valid because the
            // vectors are not resized after construction.
            in.m_bodyA = &accumulators[i];
            in.m_bodyB = &accumulators[i + 1];
            in.m_transformA = &transforms[i];
            in.m_transformB = &transforms[i + 1];
            zvpComputeWorldPivots(pivots[i], in, pA, pB);
        }

        // Starts writing at the front of the schema buffer again, so each pass overwrites the one
        // before and the buffer needs room for one pass only. The null runtime pointers mean there
        // is no place for solver results; walkLists puts its own storage there.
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
        // Plain storage for whatever schemas a run writes. The element type sets the size and
        // alignment, while output() hands it out as generic schemas.
        std::vector<zvpJacobian1dBilateralUserTauSchema> schemas;
    };

    // Built on first use and then shared by the joint runs, the atom walks and the Bullet joints,
    // so they work on the same bodies and pivots. Set-up cost falls outside the timed loops as
    // long as scene() is first called before them.
    Scene& scene()
    {
        static Scene s;
        return s;
    }

    // Builds the ball-socket Jacobians of the whole chain once per iteration with the given
    // method. Finding the world pivots and the lever arms is part of the measured time, as it is
    // done for each joint inside the loop.
    void ballSocket(benchmark::State& state, zvpConstraintAtom::SolvingMethod method)
    {
        Scene& s = scene();
        zvpBallSocketConstraintAtom atom;
        atom.m_solvingMethod = zvUint8(method);
        atom.setInertiaStabilizationFactor(0.5f);
        zvTransformf frameA, frameB;
        // The rotations stay identity for the whole run, so the loop has to replace just the
        // translations of the two frames.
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
                // The frames hold the pivots in world space, while the builder also wants each
                // lever arm in the space of its own body, hence the way back through the inverse
                // transforms.
                leverA.setTransformedInversePos(*s.in.m_transformA, pA);
                leverB.setTransformedInversePos(*s.in.m_transformB, pB);
                zvpBuildBallSocketJacobian(atom, s.in, frameA, frameB, leverA, leverB, zvSimdReal_Max, zvSimdReal_Max,
                                           out);
            }
            // Nothing reads the schemas, so without these two calls the compiler would be free to
            // drop the writes that are being measured.
            benchmark::DoNotOptimize(out.m_jacobianSchemas);
            benchmark::ClobberMemory();
        }
        // One item is one joint, not one row, so the rates of the ball-socket runs, the linear
        // rows and the Bullet set-up can be compared directly.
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
                // The pivots go straight into the row info, once per joint, since the three rows
                // share them and differ just in direction.
                s.select(i, info.m_pivotA, info.m_pivotB);
                for (int k = 0; k < 3; k++)
                {
                    // Column k of the identity is world axis k. The three rows together hold the
                    // pivots together along x, y and z, which is the same linear constraint as one
                    // ball socket.
                    info.m_constrainedDofW = zvMatrix3f::getIdentity().getColumn(k);
                    zvpBuildJacobianSchemaType5(info, s.in, out);
                }
            }
            benchmark::DoNotOptimize(out.m_jacobianSchemas);
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * NUM_CONSTRAINTS);
    }

    // Times are shown per pass over the chain: 500 microseconds, for example, would be 50
    // nanoseconds per joint.
    BENCHMARK(BM_BallSocketOld)->Unit(benchmark::kMicrosecond);
    BENCHMARK(BM_BallSocketStabilized)->Unit(benchmark::kMicrosecond);
    BENCHMARK(BM_LinearRows)->Unit(benchmark::kMicrosecond);

    /// Atom lists of 10^3 hinges (frames, stabilisation, 2-D angular, ball socket) or ragdolls (frames,
    /// stabilisation, twist and cone limits, ball socket) over the chain's bodies, through the atom walk.
    constexpr int NUM_WALKED = 1000;

    // The walk receives the address of the first member and the size of the struct in bytes, then
    // goes through the atoms as they lie in memory. So m_transforms must stay first, the order of
    // the members is the order of processing, and nothing but atoms may be added.
    struct alignas(16) HingeAtoms
    {
        zvpSetLocalTransformsConstraintAtom m_transforms;
        zvpSetupStabilizationAtom m_stabilization;
        zvp2dAngConstraintAtom m_ang;
        zvpBallSocketConstraintAtom m_ballSocket;
    };

    // Follows the same layout rule as HingeAtoms. The members m_transforms, m_stabilization and
    // m_ballSocket must keep these names, because setFrames fills them for both structs.
    struct alignas(16) RagdollAtoms
    {
        zvpSetLocalTransformsConstraintAtom m_transforms;
        zvpSetupStabilizationAtom m_stabilization;
        zvpTwistLimitConstraintAtom m_twist;
        zvpConeLimitConstraintAtom m_cone;
        zvpBallSocketConstraintAtom m_ballSocket;
    };

    // Fills what hinges and ragdolls have in common. The frames get no rotation of their own, so
    // the axis numbers chosen by the callers refer to the axes of the bodies themselves.
    template <class ATOMS> void setFrames(ATOMS& atoms, const zvpSetLocalTranslationsConstraintAtom& pivots)
    {
        atoms.m_transforms.m_transformA.setIdentity();
        atoms.m_transforms.m_transformB.setIdentity();
        atoms.m_transforms.m_transformA.setTranslation(pivots.m_translationA);
        atoms.m_transforms.m_transformB.setTranslation(pivots.m_translationB);
        atoms.m_stabilization.m_enabled = true;
        atoms.m_stabilization.m_maxAngle = 1.0f;
        // The method is chosen explicitly to go with the stabilization atom enabled above.
        atoms.m_ballSocket.m_solvingMethod = zvpConstraintAtom::METHOD_STABILIZED;
    }

    // Builds the Jacobians of NUM_WALKED atom lists per iteration, list i between bodies i and i +
    // 1. The vector must hold at least that many lists, as its size is not checked.
    template <class ATOMS> void walkLists(benchmark::State& state, std::vector<ATOMS>& lists)
    {
        Scene& s = scene();
        // Eight result slots per list, 8000 in all, allocated before the timed loop. The pointer
        // given to the walk carries no count, so lists that need more slots need a larger factor.
        std::vector<zvpSolverResults> results(NUM_WALKED * 8);
        for (auto _ : state)
        {
            zvpConstraintQueryOut out = s.output();
            // Both pointers name the same buffer, because the results are already in main memory
            // and need no second copy.
            out.m_constraintRuntime = out.m_constraintRuntimeInMainMemory = results.data();
            for (int i = 0; i < NUM_WALKED; i++)
            {
                zvVector4f pA, pB;
                // This call is needed for the bodies and transforms it sets in the query. The
                // world pivots are not passed on, since the atoms carry their own frames.
                s.select(i, pA, pB);
                zvpBuildJacobianFromAtoms(&lists[i].m_transforms, int(sizeof(ATOMS)), s.in, out);
            }
            benchmark::DoNotOptimize(out.m_jacobianSchemas);
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * NUM_WALKED);
    }

    void BM_WalkHinges(benchmark::State& state)
    {
        std::vector<HingeAtoms> lists(NUM_WALKED);
        for (int i = 0; i < NUM_WALKED; i++)
        {
            setFrames(lists[i], scene().pivots[i]);
            // Axis 0 is left free and the 2-D angular atom holds the rotation about the other two,
            // so with the ball socket one degree of freedom remains.
            lists[i].m_ang.m_freeRotationAxis = 0;
        }
        walkLists(state, lists);
    }

    void BM_WalkRagdolls(benchmark::State& state)
    {
        std::vector<RagdollAtoms> lists(NUM_WALKED);
        for (int i = 0; i < NUM_WALKED; i++)
        {
            RagdollAtoms& r = lists[i];
            setFrames(r, scene().pivots[i]);
            // Twist is measured about axis 0 with axis 1 as the reference. The two must differ,
            // because an axis does not move when turned about itself and would show no angle.
            r.m_twist.m_twistAxis = 0;
            r.m_twist.m_refAxis = 1;
            r.m_twist.m_minAngle = -0.5f;
            r.m_twist.m_maxAngle = 0.5f;
            r.m_twist.m_angularLimitsTauFactor = 1.0f;
            r.m_cone.m_twistAxisInA = 0;
            r.m_cone.m_refAxisInB = 1;
            // Axis 0 of A and axis 1 of B are perpendicular when the two frames line up. In this
            // mode that pose reads as angle 0, the middle of the range from -1 to 1 set below.
            r.m_cone.m_angleMeasurementMode = zvpConeLimitConstraintAtom::ZERO_WHEN_VECTORS_PERPENDICULAR;
            r.m_cone.m_memOffsetToAngleOffset = 0;
            r.m_cone.m_minAngle = -1.0f;
            r.m_cone.m_maxAngle = 1.0f;
            r.m_cone.m_angularLimitsTauFactor = 1.0f;
        }
        walkLists(state, lists);
    }
    BENCHMARK(BM_WalkHinges)->Unit(benchmark::kMicrosecond);
    BENCHMARK(BM_WalkRagdolls)->Unit(benchmark::kMicrosecond);

    // A 1000 kg chassis (box 2 x 0.5 x 1 half extents) moving at (5, 0, 0.3) over a fixed ground, axles at
    // x = +-1.5, wheels at z = +-0.8, contacts 0.9 below the centre of mass. Each wheel carries m g / 4.
    constexpr zvReal CHASSIS_MASS = 1000.0f;
    // 1000 x 9.81 / 4 = 2452.5 N for each wheel, so the four wheels together carry the whole
    // weight.
    constexpr zvReal WHEEL_LOAD = CHASSIS_MASS * 9.81f / 4.0f;
    constexpr zvReal VEHICLE_DT = 1.0f / 60.0f;
    // A solid box has the inertia m (b^2 + c^2) / 3 about an axis, with b and c the half extents
    // along the other two. About x this is 1000 x (0.25 + 1) / 3 = 416.7, so the inverse is
    // 0.0024; about y the inverse is 0.0006.
    const zvVector4f CHASSIS_INV_INERTIA(3.0f / (CHASSIS_MASS * (0.25f + 1.0f)), 3.0f / (CHASSIS_MASS * (4.0f + 1.0f)),
                                         3.0f / (CHASSIS_MASS * (4.0f + 0.25f)));

    // Sets up the two bodies that both of our vehicle benchmarks use. The ground is keyframed and
    // its inverse masses stay zero from the memset, so no friction impulse can change its
    // velocity.
    void fillVehicleAccumulators(zvpVelocityAccumulator& chassis, zvpVelocityAccumulator& ground)
    {
        std::memset(static_cast<void*>(&chassis), 0, sizeof(chassis));
        std::memset(static_cast<void*>(&ground), 0, sizeof(ground));
        chassis.setTypeAndContext(zvpVelocityAccumulator::ZV_RIGID_BODY,
                                  zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_BUILD_JACOBIANS);
        chassis.getWorldToPrincipal().setIdentity();
        // The inverse inertias go into x, y and z and the inverse mass of 0.001 into w, the same
        // layout as in the joint scene.
        chassis.m_invMasses.setXYZ_W(CHASSIS_INV_INERTIA, zvSimdReal(1.0f / CHASSIS_MASS));
        ground.setTypeAndContext(zvpVelocityAccumulator::ZV_KEYFRAMED_RIGID_BODY,
                                 zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_BUILD_JACOBIANS);
        ground.getWorldToPrincipal().setIdentity();
    }

    // Input of the two-axle solver, prepared once so that the benchmark times nothing but the
    // solve. The parameters point at the chassis and ground members of this same object, so it
    // must not be copied or moved after construction.
    struct VehicleScene
    {
        VehicleScene()
        {
            fillVehicleAccumulators(chassis, ground);
            zvpVehicleFrictionDescription::Cinfo cinfo;
            std::memset(static_cast<void*>(&cinfo), 0, sizeof(cinfo));
            // There is one entry per axle, front first. With the centre of mass set to the origin
            // below, the positions are also offsets from the centre of mass.
            cinfo.m_wheelPosition[0].set(1.5f, -0.5f, 0.8f);
            cinfo.m_wheelPosition[1].set(-1.5f, -0.5f, 0.8f);
            cinfo.m_chassisCenterOfMass.setZero();
            cinfo.m_effectiveMassDirection.set(1, 0, 0);
            cinfo.m_axleDistanceDirection.set(1, 0, 0);
            cinfo.m_wheelUpDirection.set(0, 1, 0);
            // Builds a diagonal matrix: column k gets the inverse inertia of axis k on the
            // diagonal and zeros elsewhere, so k = 1 gives (0, 0.0006, 0). This holds because the
            // box axes are the chassis axes.
            for (int k = 0; k < 3; k++)
                cinfo.m_chassisInvInertia[k].set(k == 0 ? CHASSIS_INV_INERTIA.getComponent<0>() : 0.0f,
                                                 k == 1 ? CHASSIS_INV_INERTIA.getComponent<1>() : 0.0f,
                                                 k == 2 ? CHASSIS_INV_INERTIA.getComponent<2>() : 0.0f);
            cinfo.m_chassisMassInv = 1.0f / CHASSIS_MASS;
            cinfo.m_wheelAxleInertia[0] = cinfo.m_wheelAxleInertia[1] = 2.0f * 20.0f * 0.4f;
            cinfo.m_wheelRadius[0] = cinfo.m_wheelRadius[1] = 0.4f;
            // The description is derived from the construction info once, after its last field is
            // set, and then reused by each solve. A later change to cinfo has no effect without
            // another call.
            zvpVehicleFrictionSolver::initDescription(cinfo, description);
            std::memset(static_cast<void*>(&params), 0, sizeof(params));
            std::memset(static_cast<void*>(&status), 0, sizeof(status));
            for (int i = 0; i < 2; i++)
            {
                zvpVehicleFrictionSolverAxleParams& a = params.m_axle[i];
                // An axle is solved as one contact halfway between its wheels, so z is 0 rather
                // than plus or minus 0.8.
                a.m_contactPoint.set(i == 0 ? 1.5f : -1.5f, -0.9f, 0.0f);
                a.m_sideDirection.set(0, 0, 1);
                a.m_forwardDirection.set(1, 0, 0);
                // The ground does not move, so its current state and its state at the start of the
                // step can be the same accumulator.
                a.m_groundBody = &ground;
                a.m_groundBodyAtStart = &ground;
                a.m_frictionCoefficient = 1.0f;
                a.m_maxFrictionCoefficient = 1.0f;
                // Both wheels of the axle press through this one contact: 2 x 2452.5 = 4905 N, and
                // the two axles add up to the weight of 9810 N.
                a.m_wheelDownForce = 2.0f * WHEEL_LOAD;
            }
            params.m_chassis = &chassis;
            // The velocity is held here as well as in the accumulator of the chassis. The
            // benchmark copies it from here before each solve so that the two agree.
            params.m_chassisLinearVelocity.set(5.0f, 0.0f, 0.3f);
            params.m_chassisAngularVelocity.setZero();
            params.m_maxVelocityForPositionalFriction = 2.0f;
        }

        zvpVelocityAccumulator chassis, ground;
        zvpVehicleFrictionDescription description;
        zvpVehicleFrictionSolverParams params;
        zvpVehicleFrictionStatus status;
    };

    void BM_VehicleFrictionSolve(benchmark::State& state)
    {
        VehicleScene s;
        // The step and its inverse, 1/60 s and 60, both come from VEHICLE_DT and so cannot drift
        // apart.
        const zvpVehicleStepInfo step = {VEHICLE_DT, 1.0f / VEHICLE_DT};
        for (auto _ : state)
        {
            // The solve changes the chassis velocity, so it is put back each time. Otherwise
            // friction would use up the sideways motion and later iterations would time a
            // different problem. The status is not reset and carries over from one solve to the
            // next.
            s.chassis.m_linearVel = s.params.m_chassisLinearVelocity;
            s.chassis.m_angularVel.setZero();
            zvpVehicleFrictionSolver::solve(step, s.description, s.params, s.status);
            benchmark::DoNotOptimize(s.chassis.m_linearVel);
            benchmark::ClobberMemory();
        }
        // One item is a whole vehicle step with both axles. The schema benchmark below counts four
        // items per vehicle, so the two rates are not per the same unit.
        state.SetItemsProcessed(state.iterations());
    }
    BENCHMARK(BM_VehicleFrictionSolve);

    /// Four wheel-friction schemas (one per wheel, two per axle) solved in turn; items are schema calls.
    void BM_WheelFrictionSchemaSolve(benchmark::State& state)
    {
        zvpVelocityAccumulator chassis, ground;
        fillVehicleAccumulators(chassis, ground);
        zvpConstraintQueryIn in;
        std::memset(static_cast<void*>(&in), 0, sizeof(in));
        in.m_bodyA = &chassis;
        in.m_bodyB = &ground;
        in.m_microStepDeltaTime = VEHICLE_DT;
        in.m_virtMassFactor = 1.0f;
        // The atoms keep pointers to these axles, so the array must outlive them.
        zvpWheelFrictionConstraintAtomAxle axles[2];
        std::memset(static_cast<void*>(axles), 0, sizeof(axles));
        zvpWheelFrictionConstraintAtom atoms[4];
        alignas(16) zvpJacobianWheelFrictionSchema schemas[4];
        for (int w = 0; w < 4; w++)
        {
            // Integer division maps wheels 0 and 1 to axle 0 and wheels 2 and 3 to axle 1. Each
            // axle is filled twice with the same values, which does no harm.
            zvpWheelFrictionConstraintAtomAxle& axle = axles[w / 2];
            axle.m_numWheels = axle.m_numWheelsOnGround = 2;
            // The inertia of the next line is 2 x 20 x 0.4^2 = 6.4 and this is its inverse,
            // 0.15625. Both are stored, so they must be changed together.
            axle.m_invInertia = 1.0f / (2.0f * 20.0f * 0.4f * 0.4f);
            axle.m_inertia = 2.0f * 20.0f * 0.4f * 0.4f;
            axle.m_impulseScaling = 1.0f;
            // A value far above any impulse that can arise here, so this limit never takes effect.
            axle.m_impulseMax = 1e30f;
            zvpWheelFrictionConstraintAtom& atom = atoms[w];
            atom.m_isEnabled = 1;
            // The contact frame below has no rotation, so axis 0 is world x, the driving
            // direction, and axis 2 is world z, matching the directions of the two-axle scene.
            atom.m_forwardAxis = 0;
            atom.m_sideAxis = 2;
            // One wheel's load times a friction coefficient of 1 gives 2452.5 N, the same friction
            // limit per wheel as in the two-axle scene.
            atom.m_maxFrictionForce = WHEEL_LOAD;
            atom.m_radius = 0.4f;
            atom.m_torque = 0.0f;
            // Impulses of an earlier step would otherwise feed into the schema, so all four start
            // from zero.
            atom.m_frictionImpulse[0] = atom.m_frictionImpulse[1] = 0.0f;
            atom.m_slipImpulse[0] = atom.m_slipImpulse[1] = 0.0f;
            atom.m_axle = &axle;
            zvTransformf contact;
            contact.setIdentity();
            // Bit 0 of w picks the side and w / 2 the axle: wheel 2 touches at (-1.5, -0.9, -0.8)
            // and wheel 3 at (-1.5, -0.9, 0.8).
            contact.setTranslation(zvVector4f(w < 2 ? 1.5f : -1.5f, -0.9f, (w & 1) ? 0.8f : -0.8f));
            zvpConstraintQueryOut out;
            // Each wheel gets its own output aimed at its own slot, so schema w can be found at
            // index w however far the builder moves the pointer.
            out.m_jacobianSchemas = reinterpret_cast<zvpJacobianSchema*>(&schemas[w]);
            zvpBuildWheelFrictionSchema(zvMatrix3f::getIdentity(), atom, in, contact, out);
        }
        zvpSolverInfo info;
        std::memset(static_cast<void*>(&info), 0, sizeof(info));
        info.m_deltaTime = VEHICLE_DT;
        // One step without subdivision; the inverse on the next line has to match the number of
        // micro steps.
        info.m_numSteps = info.m_numMicroSteps = 1;
        info.m_invNumMicroSteps = 1.0f;
        info.m_integrateVelocityFactor.setAll(1.0f);
        // Two temps per wheel: wheel w works on temps 2w and 2w + 1, so the fourth wheel ends at
        // index 7.
        zvpSolverElemTemp temps[8] = {};
        for (auto _ : state)
        {
            // The four solves act on the same chassis, so each starts from the velocity the
            // previous wheel left. Resetting here, before the first wheel, gives every iteration
            // the same starting point.
            chassis.m_linearVel.set(5.0f, 0.0f, 0.3f);
            chassis.m_angularVel.setZero();
            for (int w = 0; w < 4; w++)
                zvpSolveWheelFrictionSchema(info, schemas[w], chassis, ground, temps + 2 * w);
            benchmark::DoNotOptimize(chassis.m_linearVel);
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * 4);
    }
    BENCHMARK(BM_WheelFrictionSchemaSolve);

#if defined(ZV_BENCH_HAVE_BULLET)
    /// The peer's rows laid out like its solver's: three linear/angular pairs per body, error, mixing, limits.
    struct PeerRow
    {
        // Each axis takes four scalars although three are used, because Bullet stores its vectors
        // padded to four.
        btScalar lin1[4], ang1[4], lin2[4], ang2[4];
        btScalar error, cfm, lower, upper;
    };

    // Rebuilds the chain of scene() out of Bullet bodies with the same poses and joins them at the
    // same pivots. Bodies and joints are held by pointer, since a joint refers to its two bodies
    // and they must not move when a vector grows.
    struct PeerScene
    {
        PeerScene() : shape(btVector3(0.5f, 0.5f, 0.5f))
        {
            Scene& s = scene();
            const int numBodies = NUM_CONSTRAINTS + 1;
            btVector3 inertia;
            // A cube of side 1 and mass 2 has the inertia 2 x (1 + 1) / 12 = 1/3 about each axis.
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
                // The three columns were stored one after another, four floats apart, while this
                // constructor takes its elements row by row. The first row is therefore m[0],
                // m[4], m[8].
                bt.setBasis(btMatrix3x3(m[0], m[4], m[8], m[1], m[5], m[9], m[2], m[6], m[10]));
                bt.setOrigin(btVector3(m[12], m[13], m[14]));
                bodies.back()->setWorldTransform(bt);
            }
            for (int i = 0; i < NUM_CONSTRAINTS; i++)
            {
                alignas(16) float a[4], b[4];
                s.pivots[i].m_translationA.store<4, ZV_IO_VECTOR_ALIGNED>(a);
                s.pivots[i].m_translationB.store<4, ZV_IO_VECTOR_ALIGNED>(b);
                // The pivots are given in body space and B's is already shifted, so this joint
                // starts with the same gap as ours.
                joints.emplace_back(new btPoint2PointConstraint(*bodies[i], *bodies[i + 1], btVector3(a[0], a[1], a[2]),
                                                                btVector3(b[0], b[1], b[2])));
            }
            rows.resize(3 * NUM_CONSTRAINTS);
        }
        // Members are destroyed in reverse order, so the joints go before the bodies they refer to
        // and the bodies before their shape. Keep this order.
        btBoxShape shape;
        std::vector<std::unique_ptr<btRigidBody>> bodies;
        std::vector<std::unique_ptr<btPoint2PointConstraint>> joints;
        std::vector<PeerRow> rows;
    };

    void BM_BulletPoint2PointGetInfo2(benchmark::State& state)
    {
        // The library may enter this function several times with growing iteration counts. Being
        // static, the scene is built once and then reused.
        static PeerScene peer;
        btTypedConstraint::btConstraintInfo2 info;
        // Bullet scales the position error by fps times erp, here 60 x 0.2 = 12.
        info.fps = 60.0f;
        info.erp = 0.2f;
        // The distance between two rows of a joint, counted in scalars: four axes of 4 plus 4
        // single values make 20. It is taken from sizeof, so fields added to PeerRow are accounted
        // for.
        info.rowskip = int(sizeof(PeerRow) / sizeof(btScalar));
        info.m_numIterations = 10;
        info.m_damping = 1.0f;
        for (auto _ : state)
        {
            for (int i = 0; i < NUM_CONSTRAINTS; i++)
            {
                // The pointers are aimed at the first of the joint's three rows; getInfo2 reaches
                // the second and third by adding rowskip. Joint 2, for example, writes rows 6, 7
                // and 8.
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

    /// Every ray hits the box top at y = -0.9 with an upward normal.
    struct BoxTopRaycaster : public btVehicleRaycaster
    {
        explicit BoxTopRaycaster(btRigidBody* box) : m_box(box) {}
        void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override
        {
            // The height of the start above the plane divided by the drop of the ray. A wheel ray
            // from y = -0.3 to y = -1.3 gives 0.6 / 1 = 0.6 and hits at y = -0.9. A horizontal ray
            // would divide by zero, but the wheels cast straight down.
            const btScalar f = (from.y() + 0.9f) / (from.y() - to.y());
            result.m_distFraction = f;
            result.m_hitPointInWorld = from + (to - from) * f;
            result.m_hitNormalInWorld = btVector3(0, 1, 0);
            // The vehicle takes a non-null result as a hit, so returning the body is what puts the
            // wheel in contact.
            return m_box;
        }
        // Not owned: the body must outlive the raycaster.
        btRigidBody* m_box;
    };

    void BM_BulletRaycastVehicleUpdateFriction(benchmark::State& state)
    {
        btBoxShape chassisShape(btVector3(2.0f, 0.5f, 1.0f));
        btVector3 inertia;
        chassisShape.calculateLocalInertia(CHASSIS_MASS, inertia);
        btRigidBody chassis(CHASSIS_MASS, nullptr, &chassisShape, inertia);
        btBoxShape boxShape(btVector3(50.0f, 0.5f, 50.0f));
        btRigidBody box(0.0f, nullptr, &boxShape);
        btTransform boxTransform;
        boxTransform.setIdentity();
        // The box has a half height of 0.5, so a centre at -1.4 puts its top at -0.9, the plane
        // the raycaster assumes.
        boxTransform.setOrigin(btVector3(0, -1.4f, 0));
        box.setWorldTransform(boxTransform);
        BoxTopRaycaster raycaster(&box);
        btRaycastVehicle::btVehicleTuning tuning;
        tuning.m_frictionSlip = 1.0f;
        btRaycastVehicle vehicle(tuning, &chassis, &raycaster);
        // The arguments are the right, up and forward axes: z, y and x, as in our own vehicle
        // scenes.
        vehicle.setCoordinateSystem(2, 1, 0);
        // Each wheel hangs from y = -0.3 and casts down over rest length plus radius, 0.6 + 0.4 =
        // 1, which reaches the top at -0.9. Wheels 0 and 1 are the front pair.
        for (int w = 0; w < 4; w++)
            vehicle.addWheel(btVector3(w < 2 ? 1.5f : -1.5f, -0.3f, (w & 1) ? 0.8f : -0.8f), btVector3(0, -1, 0),
                             btVector3(0, 0, -1), 0.6f, 0.4f, tuning, w < 2);
        chassis.setLinearVelocity(btVector3(5.0f, 0.0f, 0.3f));
        // The friction update works from the contacts that the wheel rays find, and this call
        // casts them, so it has to run once before the timed loop.
        vehicle.updateVehicle(VEHICLE_DT);
        for (int w = 0; w < 4; w++)
        {
            // A wheel without ground contact takes no part in the friction update, and the timing
            // would cover less work than claimed. The error keeps the timed loop from running.
            if (!vehicle.getWheelInfo(w).m_raycastInfo.m_isInContact)
                state.SkipWithError("a wheel does not touch the box");
            // Replaces the force that the suspension spring just produced, so each wheel carries
            // the same load as in our scenes. It must come after updateVehicle, which would
            // overwrite it.
            vehicle.getWheelInfo(w).m_wheelsSuspensionForce = WHEEL_LOAD;
        }
        for (auto _ : state)
        {
            // The friction impulses go into the chassis, as did the suspension impulses of the
            // call above, so both velocities are set again before each update.
            chassis.setLinearVelocity(btVector3(5.0f, 0.0f, 0.3f));
            chassis.setAngularVelocity(btVector3(0, 0, 0));
            vehicle.updateFriction(VEHICLE_DT);
            benchmark::DoNotOptimize(chassis.getLinearVelocity());
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations());
    }
    BENCHMARK(BM_BulletRaycastVehicleUpdateFriction);
#endif
    // ---- The solve loop on a box pyramid: 16 unit boxes at the base, 136 boxes, 1024 contact points (four
    // per face pair, two half faces per box above the base). Each pair is a contact atom that the
    // contact-group builder turns into a header, four single contacts and one two-dimensional friction
    // schema. Time per contact row = pass time / (points x passes); the build and the export are timed apart.

    constexpr int PYRAMID_BASE = 16;
    // Boxes have side 1, which makes the face areas, row heights and offsets in Pyramid simple
    // multiples of this value.
    constexpr zvReal BOX_HALF = 0.5f;
    constexpr zvReal PYRAMID_FRICTION = 0.5f;

    struct PyramidContact
    {
        int m_upper, m_lower; // accumulator indices; 0 is the ground
        zvVector4f m_points[4];
    };

    /// Bodies and contacts of the pyramid, the same for both solvers.
    struct Pyramid
    {
        // Row r has 16 - r boxes, 136 in total. The 16 at the base each have one contact with the
        // ground and the other 120 have two each, which gives 16 + 240 = 256 contacts and 1024
        // points.
        Pyramid()
        {
            // The ground goes in first and so takes index 0; boxes start at 1. Both solvers rely
            // on index 0 being the fixed body.
            centers.push_back(zvVector4f(0.0f, -BOX_HALF, 0.0f)); // the ground's face at y = 0
            std::vector<int> below;
            for (int row = 0; row < PYRAMID_BASE; row++)
            {
                std::vector<int> current;
                for (int i = 0; i < PYRAMID_BASE - row; i++)
                {
                    // Each row is shifted by half a box against the one below: box 3 of row 2 is
                    // at x = (3 + 1) x 1 = 4 and y = 0.5 + 2 = 2.5.
                    const zvReal x = (i + 0.5f * row) * 2.0f * BOX_HALF;
                    const zvReal y = BOX_HALF + row * 2.0f * BOX_HALF;
                    // The index is taken before the centre is added, so it is the position the new
                    // box is about to get.
                    current.push_back(int(centers.size()));
                    centers.push_back(zvVector4f(x, y, 0.0f));
                    if (row == 0)
                        addContact(current.back(), 0, x - BOX_HALF, x + BOX_HALF, 0.0f);
                    else
                    {
                        // The left half of the box rests on below[i] and the right half on below[i
                        // + 1], which exists because the row below is one box longer. Box 0 of row
                        // 1 has x = 0.5: it covers 0 to 0.5 on the first base box and 0.5 to 1 on
                        // the second.
                        addContact(current.back(), below[i], x - BOX_HALF, x, y - BOX_HALF);
                        addContact(current.back(), below[i + 1], x, x + BOX_HALF, y - BOX_HALF);
                    }
                }
                below = current;
            }
        }

        void addContact(int upper, int lower, zvReal x0, zvReal x1, zvReal y)
        {
            PyramidContact c{upper, lower, {}};
            const zvReal z[2] = {-BOX_HALF, BOX_HALF};
            // Walks the four corners of the contact rectangle: points 0 and 1 lie at x0, points 2
            // and 3 at x1, and the low bit of k switches z between the two edges.
            for (int k = 0; k < 4; k++)
                c.m_points[k].set(k < 2 ? x0 : x1, y, z[k & 1]);
            contacts.push_back(c);
        }

        int numPoints() const { return int(contacts.size()) * 4; }

        std::vector<zvVector4f> centers;
        std::vector<PyramidContact> contacts;
    };

    const Pyramid& pyramid()
    {
        static const Pyramid p;
        return p;
    }

    /// One contact atom of four points in its block, with plain properties records.
    struct PyramidAtom
    {
        static constexpr int POINTS = 4;
        static constexpr int PROPERTIES_STRIDING = 20;

        zvpSimpleContactConstraintAtom& atom() { return *reinterpret_cast<zvpSimpleContactConstraintAtom*>(m_bytes); }

        // The size must grow with POINTS and the striding, since the accessors of the atom compute
        // addresses in this block from those two numbers. The bytes start at zero, so fields not
        // set later are zero.
        alignas(16) unsigned char m_bytes[sizeof(zvpSimpleContactConstraintAtom) + POINTS * sizeof(zvContactPoint) +
                                          POINTS * PROPERTIES_STRIDING] = {};
    };

    /// Our side: accumulators, contact atoms, the stream the contact-group builder writes and its temps.
    struct PyramidSolve
    {
        explicit PyramidSolve(int numSteps, int numMicroSteps)
        {
            const Pyramid& p = pyramid();
            zvpSolverConfig config;
            config.m_solverIterations = numSteps;
            config.m_solverMicrosteps = numMicroSteps;
            zvpSolverInfoSetup::init(config, info);
            // The order matters: init takes over the iteration counts, setStep adds gravity and
            // the time step, and setQueryIn then fills the query from the finished info.
            zvpSolverInfoSetup::setStep(config.m_gravity, 1.0f / 60.0f, 60.0f, info);
            std::memset(static_cast<void*>(&in), 0, sizeof(in));
            zvpSolverInfoSetup::setQueryIn(info, 1.0f / 60.0f, 60.0f, nullptr, in);

            const int n = int(p.centers.size());
            // One accumulator more than there are bodies, for the end mark that the solver needs
            // because it is given no count.
            built.resize(n + 1);
            transforms.resize(n);
            std::memset(static_cast<void*>(built.data()), 0, built.size() * sizeof(zvpVelocityAccumulator));
            // The inverse inertia of a cube with side 1 and mass 1: the inertia is (1 + 1) / 12 =
            // 1/6, so this is 6.
            const zvReal inertia = 1.0f / (2.0f * (2.0f * BOX_HALF) * (2.0f * BOX_HALF) / 12.0f);
            for (int i = 0; i < n; i++)
            {
                zvpVelocityAccumulator& a = built[i];
                a.setTypeAndContext(i == 0 ? zvpVelocityAccumulator::ZV_KEYFRAMED_RIGID_BODY
                                           : zvpVelocityAccumulator::ZV_RIGID_BODY,
                                    zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_BUILD_JACOBIANS);
                a.m_gravityFactor = 1.0f;
                a.getWorldToPrincipal().setIdentity();
                // The ground keeps the zero inverse masses of the memset and cannot be pushed.
                if (i > 0)
                    a.m_invMasses.set(inertia, inertia, inertia, 1.0f);
                a.m_centerOfMassInWorld = p.centers[i];
                transforms[i].setIdentity();
                transforms[i].setTranslation(p.centers[i]);
            }
            built[n].m_type = zvpVelocityAccumulator::ZV_END_OF_ACCUMULATORS;

            atoms.resize(p.contacts.size());
            for (size_t c = 0; c < p.contacts.size(); c++)
            {
                zvpSimpleContactConstraintAtom& atom = atoms[c].atom();
                atom.m_type = zvpConstraintAtom::TYPE_CONTACT;
                atom.m_numContactPoints = atom.m_numReservedContactPoints = PyramidAtom::POINTS;
                atom.m_contactPointPropertiesStriding = PyramidAtom::PROPERTIES_STRIDING;
                atom.m_info.m_biNormalAxis = 3; // a new contact: the builder picks the friction axis
                for (int k = 0; k < PyramidAtom::POINTS; k++)
                {
                    // The normal points up, from the lower body B to the upper body A, and its
                    // fourth component is the distance, 0 for boxes that just touch.
                    atom.getContactPoints()[k] =
                        zvContactPoint(p.contacts[c].m_points[k], zvVector4f(0.0f, 1.0f, 0.0f, 0.0f));
                    atom.getContactPointProperties(k)->m_friction = PYRAMID_FRICTION;
                }
            }
            // The stream is counted in vectors of 16 bytes: per contact one header, four single
            // contacts and one friction schema, and at the end one extra vector for the terminator
            // written by buildStream.
            stream.resize(p.contacts.size() *
                              (sizeof(zvpJacobianHeaderSchema) + 4 * sizeof(zvpJacobianSingleContactSchema) +
                               sizeof(zvpJacobian2dFrictionSchema)) /
                              16 +
                          1);
            // Seven temps per contact pair, 256 x 7 = 1792 in all. The solver gets no count, so a
            // change in the schemas per pair has to be matched here.
            temps.resize(p.contacts.size() * 7);

            // One frame leaves the normal impulses in the atoms that bound the friction of the measured frames.
            buildStream();
            solve();
            exportResults();
            // The stream is built again because the export wrote over its start, and because the
            // impulses now in the atoms change what the builder writes.
            buildStream();
            built0 = stream;
        }

        // Turns the contact atoms into one continuous run of schemas. The builder moves the output
        // pointer forward past what it wrote, so the next pair follows directly and the pointer
        // ends up behind the last one.
        void buildStream()
        {
            const Pyramid& p = pyramid();
            zvpConstraintQueryOut out;
            out.m_jacobianSchemas = reinterpret_cast<zvpJacobianSchema*>(stream.data());
            out.m_constraintRuntime = out.m_constraintRuntimeInMainMemory = nullptr;
            for (size_t c = 0; c < p.contacts.size(); c++)
            {
                const PyramidContact& contact = p.contacts[c];
                in.m_bodyA = &built[contact.m_upper];
                in.m_bodyB = &built[contact.m_lower];
                in.m_transformA = &transforms[contact.m_upper];
                in.m_transformB = &transforms[contact.m_lower];
                // The Jacobians are built from the bodies in built but solved on the copy in
                // accumulators. The indices are valid for both arrays, so they must name the same
                // bodies as the pointers above.
                in.m_accumulatorIndexA = zvUint32(contact.m_upper);
                in.m_accumulatorIndexB = zvUint32(contact.m_lower);
                zvSimpleContactGroup::buildJacobian(&atoms[c].atom(), in, true, out);
            }
            // Sixteen zero bytes after the last schema mark the end of the stream, as the solver
            // is told no length.
            std::memset(static_cast<void*>(out.m_jacobianSchemas), 0, 16);
        }

        // Puts the velocities back to their state before the solve and clears the impulses
        // gathered in the temps. Without it a solve would continue from the previous one. Both
        // arrays keep their size after the first copy, so repeated calls need no new memory.
        void reset()
        {
            accumulators = built;
            std::memset(static_cast<void*>(temps.data()), 0, temps.size() * sizeof(zvpSolverElemTemp));
        }

        void solve()
        {
            reset();
            zvpSolveConstraints(info, reinterpret_cast<const zvpJacobianSchema*>(stream.data()), accumulators.data(),
                                temps.data());
        }

        /// Writes over the start of the stream (the breach list): restore it from built0 before reading again.
        zvpImpulseLimitBreachedHeader* exportResults()
        {
            return zvpExportSolverResults(info, temps.data(), reinterpret_cast<zvpJacobianSchema*>(stream.data()),
                                          accumulators.data());
        }

        // The micro steps multiply the steps: 4 x 1 gives 4 passes and 8 x 2 gives 16, the two
        // iteration counts used for Bullet. A micro step count of 0 counts as 1.
        int passes() const { return info.m_numSteps * std::max(1, info.m_numMicroSteps); }

        zvpSolverInfo info;
        zvpConstraintQueryIn in;
        // The first array holds the untouched starting state that the Jacobians are built from;
        // the second is the working copy that the solver changes.
        std::vector<zvpVelocityAccumulator> built, accumulators;
        std::vector<zvTransformf> transforms;
        std::vector<PyramidAtom> atoms;
        std::vector<zvVector4f> stream, built0;
        std::vector<zvpSolverElemTemp> temps;
    };

    // Turns the time into seconds per contact point and pass. With 16 passes an iteration handles
    // 1024 x 16 = 16384 rows, so 163.84 microseconds would show as 10 nanoseconds. Friction is
    // included in that time but not counted as rows of its own.
    void reportPerRow(benchmark::State& state, int passes)
    {
        state.counters["s/row"] =
            benchmark::Counter(double(pyramid().numPoints()) * passes,
                               benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }

    void BM_PyramidSolve(benchmark::State& state)
    {
        PyramidSolve s(int(state.range(0)), int(state.range(1)));
        for (auto _ : state)
        {
            state.PauseTiming();
            s.reset();
            state.ResumeTiming();
            // Calls the solver directly instead of through solve(), whose reset would then fall
            // inside the timed part.
            zvpSolveConstraints(s.info, reinterpret_cast<const zvpJacobianSchema*>(s.stream.data()),
                                s.accumulators.data(), s.temps.data());
            benchmark::DoNotOptimize(s.accumulators.data());
        }
        reportPerRow(state, s.passes());
    }
    BENCHMARK(BM_PyramidSolve)->Args({4, 1})->Args({8, 2})->Unit(benchmark::kMicrosecond);

    void BM_PyramidBuildJacobians(benchmark::State& state)
    {
        PyramidSolve s(4, 1);
        for (auto _ : state)
        {
            // Each build starts at the front of the stream again, so nothing has to be restored
            // between iterations. The time shown is for all 256 contact pairs.
            s.buildStream();
            benchmark::DoNotOptimize(s.stream.data());
        }
    }
    BENCHMARK(BM_PyramidBuildJacobians)->Unit(benchmark::kMicrosecond);

    void BM_PyramidExport(benchmark::State& state)
    {
        PyramidSolve s(int(state.range(0)), int(state.range(1)));
        // One solve fills the accumulators and temps that each export then reads; the Jacobians
        // are already there from the constructor.
        s.solve();
        for (auto _ : state)
        {
            state.PauseTiming();
            s.stream = s.built0;
            state.ResumeTiming();
            benchmark::DoNotOptimize(s.exportResults());
        }
        // The export is counted as a single pass over the points, however many passes the solve
        // before it made.
        reportPerRow(state, 1);
    }
    BENCHMARK(BM_PyramidExport)->Args({4, 1})->Args({8, 2})->Unit(benchmark::kMicrosecond);

#if defined(ZV_BENCH_HAVE_BULLET)
    /// Lets the benchmark time the peer's set-up and iterations apart.
    class PhasedSolver : public btSequentialImpulseConstraintSolver
    {
    public:
        using btSequentialImpulseConstraintSolver::solveGroupCacheFriendlyFinish;
        using btSequentialImpulseConstraintSolver::solveGroupCacheFriendlyIterations;
        using btSequentialImpulseConstraintSolver::solveGroupCacheFriendlySetup;
    };

    // The same pyramid for Bullet: bodies, contact manifolds and solver settings are made by hand,
    // with no world and no collision detection, so both solvers get identical contact points.
    struct BulletPyramid
    {
        explicit BulletPyramid(int iterations) : box(btVector3(BOX_HALF, BOX_HALF, BOX_HALF))
        {
            const Pyramid& p = pyramid();
            btVector3 inertia;
            box.calculateLocalInertia(1.0f, inertia);
            for (size_t i = 0; i < p.centers.size(); i++)
            {
                const zvVector4f& c = p.centers[i];
                // Bullet treats a body of mass 0 as static, which makes body 0 the ground. The
                // others have mass 1 and the inertia 1/6, matching the inverse of 6 on our side.
                btRigidBody::btRigidBodyConstructionInfo ci(i == 0 ? 0.0f : 1.0f, nullptr, &box,
                                                            i == 0 ? btVector3(0, 0, 0) : inertia);
                ci.m_startWorldTransform.setIdentity();
                ci.m_startWorldTransform.setOrigin(btVector3(c.getComponent<0>(), c.getComponent<1>(), 0.0f));
                ci.m_friction = PYRAMID_FRICTION;
                bodies.push_back(std::make_unique<btRigidBody>(ci));
                bodies.back()->setGravity(btVector3(0.0f, -9.8f, 0.0f));
                // Without a world step nobody else turns gravity into a force. It is applied once
                // and stays, because nothing here clears the forces between solves.
                bodies.back()->applyGravity();
                objects.push_back(bodies.back().get());
            }
            for (const PyramidContact& c : p.contacts)
            {
                // The upper box is body A, as in our query, so the upward normal below runs from B
                // to A for both solvers.
                btRigidBody* a = bodies[c.m_upper].get();
                btRigidBody* b = bodies[c.m_lower].get();
                manifolds.push_back(std::make_unique<btPersistentManifold>(a, b, 0, 0.02f, 0.02f));
                for (const zvVector4f& point : c.m_points)
                {
                    const btVector3 world(point.getComponent<0>(), point.getComponent<1>(), point.getComponent<2>());
                    btManifoldPoint mp(a->getWorldTransform().invXform(world), b->getWorldTransform().invXform(world),
                                       btVector3(0.0f, 1.0f, 0.0f), 0.0f);
                    // Collision detection would normally supply the world positions and the
                    // combined friction. The solver reads both, so they are filled in by hand.
                    mp.m_positionWorldOnA = mp.m_positionWorldOnB = world;
                    mp.m_combinedFriction = PYRAMID_FRICTION;
                    manifolds.back()->addManifoldPoint(mp, true);
                }
                manifoldPtrs.push_back(manifolds.back().get());
            }
            solverInfo.m_numIterations = iterations;
            solverInfo.m_timeStep = 1.0f / 60.0f;
            // Two friction directions per point let friction act in the whole contact plane, as
            // our two-dimensional friction schema does.
            solverInfo.m_solverMode = SOLVER_USE_2_FRICTION_DIRECTIONS | SOLVER_SIMD;
            solverInfo.m_splitImpulse = 0;
            // With no warm starting, each solve begins from zero impulses, and repeated iterations
            // do the same work.
            solverInfo.m_warmstartingFactor = 0.0f;
        }

        // Velocities are enough: with split impulse off, the solver writes back velocities and
        // leaves the poses as they were.
        void reset()
        {
            for (auto& b : bodies)
            {
                b->setLinearVelocity(btVector3(0, 0, 0));
                b->setAngularVelocity(btVector3(0, 0, 0));
            }
        }

        btBoxShape box;
        std::vector<std::unique_ptr<btRigidBody>> bodies;
        std::vector<btCollisionObject*> objects;
        std::vector<std::unique_ptr<btPersistentManifold>> manifolds;
        std::vector<btPersistentManifold*> manifoldPtrs;
        btContactSolverInfo solverInfo;
        PhasedSolver solver;
    };

    void BM_BulletPyramidIterations(benchmark::State& state)
    {
        BulletPyramid s(int(state.range(0)));
        for (auto _ : state)
        {
            state.PauseTiming();
            s.reset();
            // The set-up turns the manifolds into solver rows and must run before the iterations
            // each time, since those change the impulses stored in the rows. It is kept out of the
            // timing.
            s.solver.solveGroupCacheFriendlySetup(s.objects.data(), int(s.objects.size()), s.manifoldPtrs.data(),
                                                  int(s.manifoldPtrs.size()), nullptr, 0, s.solverInfo, nullptr);
            state.ResumeTiming();
            s.solver.solveGroupCacheFriendlyIterations(s.objects.data(), int(s.objects.size()), s.manifoldPtrs.data(),
                                                       int(s.manifoldPtrs.size()), nullptr, 0, s.solverInfo, nullptr);
            state.PauseTiming();
            // The finish step writes the results back to the bodies and releases the rows, so the
            // next set-up starts fresh. It is not timed either.
            s.solver.solveGroupCacheFriendlyFinish(s.objects.data(), int(s.objects.size()), s.solverInfo);
            state.ResumeTiming();
        }
        reportPerRow(state, int(state.range(0)));
    }
    // 4 and 16 iterations match the 4 x 1 and 8 x 2 passes of BM_PyramidSolve.
    BENCHMARK(BM_BulletPyramidIterations)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);

    void BM_BulletPyramidSolveGroup(benchmark::State& state)
    {
        BulletPyramid s(int(state.range(0)));
        for (auto _ : state)
        {
            s.reset();
            // Runs set-up, iterations and finish in one call, so the time per row includes them
            // all and falls as more iterations share the fixed cost. The short velocity reset
            // above is timed as well.
            s.solver.solveGroup(s.objects.data(), int(s.objects.size()), s.manifoldPtrs.data(),
                                int(s.manifoldPtrs.size()), nullptr, 0, s.solverInfo, nullptr, nullptr);
        }
        reportPerRow(state, int(state.range(0)));
    }
    BENCHMARK(BM_BulletPyramidSolveGroup)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
