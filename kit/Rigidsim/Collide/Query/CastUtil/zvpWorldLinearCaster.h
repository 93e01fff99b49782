#pragma once

// Sweeps a collidable's shape along a path through a broadphase and reports
// the contact points found by the dispatcher's linear-cast functions for
// every collidable the swept box meets. Built on the caller's stack.

#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhaseCastCollector.h>

class zvpBroadPhase;
class zvpCollidable;
class zvpCollidableCollidableFilter;
class zvpCdPointCollector;
struct zvpLinearCastInput;

class alignas(16) zvpWorldLinearCaster : public zvpBroadPhaseCastCollector
{
public:
    zvpWorldLinearCaster() = default;

    /// The cast collector must be reset (early-out distance at least 1); the start collector may be null. A null
    /// filter is reported and nothing is cast. Collidable A itself is never reported.
    void linearCast(const zvpBroadPhase& broadPhase, const zvpCollidable* collidableA, const zvpLinearCastInput& input,
                    const zvpCollidableCollidableFilter* filter, const zvpCollisionInput& collisionInput,
                    const zvpCollisionAgentConfig* config, const char* aabbCache, zvpCdPointCollector& castCollector,
                    zvpCdPointCollector* startPointCollector);

    zvReal addBroadPhaseHandle(const zvpBroadPhaseHandle* handle, int castIndex) override;

    const zvpLinearCastInput* m_input = ZV_NULL;
    const zvpCollidableCollidableFilter* m_filter = ZV_NULL;
    zvpCdPointCollector* m_castCollector = ZV_NULL;
    zvpCdPointCollector* m_startPointCollector = ZV_NULL;
    const zvpCollidable* m_collidableA = ZV_NULL;
    zvUint32 m_typeA = 0;
    zvpLinearCastCollisionInput m_shapeInput;
};
