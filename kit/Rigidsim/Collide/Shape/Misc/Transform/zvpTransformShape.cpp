/*
 * Forwards queries to one child through a fixed rigid transform. Boxes and collector casts get the
 * combined child-to-world transform, while plain ray casts and projections are moved into child
 * space and the answer is brought back. The methods that forward to the child first check it for
 * null and then give an empty result.
 */
#include <Rigidsim/Collide/Shape/Misc/Transform/zvpTransformShape.h>

#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Dispatch/zvpShapeTypeName.h>
#include <Rigidsim/Collide/Shape/Query/zvpRayHitCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>

zvpTransformShape::zvpTransformShape(const zvpShape* childShape, const zvTransformf& transform)
    : zvpShape(zvcdShapeType::TRANSFORM), m_childShape(childShape), m_childShapeSize(0)
{
    ZV_ASSERT(0x6ACF0520, childShape != ZV_NULL, "Child shape cannot be NULL");
    setTransform(transform);
}

// Change the transform only through here; writing m_transform alone would leave m_rotation stale.
void zvpTransformShape::setTransform(const zvTransformf& transform)
{
    m_transform = transform;
    m_rotation.setFromRotationNoCheck(transform.getRotation());
}

void zvpTransformShape::getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const
{
    const zvpShape* child = m_childShape.getChild();
    if (!child)
    {
        out.setEmpty();
        return;
    }
    zvTransformf childToWorld;
    // m_transform applies first, then localToWorld: with offsets of 1 and 10 along x and no
    // rotation, the child's origin lands at 11.
    childToWorld.setMul(localToWorld, m_transform);
    child->getAabb(childToWorld, tolerance, out);
}

bool zvpTransformShape::castRay(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const
{
    const zvpShape* child = m_childShape.getChild();
    if (!child)
        return false;
    ZV_TIMER_BEGIN("TtrcTransform");
    // Both ends move into child space, so a hit fraction means the same in either space and needs
    // no conversion back.
    zvpShapeRayCastInput childInput = input;
    childInput.m_from.setTransformedInversePos(m_transform, input.m_from);
    childInput.m_to.setTransformedInversePos(m_transform, input.m_to);

    // The child records its key one level deeper. The level is restored on a miss too, and before
    // key 0 is set for this shape.
    output.changeLevel(1);
    const bool hit = child->castRay(childInput, output);
    output.changeLevel(-1);
    if (hit)
    {
        output.m_normal.setRotatedDir(m_transform.getRotation(), output.m_normal);
        output.setKey(0);
    }
    ZV_TIMER_END();
    return hit;
}

void zvpTransformShape::castRayWithCollector(const zvpShapeRayCastInput& input, const zvpCdBody& cdBody,
                                             zvpRayHitCollector& collector) const
{
    const zvpShape* child = m_childShape.getChild();
    if (!child)
        return;
    ZV_TIMER_BEGIN("TtrcTransform");
    zvpShapeRayCastInput childInput = input;
    childInput.m_from.setTransformedInversePos(m_transform, input.m_from);
    childInput.m_to.setTransformedInversePos(m_transform, input.m_to);

    zvTransformf childToWorld;
    childToWorld.setMul(cdBody.getTransform(), m_transform);
    // Linking to cdBody lets a collector walk up to the root and its keys. The child gets its
    // world transform here, so the normal is not rotated again afterwards. Both locals live only
    // for this call, so a collector must copy what it keeps.
    zvpCdBody childBody(&cdBody);
    childBody.setShape(child, 0);
    childBody.setTransform(&childToWorld);
    child->castRayWithCollector(childInput, childBody, collector);
    ZV_TIMER_END();
}

zvReal zvpTransformShape::getMaximumProjection(const zvVector4f& direction) const
{
    const zvpShape* child = m_childShape.getChild();
    if (!child)
        return -ZV_REAL_MAX;
    // The largest dir.(R*p + t) equals the child's maximum along the inversely rotated direction
    // plus dir.t. A child maximum of 2 with an offset of 5 along the direction gives 7.
    zvVector4f localDir;
    localDir.setRotatedInverseDir(m_transform.getRotation(), direction);
    return child->getMaximumProjection(localDir) + direction.dot<3>(m_transform.getTranslation()).getReal();
}

int zvpTransformShape::calcSizeForSpu(const CalcSizeForSpuInput& input, int spuBufferSizeLeft) const
{
    const zvpShape* child = m_childShape.getChild();
    if (!child)
        return -1;
    const int selfSize = int(sizeof(*this));
    const int rest = spuBufferSizeLeft - selfSize;
    const int childSize = child->calcSizeForSpu(input, rest);
    const char* typeName = zvpGetShapeTypeName(child->getType());
    if (!typeName)
        typeName = "(unnamed type)";
    if (childSize < 0)
    {
        ZV_WARN(0xAD23432A, "zvpTransformShape child (" << typeName << ") cannot be processed on SPU.");
        return -1;
    }
    if (childSize > rest)
    {
        ZV_WARN(0xAD23432A, "zvpTransformShape child (" << typeName << ") will not fit on SPU.");
        return -1;
    }
    // A child lying directly behind this shape in memory travels in the same block, so the sizes
    // are summed. Otherwise its size is noted for a separate fetch. With 512 bytes left, 128 for
    // this shape and 96 for the child, the result is 224 if adjacent, else 128 with 96 noted.
    if (reinterpret_cast<const char*>(child) == reinterpret_cast<const char*>(this) + selfSize)
    {
        m_childShapeSize = 0;
        return childSize + selfSize;
    }
    m_childShapeSize = childSize;
    return selfSize;
}
