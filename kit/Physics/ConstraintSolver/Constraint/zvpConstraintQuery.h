#pragma once

// The records handed to every Jacobian builder: the step information, the
// query input (bodies, transforms, stiffness) and output (write cursors),
// the solver results and element temps, and the step's violated constraints.

#include <Common/Base/Math/Vector/zvVector4f.h>

#include <atomic>

class zvTransformf;
class zvpVelocityAccumulator;
class zvpConstraintInstance;
class zvpJacobianSchema;
class zvpConstraintQueryIn;

/// Impulse and residual of one solver row.
class zvpSolverResults
{
public:
    zvReal m_impulseApplied;
    zvReal m_internalSolverData;
};
static_assert(sizeof(zvpSolverResults) == 8);

/// One accumulated impulse or clip ratio of a schema during a solve.
class zvpSolverElemTemp
{
public:
    zvReal m_impulseApplied;
};
static_assert(sizeof(zvpSolverElemTemp) == 4);

struct alignas(16) zvpConstraintQueryStepInfo
{
    zvReal m_substepDeltaTime;
    /// Turns a force or torque limit into an impulse limit.
    zvReal m_microStepDeltaTime;
    zvReal m_substepInvDeltaTime;
    zvReal m_frameDeltaTime;
    zvReal m_frameInvDeltaTime;
    zvReal m_invNumSteps;
    zvReal m_invNumStepsTimesMicroSteps;
    /// Turns a position error into a target velocity.
    zvReal m_rhsFactor;
    /// Multiplies effective masses.
    zvReal m_virtMassFactor;
    zvReal m_frictionRhsFactor;
};

/// Writes the header schema at the cursor and advances it.
typedef void (*zvpBeginConstraintsFunc)(const zvpConstraintQueryIn& in, zvpJacobianSchema*& cursor,
                                        zvpSolverResults* results, int solverResultStriding);

/// Counts every recorder of a step; keeps the first 128.
struct zvpViolatedConstraintArray
{
    static constexpr int CAPACITY = 128;

    void reset() { m_numConstraints.store(0, std::memory_order_relaxed); }
    /// Safe from any number of threads: each writes only the slot its fetch returned.
    void record(zvpConstraintInstance* constraint)
    {
        const int index = m_numConstraints.fetch_add(1, std::memory_order_relaxed);
        if (index < CAPACITY)
            m_constraints[index] = constraint;
    }

    std::atomic<zvInt32> m_numConstraints;
    zvpConstraintInstance* m_constraints[CAPACITY];
};
static_assert(sizeof(std::atomic<zvInt32>) == 4 && std::atomic<zvInt32>::is_always_lock_free);

class alignas(16) zvpConstraintQueryIn : public zvpConstraintQueryStepInfo
{
public:
    const zvpVelocityAccumulator* m_bodyA;
    const zvpVelocityAccumulator* m_bodyB;
    const zvTransformf* m_transformA;
    const zvTransformf* m_transformB;
    zvReal m_tau;
    zvReal m_damping;
    /// The same value in all lanes.
    zvVector4f m_maxConstraintViolationSqrd;
    zvpConstraintInstance* m_constraintInstance;
    /// Null: nothing is recorded.
    zvpViolatedConstraintArray* m_violatedConstraints;
    zvUint32 m_accumulatorIndexA;
    zvUint32 m_accumulatorIndexB;
    zvpBeginConstraintsFunc m_beginConstraints;
};

class zvpConstraintQueryOut
{
public:
    /// Write cursor of the schema stream, advanced by every builder.
    zvpJacobianSchema* m_jacobianSchemas;
    /// The constraint's runtime: motor targets, limit angles, counters, last step's solver results.
    void* m_constraintRuntime;
    void* m_constraintRuntimeInMainMemory;
};
