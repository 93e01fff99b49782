#include <Rigidsim/Dynamics/World/Simulation/Continuous/zvpPhantomBroadPhaseListener.h>

#include <Rigidsim/Dynamics/Phantom/zvpPhantom.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldAgentUtil.h>

namespace
{
    /// Calls change(phantom, other) for each handle of the pair of the given type.
    template <typename F> void routePair(zvpTypedBroadPhaseHandlePair& pair, int type, F change)
    {
        zvpTypedBroadPhaseHandle* handles[2] = {pair.getElementA(), pair.getElementB()};
        for (int i = 0; i < 2; i++)
        {
            if (handles[i]->getType() != type)
                continue;
            zvpLinkedCollidable* own = zvpWorldAgentUtil::collidableOf(handles[i]);
            zvpLinkedCollidable* other = zvpWorldAgentUtil::collidableOf(handles[1 - i]);
            if (own == ZV_NULL || other == ZV_NULL)
                continue;
            change(static_cast<zvpPhantom*>(static_cast<zvpWorldObject*>(own->getOwner())), other);
        }
    }

    void addOverlap(zvpPhantom* phantom, zvpCollidable* other)
    {
        phantom->addOverlappingCollidable(other);
    }

    void removeOverlap(zvpPhantom* phantom, zvpCollidable* other)
    {
        phantom->removeOverlappingCollidable(other);
    }

    ZV_FORCE_INLINE bool bothBorder(const zvpTypedBroadPhaseHandlePair& pair)
    {
        return pair.getElementA()->getType() == BROAD_PHASE_BORDER &&
               pair.getElementB()->getType() == BROAD_PHASE_BORDER;
    }
} // namespace

void zvpPhantomBroadPhaseListener::addCollisionPair(zvpTypedBroadPhaseHandlePair& pair)
{
    routePair(pair, BROAD_PHASE_PHANTOM, addOverlap);
}

void zvpPhantomBroadPhaseListener::removeCollisionPair(zvpTypedBroadPhaseHandlePair& pair)
{
    routePair(pair, BROAD_PHASE_PHANTOM, removeOverlap);
}

void zvpBroadPhaseBorderListener::addCollisionPair(zvpTypedBroadPhaseHandlePair& pair)
{
    if (!bothBorder(pair))
        routePair(pair, BROAD_PHASE_BORDER, addOverlap);
}

void zvpBroadPhaseBorderListener::removeCollisionPair(zvpTypedBroadPhaseHandlePair& pair)
{
    if (!bothBorder(pair))
        routePair(pair, BROAD_PHASE_BORDER, removeOverlap);
}
