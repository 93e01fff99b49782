#pragma once

// The bv-tree agent for static compound shapes: the same children, cache and
// merge, with linear casts swept through the compound's own box cast.

#include <Rigidsim/Collide/Agent/CompoundAgent/BvTree/zvpBvTreeAgent.h>

class zvpStaticCompoundAgent : public zvpBvTreeAgent
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpStaticCompoundAgent);

    explicit zvpStaticCompoundAgent(zvpContactMgr* mgr) : zvpBvTreeAgent(mgr) {}

    void linearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpLinearCastCollisionInput& input,
                    zvpCdPointCollector& castCollector, zvpCdPointCollector* startCollector) override;

    /// Body B is the compound.
    static zvpCollisionAgent* create(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                     zvpContactMgr* mgr);
    /// Body A is the compound.
    static zvpCollisionAgent* createFlipped(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                            const zvpCollisionInput& input, zvpContactMgr* mgr);
    /// Both are compounds: B is queried.
    static zvpCollisionAgent* createForTwoCompounds(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                    const zvpCollisionInput& input, zvpContactMgr* mgr);

    /// A's box cast through the compound (body B); every instance met runs the pair's cast.
    static void queryLinearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                zvpCdPointCollector* startCollector);
    static void queryLinearCastFlipped(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                       const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                       zvpCdPointCollector* startCollector);

    /// (STATIC_COMPOUND, ALL) flipped, (ALL, STATIC_COMPOUND), (STATIC_COMPOUND, STATIC_COMPOUND).
    static void registerAgent(zvpCollisionDispatcher* dispatcher);
};
