#pragma once

// One ray through the world: its end points in world space and what the
// collision filters read of it.

#include <Common/Base/Math/Vector/zvVector4f.h>

struct alignas(16) zvpWorldRayCastInput
{
    zvVector4f m_from = zvVector4f(0, 0, 0, 0);
    zvVector4f m_to = zvVector4f(0, 0, 0, 0);
    /// Non-zero: the shape-collection filter is asked per child.
    zvUint8 m_enableShapeCollectionFilter = 0;
    zvUint32 m_filterInfo = 0;
    zvUlong m_userData = 0;
};
