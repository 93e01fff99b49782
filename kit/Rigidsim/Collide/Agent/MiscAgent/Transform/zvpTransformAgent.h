#pragma once

// The agent of pairs whose body A holds a transform shape: one child agent
// serves (the child shape placed in world space, body B), and every call is
// forwarded to it with a child body built on the stack.

#include <Rigidsim/Collide/Agent/zvpCollisionAgent.h>

class zvpCollisionDispatcher;

class zvpTransformAgent : public zvpCollisionAgent
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpTransformAgent);

    /// bodyA holds the transform shape; it must carry a motion state.
    zvpTransformAgent(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                      zvpContactMgr* mgr);

    void getPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                         zvpCdBodyPairCollector& collector) override;
    void getClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                          zvpCdPointCollector& collector) override;
    void linearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpLinearCastCollisionInput& input,
                    zvpCdPointCollector& castCollector, zvpCdPointCollector* startCollector) override;
    void processCollision(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpProcessCollisionInput& input,
                          zvpProcessCollisionOutput& output) override;
    void cleanup(zvpConstraintOwner* constraintOwner) override;
    void updateShapeCollectionFilter(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                     zvpConstraintOwner* constraintOwner) override;
    void invalidateTim(const zvpCollisionInput& input) override;
    void warpTime(zvReal oldTime, zvReal newTime, const zvpCollisionInput& input) override;
    void removePoint(zvUint16 id) override;
    void commitPotential(zvUint16 id) override;
    void createZombie(zvUint16 id) override;

    /// Body A holds the transform shape. A body A without a motion state is reported and gets the shared null
    /// agent.
    static zvpCollisionAgent* create(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                     zvpContactMgr* mgr);
    /// Body B holds the transform shape.
    static zvpCollisionAgent* createFlipped(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                            const zvpCollisionInput& input, zvpContactMgr* mgr);

    static void queryPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                  zvpCdBodyPairCollector& collector);
    static void queryClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                   zvpCdPointCollector& collector);
    static void queryLinearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                zvpCdPointCollector* startCollector);

    /// (ALL, TRANSFORM) flipped, then (TRANSFORM, ALL); both predictive.
    static void registerAgent(zvpCollisionDispatcher* dispatcher);

    /// Serves (child, body B); owned, released through its cleanup.
    zvpCollisionAgent* m_childAgent;
};
