#pragma once

// The bv-tree agent for static compound shapes, casting through the
// compound's own box cast. A's origin ending at inverse(TB) x (TA's
// translation + path) moves A's box centre by the path in B's space, which
// is what the cast sweeps.

#include <Rigidsim/Collide/Agent/CompoundAgent/BvTree/zvpBoxCastTreeAgent.h>

class zvpStaticCompoundAgent : public zvpBoxCastTreeAgent<zvpStaticCompoundAgent>
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpStaticCompoundAgent);

    using zvpBoxCastTreeAgent::zvpBoxCastTreeAgent;

    /// Both are compounds: B is queried.
    static zvpCollisionAgent* createForTwoCompounds(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                    const zvpCollisionInput& input, zvpContactMgr* mgr);

    /// (STATIC_COMPOUND, ALL) flipped, (ALL, STATIC_COMPOUND), (STATIC_COMPOUND, STATIC_COMPOUND).
    static void registerAgent(zvpCollisionDispatcher* dispatcher);
};
