/*
 * Answers the collision queries of a box from its half extents alone. Corners come from flipping
 * signs of the half extents with a three-bit mask, and that mask is also the vertex id, so support
 * queries, id conversion and the corner spheres agree on numbering. Ray casts grow the box by the
 * radius and run one slab test, shared with the static entry for arbitrary boxes. Both ways of
 * setting the extents go through one helper that keeps the w lane in step.
 */
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>

#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>
#include <Common/Base/Types/Geometry/Sphere/zvSphere.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>

zvpBoxShape::zvpBoxShape(const zvVector4f& halfExtents, zvReal radius) : zvpConvexShape(zvcdShapeType::BOX, radius)
{
    storeHalfExtents(halfExtents, 0x1CDA850C);
}

void zvpBoxShape::setHalfExtents(const zvVector4f& halfExtents)
{
    storeHalfExtents(halfExtents, 0x5E756678);
}

// The w of the argument is dropped and replaced by the smallest extent: (1, 2, 3) is stored with w
// = 1. The caller passes its own assert id, so a failure tells the constructor from the setter.
void zvpBoxShape::storeHalfExtents(const zvVector4f& halfExtents, int assertId)
{
    ZV_ASSERT(assertId, halfExtents.greaterZero().allAreSet<zvVector4ComparisonMask::MASK_XYZ>(),
              "zvpBoxShape passed a NONPOSITIVE-valued extent");
    m_halfExtents.setXYZ_W(halfExtents, halfExtents.horizontalMin<3>());
}

void zvpBoxShape::getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const
{
    const zvRotationf& r = localToWorld.getRotation();
    zvVector4f c0, c1, c2;
    // The world half extent on an axis is the sum of the absolute rotation entries times the half
    // extents. A unit cube turned 45 degrees about z has half extents of 0.5 and gets 0.354 +
    // 0.354 = 0.707 in x.
    c0.setAbs(r.getColumn<0>());
    c1.setAbs(r.getColumn<1>());
    c2.setAbs(r.getColumn<2>());
    zvVector4f e;
    e.setMul(c0, m_halfExtents.getX());
    e.addMul(c1, m_halfExtents.getY());
    e.addMul(c2, m_halfExtents.getZ());
    // Added after the rotation, since the radius and tolerance reach equally far in each
    // direction.
    e.add(zvSimdReal(m_radius + tolerance));
    out.m_min.setSub(localToWorld.getTranslation(), e);
    out.m_max.setAdd(localToWorld.getTranslation(), e);
}

namespace
{
    // Inlined into the box's own cast, whose box then stays in registers.
    ZV_FORCE_INLINE bool castRayAgainstBox(const zvVector4f& from, const zvVector4f& dir, const zvAabb& box,
                                           zvSimdReal& fractionInOut, zvVector4f& normalOut)
    {
        if (!from.isOk<3>() || !dir.isOk<3>())
            return false;
        zvVector4f to;
        to.setAdd(from, dir);

        // Both ends on or beyond the same face: the segment cannot reach the box.
        zvVector4fComparison beyondMax, beyondMin, outside;
        // Equality counts as beyond, so a segment that slides along a face plane, or ends exactly
        // on the face it approaches, misses.
        beyondMax.setAnd(from.greaterEqual(box.m_max), to.greaterEqual(box.m_max));
        beyondMin.setAnd(from.lessEqual(box.m_min), to.lessEqual(box.m_min));
        outside.setOr(beyondMax, beyondMin);
        if (outside.anyIsSet<zvVector4ComparisonMask::MASK_XYZ>())
            return false;
        zvVector4fComparison inside;
        // Strict on both sides: a start on a face is not inside, and heading inwards from there
        // gives a hit at fraction 0.
        inside.setAnd(from.greater(box.m_min), from.less(box.m_max));
        if (inside.allAreSet<zvVector4ComparisonMask::MASK_XYZ>())
            return false;

        zvVector4f lo, hi;
        lo.setSub(box.m_min, from);
        hi.setSub(box.m_max, from);
        zvVector4f invDir;
        invDir.setReciprocal<ZV_ACCURACY_FAST, ZV_DIV_RESULT_MAX>(dir);
        zvVector4f u, w;
        u.setMul(lo, invDir);
        w.setMul(hi, invDir);
        zvVector4f tNearAxis, tFarAxis;
        tNearAxis.setMin(u, w);
        tFarAxis.setMax(u, w);
        // Axes the ray runs parallel to were settled by the face test above.
        const zvVector4fComparison parallel = dir.equalZero();
        // The extreme values make a parallel axis neutral in the maximum and minimum below,
        // whatever the product with its reciprocal gave.
        tNearAxis.setSelect(parallel, zvVector4f::getConstant<ZV_QUADREAL_MINUS_MAX>(), tNearAxis);
        tFarAxis.setSelect(parallel, zvVector4f::getConstant<ZV_QUADREAL_MAX>(), tFarAxis);

        const zvSimdReal tNear = tNearAxis.horizontalMax<3>();
        const zvSimdReal tFar = tFarAxis.horizontalMin<3>();
        // The ray is in the box between its last entry and its first exit. From x = -3 with
        // direction 4 against -1..1, the crossings are 0.5 and 1, so it enters at 0.5. A negative
        // entry lies behind the start, and a hit equal to the current fraction does not replace
        // it.
        if (!(tNear.isGreaterEqualZero() && tNear.isLessEqual(tFar) && tNear.isLess(fractionInOut)))
            return false;

        // The normal is -1 or +1 in the lowest lane that gives tNear, built with lane masks: a lane written
        // through memory would stall the load that follows.
        const int axes = tNearAxis.equal(zvVector4f(tNear.m_real)).getMask<zvVector4ComparisonMask::MASK_XYZ>();
        zvVector4fComparison lowest;
        // Keeps the lowest set bit, so a ray through an edge or corner gets one axis: y and z
        // together give 6, and 6 & -6 is 2, which is y.
        lowest.set(axes & -axes);
        zvVector4f sign;
        // Where the minimum face is crossed first the ray travels in the positive direction, so
        // the normal points to -1.
        sign.setSelect(u.less(w), zvVector4f::getConstant<ZV_QUADREAL_MINUS1>(),
                       zvVector4f::getConstant<ZV_QUADREAL_1>());
        normalOut.setSelect(lowest, sign, zvVector4f::getConstant<ZV_QUADREAL_0>());
        fractionInOut = tNear;
        return true;
    }
} // namespace

bool zvpBoxShape::rayBox(const zvVector4f& from, const zvVector4f& dir, const zvAabb& box, zvSimdReal& fractionInOut,
                         zvVector4f& normalOut)
{
    return castRayAgainstBox(from, dir, box, fractionInOut, normalOut);
}

bool zvpBoxShape::castRay(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const
{
    ZV_TIMER_BEGIN("TtrcBox");
    zvVector4f e;
    // The radius moves the faces outwards and leaves the edges sharp for rays.
    e.setAdd(m_halfExtents, zvSimdReal(m_radius));
    zvAabb box;
    box.m_max = e;
    box.m_min.setNeg<4>(e);
    zvVector4f dir;
    dir.setSub(input.m_to, input.m_from);
    // Starting from the fraction already in the output lets a hit count only when it is nearer
    // than an earlier one; on a miss the output stays untouched.
    zvSimdReal fraction(output.m_hitFraction);
    zvVector4f normal;
    const bool hit = castRayAgainstBox(input.m_from, dir, box, fraction, normal);
    if (hit)
    {
        output.m_hitFraction = fraction.getReal();
        output.m_normal = normal;
        output.setKey(ZV_INVALID_SHAPE_KEY);
    }
    ZV_TIMER_END();
    return hit;
}

void zvpBoxShape::getSupportingVertex(const zvVector4f& direction, zvcdVertex& supportingVertexOut) const
{
    // Built in a local and stored once: the output may alias the direction.
    const zvVector4f d = direction;
    zvcdVertex v;
    // Picks the corner of the core box farthest along the direction; the radius is not included.
    // Direction (-1, 2, -3) gives the mask 1 + 4 = 5 and the corner (-x, y, -z). A lane of +0
    // takes the positive side.
    v.setFlipSign(m_halfExtents, d);
    v.setInt24W(d.signBitSet().getMask<zvVector4ComparisonMask::MASK_XYZ>());
    supportingVertexOut = v;
}

void zvpBoxShape::convertVertexIdsToVertices(const zvpVertexId* ids, int numIds, zvcdVertex* verticesOut) const
{
    for (int i = 0; i < numIds; ++i)
    {
        const int id = ids[i];
        ZV_ASSERT(0x00347791, id < 8, "illegal vertex id");
        // The inverse of getSupportingVertex: the bits of the id serve directly as the lanes to
        // negate.
        zvVector4fComparison negative;
        negative.set(id & 7);
        verticesOut[i].setFlipSign(m_halfExtents, negative);
        verticesOut[i].setInt24W(id);
    }
}

const zvSphere* zvpBoxShape::getCollisionSpheres(zvSphere* sphereBuffer) const
{
    // Sphere i sits at the corner with vertex id i, so the buffer needs room for eight.
    for (int id = 0; id < 8; ++id)
    {
        zvVector4fComparison negative;
        negative.set(id);
        zvVector4f corner;
        corner.setFlipSign(m_halfExtents, negative);
        corner.setW(zvSimdReal(m_radius));
        sphereBuffer[id].m_pos = corner;
    }
    return sphereBuffer;
}
