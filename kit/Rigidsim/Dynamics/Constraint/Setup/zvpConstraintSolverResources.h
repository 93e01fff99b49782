#pragma once

// One scratch buffer of a time-of-impact solve split into accumulators, their
// rotation backups, three schema parts (one per priority class) and solver
// temporaries, so bodies and constraints can be added to the solve step by step.

#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Types/zvBaseTypes.h>

class zvpConstraintInstance;
class zvpConstraintQueryIn;
class zvpJacobianSchema;
class zvpVelocityAccumulator;
struct zvStepInfo;
struct zvpSolverElemTemp;
struct zvpSolverInfo;

struct zvpConstraintSolverResources
{
    struct BufferState
    {
        zvpJacobianSchema* m_begin;
        zvpJacobianSchema* m_end;
        /// Where the next schema is written.
        zvpJacobianSchema* m_current;
        /// End of the schemas already solved.
        zvpJacobianSchema* m_lastProcessed;
    };
    /// The rotation rows of the accumulator of the same index, as built.
    struct VelocityAccumTransformBackup
    {
        zvVector4f m_rotation[3];
    };
    static constexpr int NUM_PRIORITY_CLASSES = 3;
    static constexpr int NUM_PRIORITIES = 6;

    zvStepInfo* m_stepInfo;
    zvpSolverInfo* m_solverInfo;
    zvpConstraintQueryIn* m_constraintQueryInput;
    zvpVelocityAccumulator* m_accumulators;
    zvpVelocityAccumulator* m_accumulatorsEnd;
    zvpVelocityAccumulator* m_accumulatorsCurrent;
    VelocityAccumTransformBackup* m_accumulatorsBackup;
    VelocityAccumTransformBackup* m_accumulatorsBackupEnd;
    BufferState m_schemas[NUM_PRIORITY_CLASSES];
    /// Priority class (0 to 2) of each constraint priority 0 to 5.
    zvUint8 m_priorityClassMap[NUM_PRIORITIES];
    zvpSolverElemTemp* m_elemTemp;
    zvpSolverElemTemp* m_elemTempEnd;
    zvpSolverElemTemp* m_elemTempCurrent;
    zvpSolverElemTemp* m_elemTempLastProcessed;
};

/// Appended for every constraint built into a time-of-impact solve.
struct zvpConstraintSchemaInfo
{
    zvpConstraintInstance* m_constraint;
    zvpJacobianSchema* m_schema;
    /// The smaller allowed penetration depth of the two bodies' collidables.
    zvReal m_allowedPenetrationDepth;
};
