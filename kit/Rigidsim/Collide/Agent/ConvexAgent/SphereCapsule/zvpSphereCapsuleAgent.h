#pragma once

// Sphere against capsule in closed form: one kept point.

#include <Rigidsim/Collide/Agent/ConvexAgent/zvpSimplePairAgent.h>
#include <Geometry/Internal/Types/zvcdShape.h>

class zvpSphereCapsuleAgent : public zvpSinglePointAgent<zvpSphereCapsuleAgent>
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpSphereCapsuleAgent);
    static constexpr int TYPE_A = zvcdShapeType::SPHERE;
    static constexpr int TYPE_B = zvcdShapeType::CAPSULE;
    static constexpr const char* TIMER = "TtSphereCapsule";
    static constexpr int NO_CONTACT_MGR_ID = 0x1BEB1A11;

    zvpSphereCapsuleAgent(const zvpCdBody&, const zvpCdBody&, const zvpCollisionInput&, zvpContactMgr* mgr)
        : zvpSinglePointAgent(mgr)
    {
    }

    static void queryPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                  zvpCdBodyPairCollector& collector);
    enum ClosestPointResult
    {
        ST_CP_MISS = 0,
        ST_CP_HIT = 1
    };
    /// The point when the centre is closer than tolerance + rA + rB to the axis segment; a centre
    /// on the axis separates along a perpendicular of the axis.
    static ClosestPointResult getClosestPoint(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                              const zvpCollisionInput& input, zvContactPoint& pointOut);
};
