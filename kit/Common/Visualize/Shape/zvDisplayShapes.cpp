/*
 * Turns shape parameters into triangles for drawing and into pairs of line end points for
 * outlines. buildGeometry fills the geometry that the shape owns, through freshGeometry, while the
 * outlines are made from the parameters or from a temporary geometry and leave the owned one
 * alone, except that a convex shape reads its own. The cone and the semicircle compute their rim
 * points in one helper that both paths share, so a change to the point count or order there must
 * be followed in both. Sphere depths and segment counts are capped before use, because they decide
 * how much memory a build takes.
 */
#include <Common/Visualize/Shape/zvDisplayShapes.h>

#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/GeometryUtilities/Misc/zvGeometryUtils.h>

#include <cmath>

namespace
{
    void pushPair(zvArrayBase<zvVector4f>& lines, zvMemoryAllocator& allocator, const zvVector4f& a,
                  const zvVector4f& b)
    {
        lines._pushBack(allocator, a);
        lines._pushBack(allocator, b);
    }

    /// Each triangle's edges (a, b), (b, c), (c, a) when the first index is the smaller:
    /// a shared edge of consistently wound triangles comes once.
    void appendTriangleEdges(const zvGeometry& geom, zvArrayBase<zvVector4f>& lines, zvMemoryAllocator& allocator)
    {
        const int n = geom.m_vertices.getSize();
        for (const zvGeometry::Triangle& t : geom.m_triangles)
        {
            const int idx[3] = {t.m_a, t.m_b, t.m_c};
            for (int e = 0; e < 3; ++e)
            {
                const int a = idx[e], b = idx[(e + 1) % 3];
                // With a < b known, checking a from below and b from above bounds both indices, so
                // a triangle with a bad index adds no line that would read outside the vertices.
                if (a < b && a >= 0 && b < n)
                    pushPair(lines, allocator, geom.m_vertices[a], geom.m_vertices[b]);
            }
        }
    }

    zvVector4f rotated(const zvQuaternionf& q, const zvVector4f& v)
    {
        zvVector4f r;
        r.setRotatedDirQuaternion(q, v);
        return r;
    }

    /// Appends tabled corners and the triangles indexing them.
    template <int NV, int NT> void appendTables(zvGeometry& geom, const float (&v)[NV][3], const int (&t)[NT][3])
    {
        for (const auto& p : v)
            geom.m_vertices.pushBack(zvVector4f(p[0], p[1], p[2], 0.0f));
        zvGeometry::Triangle tri;
        for (const auto& i : t)
        {
            tri.set(i[0], i[1], i[2]);
            geom.m_triangles.pushBack(tri);
        }
    }

    // Starts from an icosahedron around the origin and splits each triangle into four, depth
    // times, pushing the new corners out to radius r. Depth 0 gives the plain icosahedron. geom
    // must be empty, as appendTables requires.
    void buildIcosphere(float r, int depth, zvGeometry& geom)
    {
        // The two factors are the coordinates of a unit icosahedron's corner: their squares add up
        // to 1, so each of the 12 corners lies at distance r from the origin.
        const float X = 0.5257311f * r, Z = 0.8506508f * r;
        const float v[12][3] = {{-X, 0, Z}, {X, 0, Z},   {-X, 0, -Z}, {X, 0, -Z}, {0, Z, X},  {0, Z, -X},
                                {0, -Z, X}, {0, -Z, -X}, {Z, X, 0},   {-Z, X, 0}, {Z, -X, 0}, {-Z, -X, 0}};
        static const int t[20][3] = {{1, 4, 0}, {4, 9, 0},  {4, 5, 9},  {8, 5, 4},  {1, 8, 4},  {1, 10, 8}, {10, 3, 8},
                                     {8, 3, 5}, {3, 2, 5},  {3, 7, 2},  {3, 10, 7}, {10, 6, 7}, {6, 11, 7}, {6, 0, 11},
                                     {6, 1, 0}, {10, 1, 6}, {11, 0, 9}, {2, 11, 9}, {5, 2, 9},  {11, 2, 7}};
        int pow4 = 1;
        for (int d = 0; d < depth; ++d)
            pow4 *= 4;
        // A split adds three vertices and turns one triangle into four. Neighbours don't share
        // their midpoints, so the vertices come to 12 + 20 * (4^depth - 1). At depth 2 that is 312
        // vertices and 320 triangles, and reserving them here keeps the pushes below from
        // reallocating.
        geom.m_vertices.reserveExactly(12 + 20 * (pow4 - 1));
        geom.m_triangles.reserveExactly(20 * pow4);
        appendTables(geom, v, t);
        auto midpoint = [&](int a, int b)
        {
            zvVector4f s;
            s.setAdd(geom.m_vertices[a], geom.m_vertices[b]);
            // The sum needs no halving, since normalizing discards its length; scaling by r then
            // puts the point on the sphere.
            zvVector4f m = zvDisplayMath::normalized3(s);
            m.mul(zvSimdReal(r));
            return m;
        };
        // Refines triangle ti in place, appending its three corner triangles first.
        auto refine = [&](auto&& self, int ti, int d) -> void
        {
            if (d == 0)
                return;
            // The corners are copied out because slot ti is overwritten below with the middle
            // triangle.
            const int a = geom.m_triangles[ti].m_a, b = geom.m_triangles[ti].m_b, c = geom.m_triangles[ti].m_c;
            // The midpoints of ab, bc and ca become vertices e, e + 1 and e + 2. The four
            // triangles made from them keep the winding of the parent.
            const int e = geom.m_vertices.getSize();
            geom.m_vertices.pushBack(midpoint(a, b));
            geom.m_vertices.pushBack(midpoint(b, c));
            geom.m_vertices.pushBack(midpoint(c, a));
            const int first = geom.m_triangles.getSize();
            zvGeometry::Triangle n;
            n.set(a, e, e + 2);
            geom.m_triangles.pushBack(n);
            n.set(e, b, e + 1);
            geom.m_triangles.pushBack(n);
            n.set(e + 2, e + 1, c);
            geom.m_triangles.pushBack(n);
            geom.m_triangles[ti].set(e, e + 1, e + 2);
            // Deeper levels only append or rewrite their own slot, so first + k still names the
            // same corner triangle after the earlier calls return.
            for (int k = 0; k < 3; ++k)
                self(self, first + k, d - 1);
            self(self, ti, d - 1);
        };
        // Only the 20 starting triangles are visited here; the appended ones are refined by the
        // recursion.
        for (int i = 0; i < 20; ++i)
            refine(refine, i, depth);
    }
} // namespace

zvVector4f zvDisplayMath::normalized3(const zvVector4f& v)
{
    const float x = v.getComponent<0>(), y = v.getComponent<1>(), z = v.getComponent<2>();
    const float l = std::sqrt(x * x + y * y + z * z);
    // Written as a negated comparison so that a NaN length also takes this branch; l <= 0 would
    // let it through to the division.
    if (!(l > 0.0f))
        return zvVector4f(0.0f, 0.0f, 0.0f, 0.0f);
    return zvVector4f(x / l, y / l, z / l, 0.0f);
}

// Leaves out the smaller of y and z, then swaps the two remaining components and negates one,
// which makes the dot product with d zero. This way a non-zero d can't give a zero result: (1, 0,
// 0) gives (0, 1, 0), and (0, 0, 1) gives (-1, 0, 0). A zero d gives zero.
zvVector4f zvDisplayMath::perpendicular(const zvVector4f& d)
{
    const float x = d.getComponent<0>(), y = d.getComponent<1>(), z = d.getComponent<2>();
    return normalized3(y * y < z * z ? zvVector4f(-z, 0.0f, x) : zvVector4f(-y, x, 0.0f));
}

// The first three letters of an entry name the corner for a, the last three the corner for b.
// Entry 6, "nxnxxn", runs from (min x, max y, min z) to (max x, max y, min z). i is not checked
// and must be 0 to 11.
void zvDisplayMath::aabbEdge(int i, const zvVector4f& min, const zvVector4f& max, zvVector4f& a, zvVector4f& b)
{
    // Corners as x, y, z letters: n takes the minimum, x the maximum component.
    static const char* const s_edges[12] = {"nnnnxn", "nnnnnx", "nnnxnn", "xxxxxn", "xxxnxx", "xxxxnx",
                                            "nxnxxn", "nxnnxx", "xxnxnn", "nxxnnx", "nnxxnx", "xnxxnn"};
    auto corner = [&](const char* c)
    {
        return zvVector4f(c[0] == 'n' ? min.getComponent<0>() : max.getComponent<0>(),
                          c[1] == 'n' ? min.getComponent<1>() : max.getComponent<1>(),
                          c[2] == 'n' ? min.getComponent<2>() : max.getComponent<2>(), 0.0f);
    };
    a = corner(s_edges[i]);
    b = corner(s_edges[i] + 3);
}

// The shape owns its geometry, whether freshGeometry made it or it was handed to a
// zvDisplayConvex.
zvDisplayGeometry::~zvDisplayGeometry()
{
    delete m_geometry;
}

// These shapes keep their position in their own parameters, so a transform would come on top of
// it. The check only asserts; the callers store the transform whatever its outcome.
void zvDisplayGeometry::checkTransformPermitted() const
{
    if (m_type == ZV_DISPLAY_AABB || m_type == ZV_DISPLAY_CONE || m_type == ZV_DISPLAY_SEMICIRCLE ||
        m_type == ZV_DISPLAY_PLANE)
    {
        ZV_ASSERT(0xB37AE889, false, "This display shape does not permit a non-identity transform.");
    }
}

void zvDisplayGeometry::setTransform(const zvTransformf& transform)
{
    checkTransformPermitted();
    m_transform = transform;
}

void zvDisplayGeometry::setTranslation(const zvVector4f& translation)
{
    checkTransformPermitted();
    m_transform.setTranslation(translation);
}

// The same zvGeometry object is reused for later builds, so a pointer from getGeometry stays valid
// across a rebuild while its contents are replaced.
zvGeometry& zvDisplayGeometry::freshGeometry()
{
    if (m_geometry == ZV_NULL)
        m_geometry = new zvGeometry();
    else
        m_geometry->clear();
    return *m_geometry;
}

// The x, y, z of sphere are the centre and its w is the radius. The centre goes into the transform
// and the triangles are built around the origin, so adding the centre to the vertices as well
// would move the sphere twice.
zvDisplaySphere::zvDisplaySphere(const zvVector4f& sphere, int depth)
    : zvDisplayGeometry(ZV_DISPLAY_SPHERE), m_sphere(sphere), m_depth(depth)
{
    m_transform.setTranslation(sphere);
}

namespace
{
    // Triangles grow fourfold with each level, so the depth is limited before buildIcosphere
    // computes its sizes. A negative depth becomes 0. m_depth itself keeps the value asked for.
    int sphereBuildDepth(int depth)
    {
        if (depth > zvDisplaySphere::MAX_BUILD_DEPTH)
        {
            ZV_WARN(0x6A1E33C5,
                    "Display sphere depth " << depth << " is built at depth " << zvDisplaySphere::MAX_BUILD_DEPTH);
            return zvDisplaySphere::MAX_BUILD_DEPTH;
        }
        return depth < 0 ? 0 : depth;
    }
} // namespace

void zvDisplaySphere::buildGeometry()
{
    zvGeometry& geom = freshGeometry();
    buildIcosphere(m_sphere.getComponent<3>(), sphereBuildDepth(m_depth), geom);
}

void zvDisplaySphere::getWireframeGeometry(zvArrayBase<zvVector4f>& lines, zvMemoryAllocator& allocator)
{
    // Built into a local geometry, so asking for the outline neither creates nor changes the kept
    // triangles. The lines are added after those already in the array.
    zvGeometry local;
    buildIcosphere(m_sphere.getComponent<3>(), sphereBuildDepth(m_depth), local);
    appendTriangleEdges(local, lines, allocator);
}

namespace
{
    // Limits the count from above only. Zero and negative counts pass through, and basePoints and
    // arcPoints answer them with no points.
    int buildSegments(int numSegments)
    {
        if (numSegments > zvDisplayGeometry::MAX_BUILD_SEGMENTS)
        {
            ZV_WARN(0x6A1E33C6, "Display shape of " << numSegments << " segments is built with "
                                                    << zvDisplayGeometry::MAX_BUILD_SEGMENTS);
            return zvDisplayGeometry::MAX_BUILD_SEGMENTS;
        }
        return numSegments;
    }
} // namespace

zvDisplayBox::zvDisplayBox() : zvDisplayGeometry(ZV_DISPLAY_BOX)
{
    m_halfExtents.setZero();
}

zvDisplayBox::zvDisplayBox(const zvVector4f& halfExtents)
    : zvDisplayGeometry(ZV_DISPLAY_BOX), m_halfExtents(halfExtents)
{
}

void zvDisplayBox::setParameters(const zvVector4f& halfExtents, const zvTransformf& transform)
{
    m_halfExtents = halfExtents;
    setTransform(transform);
}

void zvDisplayBox::buildGeometry()
{
    const float x = m_halfExtents.getComponent<0>(), y = m_halfExtents.getComponent<1>(),
                z = m_halfExtents.getComponent<2>();
    zvGeometry& geom = freshGeometry();
    const float v[8][3] = {{-x, y, z},  {x, y, z},  {x, -y, z},  {-x, -y, z},
                           {-x, y, -z}, {x, y, -z}, {x, -y, -z}, {-x, -y, -z}};
    // For positive half extents the triangles wind counter-clockwise seen from outside the box;
    // keep that when editing the table.
    static const int t[12][3] = {{3, 2, 1}, {3, 1, 0}, {6, 7, 4}, {6, 4, 5}, {4, 7, 3}, {4, 3, 0},
                                 {2, 6, 5}, {2, 5, 1}, {7, 6, 2}, {7, 2, 3}, {1, 5, 4}, {1, 4, 0}};
    appendTables(geom, v, t);
}

void zvDisplayBox::getWireframeGeometry(zvArrayBase<zvVector4f>& lines, zvMemoryAllocator& allocator)
{
    const float h[3] = {m_halfExtents.getComponent<0>(), m_halfExtents.getComponent<1>(),
                        m_halfExtents.getComponent<2>()};
    // Bits 0, 1 and 2 of k choose the negative side in x, y and z, so corner 0 is (+, +, +) and
    // corner 5 is (-, +, -).
    auto corner = [&](int k)
    { return zvVector4f((k & 1) ? -h[0] : h[0], (k & 2) ? -h[1] : h[1], (k & 4) ? -h[2] : h[2], 0.0f); };
    lines._setSize(allocator, 0);
    for (int k = 0; k < 8; ++k)
        for (int b = 1; b <= 4; b <<= 1)
            if (k < (k ^ b))
                pushPair(lines, allocator, corner(k), corner(k ^ b));
}

zvDisplayAABB::zvDisplayAABB() : zvDisplayGeometry(ZV_DISPLAY_AABB)
{
    m_min.setZero();
    m_max.setZero();
}

zvDisplayAABB::zvDisplayAABB(const zvVector4f& min, const zvVector4f& max)
    : zvDisplayGeometry(ZV_DISPLAY_AABB), m_min(min), m_max(max)
{
}

void zvDisplayAABB::setExtents(const zvVector4f& min, const zvVector4f& max)
{
    m_min = min;
    m_max = max;
}

void zvDisplayAABB::buildGeometry()
{
    const float nx = m_min.getComponent<0>(), ny = m_min.getComponent<1>(), nz = m_min.getComponent<2>();
    const float xx = m_max.getComponent<0>(), xy = m_max.getComponent<1>(), xz = m_max.getComponent<2>();
    zvGeometry& geom = freshGeometry();
    const float v[8][3] = {{nx, ny, nz}, {nx, ny, xz}, {xx, ny, xz}, {xx, ny, nz},
                           {nx, xy, nz}, {nx, xy, xz}, {xx, xy, xz}, {xx, xy, nz}};
    // As in the box table, the triangles wind counter-clockwise seen from outside when min lies
    // below max, but the corners are numbered in a different order, so the two tables can't be
    // exchanged.
    static const int t[12][3] = {{0, 3, 1}, {1, 3, 2}, {2, 6, 5}, {5, 1, 2}, {5, 6, 4}, {4, 6, 7},
                                 {7, 3, 0}, {0, 4, 7}, {0, 1, 4}, {4, 1, 5}, {2, 3, 6}, {6, 3, 7}};
    appendTables(geom, v, t);
}

void zvDisplayAABB::getWireframeGeometry(zvArrayBase<zvVector4f>& lines, zvMemoryAllocator& allocator)
{
    // Earlier contents of lines are discarded here, unlike in the sphere outline, which appends.
    lines._setSize(allocator, 0);
    for (int i = 0; i < 12; ++i)
    {
        zvVector4f a, b;
        zvDisplayMath::aabbEdge(i, m_min, m_max, a, b);
        pushPair(lines, allocator, a, b);
    }
}

zvDisplayCone::zvDisplayCone() : zvDisplayGeometry(ZV_DISPLAY_CONE), m_numSegments(0), m_coneAngle(0), m_length(0)
{
    m_apex.setZero();
    m_axis.setZero();
}

zvDisplayCone::zvDisplayCone(zvReal coneAngle, zvReal length, int numSegments, const zvVector4f& axis,
                             const zvVector4f& apex)
    : zvDisplayGeometry(ZV_DISPLAY_CONE)
{
    setParameters(coneAngle, length, numSegments, axis, apex);
}

void zvDisplayCone::setParameters(zvReal coneAngle, zvReal length, int numSegments, const zvVector4f& axis,
                                  const zvVector4f& apex)
{
    m_coneAngle = coneAngle;
    m_length = length;
    m_numSegments = numSegments;
    m_axis = axis;
    m_apex = apex;
}

// Computes the rim, one point per segment, without repeating the first point at the end. The axis
// is tilted by m_coneAngle, so that is the angle between the axis and the side, and for a unit
// axis m_length is measured along the side, not along the axis. An angle of 30 degrees and a
// length of 2 give a rim of radius 1, about 1.73 from the apex along the axis.
void zvDisplayCone::basePoints(zvArrayBase<zvVector4f>& points, zvMemoryAllocator& allocator) const
{
    const int n = buildSegments(m_numSegments);
    if (n < 1)
        return;
    const zvVector4f perp = zvDisplayMath::perpendicular(m_axis);
    zvQuaternionf tilt;
    tilt.setAxisAngle(perp, m_coneAngle);
    zvVector4f d = rotated(tilt, m_axis);
    zvQuaternionf step;
    // One full turn divided by n; 4 segments step by 90 degrees. The direction is turned once per
    // point, so the loop must store the point before rotating.
    step.setAxisAngle(m_axis, 6.2831855f / float(n));
    points._reserve(allocator, n);
    for (int i = 0; i < n; ++i)
    {
        zvVector4f p;
        p.setAddMul(m_apex, d, zvSimdReal(m_length));
        points._pushBack(allocator, p);
        d = rotated(step, d);
    }
}

void zvDisplayCone::buildGeometry()
{
    zvGeometry& geom = freshGeometry();
    // The allocator passed must be the one the vertex array itself uses, because the array later
    // frees this memory on its own.
    basePoints(geom.m_vertices, zvArray<zvVector4f>::getAllocator());
    const int n = geom.m_vertices.getSize();
    if (n == 0)
        return;
    // The apex goes after the n rim points and so has index n, which the triangles below use as
    // their first corner. With 4 segments they are (4, 1, 0), (4, 2, 1), (4, 3, 2) and the closing
    // (4, 0, 3). The base stays open.
    geom.m_vertices.pushBack(m_apex);
    zvGeometry::Triangle tri;
    for (int i = 0; i + 1 < n; ++i)
    {
        tri.set(n, i + 1, i);
        geom.m_triangles.pushBack(tri);
    }
    tri.set(n, 0, n - 1);
    geom.m_triangles.pushBack(tri);
}

void zvDisplayCone::getWireframeGeometry(zvArrayBase<zvVector4f>& lines, zvMemoryAllocator& allocator)
{
    // Up to 256 rim points fit in the array's inline storage; larger counts, up to
    // MAX_BUILD_SEGMENTS, go to the allocator and are released at the end.
    zvInplaceArray<zvVector4f, 256> points;
    basePoints(points, zvInplaceArray<zvVector4f, 256>::getAllocator());
    const int n = points.getSize();
    lines._setSize(allocator, 0);
    for (int i = 0; i < n; ++i)
    {
        pushPair(lines, allocator, m_apex, points[i]);
        // The modulo joins the last rim point back to the first.
        pushPair(lines, allocator, points[i], points[(i + 1) % n]);
    }
    points.clearAndDeallocate();
}

zvDisplaySemiCircle::zvDisplaySemiCircle()
    : zvDisplayGeometry(ZV_DISPLAY_SEMICIRCLE), m_startAngle(0), m_endAngle(0), m_radius(0), m_numSegments(0)
{
    m_normal.setZero();
    m_startDirection.setZero();
    m_centre.setZero();
}

zvDisplaySemiCircle::zvDisplaySemiCircle(const zvVector4f& centre, const zvVector4f& normal,
                                         const zvVector4f& startDirection, zvReal startAngle, zvReal endAngle,
                                         zvReal radius, int numSegments)
    : zvDisplayGeometry(ZV_DISPLAY_SEMICIRCLE)
{
    // setParameters takes its arguments in another order than this constructor, radius first. The
    // radius and both angles have the same type, so a mix-up would compile without complaint.
    setParameters(radius, startAngle, endAngle, numSegments, centre, normal, startDirection);
}

void zvDisplaySemiCircle::setParameters(zvReal radius, zvReal startAngle, zvReal endAngle, int numSegments,
                                        const zvVector4f& centre, const zvVector4f& normal,
                                        const zvVector4f& startDirection)
{
    m_radius = radius;
    m_startAngle = startAngle;
    m_endAngle = endAngle;
    m_numSegments = numSegments;
    m_centre = centre;
    m_normal = normal;
    m_startDirection = startDirection;
}

// Writes n + 2 points for n segments: n + 1 cover the arc from start to end angle, and the last
// lies one step beyond it. From 0 to 180 degrees in 4 segments, the points are at 0, 45, 90, 135,
// 180 and 225 degrees. Both users leave out the last point and derive n from the array size, so
// the count can't change here alone.
void zvDisplaySemiCircle::arcPoints(zvArrayBase<zvVector4f>& points, zvMemoryAllocator& allocator) const
{
    const int n = buildSegments(m_numSegments);
    if (n < 1)
        return;
    zvQuaternionf first, step;
    first.setAxisAngle(m_normal, m_startAngle);
    step.setAxisAngle(m_normal, (m_endAngle - m_startAngle) / float(n));
    zvVector4f r;
    // m_startDirection is scaled as it is, so it must have unit length for the arc to have radius
    // m_radius.
    r.setMul(m_startDirection, zvSimdReal(m_radius));
    r = rotated(first, r);
    points._reserve(allocator, n + 2);
    for (int k = 0; k <= n + 1; ++k)
    {
        zvVector4f p;
        p.setAdd(m_centre, r);
        points._pushBack(allocator, p);
        r = rotated(step, r);
    }
}

void zvDisplaySemiCircle::buildGeometry()
{
    zvGeometry& geom = freshGeometry();
    arcPoints(geom.m_vertices, zvArray<zvVector4f>::getAllocator());
    if (geom.m_vertices.isEmpty())
        return;
    // The arc's n + 2 points, n segments apart.
    const int n = geom.m_vertices.getSize() - 2;
    // The centre follows the n + 2 arc points and so has index n + 2. With 4 segments it is vertex
    // 6, and the fan runs from (6, 1, 0) to (6, 4, 3).
    geom.m_vertices.pushBack(m_centre);
    zvGeometry::Triangle tri;
    for (int i = 0; i < n; ++i)
    {
        tri.set(n + 2, i + 1, i);
        geom.m_triangles.pushBack(tri);
    }
}

void zvDisplaySemiCircle::getWireframeGeometry(zvArrayBase<zvVector4f>& lines, zvMemoryAllocator& allocator)
{
    zvArray<zvVector4f> points;
    arcPoints(points, zvArray<zvVector4f>::getAllocator());
    lines._setSize(allocator, 0);
    // Stopping two short of the size draws n lines and leaves out the point beyond the end angle.
    // The straight sides to the centre are not drawn.
    for (int i = 0; i + 2 < points.getSize(); ++i)
        pushPair(lines, allocator, points[i], points[i + 1]);
    points.clearAndDeallocate();
}

// Takes over the geometry: the base destructor deletes it, so the caller must neither delete it
// nor hand it to a second shape.
zvDisplayConvex::zvDisplayConvex(zvGeometry* geometry) : zvDisplayGeometry(ZV_DISPLAY_CONVEX)
{
    m_geometry = geometry;
}

void zvDisplayConvex::getWireframeGeometry(zvArrayBase<zvVector4f>& lines, zvMemoryAllocator& allocator)
{
    if (m_geometry == ZV_NULL)
        return;
    const zvArray<zvVector4f>& v = m_geometry->m_vertices;
    const int n = v.getSize();
    for (int i = m_geometry->m_triangles.getSize() - 1; i >= 0; --i)
    {
        const zvGeometry::Triangle& t = m_geometry->m_triangles[i];
        // A triangle with any index outside the vertices is skipped whole. The others each add
        // three lines, so an edge shared by two triangles comes twice; a tetrahedron gives 12
        // lines for its 6 edges.
        if (t.m_a < 0 || t.m_b < 0 || t.m_c < 0 || t.m_a >= n || t.m_b >= n || t.m_c >= n)
            continue;
        pushPair(lines, allocator, v[t.m_a], v[t.m_b]);
        pushPair(lines, allocator, v[t.m_a], v[t.m_c]);
        pushPair(lines, allocator, v[t.m_b], v[t.m_c]);
    }
}

zvDisplayPlane::zvDisplayPlane() : zvDisplayGeometry(ZV_DISPLAY_PLANE)
{
    m_normal.setZero();
    m_centre.setZero();
    m_inPlaneDirection.setZero();
    m_extents.setZero();
}

zvDisplayPlane::zvDisplayPlane(const zvVector4f& normal, const zvVector4f& inPlaneDirection, const zvVector4f& centre,
                               const zvVector4f& extents)
    : zvDisplayGeometry(ZV_DISPLAY_PLANE)
{
    setParameters(normal, inPlaneDirection, centre, extents);
}

void zvDisplayPlane::setParameters(const zvVector4f& normal, const zvVector4f& inPlaneDirection,
                                   const zvVector4f& centre, const zvVector4f& extents)
{
    m_normal = normal;
    m_inPlaneDirection = inPlaneDirection;
    m_centre = centre;
    m_extents = extents;
}

void zvDisplayPlane::buildGeometry()
{
    zvGeometryUtils::createPlaneGeometry(m_normal, m_inPlaneDirection, m_centre, m_extents, freshGeometry());
}

void zvDisplayPlane::getWireframeGeometry(zvArrayBase<zvVector4f>& lines, zvMemoryAllocator& allocator)
{
    zvGeometry local;
    zvGeometryUtils::createPlaneGeometry(m_normal, m_inPlaneDirection, m_centre, m_extents, local);
    // The four sides, then the two diagonals. The loop reads vertices 0 to 3 unchecked, so it
    // depends on createPlaneGeometry making at least four, in order around the rectangle.
    static const int s_edges[6][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 2}, {1, 3}};
    lines._setSize(allocator, 0);
    for (const auto& e : s_edges)
        pushPair(lines, allocator, local.m_vertices[e[0]], local.m_vertices[e[1]]);
}

zvDisplayCapsule::zvDisplayCapsule(const zvVector4f& start, const zvVector4f& end, zvReal radius, int numSides,
                                   int numHeightSegments)
    : zvDisplayCapsule(ZV_DISPLAY_CAPSULE, start, end, radius, numSides, numHeightSegments)
{
}

// Lets a derived shape reuse the capsule's parameters under its own type value, as the cylinder
// does.
zvDisplayCapsule::zvDisplayCapsule(zvDisplayGeometryType type, const zvVector4f& start, const zvVector4f& end,
                                   zvReal radius, int numSides, int numHeightSegments)
    : zvDisplayGeometry(type), m_start(start), m_end(end), m_radius(radius), m_numSides(numSides),
      m_numHeightSegments(numHeightSegments)
{
}

void zvDisplayCapsule::buildGeometry()
{
    // Unlike the box or the cone, a capsule is expected to be built only once; its parameters are
    // fixed by the constructor here.
    ZV_ASSERT(0x2F61C0A4, m_geometry == ZV_NULL, "Already built");
    zvGeometryUtils::createCapsuleGeometry(m_start, m_end, m_radius, m_numHeightSegments, m_numSides,
                                           zvTransformf::getIdentity(), freshGeometry());
}

void zvDisplayCapsule::getWireframeGeometry(zvArrayBase<zvVector4f>& lines, zvMemoryAllocator& allocator)
{
    zvGeometry local;
    zvGeometryUtils::createCapsuleGeometry(m_start, m_end, m_radius, m_numHeightSegments, m_numSides,
                                           zvTransformf::getIdentity(), local);
    appendTriangleEdges(local, lines, allocator);
}

zvDisplayCylinder::zvDisplayCylinder(const zvVector4f& start, const zvVector4f& end, zvReal radius, int numSides,
                                     int numHeightSegments)
    : zvDisplayCapsule(ZV_DISPLAY_CYLINDER, start, end, radius, numSides, numHeightSegments)
{
}

void zvDisplayCylinder::buildGeometry()
{
    // The side count comes before the height segments here, while the capsule helpers take them
    // the other way round. Both are ints, so swapping them would go unnoticed.
    zvGeometryUtils::createCylinderGeometry(m_start, m_end, m_radius, m_numSides, m_numHeightSegments, freshGeometry());
}

zvDisplayTaperedCapsule::zvDisplayTaperedCapsule(const zvVector4f& start, const zvVector4f& end, zvReal startRadius,
                                                 zvReal endRadius, int numSides, int numHeightSegments)
    : zvDisplayGeometry(ZV_DISPLAY_TAPERED_CAPSULE), m_start(start), m_end(end), m_startRadius(startRadius),
      m_endRadius(endRadius), m_numSides(numSides), m_numHeightSegments(numHeightSegments)
{
}

void zvDisplayTaperedCapsule::buildGeometry()
{
    ZV_ASSERT(0x2F61C0A5, m_geometry == ZV_NULL, "Already built");
    zvGeometryUtils::createTaperedCapsuleGeometry(m_start, m_end, m_startRadius, m_endRadius, m_numHeightSegments,
                                                  m_numSides, zvTransformf::getIdentity(), freshGeometry());
}

zvDisplayWireframe::~zvDisplayWireframe()
{
    m_lines.clearAndDeallocate();
}

void zvDisplayWireframe::getWireframeGeometry(zvArrayBase<zvVector4f>& lines, zvMemoryAllocator& allocator)
{
    // The stored points are copied as they stand, so m_lines must already hold two end points per
    // line. Earlier contents of lines are kept.
    lines._append(allocator, m_lines.begin(), m_lines.getSize());
}
