#pragma once

// The agent of shape pairs nothing is registered for: one shared instance
// that does nothing and tells the user once per kind of request.

#include <Rigidsim/Collide/Agent/zvpCollisionAgent.h>

class zvpNullAgent : public zvpCollisionAgent
{
public:
    zvpNullAgent() : zvpCollisionAgent(ZV_NULL) {}

    void getPenetrations(const zvpCdBody&, const zvpCdBody&, const zvpCollisionInput&, zvpCdBodyPairCollector&) override {}
    void getClosestPoints(const zvpCdBody&, const zvpCdBody&, const zvpCollisionInput&, zvpCdPointCollector&) override {}
    void linearCast(const zvpCdBody&, const zvpCdBody&, const zvpLinearCastCollisionInput&, zvpCdPointCollector&,
                    zvpCdPointCollector*) override
    {
    }
    void processCollision(const zvpCdBody&, const zvpCdBody&, const zvpProcessCollisionInput&, zvpProcessCollisionOutput&) override {}
    /// The shared instance is never freed.
    void cleanup(zvpConstraintOwner*) override {}

    /// The process-wide instance.
    static zvpNullAgent* getNullAgent();

    /// The four functions of the dispatcher's agent2 record 0.
    static zvpCollisionAgent* createNullAgent(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                              zvpContactMgr* mgr);
    static void staticGetClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                       zvpCdPointCollector& collector);
    static void staticGetPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                      zvpCdBodyPairCollector& collector);
    static void staticLinearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpLinearCastCollisionInput& input,
                                 zvpCdPointCollector& collector, zvpCdPointCollector* startCollector);
};
