#pragma once

// The agent of a shape container without a bounding-volume tree against any
// body: one child agent per child that the filter lets collide, all of them
// run every step. Body A is the collection.

#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Rigidsim/Collide/Agent/zvpCollisionAgent.h>
#include <Rigidsim/Collide/Shape/zvpShapeKey.h>

class zvpCollisionDispatcher;
class zvpShapeContainer;

class zvpShapeCollectionAgent : public zvpCollisionAgent
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpShapeCollectionAgent);

    struct KeyAgentPair
    {
        zvpShapeKey m_key;
        /// Owned.
        zvpCollisionAgent* m_agent;
    };

    zvpShapeCollectionAgent(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                            zvpContactMgr* mgr);

    /// Stops at the collector's early out.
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
    /// Children the filter now refuses lose their agent (the last pair takes its place); newly admitted
    /// ones get one at the end.
    void updateShapeCollectionFilter(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                     zvpConstraintOwner* constraintOwner) override;
    void invalidateTim(const zvpCollisionInput& input) override;
    void warpTime(zvReal oldTime, zvReal newTime, const zvpCollisionInput& input) override;

    /// Body A is the collection.
    static zvpCollisionAgent* create(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                     zvpContactMgr* mgr);
    /// Body B is the collection.
    static zvpCollisionAgent* createFlipped(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                            const zvpCollisionInput& input, zvpContactMgr* mgr);

    // Agentless: the container's children enumerated afresh. Body A is the collection.
    static void queryPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                  zvpCdBodyPairCollector& collector);
    static void queryClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                   zvpCdPointCollector& collector);
    static void queryLinearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                zvpCdPointCollector* startCollector);
    /// The same with body B the collection.
    static void queryPenetrationsFlipped(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                         zvpCdBodyPairCollector& collector);
    static void queryClosestPointsFlipped(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                          const zvpCollisionInput& input, zvpCdPointCollector& collector);
    static void queryLinearCastFlipped(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                       const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                       zvpCdPointCollector* startCollector);

    /// (ALL, COLLECTION) and (ALL, TRI_SAMPLED_HEIGHT_FIELD_COLLECTION) flipped, then the two unflipped.
    static void registerAgent(zvpCollisionDispatcher* dispatcher);

    zvInplaceArray<KeyAgentPair, 4> m_agents;

private:
    void appendChild(const zvpCdBody& childBody, const zvpCdBody& bodyB, const zvpCollisionInput& input);
    /// Runs run(pair agent, child body) for every pair in order; stops when run answers true.
    template <typename Run> void forEachChild(const zvpCdBody& bodyA, Run run);
};
