/*
 * Geometry helpers that work on their arguments and keep no state between calls. The point-segment
 * queries share one clamped parameter computation, and the triangle distance query first tries a
 * projection onto the face and falls back to the edges. Plane tests report a missing result
 * through their return value and then leave the output unwritten. The point packing feeds the
 * batched support query, and the two square-sphere mappings are inverses of one another away from
 * the poles.
 */
#include <Common/Internal/GeometryProcessing/zvGeometryProcessing.h>

#include <Common/Base/Math/zvMath.h>
#include <Common/Base/Types/Geometry/StridedVertices/zvStridedVertices.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHull.h>
#include <Common/Internal/GeometryProcessing/zvaiTriangleUtil.h>
#include <Geometry/Internal/Algorithms/SupportingVertex/zvcdSupportingVertex.h>

#include <cmath>

namespace
{
    // Relative to the operands in the parallel segment test, but an absolute bound in the plane
    // and triangle functions, so those depend on the scale of the input.
    constexpr float EPS = 1.1920929e-7f;
    // Start value for a minimum search; a smaller distance replaces it.
    constexpr float LARGE = 3.40282002e+38f;

    ZV_FORCE_INLINE float dot3(const zvVector4f& a, const zvVector4f& b)
    {
        return a.dot<3>(b).getReal();
    }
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
    /// a + t d
    ZV_FORCE_INLINE zvVector4f along(const zvVector4f& a, const zvVector4f& d, float t)
    {
        zvVector4f r;
        r.setAddMul(a, d, zvSimdReal(t));
        return r;
    }
    // NaN passes through unchanged, because both comparisons are false for it.
    ZV_FORCE_INLINE float clamp01(float t)
    {
        return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    }
    // Rounding can push a value that should be zero slightly below it; this returns 0 then instead
    // of NaN.
    ZV_FORCE_INLINE float sqrtOrZero(float x)
    {
        return x > 0.0f ? zvMath::sqrt(x) : 0.0f;
    }

    /// Clamped parameter of the point of a + t d nearest p; 0 for a zero-length segment.
    ZV_FORCE_INLINE float segmentParameter(const zvVector4f& p, const zvVector4f& a, const zvVector4f& d)
    {
        // With a at the origin, d = (4,0,0) and p = (3,1,0) this gives 12 / 16 = 0.75. The
        // division needs no unit-length d, and the result counts in multiples of d.
        const float dd = dot3(d, d);
        return dd > 0.0f ? clamp01(dot3(sub(p, a), d) / dd) : 0.0f;
    }
} // namespace

zvSimdReal zvGeometryProcessing::pointSegmentDistanceSquared(const zvVector4f& p, const zvVector4f& a,
                                                             const zvVector4f& b, zvSimdReal& t)
{
    const zvVector4f d = sub(b, a);
    const float tt = segmentParameter(p, a, d);
    t = zvSimdReal(tt);
    const zvVector4f e = sub(along(a, d, tt), p);
    return e.lengthSquared<3>();
}

zvVector4f zvGeometryProcessing::closestPointOnSegment(zvSimdReal& distanceSquaredOut, zvVector4f* closestOut,
                                                       const zvVector4f& p, const zvVector4f& a, const zvVector4f& b)
{
    const zvVector4f d = sub(b, a);
    const float t = segmentParameter(p, a, d);
    zvVector4f q = along(a, d, t);
    distanceSquaredOut = sub(q, p).lengthSquared<3>();
    // w carries the segment parameter in both the returned point and closestOut. The distance
    // above uses x, y and z only, so it is not affected.
    q.setComponent<3>(t);
    if (closestOut)
    {
        *closestOut = q;
    }
    return q;
}

zvSimdReal zvGeometryProcessing::pointSegmentSeparation(const zvVector4f& p, const zvVector4f& a, const zvVector4f& b,
                                                        zvVector4f& separationOut, float* tOut)
{
    const zvVector4f d = sub(b, a);
    const float t = segmentParameter(p, a, d);
    // Points from the segment towards p and is not normalized; its squared length is the return
    // value.
    separationOut = sub(p, along(a, d, t));
    if (tOut)
    {
        *tOut = t;
    }
    return separationOut.lengthSquared<3>();
}

// Minimizes |a0 + s d1 - b0 - t d2| over s and t in [0, 1]. Setting the derivatives to zero gives
// s = (rd1 + t d12) / l1 and t = (s d12 - rd2) / l2, the two formulas used in every branch below.
// Unlike the point-segment functions, the result is a distance, not its square.
zvSimdReal zvGeometryProcessing::segmentSegmentDistance(const zvVector4f& a0, const zvVector4f& a1,
                                                        const zvVector4f& b0, const zvVector4f& b1, zvSimdReal& sOut,
                                                        zvSimdReal& tOut)
{
    const zvVector4f d1 = sub(a1, a0), d2 = sub(b1, b0), r = sub(b0, a0);
    const float l1 = dot3(d1, d1), l2 = dot3(d2, d2), d12 = dot3(d1, d2);
    const float rd1 = dot3(r, d1), rd2 = dot3(r, d2);
    float s, t;
    if (l1 <= 0.0f || l2 <= 0.0f)
    {
        // A zero-length segment is its start point.
        s = l1 > 0.0f ? clamp01(rd1 / l1) : 0.0f;
        // The minus sign comes from r running from a0 to b0, while t is measured from b0.
        t = l2 > 0.0f ? clamp01(-rd2 / l2) : 0.0f;
    }
    else
    {
        // Equals l1 * l2 times the squared sine of the angle between the segments, so comparing it
        // with EPS * l1 * l2 tests the angle alone, whatever the lengths.
        const float det = l1 * l2 - d12 * d12;
        if (det <= EPS * l1 * l2)
        {
            // Parallel: the closest pair has an end point of one segment; take the best of the four.
            struct Candidate
            {
                // For a = (0,0)-(4,0) and b = (2,1)-(6,1), s = 0 gives squared distance 5, and s =
                // 1 gives t = 0.5 with squared distance 1. The third candidate ties with 1, and
                // the strict comparison keeps the earlier one.
                float m_s, m_t;
            } best = {0.0f, 0.0f};
            float bestDist = LARGE;
            auto consider = [&](float cs, float ct)
            {
                const float dist = sub(along(a0, d1, cs), along(b0, d2, ct)).lengthSquared<3>().getReal();
                if (dist < bestDist)
                {
                    bestDist = dist;
                    best = {cs, ct};
                }
            };
            consider(0.0f, clamp01(-rd2 / l2));
            consider(1.0f, clamp01((d12 - rd2) / l2));
            consider(clamp01(rd1 / l1), 0.0f);
            consider(clamp01((rd1 + d12) / l1), 1.0f);
            s = best.m_s;
            t = best.m_t;
        }
        else
        {
            // t must be clamped before s is derived from it, so that s is the best match for a
            // point that is really on the second segment.
            t = clamp01((rd1 * d12 - rd2 * l1) / det);
            const float sRaw = (rd1 + t * d12) / l1;
            s = clamp01(sRaw);
            if (s != sRaw)
            {
                // s hit an end: the best t for that end replaces the first estimate.
                t = clamp01((s * d12 - rd2) / l2);
            }
        }
    }
    sOut = zvSimdReal(s);
    tOut = zvSimdReal(t);
    return sub(along(a0, d1, s), along(b0, d2, t)).length<3>();
}

bool zvGeometryProcessing::intersectLinePlane(const zvVector4f& p0, const zvVector4f& p1, const zvVector4f& plane,
                                              zvSimdReal& t)
{
    // Change of signed plane distance from p0 to p1. It shrinks with the segment as well as with
    // the angle, so a very short segment is rejected like a parallel one, and t stays unwritten.
    const float b = dot3(plane, sub(p1, p0));
    if (b * b <= EPS)
    {
        return false;
    }
    // t is not clamped, so the hit may lie outside p0..p1. For plane (0,0,1,-2) with p0 at z = 0
    // and p1 at z = 8 it is 2 / 8 = 0.25.
    t = zvSimdReal(-(dot3(plane, p0) + plane.getComponent<3>()) / b);
    return true;
}

bool zvGeometryProcessing::intersectThreePlanes(const zvVector4f& p0, const zvVector4f& p1, const zvVector4f& p2,
                                                zvVector4f& pointOut)
{
    // Cramer's rule: each cross product is perpendicular to two of the normals, so scaling it by
    // the third plane's -w moves the point along that plane only. The determinant is near zero
    // when the normals lie close to a common plane, and no single point exists then.
    const zvVector4f c12 = cross(p1, p2), c20 = cross(p2, p0), c01 = cross(p0, p1);
    const float det = dot3(p0, c12);
    if (std::fabs(det) <= EPS * EPS * EPS)
    {
        return false;
    }
    zvVector4f x;
    x.setMul(c12, zvSimdReal(-p0.getComponent<3>()));
    x.addMul(c20, zvSimdReal(-p1.getComponent<3>()));
    x.addMul(c01, zvSimdReal(-p2.getComponent<3>()));
    x.mul(zvSimdReal(1.0f / det));
    // Written after the last read of the planes, so pointOut may refer to one of them.
    pointOut = x;
    return true;
}

// Takes the signed distances of the three corners and returns a bit mask of the crossed edges: 1
// for edge 0-1, 2 for 1-2, 4 for 2-0. On a return of 0, out is not written. For distances (1,-1,3)
// edge 0 is cut at 0.5 and edge 1 at 0.25, so the mask is 3.
int zvGeometryProcessing::computeTrianglePlaneCrossing(const zvVector4f& distances, TriangleCrossing& out, float sign)
{
    const float d[3] = {distances.getComponent<0>(), distances.getComponent<1>(), distances.getComponent<2>()};
    float t[3] = {0.0f, 0.0f, 0.0f}; // t[k]: crossing of edge k -> k+1
    int mask = 0;
    // Start corner, end corner and mask bit of an edge; the start corner is also the edge's index
    // in t.
    const int edges[3][3] = {{2, 0, 4}, {0, 1, 1}, {1, 2, 2}};
    for (const auto& e : edges)
    {
        const float di = d[e[0]], dj = d[e[1]];
        // A corner exactly on the plane counts as a crossing. The inequality test skips an edge
        // lying in the plane, where the division below would be 0 / 0.
        if (di != dj && di * dj <= 0.0f)
        {
            t[e[0]] = clamp01(di / (di - dj));
            mask |= e[2];
        }
    }
    // Distance of the corner shared by the two crossed edges. Its side of the plane fixes the
    // order in which the crossings are reported.
    float pivot;
    switch (mask)
    {
    case 3:
        out = {0, t[0], 1, t[1]};
        pivot = d[1];
        break;
    case 5:
        out = {2, t[2], 0, t[0]};
        pivot = d[0];
        break;
    case 6:
        out = {1, t[1], 2, t[2]};
        pivot = d[2];
        break;
    default:
        return 0;
    }
    // Swapping the two crossings reverses the direction of the cut, so sign chooses which side the
    // shared corner has to be on for the default order. In the (1,-1,3) example the pivot is -1,
    // and sign = 1 puts edge 1 first.
    if (pivot * sign < 0.0f)
    {
        out = {out.m_edge1, out.m_t1, out.m_edge0, out.m_t0};
    }
    return mask;
}

bool zvGeometryProcessing::isPointInTriangle(const zvVector4f& p, const zvVector4f& a, const zvVector4f& b,
                                             const zvVector4f& c, float tolerance)
{
    // Not normalized, so the values compared with tolerance grow with the square of the triangle's
    // area. Since n comes from the same corners, winding does not matter, and an offset of p along
    // n cancels out.
    const zvVector4f n = cross(sub(b, a), sub(c, a));
    const zvVector4f pa = sub(a, p), pb = sub(b, p), pc = sub(c, p);
    return dot3(cross(pa, pb), n) >= tolerance && dot3(cross(pb, pc), n) >= tolerance &&
           dot3(cross(pc, pa), n) >= tolerance;
}

bool zvGeometryProcessing::projectPointOnTriangle(const zvVector4f& p, const zvVector4f& a, const zvVector4f& b,
                                                  const zvVector4f& c, const zvVector4f& n, const zvVector4f& tolerance,
                                                  zvVector4f* baryOut)
{
    const zvVector4f pa = sub(a, p), pb = sub(b, p), pc = sub(c, p);
    // Doubled sub-triangle areas opposite a, b and c, scaled by the length of n. For a = (0,0), b
    // = (4,0), c = (0,4), p = (1,1) and n = +z they are 8, 4 and 4, giving weights 0.5, 0.25 and
    // 0.25.
    const float la = dot3(n, cross(pb, pc)), lb = dot3(n, cross(pc, pa)), lc = dot3(n, cross(pa, pb));
    if (baryOut)
    {
        // The weights are written even when the function returns false, and can then be negative.
        // A zero sum yields all-zero weights.
        const float sum = la + lb + lc;
        const float inv = sum != 0.0f ? 1.0f / sum : 0.0f;
        baryOut->set(la * inv, lb * inv, lc * inv, 0.0f);
    }
    // n must agree with the winding of a, b, c, otherwise interior points get negative values. The
    // tolerances apply to the unnormalized values, not to the weights.
    return la > tolerance.getComponent<0>() && lb > tolerance.getComponent<1>() && lc > tolerance.getComponent<2>();
}

// directionOut has two meanings. Over the face it is the triangle's plane, with w as offset,
// turned so that p is on the positive side; otherwise it is the unnormalized vector from the
// nearest edge point to p.
zvSimdReal zvGeometryProcessing::pointTriangleDistanceSquared(zvSimdReal& distanceSquaredOut, const zvVector4f& p,
                                                              const zvVector4f& a, const zvVector4f& b,
                                                              const zvVector4f& c, zvVector4f& directionOut,
                                                              zvVector4f* baryOut)
{
    zvVector4f n;
    zvaiTriangleUtil::unitNormal(a, b, c, n);
    const float offset = -dot3(n, a);
    const float g = dot3(n, p) + offset;
    const zvVector4f projected = along(p, n, -g);
    zvVector4f tolerance;
    tolerance.setAll(EPS);
    // The test is strict, so a point projecting onto the border goes on to the edge loop, which
    // also replaces the weights written here.
    if (projectPointOnTriangle(projected, a, b, c, n, tolerance, baryOut))
    {
        zvVector4f plane = n;
        plane.setComponent<3>(offset);
        if (g < 0.0f)
        {
            // Negating all four components keeps the same plane. For a triangle at z = 2 with
            // normal +z and p at z = 0, g is -2, the plane becomes (0,0,-1,2) and the squared
            // distance is 4.
            plane.setNeg<4>(plane);
        }
        directionOut = plane;
        distanceSquaredOut = zvSimdReal(g * g);
        return distanceSquaredOut;
    }
    const zvVector4f* from[3] = {&a, &b, &c};
    int bestEdge = 0;
    float bestT = 0.0f, bestDist = 0.0f;
    zvVector4f bestSep;
    for (int k = 0; k < 3; k++)
    {
        const zvVector4f& s = *from[k];
        const zvVector4f d = sub(*from[(k + 1) % 3], s);
        // The lower bound on the divisor keeps a zero-length edge from dividing by zero; t is then
        // 0, its start corner.
        const float t = clamp01(dot3(sub(p, s), d) / zvMath::max2(dot3(d, d), EPS));
        const zvVector4f sep = sub(p, along(s, d, t));
        const float dist = sep.lengthSquared<3>().getReal();
        if (k == 0 || dist < bestDist)
        {
            bestEdge = k;
            bestT = t;
            bestDist = dist;
            bestSep = sep;
        }
    }
    directionOut = bestSep;
    if (baryOut)
    {
        float w[3] = {0.0f, 0.0f, 0.0f};
        // The nearest point is on one edge, so the opposite corner keeps weight 0. Edge 2 with t =
        // 0.25 gives c 0.75 and a 0.25.
        w[bestEdge] = 1.0f - bestT;
        w[(bestEdge + 1) % 3] = bestT;
        baryOut->set(w[0], w[1], w[2], 0.0f);
    }
    distanceSquaredOut = zvSimdReal(bestDist);
    return distanceSquaredOut;
}

zvVector4f zvGeometryProcessing::computeMidpoint(const zvVector4f& a, const zvVector4f& b)
{
    return along(a, sub(b, a), 0.5f);
}

zvVector4f zvGeometryProcessing::computeTriangleCentroid(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c)
{
    zvVector4f r;
    r.setAdd(a, b);
    r.add(c);
    r.mul(zvSimdReal(0.333333343f));
    return r;
}

zvVector4f zvGeometryProcessing::computeQuadCentroid(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c,
                                                     const zvVector4f& d)
{
    zvVector4f r;
    r.setAdd(a, b);
    r.add(c);
    r.add(d);
    r.mul(zvSimdReal(0.25f));
    return r;
}

zvSimdReal zvGeometryProcessing::computeTriangleQuality(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c)
{
    const float l = sub(a, b).lengthSquared<3>().getReal() + sub(b, c).lengthSquared<3>().getReal() +
                    sub(c, a).lengthSquared<3>().getReal();
    // Written as a negated comparison so that NaN also yields 0.
    if (!(l > 1.42108547e-14f))
    {
        return zvSimdReal(0.0f);
    }
    zvSimdReal area2;
    zvaiTriangleUtil::doubledArea(area2, a, b, c);
    // The factor is 2 * sqrt(3), which makes an equilateral triangle score 1. A right triangle
    // with legs of 1 has l = 4 and doubled area 1, so it scores about 0.87; slivers tend to 0.
    return zvSimdReal(3.4641016f * area2.getReal() / l);
}

float zvGeometryProcessing::computeSurfaceArea(const zvGeometry& geometry)
{
    float sum = 0.0f;
    const zvArray<zvVector4f>& v = geometry.m_vertices;
    const int numVertices = v.getSize();
    for (const zvGeometry::Triangle& t : geometry.m_triangles)
    {
        if (t.m_a < 0 || t.m_b < 0 || t.m_c < 0 || t.m_a >= numVertices || t.m_b >= numVertices || t.m_c >= numVertices)
        {
            // A triangle naming a missing vertex has no area to add.
            continue;
        }
        zvSimdReal area2;
        zvaiTriangleUtil::doubledArea(area2, v[t.m_a], v[t.m_b], v[t.m_c]);
        sum += area2.getReal();
    }
    return sum * 0.5f;
}

void zvGeometryProcessing::makeAabbCubic(zvAabb& aabb)
{
    zvVector4f c, h;
    c.setAdd(aabb.m_min, aabb.m_max);
    c.mul(zvSimdReal(0.5f));
    h.setSub(aabb.m_max, aabb.m_min);
    // The absolute value lets a box with min and max swapped on an axis come out ordered.
    h.setAbs(h);
    h.mul(zvSimdReal(0.5f));
    // The largest half extent is used on all axes around the old centre: (0,0,0)-(2,4,6) becomes
    // (-2,-1,0)-(4,5,6).
    const float m = zvMath::max2(zvMath::max2(h.getComponent<0>(), h.getComponent<1>()), h.getComponent<2>());
    const zvVector4f half(m, m, m, 0.0f);
    aabb.m_min.setSub(c, half);
    aabb.m_max.setAdd(c, half);
}

void zvGeometryProcessing::transposePoints(const zvArray<zvVector4f>& points, zvArray<zvFourTransposedPoints>& blocks)
{
    const int n = points.getSize();
    const int numBlocks = (n + 3) / 4;
    if (numBlocks == 0)
    {
        return;
    }
    zvFourTransposedPoints* out = blocks.expandBy(numBlocks);
    if (!out)
    {
        return;
    }
    for (int b = 0; b < numBlocks; b++)
    {
        const int base = b * 4;
        const zvVector4f& first = points[base];
        // Unused lanes of the last block repeat its first point, which adds no new extreme to a
        // support query. Six points give two blocks, the second holding points 4, 5, 4, 4.
        out[b].set(first, base + 1 < n ? points[base + 1] : first, base + 2 < n ? points[base + 2] : first,
                   base + 3 < n ? points[base + 3] : first);
    }
}

zvVector4f zvGeometryProcessing::getSupportingVertex(const zvArray<zvFourTransposedPoints>& blocks,
                                                     const zvVector4f& direction)
{
    return zvcdSupportingVertex::getBatchSupportingVertex(blocks.begin(), blocks.getSize(), direction);
}

void zvGeometryProcessing::computeConvexHullGeometry(const zvStridedVertices& vertices, zvGeometry& geometry)
{
    zvgpConvexHull hull;
    zvgpConvexHull::BuildConfig config;
    config.m_acceptLowerDimension = true;
    // When the build reports -1, geometry stays as the caller passed it.
    if (hull.build(vertices, config) != -1)
    {
        hull.generateGeometry(zvgpConvexHull::INTERNAL_VERTICES, geometry, -1, true);
    }
}

// Area-preserving map from [0,1] x [0,1] to the unit sphere. The diamond |a| + |b| <= 1 covers the
// upper hemisphere, and the four corner triangles fold down onto the lower one. uv = (0.75, 0.5)
// gives r = 0.5 and the direction (0.661, 0, 0.75).
zvVector4f zvGeometryProcessing::squareToUnitSphere(const zvVector4f& uv)
{
    const float a = 2.0f * uv.getComponent<0>() - 1.0f;
    const float b = 2.0f * uv.getComponent<1>() - 1.0f;
    const float s = std::fabs(a) + std::fabs(b);
    const bool inside = s <= 1.0f;
    // Distance from the nearer pole: 0 at the centre and at the four corners, 1 on the diamond's
    // border, where both formulas agree and the hemispheres join.
    const float r = inside ? s : 2.0f - s;
    // Angle in quarter turns, 0 to 4. The whole part is the quadrant and the fraction is the
    // position along the diamond's side. At r = 0 the angle is undefined and stays 0.
    float o = 0.0f;
    if (r != 0.0f)
    {
        if (a >= 0.0f && b >= 0.0f)
        {
            o = inside ? b / r : (1.0f - a) / r;
        }
        else if (a < 0.0f && b >= 0.0f)
        {
            o = inside ? 1.0f - a / r : 1.0f + (1.0f - b) / r;
        }
        else if (a < 0.0f)
        {
            o = inside ? 2.0f - b / r : 2.0f + (a + 1.0f) / r;
        }
        else
        {
            o = inside ? 3.0f + a / r : 3.0f + (b + 1.0f) / r;
        }
    }
    const float phi = r != 0.0f ? 1.57079637f * o : 0.0f;
    // Equals sqrt(1 - z * z) for z = 1 - r * r, which gives the result unit length.
    const float q = r * sqrtOrZero(2.0f - r * r);
    zvSimdReal sinPhi, cosPhi;
    zvMath::sinCos(zvSimdReal(phi), sinPhi, cosPhi);
    return zvVector4f(cosPhi.getReal() * q, sinPhi.getReal() * q, (inside ? 1.0f : -1.0f) * (1.0f - r * r), 0.0f);
}

zvVector4f zvGeometryProcessing::unitSphereToSquare(const zvVector4f& direction)
{
    const float x = direction.getComponent<0>(), y = direction.getComponent<1>(), z = direction.getComponent<2>();
    // Angle in quarter turns, from -2 to 2. The explicit zero case keeps the poles independent of
    // the signs of zero that atan2 distinguishes, so (0,0,-1) maps to the corner (1,1).
    const float h = (x == 0.0f && y == 0.0f) ? 0.0f : std::atan2(y, x) * (2.0f / 3.14159265f);
    float a, b;
    if (z >= 0.0f)
    {
        // Inverts z = 1 - r * r, so direction must have unit length; r is taken from z alone.
        const float r = sqrtOrZero(1.0f - z);
        if (h >= 0.0f)
        {
            a = r * (1.0f - h);
            b = h < 1.0f ? h * r : (2.0f - h) * r;
        }
        else
        {
            a = r * (1.0f + h);
            b = h > -1.0f ? h * r : -(h + 2.0f) * r;
        }
    }
    else
    {
        const float r = sqrtOrZero(1.0f + z);
        if (h >= 0.0f)
        {
            if (h <= 1.0f)
            {
                // In the lower hemisphere |a| + |b| is 2 - r, so once a is known from the angle, b
                // follows from that sum with the sign of the quadrant. The other three cases do
                // the same.
                a = 1.0f - h * r;
                b = 2.0f - r - a;
            }
            else
            {
                a = (2.0f - h) * r - 1.0f;
                b = a + 2.0f - r;
            }
        }
        else
        {
            if (h >= -1.0f)
            {
                a = 1.0f + h * r;
                b = a + r - 2.0f;
            }
            else
            {
                a = (h + 2.0f) * r - 1.0f;
                b = r - 2.0f - a;
            }
        }
    }
    return zvVector4f((a + 1.0f) * 0.5f, (b + 1.0f) * 0.5f, 0.0f, 0.0f);
}
