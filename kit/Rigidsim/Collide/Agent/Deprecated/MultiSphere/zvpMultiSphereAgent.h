#pragma once

// The agent of pairs whose body A holds a multi-sphere shape: one child agent
// per sphere, each fed a temporary sphere shape placed at its centre. The
// children are made once, at construction, for the spheres there were then.

#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Rigidsim/Collide/Agent/zvpCollisionAgent.h>
#include <Rigidsim/Collide/Shape/zvpShapeKey.h>

class zvpCollisionDispatcher;
class zvpMultiSphereShape;

class zvpMultiSphereAgent : public zvpCollisionAgent
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpMultiSphereAgent);

    struct KeyAgentPair
    {
        /// The sphere's index in the shape, the child's shape key.
        zvpShapeKey m_key;
        /// Owned.
        zvpCollisionAgent* m_agent;
    };

    /// bodyA holds the multi-sphere shape and carries a motion state.
    zvpMultiSphereAgent(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                        zvpContactMgr* mgr);

    /// Stops once the collector's early-out flag is set.
    void getPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                         zvpCdBodyPairCollector& collector) override;
    void getClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                          zvpCdPointCollector& collector) override;
    /// Casts the spheres from the last to the first.
    void linearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpLinearCastCollisionInput& input,
                    zvpCdPointCollector& castCollector, zvpCdPointCollector* startCollector) override;
    void processCollision(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpProcessCollisionInput& input,
                          zvpProcessCollisionOutput& output) override;
    void cleanup(zvpConstraintOwner* constraintOwner) override;

    /// Body A holds the multi-sphere shape; without a motion state it is reported and gets the shared null agent.
    static zvpCollisionAgent* create(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                     zvpContactMgr* mgr);
    /// Body B holds the multi-sphere shape.
    static zvpCollisionAgent* createFlipped(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                            const zvpCollisionInput& input, zvpContactMgr* mgr);

    /// The agentless queries run the spheres first to last.
    static void queryPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                  zvpCdBodyPairCollector& collector);
    static void queryClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                   zvpCdPointCollector& collector);
    static void queryLinearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                zvpCdPointCollector* startCollector);

    /// (ALL, MULTI_SPHERE) flipped, then (MULTI_SPHERE, ALL); both predictive.
    static void registerAgent(zvpCollisionDispatcher* dispatcher);

    /// The sphere count of a shape, clamped (with a report) to what it can hold.
    static int numSpheresOf(const zvpMultiSphereShape& shape);

    zvInplaceArray<KeyAgentPair, 4> m_agents;
};
