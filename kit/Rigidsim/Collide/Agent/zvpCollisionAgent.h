#pragma once

// The agent2 interface: one object per pair of bodies answering closest
// points, penetrations, linear casts and the per-step collision.

#include <Common/Base/Object/zvReferencedObject.h>

#include <new>
#include <utility>

class zvpCdBody;
class zvpContactMgr;
class zvpConstraintOwner;
class zvpCdPointCollector;
class zvpCdBodyPairCollector;
struct zvpCollisionInput;
struct zvpProcessCollisionInput;
struct zvpLinearCastCollisionInput;
struct zvpProcessCollisionOutput;

class zvpCollisionAgent : public zvReferencedObject
{
public:
    explicit zvpCollisionAgent(zvpContactMgr* contactMgr = ZV_NULL) : m_contactMgr(contactMgr) {}

    virtual void getPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                 zvpCdBodyPairCollector& collector) = 0;
    virtual void getClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                  zvpCdPointCollector& collector) = 0;
    virtual void linearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpLinearCastCollisionInput& input,
                            zvpCdPointCollector& castCollector, zvpCdPointCollector* startCollector) = 0;
    virtual void processCollision(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpProcessCollisionInput& input,
                                  zvpProcessCollisionOutput& output) = 0;
    /// Removes the agent's contact points from m_contactMgr and deletes the agent.
    virtual void cleanup(zvpConstraintOwner* constraintOwner) = 0;
    virtual void updateShapeCollectionFilter(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                             const zvpCollisionInput& input, zvpConstraintOwner* constraintOwner);
    virtual void invalidateTim(const zvpCollisionInput& input);
    virtual void warpTime(zvReal oldTime, zvReal newTime, const zvpCollisionInput& input);
    /// Contact-point id operations of agents that keep a manifold; the base reports them.
    virtual void removePoint(zvUint16 id);
    virtual void commitPotential(zvUint16 id);
    virtual void createZombie(zvUint16 id);

    zvpContactMgr* m_contactMgr;
};

/// A new agent from T's class allocator; null when the heap has no block for it.
template <typename T, typename... Args> T* zvpNewAgent(Args&&... args)
{
    return zvNewOrNull<T>(std::forward<Args>(args)...);
}
