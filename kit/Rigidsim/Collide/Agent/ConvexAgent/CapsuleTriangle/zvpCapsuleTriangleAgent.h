#pragma once

// Capsule against triangle in closed form: up to three kept points (the two
// ends and an edge point), welded at the triangle's edges.

#include <Geometry/Internal/Types/zvcdShape.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/zvpSimplePairAgent.h>
#include <Rigidsim/Collide/Util/zvpCollideTriangleUtil.h>

struct zvpCdPoint;

class alignas(16) zvpCapsuleTriangleAgent : public zvpSimplePairAgent<zvpCapsuleTriangleAgent, 3>
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpCapsuleTriangleAgent);
    static constexpr int TYPE_A = zvcdShapeType::CAPSULE;
    static constexpr int TYPE_B = zvcdShapeType::TRIANGLE;
    static constexpr int NO_CONTACT_MGR_ID = 0x4D200EEA;

    enum ClosestPointResult
    {
        ST_CP_MISS = 0,
        ST_CP_HIT = 1
    };

    /// The cache is set up from body B's triangle.
    zvpCapsuleTriangleAgent(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                            zvpContactMgr* mgr);

    void getPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                         zvpCdBodyPairCollector& collector) override;
    void getClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                          zvpCdPointCollector& collector) override;
    /// Welds every point whatever the input's weld flags; a point the weld rejects is removed.
    void processCollision(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpProcessCollisionInput& input,
                          zvpProcessCollisionOutput& output) override;

    static void queryPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                  zvpCdBodyPairCollector& collector);
    static void queryClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                   zvpCdPointCollector& collector);

    /// Two points, three with thirdPoint; a point not closer than the tolerance is none.
    static void getContactPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                 const zvpCollideTriangleUtil::PointTriangleDistanceCache& cache, bool thirdPoint,
                                 zvContactPoint* pointsOut, zvpFeatureOutput* featuresOut = ZV_NULL);
    /// The closer of the two points within the tolerance (point 1 on equal distances), welded when
    /// the input's m_weldQueryPoints asks for it.
    static ClosestPointResult getClosestPoint(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                              const zvpCollisionInput& input,
                                              const zvpCollideTriangleUtil::PointTriangleDistanceCache& cache,
                                              zvpCdPoint& pointOut);
    static void setupCache(const zvpCdBody& triangleBody, zvpCollideTriangleUtil::PointTriangleDistanceCache& cache);

    zvpCollideTriangleUtil::PointTriangleDistanceCache m_triangleCache;
};
