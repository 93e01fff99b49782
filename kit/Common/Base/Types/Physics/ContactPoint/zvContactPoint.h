#pragma once

// A contact: a position and the separating normal, whose w lane holds the
// signed distance between the two surfaces.

#include <Common/Base/Math/Vector/zvVector4f.h>

class zvContactPoint
{
public:
    zvContactPoint() = default;
    ZV_FORCE_INLINE zvContactPoint(const zvVector4f& position, const zvVector4f& separatingNormal)
        : m_position(position), m_separatingNormal(separatingNormal)
    {
    }

    ZV_FORCE_INLINE const zvVector4f& getPosition() const { return m_position; }
    ZV_FORCE_INLINE zvVector4f& getPosition() { return m_position; }
    ZV_FORCE_INLINE void setPosition(const zvVector4f& p) { m_position = p; }
    /// Normal in x, y, z and distance in w.
    ZV_FORCE_INLINE const zvVector4f& getSeparatingNormal() const { return m_separatingNormal; }
    ZV_FORCE_INLINE zvVector4f& getSeparatingNormal() { return m_separatingNormal; }
    ZV_FORCE_INLINE void setSeparatingNormal(const zvVector4f& n) { m_separatingNormal = n; }
    /// x, y, z from n; the distance is kept.
    ZV_FORCE_INLINE void setNormalOnly(const zvVector4f& n) { m_separatingNormal.setXYZ(n); }
    ZV_FORCE_INLINE zvSimdReal getDistanceSimdReal() const { return m_separatingNormal.getW(); }
    ZV_FORCE_INLINE zvReal getDistance() const { return m_separatingNormal.getComponent<3>(); }
    ZV_FORCE_INLINE void setDistance(zvSimdReal d) { m_separatingNormal.setW(d); }
    ZV_FORCE_INLINE void set(const zvContactPoint& other) { *this = other; }

    zvVector4f m_position;
    zvVector4f m_separatingNormal;
};
static_assert(sizeof(zvContactPoint) == 32 && alignof(zvContactPoint) == 16);
