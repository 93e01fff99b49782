#pragma once

// Receives, one per call, the keys a bounding-volume tree's box cast finds.

#include <Rigidsim/Collide/Shape/zvpShapeKey.h>

class zvpAabbCastCollector
{
public:
    virtual void addLeaf(zvpShapeKey key) = 0;
    virtual ~zvpAabbCastCollector() {}
};
