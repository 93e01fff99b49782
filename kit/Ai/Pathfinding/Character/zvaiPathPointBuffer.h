#pragma once

// The bounded writer through which searches, smoothing and string pulling
// emit path points: into a growable array, into caller storage of a fixed
// size, or both. It owns nothing it points at and never fails; points beyond
// the fixed storage are dropped but still count into the length.

#include <Ai/Pathfinding/Character/zvaiPath.h>

#include <cmath>
#include <cstddef>
#include <cstring>

#include <emmintrin.h>

struct zvaiPathPointBuffer
{
    zvaiPathPointBuffer() = default;

    void setStorage(zvArray<zvaiPath::PathPoint>* array, zvaiPath::PathPoint* storage, int capacity);
    // Inline: the writers add a point per crossed edge, and a call apiece cost as much as the point.
    ZV_FORCE_INLINE void addPoint(const zvVector4f& position, const zvVector4f& normal, int sectionId,
                                  zvUint32 userEdgeData, zvUint8 flags)
    {
        const zvaiPath::PathPoint point = makePoint(position, normal, sectionId, userEdgeData, flags);
        if (m_array)
            m_array->pushBack(point);
        if (m_storage && m_numStored < m_capacity)
        {
            *m_storage++ = point;
            ++m_numStored;
        }
        if (m_numAdded > 0)
            m_length = m_length + zvSimdReal(distance3(position, m_lastPosition));
        ++m_numAdded;
        m_lastPosition = position;
    }
    /// A point whose last 16 bytes (user data, section, flags) are written in one store: points are copied 16 bytes
    /// at a time, and a copy of a tail stored field by field waits until the fields reach the cache.
    static ZV_FORCE_INLINE zvaiPath::PathPoint makePoint(const zvVector4f& position, const zvVector4f& normal,
                                                        int sectionId, zvUint32 userEdgeData, zvUint8 flags)
    {
        static_assert(offsetof(zvaiPath::PathPoint, m_userEdgeData) == 32 &&
                          offsetof(zvaiPath::PathPoint, m_sectionId) == 36 &&
                          offsetof(zvaiPath::PathPoint, m_flags) == 40 && sizeof(zvaiPath::PathPoint) == 48,
                      "a path point's user data, section and flags fill its last 16 bytes");
        zvaiPath::PathPoint point;
        point.m_position = position;
        point.m_normal = normal;
        const __m128i tail = _mm_setr_epi32(int(userEdgeData), sectionId, int(flags), 0);
        std::memcpy(static_cast<void*>(&point.m_userEdgeData), &tail, sizeof(tail));
        return point;
    }
    /// A terminating point into the fixed storage only, when room is left.
    void addInvalidPoint();

    static ZV_FORCE_INLINE zvReal distance3(const zvVector4f& a, const zvVector4f& b)
    {
        const zvReal dx = a.getComponent<0>() - b.getComponent<0>();
        const zvReal dy = a.getComponent<1>() - b.getComponent<1>();
        const zvReal dz = a.getComponent<2>() - b.getComponent<2>();
        const zvReal sq = dx * dx + dy * dy + dz * dz;
        return sq > 0.0f ? std::sqrt(sq) : 0.0f;
    }

    zvArray<zvaiPath::PathPoint>* m_array = nullptr;
    zvaiPath::PathPoint* m_storage = nullptr;
    zvInt32 m_capacity = 0;
    zvInt32 m_numStored = 0;
    zvInt32 m_numAdded = 0;
    zvVector4f m_lastPosition = zvVector4f::getConstant<ZV_QUADREAL_0>();
    zvSimdReal m_length = zvSimdReal(0.0f);
};
