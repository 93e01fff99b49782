#pragma once

// The four-lane constant the internal geometry library's tracker units set
// up at start-up: 0.0001 in every lane.

#include <Common/Base/Math/Vector/zvVector4f.h>

/// Bits of 0.0001 in single precision.
constexpr zvUint32 ZV_GEOMETRY_INTERNAL_TOLERANCE_BITS = 0x38D1B717;

extern zvVector4f zvGeometryInternalTolerance4;
