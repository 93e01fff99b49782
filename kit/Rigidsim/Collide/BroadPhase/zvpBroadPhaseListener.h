#pragma once

#include <Rigidsim/Collide/BroadPhase/zvpBroadPhaseHandlePair.h>

/// Receives the pairs that start and stop overlapping.
class zvpBroadPhaseListener
{
public:
    virtual ~zvpBroadPhaseListener() {}
    virtual void addCollisionPair(zvpTypedBroadPhaseHandlePair& pair) = 0;
    virtual void removeCollisionPair(zvpTypedBroadPhaseHandlePair& pair) = 0;
};
