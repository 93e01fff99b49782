#pragma once

// Depth of a shape hierarchy: 0 for a shape without a container, else one
// more than its deepest child. The rigid body sizes the key storage of its
// contact points with it.

#include <Common/Base/Types/zvBaseTypes.h>

class zvpShape;

namespace zvpShapeDepthUtil
{
    zvUint8 getShapeDepth(const zvpShape* shape);
}
