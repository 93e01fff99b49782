/*
 * Offsets a convex child by a fixed vector in local space without changing the child. Queries
 * about points ask the child first and add the translation to the answer, while ray casts subtract
 * it from the ray and let the child work in its own space. The translation keeps a zero w, since w
 * carries vertex ids and sphere radii that must come through unchanged. With a null child, each
 * query gives a fallback or does nothing.
 */
#include <Rigidsim/Collide/Shape/Misc/ConvexTranslate/zvpConvexTranslateShape.h>

#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Shape/Query/zvpRayHitCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>
#include <Common/Base/Types/Geometry/Sphere/zvSphere.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstring>

zvpConvexTranslateShape::zvpConvexTranslateShape(const zvpConvexShape* childShape, const zvVector4f& translation,
                                                 zvpShapeContainer::ReferencePolicy referencePolicy)
    : zvpConvexTransformShapeBase(zvcdShapeType::CONVEX_TRANSLATE, childShape ? childShape->getRadius() : 0.0f,
                                  childShape, referencePolicy)
{
    ZV_ASSERT(0x6ACF0522, childShape != ZV_NULL, "Child shape cannot be NULL");
    // A child that has a container of its own is taken as a nested wrapper. The warning switches
    // itself off after the first report.
    if (childShape && childShape->getContainer() && isWarningEnabled(0x6ACF0521))
    {
        ZV_WARN(0x6ACF0521, "You have two translate shapes on top of each other. Slight performance decrease.");
        disableWarning(0x6ACF0521);
    }
    // Dropping the caller's w matters: getCollisionSpheres adds this vector to whole spheres, and
    // getSupportingVertex asserts the zero.
    m_translation.setXYZ_0(translation);
    m_childShapeSizeForSpu = 0;
}

void zvpConvexTranslateShape::getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const
{
    const zvpConvexShape* child = getChildShape();
    if (!child)
    {
        out.setEmpty();
        return;
    }
    child->getAabb(localToWorld, tolerance, out);
    zvVector4f shift;
    // The child's box is already in world space, so the offset has to be rotated first. Under a
    // quarter turn about z, a translation of (1,0,0) shifts the box by (0,1,0).
    shift.setRotatedDir(localToWorld.getRotation(), m_translation);
    out.m_min.add(shift);
    out.m_max.add(shift);
}

bool zvpConvexTranslateShape::castRay(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const
{
    const zvpConvexShape* child = getChildShape();
    if (!child)
        return false;
    ZV_TIMER_BEGIN("TtrcConvTransl");
    zvpShapeRayCastInput childInput = input;
    // Moving both ends by the same amount keeps the ray's direction and length, so the hit
    // fraction and normal need no correction afterwards.
    childInput.m_from.setSub(input.m_from, m_translation);
    childInput.m_to.setSub(input.m_to, m_translation);
    output.changeLevel(1);
    const bool hit = child->castRay(childInput, output);
    output.changeLevel(-1);
    if (hit)
        output.setKey(0);
    ZV_TIMER_END();
    return hit;
}

void zvpConvexTranslateShape::castRayWithCollector(const zvpShapeRayCastInput& input, const zvpCdBody& cdBody,
                                                   zvpRayHitCollector& collector) const
{
    ZV_ASSERT(0x7F1735A0, cdBody.getShape() == this, "inconsistent cdBody, shapePointer is wrong");
    const zvpConvexShape* child = getChildShape();
    if (!child)
        return;
    zvpShapeRayCastInput childInput = input;
    childInput.m_from.setSub(input.m_from, m_translation);
    childInput.m_to.setSub(input.m_to, m_translation);

    const zvTransformf& bodyToWorld = cdBody.getTransform();
    zvTransformf childToWorld = bodyToWorld;
    // The child's origin sits at m_translation in this shape's space, so its world position is
    // that point transformed by the body; the rotation stays the same. The shifted ray and this
    // transform must agree, or a collector would place hits wrongly in the world.
    childToWorld.m_translation.setTransformedPos(bodyToWorld, m_translation);
    zvpCdBody childBody(&cdBody);
    childBody.setShape(child, 0);
    // Passed by address, so childToWorld has to stay alive until the child's cast returns.
    childBody.setTransform(&childToWorld);
    child->castRayWithCollector(childInput, childBody, collector);
}

void zvpConvexTranslateShape::getSupportingVertex(const zvVector4f& direction, zvcdVertex& supportingVertexOut) const
{
    ZV_ASSERT(0x4835A45E, m_translation.getComponent<3>() == 0.0f,
              "The w component of zvpConvexTranslateShape::m_translation must be zero.");
    const zvpConvexShape* child = getChildShape();
    if (!child)
    {
        supportingVertexOut.setZero();
        return;
    }
    // The direction goes in unchanged, because an offset common to all vertices does not alter
    // which one lies farthest.
    child->getSupportingVertex(direction, supportingVertexOut);
    const int id = supportingVertexOut.getInt24W();
    zvVector4f moved;
    moved.setAdd(supportingVertexOut, m_translation);
    // Only x, y and z come from the sum. The w bits hold the vertex id and are taken from the
    // child's vertex, as float arithmetic on them could alter the id.
    supportingVertexOut.setXYZ_W(moved, supportingVertexOut);
    ZV_ASSERT(0xF019FE43, supportingVertexOut.getInt24W() == id,
              "The supporting vertex ID was changed while applying the translation in "
              "zvpConvexTranslateShape::getSupportingVertex().");
}

void zvpConvexTranslateShape::convertVertexIdsToVertices(const zvpVertexId* ids, int numIds,
                                                         zvcdVertex* verticesOut) const
{
    const zvpConvexShape* child = getChildShape();
    if (!child)
        return;
    // Ids are the child's own, as getSupportingVertex hands them out, so the child can resolve
    // them directly. With a null child, verticesOut is left untouched.
    child->convertVertexIdsToVertices(ids, numIds, verticesOut);
    for (int i = 0; i < numIds; ++i)
    {
        zvVector4f moved;
        moved.setAdd(verticesOut[i], m_translation);
        verticesOut[i].setXYZ_W(moved, verticesOut[i]);
    }
}

void zvpConvexTranslateShape::getCentre(zvVector4f& centreOut) const
{
    const zvpConvexShape* child = getChildShape();
    if (!child)
    {
        // Same result as for a child whose centre is the local origin.
        centreOut = m_translation;
        return;
    }
    child->getCentre(centreOut);
    centreOut.add(m_translation);
}

void zvpConvexTranslateShape::getFirstVertex(zvVector4f& v) const
{
    const zvpConvexShape* child = getChildShape();
    if (!child)
    {
        v = m_translation;
        return;
    }
    child->getFirstVertex(v);
    v.add(m_translation);
}

int zvpConvexTranslateShape::getNumCollisionSpheres() const
{
    const zvpConvexShape* child = getChildShape();
    return child ? child->getNumCollisionSpheres() : 0;
}

const zvSphere* zvpConvexTranslateShape::getCollisionSpheres(zvSphere* sphereBuffer) const
{
    const zvpConvexShape* child = getChildShape();
    if (!child)
        return sphereBuffer;
    // The buffer needs room for getNumCollisionSpheres entries even if the child returns its own
    // storage, because the moved spheres are written there.
    const zvSphere* spheres = child->getCollisionSpheres(sphereBuffer);
    const int n = child->getNumCollisionSpheres();
    // A child answering spheres it holds must not see them moved.
    if (spheres != sphereBuffer && n > 0)
        std::memcpy(static_cast<void*>(sphereBuffer), spheres, sizeof(zvSphere) * size_t(n));
    for (int i = 0; i < n; ++i)
        sphereBuffer[i].m_pos.add(m_translation);
    return sphereBuffer;
}

zvReal zvpConvexTranslateShape::getMaximumProjection(const zvVector4f& direction) const
{
    const zvpConvexShape* child = getChildShape();
    // The lowest value, so that a null child never wins when a caller looks for the largest
    // projection.
    if (!child)
        return -ZV_REAL_MAX;
    // The offset adds the same amount to each point's projection. If the child reaches 2 along
    // (1,0,0) and the translation is (3,0,0), the result is 5.
    return child->getMaximumProjection(direction) + direction.dot<3>(m_translation).getReal();
}

int zvpConvexTranslateShape::calcSizeForSpu(const CalcSizeForSpuInput& input, int spuBufferSizeLeft) const
{
    // The size is passed in because sizeof inside the base class would give the size of the base
    // alone.
    return calcSizeWithChild(input, spuBufferSizeLeft, int(sizeof(*this)), int(0xDBC05911),
                             "zvpConvexTranslateShape child (");
}
