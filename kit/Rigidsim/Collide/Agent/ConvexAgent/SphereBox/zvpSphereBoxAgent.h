#pragma once

// Sphere against box in closed form: one kept point.

#include <Rigidsim/Collide/Agent/ConvexAgent/zvpSimplePairAgent.h>
#include <Geometry/Internal/Types/zvcdShape.h>

class zvpSphereBoxAgent : public zvpSinglePointAgent<zvpSphereBoxAgent>
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpSphereBoxAgent);
    static constexpr int TYPE_A = zvcdShapeType::SPHERE;
    static constexpr int TYPE_B = zvcdShapeType::BOX;
    static constexpr const char* TIMER = "TtSphereBox";
    static constexpr int NO_CONTACT_MGR_ID = 0x4944B7CF;

    explicit zvpSphereBoxAgent(zvpContactMgr* mgr) : zvpSinglePointAgent(mgr) {}

    static void queryPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                  zvpCdBodyPairCollector& collector);
    /// True and the point when within the tolerance; always true with the centre inside the box,
    /// which then leaves through the nearest face (z over y over x on ties).
    static bool getClosestPoint(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                zvContactPoint& pointOut);
};
