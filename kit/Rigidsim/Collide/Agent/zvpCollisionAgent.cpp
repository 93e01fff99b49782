/*
 * Default bodies for the virtuals an agent may leave alone: the filter update and the two time
 * calls do nothing, while the contact-point id calls assert.
 */
#include <Rigidsim/Collide/Agent/zvpCollisionAgent.h>

#include <Common/Base/System/Error/zvError.h>

void zvpCollisionAgent::updateShapeCollectionFilter(const zvpCdBody&, const zvpCdBody&, const zvpCollisionInput&,
                                                    zvpConstraintOwner*)
{
}

void zvpCollisionAgent::invalidateTim(const zvpCollisionInput&) {}

void zvpCollisionAgent::warpTime(zvReal, zvReal, const zvpCollisionInput&) {}

// The id is ignored and nothing is removed; an agent that hands out contact ids has to override
// this.
void zvpCollisionAgent::removePoint(zvUint16)
{
    ZV_ASSERT(0xF021F734, false, "Internal Warning: Not implemented");
}

void zvpCollisionAgent::commitPotential(zvUint16)
{
    ZV_ASSERT(0xF021F735, false, "Internal Warning: Not implemented");
}

void zvpCollisionAgent::createZombie(zvUint16)
{
    ZV_ASSERT(0xF021F736, false, "Internal Warning: Not implemented");
}
