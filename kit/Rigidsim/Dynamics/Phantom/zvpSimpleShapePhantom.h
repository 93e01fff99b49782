/*
 * Declares a phantom whose whole query state is a list of collidable pointers and a flag telling
 * whether that list is sorted. The overlap callbacks change both, and the queries read them.
 */
#pragma once

// A shape phantom that keeps only the overlapping collidables and runs the
// dispatcher's one-shot narrow-phase functions per query.

#include <Rigidsim/Dynamics/Phantom/zvpShapePhantom.h>

class zvpSimpleShapePhantom : public zvpShapePhantom
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpSimpleShapePhantom)

    struct CollisionDetail
    {
        // Not owned: the list takes no reference, so the entry must be removed before the
        // collidable is destroyed.
        zvpCollidable* m_collidable;
    };

    zvpSimpleShapePhantom(const zvpShape* shape, const zvTransformf& transform, zvUint32 collisionFilterInfo = 0);
    explicit zvpSimpleShapePhantom(zvFinishFlag flag) : zvpShapePhantom(flag) {}

    zvpPhantomType getPhantomType() const override { return ZV_PHANTOM_SIMPLE_SHAPE; }
    /// A collidable without a shape is ignored.
    void addOverlappingCollidable(zvpCollidable* collidable) override;
    bool isOverlappingCollidableAdded(const zvpCollidable* collidable) const override;
    void removeOverlappingCollidable(zvpCollidable* collidable) override;
    void ensureDeterministicOrder() override;
    zvpPhantom* clone() const override;
    void deallocateInternalArrays() override;

    void setPositionAndLinearCast(const zvVector4f& position, const zvpLinearCastInput& input,
                                  zvpCdPointCollector& castCollector, zvpCdPointCollector* startCollector) override;
    void getClosestPoints(zvpCdPointCollector& collector, const zvpCollisionInput* input = ZV_NULL) override;
    void getPenetrations(zvpCdBodyPairCollector& collector, const zvpCollisionInput* input = ZV_NULL) override;

    // Adding, removing or sorting changes the list behind this reference, so indices and element
    // pointers should not be kept across those calls.
    ZV_FORCE_INLINE const zvArray<CollisionDetail>& getCollisionDetails() const { return m_collisionDetails; }

public:
    zvArray<CollisionDetail> m_collisionDetails;
    // Set by each listed add or removal and cleared by the sort. A removal counts because the last
    // entry moves into the gap.
    zvBool m_orderDirty;
};
