#pragma once

// Up to four contact points of a convex pair, kept between steps by the
// features (vertex ids) they came from. Layout is fixed: agents reserve it.

#include <Common/Base/Types/zvBaseTypes.h>

struct alignas(4) zvpGskManifold
{
    struct ContactPoint
    {
        /// 0 marks a point to be discarded.
        zvUint8 m_dimA;
        zvUint8 m_dimB;
        /// Contact manager id, 0xFFFF for none.
        zvUint16 m_id;
        /// 16 x index into the vertex-id block, A's first.
        zvUint8 m_vert[4];
    };

    zvUint8 m_numVertsA;
    zvUint8 m_numVertsB;
    zvUint8 m_numContactPoints;
    zvUint8 m_padding;
    /// The points, then the vertex-id block right after the last one.
    ContactPoint m_contactPoints[4];
    zvUint16 m_idStorage[16];

    void init()
    {
        m_numVertsA = m_numVertsB = m_numContactPoints = 0;
        m_padding = 0;
    }
    zvUint16* getVertexIds() { return reinterpret_cast<zvUint16*>(reinterpret_cast<zvUint8*>(this) + 4 + 8 * m_numContactPoints); }
    const zvUint16* getVertexIds() const
    {
        return reinterpret_cast<const zvUint16*>(reinterpret_cast<const zvUint8*>(this) + 4 + 8 * m_numContactPoints);
    }
    int getNumVertices() const { return m_numVertsA + m_numVertsB; }
    int getTotalSizeInBytes() const { return 4 + 8 * m_numContactPoints + 2 * getNumVertices(); }
};
static_assert(sizeof(zvpGskManifold::ContactPoint) == 8);
static_assert(sizeof(zvpGskManifold) == 68);
