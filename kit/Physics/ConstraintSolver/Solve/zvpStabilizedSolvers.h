/*
 * Declares five free functions with one common parameter shape, so a caller can dispatch on the
 * schema type alone. Info, step and schema come in as const, while both velocity accumulators and
 * the element temps are open to writing, which is where results can go. The accumulators are
 * references, so two existing accumulators must be supplied even if one side never moves.
 */
#pragma once

// Position-stabilised and deformable schema solvers. The pass calls them for
// types 16, 18, 32, 34 and 35; each consumes exactly its own schema and the
// run of element temps that starts at `temps`.

#include <Physics/ConstraintSolver/Accumulator/zvpVelocityAccumulator.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianSchemas.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverInfo.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverStepTemp.h>

// No length comes with `temps`, so nothing here can check it: the caller must supply as many
// elements as this schema needs and advance its own pointer between calls.
void zvpSolveStableBallSocket(const zvpSolverInfo& info, const zvSolverStepTemp& step,
                              const zvpStableBallSocketSchema& schema, zvpVelocityAccumulator& bodyA,
                              zvpVelocityAccumulator& bodyB, zvpSolverElemTemp* temps);

void zvpSolveStableStiffSpring(const zvpSolverInfo& info, const zvSolverStepTemp& step,
                               const zvpStableStiffSpringSchema& schema, zvpVelocityAccumulator& bodyA,
                               zvpVelocityAccumulator& bodyB, zvpSolverElemTemp* temps);

void zvpSolveStableAngular3d(const zvpSolverInfo& info, const zvSolverStepTemp& step,
                             const zvpStableAngularSchema3d& schema, zvpVelocityAccumulator& bodyA,
                             zvpVelocityAccumulator& bodyB, zvpSolverElemTemp* temps);

void zvpSolveDeformableLinear(const zvpSolverInfo& info, const zvSolverStepTemp& step,
                              const zvpDeformableLinSchema& schema, zvpVelocityAccumulator& bodyA,
                              zvpVelocityAccumulator& bodyB, zvpSolverElemTemp* temps);

void zvpSolveDeformableAngular(const zvpSolverInfo& info, const zvSolverStepTemp& step,
                               const zvpDeformableAngSchema& schema, zvpVelocityAccumulator& bodyA,
                               zvpVelocityAccumulator& bodyB, zvpSolverElemTemp* temps);
