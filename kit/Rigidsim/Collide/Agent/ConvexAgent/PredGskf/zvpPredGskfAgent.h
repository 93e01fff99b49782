#pragma once

// The GSKf agent with a time-of-impact prediction in front of its step: from
// the last separating plane and the motion over the coming step it bounds the
// distance at the step's end, skips the search while the pair stays apart,
// re-uses the manifold while it stays near, and under continuous quality
// searches the time of impact.

#include <Rigidsim/Collide/Agent/ConvexAgent/Gjk/zvpGskfAgent.h>

class alignas(16) zvpPredGskfAgent : public zvpGskfAgent
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpPredGskfAgent);

    /// The input is not used.
    zvpPredGskfAgent(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                     zvpContactMgr* mgr);

    void processCollision(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpProcessCollisionInput& input,
                          zvpProcessCollisionOutput& output) override;

    /// The predictive agent with a contact manager, a query-only zvpGskBaseAgent without; null when
    /// allocation fails.
    static zvpCollisionAgent* create(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                     zvpContactMgr* mgr);
    /// (CONVEX, CONVEX), predictive.
    static void registerAgent(zvpCollisionDispatcher* dispatcher);
};
