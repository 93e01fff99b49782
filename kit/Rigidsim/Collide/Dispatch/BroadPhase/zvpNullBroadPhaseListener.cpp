/*
 * Both methods leave the pair untouched and raise an assertion whose condition is always false,
 * with separate ids for created and deleted pairs.
 */
#include <Rigidsim/Collide/Dispatch/BroadPhase/zvpNullBroadPhaseListener.h>

#include <Common/Base/System/Error/zvError.h>

void zvpNullBroadPhaseListener::addCollisionPair(zvpTypedBroadPhaseHandlePair&)
{
    ZV_ASSERT(0x39058a90, false, "A broadphase pair has been created for which no handler has been registered");
}

void zvpNullBroadPhaseListener::removeCollisionPair(zvpTypedBroadPhaseHandlePair&)
{
    ZV_ASSERT(0x1cb5bb15, false, "A broadphase pair has been deleted for which no handler has been registered");
}
