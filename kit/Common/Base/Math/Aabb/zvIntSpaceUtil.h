#pragma once

// Converter between float space and the 16-bit integer space of zvAabb16.

#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Math/Aabb/zvAabb16.h>

class zvIntSpaceUtil
{
public:
    zvIntSpaceUtil() = default;
    explicit zvIntSpaceUtil(const zvAabb& space) { set(space); }

    /// Maps the box's x, y, z range onto 0..65535.
    void set(const zvAabb& space);
    /// A 16-bit box that contains the float box (clamped to the space).
    void convertAabb(const zvAabb& in, zvAabb16& out) const;
    /// min = low values * m_bitScaleInv - m_bitOffsetLow, max likewise from the high values.
    void restoreAabb(const zvAabb16& in, zvAabb& out) const;

    zvVector4f m_bitOffsetLow;  ///< -space min
    zvVector4f m_bitOffsetHigh; ///< -space min plus one grid cell
    zvVector4f m_bitScale;      ///< grid cells per unit
    zvVector4f m_bitScaleInv;   ///< units per grid cell
    zvAabb m_aabb;
};
static_assert(sizeof(zvIntSpaceUtil) == 96 && alignof(zvIntSpaceUtil) == 16);
