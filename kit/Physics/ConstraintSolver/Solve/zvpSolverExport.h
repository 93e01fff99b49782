#pragma once

// After a solve: impulses and residuals of every row into the constraints'
// results, friction memory into the contact atoms, and the list of
// constraints whose impulse reached its limit. The list is written over the
// start of the schema buffer, which the walk has already read.

#include <Physics/ConstraintSolver/Accumulator/zvpVelocityAccumulator.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianSchemas.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverInfo.h>

#include <cstddef>

struct zvpImpulseLimitBreachedHeader
{
    zvUint32 m_numBreached;
    zvUint32 m_unused;
    /// A further list; the export leaves it as it is.
    zvpImpulseLimitBreachedHeader* m_next;
};
static_assert(sizeof(zvpImpulseLimitBreachedHeader) == 16 && offsetof(zvpImpulseLimitBreachedHeader, m_next) == 8);

struct zvpImpulseLimitBreachedElem
{
    /// Value of m_type for a contact point; every other constraint has 0.
    static constexpr zvUint32 TYPE_CONTACT_POINT = 0x00010000;

    zvUint32 m_type;
    zvUint32 m_unused;
    zvpConstraintInstance* m_constraintInstance;
    /// The contact point's results; null for other constraints.
    zvpSolverResults* m_solverResult;
};
static_assert(sizeof(zvpImpulseLimitBreachedElem) == 24 &&
              offsetof(zvpImpulseLimitBreachedElem, m_constraintInstance) == 8 &&
              offsetof(zvpImpulseLimitBreachedElem, m_solverResult) == 16);

/// Walks the stream from schemas (a header, end or goto schema) with the temps the solve accumulated and the
/// accumulators it left (base of the array, indexed by the headers). Returns schemas, now the breach list's
/// head; its elements follow at byte 16. A stream that cannot be read on is reported and ends the walk with
/// the count so far.
zvpImpulseLimitBreachedHeader* zvpExportSolverResults(const zvpSolverInfo& info, const zvpSolverElemTemp* temps,
                                                      zvpJacobianSchema* schemas,
                                                      const zvpVelocityAccumulator* accumulators);
