#pragma once

// The cheapest phantom: a world-space box with no shape. Keeps the
// collidables whose broadphase boxes overlap it and casts rays and
// collidables against those alone, so a caller can query a small region
// without touching the whole world.

#include <Rigidsim/Dynamics/Phantom/zvpPhantom.h>

class zvpCdPointCollector;
class zvpRayHitCollector;
struct zvpLinearCastInput;
struct zvpWorldRayCastInput;
struct zvpWorldRayCastOutput;

class zvpAabbPhantom : public zvpPhantom
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpAabbPhantom)

    explicit zvpAabbPhantom(const zvAabb& aabb, zvUint32 collisionFilterInfo = 0);
    explicit zvpAabbPhantom(zvFinishFlag flag) : zvpPhantom(flag) {}

    zvMotionState* getMotionState() override { return ZV_NULL; }
    zvpPhantomType getPhantomType() const override { return ZV_PHANTOM_AABB; }
    void calcAabb(zvAabb& aabb) const override { aabb = m_aabb; }
    void addOverlappingCollidable(zvpCollidable* collidable) override;
    bool isOverlappingCollidableAdded(const zvpCollidable* collidable) const override;
    void removeOverlappingCollidable(zvpCollidable* collidable) override;
    void ensureDeterministicOrder() override;
    zvpPhantom* clone() const override;
    void deallocateInternalArrays() override;

    ZV_FORCE_INLINE const zvAabb& getAabb() const { return m_aabb; }
    /// Moves the phantom in the broadphase.
    void setAabb(const zvAabb& aabb);

    /// The closest hit among the overlapping collidables, its normal in world
    /// space and its collidable in m_rootCollidable.
    void castRay(const zvpWorldRayCastInput& input, zvpWorldRayCastOutput& output) const;
    /// Every hit among the overlapping collidables.
    void castRay(const zvpWorldRayCastInput& input, zvpRayHitCollector& collector) const;
    /// Sweeps toBeCast from where it is to input.m_to against the overlapping
    /// collidables the world's filter lets it meet.
    void linearCast(const zvpCollidable* toBeCast, const zvpLinearCastInput& input, zvpCdPointCollector& castCollector,
                    zvpCdPointCollector* startCollector) const;

    ZV_FORCE_INLINE const zvArray<zvpCollidable*>& getOverlappingCollidables() const
    {
        return m_overlappingCollidables;
    }

public:
    zvAabb m_aabb;
    zvArray<zvpCollidable*> m_overlappingCollidables;
    zvBool m_orderDirty;
};
