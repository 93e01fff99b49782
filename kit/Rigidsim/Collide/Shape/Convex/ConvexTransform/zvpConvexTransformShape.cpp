/*
 * Makes one convex child behave as a moved, rotated and scaled convex shape with a radius of its
 * own. setTransform does the derivation once: it settles the radius and an extra per-axis scale
 * from the child's box, and packs the child's core centre into spare w lanes. Point queries then
 * ask the child in its own space and send the answer through transformVertex, while ray casts
 * carry the ray into child space and the normal back. The stored radius and extra scale describe
 * the child as it was when the scaled transform was set.
 */
#include <Rigidsim/Collide/Shape/Convex/ConvexTransform/zvpConvexTransformShape.h>

#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Shape/Query/zvpRayHitCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>
#include <Common/Base/Types/Geometry/Sphere/zvSphere.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>

#include <cmath>

namespace
{
    /// Moves the key level, never past the array.
    ZV_FORCE_INLINE void changeKeyLevel(zvpShapeRayCastOutput& output, int delta)
    {
        // Calls come in pairs, +1 before the child is asked and -1 after, so that the child writes
        // its key one level below this shape's. The unsigned compare also catches an index that
        // falls below zero.
        ZV_ASSERT(0x7ee30341,
                  unsigned(output.m_shapeKeyIndex + delta) < unsigned(zvpShapeRayCastOutput::MAX_HIERARCHY_DEPTH),
                  "unsigned(m_shapeKeyIndex+delta) < MAX_HIERARCHY_DEPTH");
        output.m_shapeKeyIndex += delta;
    }

    ZV_FORCE_INLINE void reciprocalScale(const zvVector4f& scale, zvVector4f& out)
    {
        zvVector4f s;
        // The w lane of the stored scale may hold the core centre's y, which is no scale, so 1
        // takes its place before the reciprocal.
        s.setXYZ_W(scale, zvSimdReal(1.0f));
        out.setReciprocal<ZV_ACCURACY_FAST, ZV_DIV_RESULT_MAX>(s);
    }
} // namespace

// The base has to hold the child before the body runs, since setTransform reads the radius and the
// box through getChildShape. A null child asserts and leaves the radius and the user data at 0.
zvpConvexTransformShape::zvpConvexTransformShape(const zvpConvexShape* childShape, const zvQsTransformf& transform,
                                                 zvpShapeContainer::ReferencePolicy referencePolicy)
    : zvpConvexTransformShapeBase(zvcdShapeType::CONVEX_TRANSFORM, childShape ? childShape->getRadius() : 0.0f,
                                  childShape, referencePolicy)
{
    ZV_ASSERT(0x6ACF0523, childShape != ZV_NULL, "Child shape cannot be NULL");
    setTransform(transform);
    m_userData = childShape ? childShape->m_userData : 0;
}

zvpConvexTransformShape::zvpConvexTransformShape(const zvpConvexShape* childShape, const zvTransformf& transform,
                                                 zvpShapeContainer::ReferencePolicy referencePolicy)
    : zvpConvexTransformShapeBase(zvcdShapeType::CONVEX_TRANSFORM, childShape ? childShape->getRadius() : 0.0f,
                                  childShape, referencePolicy)
{
    ZV_ASSERT(0x6ACF0523, childShape != ZV_NULL, "Child shape cannot be NULL");
    setTransform(transform);
    m_userData = childShape ? childShape->m_userData : 0;
}

void zvpConvexTransformShape::setTransform(const zvTransformf& transform)
{
    m_transform.setFromTransformNoScale(transform);
    m_transform.m_translation.zeroComponent3();
    m_transform.m_scale = zvVector4f(1.0f, 1.0f, 1.0f, 0.0f);
    m_extraScale.setZero();
}

void zvpConvexTransformShape::setTransform(const zvQsTransformf& transform)
{
    m_transform = transform;
    m_transform.m_translation.zeroComponent3();
    m_transform.m_scale.zeroComponent3();
    // The early returns below rely on this: with e at zero the core centre drops out of the
    // mapping, so cleared w lanes are a valid state.
    m_extraScale.setZero();

    const zvpConvexShape* child = getChildShape();
    if (!child)
        return;
    const zvReal r = child->getRadius();
    // A radius reduced for an earlier, thinner scale must not stick.
    m_radius = r;

    alignas(16) zvReal s[4];
    m_transform.m_scale.store<4, ZV_IO_VECTOR_ALIGNED>(s);
    const zvReal eps = 1.1920929e-07f;
    if (std::fabs(s[0] - 1.0f) <= eps && std::fabs(s[1] - 1.0f) <= eps && std::fabs(s[2] - 1.0f) <= eps)
        return;

    const int childType = child->getType();
    ZV_ASSERT(0x7faacf3e,
              (s[0] == s[1] && s[1] == s[2]) || childType == zvcdShapeType::BOX ||
                  childType == zvcdShapeType::CONVEX_VERTICES,
              "Non-uniform scale is not supported for this child shape type");

    zvVector4f a;
    a.setAbs(m_transform.m_scale);

    // A child described by fewer than three spheres takes the scale straight on its radius, read
    // from x alone: radius 0.5 under scale 2 becomes 1. Its extra scale stays zero.
    if (child->getNumCollisionSpheres() < 3)
    {
        m_radius = r * std::fabs(s[0]);
        return;
    }

    zvAabb box;
    child->getAabb(zvTransformf::getIdentity(), 0.0f, box);
    const zvSimdReal rs(r);
    zvVector4f coreMin, coreMax;
    // The child's box includes its radius. Taking the radius off leaves the core, whose half
    // extent m and centre c the correction is built on.
    coreMin.setAdd(box.m_min, rs);
    coreMax.setSub(box.m_max, rs);
    zvVector4f m, c;
    m.setSub(coreMax, coreMin);
    m.mul(zvSimdReal_Inv_2);
    c.setAdd(coreMin, coreMax);
    c.mul(zvSimdReal_Inv_2);

    zvVector4f v;
    v.setAdd(m, rs);
    v.mul(a);
    zvReal newRadius = r;
    alignas(16) zvReal vs[4];
    v.store<4, ZV_IO_VECTOR_ALIGNED>(vs);
    // Some axis is too thin for the radius, so the thinnest scaled half extent becomes the radius.
    // With m = 1, r = 0.1 and s = 0.05 that is 0.055; e is then 0.005 - 0.055 = -0.05, which
    // cancels the scale and flattens the core on that axis. Written as a negation, the test takes
    // this branch for a NaN too.
    if (!(r < vs[0] && r < vs[1] && r < vs[2]))
    {
        newRadius = zvMin2(vs[0], zvMin2(vs[1], vs[2]));
        m_radius = newRadius;
        // The id is switched off after the first report. Without an error handler nothing can be
        // switched off, and each thin shape warns.
        if (isWarningEnabled(0x1592e03a))
        {
            ZV_WARN(0x1592e03a, "The convex radius has been reduced to fit the scaled shape");
            disableWarning(0x1592e03a);
        }
    }

    zvVector4f e;
    e.setMul(a, rs);
    e.sub(zvSimdReal(newRadius));
    zvVector4f invM;
    invM.setReciprocal<ZV_ACCURACY_FAST, ZV_DIV_RESULT_ZERO>(m);
    e.mul(invM);
    // A core that is flat on an axis has no offsets to stretch there, so e is forced to zero
    // instead of resting on a division by zero.
    e.zeroIfTrue(m.equalZero());
    // e was worked out from |s|. On a mirrored axis it needs the sign of s to push the same way: s
    // = -2 with e = 0.1 has to give -2.1, not -1.9.
    e.setFlipSign(e, m_transform.m_scale);

    // From here on the w lanes carry c, so code that uses the translation, the scale or the extra
    // scale as a plain vector must clear or ignore w.
    m_extraScale.setXYZ_W(e, c.getZ());
    m_transform.m_translation.setW(c.getX());
    m_transform.m_scale.setW(c.getY());
}

// Only the offset from c gets the extra scale, so the core centre itself lands on the scaled,
// rotated and translated c whatever e is.
void zvpConvexTransformShape::transformVertex(const zvVector4f& v, zvVector4f& out) const
{
    zvVector4f c;
    c.set(m_transform.m_translation.getW(), m_transform.m_scale.getW(), m_extraScale.getW(), zvSimdReal(0.0f));
    zvVector4f d;
    d.setSub(v, c);
    zvVector4f p;
    p.setMul(m_transform.m_scale, v);
    p.addMul(m_extraScale, d);
    p.zeroComponent3();
    zvVector4f r;
    r.setRotatedDirQuaternion(m_transform.m_rotation, p);
    r.add(m_transform.m_translation);
    // out is written last because callers pass the same vertex as input and output. Keeping the w
    // of v preserves the vertex id that the child stored there.
    out.setXYZ_W(r, v);
}

// Scaling the child's whole box, radius included, gives the very extent that setTransform aims
// for, so neither m_radius nor the extra scale enters here. Only the tolerance is added at the
// end.
void zvpConvexTransformShape::getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const
{
    const zvpConvexShape* child = getChildShape();
    if (!child)
    {
        out.setEmpty();
        return;
    }
    zvAabb box;
    child->getAabb(zvTransformf::getIdentity(), 0.0f, box);
    zvVector4f k, h;
    k.setAdd(box.m_min, box.m_max);
    k.mul(zvSimdReal_Inv_2);
    k.mul(m_transform.m_scale);
    h.setSub(box.m_max, box.m_min);
    h.mul(zvSimdReal_Inv_2);
    h.mul(m_transform.m_scale);
    // A negative scale would leave negative half extents and swap the box's min and max.
    h.setAbs(h);

    zvTransformf rigid;
    rigid.setFromQsTransformNoScale(m_transform);
    zvTransformf w;
    w.setMul(localToWorld, rigid);

    zvVector4f centre;
    centre.setTransformedPos(w, k);
    const zvRotationf& rot = w.getRotation();
    zvVector4f c0, c1, c2;
    c0.setAbs(rot.getColumn<0>());
    c1.setAbs(rot.getColumn<1>());
    c2.setAbs(rot.getColumn<2>());
    zvVector4f half;
    half.setMul(c0, h.getX());
    half.addMul(c1, h.getY());
    half.addMul(c2, h.getZ());
    half.add(zvSimdReal(tolerance));
    out.m_min.setSub(centre, half);
    out.m_max.setAdd(centre, half);
}

// An affine map keeps fractions along a segment, so the child's hit fraction holds for the outer
// ray unchanged. The extra scale is left out: the ray meets the child's own surface, scaled as a
// whole.
bool zvpConvexTransformShape::castRay(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const
{
    const zvpConvexShape* child = getChildShape();
    if (!child)
        return false;
    ZV_TIMER_BEGIN("TtrcCxTransform");
    zvVector4f invScale;
    reciprocalScale(m_transform.m_scale, invScale);

    zvpShapeRayCastInput childInput = input;
    zvVector4f d;
    d.setSub(input.m_from, m_transform.m_translation);
    childInput.m_from.setRotatedInverseDirQuaternion(m_transform.m_rotation, d);
    childInput.m_from.mul(invScale);
    childInput.m_from.zeroComponent3();
    d.setSub(input.m_to, m_transform.m_translation);
    childInput.m_to.setRotatedInverseDirQuaternion(m_transform.m_rotation, d);
    childInput.m_to.mul(invScale);
    childInput.m_to.zeroComponent3();

    changeKeyLevel(output, 1);
    const bool hit = child->castRay(childInput, output);
    changeKeyLevel(output, -1);
    if (hit)
    {
        zvVector4f n;
        // Normals follow the inverse scale, or they would tilt off the surface: under scale (2, 1,
        // 1) a child normal (0.6, 0.8, 0) turns into (0.3, 0.8, 0) before it is rotated and
        // normalised.
        n.setMul(output.m_normal, invScale);
        n.zeroComponent3();
        zvVector4f rn;
        rn.setRotatedDirQuaternion(m_transform.m_rotation, n);
        const zvSimdReal len2 = rn.lengthSquared<3>();
        if (len2.getReal() > 0.0f)
            rn.normalize<3>();
        else
            rn.setZero();
        output.m_normal = rn;
        // The level is back at this shape's own, where 0 names its single child; the child's key
        // stays one level below.
        output.setKey(0);
    }
    ZV_TIMER_END();
    return hit;
}

void zvpConvexTransformShape::castRayWithCollector(const zvpShapeRayCastInput& input, const zvpCdBody& cdBody,
                                                   zvpRayHitCollector& collector) const
{
    const zvpConvexShape* child = getChildShape();
    if (!child)
        return;
    ZV_TIMER_BEGIN("TtrcCxTransform");
    zvpShapeRayCastOutput output;
    // Hits beyond what the collector already holds are of no use to it.
    output.m_hitFraction = collector.m_earlyOutHitFraction;
    if (castRay(input, output))
    {
        // The hit is reported on the child, with cdBody as the parent of its body. castRay leaves
        // the normal in shape space, so the body's rotation takes it to world space; without a
        // motion state there is no rotation to use and the hit is dropped.
        zvpCdBody childBody(&cdBody);
        childBody.setShape(child, 0);
        ZV_ASSERT(0x733aae9d, cdBody.getMotionState() != ZV_NULL,
                  "You cannot call getTransform() on a zvpCdBody with null m_motion (eg, a zvpAabbPhantom)");
        if (cdBody.getMotionState())
        {
            output.m_normal.setRotatedDir(cdBody.getTransform().getRotation(), output.m_normal);
            collector.addRayHit(childBody, output);
        }
    }
    ZV_TIMER_END();
}

void zvpConvexTransformShape::getSupportingVertex(const zvVector4f& direction, zvcdVertex& supportingVertexOut) const
{
    const zvpConvexShape* child = getChildShape();
    if (!child)
    {
        supportingVertexOut.setZero();
        return;
    }
    zvVector4f localDir;
    localDir.setRotatedInverseDirQuaternion(m_transform.m_rotation, direction);
    // The mapping scales child points by s + e about the core centre, so the
    // child's support must be asked along (s + e) * d; the scale alone picks
    // the wrong vertex of a hull once the extra scale is not zero.
    zvVector4f pointScale;
    pointScale.setAdd(m_transform.m_scale, m_extraScale);
    // A negative scale flips the question as well: under scale (-1, 1, 1) the direction +x asks
    // the child along -x, and its vertex at x = -3 lands at 3.
    localDir.mul(pointScale);
    localDir.zeroComponent3();
    zvcdVertex childVertex;
    child->getSupportingVertex(localDir, childVertex);
    transformVertex(childVertex, supportingVertexOut);
}

void zvpConvexTransformShape::convertVertexIdsToVertices(const zvpVertexId* ids, int numIds,
                                                         zvcdVertex* verticesOut) const
{
    const zvpConvexShape* child = getChildShape();
    if (!child)
        return;
    // The ids are the child's own, since getSupportingVertex hands them through untouched. The
    // child's points land in the output array and are then mapped in place.
    child->convertVertexIdsToVertices(ids, numIds, verticesOut);
    for (int i = 0; i < numIds; ++i)
        transformVertex(verticesOut[i], verticesOut[i]);
}

void zvpConvexTransformShape::getCentre(zvVector4f& centreOut) const
{
    const zvpConvexShape* child = getChildShape();
    zvVector4f c;
    if (child)
        child->getCentre(c);
    else
        c.setZero();
    transformVertex(c, centreOut);
}

int zvpConvexTransformShape::getNumCollisionSpheres() const
{
    const zvpConvexShape* child = getChildShape();
    return child ? child->getNumCollisionSpheres() : 0;
}

const zvSphere* zvpConvexTransformShape::getCollisionSpheres(zvSphere* sphereBuffer) const
{
    const zvpConvexShape* child = getChildShape();
    if (!child)
        return sphereBuffer;
    // The child may hand back the buffer it was given or storage of its own. Each entry is read
    // before the same entry is written, so both cases work, and the result is in sphereBuffer
    // either way.
    const zvSphere* spheres = child->getCollisionSpheres(sphereBuffer);
    const int n = child->getNumCollisionSpheres();
    const zvSimdReal radius(m_radius);
    for (int i = n - 1; i >= 0; --i)
    {
        zvVector4f p;
        transformVertex(spheres[i].m_pos, p);
        sphereBuffer[i].m_pos.setXYZ_W(p, radius);
    }
    return sphereBuffer;
}

int zvpConvexTransformShape::calcSizeForSpu(const CalcSizeForSpuInput& input, int spuBufferSizeLeft) const
{
    return calcSizeWithChild(input, spuBufferSizeLeft, int(sizeof(*this)), int(0xdbc05911),
                             "zvpConvexTransformShape child (");
}

void zvpConvexTransformShape::getFirstVertex(zvVector4f& v) const
{
    const zvpConvexShape* child = getChildShape();
    zvVector4f c;
    if (child)
        child->getFirstVertex(c);
    else
        c.setZero();
    transformVertex(c, v);
}
