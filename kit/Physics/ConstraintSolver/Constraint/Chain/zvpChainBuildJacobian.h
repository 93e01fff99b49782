#pragma once

// Rows of chain links and the builders of the stiff-spring, ball-socket and
// stabilized ball-socket chain schemas, with the two factorizations of the
// block-tridiagonal system of a chain: scalar for one row per link, 3 x 3
// blocks for three.

#include <Physics/ConstraintSolver/Constraint/zvpConstraintQuery.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianChainSchemas.h>

/// Three rows along the world axes, both lever arms from the midpoint of the pivots.
void zvpBuildBallSocketChainLinkRows(const zvVector4f& pivotA, const zvVector4f& pivotB, const zvpConstraintQueryIn& in,
                                     zvp1Lin2AngJacobian* rowsOut);
/// Three rows along the world axes, each body's lever arm from its own pivot.
void zvpBuildChainLinkLinearRows(const zvVector4f& pivotA, const zvVector4f& pivotB, const zvpConstraintQueryIn& in,
                                 zvp1Lin2AngJacobian* rowsOut);
/// As zvpBuildChainLinkLinearRows; an error longer than m_rhsFactor * maxErrorDistance pulls both levers
/// towards the centres of mass and scales the right-hand sides by the same f = (bound / length)^(1/4).
void zvpBuildPoweredChainLinkRows(const zvVector4f& pivotA, const zvVector4f& pivotB, zvReal maxErrorDistance,
                                  const zvpConstraintQueryIn& in, zvp1Lin2AngJacobian* rowsOut);

/// Scalar factorization of n rows (one per link) into n triples; outSize must be 12n bytes.
void zvpBuildStiffSpringChainTriples(int n, zvReal cfm, const zvp1Lin2AngJacobian* rows,
                                     const zvpVelocityAccumulatorOffset* offsets, const void* accumulatorsBase,
                                     zvpConstraintChainTriple* triplesOut, int outSize);
/// 3 x 3 block factorization of 3n rows (three per link) into n triples; outSize must be 144n bytes. A block
/// that stays singular after the diagonal floor inverts to zero: its link gets no impulse.
void zvpBuildBallSocketChainMatrixTriples(int n, zvReal cfm, const zvp1Lin2AngJacobian* rows,
                                          const zvpVelocityAccumulatorOffset* offsets, const void* accumulatorsBase,
                                          zvpConstraintChainMatrixTriple* triplesOut, int outSize);

/// Type 39 at the cursor over the rows the caller wrote at the schema's elements (ending at rowsEnd).
void zvpBuildStiffSpringChainJacobian(int n, zvReal tau, zvReal damping, zvReal cfm,
                                      const zvpVelocityAccumulatorOffset* offsets, const void* accumulatorsBase,
                                      const void* rowsEnd, const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out);
/// Type 40 at the cursor over the 3n rows the caller wrote.
void zvpBuildBallSocketChainJacobian(int n, zvReal tau, zvReal damping, zvReal cfm,
                                     const zvpVelocityAccumulatorOffset* offsets, const void* accumulatorsBase,
                                     const void* rowsEnd, const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out);
/// Completes type 41 at the cursor around the link records the caller wrote (ending at linkDataEnd).
void zvpBuildStabilizedBallSocketChainJacobian(int n, zvReal tau, zvReal damping, zvReal cfm,
                                               const zvpVelocityAccumulatorOffset* offsets, const void* linkDataEnd,
                                               const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out);

/// Body k's accumulator.
ZV_FORCE_INLINE const zvpVelocityAccumulator& zvpChainBody(const void* accumulatorsBase,
                                                           const zvpVelocityAccumulatorOffset* offsets, int k)
{
    return *reinterpret_cast<const zvpVelocityAccumulator*>(static_cast<const char*>(accumulatorsBase) + offsets[k]);
}
