#pragma once

// Per-pair warm start of the physics GSK, kept in agent memory between steps.

#include <Common/Base/Types/zvBaseTypes.h>

class zvpConvexShape;
class zvpTriangleShape;
class zvTransformf;

struct zvpGskCache
{
    enum
    {
        /// m_gskFlags: triangle welding changed the agent's new point.
        GSK_FLAGS_WELD_MODIFIED = 0x10
    };

    /// First m_dimA ids are A's, the next m_dimB are B's.
    zvUint16 m_vertexIds[4];
    zvUint8 m_dimA;
    zvUint8 m_dimB;
    /// Low nibble: A's largest simplex dimension, high nibble: B's (15 = no limit).
    zvUint8 m_maxDims;
    zvUint8 m_gskFlags;

    /// One vertex of each side, A's the farthest towards B and B's the farthest back towards it.
    void init(const zvpConvexShape* shapeA, const zvpConvexShape* shapeB, const zvTransformf& aTb);
    /// B's simplex is the whole triangle; an extruded triangle falls back to init.
    void initTriangle(const zvpConvexShape* shapeA, const zvpTriangleShape* triangleB, const zvTransformf& aTb);

    /// 1 <= dims, dimA + dimB <= 4.
    bool isValid() const { return m_dimA >= 1 && m_dimB >= 1 && m_dimA <= 3 && m_dimB <= 3 && m_dimA + m_dimB <= 4; }

    static int maxDimOf(const zvpConvexShape* shape);
};
static_assert(sizeof(zvpGskCache) == 12 && alignof(zvpGskCache) == 2);

struct alignas(16) zvGskCache16 : public zvpGskCache
{
};
static_assert(sizeof(zvGskCache16) == 16);
