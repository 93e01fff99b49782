#pragma once

// Axis-aligned box: min then max. Only x, y, z take part in every test.

#include <Common/Base/Math/Vector/zvVector4f.h>

class zvAabb
{
public:
    zvAabb() = default;
    ZV_FORCE_INLINE zvAabb(const zvVector4f& mn, const zvVector4f& mx) : m_min(mn), m_max(mx) {}

    /// min = (M, M, M, M), max = -min, M = ZV_QUADREAL_MAX; growing it by a point gives that point's box.
    ZV_FORCE_INLINE void setEmpty()
    {
        m_min = zvVector4f::getConstant<ZV_QUADREAL_MAX>();
        m_max = zvVector4f::getConstant<ZV_QUADREAL_MINUS_MAX>();
    }
    /// No NaN in x, y, z and min <= max on each of them (flat and point boxes are valid).
    ZV_FORCE_INLINE bool isValid() const
    {
        return m_min.isOk<3>() && m_max.isOk<3>() && m_min.lessEqual(m_max).allAreSet<zvVector4ComparisonMask::MASK_XYZ>();
    }
    /// max < min on at least one of x, y, z.
    ZV_FORCE_INLINE bool isEmpty() const { return m_max.less(m_min).anyIsSet<zvVector4ComparisonMask::MASK_XYZ>(); }
    ZV_FORCE_INLINE void assign(const zvAabb& other)
    {
        m_min = other.m_min;
        m_max = other.m_max;
    }
    /// Inclusive overlap on x, y, z; asserts when a box is neither valid nor empty.
    bool overlaps(const zvAabb& other) const;
    ZV_FORCE_INLINE void includePoint(const zvVector4f& p)
    {
        m_min.setMin(m_min, p);
        m_max.setMax(m_max, p);
    }
    ZV_FORCE_INLINE void includeAabb(const zvAabb& b)
    {
        m_min.setMin(m_min, b.m_min);
        m_max.setMax(m_max, b.m_max);
    }
    /// Component-wise minimum of the mins and maximum of the maxes.
    ZV_FORCE_INLINE void setUnion(const zvAabb& a, const zvAabb& b)
    {
        m_min.setMin(a.m_min, b.m_min);
        m_max.setMax(a.m_max, b.m_max);
    }
    ZV_FORCE_INLINE void getCenter(zvVector4f& c) const
    {
        c.setAdd(m_min, m_max);
        c.mul(zvSimdReal_Inv_2);
    }
    ZV_FORCE_INLINE void getHalfExtents(zvVector4f& h) const
    {
        h.setSub(m_max, m_min);
        h.mul(zvSimdReal_Inv_2);
    }

    zvVector4f m_min;
    zvVector4f m_max;
};
static_assert(sizeof(zvAabb) == 32 && alignof(zvAabb) == 16);
