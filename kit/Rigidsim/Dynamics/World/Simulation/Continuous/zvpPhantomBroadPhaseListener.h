#pragma once

// The broadphase listeners the world creates for pairs with a phantom or a
// world-border handle: they tell the phantom side which collidable began or
// ceased to overlap it.

#include <Common/Base/Object/zvReferencedObject.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhaseListener.h>

class zvpPhantomBroadPhaseListener : public zvReferencedObject, public zvpBroadPhaseListener
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpPhantomBroadPhaseListener)

    void addCollisionPair(zvpTypedBroadPhaseHandlePair& pair) override;
    void removeCollisionPair(zvpTypedBroadPhaseHandlePair& pair) override;
};

/// The same for the border's phantoms; a pair of two border handles is ignored.
class zvpBroadPhaseBorderListener : public zvReferencedObject, public zvpBroadPhaseListener
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpBroadPhaseBorderListener)

    void addCollisionPair(zvpTypedBroadPhaseHandlePair& pair) override;
    void removeCollisionPair(zvpTypedBroadPhaseHandlePair& pair) override;
};
