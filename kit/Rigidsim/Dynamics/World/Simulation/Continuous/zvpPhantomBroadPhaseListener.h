#pragma once

// The world's listeners for broadphase pairs that hold a phantom or one of
// the border's face phantoms: they tell that phantom that the other
// collidable started or stopped overlapping it.

#include <Common/Base/Object/zvReferencedObject.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhaseListener.h>

class zvpPhantomBroadPhaseListener : public zvReferencedObject, public zvpBroadPhaseListener
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpPhantomBroadPhaseListener)

    /// Each phantom handle of the pair, first then second, hears of the other collidable.
    void addCollisionPair(zvpTypedBroadPhaseHandlePair& pair) override;
    void removeCollisionPair(zvpTypedBroadPhaseHandlePair& pair) override;
};

/// The same for border handles; a pair of two border handles is ignored.
class zvpBroadPhaseBorderListener : public zvReferencedObject, public zvpBroadPhaseListener
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpBroadPhaseBorderListener)

    void addCollisionPair(zvpTypedBroadPhaseHandlePair& pair) override;
    void removeCollisionPair(zvpTypedBroadPhaseHandlePair& pair) override;
};
