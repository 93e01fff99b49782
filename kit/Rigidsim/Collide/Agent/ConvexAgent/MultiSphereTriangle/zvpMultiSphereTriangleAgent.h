#pragma once

// Multi-sphere against triangle in closed form: one kept point per sphere, up
// to eight.

#include <Geometry/Internal/Types/zvcdShape.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/zvpSimplePairAgent.h>
#include <Rigidsim/Collide/Util/zvpCollideTriangleUtil.h>

class zvpMultiSphereShape;

class alignas(16) zvpMultiSphereTriangleAgent : public zvpSimplePairAgent<zvpMultiSphereTriangleAgent, 8>
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpMultiSphereTriangleAgent);
    static constexpr int TYPE_A = zvcdShapeType::MULTI_SPHERE;
    static constexpr int TYPE_B = zvcdShapeType::TRIANGLE;
    static constexpr int NO_CONTACT_MGR_ID = 0x70E70D18;

    /// The cache is set up from body B's triangle.
    zvpMultiSphereTriangleAgent(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                zvpContactMgr* mgr);

    void getPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                         zvpCdBodyPairCollector& collector) override;
    void getClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                          zvpCdPointCollector& collector) override;
    /// Sphere i keeps its point under id entry n - 1 - i.
    void processCollision(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpProcessCollisionInput& input,
                          zvpProcessCollisionOutput& output) override;

    static void queryPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                  zvpCdBodyPairCollector& collector);
    static void queryClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                   zvpCdPointCollector& collector);

    /// The spheres the agents read: a count above the eight ids is reported and clamped.
    static int getNumSpheres(const zvpMultiSphereShape* shape);

    zvpCollideTriangleUtil::ClosestPointTriangleCache m_triangleCache;
};
