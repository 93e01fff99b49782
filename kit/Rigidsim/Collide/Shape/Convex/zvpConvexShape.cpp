/*
 * Supplies the behaviour that convex shapes share, built from what the concrete shapes provide.
 * The centre comes from getAabb, the collector ray cast from castRay and the projection from
 * getSupportingVertex, with m_radius added on top of the core.
 */
#include <Rigidsim/Collide/Shape/Convex/zvpConvexShape.h>

#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Shape/Query/zvpRayHitCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>
#include <Common/Base/System/Error/zvError.h>

zvReal zvpConvexShapeDefaultRadius = 0.05f;

zvpConvexShape::zvpConvexShape(zvcdShapeType::ShapeTypeEnum type, zvReal radius)
    : zvpSphereRepShape(type), m_radius(radius)
{
    checkRadius(radius);
}

void zvpConvexShape::checkRadius(zvReal radius)
{
    ZV_ASSERT(0x20B67DE1, radius >= 0.0f, "zvpConvexShape should not have a negative radius");
}

void zvpConvexShape::setRadius(zvReal radius)
{
    if (m_type == zvcdShapeType::CONVEX_VERTICES)
        ZV_WARN(0xCF7E3E10, "Changing convex radius of that shape after creation can generate inconsistent collisions");
    checkRadius(radius);
    m_radius = radius;
}

void zvpConvexShape::getCentre(zvVector4f& centreOut) const
{
    zvAabb box;
    box.m_min.setZero();
    box.m_max.setZero();
    // The identity and a zero tolerance keep the box in the shape's own space: corners (-1, 0, 0)
    // and (3, 2, 2) give the centre (1, 1, 1).
    getAabb(zvTransformf::getIdentity(), 0.0f, box);
    centreOut.setAdd(box.m_min, box.m_max);
    centreOut.mul(zvSimdReal_Inv_2);
}

void zvpConvexShape::castRayWithCollector(const zvpShapeRayCastInput& input, const zvpCdBody& cdBody,
                                          zvpRayHitCollector& collector) const
{
    zvpShapeRayCastOutput output;
    // The collector's limit has to be in the output before castRay receives it.
    output.m_hitFraction = collector.m_earlyOutHitFraction;
    if (!castRay(input, output))
        return;
    ZV_ASSERT(0x6AD83E81, output.m_shapeKeys[0] == ZV_INVALID_SHAPE_KEY,
              "Non leaf convex shape needs to override castRayWithCollector");
    const zvTransformf& t = cdBody.getTransform();
    // A normal is a direction, so only the body's rotation applies, never its translation.
    output.m_normal.setRotatedDir(t.getRotation(), output.m_normal);
    collector.addRayHit(cdBody, output);
}

int zvpConvexShape::weldContactPoint(zvpVertexId*, zvUint8&, zvVector4f&, const zvTransformf*, const zvpConvexShape*,
                                     const zvTransformf*, zvVector4f&) const
{
    return WELD_RESULT_ACCEPT_CONTACT_POINT_UNMODIFIED;
}

zvReal zvpConvexShape::getMaximumProjection(const zvVector4f& direction) const
{
    zvcdVertex support;
    getSupportingVertex(direction, support);
    // Scaling the radius by the length keeps both terms in one unit when direction is not
    // normalised: radius 0.05 and length 2 add 0.1.
    const zvSimdReal proj = support.dot<3>(direction);
    const zvSimdReal len = direction.length<3>();
    return (proj + zvSimdReal(m_radius) * len).getReal();
}

int zvpConvexShape::getObjectSize() const
{
    ZV_ERROR(0x97EF335C, "Not implemented");
    return 0;
}
