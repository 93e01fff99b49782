/*
 * Tests two boxes by requiring each min to be at or below the other's max, so boxes that merely
 * share a face at x = 1 overlap.
 */
#include <Common/Base/Math/Aabb/zvAabb.h>

bool zvAabb::overlaps(const zvAabb& other) const
{
    ZV_ASSERT(0x3F5578FC, isEmpty() || isValid(), "Invalid AABB in zvAabb::overlaps.");
    ZV_ASSERT(0x76DD800A, other.isEmpty() || other.isValid(), "Invalid AABB in zvAabb::overlaps.");
    const zvVector4fComparison a = m_min.lessEqual(other.m_max);
    const zvVector4fComparison b = other.m_min.lessEqual(m_max);
    zvVector4fComparison both;
    both.setAnd(a, b);
    return both.allAreSet<zvVector4ComparisonMask::MASK_XYZ>();
}
