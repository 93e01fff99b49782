#pragma once

// A ray in the space of the shape being cast; hit fractions run from 0 at
// m_from to 1 at m_to.

#include <Common/Base/Math/Vector/zvVector4f.h>

class zvpRayShapeCollectionFilter;
class zvpCollidable;

struct zvpShapeRayCastInput
{
    ZV_FORCE_INLINE zvpShapeRayCastInput()
        : m_filterInfo(0), m_rayShapeCollectionFilter(ZV_NULL), m_collidable(ZV_NULL), m_userData(0)
    {
        m_from.setZero();
        m_to.setZero();
    }

    zvVector4f m_from;
    zvVector4f m_to;
    /// Collision filter info of the ray.
    zvUint32 m_filterInfo;
    /// Asked per child key by compound shapes; null casts every child.
    const zvpRayShapeCollectionFilter* m_rayShapeCollectionFilter;
    /// The root collidable being cast against; may be null.
    const zvpCollidable* m_collidable;
    /// Caller's value, carried unchanged into child casts.
    zvUlong m_userData;
};
static_assert(sizeof(zvpShapeRayCastInput) == 64 && alignof(zvpShapeRayCastInput) == 16,
              "zvpShapeRayCastInput layout (64-bit)");
