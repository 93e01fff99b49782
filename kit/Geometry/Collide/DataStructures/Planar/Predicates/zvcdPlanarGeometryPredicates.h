#pragma once

// Exact decisions on the integer plane equations of the planar geometry.

#include <Common/Base/Math/LargeInt/zvSimdInt256.h>

class zvcdPlanarGeometryPredicates
{
public:
    /// trunc(num / den) as a 32-bit integer. A zero divisor is reported and
    /// gives 0; a quotient of 2^31 or more in magnitude is reported and
    /// saturates to +-(2^31 - 1).
    static int exactRatioToReal(const zvSimdInt256& num, const zvSimdInt256& den);
};
