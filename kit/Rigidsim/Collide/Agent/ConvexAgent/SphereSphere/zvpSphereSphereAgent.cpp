/*
 * Compares the squared distance between two sphere centres with a squared reach, so no square root
 * is taken for a pair that gives no point. The contact path reaches out to the radii plus the
 * input's tolerance, while the penetration query uses the bare radii and ignores its input.
 */
#include <Rigidsim/Collide/Agent/ConvexAgent/SphereSphere/zvpSphereSphereAgent.h>

#include <Rigidsim/Collide/Agent/ConvexAgent/zvpConvexAgentGeometry.h>
#include <Rigidsim/Collide/Agent/Query/zvpCdBodyPairCollector.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>

using namespace zvpConvexAgentGeometry;

bool zvpSphereSphereAgent::getClosestPoint(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                           const zvpCollisionInput& input, zvContactPoint& pointOut)
{
    const zvVector4f& cB = bodyB.getTransform().getTranslation();
    const zvReal rB = radiusOf(bodyB);
    const zvReal R = radiusOf(bodyA) + rB;
    zvVector4f d;
    d.setSub(bodyA.getTransform().getTranslation(), cB);
    const zvReal s = d.lengthSquared<3>().getReal();
    const zvReal reach = input.m_tolerance + R;
    // With radii 1 and 0.5 and tolerance 0.5 the reach is 2: centres 1.5 apart give 2.25 < 4 and a
    // point at distance 0, centres 2 apart give none.
    if (s >= reach * reach)
        return false;
    pointFromCentreOffset(cB, d, s, rB, R, zvVector4f(1, 0, 0), pointOut);
    return true;
}

void zvpSphereSphereAgent::queryPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput&,
                                             zvpCdBodyPairCollector& collector)
{
    ZV_TIMER_BEGIN(TIMER);
    const zvReal R = radiusOf(bodyA) + radiusOf(bodyB);
    zvVector4f d;
    d.setSub(bodyA.getTransform().getTranslation(), bodyB.getTransform().getTranslation());
    if (d.lengthSquared<3>().getReal() < R * R)
        collector.addCdBodyPair(bodyA, bodyB);
    ZV_TIMER_END();
}
