#pragma once

// A convex body A against a bounding-volume tree body B, the children kept
// as stream entries of a one-to-n track. The tree query is the bv-tree
// agent's with the enlarged cached box always on; before the track may grow
// the agent asks whether the sectors it could need are still to be had.

#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Rigidsim/Collide/Agent/zvpCollisionAgent.h>
#include <Rigidsim/Collide/Agent3/Machine/1n/zvpAgent1nTrack.h>

class zvpCollisionDispatcher;

class zvpBvTreeStreamAgent : public zvpCollisionAgent
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpBvTreeStreamAgent);

    /// Body B is the tree.
    zvpBvTreeStreamAgent(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                         zvpContactMgr* mgr);

    void getPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                         zvpCdBodyPairCollector& collector) override;
    void getClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                          zvpCdPointCollector& collector) override;
    void linearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpLinearCastCollisionInput& input,
                    zvpCdPointCollector& castCollector, zvpCdPointCollector* startCollector) override;
    /// When the memory for the track may run out: sets the out-of-memory state and skips the pair this step.
    void processCollision(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpProcessCollisionInput& input,
                          zvpProcessCollisionOutput& output) override;
    void cleanup(zvpConstraintOwner* constraintOwner) override;
    /// Also makes the next step query the tree.
    void updateShapeCollectionFilter(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                     zvpConstraintOwner* constraintOwner) override;
    void invalidateTim(const zvpCollisionInput& input) override;
    void warpTime(zvReal oldTime, zvReal newTime, const zvpCollisionInput& input) override;

    static zvpCollisionAgent* create(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                     zvpContactMgr* mgr);
    /// Body A is the tree.
    static zvpCollisionAgent* createFlipped(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                            const zvpCollisionInput& input, zvpContactMgr* mgr);
    /// Body A a convex list, B the tree: the convex-list filter decides between this agent and a
    /// shape-collection agent over the list's children.
    static zvpCollisionAgent* createForConvexList(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                  const zvpCollisionInput& input, zvpContactMgr* mgr);
    /// Body A the tree, B the convex list.
    static zvpCollisionAgent* createForConvexListFlipped(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                         const zvpCollisionInput& input, zvpContactMgr* mgr);

    /// (BV_TREE and TRI_SAMPLED_HEIGHT_FIELD_BV_TREE, CONVEX) both ways.
    static void registerAgent(zvpCollisionDispatcher* dispatcher);
    /// The same against MULTI_RAY.
    static void registerMultiRayAgent(zvpCollisionDispatcher* dispatcher);
    /// The same against CONVEX_LIST through the convex-list create functions.
    static void registerConvexListAgent(zvpCollisionDispatcher* dispatcher);
    /// (TAZU, CONVEX) both ways and (TAZU, TAZU).
    static void registerTazuAgent(zvpCollisionDispatcher* dispatcher);

    zvpCollisionDispatcher* m_dispatcher;
    /// The enlarged box of the last query in B's space; all zero until the first one.
    zvAabb m_cachedAabb;
    zvpAgent1nTrack m_agentTrack;
};
