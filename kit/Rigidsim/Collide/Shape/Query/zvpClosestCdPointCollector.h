#pragma once

// Keeps the contact point with the smallest distance.

#include <Rigidsim/Collide/Shape/Query/zvpCdPointCollector.h>
#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>

class zvpClosestCdPointCollector : public zvpCdPointCollector
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvpClosestCdPointCollector);

    ZV_FORCE_INLINE zvpClosestCdPointCollector() { resetHit(); }

    /// Takes the point when no hit is held or its distance is strictly smaller.
    void addCdPoint(const zvpCdPoint& point) override;
    void reset() override;

    ZV_FORCE_INLINE bool hasHit() const { return m_hitPoint.m_rootCollidableA != ZV_NULL; }
    /// Assert when there is no hit.
    const zvpRootCdPoint& getHit() const;
    const zvContactPoint& getHitContact() const;
    ZV_FORCE_INLINE const zvVector4f& getUnweldedNormal() const { return m_unweldedNormal; }

    zvpRootCdPoint m_hitPoint;
    zvVector4f m_unweldedNormal;

private:
    void resetHit();
};
