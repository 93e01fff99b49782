#pragma once

// Box against box by the separating-axis test, with a persistent manifold of
// up to eight points identified by their box features. Pairs with a box
// about twice the tolerance thin get the GSK agents instead.

#include <Rigidsim/Collide/Agent/Util/LinearCast/zvpIterativeLinearCastAgent.h>
#include <Rigidsim/Collide/BoxBox/zvpBoxBoxManifold.h>

class zvpBoxBoxCollisionDetection;
class zvpCollisionDispatcher;

class alignas(16) zvpBoxBoxAgent : public zvpIterativeLinearCastAgent
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpBoxBoxAgent);
    static constexpr int NO_CONTACT_MGR_ID = 0x3B792884;

    explicit zvpBoxBoxAgent(zvpContactMgr* mgr) : zvpIterativeLinearCastAgent(mgr) {}

    void getPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                         zvpCdBodyPairCollector& collector) override;
    void getClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                          zvpCdPointCollector& collector) override;
    void processCollision(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpProcessCollisionInput& input,
                          zvpProcessCollisionOutput& output) override;
    /// Removes every manifold point from the contact manager, then deletes the agent.
    void cleanup(zvpConstraintOwner* constraintOwner) override;

    /// A box-box agent, or the GSK agent when 1.999 times a smallest half extent is within the tolerance.
    static zvpCollisionAgent* create(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                     zvpContactMgr* mgr);
    /// Boxes closer than the tolerance count as penetrating.
    static void queryPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                  zvpCdBodyPairCollector& collector);
    /// (BOX, BOX); agentless closest points run the GSK query.
    static void registerAgent(zvpCollisionDispatcher* dispatcher);

    /// Fills the geometric part of a detection record for the pair.
    static void initDetection(const zvpCdBody& bodyA, const zvpCdBody& bodyB, zvReal tolerance,
                              zvpBoxBoxCollisionDetection& detection);

    zvpBoxBoxManifold m_manifold;
};
