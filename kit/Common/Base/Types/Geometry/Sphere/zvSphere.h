/*
 * Packs a sphere into a single vector, so that centre and radius are copied together.
 */
#pragma once

// A sphere in one vector: centre in x, y, z and radius in w.

#include <Common/Base/Math/Vector/zvVector4f.h>

class zvSphere
{
public:
    zvSphere() = default;
    ZV_FORCE_INLINE zvSphere(const zvVector4f& centre, zvSimdReal radius) { m_pos.setXYZ_W(centre, radius); }

    ZV_FORCE_INLINE const zvVector4f& getPositionAndRadius() const { return m_pos; }
    ZV_FORCE_INLINE void setPositionAndRadius(const zvVector4f& p) { m_pos = p; }
    // Returns the whole vector, so w still holds the radius: centre (1, 2, 3) with radius 5 gives
    // (1, 2, 3, 5).
    ZV_FORCE_INLINE const zvVector4f& getPosition() const { return m_pos; }
    // Keeps the radius, whatever p has in w.
    ZV_FORCE_INLINE void setPosition(const zvVector4f& p) { m_pos.setXYZ(p); }
    ZV_FORCE_INLINE zvSimdReal getRadius() const { return m_pos.getW(); }
    ZV_FORCE_INLINE void setRadius(zvSimdReal r) { m_pos.setW(r); }

    zvVector4f m_pos;
};
static_assert(sizeof(zvSphere) == 16 && alignof(zvSphere) == 16);
