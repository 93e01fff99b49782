/*
 * Answers collision queries for a sphere centred on its own origin, treated as a single point
 * whose extent comes only from its radius. castRay and raySphere share one inlined scalar kernel,
 * while castRayBundle solves four rays at once with lane-wise arithmetic of its own. Both shape
 * casts read the hit fraction already in the output as the limit to beat and write an output only
 * on a hit, so one output can be carried from shape to shape to keep the nearest hit. Vertex
 * queries answer with the origin.
 */
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>

#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereRayCast.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayBundleCastInput.h>
#include <Common/Base/Types/Geometry/Sphere/zvSphere.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>

zvpSphereShape::zvpSphereShape(zvReal radius) : zvpConvexShape(zvcdShapeType::SPHERE, radius) {}

void zvpSphereShape::getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const
{
    // Rotation cannot change a sphere's box, so only the translation is used: centre x 2, radius
    // 0.5 and tolerance 0.1 give 1.4 to 2.6.
    const zvSimdReal r(m_radius + tolerance);
    out.m_min.setSub(localToWorld.getTranslation(), r);
    out.m_max.setAdd(localToWorld.getTranslation(), r);
}

namespace
{
    // Out of line, so the cast itself keeps its registers.
    [[gnu::cold, gnu::noinline]] void reportNegativeRadius()
    {
        ZV_ASSERT(0x6C989739, false, "sphere radius should not be negative");
    }
} // namespace

int zvpSphereShape::raySphere(const zvVector4f& from, const zvVector4f& to, zvSimdReal radius, bool hitFromInside,
                              zvSimdReal& fractionInOut, zvVector4f& normalOut)
{
    return zvpSphereRayCast::castRayAgainstSphere(from, to, radius, hitFromInside, fractionInOut, normalOut);
}

bool zvpSphereShape::castRay(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const
{
    ZV_TIMER_BEGIN("TtrcSphere");
    // Written as a negated comparison so that a NaN radius is reported too.
    if (ZV_UNLIKELY(!(m_radius >= 0.0f)))
        reportNegativeRadius();
    zvSimdReal fraction(output.m_hitFraction);
    zvVector4f normal;
    // The false makes a start inside the sphere a miss. The normal is left unset on a miss, so it
    // may be read only under the hit test.
    const bool hit = zvpSphereRayCast::castRayAgainstSphere(input.m_from, input.m_to, zvSimdReal(m_radius), false,
                                                            fraction, normal) != RAY_SPHERE_MISS;
    if (hit)
    {
        output.m_normal = normal;
        output.m_hitFraction = fraction.getReal();
        output.setKey(ZV_INVALID_SHAPE_KEY);
    }
    ZV_TIMER_END();
    return hit;
}

zvVector4fComparison zvpSphereShape::castRayBundle(const zvpShapeRayBundleCastInput& input,
                                                   zvpShapeRayBundleCastOutput& output, zvVector4fComparison mask) const
{
    ZV_TIMER_BEGIN("TtrcSphereBundle");
    ZV_ASSERT(0x29D49B87, mask.anyIsSet(), "Calling castRayBundle with no active rays!");

    // Each vector holds one axis for four rays: from[0] has the four x values, from[1] the y,
    // from[2] the z.
    const zvVector4f* from = input.m_from.m_vertices;
    const zvVector4f* to = input.m_to.m_vertices;
    zvVector4f dx, dy, dz;
    dx.setSub(to[0], from[0]);
    dy.setSub(to[1], from[1]);
    dz.setSub(to[2], from[2]);

    const zvSimdReal r(m_radius);
    const zvVector4f r2(zvSimdReal(r * r).m_real);

    zvVector4f m, l, p2, tmp;
    // Per lane m = |d|^2, l = from.d and p2 = |from|^2. Hits are sought as t = fraction * m, which
    // puts off the division. From x = -5 to 5 with radius 1: m = 100, l = -50, p2 = 25, disc =
    // 2500 - 100 * 24 = 100, t = 50 - 10 = 40, fraction 0.4.
    m.setMul(dx, dx);
    m.addMul(dy, dy);
    m.addMul(dz, dz);
    l.setMul(dx, from[0]);
    l.addMul(dy, from[1]);
    l.addMul(dz, from[2]);
    p2.setMul(from[0], from[0]);
    p2.addMul(from[1], from[1]);
    p2.addMul(from[2], from[2]);

    zvVector4f l2;
    l2.setMul(l, l);
    zvVector4f u;
    // l2 > u means the closest point lies over ten radii along the line from the start, where l2
    // and m * p2 are large and nearly cancel.
    u.setMul(m, r2);
    u.mul(zvVector4f(_mm_set1_ps(100.0f)));

    // Far starts: the discriminant through the point nearest to the centre.
    zvVector4f s;
    s.setNeg<4>(l);
    s.setDiv<ZV_ACCURACY_FAST, ZV_DIV_RESULT_MAX>(s, m);
    zvVector4f qx, qy, qz;
    qx.setAddMul(from[0], dx, s);
    qy.setAddMul(from[1], dy, s);
    qz.setAddMul(from[2], dz, s);
    zvVector4f q2;
    q2.setMul(qx, qx);
    q2.addMul(qy, qy);
    q2.addMul(qz, qz);
    zvVector4f discFar;
    discFar.setSub(r2, q2);
    discFar.mul(m);
    zvVector4f discNear;
    tmp.setSub(p2, r2);
    discNear.setSubMul(l2, m, tmp);
    zvVector4f disc;
    // A zero-length ray has l2 = u = 0, so it takes the near form, gets disc 0 and misses below.
    disc.setSelect(l2.greater(u), discFar, discNear);

    zvVector4f root;
    root.setSqrt(disc);
    zvVector4f t;
    // Only the entry root is formed; a start inside makes it negative, which the mask rejects.
    t.setNeg<4>(l);
    t.sub(root);

    zvVector4f early;
    early.set(output.m_outputs[0].m_hitFraction, output.m_outputs[1].m_hitFraction, output.m_outputs[2].m_hitFraction,
              output.m_outputs[3].m_hitFraction);
    // The limit is scaled by m to match t; at an equal fraction the earlier hit stays.
    early.mul(m);

    zvVector4fComparison hit;
    hit.setAnd(mask, disc.greaterZero());
    hit.setAnd(hit, t.greaterEqualZero());
    hit.setAnd(hit, t.less(early));

    const int hits = hit.getMask();
    if (hits)
    {
        zvVector4f f;
        f.setDiv<ZV_ACCURACY_FAST, ZV_DIV_RESULT_MAX>(t, m);
        zvVector4f nx, ny, nz;
        // The centre is the origin, so the hit point divided by the radius is the unit normal.
        nx.setAddMul(from[0], dx, f);
        ny.setAddMul(from[1], dy, f);
        nz.setAddMul(from[2], dz, f);
        zvVector4f invR;
        invR.setReciprocal<ZV_ACCURACY_FAST, ZV_DIV_RESULT_MAX>(zvVector4f(r.m_real));
        nx.mul(invR);
        ny.mul(invR);
        nz.mul(invR);
        alignas(16) zvReal fs[4], xs[4], ys[4], zs[4];
        f.store<4, ZV_IO_VECTOR_ALIGNED>(fs);
        nx.store<4, ZV_IO_VECTOR_ALIGNED>(xs);
        ny.store<4, ZV_IO_VECTOR_ALIGNED>(ys);
        nz.store<4, ZV_IO_VECTOR_ALIGNED>(zs);
        for (int i = 0; i < 4; ++i)
        {
            if (!(hits & (1 << i)))
                continue;
            zvpShapeRayCastOutput& out = output.m_outputs[i];
            out.m_hitFraction = fs[i];
            out.m_normal.set(xs[i], ys[i], zs[i], 0.0f);
            out.setKey(ZV_INVALID_SHAPE_KEY);
        }
    }
    ZV_TIMER_END();
    return hit;
}

void zvpSphereShape::getSupportingVertex(const zvVector4f&, zvcdVertex& supportingVertexOut) const
{
    supportingVertexOut.setZero();
}

void zvpSphereShape::convertVertexIdsToVertices(const zvpVertexId*, int numIds, zvcdVertex* verticesOut) const
{
    for (int i = 0; i < numIds; ++i)
        verticesOut[i].setZero();
}

void zvpSphereShape::getCentre(zvVector4f& centreOut) const
{
    centreOut.setZero();
}

const zvSphere* zvpSphereShape::getCollisionSpheres(zvSphere* sphereBuffer) const
{
    // The radius travels in w; the buffer needs room for one sphere.
    sphereBuffer[0].m_pos.set(0.0f, 0.0f, 0.0f, m_radius);
    return sphereBuffer;
}

int zvpSphereShape::calcSizeForSpu(const CalcSizeForSpuInput&, int) const
{
    return int(sizeof(*this));
}

void zvpSphereShape::getFirstVertex(zvVector4f& v) const
{
    v.setZero();
}
