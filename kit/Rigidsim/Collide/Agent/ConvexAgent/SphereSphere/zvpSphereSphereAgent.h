#pragma once

// Sphere against sphere in closed form: one kept point.

#include <Rigidsim/Collide/Agent/ConvexAgent/zvpSimplePairAgent.h>
#include <Geometry/Internal/Types/zvcdShape.h>

class zvpSphereSphereAgent : public zvpSinglePointAgent<zvpSphereSphereAgent>
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpSphereSphereAgent);
    static constexpr int TYPE_A = zvcdShapeType::SPHERE;
    static constexpr int TYPE_B = zvcdShapeType::SPHERE;
    static constexpr const char* TIMER = "TtSphereSphere";
    static constexpr int NO_CONTACT_MGR_ID = 0x5103C8D8;

    explicit zvpSphereSphereAgent(zvpContactMgr* mgr) : zvpSinglePointAgent(mgr) {}

    static void queryPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                  zvpCdBodyPairCollector& collector);
    /// True and the point when the centres are closer than tolerance + rA + rB; coincident centres
    /// separate along +x.
    static bool getClosestPoint(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                zvContactPoint& pointOut);
};
