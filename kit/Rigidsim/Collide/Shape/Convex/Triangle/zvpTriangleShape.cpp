/*
 * Implements the collision queries of a triangle that may be swept along an offset into a prism.
 * getSupportingVertex tags each corner with an id, convertVertexIdsToVertices turns ids back into
 * positions, and weldContactPoint reduces them modulo 3 to find the touched edge and correct the
 * contact normal there. castRay tests the face ABC from both sides, without the radius or the
 * extrusion, and lets only a nearer hit replace the fraction in the output. The corners start at
 * zero, so they must be set before any query means something.
 */
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>

#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayBundleCastInput.h>
#include <Rigidsim/Collide/Shape/zvpShapeBufferStorage.h>
#include <Geometry/Internal/Algorithms/Gsk/zvcdIntersectRayTriangle.h>
#include <Common/Base/Types/Geometry/Sphere/zvSphere.h>
#include <Common/Base/Math/zvMath.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>

// Triangles are built inside buffers of this type, so a larger class would write past the end.
static_assert(sizeof(zvpTriangleShape) <= sizeof(zvpShapeBufferStorage),
              "a triangle shape must fit zvpShapeBufferStorage");
static_assert(sizeof(zvpTriangleShape) == 96, "zvpTriangleShape layout (64-bit)");

namespace
{
    ZV_FORCE_INLINE zvVector4f sub(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f r;
        r.setSub(a, b);
        return r;
    }
    ZV_FORCE_INLINE zvVector4f cross(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f r;
        r.setCross(a, b);
        return r;
    }
} // namespace

zvpTriangleShape::zvpTriangleShape(zvReal radius, zvUint16 weldingInfo, zvpWeldingUtility::WeldingType type)
    : zvpConvexShape(zvcdShapeType::TRIANGLE, radius), m_weldingInfo(weldingInfo), m_weldingType(zvUint8(type)),
      m_isExtruded(0)
{
    m_vertexA.setZero();
    m_vertexB.setZero();
    m_vertexC.setZero();
    m_extrusion.setZero();
}

void zvpTriangleShape::setExtrusion(const zvVector4f& e)
{
    m_extrusion = e;
    // The flag caches whether the offset is non-zero. The sphere queries and the welding read the
    // flag while the box and the support vertex read the vector, so change both together through
    // here.
    m_isExtruded = e.lengthSquared<3>().getReal() > 0.0f ? 1 : 0;
}

void zvpTriangleShape::getAabb(const zvTransformf& t, zvReal tolerance, zvAabb& out) const
{
    zvVector4f a, b, c;
    a.setTransformedPos(t, m_vertexA);
    b.setTransformedPos(t, m_vertexB);
    c.setTransformedPos(t, m_vertexC);
    zvVector4f mn, mx;
    mn.setMin(a, b);
    mn.setMin(mn, c);
    mx.setMax(a, b);
    mx.setMax(mx, c);
    // The extrusion is a shape-space offset: it turns with the triangle.
    zvVector4f e;
    e.setRotatedDir(t.getRotation(), m_extrusion);
    zvVector4f s;
    // The prism's box is the union of the triangle's box and the same box moved by e. With x from
    // 0 to 1 and e.x = -2, the minimum becomes -2 and the maximum stays max(1, -1) = 1.
    s.setAdd(mn, e);
    mn.setMin(mn, s);
    s.setAdd(mx, e);
    mx.setMax(mx, s);
    const zvSimdReal grow(m_radius + tolerance);
    out.m_min.setSub(mn, grow);
    out.m_max.setAdd(mx, grow);
}

bool zvpTriangleShape::castRay(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const
{
    ZV_TIMER_BEGIN("TtrcTriangle");
    // The normal is left unnormalised: f and fe are the plane distances of start and end times
    // |n|, and that scale cancels in the fraction.
    const zvVector4f n = cross(sub(m_vertexB, m_vertexA), sub(m_vertexC, m_vertexA));
    const zvVector4f d = sub(input.m_to, input.m_from);
    const zvReal f = sub(input.m_from, m_vertexA).dot<3>(n).getReal();
    const zvReal g = d.dot<3>(n).getReal();
    const zvReal fe = f + g;
    // Both ends strictly on one side (or on the plane, or parallel to it) is no hit;
    // a start exactly on the plane counts unless the end is on it too.
    if (!((fe * f < 0.0f) || (f == 0.0f && fe != 0.0f)))
    {
        ZV_TIMER_END();
        return false;
    }
    // The side test above leaves g non-zero. With f = 2 and fe = -6, g is -8 and t = 0.25.
    zvSimdReal t;
    t.setDiv<ZV_ACCURACY_FULL, ZV_DIV_RESULT_ZERO>(zvSimdReal(-f), zvSimdReal(g));
    // Testing the limit first spares the edge tests for farther hits; at an equal fraction the
    // earlier hit stays.
    if (!(t.getReal() < output.m_hitFraction))
    {
        ZV_TIMER_END();
        return false;
    }
    zvVector4f p;
    p.setAddMul(input.m_from, d, t);
    const zvSimdReal n2 = n.lengthSquared<3>();
    // Each edge product below is a barycentric weight of p times n2, and the three sum to n2.
    // Scaling the tolerance by n2 therefore accepts weights down to -1e-4 whatever the triangle's
    // size, which helps a ray through a shared edge not to slip between two neighbours.
    const zvReal limit = -RAY_EDGE_TOLERANCE * n2.getReal();
    const zvVector4f pa = sub(m_vertexA, p), pb = sub(m_vertexB, p), pc = sub(m_vertexC, p);
    const bool inside = cross(pa, pb).dot<3>(n).getReal() >= limit && cross(pb, pc).dot<3>(n).getReal() >= limit &&
                        cross(pc, pa).dot<3>(n).getReal() >= limit;
    if (!inside)
    {
        ZV_TIMER_END();
        return false;
    }
    zvVector4f normal;
    normal.setMul(n, n2.sqrtInverse());
    // A negative f means the start is behind the face, so the normal is flipped to point back to
    // the ray's side.
    if (f < 0.0f)
    {
        normal.setNeg<4>(normal);
    }
    normal.zeroComponent3();
    output.m_hitFraction = t.getReal();
    output.m_normal = normal;
    output.setKey(ZV_INVALID_SHAPE_KEY);
    ZV_TIMER_END();
    return true;
}

zvVector4fComparison zvpTriangleShape::castRayBundle(const zvpShapeRayBundleCastInput& input,
                                                     zvpShapeRayBundleCastOutput& output,
                                                     zvVector4fComparison mask) const
{
    ZV_TIMER_BEGIN("TtrayBundleTriangle");
    ZV_ASSERT(0x313FBF5A, _mm_movemask_ps(mask.m_mask) != 0, "Calling castRayBundle with no active rays!");
    zvcdRayBundle bundle;
    for (int i = 0; i < 3; ++i)
    {
        // Index i is the axis here, not the ray: each vector carries one coordinate of all four
        // rays.
        bundle.m_start[i] = input.m_from.m_vertices[i];
        bundle.m_end[i] = input.m_to.m_vertices[i];
    }
    // Only the sign bit selects a lane; the triangle test wants whole-lane masks.
    bundle.m_activeMask = zvVector4fComparison(_mm_castsi128_ps(_mm_srai_epi32(_mm_castps_si128(mask.m_mask), 31)));

    // Goes in as the limit of each ray and is read back as the hit fraction of the lanes that hit.
    zvVector4f fractions(output.m_outputs[0].m_hitFraction, output.m_outputs[1].m_hitFraction,
                         output.m_outputs[2].m_hitFraction, output.m_outputs[3].m_hitFraction);
    zvFourTransposedPoints normals;
    normals.m_vertices[0].setZero();
    normals.m_vertices[1].setZero();
    normals.m_vertices[2].setZero();
    const zvVector4fComparison hits = zvcdIntersectRayBundleTriangle(
        bundle, m_vertexA, m_vertexB, m_vertexC, zvSimdReal(RAY_EDGE_TOLERANCE), normals, fractions);

    const int bits = _mm_movemask_ps(hits.m_mask);
    if (bits != 0)
    {
        zvVector4f nrm[4];
        // Transposes from one vector per axis to one normal per ray. Lanes without a hit keep
        // their output untouched.
        normals.extract(nrm[0], nrm[1], nrm[2], nrm[3]);
        for (int i = 0; i < 4; ++i)
        {
            if (bits & (1 << i))
            {
                zvpShapeRayCastOutput& o = output.m_outputs[i];
                o.m_hitFraction = fractions.getComponent(i);
                o.m_normal = nrm[i];
                o.setKey(ZV_INVALID_SHAPE_KEY);
            }
        }
    }
    ZV_TIMER_END();
    return hits;
}

void zvpTriangleShape::getSupportingVertex(const zvVector4f& direction, zvcdVertex& out) const
{
    // On ties the later corner wins.
    int id = 0;
    zvReal best = direction.dot<3>(m_vertexA).getReal();
    const zvReal b = direction.dot<3>(m_vertexB).getReal();
    if (b >= best)
    {
        best = b;
        id = 1;
    }
    if (direction.dot<3>(m_vertexC).getReal() >= best)
    {
        id = 2;
    }
    zvVector4f v = getVertex(id);
    // Moving along the extrusion adds the same amount to every corner's projection, so the best
    // corner can be chosen first and the end of the prism separately. A zero extrusion never
    // passes this test, which keeps the ids at 0 to 2.
    if (direction.dot<3>(m_extrusion).getReal() > 0.0f)
    {
        v.add(m_extrusion);
        id += 3;
    }
    out = v;
    // The id is stored in w, so it must be written after the position is copied.
    out.setInt24W(id);
}

void zvpTriangleShape::convertVertexIdsToVertices(const zvpVertexId* ids, int numIds, zvcdVertex* verticesOut) const
{
    for (int i = 0; i < numIds; ++i)
    {
        const int id = ids[i];
        // Id 4, for example, is corner 1 (B) plus the extrusion.
        zvVector4f v = getVertex(id % 3);
        if (id >= 3)
        {
            v.add(m_extrusion);
        }
        verticesOut[i] = v;
        verticesOut[i].setInt24W(id);
    }
}

void zvpTriangleShape::getCentre(zvVector4f& centreOut) const
{
    // The mean of the three corners; the extrusion does not enter.
    zvVector4f c;
    c.setAdd(m_vertexA, m_vertexB);
    c.add(m_vertexC);
    c.mul(zvSimdReal(0.33333334f));
    centreOut = c;
}

int zvpTriangleShape::getNumCollisionSpheres() const
{
    // Must match the number of spheres getCollisionSpheres writes.
    return m_isExtruded ? 6 : 3;
}

const zvSphere* zvpTriangleShape::getCollisionSpheres(zvSphere* sphereBuffer) const
{
    const zvSimdReal r(m_radius);
    for (int i = 0; i < 3; ++i)
    {
        sphereBuffer[i] = zvSphere(getVertex(i), r);
        if (m_isExtruded)
        {
            zvVector4f e;
            e.setAdd(getVertex(i), m_extrusion);
            // Swept corners go to slots 3 to 5, the same order as the vertex ids, so an extruded
            // triangle needs a buffer of six.
            sphereBuffer[i + 3] = zvSphere(e, r);
        }
    }
    return sphereBuffer;
}

// Finds the touched edge from the feature ids, looks up its angle code and then keeps the point,
// rejects it or turns the normal to the snap direction. The contact point is only read. A modified
// result rewrites all of separatingNormal, the direction in xyz and the distance in w.
int zvpTriangleShape::weldContactPoint(zvpVertexId* featureIds, zvUint8& numFeatureIds, zvVector4f& contactPoint,
                                       const zvTransformf* thisTransform, const zvpConvexShape* otherShape,
                                       const zvTransformf* otherTransform, zvVector4f& separatingNormal) const
{
    const int type = m_weldingType;
    if (type == zvpWeldingUtility::WELDING_TYPE_NONE || numFeatureIds == 0)
    {
        return WELD_RESULT_ACCEPT_CONTACT_POINT_UNMODIFIED;
    }

    // The edge to weld against.
    const int first = featureIds[0] % 3;
    int edge = first;
    if (numFeatureIds >= 2)
    {
        int second = featureIds[1] % 3;
        if (numFeatureIds >= 3)
        {
            // Ids 0, 1 and 2 in any order sum to 3: the contact is on the face itself, with no
            // edge to weld.
            if (featureIds[0] + featureIds[1] + featureIds[2] == 3)
            {
                return WELD_RESULT_ACCEPT_CONTACT_POINT_UNMODIFIED;
            }
            // Two of three ids may be one corner at both ends of the prism. Ids 0, 3, 1 give first
            // = 0 and second = 0, so the third id supplies corner 1. The caller's list is then cut
            // down to that edge.
            if (first == second)
            {
                second = featureIds[2] % 3;
            }
            featureIds[0] = zvpVertexId(first);
            featureIds[1] = zvpVertexId(second);
            numFeatureIds = 2;
        }
        // An edge is numbered by the corner it starts from. Corners 0 and 1 give edge 0; corners 0
        // and 2 give edge 2, which runs from C back to A.
        edge = (second == (first + 1) % 3) ? first : second;
    }

    const zvTransformf& thisT = thisTransform ? *thisTransform : zvTransformf::getIdentity();
    const zvMatrix3f& rot = thisT.getRotation();
    zvVector4f m;
    // Welding angles are relative to the triangle, so the work is done in shape space and the
    // result rotated back.
    m.setRotatedInverseDir(rot, separatingNormal);
    zvVector4f n = cross(sub(m_vertexB, m_vertexA), sub(m_vertexC, m_vertexB));
    n.normalize<3>();
    const zvReal c = n.dot<3>(m).getReal();
    // Scales the distance by the cosine between the contact normal and the face normal: 0.02 at a
    // cosine of 0.5 becomes 0.01.
    zvReal s = zvMath::fabs(c) * separatingNormal.getComponent<3>();

    ZV_ASSERT(0x7D790924, edge >= 0 && edge < 3, "A triangle has only 3 vertices");
    zvVector4f e = sub(getVertex((edge + 1) % 3), getVertex(edge));
    e.normalize<3>();
    // Info 1088 = 1 * 1024 + 2 * 32 + 0 holds code 0 for edge 0, code 2 for edge 1 and code 1 for
    // edge 2.
    const int code = (m_weldingInfo >> (5 * edge)) & 31;
    const zvpWeldingUtility::SinCosTableEntry* row = zvpWeldingUtility::getEntry(code);

    if (type == zvpWeldingUtility::WELDING_TYPE_TWO_SIDED)
    {
        if (row == ZV_NULL)
        {
            // An unwelded edge has no table row: keep the point, as one-sided welding does.
            return WELD_RESULT_ACCEPT_CONTACT_POINT_UNMODIFIED;
        }
        const zvpWeldingUtility::SectorType sector = zvpWeldingUtility::getSector(c, *row);
        if (sector == zvpWeldingUtility::REJECT)
        {
            return WELD_RESULT_REJECT_CONTACT_POINT;
        }
        if (sector == zvpWeldingUtility::ACCEPT_0 || sector == zvpWeldingUtility::ACCEPT_1)
        {
            return WELD_RESULT_ACCEPT_CONTACT_POINT_UNMODIFIED;
        }
        // In a snapping sector a lone vertex is dropped; only a contact with two feature ids goes
        // on to be snapped to the edge.
        if (numFeatureIds < 2)
        {
            return WELD_RESULT_REJECT_CONTACT_POINT;
        }
        zvVector4f snap, w;
        zvpWeldingUtility::calcSnapVector(n, e, *row, int(sector), snap);
        zvpWeldingUtility::snapCollisionNormal(m, e, snap, w);
        ZV_ASSERT(0xF0F3EAAD, zvMath::fabs(w.lengthSquared<3>().getReal() - 1.0f) < 0.01f,
                  "CollisionNormal is not normalized");
        zvVector4f world;
        world.setRotatedDir(rot, w);
        separatingNormal.setXYZ_W(world, zvSimdReal(s));
        return WELD_RESULT_ACCEPT_CONTACT_POINT_MODIFIED;
    }

    const bool oneSided =
        type == zvpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE || type == zvpWeldingUtility::WELDING_TYPE_CLOCKWISE;
    ZV_ASSERT(0xF0233212, oneSided, "zvTriangle::m_weldingType is not set, this will crash the engine");
    if (type > zvpWeldingUtility::WELDING_TYPE_CLOCKWISE)
    {
        // Rows hold six floats: a type past 4 has no limit and snap pair to read.
        return WELD_RESULT_ACCEPT_CONTACT_POINT_UNMODIFIED;
    }
    // The null test must come first, as the row is dereferenced in the second.
    if (row == ZV_NULL || !zvpWeldingUtility::shouldSnapOneSided(type, c, *row))
    {
        return WELD_RESULT_ACCEPT_CONTACT_POINT_UNMODIFIED;
    }
    zvVector4f snap, snapWorld;
    zvpWeldingUtility::calcSnapVector(n, e, *row, type, snap);
    snapWorld.setRotatedDir(rot, snap);

    if (m_isExtruded)
    {
        // nSide is the face normal on the open side, so the extrusion has to point against it.
        // Clockwise welding takes the back of the face as that side.
        zvVector4f nSide = n;
        if (type != zvpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE)
        {
            nSide.setNeg<4>(n);
        }
        ZV_ASSERT(0x509FEA65, m_extrusion.dot<3>(nSide).getReal() < 0.0f,
                  "Inconsistent triangle extrusion / winding found");
        zvVector4f p;
        p.setTransformedInversePos(thisT, contactPoint);
        // The distance may not exceed the contact point's own signed height over the face: s =
        // 0.01 with the point 0.03 below the plane gives -0.03.
        s = zvMath::min2(s, sub(p, m_vertexA).dot<3>(nSide).getReal());
    }
    else if (otherShape != ZV_NULL)
    {
        zvVector4f centre, q;
        otherShape->getCentre(centre);
        q.setTransformedPos(otherTransform ? *otherTransform : zvTransformf::getIdentity(), centre);
        // The snapped normal has to point from the contact towards the other shape's centre. If
        // the centre is level with the contact or behind it, the normal would push that shape the
        // wrong way, so the point is dropped.
        if (sub(contactPoint, q).dot<3>(snapWorld).getReal() >= 0.0f)
        {
            return WELD_RESULT_REJECT_CONTACT_POINT;
        }
    }
    separatingNormal.setXYZ_W(snapWorld, zvSimdReal(s));
    return WELD_RESULT_ACCEPT_CONTACT_POINT_MODIFIED;
}

int zvpTriangleShape::calcSizeForSpu(const CalcSizeForSpuInput&, int) const
{
    return int(sizeof(*this));
}

void zvpTriangleShape::getFirstVertex(zvVector4f& v) const
{
    v = m_vertexA;
}

int zvpTriangleShape::getObjectSize() const
{
    return int(sizeof(*this));
}
