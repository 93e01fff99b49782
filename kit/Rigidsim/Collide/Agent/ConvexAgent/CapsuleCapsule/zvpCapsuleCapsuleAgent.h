#pragma once

// Capsule against capsule in closed form: up to three kept points (both ends
// and the closest point of the axes).

#include <Geometry/Internal/Types/zvcdShape.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/zvpSimplePairAgent.h>

class zvpCapsuleCapsuleAgent : public zvpStatelessPairAgent<zvpCapsuleCapsuleAgent, 3>
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpCapsuleCapsuleAgent);
    static constexpr int TYPE_A = zvcdShapeType::CAPSULE;
    static constexpr int TYPE_B = zvcdShapeType::CAPSULE;
    static constexpr int NO_CONTACT_MGR_ID = 0x16962F6F;

    zvpCapsuleCapsuleAgent(const zvpCdBody&, const zvpCdBody&, const zvpCollisionInput&, zvpContactMgr* mgr)
        : zvpStatelessPairAgent(mgr)
    {
    }

    void processCollision(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpProcessCollisionInput& input,
                          zvpProcessCollisionOutput& output) override;

    static void queryPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                  zvpCdBodyPairCollector& collector);
    static void queryClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                   zvpCdPointCollector& collector);

    /// The three slots of processCollision; a slot whose distance is not below tolerance holds no point.
    static void getContactPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, zvReal tolerance,
                                 zvContactPoint* pointsOut);
    /// The single closest point, when not farther than rA + rB + tolerance.
    static bool getClosestPoint(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                zvContactPoint& pointOut);
};
