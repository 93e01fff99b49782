#pragma once

// Receives, one per call, the keys a bounding-volume tree's box cast finds,
// and tells the caster how far along the path it still needs to look.

#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>
#include <Rigidsim/Collide/Shape/zvpShapeKey.h>

class zvpAabbCastCollector
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvpAabbCastCollector);

    zvpAabbCastCollector() { m_earlyOutFraction.setAll(1.0f); }
    virtual void addLeaf(zvpShapeKey key) = 0;
    virtual ~zvpAabbCastCollector() {}

    /// The fraction of the path beyond which leaves need not be reported; lowered by the collector.
    zvVector4f m_earlyOutFraction;
};
