#pragma once

// The bv-tree agent of a pair of Tazu trees, and the agentless linear cast
// that sweeps a box through a Tazu code. A Tazu tree against any other
// shape gets a plain bv-tree agent; the agent objects' own linear cast is
// the bv-tree agent's swept-box query.

#include <Rigidsim/Collide/Agent/CompoundAgent/BvTree/zvpBvTreeAgent.h>

class zvpTazuAgent : public zvpBvTreeAgent
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpTazuAgent);

    explicit zvpTazuAgent(zvpContactMgr* mgr) : zvpBvTreeAgent(mgr) {}

    /// The tree of the longer code (A on ties) is queried; a tree without code counts as length 0.
    static zvpCollisionAgent* createForTwoTrees(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                const zvpCollisionInput& input, zvpContactMgr* mgr);

    /// A's box swept through B's Tazu code; every child met that the filter admits runs the pair's cast.
    static void queryLinearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                zvpCdPointCollector* startCollector);
    static void queryLinearCastFlipped(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                       const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                       zvpCdPointCollector* startCollector);

    /// (TAZU, ALL) flipped and (ALL, TAZU) with the bv-tree agent's create functions, not predictive;
    /// (TAZU, TAZU) predictive.
    static void registerAgent(zvpCollisionDispatcher* dispatcher);
};
