#pragma once

// Triangle indices of a scene mesh section: 16-bit indices when the buffer
// has any, else 32-bit ones.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvxIndexBuffer : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvxIndexBuffer)

    enum IndexType
    {
        INDEX_TYPE_INVALID = 0,
        INDEX_TYPE_TRI_LIST = 1,
        INDEX_TYPE_TRI_STRIP = 2,
        INDEX_TYPE_TRI_FAN = 3,
        INDEX_TYPE_MAX_ID = 4
    };

    zvxIndexBuffer() {}
    explicit zvxIndexBuffer(zvFinishFlag) {}

    int getNumIndices() const { return m_indices16.getSize() > 0 ? m_indices16.getSize() : m_indices32.getSize(); }
    /// Index i of the array in use; i must be below getNumIndices().
    zvUint32 getIndex(int i) const { return m_indices16.getSize() > 0 ? m_indices16[i] : m_indices32[i]; }

    /// n / 3 for a list, n - 2 for a strip of more than 2 indices, else 0.
    int getNumTriangles() const;
    /// Strip triangles come in index order, without a winding swap; -1s and false when t does not exist.
    bool getTriangleIndices(int t, zvUint32& a, zvUint32& b, zvUint32& c) const;
    /// The same as signed numbers: a 32-bit entry 0xFFFFFFFF comes out as -1 with true.
    bool getTriangleIndices(int t, int& a, int& b, int& c) const
    {
        zvUint32 ua, ub, uc;
        const bool found = getTriangleIndices(t, ua, ub, uc);
        a = int(ua);
        b = int(ub);
        c = int(uc);
        return found;
    }

    zvInt8 m_indexType = INDEX_TYPE_INVALID;
    zvArray<zvUint16> m_indices16;
    zvArray<zvUint32> m_indices32;
    zvUint32 m_vertexBaseOffset = 0;
    zvUint32 m_length = 0;
};
