/*
 * Hand-writes solver input for the tests and steps small sets of rigid bodies through a complete
 * solve. A harness step runs beginStep, then one query before each constraint is built into m_out,
 * then solveAndIntegrate. beginStep rebuilds the accumulators from m_bodies and rewinds the stream
 * and the runtime buffer, so motion passes from step to step through m_bodies. solveAndIntegrate
 * ends the stream at the write position in m_out, solves in the accumulators and writes velocities
 * and poses back to m_bodies. SchemaStream and SolverBodies serve tests that want to place schemas
 * and accumulators themselves.
 */
#include <Physics/ConstraintSolver/Support/zvpSolverHarness.h>

#include <Physics/ConstraintSolver/Solve/zvpSolver.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverExport.h>
#include <Common/Base/Math/Matrix/zvRotationf.h>

namespace zvpTest
{
    zvpJacobianHeaderSchema& SchemaStream::header(int bodyA, int bodyB)
    {
        zvpJacobianHeaderSchema h;
        // Clears padding and unset fields too, so the copied bytes do not depend on the stack. It
        // has to come before the type is set, or it would wipe it.
        std::memset(static_cast<void*>(&h), 0, sizeof(h));
        h.m_bodyAIndex = zvUint16(bodyA);
        h.m_bodyBIndex = zvUint16(bodyB);
        h.m_type = zvpJacobianSchema::SCHEMA_TYPE_HEADER;
        return raw(h);
    }

    void SchemaStream::gotoBy(int offset)
    {
        zvpJacobianGotoSchema g;
        std::memset(static_cast<void*>(&g), 0, sizeof(g));
        g.m_offset = offset;
        g.m_type = zvpJacobianSchema::SCHEMA_TYPE_GOTO;
        raw(g);
    }

    SolverBodies::SolverBodies(int numBodies) : m_accumulators(numBodies + 2)
    {
        // Zeroes whole records, padding included, because bytes() exposes them for bit-for-bit
        // comparison. With numBodies = 2 there are four: dummy, two free bodies, terminator.
        std::memset(static_cast<void*>(m_accumulators.data()), 0,
                    m_accumulators.size() * sizeof(zvpVelocityAccumulator));
        for (int i = 0; i <= numBodies; i++)
        {
            zvpVelocityAccumulator& a = m_accumulators[i];
            a.setTypeAndContext(i == 0 ? zvpVelocityAccumulator::ZV_KEYFRAMED_RIGID_BODY
                                       : zvpVelocityAccumulator::ZV_RIGID_BODY,
                                zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_SOLVER);
            // The dummy keeps the zero inverse masses from the memset, so no impulse can change
            // its velocity.
            if (i > 0)
            {
                a.m_invMasses.set(1.0f, 1.0f, 1.0f, 1.0f);
                a.m_gravityFactor = 1.0f;
            }
            a.m_orientation.setIdentity();
        }
        m_accumulators.back().m_type = zvpVelocityAccumulator::ZV_END_OF_ACCUMULATORS;
    }

    std::vector<unsigned char> SolverBodies::bytes() const
    {
        const auto* p = reinterpret_cast<const unsigned char*>(m_accumulators.data());
        return std::vector<unsigned char>(p, p + m_accumulators.size() * sizeof(zvpVelocityAccumulator));
    }

    zvpSolverInfo defaultSolverInfo(int numSteps, int numMicroSteps)
    {
        zvpSolverConfig config;
        config.m_solverIterations = numSteps;
        config.m_solverMicrosteps = numMicroSteps;
        zvpSolverInfo info;
        zvpSolverInfoSetup::init(config, info);
        // Gravity comes from the same config that init read. The step is passed with its inverse,
        // here 1/60 and 60, and the two must agree.
        zvpSolverInfoSetup::setStep(config.m_gravity, SolverHarness::FRAME_DELTA_TIME,
                                    1.0f / SolverHarness::FRAME_DELTA_TIME, info);
        return info;
    }

    zvp1Lin2AngJacobian linearRow(const zvVector4f& dir, zvReal a, zvReal rhs, zvReal angularBW)
    {
        zvp1Lin2AngJacobian row;
        // The scalars of a row travel in the w components: the right-hand side here, the effective
        // mass in m_angular[0] and angularBW in m_angular[1].
        row.m_linear0.setXYZ_W(dir, zvSimdReal(rhs));
        row.m_angular[0].set(0.0f, 0.0f, 0.0f, a);
        row.m_angular[1].set(0.0f, 0.0f, 0.0f, angularBW);
        return row;
    }

    zvp2AngJacobian angularRow(const zvVector4f& axis, zvReal a, zvReal rhs)
    {
        zvp2AngJacobian row;
        row.m_angular[0].setXYZ_W(axis, zvSimdReal(a));
        zvVector4f minus;
        // Only x, y and z are negated; w is filled on the next line with the right-hand side,
        // while the effective mass sits in the w of the first vector.
        minus.setNeg<3>(axis);
        row.m_angular[1].setXYZ_W(minus, zvSimdReal(rhs));
        return row;
    }

    namespace
    {
        constexpr int STREAM_VECTORS = 1 << 16;
        constexpr int RUNTIME_VECTORS_PER_CONSTRAINT = 16;
        // Each query takes one slice of 16 vectors, so at most 4096 queries may follow one
        // beginStep.
        constexpr int MAX_CONSTRAINTS = 4096;
        constexpr int MAX_TEMPS = 1 << 15;

        zvRotationf rotationOf(const zvQuaternionf& q)
        {
            zvRotationf r;
            r.setFromQuaternion(q);
            return r;
        }
    } // namespace

    SolverHarness::SolverHarness(int numBodies)
        : m_bodies(numBodies), m_info(defaultSolverInfo()), m_accumulators(numBodies + 2), m_transforms(numBodies + 1),
          m_temps(MAX_TEMPS), m_stream(STREAM_VECTORS), m_runtime(RUNTIME_VECTORS_PER_CONSTRAINT * MAX_CONSTRAINTS)
    {
        // Must precede setQueryIn, which fills fields of the same struct.
        std::memset(static_cast<void*>(&m_in), 0, sizeof(m_in));
        zvpSolverInfoSetup::setQueryIn(m_info, FRAME_DELTA_TIME, 1.0f / FRAME_DELTA_TIME, nullptr, m_in);
    }

    void SolverHarness::beginStep()
    {
        // Drops the velocities and velocity sums of the previous step; the sums have to start at
        // zero because solveAndIntegrate moves the bodies by them.
        std::memset(static_cast<void*>(m_accumulators.data()), 0,
                    m_accumulators.size() * sizeof(zvpVelocityAccumulator));
        zvpVelocityAccumulator& dummy = m_accumulators[0];
        dummy.setTypeAndContext(zvpVelocityAccumulator::ZV_KEYFRAMED_RIGID_BODY,
                                zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_BUILD_JACOBIANS);
        // The memset left a zero matrix, which is no rotation, so the identity has to be written
        // explicitly.
        dummy.getWorldToPrincipal().setIdentity();
        m_transforms[0].setIdentity();
        for (size_t i = 0; i < m_bodies.size(); i++)
        {
            const RigidBody& b = m_bodies[i];
            zvpVelocityAccumulator& a = m_accumulators[i + 1];
            a.setTypeAndContext(zvpVelocityAccumulator::ZV_RIGID_BODY,
                                zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_BUILD_JACOBIANS);
            a.m_gravityFactor = 1.0f;
            const zvRotationf r = rotationOf(b.m_rotation);
            // The transpose of a rotation is its inverse, which turns the body-to-world rotation
            // into world-to-principal.
            a.getWorldToPrincipal().setTranspose(r);
            a.m_linearVel = b.m_linearVel;
            // Bodies store angular velocity in world space but accumulators hold it in principal
            // axes; solveAndIntegrate rotates it back.
            a.m_angularVel.setRotatedInverseDir(r, b.m_angularVel);
            a.m_invMasses.setXYZ_W(b.m_invInertia, zvSimdReal(b.m_invMass));
            a.m_centerOfMassInWorld = b.m_position;
            m_transforms[i + 1].set(r, b.m_position);
        }
        m_accumulators.back().m_type = zvpVelocityAccumulator::ZV_END_OF_ACCUMULATORS;
        m_out.m_jacobianSchemas = reinterpret_cast<zvpJacobianSchema*>(m_stream.data());
        m_runtimeUsed = 0;
    }

    zvpConstraintQueryIn& SolverHarness::query(int accumulatorA, int accumulatorB)
    {
        m_in.m_bodyA = &m_accumulators[accumulatorA];
        m_in.m_bodyB = &m_accumulators[accumulatorB];
        m_in.m_transformA = &m_transforms[accumulatorA];
        m_in.m_transformB = &m_transforms[accumulatorB];
        m_in.m_accumulatorIndexA = zvUint32(accumulatorA);
        m_in.m_accumulatorIndexB = zvUint32(accumulatorB);
        // The counter advances with each call: the third query after beginStep gets vectors 32 to
        // 47. The slice is cleared next because an earlier step may have left results in it.
        void* runtime = m_runtime.data() + RUNTIME_VECTORS_PER_CONSTRAINT * m_runtimeUsed++;
        std::memset(runtime, 0, RUNTIME_VECTORS_PER_CONSTRAINT * sizeof(zvVector4f));
        m_out.m_constraintRuntime = runtime;
        m_out.m_constraintRuntimeInMainMemory = runtime;
        // The same m_in is returned each time, so the next query overwrites what this reference
        // shows.
        return m_in;
    }

    void SolverHarness::solveAndIntegrate()
    {
        // The zeroed 16 bytes close the stream, so m_out.m_jacobianSchemas must by now point just
        // past the last schema written.
        std::memset(static_cast<void*>(m_out.m_jacobianSchemas), 0, 16);
        std::memset(static_cast<void*>(m_temps.data()), 0, m_temps.size() * sizeof(zvpSolverElemTemp));
        zvpSolveConstraints(m_info, reinterpret_cast<const zvpJacobianSchema*>(m_stream.data()), m_accumulators.data(),
                            m_temps.data());
        zvpExportSolverResults(m_info, m_temps.data(), reinterpret_cast<zvpJacobianSchema*>(m_stream.data()),
                               m_accumulators.data());
        const zvSimdReal dt(FRAME_DELTA_TIME);
        for (size_t i = 0; i < m_bodies.size(); i++)
        {
            RigidBody& b = m_bodies[i];
            zvpVelocityAccumulator& a = m_accumulators[i + 1];
            // The rotation from the start of the step, the frame the accumulator's angular
            // velocities are expressed in; it must be read before m_rotation is updated below.
            const zvRotationf r = rotationOf(b.m_rotation);
            b.m_linearVel = a.m_linearVel;
            b.m_angularVel.setRotatedDir(r, a.m_angularVel);
            zvVector4f spin;
            spin.setRotatedDir(r, a.getSumAngularVel());
            // The position follows the summed velocity, while the body keeps the accumulator's
            // m_linearVel as its velocity.
            b.m_position.addMul(a.getSumLinearVel(), dt);
            // q' = q + dt / 2 (w, 0) q
            zvQuaternionf w(spin.getComponent<0>(), spin.getComponent<1>(), spin.getComponent<2>(), 0.0f);
            zvQuaternionf dq;
            dq.setMul(w, b.m_rotation);
            zvVector4f q = b.m_rotation.m_vec;
            q.addMul(dq.m_vec, dt * zvSimdReal(0.5f));
            b.m_rotation.m_vec = q;
            // The first-order update lengthens the quaternion: a spin of 6 rad/s adds 6 / 120 =
            // 0.05 at right angles, giving length 1.00125. Without this the error would build up
            // over the steps.
            b.m_rotation.normalize();
        }
    }

    zvVector4f SolverHarness::worldPoint(int body, const zvVector4f& local) const
    {
        // Here body indexes m_bodies from 0, one less than the accumulator index that query takes.
        const RigidBody& b = m_bodies[body];
        zvVector4f p;
        p.setRotatedDir(rotationOf(b.m_rotation), local);
        p.add(b.m_position);
        return p;
    }

    void SolverHarness::cubeOnCubeContact(int upper, int lower, zvReal h, zvContactPoint* points) const
    {
        // These defaults describe the ground plane y = 0 and stay in use when lower is negative.
        zvVector4f normal(0.0f, 1.0f, 0.0f), face(0.0f, 0.0f, 0.0f);
        if (lower >= 0)
        {
            normal.setRotatedDir(rotationOf(m_bodies[lower].m_rotation), normal);
            face = worldPoint(lower, zvVector4f(0.0f, h, 0.0f));
        }
        for (int k = 0; k < 4; k++)
        {
            // Opposite corners one after the other: 0-1 and 2-3 are diagonals.
            const zvReal x = (k == 1 || k == 2) ? h : -h, z = (k & 1) ? h : -h;
            const zvVector4f corner = worldPoint(upper, zvVector4f(x, -h, z));
            zvVector4f toCorner;
            toCorner.setSub(corner, face);
            zvVector4f separating = normal;
            // Negative means penetration: with h = 0.5, lower at y = 0 and upper at y = 0.98, both
            // unrotated, the corners are at 0.48 and the face at 0.5, giving -0.02.
            separating.setW(toCorner.dot<3>(normal));
            points[k] = zvContactPoint(corner, separating);
        }
    }
} // namespace zvpTest
