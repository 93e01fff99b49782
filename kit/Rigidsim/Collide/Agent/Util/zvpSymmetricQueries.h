#pragma once

// The agentless queries of a pair (Y, X) built from those written for (X, Y):
// the bodies are exchanged and the results turned back, as the symmetric
// agent wrappers do for agent objects.

#include <Rigidsim/Collide/Agent/Util/zvpSymmetricAgentFlip.h>

struct zvpCollisionInput;

template <void (*Query)(const zvpCdBody&, const zvpCdBody&, const zvpCollisionInput&, zvpCdBodyPairCollector&)>
void zvpFlippedPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                            zvpCdBodyPairCollector& collector)
{
    zvpSymmetricAgentFlipBodyCollector flip(collector);
    Query(bodyB, bodyA, input, flip);
}

template <void (*Query)(const zvpCdBody&, const zvpCdBody&, const zvpCollisionInput&, zvpCdPointCollector&)>
void zvpFlippedClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                             zvpCdPointCollector& collector)
{
    zvpSymmetricAgentFlipCollector flip(collector);
    Query(bodyB, bodyA, input, flip);
}

template <void (*Cast)(const zvpCdBody&, const zvpCdBody&, const zvpLinearCastCollisionInput&, zvpCdPointCollector&,
                       zvpCdPointCollector*)>
void zvpFlippedLinearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpLinearCastCollisionInput& input,
                          zvpCdPointCollector& castCollector, zvpCdPointCollector* startCollector)
{
    zvpSymmetricAgentFlip::linearCastSwapped(Cast, bodyA, bodyB, input, castCollector, startCollector);
}
