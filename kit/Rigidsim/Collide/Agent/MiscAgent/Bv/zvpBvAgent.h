#pragma once

// The agent of pairs whose body A wraps an expensive child shape in a cheap
// bounding volume: the child is tested only while the bounding volume
// overlaps body B (or a cast hits it). The child agent is created on the
// first overlap and, in the per-step collision, destroyed on separation.

#include <Rigidsim/Collide/Agent/zvpCollisionAgent.h>

class zvpCollisionDispatcher;

class zvpBvAgent : public zvpCollisionAgent
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpBvAgent);

    /// bodyA holds the bounding-volume shape.
    zvpBvAgent(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input, zvpContactMgr* mgr);

    void getPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                         zvpCdBodyPairCollector& collector) override;
    /// Gated by the bounding volume's penetration, not its distance.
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

    static zvpCollisionAgent* createBvAgent(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                            const zvpCollisionInput& input, zvpContactMgr* mgr);
    /// The bounding-volume shape is on body B.
    static zvpCollisionAgent* createSymmetricBvAgent(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                     const zvpCollisionInput& input, zvpContactMgr* mgr);

    static void staticGetPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                      zvpCdBodyPairCollector& collector);
    static void staticGetClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                       zvpCdPointCollector& collector);
    static void staticLinearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                 const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                 zvpCdPointCollector* startCollector);
    /// The same with the bounding-volume shape on body B.
    static void staticGetPenetrationsMirrored(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                              const zvpCollisionInput& input, zvpCdBodyPairCollector& collector);
    static void staticGetClosestPointsMirrored(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                               const zvpCollisionInput& input, zvpCdPointCollector& collector);
    static void staticLinearCastMirrored(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                         const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                         zvpCdPointCollector* startCollector);

    /// (ALL, BV) mirrored, then (BV, ALL).
    static void registerAgent(zvpCollisionDispatcher* dispatcher);

    /// Between the bounding-volume shape and body B; never null.
    zvpCollisionAgent* m_boundingVolumeAgent;
    /// Between the child shape and body B; null until the bounding volume first overlaps.
    zvpCollisionAgent* m_childAgent;

private:
    void ensureChildAgent(const zvpCdBody& childBody, const zvpCdBody& bodyB, const zvpCollisionInput& input);
    void destroyChildAgent(zvpConstraintOwner* constraintOwner);
    /// Runs run(child agent, child body) while the bounding volume of bodyA penetrates bodyB (the child
    /// agent is created first when needed); false when it does not.
    template <typename Run>
    bool runChild(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input, Run run);
    /// Whether the bounding volume of bodyA penetrates bodyB.
    bool boundingVolumeOverlaps(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input);
};
