#pragma once

// Chain solves: each pass solves the coupled system of all links of a chain
// with one forward and one backward substitution over the factorization and
// applies every link's impulses in the backward sweep. All take (solver
// information, step record, accumulator array base, schema, first element
// temp); the chain writes its own temp areas in the schema.

#include <Physics/ConstraintSolver/Accumulator/zvpVelocityAccumulator.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianChainSchemas.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverInfo.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverStepTemp.h>

class zvpSolverElemTemp;

void zvpSolveStiffSpringChain(const zvpSolverInfo& info, const zvSolverStepTemp& step,
                              zvpVelocityAccumulator* accumulators, zvpJacobianStiffSpringChainSchema& schema,
                              zvpSolverElemTemp* temps);
void zvpSolveBallSocketChain(const zvpSolverInfo& info, const zvSolverStepTemp& step,
                             zvpVelocityAccumulator* accumulators, zvpJacobianBallSocketChainSchema& schema,
                             zvpSolverElemTemp* temps);
/// Rows and blocks are rebuilt from the predicted bodies on the thread's stack allocator every pass.
void zvpSolveStabilizedBallSocketChain(const zvpSolverInfo& info, const zvSolverStepTemp& step,
                                       zvpVelocityAccumulator* accumulators,
                                       zvpJacobianStabilizedBallSocketChainSchema& schema, zvpSolverElemTemp* temps);
/// Motor rows outside their bounds are held and taken out of the coupled solve; the held states stay.
void zvpSolvePoweredChain(const zvpSolverInfo& info, const zvSolverStepTemp& step, zvpVelocityAccumulator* accumulators,
                          zvpJacobianPoweredChainSchema& schema, zvpSolverElemTemp* temps);

/// The three rows of one stabilized link from the bodies predicted by their summed velocities.
void zvpBuildChainLinkRows(const zvpSolverInfo& info, const zvpChainLinkData& link, const zvpVelocityAccumulator& bodyA,
                           const zvpVelocityAccumulator& bodyB, zvSimdReal virtMassFactor,
                           zvp1Lin2AngJacobian* rowsOut);
