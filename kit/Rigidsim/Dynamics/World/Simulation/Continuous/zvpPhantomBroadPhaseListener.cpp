/*
 * Turns broadphase pair events into overlap calls on phantoms. Both listeners pass their pairs to
 * notifySides, differing only in the handle type they look for; a matching handle leads through
 * its collidable to the phantom that is told. Nothing is remembered between calls, so each add or
 * remove depends on the pair alone.
 */
#include <Rigidsim/Dynamics/World/Simulation/Continuous/zvpPhantomBroadPhaseListener.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhaseHandlePair.h>
#include <Rigidsim/Collide/BroadPhase/zvpTypedBroadPhaseHandle.h>
#include <Rigidsim/Dynamics/Phantom/zvpPhantom.h>

namespace
{
    /// The collidable that owns the handle; null (reported) when the owner was never set.
    zvpCollidable* ownerOf(const zvpTypedBroadPhaseHandle* handle)
    {
        if (handle->m_ownerOffset == zvpTypedBroadPhaseHandle::OFFSET_INVALID)
        {
            ZV_ASSERT(0xFE456F35, false,
                      "Owner offset for typed broadphase handle incorrect. Did you call setOwner()?");
            return ZV_NULL;
        }
        return static_cast<zvpCollidable*>(handle->getOwner());
    }

    /// Tells each side of the given type about the other side's collidable.
    void notifySides(zvpTypedBroadPhaseHandlePair& pair, int type, bool added)
    {
        zvpTypedBroadPhaseHandle* handles[2] = {pair.getElementA(), pair.getElementB()};
        // Both sides are tried: phantom against entity gives one call, while two phantoms give
        // two, each naming the other's collidable.
        for (int i = 0; i < 2; i++)
        {
            if (handles[i]->getType() != type)
                continue;
            zvpCollidable* self = ownerOf(handles[i]);
            zvpCollidable* other = ownerOf(handles[1 - i]);
            // One missing owner silences the whole pair, since either side needs both collidables.
            if (self == ZV_NULL || other == ZV_NULL)
                continue;
            // The cast is unchecked: a handle of the requested type, border included, must belong
            // to a collidable whose owner is a zvpPhantom.
            zvpPhantom* phantom = static_cast<zvpPhantom*>(self->getOwner());
            if (added)
                phantom->addOverlappingCollidable(other);
            else
                phantom->removeOverlappingCollidable(other);
        }
    }

    bool bothBorder(const zvpTypedBroadPhaseHandlePair& pair)
    {
        return pair.getElementA()->getType() == zvpWorldObject::BROAD_PHASE_BORDER &&
               pair.getElementB()->getType() == zvpWorldObject::BROAD_PHASE_BORDER;
    }
} // namespace

void zvpPhantomBroadPhaseListener::addCollisionPair(zvpTypedBroadPhaseHandlePair& pair)
{
    notifySides(pair, zvpWorldObject::BROAD_PHASE_PHANTOM, true);
}

void zvpPhantomBroadPhaseListener::removeCollisionPair(zvpTypedBroadPhaseHandlePair& pair)
{
    notifySides(pair, zvpWorldObject::BROAD_PHASE_PHANTOM, false);
}

void zvpBroadPhaseBorderListener::addCollisionPair(zvpTypedBroadPhaseHandlePair& pair)
{
    // Without this test both sides would match and each border phantom would receive the other.
    if (!bothBorder(pair))
        notifySides(pair, zvpWorldObject::BROAD_PHASE_BORDER, true);
}

void zvpBroadPhaseBorderListener::removeCollisionPair(zvpTypedBroadPhaseHandlePair& pair)
{
    // Skips the same pairs as the add, so removals stay matched to additions.
    if (!bothBorder(pair))
        notifySides(pair, zvpWorldObject::BROAD_PHASE_BORDER, false);
}
