/*
 * Sets up small two-body problems for the constraint solver's row builders and works out the
 * expected effective masses on a separate path. Plain body values are turned into accumulators,
 * and the fixture aims the query input at two of them and the query output at its own byte
 * buffers. A test lets a builder write through the output and then reads the result back by byte
 * offset. The double-precision helpers start again from the plain body values, not from the
 * accumulators, so a mistake in an accumulator shows up as a difference. Both paths have to agree
 * that a keyframed body contributes nothing.
 */
#pragma once

// Build-context accumulators made the way the rigid-body motions make them,
// a query input over two of them, a schema buffer, and the brute-force
// effective mass J M^-1 J^T in double precision.

#include <Physics/ConstraintSolver/Accumulator/zvpVelocityAccumulator.h>
#include <Physics/ConstraintSolver/Constraint/zvpConstraintQuery.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianBuilder.h>
#include <Common/Base/Math/Matrix/zvRotationf.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>

#include <array>
#include <cstring>
#include <random>

namespace zvpTest
{
    // The defaults describe a unit-mass body at rest at the origin. The inverse masses keep their
    // values even when m_kind is keyframed, so code that reads them must look at the kind first.
    struct Body
    {
        zvpVelocityAccumulator::zvpAccumulatorType m_kind = zvpVelocityAccumulator::ZV_RIGID_BODY;
        zvRotationf m_rotation = identityRotation();
        zvVector4f m_invInertia = zvVector4f(1.0f, 1.0f, 1.0f);
        zvReal m_invMass = 1.0f;
        zvVector4f m_centerOfMass = zvVector4f(0.0f, 0.0f, 0.0f);
        zvVector4f m_linearVel = zvVector4f(0.0f, 0.0f, 0.0f);
        /// World space.
        zvVector4f m_angularVel = zvVector4f(0.0f, 0.0f, 0.0f);

        static zvRotationf identityRotation()
        {
            zvRotationf r;
            r.setIdentity();
            return r;
        }
    };

    /// Columns: the world-to-principal rotation (the transpose of the body rotation);
    /// angular velocity in the principal frame; keyframed bodies get zero inverse masses.
    inline void buildAccumulator(const Body& b, zvpVelocityAccumulator& acc)
    {
        // Clears each byte first, so fields that are not assigned below read as zero.
        std::memset(static_cast<void*>(&acc), 0, sizeof(acc));
        acc.setTypeAndContext(b.m_kind, zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_BUILD_JACOBIANS);
        acc.m_gravityFactor = b.m_kind == zvpVelocityAccumulator::ZV_KEYFRAMED_RIGID_BODY ? 0.0f : 1.0f;
        // Has to be set before the angular velocity, which is rotated by this matrix two lines
        // further down.
        acc.getWorldToPrincipal().setTranspose(b.m_rotation);
        acc.m_linearVel = b.m_linearVel;
        // For a body turned 90 degrees about z, a world angular velocity of (1, 0, 0) becomes (0,
        // -1, 0) here.
        acc.m_angularVel.setRotatedDir(acc.getWorldToPrincipal(), b.m_angularVel);
        // The vector carries the inverse inertia in xyz and the inverse mass in w, so zeroing it
        // makes a keyframed body immovable in both translation and rotation.
        if (b.m_kind == zvpVelocityAccumulator::ZV_KEYFRAMED_RIGID_BODY)
            acc.m_invMasses.setZero();
        else
            acc.m_invMasses.setXYZ_W(b.m_invInertia, zvSimdReal(b.m_invMass));
        acc.m_centerOfMassInWorld = b.m_centerOfMass;
    }

    /// Two accumulators with their transforms, a query input over them and a zeroed schema buffer.
    struct Fixture
    {
        // m_in and m_out hold addresses inside this object, so a fixture must be used where it was
        // built and not copied.
        zvpVelocityAccumulator m_bodies[2];
        zvTransformf m_transforms[2];
        zvpConstraintQueryIn m_in;
        zvpConstraintQueryOut m_out;
        alignas(16) unsigned char m_buffer[1024];
        alignas(16) unsigned char m_runtime[256];

        Fixture(const Body& a = Body(), const Body& b = Body())
        {
            buildAccumulator(a, m_bodies[0]);
            buildAccumulator(b, m_bodies[1]);
            // The translation is the centre of mass, so the body's origin and its centre of mass
            // coincide in these set-ups.
            m_transforms[0].set(a.m_rotation, a.m_centerOfMass);
            m_transforms[1].set(b.m_rotation, b.m_centerOfMass);
            std::memset(static_cast<void*>(&m_in), 0, sizeof(m_in));
            // Frame, substep and micro step all last 1/60, which is why the inverse step counts
            // below are 1. A change to one of these values needs the matching change to the
            // others.
            m_in.m_substepDeltaTime = 1.0f / 60.0f;
            m_in.m_microStepDeltaTime = 1.0f / 60.0f;
            m_in.m_substepInvDeltaTime = 60.0f;
            m_in.m_frameDeltaTime = 1.0f / 60.0f;
            m_in.m_frameInvDeltaTime = 60.0f;
            m_in.m_invNumSteps = 1.0f;
            m_in.m_invNumStepsTimesMicroSteps = 1.0f;
            // Equals m_tau times m_substepInvDeltaTime, 0.6 * 60 = 36.
            m_in.m_rhsFactor = 36.0f;
            m_in.m_virtMassFactor = 0.9f;
            m_in.m_frictionRhsFactor = 18.0f;
            m_in.m_tau = 0.6f;
            m_in.m_damping = 1.0f;
            // With the largest real as the limit, no finite squared violation can exceed it.
            m_in.m_maxConstraintViolationSqrd.setAll(ZV_REAL_MAX);
            m_in.m_bodyA = &m_bodies[0];
            m_in.m_bodyB = &m_bodies[1];
            m_in.m_transformA = &m_transforms[0];
            m_in.m_transformB = &m_transforms[1];
            // These indices are not the positions 0 and 1 in m_bodies; the bodies themselves are
            // given by the pointers above.
            m_in.m_accumulatorIndexA = 1;
            m_in.m_accumulatorIndexB = 2;
            m_in.m_beginConstraints = zvpWriteJacobianHeaderSchema;
            std::memset(m_buffer, 0, sizeof(m_buffer));
            std::memset(m_runtime, 0, sizeof(m_runtime));
            rewind();
        }

        // Moves the write positions back to the start but leaves the bytes alone, so old contents
        // stay readable until they are overwritten.
        void rewind()
        {
            m_out.m_jacobianSchemas = reinterpret_cast<zvpJacobianSchema*>(m_buffer);
            m_out.m_constraintRuntime = m_runtime;
            m_out.m_constraintRuntimeInMainMemory = m_runtime;
        }
        // Bytes between the start of the buffer and the current schema pointer: 0 after rewind, 48
        // once the pointer has been moved on by 48.
        int written() const { return int(reinterpret_cast<unsigned char*>(m_out.m_jacobianSchemas) - m_buffer); }
        // The offset counts bytes, not elements of T, and must suit T's alignment; the buffer
        // itself starts on a 16-byte boundary.
        template <class T> T& at(int offset) { return *reinterpret_cast<T*>(m_buffer + offset); }
        // Copying the bytes lets the offset be unaligned. Exactly four are copied, so zvReal has
        // to be a 4-byte type.
        zvReal floatAt(int offset) const
        {
            zvReal f;
            std::memcpy(&f, m_buffer + offset, 4);
            return f;
        }
        int typeAt(int offset) const { return m_buffer[offset]; }
    };

    typedef std::array<double, 3> Vec3d;

    // Drops the w component.
    inline Vec3d toD(const zvVector4f& v)
    {
        return {v.getComponent<0>(), v.getComponent<1>(), v.getComponent<2>()};
    }
    inline Vec3d cross(const Vec3d& a, const Vec3d& b)
    {
        return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    }

    /// w^T R diag(I) R^T w of a body, in double.
    inline double angularTerm(const Body& b, const Vec3d& w)
    {
        double sum = 0.0;
        const Vec3d inertia = toD(b.m_invInertia);
        // Projects w on each principal axis, squares it and weights it by that axis's inverse
        // inertia. With no rotation, w = (0, 2, 0) and an inverse inertia of (1, 0.5, 1) give 2 *
        // 2 * 0.5 = 2.
        for (int k = 0; k < 3; k++)
        {
            double local = 0.0; // column k of R dotted with w
            for (int r = 0; r < 3; r++)
                local += double(b.m_rotation.getElement(r, k)) * w[r];
            sum += local * local * inertia[k];
        }
        return sum;
    }

    // The kind decides, because a keyframed Body still carries its nonzero m_invMass.
    inline double invMassOf(const Body& b)
    {
        return b.m_kind == zvpVelocityAccumulator::ZV_KEYFRAMED_RIGID_BODY ? 0.0 : b.m_invMass;
    }

    /// J M^-1 J^T of a linear row with lever arms from pA and pB.
    inline double linearDiag(const Body& a, const Body& b, const zvVector4f& dir, const zvVector4f& pA,
                             const zvVector4f& pB)
    {
        // The inverse masses are added without a factor |dir|^2, so dir must have unit length. For
        // a default body A against a keyframed B, dir = (1, 0, 0) and pA = (0, 1, 0) give rA x d =
        // (0, 0, -1), so the angular part is 1, the mass part is 1 and the result is 2.
        const Vec3d d = toD(dir), ca = toD(a.m_centerOfMass), cb = toD(b.m_centerOfMass);
        const Vec3d pa = toD(pA), pb = toD(pB);
        const Vec3d rA = {pa[0] - ca[0], pa[1] - ca[1], pa[2] - ca[2]};
        const Vec3d rB = {pb[0] - cb[0], pb[1] - cb[1], pb[2] - cb[2]};
        const bool inA = a.m_kind != zvpVelocityAccumulator::ZV_KEYFRAMED_RIGID_BODY;
        const bool inB = b.m_kind != zvpVelocityAccumulator::ZV_KEYFRAMED_RIGID_BODY;
        return (inA ? angularTerm(a, cross(rA, d)) : 0.0) + (inB ? angularTerm(b, cross(rB, d)) : 0.0) + invMassOf(a) +
               invMassOf(b);
    }

    /// J M^-1 J^T of an angular row about axis.
    inline double angularDiag(const Body& a, const Body& b, const zvVector4f& axis)
    {
        // An angular row has no linear part, so the inverse masses do not appear. Two default
        // bodies and a unit axis give 1 + 1 = 2.
        const bool inA = a.m_kind != zvpVelocityAccumulator::ZV_KEYFRAMED_RIGID_BODY;
        const bool inB = b.m_kind != zvpVelocityAccumulator::ZV_KEYFRAMED_RIGID_BODY;
        return (inA ? angularTerm(a, toD(axis)) : 0.0) + (inB ? angularTerm(b, toD(axis)) : 0.0);
    }

    // Draws from the caller's generator and advances it, so successive calls give different
    // rotations. The angle lies between -3 and 3 radians.
    inline zvRotationf randomRotation(std::mt19937& rng)
    {
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        zvVector4f axis(u(rng), u(rng), u(rng) + 0.1f);
        axis.normalize<3>();
        zvRotationf r;
        r.setAxisAngle(axis, u(rng) * 3.0f);
        return r;
    }
} // namespace zvpTest
