#pragma once

// Sphere against triangle in closed form: one kept point, its normal welded
// at the triangle's edges to those of its neighbours.

#include <Geometry/Internal/Types/zvcdShape.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/zvpSimplePairAgent.h>
#include <Rigidsim/Collide/Util/zvpCollideTriangleUtil.h>

class alignas(16) zvpSphereTriangleAgent : public zvpSimplePairAgent<zvpSphereTriangleAgent, 1>
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpSphereTriangleAgent);
    static constexpr int TYPE_A = zvcdShapeType::SPHERE;
    static constexpr int TYPE_B = zvcdShapeType::TRIANGLE;
    static constexpr int NO_CONTACT_MGR_ID = 0x611DFE18;

    enum ClosestPointResult
    {
        ST_CP_MISS = 0,
        ST_CP_FACE = 1,
        ST_CP_EDGE = 2
    };

    /// The cache is set up from body B's triangle.
    zvpSphereTriangleAgent(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                           zvpContactMgr* mgr);

    void getPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                         zvpCdBodyPairCollector& collector) override;
    /// Unwelded.
    void getClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                          zvpCdPointCollector& collector) override;
    /// Welds every point; a point the weld rejects is removed.
    void processCollision(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpProcessCollisionInput& input,
                          zvpProcessCollisionOutput& output) override;

    static void queryPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                  zvpCdBodyPairCollector& collector);
    /// Welds only with the input's m_weldQueryPoints; a rejected point is reported unwelded only with
    /// m_acceptRejectedWelds.
    static void queryClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                   zvpCdPointCollector& collector);

    static ClosestPointResult getClosestPoint(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                              const zvpCollisionInput& input,
                                              const zvpCollideTriangleUtil::ClosestPointTriangleCache& cache,
                                              zvContactPoint& pointOut, zvpFeatureOutput* featuresOut = ZV_NULL);
    static void setupCache(const zvpCdBody& triangleBody, zvpCollideTriangleUtil::ClosestPointTriangleCache& cache);

    zvpCollideTriangleUtil::ClosestPointTriangleCache m_triangleCache;
};
