#pragma once

// Row velocities of one constraint's schemas for a time-of-impact event: the
// continuous simulation reads them to decide whether the constraint is still
// violated.

#include <Physics/ConstraintSolver/Accumulator/zvpVelocityAccumulator.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianSchema.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverInfo.h>

/// Walks from the constraint's header to its end (END or the next HEADER) and writes one float per row, contacts
/// only while approaching (min(s, 0)), three per stable ball socket. Stops when a row would pass the capacity.
/// Returns the count written; 0 when the first schema is no header. The accumulators are in the solver context.
int zvpSolverGetToiVelocities(const zvpSolverInfo& info, const zvpJacobianSchema* schemas,
                              const zvpVelocityAccumulator* accumulators, int capacity, zvReal* velocitiesOut);
