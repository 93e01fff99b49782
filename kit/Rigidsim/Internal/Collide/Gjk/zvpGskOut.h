#pragma once

// Results of the physics closest-point and penetration queries, in A's space:
// the normal points from B towards A, the distance is negative while the cores
// overlap and the point lies on A's core.

#include <Common/Base/Math/Vector/zvVector4f.h>

struct zvpGskOut
{
    /// Unit normal; getClosestPoint also keeps the distance in w.
    zvVector4f m_normalInA;
    zvVector4f m_pointAinA;
    zvReal m_distance;
};

struct zvpExtendedGskOut : public zvpGskOut
{
    /// Filled by the callers.
    zvVector4f m_normalInWorld;
    zvVector4f m_pointInWorld;
};
