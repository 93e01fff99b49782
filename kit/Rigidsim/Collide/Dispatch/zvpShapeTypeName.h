#pragma once

// Printable names of the shape type numbers, for messages.

#include <Geometry/Internal/Types/zvcdShape.h>

/// "zvcdShapeType::" followed by the type's upper-case name; an unknown number gives "zvcdShapeType::UNKNOWN".
const char* zvpGetShapeTypeName(zvcdShapeType::ShapeTypeEnum type);
