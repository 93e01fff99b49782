#pragma once

// Any body A against a list shape body B: one stream entry per enabled
// child of the list in a one-to-n track, no culling by boxes. Enabling or
// disabling children takes effect at the next step.

#include <Rigidsim/Collide/Agent/zvpCollisionAgent.h>
#include <Rigidsim/Collide/Agent3/Machine/1n/zvpAgent1nTrack.h>

class zvpCollisionDispatcher;

class zvpListAgent : public zvpCollisionAgent
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpListAgent);

    /// Body B is the list.
    zvpListAgent(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input, zvpContactMgr* mgr);

    void getPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                         zvpCdBodyPairCollector& collector) override;
    void getClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                          zvpCdPointCollector& collector) override;
    void linearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpLinearCastCollisionInput& input,
                    zvpCdPointCollector& castCollector, zvpCdPointCollector* startCollector) override;
    /// Without a contact manager nothing could own the points: reports and writes nothing.
    void processCollision(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpProcessCollisionInput& input,
                          zvpProcessCollisionOutput& output) override;
    void cleanup(zvpConstraintOwner* constraintOwner) override;
    void updateShapeCollectionFilter(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                     zvpConstraintOwner* constraintOwner) override;
    void invalidateTim(const zvpCollisionInput& input) override;
    void warpTime(zvReal oldTime, zvReal newTime, const zvpCollisionInput& input) override;

    static zvpCollisionAgent* create(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                     zvpContactMgr* mgr);
    /// Body A is the list.
    static zvpCollisionAgent* createFlipped(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                            const zvpCollisionInput& input, zvpContactMgr* mgr);

    /// Agentless, body B the list: its children through its container.
    static void queryPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                  zvpCdBodyPairCollector& collector);
    static void queryClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                   zvpCdPointCollector& collector);
    static void queryLinearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                zvpCdPointCollector* startCollector);

    /// (LIST, ALL) flipped, then (ALL, LIST).
    static void registerAgent(zvpCollisionDispatcher* dispatcher);

    zvpCollisionDispatcher* m_dispatcher;
    zvpAgent1nTrack m_agentTrack;
};
