#pragma once

// What the solver tests share: a schema stream written by hand, a small
// accumulator array already in the solver context, and a harness that steps
// a set of rigid bodies through the builders, the full solve and a position
// integration of its own (the world's integration comes later).

#include <Physics/ConstraintSolver/Accumulator/zvpVelocityAccumulator.h>
#include <Physics/ConstraintSolver/Constraint/zvpConstraintQuery.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianSchema.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianSchemas.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverInfo.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverInfoSetup.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Common/Base/Types/Physics/ContactPoint/zvContactPoint.h>

#include <cstring>
#include <vector>

namespace zvpTest
{
    /// Schemas copied one after the other into an aligned buffer, each stamped with its type.
    class SchemaStream
    {
    public:
        SchemaStream() { std::memset(m_bytes, 0, sizeof(m_bytes)); }

        /// A record whose type byte is already set.
        template <class T> T& raw(const T& schema)
        {
            std::memcpy(static_cast<void*>(m_bytes + m_size), &schema, sizeof(T));
            T& placed = *reinterpret_cast<T*>(m_bytes + m_size);
            m_size += int(sizeof(T));
            return placed;
        }
        /// A schema with the type in the lowest byte of its first float. Rows along y or z keep that float a
        /// denormal, which reads as 0: the type byte then changes no result.
        template <class T> T& add(zvpJacobianSchema::SchemaType type, const T& schema)
        {
            T& placed = raw(schema);
            *reinterpret_cast<zvUint8*>(&placed) = type;
            return placed;
        }
        zvpJacobianHeaderSchema& header(int bodyA, int bodyB);
        void gotoBy(int offset);
        void end() { m_bytes[m_size] = zvpJacobianSchema::SCHEMA_TYPE_END, m_size += 16; }

        const zvpJacobianSchema* schemas() const { return reinterpret_cast<const zvpJacobianSchema*>(m_bytes); }
        zvpJacobianSchema* cursor() { return reinterpret_cast<zvpJacobianSchema*>(m_bytes + m_size); }

        alignas(16) unsigned char m_bytes[4096];
        int m_size = 0;
    };

    /// Accumulator 0 is the fixed dummy, 1..n free bodies with unit masses, then the terminator; all in the
    /// solver context with zero velocities.
    struct SolverBodies
    {
        explicit SolverBodies(int numBodies = 2);

        zvpVelocityAccumulator& operator[](int i) { return m_accumulators[i]; }
        zvpVelocityAccumulator* data() { return m_accumulators.data(); }
        /// The bytes of every record, for bit-for-bit comparisons.
        std::vector<unsigned char> bytes() const;

        std::vector<zvpVelocityAccumulator> m_accumulators;
    };

    /// Solver information with the world's defaults at 60 Hz.
    zvpSolverInfo defaultSolverInfo(int numSteps = 4, int numMicroSteps = 1);

    /// A row along dir through the centres (no angular part) with effective mass a and right-hand side rhs.
    zvp1Lin2AngJacobian linearRow(const zvVector4f& dir, zvReal a, zvReal rhs, zvReal angularBW = 0.0f);
    /// An angular row about axis for both bodies (B with the opposite sign).
    zvp2AngJacobian angularRow(const zvVector4f& axis, zvReal a, zvReal rhs);

    struct RigidBody
    {
        zvVector4f m_position = zvVector4f(0.0f, 0.0f, 0.0f);
        zvQuaternionf m_rotation = zvQuaternionf::getIdentity();
        zvVector4f m_linearVel = zvVector4f(0.0f, 0.0f, 0.0f);
        /// World space.
        zvVector4f m_angularVel = zvVector4f(0.0f, 0.0f, 0.0f);
        zvReal m_invMass = 1.0f;
        /// Principal axes are the body axes.
        zvVector4f m_invInertia = zvVector4f(1.0f, 1.0f, 1.0f);
    };

    /// Steps bodies through the builders and the full solve at 60 Hz; accumulator i + 1 is body i, 0 the
    /// fixed dummy at the origin.
    class SolverHarness
    {
    public:
        static constexpr zvReal FRAME_DELTA_TIME = 1.0f / 60.0f;

        explicit SolverHarness(int numBodies);

        /// Accumulators in the build context from the bodies; an empty stream.
        void beginStep();
        /// The query input over two accumulators (0: the dummy); its runtime and results come from a fresh
        /// slice of the harness's own buffer.
        zvpConstraintQueryIn& query(int accumulatorA, int accumulatorB);
        /// Ends the stream, zeroes the temps, solves, exports the results and integrates the positions from the
        /// summed velocities.
        void solveAndIntegrate();

        zvVector4f worldPoint(int body, const zvVector4f& local) const;
        /// The four bottom corners of cube upper (half extent h) against the top face of cube lower, or of the
        /// ground plane y = 0 when lower is negative: normals from lower to upper, signed distances in w.
        void cubeOnCubeContact(int upper, int lower, zvReal h, zvContactPoint* points) const;

        std::vector<RigidBody> m_bodies;
        zvpSolverInfo m_info;
        zvpConstraintQueryIn m_in;
        zvpConstraintQueryOut m_out;

    private:
        std::vector<zvpVelocityAccumulator> m_accumulators;
        std::vector<zvTransformf> m_transforms;
        std::vector<zvpSolverElemTemp> m_temps;
        std::vector<zvVector4f> m_stream;
        std::vector<zvVector4f> m_runtime;
        int m_runtimeUsed = 0;
    };
} // namespace zvpTest
