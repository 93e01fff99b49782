#pragma once

// The agentless queries of a pair (Y, X) built from those written for (X, Y):
// the bodies are exchanged and the results turned back, as the symmetric
// agent wrappers do for agent objects; and the registration of such a pair
// of records.

#include <Rigidsim/Collide/Agent/Util/zvpSymmetricAgentFlip.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>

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

/// Registers an agent2 serving (own, other) both ways, both predictive: first the flipped record for
/// (other, own), whose create function builds the swapped-body wrapper, then the plain one for (own, other).
template <zvpCollisionDispatcher::CreateFunc Create, zvpCollisionDispatcher::CreateFunc CreateFlipped,
          zvpCollisionDispatcher::GetPenetrationsFunc Penetrations,
          zvpCollisionDispatcher::GetClosestPointsFunc ClosestPoints, zvpCollisionDispatcher::LinearCastFunc Cast>
void zvpRegisterAgentBothWays(zvpCollisionDispatcher* dispatcher, zvpShapeType own, zvpShapeType other)
{
    zvpCollisionDispatcher::AgentFuncs f;
    f.m_createFunc = CreateFlipped;
    f.m_getPenetrationsFunc = zvpFlippedPenetrations<Penetrations>;
    f.m_getClosestPointsFunc = zvpFlippedClosestPoints<ClosestPoints>;
    f.m_linearCastFunc = zvpFlippedLinearCast<Cast>;
    f.m_isFlipped = 1;
    f.m_isPredictive = 1;
    dispatcher->registerCollisionAgent(f, other, own);

    f.m_createFunc = Create;
    f.m_getPenetrationsFunc = Penetrations;
    f.m_getClosestPointsFunc = ClosestPoints;
    f.m_linearCastFunc = Cast;
    f.m_isFlipped = 0;
    dispatcher->registerCollisionAgent(f, own, other);
}
