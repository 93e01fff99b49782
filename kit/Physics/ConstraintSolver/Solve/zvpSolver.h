#pragma once

// The iterative velocity solve of one island, batch or time-of-impact event:
// a pass walks the schema stream once, solving every row against the bodies'
// accumulators and adding its impulse to the row's element temps; the full
// solve repeats passes over sub-steps and micro-steps and integrates the
// velocities in between. Nothing here allocates or locks: the caller owns the
// stream, the accumulators and the temps, and zeroes the temps per frame.

#include <Physics/ConstraintSolver/Accumulator/zvpVelocityAccumulator.h>
#include <Physics/ConstraintSolver/Constraint/zvpConstraintQuery.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianSchema.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverInfo.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverStepTemp.h>

class zvSolver
{
public:
    /// Selects the integration of a sub-step that another sub-step follows.
    struct IntermediateStep
    {
    };
    /// Selects the integration of the frame's last sub-step.
    struct LastStep
    {
    };

    /// One pass over the stream. The header schemas name bodies by index into accumulators.
    static void stepJacobian(const zvpSolverInfo& info, const zvSolverStepTemp& step, const zvpJacobianSchema* schemas,
                             zvpVelocityAccumulator* accumulators, zvpSolverElemTemp* temps);

    /// Turns build-context accumulators into solver-context ones: orientation quaternion, zero summed
    /// velocities, gravity for plain rigid bodies. A null end walks to the terminator.
    static void applyVelField(const zvpSolverInfo& info, const zvVector4f& gravity, zvpVelocityAccumulator* first,
                              const zvpVelocityAccumulator* end);

    /// Checks and clamps the velocities and folds the sub-step into the summed velocities; the final sum
    /// scale is not read.
    static void integrateVelocities(IntermediateStep, const zvpSolverInfo& info, const zvVector4f& gravity,
                                    const zvVector4f& finalSumScale, zvpVelocityAccumulator* first,
                                    const zvpVelocityAccumulator* end);
    /// The same for the last sub-step: the summed velocities become the position velocities, scaled by
    /// finalSumScale; gravity is not read.
    static void integrateVelocities(LastStep, const zvpSolverInfo& info, const zvVector4f& gravity,
                                    const zvVector4f& finalSumScale, zvpVelocityAccumulator* first,
                                    const zvpVelocityAccumulator* end);

    /// The integrate-velocities job: picks the form from the sub-step index; solveFinished tells whether it
    /// was the last. Returns 1.
    static int integrateStepVelocities(const zvpSolverInfo& info, int stepIndex, zvpVelocityAccumulator* first,
                                       const zvpVelocityAccumulator* end, bool& solveFinished);
    /// The apply-gravity job.
    static void applyStepGravity(const zvpSolverInfo& info, zvpVelocityAccumulator* first,
                                 const zvpVelocityAccumulator* end);

    /// NaN or absurd velocities become (1, 0, 0, 0) with a report; slow bodies slow down or stop, judged
    /// by the velocities before any repair.
    static void checkAndClampVelocities(const zvpSolverInfo& info, zvpVelocityAccumulator& body);
    /// One intermediate sub-step of the summed velocities; always adds m_gravityFactor x gravity.
    static void advanceSumVelocities(const zvpSolverInfo& info, zvpVelocityAccumulator& body,
                                     const zvVector4f& gravity);
    static void finishSumVelocities(const zvpSolverInfo& info, zvpVelocityAccumulator& body,
                                    const zvVector4f& finalSumScale);
};

/// The full solve of one island: prepares the accumulators, runs m_numSteps x max(1, m_numMicroSteps)
/// passes and integrates after every sub-step.
void zvpSolveConstraints(const zvpSolverInfo& info, const zvpJacobianSchema* schemas,
                         zvpVelocityAccumulator* accumulators, zvpSolverElemTemp* temps);

/// One pass of sub-step subStep; the micro-step index is not read.
void zvpSolveConstraintsBatch(const zvpSolverInfo& info, int subStep, int microStep, const zvpJacobianSchema* schemas,
                              zvpVelocityAccumulator* accumulators, zvpSolverElemTemp* temps);

/// One pass of sub-step subStep over the schemas before end, which must be a constraint's header that
/// zvpFindSolveParts gave (null: to the terminator).
void zvpSolveConstraintsBatchPart(const zvpSolverInfo& info, int subStep, const zvpJacobianSchema* schemas,
                                  const zvpJacobianSchema* end, zvpVelocityAccumulator* accumulators,
                                  zvpSolverElemTemp* temps);

/// Cuts one batch task's schemas into numParts parts of about equal bytes, each but the first beginning at
/// a constraint's header: starts[j - 1] is where part j begins (null when the schemas end before it) and
/// temps[j - 1] the temporaries the parts before it use. False, with nothing written, unless the schemas
/// hold only headers, contacts and their friction, which solve apart from one another.
bool zvpFindSolveParts(const zvpJacobianSchema* schemas, int numParts, const zvpJacobianSchema** starts, int* temps);

/// One pass with the caller's step record.
void zvpSolveConstraintsStep(const zvpSolverInfo& info, const zvSolverStepTemp& step, const zvpJacobianSchema* schemas,
                             zvpVelocityAccumulator* accumulators, zvpSolverElemTemp* temps);

/// One pass with the time-of-impact step record (0; 0, 0, 0, 0).
void zvpSolveConstraintsToi(const zvpSolverInfo& info, const zvpJacobianSchema* schemas,
                            zvpVelocityAccumulator* accumulators, zvpSolverElemTemp* temps);
