/*
 * Tests whether a triangle lies clear of the solid swept out by moving another triangle along a
 * direction, using plane distances only. ExtrudedTrianglePrism::set must run first, because it
 * fills the corners, the extrusion and the five planes that the separation tests read. Tests on
 * the prism's own planes compare signs with a prism corner off that plane, while
 * isSeparatedByTrianglePlane swaps the roles and checks the prism's six corners against the other
 * triangle's plane. True means that a separating plane was found; false does not prove overlap,
 * since only face planes are tried and no axes built from pairs of edges.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>

#include <cfloat>
#include <cmath>

namespace
{
    typedef zvaiNavMeshGenerationUtils Utils;

    /// The unit normal of the plane through point, in x, y, z, with the offset that puts point on it in w.
    ZV_FORCE_INLINE zvVector4f planeThrough(const zvVector4f& normal, const zvVector4f& point)
    {
        // A zero normal stays zero, so the whole plane is zero and every finite point is at
        // distance 0 from it. Otherwise, normal (0,0,2) through (5,5,3) gives (0,0,1,-3), and a
        // point at z = 4 is at distance 1.
        const zvVector4f n = Utils::unitOrZero(normal);
        zvVector4f plane;
        plane.setXYZ_W(n, -n.dot<3>(point));
        return plane;
    }

    template <bool STRICT>
    ZV_FORCE_INLINE bool isBeyond(const zvVector4f& plane, const zvVector4f& a, const zvVector4f& b,
                                  const zvVector4f& c, const zvVector4f& reference)
    {
        // The corners fill lanes x, y and z and the reference fills w, which is why the
        // comparisons below mask XYZ. With the reference at -2 and corners at 1, 1 and 3, the flip
        // gives -1, -1 and -3: all beyond.
        const zvVector4f d = Utils::calcPlaneDistances(plane, a, b, c, reference);
        // The reference corner's side counts as inside, whatever the normal's orientation.
        zvVector4f oriented;
        oriented.setFlipSign(d, d.broadcast<3>());
        // The strict form needs each corner more than FLT_EPSILON past the plane, the loose one
        // also accepts corners on it. Oriented distances -1, -1 and 0 are beyond for the loose
        // form but not for the strict one.
        if constexpr (STRICT)
        {
            zvVector4f limit;
            limit.setAll(-FLT_EPSILON);
            return oriented.less(limit).allAreSet<zvVector4ComparisonMask::MASK_XYZ>();
        }
        else
        {
            return oriented.lessEqualZero().allAreSet<zvVector4ComparisonMask::MASK_XYZ>();
        }
    }

    template <bool STRICT>
    ZV_FORCE_INLINE bool prismSeparates(const Utils::ExtrudedTrianglePrism& prism, const zvVector4f& a,
                                        const zvVector4f& b, const zvVector4f& c)
    {
        const zvVector4f* v = prism.m_vertices;
        // The base plane holds all three stored vertices, so none of them can tell which side is
        // inside; a corner of the raised cap can.
        zvVector4f top;
        top.setAdd(v[0], prism.m_extrusion);
        // Each plane is paired with a corner that does not define it: the side planes 2, 3 and 4
        // run through edges 01, 12 and 20, so their references are corners 2, 0 and 1. This
        // pairing depends on the plane order written by set() and must change with it.
        return isBeyond<STRICT>(prism.m_planes[1], a, b, c, v[0]) ||
               isBeyond<STRICT>(prism.m_planes[2], a, b, c, v[2]) ||
               isBeyond<STRICT>(prism.m_planes[3], a, b, c, v[0]) ||
               isBeyond<STRICT>(prism.m_planes[4], a, b, c, v[1]) || isBeyond<STRICT>(prism.m_planes[0], a, b, c, top);
    }
} // namespace

zvVector4f zvaiNavMeshGenerationUtils::unitOrZero(const zvVector4f& v)
{
    const zvReal len2 = v.dot<3>(v).getReal();
    zvVector4f r;
    // Written as a negated comparison so that a NaN length also takes the zero path instead of
    // reaching the division.
    if (!(len2 > 0.0f))
    {
        r.setZero();
        return r;
    }
    r.setMul(v, zvSimdReal(1.0f / std::sqrt(len2)));
    return r;
}

zvVector4f zvaiNavMeshGenerationUtils::calcPlaneDistances(const zvVector4f& plane, const zvVector4f& p0,
                                                          const zvVector4f& p1, const zvVector4f& p2,
                                                          const zvVector4f& p3)
{
    // After the transpose x, y and z each hold one coordinate of all four points, so one pass of
    // products yields four distances, lane i for point i. The points' own w lanes are not used;
    // the plane's offset is added as it is.
    __m128 x = p0.m_quad, y = p1.m_quad, z = p2.m_quad, w = p3.m_quad;
    _MM_TRANSPOSE4_PS(x, y, z, w);
    const __m128 xy = _mm_add_ps(_mm_mul_ps(plane.getX().m_real, x), _mm_mul_ps(plane.getY().m_real, y));
    const __m128 xyz = _mm_add_ps(xy, _mm_mul_ps(plane.getZ().m_real, z));
    return zvVector4f(_mm_add_ps(xyz, plane.getW().m_real));
}

bool zvaiNavMeshGenerationUtils::isTriangleBeyondPlane(const zvVector4f& plane, const zvVector4f& a,
                                                       const zvVector4f& b, const zvVector4f& c,
                                                       const zvVector4f& reference)
{
    return isBeyond<false>(plane, a, b, c, reference);
}

bool zvaiNavMeshGenerationUtils::isTriangleBeyondPlaneStrict(const zvVector4f& plane, const zvVector4f& a,
                                                             const zvVector4f& b, const zvVector4f& c,
                                                             const zvVector4f& reference)
{
    return isBeyond<true>(plane, a, b, c, reference);
}

void zvaiNavMeshGenerationUtils::ExtrudedTrianglePrism::set(const zvVector4f& p0, const zvVector4f& p1,
                                                            const zvVector4f& p2, const zvVector4f& direction,
                                                            zvSimdReal length)
{
    m_vertices[0] = p0;
    m_vertices[1] = p1;
    m_vertices[2] = p2;
    // The length of direction matters only here, as the side normals below are normalized. Pass a
    // unit direction if length is to be the true distance.
    m_extrusion.setMul(direction, length);
    zvVector4f e01, e12, e20, n;
    e01.setSub(p1, p0);
    e12.setSub(p2, p1);
    e20.setSub(p0, p2);
    zvVector4f e02;
    e02.setSub(p2, p0);
    n.setCross(e01, e02);
    m_planes[0] = planeThrough(n, p0);
    zvVector4f raised;
    raised.setAdd(p0, m_extrusion);
    // The raised cap shares the base normal and differs only in offset. For corners (0,0,0),
    // (1,0,0) and (0,1,0) pushed 2 along z, the base is (0,0,1,0) and this plane is (0,0,1,-2).
    m_planes[1] = planeThrough(n, raised);
    zvVector4f side;
    // A side plane contains its edge and the sweep direction, so their cross product is its
    // normal. Whether it points in or out does not matter, because isBeyond orients by the
    // reference corner.
    side.setCross(e01, direction);
    m_planes[2] = planeThrough(side, p0);
    side.setCross(e12, direction);
    m_planes[3] = planeThrough(side, p1);
    side.setCross(e20, direction);
    m_planes[4] = planeThrough(side, p2);
}

bool zvaiNavMeshGenerationUtils::ExtrudedTrianglePrism::separatesTriangle(const zvVector4f& a, const zvVector4f& b,
                                                                          const zvVector4f& c) const
{
    return prismSeparates<false>(*this, a, b, c);
}

bool zvaiNavMeshGenerationUtils::ExtrudedTrianglePrism::separatesTriangleStrict(const zvVector4f& a,
                                                                                const zvVector4f& b,
                                                                                const zvVector4f& c) const
{
    return prismSeparates<true>(*this, a, b, c);
}

bool zvaiNavMeshGenerationUtils::trianglesShareVertex(const zvInt32* t1, const zvInt32* t2)
{
    for (int i = 0; i < 3; ++i)
    {
        // Compares vertex indices, not positions: two vertices at the same place under different
        // indices do not count as shared.
        if (t1[i] == t2[0] || t1[i] == t2[1] || t1[i] == t2[2])
        {
            return true;
        }
    }
    return false;
}

bool zvaiNavMeshGenerationUtils::ExtrudedTrianglePrism::isSeparatedByTrianglePlane(const zvVector4f& p,
                                                                                   const zvVector4f& q,
                                                                                   const zvVector4f& r) const
{
    zvVector4f e1, e2, n;
    e1.setSub(q, p);
    e2.setSub(r, p);
    n.setCross(e1, e2);
    // A triangle without area gives a zero plane here, all distances become 0, and the result is
    // false.
    const zvVector4f plane = planeThrough(n, p);
    zvVector4f raised[3];
    for (int i = 0; i < 3; ++i)
    {
        raised[i].setAdd(m_vertices[i], m_extrusion);
    }
    const zvVector4f base = calcPlaneDistances(plane, m_vertices[0], m_vertices[1], m_vertices[2], raised[0]);
    // Only two raised corners are left, as raised[0] went into the fourth lane above. Repeating
    // raised[2] fills the spare lanes with a real corner, so allAreSet can test all four without
    // changing the answer.
    const zvVector4f top = calcPlaneDistances(plane, raised[1], raised[2], raised[2], raised[2]);
    zvVector4f eps, negEps;
    eps.setAll(FLT_EPSILON);
    negEps.setAll(-FLT_EPSILON);
    const bool above = base.greater(eps).allAreSet() && top.greater(eps).allAreSet();
    const bool below = base.less(negEps).allAreSet() && top.less(negEps).allAreSet();
    return above || below;
}

bool zvaiNavMeshGenerationUtils::isTriangleOppositeToPoint(const zvVector4f& plane, const zvVector4f& p,
                                                           const zvVector4f& q, const zvVector4f& r,
                                                           const zvVector4f& reference)
{
    const zvVector4f d = calcPlaneDistances(plane, p, q, r, reference);
    zvVector4f products, limit;
    // The product is negative only when a corner and the reference are on opposite sides. The
    // margin thus applies to the product, not the distance: reference 0.5 and corner -0.1 give
    // -0.05, which passes, while a reference on the plane gives 0 and the test fails.
    products.setMul(d, d.broadcast<3>());
    limit.setAll(-FLT_EPSILON);
    return products.less(limit).allAreSet<zvVector4ComparisonMask::MASK_XYZ>();
}
