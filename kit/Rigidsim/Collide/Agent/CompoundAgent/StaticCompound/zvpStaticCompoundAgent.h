#pragma once

// The bv-tree agent for static compound shapes, casting A's shape through
// the compound's own cast, which takes A's box in each instance's space
// rather than a box around the moved box. A's origin ending at inverse(TB) x
// (TA's translation + path) moves A by the path in B's space.

#include <Rigidsim/Collide/Agent/CompoundAgent/BvTree/zvpBoxCastTreeAgent.h>

class zvpStaticCompoundAgent : public zvpBoxCastTreeAgent<zvpStaticCompoundAgent>
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpStaticCompoundAgent);

    using zvpBoxCastTreeAgent::zvpBoxCastTreeAgent;

    /// Both are compounds: B is queried.
    static zvpCollisionAgent* createForTwoCompounds(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                    const zvpCollisionInput& input, zvpContactMgr* mgr);

    /// A's shape cast through the compound (body B); every leaf met runs the pair's cast.
    static void queryLinearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                zvpCdPointCollector* startCollector);

    /// (STATIC_COMPOUND, ALL) flipped, (ALL, STATIC_COMPOUND), (STATIC_COMPOUND, STATIC_COMPOUND).
    static void registerAgent(zvpCollisionDispatcher* dispatcher);
};
