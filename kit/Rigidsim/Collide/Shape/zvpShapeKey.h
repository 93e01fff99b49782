#pragma once

// Shape keys name the children of a container; their meaning is private to
// the container that issued them. Vertex ids name the vertices of a convex
// shape; each shape defines its own encoding.

#include <Common/Base/Types/zvBaseTypes.h>

typedef zvUint32 zvpShapeKey;

/// No key, or the end of a key path.
inline constexpr zvpShapeKey ZV_INVALID_SHAPE_KEY = 0xFFFFFFFFu;

typedef zvUint16 zvpVertexId;
