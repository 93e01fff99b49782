#pragma once

// A shape phantom that keeps one collision agent per overlapping
// collidable, so that repeated queries reuse the agents' caches. An agent
// lives exactly as long as its detail.

#include <Rigidsim/Dynamics/Phantom/zvpShapePhantom.h>

class zvpCollisionAgent;

class zvpCachingShapePhantom : public zvpShapePhantom
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpCachingShapePhantom)

    struct CollisionDetail
    {
        zvpCollisionAgent* m_agent;
        zvpCollidable* m_collidable;
    };

    zvpCachingShapePhantom(const zvpShape* shape, const zvTransformf& transform, zvUint32 collisionFilterInfo = 0);
    explicit zvpCachingShapePhantom(zvFinishFlag flag) : zvpShapePhantom(flag) {}
    /// Releases every agent.
    ~zvpCachingShapePhantom() override;

    zvpPhantomType getPhantomType() const override { return ZV_PHANTOM_CACHING_SHAPE; }
    /// A collidable without a shape is ignored.
    void addOverlappingCollidable(zvpCollidable* collidable) override;
    bool isOverlappingCollidableAdded(const zvpCollidable* collidable) const override;
    void removeOverlappingCollidable(zvpCollidable* collidable) override;
    void ensureDeterministicOrder() override;
    zvpPhantom* clone() const override;
    /// Every agent re-applies the world's shape-collection filter.
    void updateShapeCollectionFilter() override;
    void deallocateInternalArrays() override;

    void setPositionAndLinearCast(const zvVector4f& position, const zvpLinearCastInput& input,
                                  zvpCdPointCollector& castCollector, zvpCdPointCollector* startCollector) override;
    void getClosestPoints(zvpCdPointCollector& collector, const zvpCollisionInput* input = ZV_NULL) override;
    void getPenetrations(zvpCdBodyPairCollector& collector, const zvpCollisionInput* input = ZV_NULL) override;

    ZV_FORCE_INLINE const zvArray<CollisionDetail>& getCollisionDetails() const { return m_collisionDetails; }

public:
    zvArray<CollisionDetail> m_collisionDetails;
    zvBool m_orderDirty;
};
static_assert(sizeof(zvpCachingShapePhantom::CollisionDetail) == 16, "agent and collidable (64-bit)");
