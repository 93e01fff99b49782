#pragma once

// The solver cost of a constraint: what its Jacobians need in the island's
// schema buffer, result slots and temporary elements.

#include <Common/Base/Types/zvBaseTypes.h>

struct zvpConstraintInfo
{
    /// Largest schema of any single constraint summed here, bytes.
    zvInt32 m_maxSizeOfSchema;
    /// Bytes of Jacobian schema.
    zvInt32 m_sizeOfSchemas;
    zvInt32 m_numSolverResults;
    zvInt32 m_numSolverElemTemps;

    ZV_FORCE_INLINE void clear()
    {
        m_maxSizeOfSchema = 0;
        m_sizeOfSchemas = 0;
        m_numSolverResults = 0;
        m_numSolverElemTemps = 0;
    }

    /// Adds one atom's cost: schema bytes, solver results and temporary elements.
    ZV_FORCE_INLINE void add(int sizeOfSchemas, int numSolverResults, int numSolverElemTemps)
    {
        m_sizeOfSchemas += sizeOfSchemas;
        m_numSolverResults += numSolverResults;
        m_numSolverElemTemps += numSolverElemTemps;
    }

    /// Keeps the larger largest schema and sums the other three counters.
    ZV_FORCE_INLINE void add(const zvpConstraintInfo& other)
    {
        m_maxSizeOfSchema = m_maxSizeOfSchema > other.m_maxSizeOfSchema ? m_maxSizeOfSchema : other.m_maxSizeOfSchema;
        add(other.m_sizeOfSchemas, other.m_numSolverResults, other.m_numSolverElemTemps);
    }
};
static_assert(sizeof(zvpConstraintInfo) == 16);
