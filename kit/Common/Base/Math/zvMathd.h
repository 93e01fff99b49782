#pragma once

// Double-precision sine, cosine and arc sine of the math layer (Cephes
// double forms), lane 0 of a zvSimdDouble64.

#include <Common/Base/Math/Vector/zvSimdDouble64.h>

namespace zvMath
{
    /// Accurate sine and cosine; results clamped to at most 1.
    void sinCos(zvSimdDouble64 x, zvSimdDouble64& sinOut, zvSimdDouble64& cosOut);
    zvSimdDouble64 sin(zvSimdDouble64 x);
    zvSimdDouble64 cos(zvSimdDouble64 x);
    /// Arguments clamped to [-1, 1].
    zvSimdDouble64 asin(zvSimdDouble64 x);
    zvSimdDouble64 acos(zvSimdDouble64 x);
} // namespace zvMath
