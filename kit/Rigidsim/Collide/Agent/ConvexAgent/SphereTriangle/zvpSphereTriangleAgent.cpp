/*
 * Finds the point of a triangle closest to a sphere's centre and turns it into one contact point
 * or a penetration report. Calls on an agent use the cache its constructor derived from body B's
 * triangle, whereas the static queries build a cache on the stack per call; both then run the same
 * helpers. The features gathered along with the point feed the weld, which may replace the normal
 * or reject the point. The kept cache holds good only while the triangle's vertices stay as they
 * were at construction.
 */
#include <Rigidsim/Collide/Agent/ConvexAgent/SphereTriangle/zvpSphereTriangleAgent.h>

#include <Rigidsim/Collide/Agent/ConvexAgent/zvpConvexAgentGeometry.h>
#include <Rigidsim/Collide/Agent/Query/zvpCdBodyPairCollector.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>

using namespace zvpConvexAgentGeometry;
using namespace zvpCollideTriangleUtil;

namespace
{
    ZV_FORCE_INLINE const zvpTriangleShape* triangleOf(const zvpCdBody& body)
    {
        return static_cast<const zvpTriangleShape*>(body.getShape());
    }
} // namespace

zvpSphereTriangleAgent::zvpSphereTriangleAgent(const zvpCdBody&, const zvpCdBody& bodyB, const zvpCollisionInput&,
                                               zvpContactMgr* mgr)
    : zvpSimplePairAgent(mgr)
{
    setupCache(bodyB, m_triangleCache);
}

// The address of vertex 0 is handed on as an array, so the shape must hold its three vertices next
// to each other in memory.
void zvpSphereTriangleAgent::setupCache(const zvpCdBody& triangleBody, ClosestPointTriangleCache& cache)
{
    // Edge lengths and angles do not change under the body's transform: the shape's own vertices do.
    setupClosestPointTriangleCache(&triangleOf(triangleBody)->getVertex(0), cache);
}

zvpSphereTriangleAgent::ClosestPointResult
zvpSphereTriangleAgent::getClosestPoint(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                        const ClosestPointTriangleCache& cache, zvContactPoint& pointOut,
                                        zvpFeatureOutput* featuresOut)
{
    const zvpTriangleShape* triangle = triangleOf(bodyB);
    zvVector4f vertices[3];
    for (int i = 0; i < 3; ++i)
        vertices[i].setTransformedPos(bodyB.getTransform(), triangle->getVertex(i));
    const zvVector4f& cA = bodyA.getTransform().getTranslation();
    ClosestPointTriangleResult r;
    const ClosestPointTriangleStatus status = closestPointTriangle(cA, vertices, cache, r, featuresOut);
    const zvReal rB = triangle->getRadius();
    const zvReal R = radiusOf(bodyA) + rB;
    // Both radii shrink the gap. With a sphere radius of 1, a triangle radius of 0.25 and a
    // tolerance of 0.5, a centre 1.5 away is under 1.75 and gives distance 0.25; at 1.75 or more
    // it is a miss and pointOut stays unwritten.
    if (r.m_distance >= R + input.m_tolerance)
        return ST_CP_MISS;
    pointOut.m_separatingNormal.setXYZ_W(r.m_hitDirection, zvSimdReal(r.m_distance - R));
    // The step from the centre is negative when the centre is farther off than rB: at distance 1.5
    // with rB 0.25 it goes back 1.25 along the hit direction, which ends 0.25 off the triangle, on
    // its rounded surface.
    pointOut.m_position.setAddMul(cA, r.m_hitDirection, zvSimdReal(rB - r.m_distance));
    return status == ON_FACE ? ST_CP_FACE : ST_CP_EDGE;
}

namespace
{
    void reportClosestPoint(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                            const ClosestPointTriangleCache& cache, bool weldIt, zvpCdPointCollector& collector)
    {
        ZV_TIMER_BEGIN("TtSphereTri");
        zvContactPoint point;
        zvpFeatureOutput features;
        if (zvpSphereTriangleAgent::getClosestPoint(bodyA, bodyB, input, cache, point, weldIt ? &features : ZV_NULL))
        {
            const zvVector4f unwelded = point.m_separatingNormal;
            // The weld may change the normal, so it works on a copy; the untouched point is still
            // needed if the weld rejects it and the input accepts rejected points.
            zvContactPoint welded = point;
            // The order of the tests matters: without welding no features were asked for, and the
            // first test keeps them from being read. A point without features goes out as it is.
            if (!weldIt || features.m_numFeatures == 0 ||
                zvpSimplePairAgentUtil::weldTrianglePoint(bodyA, bodyB, features, welded))
                zvpSimplePairAgentUtil::reportPoint(bodyA, bodyB, welded, unwelded, collector);
            else if (input.m_acceptRejectedWelds)
                zvpSimplePairAgentUtil::reportPoint(bodyA, bodyB, point, unwelded, collector);
        }
        ZV_TIMER_END();
    }

    void reportPenetration(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const ClosestPointTriangleCache& cache,
                           zvpCdBodyPairCollector& collector)
    {
        ZV_TIMER_BEGIN("TtSphereTri");
        // The centre in B's space against the triangle's own vertices gives the same distance.
        const zvpTriangleShape* triangle = triangleOf(bodyB);
        zvVector4f centre;
        centre.setTransformedInversePos(bodyB.getTransform(), bodyA.getTransform().getTranslation());
        ClosestPointTriangleResult r;
        closestPointTriangle(centre, &triangle->getVertex(0), cache, r);
        // Only the two radii count here; the tolerance plays no part, and a pair that just touches
        // is not reported.
        if (r.m_distance < radiusOf(bodyA) + triangle->getRadius())
            collector.addCdBodyPair(bodyA, bodyB);
        ZV_TIMER_END();
    }
} // namespace

void zvpSphereTriangleAgent::getPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput&,
                                             zvpCdBodyPairCollector& collector)
{
    reportPenetration(bodyA, bodyB, m_triangleCache, collector);
}

void zvpSphereTriangleAgent::getClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                              const zvpCollisionInput& input, zvpCdPointCollector& collector)
{
    // The false turns welding off whatever the input's m_weldQueryPoints says, unlike in
    // queryClosestPoints.
    reportClosestPoint(bodyA, bodyB, input, m_triangleCache, false, collector);
}

void zvpSphereTriangleAgent::queryPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput&,
                                               zvpCdBodyPairCollector& collector)
{
    ClosestPointTriangleCache cache;
    setupCache(bodyB, cache);
    reportPenetration(bodyA, bodyB, cache, collector);
}

void zvpSphereTriangleAgent::queryClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                const zvpCollisionInput& input, zvpCdPointCollector& collector)
{
    ClosestPointTriangleCache cache;
    setupCache(bodyB, cache);
    reportClosestPoint(bodyA, bodyB, input, cache, input.m_weldQueryPoints != 0, collector);
}

void zvpSphereTriangleAgent::processCollision(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                              const zvpProcessCollisionInput& input, zvpProcessCollisionOutput& output)
{
    if (!checkContactMgr())
        return;
    ZV_TIMER_BEGIN("TtSphereTri");
    zvContactPoint point;
    zvpFeatureOutput features;
    // getClosestPoint must run first because it fills both the point and the features, and its
    // miss value is 0. A miss and a rejected weld end alike: the kept id is given up, so a later
    // accepted point has to ask the manager for a new one.
    if (getClosestPoint(bodyA, bodyB, input, m_triangleCache, point, &features) &&
        (features.m_numFeatures == 0 || zvpSimplePairAgentUtil::weldTrianglePoint(bodyA, bodyB, features, point)))
        writePoint(0, bodyA, bodyB, input, output, point);
    else
        removePoint(0, output);
    ZV_TIMER_END();
}
