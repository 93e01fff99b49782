#pragma once

// Deprecated: a convex body A against a convex-list body B. In GSK mode the
// list counts as its hull and one GSK manifold serves the pair, each point
// handed on as a point of the child holding all its features; in stream mode
// every child has its own agent in a one-to-n track. A point spanning two
// children, or a deep first contact, leaves GSK mode; a hull test every 27
// stream steps that finds the hull clear of the tolerance returns to it.
// Before any agent is made the convex-list filter may decide that the list is
// always a list (a shape-collection agent) or always its hull (a GSK agent).

#include <Rigidsim/Collide/Agent/ConvexAgent/PredGskf/zvpPredGskfAgent.h>
#include <Rigidsim/Collide/Agent3/Machine/1n/zvpAgent1nTrack.h>

class alignas(16) zvpConvexListAgent : public zvpPredGskfAgent
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpConvexListAgent);

    /// What stream mode keeps: the children's agents, keyed by child index.
    struct StreamData
    {
        zvpAgent1nTrack m_agentTrack;
    };

    /// Body A convex, body B the list; starts in GSK mode.
    zvpConvexListAgent(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                       zvpContactMgr* mgr);

    /// The agentless queries: the hull first, then the children.
    void getPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                         zvpCdBodyPairCollector& collector) override;
    void getClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                          zvpCdPointCollector& collector) override;
    void linearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpLinearCastCollisionInput& input,
                    zvpCdPointCollector& castCollector, zvpCdPointCollector* startCollector) override;
    /// A step in the current mode; a switch takes back what the left mode wrote to the output and runs
    /// the new mode in the same call. Without a contact manager: reports and writes nothing.
    void processCollision(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpProcessCollisionInput& input,
                          zvpProcessCollisionOutput& output) override;
    void cleanup(zvpConstraintOwner* constraintOwner) override;
    /// Stream mode only.
    void updateShapeCollectionFilter(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                     zvpConstraintOwner* constraintOwner) override;
    void invalidateTim(const zvpCollisionInput& input) override;
    void warpTime(zvReal oldTime, zvReal newTime, const zvpCollisionInput& input) override;
    /// The manifold's point operations; nothing in stream mode.
    void removePoint(zvUint16 id) override;
    void commitPotential(zvUint16 id) override;
    void createZombie(zvUint16 id) override;

    /// Destroys the track (removing the children's points) and empties the manifold.
    void switchToGskMode(zvpConstraintOwner* constraintOwner);
    /// Removes the manifold's points and starts an empty track.
    void switchToStreamMode(zvpConstraintOwner* constraintOwner);
    /// Stream mode only (asserts otherwise).
    zvpAgent1nTrack* getAgentTrack();
    ZV_FORCE_INLINE bool isInGskMode() const { return m_inGskMode; }

    /// (CONVEX, CONVEX_LIST).
    static zvpCollisionAgent* create(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                     zvpContactMgr* mgr);
    /// (CONVEX_LIST, CONVEX).
    static zvpCollisionAgent* createFlipped(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                            const zvpCollisionInput& input, zvpContactMgr* mgr);
    /// (CONVEX_LIST, CONVEX_LIST): the filter is asked for A first, then for B.
    static zvpCollisionAgent* createForListPair(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                const zvpCollisionInput& input, zvpContactMgr* mgr);

    // Agentless, body A convex (a list counts as its hull), body B the list.
    static void queryPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                  zvpCdBodyPairCollector& collector);
    /// One hull point when the hulls are farther apart than the list's minimum distance for hull use.
    static void queryClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                   zvpCdPointCollector& collector);
    static void queryLinearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                zvpCdPointCollector* startCollector);

    /// (CONVEX_LIST, CONVEX) flipped, (CONVEX, CONVEX_LIST), (CONVEX_LIST, CONVEX_LIST); all predictive.
    static void registerAgent(zvpCollisionDispatcher* dispatcher);

    zvpCollisionDispatcher* m_dispatcher;
    bool m_inGskMode;
    /// False until the end of the first processCollision.
    bool m_processCalled;
    /// Stream steps until the next hull test.
    zvInt16 m_hullCheckCountdown;
    StreamData m_stream;

private:
    /// The GSK step with points mapped to children; true when the agent must leave GSK mode.
    bool processGsk(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpProcessCollisionInput& input,
                    const zvVector4f& timInfo, zvpProcessCollisionOutput& output);
};
