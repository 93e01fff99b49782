#pragma once

// The bounding volume a collidable carries next to its shape: its quantised
// box, and for collections the world's cache of child boxes and their keys.
// A new record is empty: m_min[0] > m_max[0] until the world computes it.

#include <Common/Base/Math/Aabb/zvAabb16.h>
#include <Rigidsim/Collide/Shape/zvpShapeKey.h>
#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>

struct zvpCollidableBoundingVolumeData
{
    ZV_DECLARE_CLASS_ALLOCATOR(zvpCollidableBoundingVolumeData)

    ZV_FORCE_INLINE zvpCollidableBoundingVolumeData()
        : m_min{1, 0, 0}, m_expansionMin{0, 0, 0}, m_expansionShift(0), m_max{0, 0, 0}, m_expansionMax{0, 0, 0},
          m_numChildShapeAabbs(0), m_capacityChildShapeAabbs(0), m_childShapeAabbs(ZV_NULL), m_childShapeKeys(ZV_NULL)
    {
    }
    ZV_FORCE_INLINE bool isValid() const { return m_min[0] <= m_max[0]; }
    ZV_FORCE_INLINE void invalidate() { m_min[0] = 1, m_max[0] = 0; }

    zvUint32 m_min[3];
    zvUint8 m_expansionMin[3];
    zvUint8 m_expansionShift;
    zvUint32 m_max[3];
    zvUint8 m_expansionMax[3];
    // Not serialised from here on.
    zvUint16 m_numChildShapeAabbs;
    zvUint16 m_capacityChildShapeAabbs;
    zvAabbUint32* m_childShapeAabbs;
    zvpShapeKey* m_childShapeKeys;
};
static_assert(sizeof(zvpCollidableBoundingVolumeData) == 56, "zvpCollidableBoundingVolumeData layout (64-bit)");

/// Loader entry points of the plain record. Finishing (flag non-zero) empties
/// the child box cache: it is not stored, so loaded bytes there point nowhere.
void zvpCollidableBoundingVolumeData_finishCtor(void* object, int finishFlag);
void zvpCollidableBoundingVolumeData_cleanup(void* object);
