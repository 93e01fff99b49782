/*
 * Pairs two shapes and sends each query to one of them: the box comes from the bounding volume,
 * rays go to the child. The bounding volume does not cull rays here, so a ray that misses it can
 * still hit the child. Both ray casts report the child under key 0, one through the output's
 * levels and the other through a nested body.
 */
#include <Rigidsim/Collide/Shape/Misc/Bv/zvpBvShape.h>

#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>

zvpBvShape::zvpBvShape(const zvpShape* boundingVolumeShape, const zvpShape* childShape)
    : zvpShape(zvcdShapeType::BV), m_boundingVolumeShape(boundingVolumeShape),
      m_childShape(childShape, zvpShapeContainer::REFERENCE_POLICY_INCREMENT)
{
    ZV_ASSERT(0x1F5E7FF0, childShape != ZV_NULL, "Child shape cannot be NULL");
    ZV_ASSERT(0x2D058DD7, boundingVolumeShape != ZV_NULL, "Bounding volume cannot be NULL");
    // The child's reference is taken by its container through the policy above; this raw pointer
    // needs its own, which the destructor gives back.
    if (boundingVolumeShape)
        boundingVolumeShape->addReference();
}

zvpBvShape::~zvpBvShape()
{
    if (m_boundingVolumeShape)
        m_boundingVolumeShape->removeReference();
}

void zvpBvShape::getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const
{
    if (m_boundingVolumeShape)
        m_boundingVolumeShape->getAabb(localToWorld, tolerance, out);
    else if (const zvpShape* child = m_childShape.getChild())
        child->getAabb(localToWorld, tolerance, out);
    else
        out.setEmpty();
}

bool zvpBvShape::castRay(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const
{
    const zvpShape* child = m_childShape.getChild();
    if (!child)
        return false;
    ZV_TIMER_BEGIN("TtrcBvShape");
    // The child writes its result one level down, and the level must be restored before setKey so
    // that key 0 lands on this shape's level. On a miss no key is written.
    output.changeLevel(1);
    const bool hit = child->castRay(input, output);
    output.changeLevel(-1);
    if (hit)
        output.setKey(0);
    ZV_TIMER_END();
    return hit;
}

void zvpBvShape::castRayWithCollector(const zvpShapeRayCastInput& input, const zvpCdBody& cdBody,
                                      zvpRayHitCollector& collector) const
{
    const zvpShape* child = m_childShape.getChild();
    if (!child)
        return;
    ZV_TIMER_BEGIN("TtrcBvShape");
    // The nested body links back to cdBody, which lets a collector follow the hit from the child
    // up to this shape.
    zvpCdBody childBody(&cdBody);
    childBody.setShape(child, 0);
    child->castRayWithCollector(input, childBody, collector);
    ZV_TIMER_END();
}
