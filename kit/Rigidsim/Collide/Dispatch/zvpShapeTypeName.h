#pragma once

// Printable names of the shape type numbers, for messages.

#include <Geometry/Internal/Types/zvcdShape.h>

/// "zvcdShapeType::" followed by the type's upper-case name, for 0..35 and the wildcard -1; null for
/// any other number (callers print null as it stands). Markers sharing a number print as that type.
const char* zvpGetShapeTypeName(int type);
