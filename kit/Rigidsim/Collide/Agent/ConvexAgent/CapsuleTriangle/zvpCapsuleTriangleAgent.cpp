/*
 * Collides a capsule, as body A, with a triangle, as body B, through one routine,
 * getContactPoints, which moves both shapes to world space and yields two or three candidate
 * points. Contact processing asks for three and welds them, while the queries ask for two and test
 * or pick from those. All paths need a distance cache built from the triangle: an agent builds it
 * once in its constructor, and the static queries build a temporary one per call.
 */
#include <Rigidsim/Collide/Agent/ConvexAgent/CapsuleTriangle/zvpCapsuleTriangleAgent.h>

#include <Rigidsim/Collide/Agent/ConvexAgent/zvpConvexAgentGeometry.h>
#include <Rigidsim/Collide/Agent/Query/zvpCdBodyPairCollector.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpCdPoint.h>
#include <Rigidsim/Collide/Shape/Query/zvpCdPointCollector.h>
#include <Rigidsim/Collide/Util/zvpCapsuleContactUtil.h>

using namespace zvpConvexAgentGeometry;
using zvpCollideTriangleUtil::PointTriangleDistanceCache;

namespace
{
    ZV_FORCE_INLINE const zvpTriangleShape* triangleOf(const zvpCdBody& body)
    {
        // The cast is unchecked, so the body passed must carry a triangle.
        return static_cast<const zvpTriangleShape*>(body.getShape());
    }
} // namespace

zvpCapsuleTriangleAgent::zvpCapsuleTriangleAgent(const zvpCdBody&, const zvpCdBody& bodyB, const zvpCollisionInput&,
                                                 zvpContactMgr* mgr)
    : zvpSimplePairAgent(mgr)
{
    // Built once and reused by the agent's calls, so the agent must keep meeting the same triangle
    // with unchanged vertices.
    setupCache(bodyB, m_triangleCache);
}

void zvpCapsuleTriangleAgent::setupCache(const zvpCdBody& triangleBody, PointTriangleDistanceCache& cache)
{
    // Lengths do not change under the body's transform: the shape's own vertices do.
    zvpCollideTriangleUtil::setupPointTriangleDistanceCache(&triangleOf(triangleBody)->getVertex(0), cache);
}

void zvpCapsuleTriangleAgent::getContactPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                               const zvpCollisionInput& input, const PointTriangleDistanceCache& cache,
                                               bool thirdPoint, zvContactPoint* pointsOut,
                                               zvpFeatureOutput* featuresOut)
{
    static_assert(sizeof(zvContactPoint) == sizeof(zvpCapsuleContactUtil::ContactPoint));
    const zvpTriangleShape* triangle = triangleOf(bodyB);
    zvVector4f capsule[2], vertices[3];
    toWorld(bodyA, &static_cast<const zvpCapsuleShape*>(bodyA.getShape())->getVertex(0), 2, capsule);
    toWorld(bodyB, &triangle->getVertex(0), 3, vertices);
    // The collide routine fills its own contact type, and the loop below converts the results one
    // by one.
    zvpCapsuleContactUtil::ContactPoint points[3];
    zvpCapsuleContactUtil::capsuleTriangleContacts(capsule, radiusOf(bodyA), vertices, triangle->getRadius(), cache,
                                                   input.m_tolerance, thirdPoint, points, featuresOut);
    // Without thirdPoint, pointsOut[2] is not written and must not be read by the caller.
    for (int i = 0; i < (thirdPoint ? 3 : 2); ++i)
        pointsOut[i] = zvContactPoint(points[i].m_position, points[i].m_separatingNormal);
}

zvpCapsuleTriangleAgent::ClosestPointResult
zvpCapsuleTriangleAgent::getClosestPoint(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                         const PointTriangleDistanceCache& cache, zvpCdPoint& pointOut)
{
    zvContactPoint points[3];
    zvpFeatureOutput features[3];
    getContactPoints(bodyA, bodyB, input, cache, false, points, features);
    const zvReal d0 = points[0].getDistance(), d1 = points[1].getDistance(), tol = input.m_tolerance;
    int chosen;
    // With a tolerance of 0.1, distances 0.02 and 0.05 choose point 0, 0.05 and 0.05 choose point
    // 1, and 0.1 and 0.2 are a miss because the limit itself is excluded.
    if (d0 < d1 && d0 < tol)
        chosen = 0;
    else if (d1 < tol && d0 >= d1)
        chosen = 1;
    else
        return ST_CP_MISS;
    // Welding works on this copy, so points[chosen] still has the original normal for
    // m_unweldedNormal below.
    zvContactPoint point = points[chosen];
    // The order of the tests matters: the weld runs only when it is asked for and the point has
    // triangle features. A rejected weld turns the hit into a miss unless the input accepts
    // rejected welds.
    if (input.m_weldQueryPoints && features[chosen].m_numFeatures > 0 &&
        !zvpSimplePairAgentUtil::weldTrianglePoint(bodyA, bodyB, features[chosen], point) &&
        !input.m_acceptRejectedWelds)
        return ST_CP_MISS;
    pointOut.m_contact = point;
    pointOut.m_unweldedNormal = points[chosen].m_separatingNormal;
    pointOut.m_cdBodyA = &bodyA;
    pointOut.m_cdBodyB = &bodyB;
    return ST_CP_HIT;
}

namespace
{
    void reportClosestPoint(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                            const PointTriangleDistanceCache& cache, zvpCdPointCollector& collector)
    {
        ZV_TIMER_BEGIN("TtCapsTriangle");
        zvpCdPoint point;
        // ST_CP_MISS is zero, so the result works directly as a condition.
        if (zvpCapsuleTriangleAgent::getClosestPoint(bodyA, bodyB, input, cache, point))
            collector.addCdPoint(point);
        ZV_TIMER_END();
    }

    void reportPenetration(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                           const PointTriangleDistanceCache& cache, zvpCdBodyPairCollector& collector)
    {
        ZV_TIMER_BEGIN("TtCapsTriangle");
        zvContactPoint points[3];
        zvpCapsuleTriangleAgent::getContactPoints(bodyA, bodyB, input, cache, false, points);
        // Only a negative distance counts as overlap, so touching at exactly 0 or merely being
        // within the tolerance is not reported. Just two points were requested, so the third array
        // entry is not looked at.
        if (points[0].getDistance() < 0.0f || points[1].getDistance() < 0.0f)
            collector.addCdBodyPair(bodyA, bodyB);
        ZV_TIMER_END();
    }
} // namespace

void zvpCapsuleTriangleAgent::getPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                              const zvpCollisionInput& input, zvpCdBodyPairCollector& collector)
{
    // Uses the cache from the constructor, which saves the setup that queryPenetrations repeats.
    reportPenetration(bodyA, bodyB, input, m_triangleCache, collector);
}

void zvpCapsuleTriangleAgent::getClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                               const zvpCollisionInput& input, zvpCdPointCollector& collector)
{
    reportClosestPoint(bodyA, bodyB, input, m_triangleCache, collector);
}

void zvpCapsuleTriangleAgent::queryPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                const zvpCollisionInput& input, zvpCdBodyPairCollector& collector)
{
    // There is no agent to hold a cache here, so one is built for this call and dropped
    // afterwards.
    PointTriangleDistanceCache cache;
    setupCache(bodyB, cache);
    reportPenetration(bodyA, bodyB, input, cache, collector);
}

void zvpCapsuleTriangleAgent::queryClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                 const zvpCollisionInput& input, zvpCdPointCollector& collector)
{
    PointTriangleDistanceCache cache;
    // The cache must be filled before the closest point search reads it.
    setupCache(bodyB, cache);
    reportClosestPoint(bodyA, bodyB, input, cache, collector);
}

void zvpCapsuleTriangleAgent::processCollision(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                               const zvpProcessCollisionInput& input, zvpProcessCollisionOutput& output)
{
    // Returns before the timer starts, so begin and end stay paired.
    if (!checkContactMgr())
        return;
    ZV_TIMER_BEGIN("TtCapsuleTri");
    zvContactPoint points[3];
    zvpFeatureOutput features[3];
    // The features are requested because the welding below needs to know which part of the
    // triangle each point touches.
    getContactPoints(bodyA, bodyB, input, m_triangleCache, true, points, features);
    for (int i = 0; i < 3; ++i)
    {
        // The distance test comes first, so points out of range are not welded at all. With a
        // tolerance of 0.1, a point at 0.12 is removed at once; one at 0.03 without features is
        // written as it is; one at 0.03 with features is welded, possibly changing points[i], and
        // is written only if the weld accepts it.
        if (input.m_tolerance <= points[i].getDistance() ||
            (features[i].m_numFeatures > 0 &&
             !zvpSimplePairAgentUtil::weldTrianglePoint(bodyA, bodyB, features[i], points[i])))
            removePoint(i, output);
        else
            writePoint(i, bodyA, bodyB, input, output, points[i]);
    }
    ZV_TIMER_END();
}
