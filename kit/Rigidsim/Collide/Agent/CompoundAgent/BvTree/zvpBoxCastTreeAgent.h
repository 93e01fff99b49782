#pragma once

// The bv-tree agent of a tree shape with its own box cast: the same
// children, cache and merge, with linear casts sweeping A's box through the
// tree's cast, which stops looking beyond the nearest hit. Self is the
// agent class, for its allocator and its symmetric form; a Self that casts
// its tree another way hides queryLinearCast.

#include <Rigidsim/Collide/Agent/CompoundAgent/BvTree/zvpBvTreeAgent.h>
#include <Rigidsim/Collide/Agent/CompoundAgent/zvpCompoundAgentUtil.h>

template <typename Self> class zvpBoxCastTreeAgent : public zvpBvTreeAgent
{
public:
    explicit zvpBoxCastTreeAgent(zvpContactMgr* mgr) : zvpBvTreeAgent(mgr) {}

    void linearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpLinearCastCollisionInput& input,
                    zvpCdPointCollector& castCollector, zvpCdPointCollector* startCollector) override
    {
        Self::queryLinearCast(bodyA, bodyB, input, castCollector, startCollector);
    }

    /// Body B is the tree.
    static zvpCollisionAgent* create(const zvpCdBody&, const zvpCdBody&, const zvpCollisionInput&, zvpContactMgr* mgr)
    {
        return createAgent<Self>(mgr);
    }
    /// Body A is the tree.
    static zvpCollisionAgent* createFlipped(const zvpCdBody&, const zvpCdBody&, const zvpCollisionInput&,
                                            zvpContactMgr* mgr)
    {
        return createAgentFlipped<Self>(mgr);
    }

    /// A's box cast through the tree (body B); every leaf met runs the pair's cast.
    static void queryLinearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                zvpCdPointCollector* startCollector)
    {
        castAabbThroughTree(bodyA, bodyB, input, castCollector, startCollector);
    }
    static void queryLinearCastFlipped(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                       const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                       zvpCdPointCollector* startCollector)
    {
        zvpFlippedLinearCast<Self::queryLinearCast>(bodyA, bodyB, input, castCollector, startCollector);
    }

protected:
    /// (type, ALL) flipped, (ALL, type) and (type, type) with createForTwo, all predictive.
    static void registerBoxCastAgent(zvpCollisionDispatcher* dispatcher, zvpShapeType type,
                                     zvpCollisionDispatcher::CreateFunc createForTwo)
    {
        registerTreeVariant(dispatcher, type, createFlipped, create, createForTwo, Self::queryLinearCast,
                            queryLinearCastFlipped, true);
    }
};
