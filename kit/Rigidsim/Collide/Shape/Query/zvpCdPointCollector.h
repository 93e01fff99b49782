#pragma once

// Receives the contact points of closest-point queries.

#include <Rigidsim/Collide/Shape/Query/zvpCdPoint.h>
#include <Common/Base/Math/zvMathTypes.h>
#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>

class zvpCdPointCollector
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvpCdPointCollector)

    ZV_FORCE_INLINE zvpCdPointCollector() : m_earlyOutDistance(ZV_REAL_MAX) {}
    virtual ~zvpCdPointCollector() {}
    virtual void addCdPoint(const zvpCdPoint& point) = 0;
    virtual void reset() { m_earlyOutDistance = ZV_REAL_MAX; }

    ZV_FORCE_INLINE zvReal getEarlyOutDistance() const { return m_earlyOutDistance; }

    /// Points farther than this need not be reported.
    zvReal m_earlyOutDistance;
};
