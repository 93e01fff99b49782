#pragma once

// The bookkeeping every chain data's Jacobian build shares: the header, a
// local query re-pointed at each link's bodies, the chain's checks and the
// accumulator offsets of the chained bodies.

#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Physics/ConstraintSolver/Constraint/zvpConstraintQuery.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianChainSchemas.h>

class zvpConstraintChainInstance;

class zvpChainJacobianSetup
{
public:
    /// Writes the header and collects the accumulators of the links that have one of numInfos records.
    zvpChainJacobianSetup(const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out, int numInfos);

    /// Points the local query at link i's bodies; the pivots taken to world space.
    void setLink(int i, const zvVector4f& pivotInA, const zvVector4f& pivotInB, zvVector4f& pivotAOut,
                 zvVector4f& pivotBOut);
    /// Reports a link count that does not match the accumulators.
    void checkAccumulators() const;

    /// The chain's schema, right after the header.
    template <class T> T* schema(const zvpConstraintQueryOut& out) const
    {
        return reinterpret_cast<T*>(out.m_jacobianSchemas);
    }

    zvpConstraintQueryIn m_in;
    /// The runtime given with the query (the output's is cleared).
    void* m_runtime;
    zvpConstraintChainInstance* m_chain;
    const char* m_accumulatorsBase;
    /// Links built: the chained bodies less one, at most the number of records.
    int m_numLinks;
    zvInplaceArray<zvpVelocityAccumulatorOffset, 32> m_offsets;
};
