/*
 * Takes the sphere's centre into the box's space and compares it with the half extents axis by
 * axis. A centre outside is measured to the nearest point of the box, and one inside to the
 * nearest face. The penetration query needs no normal, so it clamps the centre to the box and
 * compares squared distances instead.
 */
#include <Rigidsim/Collide/Agent/ConvexAgent/SphereBox/zvpSphereBoxAgent.h>

#include <Rigidsim/Collide/Agent/ConvexAgent/zvpConvexAgentGeometry.h>
#include <Rigidsim/Collide/Agent/Query/zvpCdBodyPairCollector.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>

#include <cmath>

using namespace zvpConvexAgentGeometry;

namespace
{
    ZV_FORCE_INLINE const zvVector4f& halfExtentsOf(const zvpCdBody& body)
    {
        return static_cast<const zvpBoxShape*>(body.getShape())->getHalfExtents();
    }
} // namespace

bool zvpSphereBoxAgent::getClosestPoint(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                        zvContactPoint& pointOut)
{
    const zvTransformf& tB = bodyB.getTransform();
    const zvVector4f& cA = bodyA.getTransform().getTranslation();
    const zvVector4f& h = halfExtentsOf(bodyB);
    const zvReal rA = radiusOf(bodyA);
    const zvReal R = rA + radiusOf(bodyB);
    zvVector4f p;
    p.setTransformedInversePos(tB, cA);
    zvVector4f a, e;
    a.setAbs(p);
    // For a centre (-4, 0.5, 5) and half extents of 1, a is (4, 0.5, 5) and e becomes (-3, 0, -4),
    // so L is 5.
    e.setMin(a, h);
    e.sub(a); // zero inside a slab, negative outside it
    zvVector4f normal;
    zvReal distance;
    // A centre in or on the box has no negative component and would make L zero, so it must not
    // reach the division.
    if (e.lessZero().anyIsSet<zvVector4ComparisonMask::MASK_XYZ>())
    {
        const zvReal L = e.length<3, ZV_ACCURACY_FULL>().getReal();
        distance = L - R;
        if (distance > input.m_tolerance)
            return false;
        zvVector4f local;
        local.setAbs(e);
        local.mul(zvSimdReal(1.0f / L));
        // Taking absolute values lost the side; the signs of p restore it, here (-0.6, 0, 0.8).
        local.setFlipSign(local, p);
        normal.setRotatedDir(tB.getRotation(), local);
    }
    else
    {
        // Inside: leave through the nearest face; on ties the higher axis wins.
        zvVector4f f;
        f.setSub(a, h);
        int k = 0;
        // The values are zero or negative, and the largest is the nearest face: (-0.2, -0.2, -0.5)
        // selects y.
        for (int i = 1; i < 3; ++i)
            if (f.getComponent(i) >= f.getComponent(k))
                k = i;
        normal = tB.getRotation().getColumn(k);
        // The sign bit also gives a centre at zero a definite side.
        if (std::signbit(p.getComponent(k)))
            normal.setNeg<4>(normal);
        distance = f.getComponent(k) - R;
    }
    pointOut.m_separatingNormal.setXYZ_W(normal, zvSimdReal(distance));
    // The point lies on the box's rounded surface. With L 5 and radii 4 and 0.5, the centre moves
    // back by 4.5.
    pointOut.m_position.setSubMul(cA, normal, zvSimdReal(distance + rA));
    return true;
}

void zvpSphereBoxAgent::queryPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput&,
                                          zvpCdBodyPairCollector& collector)
{
    ZV_TIMER_BEGIN(TIMER);
    const zvTransformf& tB = bodyB.getTransform();
    const zvVector4f& cA = bodyA.getTransform().getTranslation();
    const zvVector4f& h = halfExtentsOf(bodyB);
    const zvReal R = radiusOf(bodyA) + radiusOf(bodyB);
    zvVector4f p, minusH, clamped, world;
    p.setTransformedInversePos(tB, cA);
    minusH.setNeg<4>(h);
    // A centre inside is left unchanged by the clamp, so its distance is about zero.
    clamped.setClamped(p, minusH, h);
    world.setTransformedPos(tB, clamped);
    if (world.distanceToSquared(cA).getReal() < R * R)
        collector.addCdBodyPair(bodyA, bodyB);
    ZV_TIMER_END();
}
