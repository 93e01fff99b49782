#pragma once

// The agent of pairs with a phantom-callback shape on either side: its
// creation tells the shape(s) that the other collidable entered, its cleanup
// that it left. It produces no contact points or distances.

#include <Rigidsim/Collide/Agent/zvpCollisionAgent.h>
#include <Common/Base/Types/zvBaseTypes.h>

class zvpCollidable;
class zvpCollisionDispatcher;
class zvpPhantomCallbackShape;

class zvpPhantomAgent : public zvpCollisionAgent
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpPhantomAgent);

    /// Roots and shape types; the shapes are set by create.
    zvpPhantomAgent(const zvpCdBody& bodyA, const zvpCdBody& bodyB, zvpContactMgr* mgr);

    /// Reports the pair, always.
    void getPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                         zvpCdBodyPairCollector& collector) override;
    void getClosestPoints(const zvpCdBody&, const zvpCdBody&, const zvpCollisionInput&, zvpCdPointCollector&) override
    {
    }
    void linearCast(const zvpCdBody&, const zvpCdBody&, const zvpLinearCastCollisionInput&, zvpCdPointCollector&,
                    zvpCdPointCollector*) override
    {
    }
    void processCollision(const zvpCdBody&, const zvpCdBody&, const zvpProcessCollisionInput&,
                          zvpProcessCollisionOutput&) override
    {
    }
    /// The leave notifications, A's side first, then deletes the agent.
    void cleanup(zvpConstraintOwner* constraintOwner) override;

    /// The agent, after the enter notifications (A's side first).
    static zvpCollisionAgent* create(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                     zvpContactMgr* mgr);
    /// The enter notifications of create without an agent: returns null.
    static zvpCollisionAgent* notifyEntered(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                            const zvpCollisionInput& input);
    static void queryPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                  zvpCdBodyPairCollector& collector);
    static void queryClosestPoints(const zvpCdBody&, const zvpCdBody&, const zvpCollisionInput&, zvpCdPointCollector&)
    {
    }
    static void queryLinearCast(const zvpCdBody&, const zvpCdBody&, const zvpLinearCastCollisionInput&,
                                zvpCdPointCollector&, zvpCdPointCollector*)
    {
    }
    /// One unflipped, predictive record for (PHANTOM_CALLBACK, all) and for (all, PHANTOM_CALLBACK).
    static void registerAgent(zvpCollisionDispatcher* dispatcher);

    const zvpCollidable* m_collidableA;
    const zvpCollidable* m_collidableB;
    zvpPhantomCallbackShape* m_shapeA;
    zvpPhantomCallbackShape* m_shapeB;
    zvUint32 m_shapeTypeA;
    zvUint32 m_shapeTypeB;
};
