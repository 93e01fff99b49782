// Jacobian set-up of a box pyramid's contacts (256 box pairs, 4 points each,
// 1024 points, every second point coupled to its neighbour, friction with a
// twist) by the contact-group builder, and of 10^3 hinges and ragdolls in a
// chain of bodies by the atom walk; against the peer's solver set-up on the
// same contacts and joints, called through a small subclass.

#include <Physics/Constraint/Atom/zvpConstraintAtom.h>
#include <Physics/Constraint/Contact/zvpSimpleContactConstraintAtom.h>
#include <Physics/ConstraintSolver/Accumulator/zvpVelocityAccumulator.h>
#include <Physics/ConstraintSolver/Constraint/Atom/zvpBuildJacobianFromAtoms.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianBuilder.h>
#include <Rigidsim/Internal/Solver/Contact/zvpSimpleContactConstraintInfo.h>
#include <Common/Base/Math/Matrix/zvRotationf.h>

#include "Support/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletDynamics/ConstraintSolver/btConeTwistConstraint.h>
#include <BulletDynamics/ConstraintSolver/btHingeConstraint.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <memory>
#endif

namespace
{
    // A body reduced to its pose. Its index in Pyramid::boxes is also its body number in both
    // contact benchmarks, so the order of that vector must stay as it is once pairs refer to it.
    struct Box
    {
        zvTransformf m_transform;
    };

    /// Pyramid layers of 6 x 6 down to 1 x 1 unit boxes; a box rests on the ground or on the 2 x 2 boxes below.
    struct Pyramid
    {
        // One touching area: its two bodies and its corners in world space. The bodies are kept as
        // indices because boxes still grows while pairs are added, and a reallocation would move
        // the elements.
        struct Pair
        {
            int m_lower; ///< 0: the ground
            int m_upper;
            zvVector4f m_corners[4];
        };

        // Builds from the ground up, since a box needs the indices of the layer beneath it. Layers
        // of 36, 25, 16, 9, 4 and 1 make 91 boxes, 92 with the ground. The first layer gives 36
        // pairs and the other 55 boxes four each, 220, hence 256.
        Pyramid()
        {
            boxes.push_back(Box()); // the ground
            boxes[0].m_transform.setIdentity();
            // Indices of the layer finished last, stored row by row: box (i, j) of a layer with n
            // boxes per side is at i * n + j.
            std::vector<int> below;
            for (int size = 6, layer = 0; size >= 1; size--, layer++)
            {
                std::vector<int> here;
                for (int i = 0; i < size; i++)
                    for (int j = 0; j < size; j++)
                    {
                        // Each layer shifts by half a box in x and z, which centres a box over the
                        // point where four boxes below meet: box (0, 0) of layer 1 is at x = z =
                        // 0.5, between the boxes at 0 and 1.
                        const zvReal x = zvReal(i) + 0.5f * zvReal(layer), z = zvReal(j) + 0.5f * zvReal(layer);
                        const zvReal y = 0.5f + zvReal(layer);
                        Box b;
                        b.m_transform.setIdentity();
                        b.m_transform.setTranslation(zvVector4f(x, y, z));
                        // Read before the push, while the size still equals the slot the new box
                        // will take.
                        here.push_back(int(boxes.size()));
                        boxes.push_back(b);
                        // On the ground the full 1 x 1 underside touches, at y = 0; higher up it
                        // is split into quarters, one for each supporting box.
                        if (layer == 0)
                            addPair(0, here.back(), x - 0.5f, x + 0.5f, z - 0.5f, z + 0.5f, 0.0f);
                        else
                            for (int di = 0; di < 2; di++)
                                for (int dj = 0; dj < 2; dj++)
                                {
                                    // For x = 0.5 in layer 1, di = 0 covers 0 to 0.5 and di = 1
                                    // covers 0.5 to 1, each inside the top of its own lower box.
                                    const zvReal x0 = x - 0.5f + 0.5f * zvReal(di), z0 = z - 0.5f + 0.5f * zvReal(dj);
                                    // The layer below has size + 1 boxes per side, so that is the
                                    // row length. For size 5, i = j = 4 and di = dj = 1 the index
                                    // is 5 * 6 + 5 = 35, the last of 36.
                                    addPair(below[size_t((i + di) * (size + 1) + j + dj)], here.back(), x0, x0 + 0.5f,
                                            z0, z0 + 0.5f, y - 0.5f);
                                }
                    }
                below = here;
            }
        }

        // Stores the corners in order around the rectangle, all at height y. Corners 0 and 1, and
        // 2 and 3, are therefore one side apart, and these are the couples that
        // BM_ContactJacobians flags.
        void addPair(int lower, int upper, zvReal x0, zvReal x1, zvReal z0, zvReal z1, zvReal y)
        {
            Pair p;
            p.m_lower = lower;
            p.m_upper = upper;
            p.m_corners[0] = zvVector4f(x0, y, z0);
            p.m_corners[1] = zvVector4f(x1, y, z0);
            p.m_corners[2] = zvVector4f(x1, y, z1);
            p.m_corners[3] = zvVector4f(x0, y, z1);
            pairs.push_back(p);
        }

        std::vector<Box> boxes;
        std::vector<Pair> pairs;
    };

    const Pyramid& pyramid()
    {
        // Built on the first call and shared afterwards, so both contact benchmarks read identical
        // geometry. The call belongs outside the timed loop.
        static Pyramid p;
        return p;
    }

    // Writes the solver's view of a body at rest. A fixed body keeps the zero inverse masses left
    // by the memset, which makes it immovable.
    void buildAccumulator(const zvTransformf& t, bool fixed, zvpVelocityAccumulator& a)
    {
        // Has to come first, because it would wipe the type and the other fields set below. The
        // cast to void* marks the bytewise overwrite of a class object as intended.
        std::memset(static_cast<void*>(&a), 0, sizeof(a));
        a.setTypeAndContext(fixed ? zvpVelocityAccumulator::ZV_KEYFRAMED_RIGID_BODY
                                  : zvpVelocityAccumulator::ZV_RIGID_BODY,
                            zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_BUILD_JACOBIANS);
        // A cube's principal axes can be taken as its own axes, so world-to-principal is the
        // inverse of the rotation, which is its transpose.
        a.getWorldToPrincipal().setTranspose(t.getRotation());
        // A cube of mass m and side s has inertia m * s * s / 6, here 1/6 about each axis, so the
        // inverse is 6. The fourth component is the inverse mass.
        if (!fixed)
            a.m_invMasses.set(6.0f, 6.0f, 6.0f, 1.0f); // unit cubes of 1 kg
        a.m_centerOfMassInWorld = t.getTranslation();
    }

    // Fills in what stays constant over a step. Body and transform pointers come out null, so a
    // benchmark must set them before each build.
    zvpConstraintQueryIn stepInput()
    {
        zvpConstraintQueryIn in;
        std::memset(static_cast<void*>(&in), 0, sizeof(in));
        // The times and their inverses describe the same 60 Hz step and have to be changed
        // together.
        in.m_substepDeltaTime = in.m_microStepDeltaTime = in.m_frameDeltaTime = 1.0f / 60.0f;
        in.m_substepInvDeltaTime = in.m_frameInvDeltaTime = 60.0f;
        in.m_invNumSteps = 1.0f;
        in.m_invNumStepsTimesMicroSteps = 0.25f;
        // Equals tau / damping * inverse step, 0.6 / 1 * 60 = 36, and the friction factor below is
        // half of it, so a change of tau or step means recomputing both.
        in.m_rhsFactor = 36.0f;
        in.m_virtMassFactor = 1.0f;
        in.m_frictionRhsFactor = 18.0f;
        in.m_tau = 0.6f;
        in.m_damping = 1.0f;
        // The largest finite real in every component, so no finite squared violation lies above
        // the bound.
        in.m_maxConstraintViolationSqrd.setAll(ZV_REAL_MAX);
        // The memset leaves this callback null, so it is assigned before the input is handed out.
        in.m_beginConstraints = zvpWriteJacobianHeaderSchema;
        return in;
    }

    /// One contact atom of 4 points with 20-byte properties, as a contact manager leaves it after a few steps.
    struct alignas(16) ContactBlock
    {
        static constexpr int POINTS = 4;
        // The atom, then 32 bytes for each contact point (position and plane) and 20 for each
        // property block: 4 * 52 = 208 bytes behind the header. The 20 must agree with the stride
        // that BM_ContactJacobians stores in the atom.
        unsigned char m_bytes[sizeof(zvpSimpleContactConstraintAtom) + POINTS * (32 + 20)];
        zvpSimpleContactConstraintAtom& atom() { return *reinterpret_cast<zvpSimpleContactConstraintAtom*>(m_bytes); }
    };

    void BM_ContactJacobians(benchmark::State& state)
    {
        const Pyramid& p = pyramid();
        // Indexed like the boxes; the ground at index 0 is the only fixed body.
        std::vector<zvpVelocityAccumulator> accumulators(p.boxes.size());
        for (size_t i = 0; i < p.boxes.size(); i++)
            buildAccumulator(p.boxes[i].m_transform, i == 0, accumulators[i]);
        std::vector<ContactBlock> blocks(p.pairs.size());
        for (size_t i = 0; i < p.pairs.size(); i++)
        {
            // The atom is laid over raw bytes and no constructor runs, so each field not set below
            // relies on this zeroing.
            std::memset(blocks[i].m_bytes, 0, sizeof(blocks[i].m_bytes));
            zvpSimpleContactConstraintAtom& a = blocks[i].atom();
            a.m_type = zvpConstraintAtom::TYPE_CONTACT;
            // Counts and stride are written before the point accessors are used, so that these
            // find the layout already described.
            a.m_numContactPoints = a.m_numReservedContactPoints = ContactBlock::POINTS;
            a.m_contactPointPropertiesStriding = 20;
            a.m_info.m_biNormalAxis = 0;
            a.m_info.m_contactRadius = 0.35f;
            for (int k = 0; k < ContactBlock::POINTS; k++)
            {
                // The second vector holds the normal, +y from the lower to the upper body, and in
                // w the signed distance, here an overlap of 0.01.
                a.getContactPoints()[k] = zvContactPoint(p.pairs[i].m_corners[k], zvVector4f(0.0f, 1.0f, 0.0f, -0.01f));
                zvpContactPointProperties& props = *a.getContactPointProperties(k);
                props.m_friction = 0.5f;
                props.m_impulseApplied = 0.1f;
                props.m_solverDistance = -0.01f;
                // The contact manager couples every point that follows a plain one.
                props.m_flags = (k & 1) ? zvpContactPointProperties::CONTACT_USES_SOLVER_PATH2 : 0;
            }
        }
        std::vector<zvTransformf> transforms(p.boxes.size());
        for (size_t i = 0; i < p.boxes.size(); i++)
            transforms[i] = p.boxes[i].m_transform;
        // Room for 16 entries a pair, 256 * 16 = 4096, reused by each pass. Pairs that write more
        // need a larger factor.
        std::vector<zvpJacobianHeaderSchema> schemas(p.pairs.size() * 16);
        zvpConstraintQueryIn in = stepInput();
        for (auto _ : state)
        {
            // A new output for each pass puts the write position back at the front of the buffer.
            // Within a pass all pairs share it, so their Jacobians go into the one buffer.
            zvpConstraintQueryOut out;
            out.m_jacobianSchemas = reinterpret_cast<zvpJacobianSchema*>(schemas.data());
            out.m_constraintRuntime = out.m_constraintRuntimeInMainMemory = nullptr;
            for (size_t i = 0; i < p.pairs.size(); i++)
            {
                const Pyramid::Pair& pair = p.pairs[i];
                // The lower body is A in pointers, transforms and indices alike. The normal is
                // given for this order, so the sides can only be swapped together with its sign.
                in.m_bodyA = &accumulators[size_t(pair.m_lower)];
                in.m_bodyB = &accumulators[size_t(pair.m_upper)];
                in.m_transformA = &transforms[size_t(pair.m_lower)];
                in.m_transformB = &transforms[size_t(pair.m_upper)];
                in.m_accumulatorIndexA = zvUint32(pair.m_lower);
                in.m_accumulatorIndexB = zvUint32(pair.m_upper);
                zvSimpleContactGroup::buildJacobian(&blocks[i].atom(), in, true, out);
            }
            // Makes the written schemas observable; otherwise the optimizer could drop the builds
            // as dead stores.
            benchmark::DoNotOptimize(out.m_jacobianSchemas);
            benchmark::ClobberMemory();
        }
        // Counts points, 256 * 4 = 1024 a pass, the same unit as in BM_BulletContactSetup, so the
        // two rates compare directly.
        state.SetItemsProcessed(state.iterations() * int64_t(p.pairs.size()) * ContactBlock::POINTS);
    }
    BENCHMARK(BM_ContactJacobians)->Unit(benchmark::kMicrosecond);

    /// A chain of 10^3 + 1 bodies along x; joint i links body i and i + 1 at the point between them.
    constexpr int NUM_JOINTS = 1000;

    struct Chain
    {
        // Gives each body a small tilt and a spin, so that the joint maths meets general rotations
        // instead of identities. The fixed seed repeats the same random sequence in each run.
        Chain()
        {
            std::mt19937 rng(37);
            std::uniform_real_distribution<float> u(-1.0f, 1.0f);
            transforms.resize(NUM_JOINTS + 1);
            accumulators.resize(NUM_JOINTS + 1);
            for (int i = 0; i <= NUM_JOINTS; i++)
            {
                // z lies between 1 and 3, so the axis cannot come near zero length and can be
                // normalized.
                zvVector4f axis(u(rng), u(rng), u(rng) + 2.0f);
                axis.normalize<3, ZV_ACCURACY_FULL>();
                zvRotationf r;
                r.setAxisAngle(axis, 0.3f * u(rng));
                transforms[size_t(i)].set(r, zvVector4f(2.0f * zvReal(i), 0.0f, 0.0f));
                buildAccumulator(transforms[size_t(i)], false, accumulators[size_t(i)]);
                // Set after buildAccumulator, which zeroes the velocities. The linear velocity
                // stays zero.
                accumulators[size_t(i)].m_angularVel.set(u(rng), u(rng), u(rng));
            }
        }
        /// The joint's pivot in body i's and body i + 1's space.
        void pivots(int i, zvVector4f& inA, zvVector4f& inB) const
        {
            // Body i sits at x = 2i, so joint 3 is at x = 7, between bodies at 6 and 8. Taking one
            // world point into both spaces makes the joint start without position error, apart
            // from rounding. i must be below NUM_JOINTS, since body i + 1 is read.
            const zvVector4f world(2.0f * zvReal(i) + 1.0f, 0.0f, 0.0f);
            inA.setTransformedInversePos(transforms[size_t(i)], world);
            inB.setTransformedInversePos(transforms[size_t(i + 1)], world);
        }

        std::vector<zvTransformf> transforms;
        std::vector<zvpVelocityAccumulator> accumulators;
    };

    const Chain& chain()
    {
        static Chain c;
        return c;
    }

    // The members form one contiguous atom list in the order of the walk. BM_Walk passes the
    // address of m_transforms and sizeof the whole struct, so m_transforms must stay first; a
    // member or a virtual table in front would make that size reach past the end.
    struct alignas(16) HingeAtoms
    {
        zvpSetLocalTransformsConstraintAtom m_transforms;
        zvpSetupStabilizationAtom m_stabilization;
        zvp2dAngConstraintAtom m_ang;
        zvpBallSocketConstraintAtom m_ballSocket;

        // Axis 0 is the x axis of the joint frames. BM_Walk gives these no rotation, so it is each
        // body's own x axis.
        void setUp() { m_ang.m_freeRotationAxis = 0; }
    };

    // Needs the same contiguous layout as HingeAtoms, with m_transforms in front; the two limits
    // take the place of the hinge's angular atom.
    struct alignas(16) RagdollAtoms
    {
        zvpSetLocalTransformsConstraintAtom m_transforms;
        zvpSetupStabilizationAtom m_stabilization;
        zvpTwistLimitConstraintAtom m_twist;
        zvpConeLimitConstraintAtom m_cone;
        zvpBallSocketConstraintAtom m_ballSocket;

        void setUp()
        {
            m_twist.m_twistAxis = 0;
            m_twist.m_refAxis = 1;
            // Twist is limited to 0.5 rad either way and the cone below to 0.8 rad, the spans
            // BM_BulletJointSetup gives its cone-twist joints.
            m_twist.m_minAngle = -0.5f;
            m_twist.m_maxAngle = 0.5f;
            m_twist.m_angularLimitsTauFactor = 1.0f;
            m_cone.m_twistAxisInA = 0;
            m_cone.m_refAxisInB = 0;
            m_cone.m_angleMeasurementMode = zvpConeLimitConstraintAtom::ZERO_WHEN_VECTORS_ALIGNED;
            m_cone.m_memOffsetToAngleOffset = 0;
            m_cone.m_minAngle = -1.0f;
            m_cone.m_maxAngle = 0.8f;
            m_cone.m_angularLimitsTauFactor = 1.0f;
        }
    };

    // ATOMS must offer m_transforms, m_stabilization, m_ballSocket and setUp(). What the joint
    // kinds share is filled in here, and setUp() adds the axes and limits of its own kind.
    template <class ATOMS> void BM_Walk(benchmark::State& state)
    {
        const Chain& c = chain();
        std::vector<ATOMS> lists(NUM_JOINTS);
        for (int i = 0; i < NUM_JOINTS; i++)
        {
            ATOMS& a = lists[size_t(i)];
            zvVector4f inA, inB;
            c.pivots(i, inA, inB);
            // Identity goes first because it also resets the translation. The frames then differ
            // from the body spaces only by the pivot.
            a.m_transforms.m_transformA.setIdentity();
            a.m_transforms.m_transformB.setIdentity();
            a.m_transforms.m_transformA.setTranslation(inA);
            a.m_transforms.m_transformB.setTranslation(inB);
            a.m_stabilization.m_enabled = true;
            a.m_stabilization.m_maxAngle = 1.0f;
            // The ball socket is set to the stabilized method, so the stabilization atom ahead of
            // it in the list is enabled as well.
            a.m_ballSocket.m_solvingMethod = zvpConstraintAtom::METHOD_STABILIZED;
            a.setUp();
        }
        // Eight schema entries and eight solver results a joint, 8000 of each, used again by each
        // pass.
        std::vector<zvpJacobianHeaderSchema> schemas(NUM_JOINTS * 8);
        std::vector<zvpSolverResults> results(NUM_JOINTS * 8);
        zvpConstraintQueryIn in = stepInput();
        for (auto _ : state)
        {
            zvpConstraintQueryOut out;
            out.m_jacobianSchemas = reinterpret_cast<zvpJacobianSchema*>(schemas.data());
            out.m_constraintRuntime = out.m_constraintRuntimeInMainMemory = results.data();
            for (int i = 0; i < NUM_JOINTS; i++)
            {
                // Only these four pointers change from joint to joint. Neighbouring joints share a
                // body: body 1 is B of joint 0 and A of joint 1.
                in.m_bodyA = &c.accumulators[size_t(i)];
                in.m_bodyB = &c.accumulators[size_t(i + 1)];
                in.m_transformA = &c.transforms[size_t(i)];
                in.m_transformB = &c.transforms[size_t(i + 1)];
                // sizeof(ATOMS) includes any padding at the end, as the struct's size is a
                // multiple of its 16-byte alignment.
                zvpBuildJacobianFromAtoms(&lists[size_t(i)].m_transforms, int(sizeof(ATOMS)), in, out);
            }
            benchmark::DoNotOptimize(out.m_jacobianSchemas);
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * NUM_JOINTS);
    }
    BENCHMARK_TEMPLATE(BM_Walk, HingeAtoms)->Name("BM_WalkHinges")->Unit(benchmark::kMicrosecond);
    BENCHMARK_TEMPLATE(BM_Walk, RagdollAtoms)->Name("BM_WalkRagdolls")->Unit(benchmark::kMicrosecond);

#if defined(ZV_BENCH_HAVE_BULLET)
    /// The peer's set-up alone, with its pools emptied first as its finish step would.
    class SetupSolver : public btSequentialImpulseConstraintSolver
    {
    public:
        void setup(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds, int numManifolds,
                   btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info)
        {
            // The companion id is a body's slot in the solver body pool. With -1 a body counts as
            // not yet entered, so no slot of the last pass is looked up in the emptied pool.
            for (int i = 0; i < numBodies; i++)
                bodies[i]->setCompanionId(-1);
            // Setting the size to 0 keeps the allocated memory, so after the first pass the set-up
            // is timed without the pools growing again.
            m_tmpSolverContactConstraintPool.resizeNoInitialize(0);
            m_tmpSolverNonContactConstraintPool.resizeNoInitialize(0);
            m_tmpSolverContactFrictionConstraintPool.resizeNoInitialize(0);
            m_tmpSolverContactRollingFrictionConstraintPool.resizeNoInitialize(0);
            m_tmpSolverBodyPool.resizeNoInitialize(0);
            solveGroupCacheFriendlySetup(bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info,
                                         nullptr);
        }
    };

    btTransform toBt(const zvTransformf& t)
    {
        const zvMatrix3f& r = t.getRotation();
        // The nine-value constructor takes the matrix row by row.
        btMatrix3x3 m(r.getElement(0, 0), r.getElement(0, 1), r.getElement(0, 2), r.getElement(1, 0),
                      r.getElement(1, 1), r.getElement(1, 2), r.getElement(2, 0), r.getElement(2, 1),
                      r.getElement(2, 2));
        const zvVector4f& p = t.getTranslation();
        return btTransform(m, btVector3(p.getComponent<0>(), p.getComponent<1>(), p.getComponent<2>()));
    }

    btVector3 toBt(const zvVector4f& v)
    {
        return btVector3(v.getComponent<0>(), v.getComponent<1>(), v.getComponent<2>());
    }

    /// Unit boxes of 1 kg at the given transforms (the first fixed when asked).
    struct BulletBodies
    {
        // A mass of 0 makes a Bullet body static, and its inertia stays zero too. For the others
        // the box gives 1/6 about each axis, matching the inverse of 6 in buildAccumulator.
        BulletBodies(const std::vector<zvTransformf>& transforms, bool firstFixed) : shape(btVector3(0.5f, 0.5f, 0.5f))
        {
            for (size_t i = 0; i < transforms.size(); i++)
            {
                const btScalar mass = (firstFixed && i == 0) ? 0.0f : 1.0f;
                btVector3 inertia(0.0f, 0.0f, 0.0f);
                if (mass > 0.0f)
                    shape.calculateLocalInertia(mass, inertia);
                bodies.emplace_back(new btRigidBody(mass, nullptr, &shape, inertia));
                bodies.back()->setWorldTransform(toBt(transforms[i]));
                bodies.back()->setAngularVelocity(btVector3(0.1f, 0.2f, 0.3f));
                objects.push_back(bodies.back().get());
            }
        }
        // Declared before bodies, so it is destroyed after them; they hold its address. For the
        // same reason this object must not be moved once built.
        btBoxShape shape;
        std::vector<std::unique_ptr<btRigidBody>> bodies;
        // The same bodies as raw base pointers in the same order, because the solver takes a plain
        // array of them.
        std::vector<btCollisionObject*> objects;
    };

    btContactSolverInfo solverInfo()
    {
        btContactSolverInfo info;
        info.m_timeStep = 1.0f / 60.0f;
        info.m_numIterations = 4;
        // Two tangents per point, the closest to the group's 2-D friction.
        info.m_solverMode |= SOLVER_USE_2_FRICTION_DIRECTIONS;
        return info;
    }

    void BM_BulletContactSetup(benchmark::State& state)
    {
        const Pyramid& p = pyramid();
        std::vector<zvTransformf> transforms;
        for (const Box& b : p.boxes)
            transforms.push_back(b.m_transform);
        // Bodies come in the order of the boxes, so the pair indices fit and element 0 is the
        // static ground. They are declared before the manifolds, which point at them and so are
        // destroyed first.
        BulletBodies bodies(transforms, true);
        std::vector<std::unique_ptr<btPersistentManifold>> manifolds;
        std::vector<btPersistentManifold*> manifoldPtrs;
        for (const Pyramid::Pair& pair : p.pairs)
        {
            btRigidBody* a = bodies.bodies[size_t(pair.m_lower)].get();
            btRigidBody* b = bodies.bodies[size_t(pair.m_upper)].get();
            manifolds.emplace_back(new btPersistentManifold(a, b, 0, 0.02f, 0.02f));
            for (const zvVector4f& corner : pair.m_corners)
            {
                const btVector3 pos = toBt(corner);
                // The constructor wants the point in each body's own space. The world positions
                // are set by hand below, since no refresh runs here to derive them.
                btManifoldPoint pt(a->getWorldTransform().invXform(pos), b->getWorldTransform().invXform(pos),
                                   btVector3(0.0f, 1.0f, 0.0f), -0.01f);
                pt.m_positionWorldOnA = pos;
                pt.m_positionWorldOnB = pos;
                pt.m_combinedFriction = 0.5f;
                pt.m_appliedImpulse = 0.1f;
                // A manifold holds four points, so all corners fit and none replaces another.
                manifolds.back()->addManifoldPoint(pt);
            }
            manifoldPtrs.push_back(manifolds.back().get());
        }
        SetupSolver solver;
        const btContactSolverInfo info = solverInfo();
        for (auto _ : state)
        {
            solver.setup(bodies.objects.data(), int(bodies.objects.size()), manifoldPtrs.data(),
                         int(manifoldPtrs.size()), nullptr, 0, info);
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * int64_t(p.pairs.size()) * 4);
    }
    BENCHMARK(BM_BulletContactSetup)->Unit(benchmark::kMicrosecond);

    template <bool HINGE> void BM_BulletJointSetup(benchmark::State& state)
    {
        const Chain& c = chain();
        BulletBodies bodies(c.transforms, false);
        std::vector<std::unique_ptr<btTypedConstraint>> joints;
        std::vector<btTypedConstraint*> jointPtrs;
        for (int i = 0; i < NUM_JOINTS; i++)
        {
            btRigidBody& a = *bodies.bodies[size_t(i)];
            btRigidBody& b = *bodies.bodies[size_t(i + 1)];
            zvVector4f inA, inB;
            c.pivots(i, inA, inB);
            // Frames without rotation at the pivots, the same as in BM_Walk.
            btTransform frameA, frameB;
            frameA.setIdentity();
            frameB.setIdentity();
            frameA.setOrigin(toBt(inA));
            frameB.setOrigin(toBt(inB));
            // Both branches are compiled in either instance, so both must stay valid whatever
            // HINGE is.
            if (HINGE)
                joints.emplace_back(new btHingeConstraint(a, b, frameA, frameB));
            else
            {
                // Held by its own type first, because setLimit with three spans belongs to the
                // cone-twist class and not to the base that joints stores.
                auto* cone = new btConeTwistConstraint(a, b, frameA, frameB);
                cone->setLimit(0.8f, 0.8f, 0.5f);
                joints.emplace_back(cone);
            }
            jointPtrs.push_back(joints.back().get());
        }
        SetupSolver solver;
        const btContactSolverInfo info = solverInfo();
        for (auto _ : state)
        {
            solver.setup(bodies.objects.data(), int(bodies.objects.size()), nullptr, 0, jointPtrs.data(),
                         int(jointPtrs.size()), info);
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * NUM_JOINTS);
    }
    BENCHMARK_TEMPLATE(BM_BulletJointSetup, true)->Name("BM_BulletHingeSetup")->Unit(benchmark::kMicrosecond);
    BENCHMARK_TEMPLATE(BM_BulletJointSetup, false)->Name("BM_BulletConeTwistSetup")->Unit(benchmark::kMicrosecond);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
