#pragma once

// The standard filter: 32 layers with a layer-against-layer table, and
// system groups whose members collide by subsystem ids instead.
//
// Filter info bits: 0-4 layer, 5-9 subsystem id, 10-14 the subsystem id
// this object does not collide with, 16-31 system group (0: none).

#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>

class alignas(16) zvpGroupFilter : public zvpCollisionFilter
{
public:
    static constexpr int NUM_LAYERS = 32;

    zvpGroupFilter();
    /// Finishing a loaded filter: the tables only.
    explicit zvpGroupFilter(zvFinishFlag) {}

    /// Filter info from its fields.
    static ZV_FORCE_INLINE zvUint32 calcFilterInfo(int layer, int systemGroup = 0, int subsystemId = 0,
                                                   int subsystemDontCollideWith = 0)
    {
        return zvUint32(systemGroup << 16) | zvUint32((subsystemDontCollideWith & 31) << 10) |
               zvUint32((subsystemId & 31) << 5) | zvUint32(layer & 31);
    }

    /// Reserved slot after the filter base's operations; answers 0 and does nothing else.
    virtual zvUint32 reservedQuery() const { return 0; }

    /// The core of every query.
    bool isCollisionEnabled(zvUint32 infoA, zvUint32 infoB) const;

    bool isCollisionEnabled(const zvpCollidable& a, const zvpCollidable& b) const override;
    bool isCollisionEnabled(const zvpCollisionInput& input, const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                            const zvpShapeContainer& containerA, const zvpShapeContainer& containerB, zvpShapeKey keyA,
                            zvpShapeKey keyB) const override;
    bool isCollisionEnabled(const zvpCollisionInput& input, const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                            const zvpShapeContainer& containerB, zvpShapeKey keyB) const override;
    bool isCollisionEnabled(const zvpShapeRayCastInput& input, const zvpShapeContainer& container,
                            zvpShapeKey key) const override;
    bool isCollisionEnabled(const zvpWorldRayCastInput& input, const zvpCollidable& collidable) const override;

    void enableLayerCollision(int layerA, int layerB);
    /// Layer 0 always collides: disabling it reports (and still clears the bits).
    void disableLayerCollision(int layerA, int layerB);
    /// Every layer in maskA collides with every layer in maskB.
    void enableLayerCollisionMasks(zvUint32 maskA, zvUint32 maskB);
    void disableLayerCollisionMasks(zvUint32 maskA, zvUint32 maskB);

    zvInt32 m_nextFreeSystemGroup;
    /// Bit b of entry a: layer a collides with layer b.
    zvUint32 m_collisionLookupTable[NUM_LAYERS];
    zvVector4f m_pad256[4];
};
