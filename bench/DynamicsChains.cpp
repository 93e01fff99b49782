// Ropes of 100 unit links hinged at the origin and released horizontal,
// stepped 600 frames at 60 Hz: the ball-socket chain data (standard and
// stabilized) against 100 separate ball-and-socket joints and against a
// rope of point-to-point constraints in the peer's discrete world. Each
// reports its worst pivot gap over the last 300 frames. Then one Jacobian
// build of a ball-and-socket: the generic constraint's program against the
// joint's atoms.

#include <Physics/Constraint/Data/BallAndSocket/zvpBallAndSocketConstraintData.h>
#include <Physics/ConstraintSolver/Constraint/Atom/zvpBuildJacobianFromAtoms.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpBallSocketChainData.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpChainTestRig.h>
#include <Rigidsim/Dynamics/Constraint/Generic/zvpConstraintConstructionKit.h>

#include "Support/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#if ZV_BENCH_HAVE_BULLET
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/ConstraintSolver/btPoint2PointConstraint.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <memory>
#endif

namespace
{
    constexpr int LINKS = 100;
    constexpr int FRAMES = 600;
    // Pivots in body space. A link lies along x with its centre at its origin, so its ends are at
    // -0.5 and 0.5. With link i centred at x = i + 0.5, the right end of link 0 (0.5 + 0.5) and
    // the left end of link 1 (1.5 - 0.5) both fall on x = 1.
    const zvVector4f ORIGIN(0.0f, 0.0f, 0.0f);
    const zvVector4f HALF_LEFT(-0.5f, 0.0f, 0.0f);
    const zvVector4f HALF_RIGHT(0.5f, 0.0f, 0.0f);

    /// Steps 600 frames; the worst gap of the last 300 in the counters.
    template <class STEP, class GAP> void runRope(benchmark::State& state, STEP step, GAP measure)
    {
        // Declared outside the loop so that it survives it, but cleared at the start of each pass:
        // the counter shows the last pass only.
        zvReal worst = 0.0f;
        for (auto _ : state)
        {
            worst = 0.0f;
            for (int frame = 0; frame < FRAMES; frame++)
            {
                step();
                // Taken after the step, for frames 300 to 599. The first half, in which the rope
                // falls from rest, is left out of the error but not out of the time.
                if (frame >= FRAMES / 2)
                    worst = std::max(worst, measure());
            }
        }
        state.counters["linkError"] = worst;
        // The inverted rate turns a step count into seconds per step: 10 passes make 6000 steps,
        // and if they took 3 s the rate is 2000 per second, shown as 0.5 ms.
        state.counters["stepTime"] = benchmark::Counter(double(state.iterations() * FRAMES),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    // The whole rope is one constraint here: a single data object holds the 100 pivot pairs, and
    // the rig steps it against its own harness bodies.
    void BM_ChainRope(benchmark::State& state)
    {
        zvpBallSocketChainData* data = new zvpBallSocketChainData;
        // Entries go in from the anchor outwards, since an entry's place in the chain decides
        // which two neighbours it joins. Only entry 0 has its first pivot at ORIGIN, the fixed
        // end; the others start at the right end of the link before.
        for (int i = 0; i < LINKS; i++)
            data->addConstraintInfo(i == 0 ? ORIGIN : HALF_RIGHT, HALF_LEFT);
        // Chosen before the rig gets the data, so that one code path serves the whole run.
        data->m_useStabilizedCode = state.range(0) != 0;
        zvTest::ChainRig rig(LINKS, data);
        zvTest::layOutUnitRope(rig.m_harness);
        runRope(
            state, [&] { rig.step(); }, [&] { return zvTest::unitRopeGap(rig.m_harness); });
    }
    BENCHMARK(BM_ChainRope)->ArgName("stabilized")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

    // The same rope as 100 independent joints, each with its own atoms and its own Jacobian build.
    // The solver then has to carry the pull along the rope from joint to joint.
    void BM_SeparateBallSockets(benchmark::State& state)
    {
        zvpTest::SolverHarness h(LINKS);
        zvTest::layOutUnitRope(h);
        std::vector<zvpBallAndSocketConstraintDataAtoms> joints(LINKS);
        for (int i = 0; i < LINKS; i++)
        {
            // The same pivot pairs as in BM_ChainRope, so that the two ropes differ only in how
            // they are constrained.
            joints[i].m_pivots.m_translationA = i == 0 ? ORIGIN : HALF_RIGHT;
            joints[i].m_pivots.m_translationB = HALF_LEFT;
        }
        auto step = [&]
        {
            // The order matters: the step is opened, the joints are built from the current body
            // poses, and only then is the rope solved and moved. The Jacobians depend on those
            // poses, so they are built anew in each frame.
            h.beginStep();
            // Joint i ties query index i to i + 1. Index 0 is the side that holds the pivot at the
            // origin, so link i, counted from zero, has query index i + 1.
            for (int i = 0; i < LINKS; i++)
                zvpBuildJacobianFromAtoms(joints[i].getAtoms(), joints[i].getSizeOfAllAtoms(), h.query(i, i + 1),
                                          h.m_out);
            h.solveAndIntegrate();
        };
        runRope(state, step, [&] { return zvTest::unitRopeGap(h); });
    }
    BENCHMARK(BM_SeparateBallSockets)->Unit(benchmark::kMillisecond);

#if ZV_BENCH_HAVE_BULLET
    void BM_BulletPoint2PointRope(benchmark::State& state)
    {
        // Each object is handed by address to the world, which must not outlive them. Being
        // declared last of the five, the world is destroyed before the others.
        btDefaultCollisionConfiguration config;
        btCollisionDispatcher dispatcher(&config);
        btDbvtBroadphase broadphase;
        btSequentialImpulseConstraintSolver solver;
        btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
        world.setGravity(btVector3(0, -9.8f, 0));
        // Replaces Bullet's default iteration count. Both the step time and the remaining gap
        // depend on it, so the two figures should be read together.
        world.getSolverInfo().m_numIterations = 4;
        // Bullet takes half extents: 0.5 in x gives the unit length that the pivots at -0.5 and
        // 0.5 rely on.
        btBoxShape shape(btVector3(0.5f, 0.05f, 0.05f));
        btVector3 inertia(0, 0, 0);
        shape.calculateLocalInertia(1.0f, inertia);
        // Owned through pointers because the world and the joints keep the addresses of the
        // bodies, which must not move as the vector grows. Declared before the joints, the bodies
        // are also destroyed after them.
        std::vector<std::unique_ptr<btRigidBody>> bodies;
        std::vector<std::unique_ptr<btPoint2PointConstraint>> joints;
        for (int i = 0; i < LINKS; i++)
        {
            // There is no motion state, so the pose is read and written directly through the
            // body's world transform.
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, ZV_NULL, &shape, inertia);
            info.m_startWorldTransform.setIdentity();
            info.m_startWorldTransform.setOrigin(btVector3(i + 0.5f, 0, 0));
            bodies.push_back(std::make_unique<btRigidBody>(info));
            // Bullet would otherwise put slow bodies to sleep, and a sleeping rope would cost less
            // per step.
            bodies.back()->setActivationState(DISABLE_DEACTIVATION);
            // Neighbouring links overlap at the pivots: only the joints act between them.
            world.addRigidBody(bodies.back().get(), 0, 0);
            // The one-body form fixes the other pivot in the world, worked out from the body's
            // pose at this moment: 0.5 - 0.5 = 0, the origin. The start transform must therefore
            // be set before the joint is made.
            if (i == 0)
                joints.push_back(std::make_unique<btPoint2PointConstraint>(*bodies[0], btVector3(-0.5f, 0, 0)));
            else
                joints.push_back(std::make_unique<btPoint2PointConstraint>(
                    *bodies[i - 1], *bodies[i], btVector3(0.5f, 0, 0), btVector3(-0.5f, 0, 0)));
            world.addConstraint(joints.back().get(), true);
        }
        auto measure = [&]
        {
            zvReal worst = 0.0f;
            for (int i = 0; i < LINKS; i++)
            {
                // The two world positions of joint i's pivot, which coincide while the joint
                // holds. In the starting layout joint 3 gives 3.5 - 0.5 = 3 and 2.5 + 0.5 = 3, a
                // gap of zero.
                const btVector3 b = bodies[i]->getWorldTransform() * btVector3(-0.5f, 0, 0);
                const btVector3 a =
                    i == 0 ? btVector3(0, 0, 0) : bodies[i - 1]->getWorldTransform() * btVector3(0.5f, 0, 0);
                worst = std::max(worst, zvReal((a - b).length()));
            }
            return worst;
        };
        // Puts the links back in their starting row and stops them. Velocities must be cleared
        // too, or the next pass would start with the motion of the last.
        auto reset = [&]
        {
            for (int i = 0; i < LINKS; i++)
            {
                btTransform t;
                t.setIdentity();
                t.setOrigin(btVector3(i + 0.5f, 0, 0));
                bodies[i]->setWorldTransform(t);
                bodies[i]->setLinearVelocity(btVector3(0, 0, 0));
                bodies[i]->setAngularVelocity(btVector3(0, 0, 0));
            }
        };
        // Counts on across passes and is not cleared. As runRope makes FRAMES calls per pass, the
        // remainder is zero exactly at the first step of each: calls 0, 600, 1200.
        int frame = 0;
        runRope(
            state,
            [&]
            {
                if (frame++ % FRAMES == 0)
                    reset();
                // The elapsed time equals the fixed step and one substep is allowed, so a call
                // advances the world by one step without interpolation.
                world.stepSimulation(1.0f / 60.0f, 1, 1.0f / 60.0f);
            },
            measure);
        // Joints go first because they refer to the bodies, and both must leave before the vectors
        // free them: the world is destroyed later and would still hold their addresses.
        for (auto& j : joints)
            world.removeConstraint(j.get());
        for (auto& b : bodies)
            world.removeRigidBody(b.get());
    }
    BENCHMARK(BM_BulletPoint2PointRope)->Unit(benchmark::kMillisecond);
#endif

    /// One ball-and-socket's Jacobian between two harness bodies, built through the data's own route.
    void BM_BallAndSocketJacobian(benchmark::State& state)
    {
        zvpTest::SolverHarness h(1);
        // Lifted by 0.1 in y so that the pivots do not coincide and the build has a real error to
        // work on.
        h.m_bodies[0].m_position.set(0.5f, 0.1f, 0.0f);
        h.beginStep();
        zvpGenericConstraintData* generic = new zvpGenericConstraintData;
        zvpConstraintConstructionKit kit;
        // The kit records its calls into the generic data between begin and end; the pivots are
        // given before the linear axes that are constrained at them.
        kit.begin(generic);
        kit.setPivotA(HALF_LEFT);
        kit.setPivotB(ORIGIN);
        kit.constrainAllLinearDof();
        kit.end();
        zvpBallAndSocketConstraintData* joint = new zvpBallAndSocketConstraintData;
        // The same two pivots as the kit received, so that both routes describe the same joint.
        joint->setInBodySpace(HALF_LEFT, ORIGIN);
        const bool useGeneric = state.range(0) != 0;
        for (auto _ : state)
        {
            zvpConstraintQueryIn& in = h.query(1, 0);
            // A copy, so that whatever the build changes in it is dropped and each pass starts
            // from the harness's own output record.
            zvpConstraintQueryOut out = h.m_out;
            if (useGeneric)
                generic->buildJacobian(in, out);
            else
                zvpBuildJacobianFromAtoms(joint->m_atoms.getAtoms(), joint->m_atoms.getSizeOfAllAtoms(), in, out);
            benchmark::DoNotOptimize(out.m_jacobianSchemas);
            // Readies the harness for the next build. It runs inside the timed loop, at the same
            // cost for both arguments.
            h.beginStep();
        }
        // Drops the reference that each object got when it was created with new.
        generic->removeReference();
        joint->removeReference();
    }
    BENCHMARK(BM_BallAndSocketJacobian)->ArgName("generic")->Arg(0)->Arg(1);
} // namespace

ZV_BENCHMARK_MAIN()
