#pragma once

// Fills every dispatcher cell nobody registered: reports and drops the pair.

#include <Common/Base/Object/zvReferencedObject.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhaseListener.h>

class zvpNullBroadPhaseListener : public zvReferencedObject, public zvpBroadPhaseListener
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpNullBroadPhaseListener)

    void addCollisionPair(zvpTypedBroadPhaseHandlePair& pair) override;
    void removeCollisionPair(zvpTypedBroadPhaseHandlePair& pair) override;
};
