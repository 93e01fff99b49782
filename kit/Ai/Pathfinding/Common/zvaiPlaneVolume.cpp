/*
 * Implements two kinds of generation volume: a convex region held as planes plus a matching mesh
 * and bounding box, and the outside of a plain box. The region's point, triangle and box queries
 * first try the cached bounding box and then the planes, with an inversion flag that swaps the
 * meaning of the answers. Planes, mesh and box describe the same solid, so whatever edits the mesh
 * must rebuild the box before the next query. Triangle tests may refuse a triangle that does
 * belong to the volume.
 */
#include <Ai/Pathfinding/Common/zvaiPlaneVolume.h>

#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiConvex2dUtils.h>
#include <Common/Base/Math/QTransform/zvQTransformf.h>
#include <Common/Base/Math/zvMathTypes.h>
#include <Common/Base/Memory/Router/zvContainerAllocators.h>
#include <Common/Base/Types/Geometry/StridedVertices/zvStridedVertices.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvGeometryUtility.h>

namespace
{
    // Scalar copy of a plane, so that the loops below use plain floats instead of extracting
    // vector components again for each point or corner.
    struct Plane
    {
        zvReal x, y, z, w;
    };

    ZV_FORCE_INLINE Plane planeOf(const zvVector4f& v)
    {
        return Plane{v.getComponent<0>(), v.getComponent<1>(), v.getComponent<2>(), v.getComponent<3>()};
    }

    // Signed distance, scaled by the length of the normal: positive on the outer side, zero on the
    // plane. For (1, 0, 0, -5), a point with x = 7 gives 2 and one with x = 4 gives -1.
    ZV_FORCE_INLINE zvReal planeDistance(const Plane& p, const zvVector4f& v)
    {
        return p.x * v.getComponent<0>() + p.y * v.getComponent<1>() + p.z * v.getComponent<2>() + p.w;
    }

    // The sign of n decides which end of the interval wins, so both products are compared. With n
    // = -2, lo = 1, hi = 3 the products are -2 and -6; the largest comes from lo.
    ZV_FORCE_INLINE zvReal pick(zvReal n, zvReal lo, zvReal hi, bool largest)
    {
        const zvReal a = n * lo;
        const zvReal b = n * hi;
        return largest ? (a > b ? a : b) : (a < b ? a : b);
    }

    /// The largest (or smallest) value of n.x + w over the box.
    zvReal extremeOverBox(const Plane& p, const zvAabb& box, bool largest)
    {
        // The axes of a box vary independently, so the extreme over all eight corners is the sum
        // of the extremes per axis.
        return pick(p.x, box.m_min.getComponent<0>(), box.m_max.getComponent<0>(), largest) +
               pick(p.y, box.m_min.getComponent<1>(), box.m_max.getComponent<1>(), largest) +
               pick(p.z, box.m_min.getComponent<2>(), box.m_max.getComponent<2>(), largest) + p.w;
    }

    bool isWithin(const zvAabb& box, const zvVector4f& p)
    {
        for (int i = 0; i < 3; ++i)
        {
            const zvReal c = p.getComponent(i);
            // Written as a negated condition so that a NaN coordinate counts as outside. Points on
            // a face are within.
            if (!(c >= box.m_min.getComponent(i) && c <= box.m_max.getComponent(i)))
            {
                return false;
            }
        }
        return true;
    }

    /// Closed intervals meet on x, y and z; an empty box meets nothing.
    bool boxesOverlap(const zvAabb& a, const zvAabb& b)
    {
        for (int i = 0; i < 3; ++i)
        {
            if (!(a.m_min.getComponent(i) <= b.m_max.getComponent(i) &&
                  b.m_min.getComponent(i) <= a.m_max.getComponent(i)))
            {
                return false;
            }
        }
        return true;
    }

    zvAabb triangleBox(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c)
    {
        zvAabb box;
        box.m_min.setMin(a, b);
        box.m_min.setMin(box.m_min, c);
        box.m_max.setMax(a, b);
        box.m_max.setMax(box.m_max, c);
        return box;
    }

    void setWholeSpace(zvAabb& aabbOut)
    {
        aabbOut.m_min = zvVector4f::getConstant<ZV_QUADREAL_MINUS_MAX>();
        aabbOut.m_max = zvVector4f::getConstant<ZV_QUADREAL_MAX>();
    }

    // The two geometries must be distinct objects, since the target is cleared before the source
    // is read. On failure the target is left empty or with vertices but no triangles, so callers
    // must not use it.
    zvResult copyGeometry(const zvGeometry& from, zvGeometry& to)
    {
        to.m_vertices.clear();
        to.m_triangles.clear();
        if (to.m_vertices.reserve(from.m_vertices.getSize()).isFailure())
        {
            return ZV_FAILURE;
        }
        to.m_vertices.append(from.m_vertices.begin(), from.m_vertices.getSize());
        if (to.m_triangles.reserve(from.m_triangles.getSize()).isFailure())
        {
            return ZV_FAILURE;
        }
        to.m_triangles.append(from.m_triangles.begin(), from.m_triangles.getSize());
        return ZV_SUCCESS;
    }

    // Corner indices follow the bit scheme of zvaiBuildBoxGeometry, two triangles per face in the
    // order +x, -x, +y, -y, +z, -z. The winding matters: corners 1, 3, 7 all have max x, and their
    // cross product points along +x, out of the box.
    constexpr int s_boxTriangles[12][3] = {{1, 3, 7}, {1, 7, 5}, {0, 4, 6}, {0, 6, 2}, {2, 6, 7}, {2, 7, 3},
                                           {0, 1, 5}, {0, 5, 4}, {4, 5, 7}, {4, 7, 6}, {0, 2, 3}, {0, 3, 1}};
} // namespace

zvResult zvaiBuildBoxGeometry(const zvAabb& aabb, zvGeometry& geometryOut)
{
    // Both arrays are reserved before either is resized, so a failure leaves their sizes and
    // contents unchanged.
    if (geometryOut.m_vertices.reserve(8).isFailure() || geometryOut.m_triangles.reserve(12).isFailure())
    {
        return ZV_FAILURE;
    }
    geometryOut.m_vertices.setSize(8);
    geometryOut.m_triangles.setSize(12);
    for (int i = 0; i < 8; ++i)
    {
        // Corner 5 is binary 101: max x, min y, max z.
        geometryOut.m_vertices[i].set((i & 1) ? aabb.m_max.getComponent<0>() : aabb.m_min.getComponent<0>(),
                                      (i & 2) ? aabb.m_max.getComponent<1>() : aabb.m_min.getComponent<1>(),
                                      (i & 4) ? aabb.m_max.getComponent<2>() : aabb.m_min.getComponent<2>(), 0.0f);
    }
    for (int t = 0; t < 12; ++t)
    {
        geometryOut.m_triangles[t].set(s_boxTriangles[t][0], s_boxTriangles[t][1], s_boxTriangles[t][2], 0);
    }
    return ZV_SUCCESS;
}

zvaiPlaneVolume::zvaiPlaneVolume() : m_isInverted(false)
{
    // With no planes the plane loop would accept any point; the empty box is what makes a new
    // volume contain nothing.
    m_aabb.setEmpty();
}

void zvaiPlaneVolume::recomputeAabb()
{
    m_aabb.setEmpty();
    for (int i = 0; i < m_geometry.m_vertices.getSize(); ++i)
    {
        m_aabb.includePoint(m_geometry.m_vertices[i]);
    }
    if (m_geometry.m_vertices.getSize() > 0)
    {
        m_aabb.m_min.setComponent<3>(0.0f);
        m_aabb.m_max.setComponent<3>(0.0f);
    }
}

void zvaiPlaneVolume::setFromAabb(const zvAabb& aabb)
{
    m_planes.clear();
    // Each pair bounds one axis. For x from 2 to 5 the planes are (1, 0, 0, -5) and (-1, 0, 0, 2):
    // x = 6 gives 1 on the first, x = 1 gives 1 on the second, and both are therefore outside.
    m_planes.pushBack(zvVector4f(1.0f, 0.0f, 0.0f, -aabb.m_max.getComponent<0>()));
    m_planes.pushBack(zvVector4f(-1.0f, 0.0f, 0.0f, aabb.m_min.getComponent<0>()));
    m_planes.pushBack(zvVector4f(0.0f, 1.0f, 0.0f, -aabb.m_max.getComponent<1>()));
    m_planes.pushBack(zvVector4f(0.0f, -1.0f, 0.0f, aabb.m_min.getComponent<1>()));
    m_planes.pushBack(zvVector4f(0.0f, 0.0f, 1.0f, -aabb.m_max.getComponent<2>()));
    m_planes.pushBack(zvVector4f(0.0f, 0.0f, -1.0f, aabb.m_min.getComponent<2>()));
    zvaiBuildBoxGeometry(aabb, m_geometry);
    recomputeAabb();
}

void zvaiPlaneVolume::transform(const zvTransformf& t)
{
    ZV_ASSERT(0x4A7E1C01, m_geometry.m_vertices.getSize() > 0, "At least one element required");
    const zvVector4f& move = t.getTranslation();
    for (int i = 0; i < m_planes.getSize(); ++i)
    {
        // n' = R n keeps n'.(R p + t) + w' = n.p + w when w' = w - n'.t.
        zvVector4f n;
        n.setRotatedDir(t.getRotation(), m_planes[i]);
        // Moving the plane (1, 0, 0, -5) by (3, 0, 0) without rotation gives w = -5 - 3 = -8, so
        // the face at x = 5 ends up at x = 8.
        const zvReal w = m_planes[i].getComponent<3>() -
                         (n.getComponent<0>() * move.getComponent<0>() + n.getComponent<1>() * move.getComponent<1>() +
                          n.getComponent<2>() * move.getComponent<2>());
        n.setComponent<3>(w);
        m_planes[i] = n;
    }
    for (int i = 0; i < m_geometry.m_vertices.getSize(); ++i)
    {
        zvVector4f p;
        p.setTransformedPos(t, m_geometry.m_vertices[i]);
        m_geometry.m_vertices[i] = p;
    }
    // Rebuilt from the moved vertices; rotating the old box and boxing it again would make it
    // grow.
    recomputeAabb();
}

zvaiPlaneVolume* zvaiPlaneVolume::createTransformedCopy(const zvTransformf& t) const
{
    zvaiPlaneVolume* copy = new zvaiPlaneVolume;
    if (copy == ZV_NULL)
    {
        return ZV_NULL;
    }
    copy->m_isInverted = m_isInverted;
    if (copy->m_planes.reserve(m_planes.getSize()).isFailure() ||
        copyGeometry(m_geometry, copy->m_geometry).isFailure())
    {
        // Drops the reference that creation gave, which destroys the half-filled copy.
        copy->removeReference();
        return ZV_NULL;
    }
    copy->m_planes.append(m_planes.begin(), m_planes.getSize());
    copy->m_aabb = m_aabb;
    // transform asserts that there are vertices, so a volume without any is returned as a plain
    // copy, unmoved, with the stored box.
    if (copy->m_geometry.m_vertices.getSize() > 0)
    {
        copy->transform(t);
    }
    return copy;
}

// Heights are dot products with up, which must have unit length for the flattening below to work.
// The lowest points give the outline, while the vertical extent comes from all points. With
// heights 0, 0.2 and 3 and a threshold of 0.5, the first two shape the hull and the prism runs
// from -1 to 4.
zvResult zvaiPlaneVolume::createExtrudedConvexHull(const zvVector4f* points, int numPoints, const zvVector4f& up,
                                                   zvReal heightThreshold, zvReal, zvaiPlaneVolume& volumeOut)
{
    if (points == ZV_NULL || numPoints <= 0)
    {
        return ZV_FAILURE;
    }
    const zvReal ux = up.getComponent<0>();
    const zvReal uy = up.getComponent<1>();
    const zvReal uz = up.getComponent<2>();
    auto height = [&](const zvVector4f& p)
    { return p.getComponent<0>() * ux + p.getComponent<1>() * uy + p.getComponent<2>() * uz; };
    zvReal hMin = height(points[0]);
    zvReal hMax = hMin;
    for (int i = 1; i < numPoints; ++i)
    {
        const zvReal h = height(points[i]);
        hMin = h < hMin ? h : hMin;
        hMax = h > hMax ? h : hMax;
    }

    zvArray<zvVector4f, zvContainerTempAllocator> low;
    zvArray<zvVector4f, zvContainerTempAllocator> hull;
    zvArray<zvVector4f, zvContainerTempAllocator> prism;
    if (low.reserveExactly(numPoints).isFailure() || hull.reserveExactly(numPoints + 1).isFailure())
    {
        return ZV_FAILURE;
    }
    for (int i = 0; i < numPoints; ++i)
    {
        // The comparison is strict, so a threshold of zero selects no points, not even the lowest.
        if (height(points[i]) < hMin + heightThreshold)
        {
            low.pushBackUnchecked(points[i]);
        }
    }
    // Both candidates are perpendicular to up; the longer is taken so that it cannot vanish. For
    // up = (0, 0, 1) the first gives (-1, 0, 0), where the second would be zero.
    const zvVector4f reference =
        (ux * ux + uy * uy < uz * uz + ux * ux) ? zvVector4f(-uz, 0.0f, ux, 0.0f) : zvVector4f(-uy, ux, 0.0f, 0.0f);
    zvQTransformf identity;
    identity.setIdentity();
    if (!zvaiConvex2dUtils::buildConvexHull(low.begin(), low.getSize(), up, reference, identity, hull))
    {
        return ZV_FAILURE;
    }
    const int c = hull.getSize();
    if (prism.reserveExactly(2 * c).isFailure())
    {
        return ZV_FAILURE;
    }
    prism.setSize(2 * c);
    for (int j = 0; j < c; ++j)
    {
        // Removing the height component puts the hull point on the plane through the origin, so
        // that all top corners share one height and all bottom corners another, even if the low
        // points were uneven.
        zvVector4f q = hull[j];
        const zvReal h = height(q);
        q.set(q.getComponent<0>() - ux * h, q.getComponent<1>() - uy * h, q.getComponent<2>() - uz * h, 0.0f);
        const zvReal top = hMax + 1.0f;
        const zvReal bottom = hMin - 1.0f;
        prism[j].set(q.getComponent<0>() + ux * top, q.getComponent<1>() + uy * top, q.getComponent<2>() + uz * top,
                     0.0f);
        prism[c + j].set(q.getComponent<0>() + ux * bottom, q.getComponent<1>() + uy * bottom,
                         q.getComponent<2>() + uz * bottom, 0.0f);
    }
    // The output is first touched here, after the last early exit, which is what keeps it intact
    // on failure. Its inversion flag is not changed.
    volumeOut.m_geometry.clear();
    volumeOut.m_planes.clear();
    const zvStridedVertices strided(reinterpret_cast<const zvFloat32*>(prism.begin()), prism.getSize(),
                                    int(sizeof(zvVector4f)));
    zvGeometryUtility::createConvexGeometry(strided, volumeOut.m_geometry, volumeOut.m_planes);
    volumeOut.recomputeAabb();
    return ZV_SUCCESS;
}

bool zvaiPlaneVolume::isPointInsideRegion(const zvVector4f& p) const
{
    if (!isWithin(m_aabb, p))
    {
        return false;
    }
    for (int i = 0; i < m_planes.getSize(); ++i)
    {
        if (planeDistance(planeOf(m_planes[i]), p) > 0.0f)
        {
            return false;
        }
    }
    return true;
}

void zvaiPlaneVolume::getAabb(zvAabb& aabbOut) const
{
    if (m_isInverted)
    {
        setWholeSpace(aabbOut);
    }
    else
    {
        aabbOut = m_aabb;
    }
}

void zvaiPlaneVolume::calcPointsInside(const zvVector4f* points, int numPoints, zvBitField& insideInOut) const
{
    for (int i = 0; i < numPoints; ++i)
    {
        // Bits are only set, not cleared, so results accumulate over several volumes and the
        // caller must clear the field first. Inversion flips the test: a point on the region's
        // surface is inside normally and outside when inverted.
        if (isPointInsideRegion(points[i]) != bool(m_isInverted))
        {
            insideInOut.set(i);
        }
    }
}

zvResult zvaiPlaneVolume::getGeometry(zvGeometry& geometryOut) const
{
    // This is the mesh of the bounded region even when the volume is inverted; callers must look
    // at the flag themselves.
    return copyGeometry(m_geometry, geometryOut);
}

bool zvaiPlaneVolume::containsTriangle(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c) const
{
    if (!m_isInverted)
    {
        // The region is convex, so three corners inside mean the whole triangle is inside.
        return isPointInsideRegion(a) && isPointInsideRegion(b) && isPointInsideRegion(c);
    }
    if (!boxesOverlap(triangleBox(a, b, c), m_aabb))
    {
        return true;
    }
    for (int i = 0; i < m_planes.getSize(); ++i)
    {
        const Plane p = planeOf(m_planes[i]);
        // One plane with all corners beyond it proves separation. The test is conservative: around
        // the unit square, corners (1.5, 0.9), (0.9, 1.5) and (1.5, 1.5) miss it, yet no single
        // side has all three beyond it, so the answer is false.
        if (planeDistance(p, a) > 0.0f && planeDistance(p, b) > 0.0f && planeDistance(p, c) > 0.0f)
        {
            return true;
        }
    }
    return false;
}

bool zvaiPlaneVolume::containsAabb(const zvAabb& aabb) const
{
    if (!boxesOverlap(aabb, m_aabb))
    {
        return m_isInverted;
    }
    for (int i = 0; i < m_planes.getSize(); ++i)
    {
        const Plane p = planeOf(m_planes[i]);
        // Touching counts as outside here. Against the plane x = 5, a box from 2 to 5 has a
        // largest value of 0 and is not contained in the region; a box from 5 to 7 has a smallest
        // value of 0 and is contained in the inverted volume.
        if (m_isInverted ? extremeOverBox(p, aabb, false) >= 0.0f : extremeOverBox(p, aabb, true) >= 0.0f)
        {
            return m_isInverted;
        }
    }
    return !m_isInverted;
}

bool zvaiPlaneVolume::mayOverlapAabb(const zvAabb& aabb) const
{
    if (!boxesOverlap(aabb, m_aabb))
    {
        // A box clear of the bounding box lies wholly outside the region, which is entirely within
        // the inverted volume.
        return m_isInverted;
    }
    for (int i = 0; i < m_planes.getSize(); ++i)
    {
        const Plane p = planeOf(m_planes[i]);
        if (m_isInverted ? extremeOverBox(p, aabb, true) >= 0.0f : extremeOverBox(p, aabb, false) <= 0.0f)
        {
            return true;
        }
    }
    return false;
}

zvaiInvertedAabbVolume::zvaiInvertedAabbVolume(const zvAabb& aabb) : m_aabb(aabb)
{
    zvaiBuildBoxGeometry(aabb, m_geometry);
}

void zvaiInvertedAabbVolume::getAabb(zvAabb& aabbOut) const
{
    setWholeSpace(aabbOut);
}

void zvaiInvertedAabbVolume::calcPointsInside(const zvVector4f* points, int numPoints, zvBitField& insideInOut) const
{
    for (int i = 0; i < numPoints; ++i)
    {
        // Points on the box's faces belong to the box, so they are not inside this volume.
        if (!isWithin(m_aabb, points[i]))
        {
            insideInOut.set(i);
        }
    }
}

zvResult zvaiInvertedAabbVolume::getGeometry(zvGeometry& geometryOut) const
{
    // The mesh is the excluded box itself, with its triangles facing away from the box.
    return copyGeometry(m_geometry, geometryOut);
}

bool zvaiInvertedAabbVolume::containsTriangle(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c) const
{
    // Compares the triangle's bounding box, so a slanted triangle that passes near a corner can be
    // refused although it misses the box; merely touching also refuses.
    return !boxesOverlap(triangleBox(a, b, c), m_aabb);
}

bool zvaiInvertedAabbVolume::containsAabb(const zvAabb& aabb) const
{
    return !boxesOverlap(aabb, m_aabb);
}

bool zvaiInvertedAabbVolume::mayOverlapAabb(const zvAabb& aabb) const
{
    return boxesOverlap(aabb, m_aabb);
}
