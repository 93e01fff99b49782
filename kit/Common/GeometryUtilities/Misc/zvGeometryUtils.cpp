/*
 * Builds triangle meshes for simple primitives, and cleans up, clips, transforms and measures
 * existing meshes. Boxes and spheres are point sets handed to a convex hull, both capsules feed
 * rings of vertices to one shared builder, and the grid, plane and cylinder write their triangles
 * directly. The grid and cylinder append to the geometry they are given, while the plane and
 * capsules replace its contents. Welding returns a remap and leaves the mesh alone. The
 * duplicate-triangle passes compare vertex indices, not positions, so coincident vertices must be
 * welded and the triangles remapped before such triangles count as equal.
 */
#include <Common/GeometryUtilities/Misc/zvGeometryUtils.h>

#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHull.h>
#include <Common/Internal/GeometryProcessing/zvGeometryProcessing.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
    // Plain three-float vector for the construction arithmetic; v3 and vec convert from and to the
    // four-component type.
    struct V3
    {
        float x, y, z;
    };

    // Drops the fourth component, so whatever a caller left there cannot reach the arithmetic.
    V3 v3(const zvVector4f& v)
    {
        return {v.getComponent<0>(), v.getComponent<1>(), v.getComponent<2>()};
    }
    // Sets the fourth component to zero, which is therefore what the plane and cylinder vertices
    // store.
    zvVector4f vec(const V3& a)
    {
        return zvVector4f(a.x, a.y, a.z, 0.0f);
    }
    V3 add(V3 a, V3 b)
    {
        return {a.x + b.x, a.y + b.y, a.z + b.z};
    }
    V3 sub(V3 a, V3 b)
    {
        return {a.x - b.x, a.y - b.y, a.z - b.z};
    }
    V3 mul(V3 a, float s)
    {
        return {a.x * s, a.y * s, a.z * s};
    }
    V3 cross(V3 a, V3 b)
    {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    float length(V3 a)
    {
        return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    }
    /// Fewer than 2 sides would divide by zero, no segment gives no body, and past the bound the sizes
    /// would take all memory (or overflow an int).
    bool checkTessellation(int numSides, int numSegments)
    {
        // The upper bounds are checked here, before a caller multiplies the two counts to size its
        // arrays.
        if (numSides >= 2 && numSegments >= 1 && numSides <= zvGeometryUtils::MAX_TESSELLATION &&
            numSegments <= zvGeometryUtils::MAX_TESSELLATION)
            return true;
        ZV_WARN(0x2C7A51E4, "Primitive needs 2 to " << zvGeometryUtils::MAX_TESSELLATION << " sides and 1 to "
                                                    << zvGeometryUtils::MAX_TESSELLATION << " height segments, got "
                                                    << numSides << " and " << numSegments << ".");
        return false;
    }

    /// Vertices of a capsule of s sides, m height segments and s / 2 rings on each cap, in 64 bits.
    int capsuleVertexCount(int s, int m)
    {
        const zvInt64 n = zvInt64(s) * (zvInt64(m) + 2 * zvInt64(s / 2) - 1) + 2;
        return int(n);
    }

    // A zero vector comes back as zero instead of dividing by its length, so callers with
    // coincident points get no NaN from here.
    V3 normalized(V3 a)
    {
        const float l = length(a);
        return l > 0.0f ? mul(a, 1.0f / l) : V3{0.0f, 0.0f, 0.0f};
    }

    /// Columns x, y, z of a local frame whose z axis is dir (unit); identity when dir is
    /// (nearly) the world z axis or zero. A downward axis is turned half about x when asked.
    void localFrame(V3 z, bool valid, bool flipDown, V3 frame[3])
    {
        frame[0] = {1, 0, 0};
        frame[1] = {0, 1, 0};
        frame[2] = {0, 0, 1};
        if (!valid)
            return;
        // Close to the world z axis the cross product below shrinks towards zero and its direction
        // is mostly rounding noise, so such axes keep the identity frame.
        if (std::fabs(z.z) < 0.99999f)
        {
            const V3 y = normalized(cross(z, V3{0, 0, 1}));
            // With y perpendicular to z and both of unit length, y cross z completes a
            // right-handed frame, which keeps the triangle winding facing outwards.
            frame[0] = cross(y, z);
            frame[1] = y;
            frame[2] = z;
        }
        else if (flipDown && z.z <= -0.99999f)
        {
            // Negating both y and z is a rotation, not a mirror, so the winding survives. The
            // plain capsule doesn't ask for this because its two caps are alike; the tapered one
            // must, or its radii would sit at the wrong ends.
            frame[1] = {0, -1, 0};
            frame[2] = {0, 0, -1};
        }
    }

    /// Poles, rings and the fans and bands between them, as both capsules lay them out.
    class RingBuilder
    {
    public:
        // Keeps a pointer to the frame and a reference to the transform, so both must outlive the
        // builder.
        RingBuilder(int numSides, const V3 frame[3], V3 centre, const zvTransformf& t)
            : m_sides(numSides), m_frame(frame), m_centre(centre), m_transform(t)
        {
        }
        // Maps a local point through the frame, then the centre, then the caller's transform. Call
        // order fixes the vertex index: top pole first, rings from top to bottom, bottom pole
        // last, as finish assumes.
        void point(V3 local)
        {
            const V3 p =
                add(add(add(mul(m_frame[0], local.x), mul(m_frame[1], local.y)), mul(m_frame[2], local.z)), m_centre);
            zvVector4f w;
            w.setTransformedPos(m_transform, vec(p));
            m_vertices.pushBack(w);
        }
        /// Ring of radius r at height h; the ring's direction turns about local z.
        void ring(float r, float h)
        {
            // The full turn is split into m_sides steps and the last point stops one step short of
            // the first; finish closes the ring through its modulo instead of a doubled vertex.
            const float step = 6.2831855f / float(m_sides);
            for (int j = 0; j < m_sides; ++j)
                point({r * std::cos(float(j) * step), r * std::sin(float(j) * step), h});
        }
        // Joins the points into a closed surface and moves it into geom, replacing what was there.
        // numRings must equal the number of ring calls made. For 8 sides and 8 rings there are 66
        // vertices and 8 + 7 * 16 + 8 = 128 triangles.
        void finish(zvGeometry& geom, int numRings)
        {
            const int s = m_sides;
            const int last = m_vertices.getSize() - 1;
            zvArray<zvGeometry::Triangle> tris;
            zvGeometry::Triangle t;
            for (int j = 0; j < s; ++j)
            {
                // Ring vertices start at index 1, after the pole. With 8 sides, j = 7 gives (0, 8,
                // 1), which closes the fan.
                t.set(0, j + 1, (j + 1) % s + 1);
                tris.pushBack(t);
            }
            for (int q = 0; q + 1 < numRings; ++q)
                for (int j = 0; j < s; ++j)
                {
                    // Vertices a and b are neighbours on ring q, and adding s reaches the vertex
                    // straight below on the next ring. The two triangles split that quad along the
                    // diagonal from a to b + s.
                    const int a = 1 + q * s + j;
                    const int b = 1 + q * s + (j + 1) % s;
                    t.set(a, a + s, b + s);
                    tris.pushBack(t);
                    t.set(b, a, b + s);
                    tris.pushBack(t);
                }
            if (numRings > 0)
                for (int j = 0; j < s; ++j)
                {
                    // The bottom fan names its ring vertices in the opposite order to the top fan,
                    // because it is seen from the other side and must still face outwards.
                    const int ringStart = 1 + (numRings - 1) * s;
                    t.set(ringStart + (j + 1) % s, ringStart + j, last);
                    tris.pushBack(t);
                }
            // After the swaps the locals hold the geometry's former arrays, which the two calls
            // that follow release. The builder has no vertices left and can't be finished twice.
            geom.m_vertices.swap(m_vertices);
            geom.m_triangles.swap(tris);
            m_vertices.clearAndDeallocate();
            tris.clearAndDeallocate();
        }

        zvArray<zvVector4f> m_vertices;

    private:
        int m_sides;
        const V3* m_frame;
        V3 m_centre;
        const zvTransformf& m_transform;
    };
} // namespace

// Square grid of n by n vertices with its middle at the origin. Rows step along x, and columns
// along the cross product of x with direction, so a direction parallel to x gives a zero column
// step and a collapsed grid.
zvGeometryUtils::GridInput::GridInput(int n, const zvVector4f& direction) : m_numRows(n), m_numColumns(n)
{
    m_rowStep = zvVector4f(1, 0, 0);
    m_columnStep.setCross(m_rowStep, direction);
    zvVector4f sum;
    sum.setAdd(m_rowStep, m_columnStep);
    // Half the span is taken back along both steps. For n = 3 the factor is -1, so the vertex at
    // row 1, column 1 lands on zero.
    m_origin.setMul(sum, zvSimdReal(-float(n - 1) * 0.5f));
}

// Collects the eight corners and lets the convex hull produce the faces, so no triangle table or
// winding has to be kept here.
void zvGeometryUtils::createBoxGeometry(const zvVector4f& centre, const zvVector4f& halfExtents, zvGeometry* geomOut,
                                        int material)
{
    ZV_ASSERT(0x737893E6, geomOut != ZV_NULL, "geomOut != ZV_NULL");
    if (!geomOut)
        return;
    zvVector4f corners[8];
    for (int k = 0; k < 8; ++k)
    {
        // Bit a of k chooses the side on axis a: set keeps the positive extent, clear negates it.
        // Corner k = 5 (binary 101) is therefore +x, -y, +z.
        zvVector4f offset = halfExtents;
        for (int a = 0; a < 3; ++a)
            if (!(k & (1 << a)))
                offset.setComponent(a, -offset.getComponent(a));
        corners[k].setAdd(centre, offset);
    }
    zvgpConvexHull hull;
    if (hull.buildFromPoints(corners, 8) >= 2)
        hull.generateGeometry(zvgpConvexHull::SOURCE_VERTICES, *geomOut, material);
}

// Samples a numSteps by numSteps lattice on the unit square, maps it onto the sphere and takes the
// hull of the points, so 10 steps submit 100 points. Sample count and hull cost grow with the
// square of numSteps.
void zvGeometryUtils::createSphereGeometry(const zvVector4f& centre, zvReal radius, int numSteps, zvGeometry* geomOut,
                                           int material)
{
    ZV_ASSERT(0x737893E6, geomOut != ZV_NULL, "geomOut != ZV_NULL");
    // With one step the spacing below would divide by zero, so fewer than two steps leave the
    // geometry untouched.
    if (!geomOut || numSteps < 2)
        return;
    zvArray<zvVector4f> points;
    points.reserveExactly(numSteps * numSteps);
    const float inv = 1.0f / float(numSteps - 1);
    for (int i = 0; i < numSteps; ++i)
        for (int j = 0; j < numSteps; ++j)
        {
            const zvVector4f dir =
                zvGeometryProcessing::squareToUnitSphere(zvVector4f(float(i) * inv, float(j) * inv, 0));
            zvVector4f p;
            p.setAddMul(centre, dir, zvSimdReal(radius));
            points.pushBack(p);
        }
    zvgpConvexHull hull;
    if (hull.buildFromPoints(points.begin(), points.getSize()) >= 2)
        hull.generateGeometry(zvgpConvexHull::SOURCE_VERTICES, *geomOut, material);
}

// Appends n * m vertices row by row, and two triangles for each cell between them. A single row or
// column is accepted and adds vertices without triangles.
void zvGeometryUtils::createGridGeometry(const GridInput& input, zvGeometry& geom, int material)
{
    const int n = input.m_numRows, m = input.m_numColumns;
    if (n < 1 || m < 1)
    {
        ZV_WARN(0x2C7A51E5, "Grid needs at least 1 row and 1 column, got " << n << " and " << m << ".");
        return;
    }
    // Existing vertices stay in front, so the new indices are offset by their count.
    const int first = geom.m_vertices.getSize();
    geom.m_vertices.reserve(first + n * m);
    // Two triangles per cell: 3 rows by 3 columns give (2 * 3 - 2) * 2 = 8.
    geom.m_triangles.reserve(geom.m_triangles.getSize() + (2 * m - 2) * (n - 1));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < m; ++j)
        {
            zvVector4f v = input.m_origin;
            v.addMul(input.m_rowStep, zvSimdReal(float(i)));
            v.addMul(input.m_columnStep, zvSimdReal(float(j)));
            geom.m_vertices.pushBack(v);
            // A vertex past the first row and column closes the cell behind it, whose other three
            // corners are already stored. That is why one pass can emit both vertices and
            // triangles.
            if (i > 0 && j > 0)
            {
                // Index l is the current vertex, l - 1 its neighbour in the row, and l - m the
                // same column one row back. For m = 3, i = j = 1 and an empty geometry, l = 4 and
                // the cell is 0, 1, 3, 4.
                const int l = first + i * m + j;
                zvGeometry::Triangle t;
                t.set(l, l - 1, l - m - 1, material);
                geom.m_triangles.pushBack(t);
                t.set(l - m - 1, l - m, l, material);
                geom.m_triangles.pushBack(t);
            }
        }
}

// Replaces geom with a rectangle of four corners and a centre vertex, fanned into four triangles.
// The directions are used as given, so normal and inPlaneDirection should be unit length and
// perpendicular.
void zvGeometryUtils::createPlaneGeometry(const zvVector4f& normal, const zvVector4f& inPlaneDirection,
                                          const zvVector4f& centre, const zvVector4f& extents, zvGeometry& geom)
{
    const V3 n = v3(normal), d = v3(inPlaneDirection), c = v3(centre), e = v3(extents);
    const V3 nd = cross(n, d);
    // The extents multiply component by component, so they are measured along the world axes and
    // not along the two in-plane directions.
    const V3 p = {nd.x * e.x, nd.y * e.y, nd.z * e.z};
    const V3 q = {d.x * e.x, d.y * e.y, d.z * e.z};
    geom.m_vertices.setSize(5);
    geom.m_vertices[0] = vec(add(add(c, p), q));
    geom.m_vertices[1] = vec(sub(add(c, p), q));
    geom.m_vertices[2] = vec(add(sub(c, p), q));
    geom.m_vertices[3] = vec(sub(sub(c, p), q));
    geom.m_vertices[4] = vec(c);
    geom.m_triangles.setSize(4);
    geom.m_triangles[0].set(2, 4, 3);
    geom.m_triangles[1].set(0, 4, 2);
    geom.m_triangles[2].set(1, 4, 0);
    geom.m_triangles[3].set(3, 4, 1);
}

// Appends a closed cylinder whose caps share their rim vertices with the side, and returns the
// number of vertices added, or 0 when the tessellation is refused. Four sides and one segment add
// 4 * 2 + 2 = 10.
int zvGeometryUtils::createCylinderGeometry(const zvVector4f& end, const zvVector4f& start, zvReal radius, int numSides,
                                            int numHeightSegments, zvGeometry& geom)
{
    const int s = numSides, h = numHeightSegments;
    if (!checkTessellation(s, h))
        return 0;
    const V3 a = v3(end), b = v3(start);
    const V3 t = mul(sub(a, b), 1.0f / float(h));
    const V3 axis = normalized(t);
    V3 seed = {1, 0, 0};
    // Picks a world axis that can't be parallel to the cylinder: if |x| exceeds 0.5 then |y| is
    // below 0.87, and likewise for the next case. The cross product below thus keeps a usable
    // length.
    if (std::fabs(axis.x) > 0.5f)
        seed = {0, 1, 0};
    else if (std::fabs(axis.y) > 0.5f)
        seed = {0, 0, 1};
    zvVector4f radial = vec(mul(normalized(cross(axis, seed)), radius));
    zvQuaternionf step;
    step.setAxisAngle(vec(axis), 6.2831855f / float(s));

    const int first = geom.m_vertices.getSize();
    // The two cap centres come first, at first and first + 1, followed by one column of h + 1
    // vertices per side. The base lambda relies on this layout.
    geom.m_vertices.pushBack(vec(b));
    geom.m_vertices.pushBack(vec(a));
    for (int k = 0; k < s; ++k)
    {
        const V3 r = v3(radial);
        for (int i = 0; i <= h; ++i)
            geom.m_vertices.pushBack(vec(add(add(b, r), mul(t, float(i)))));
        // Each column's radial vector is the previous one turned by one step, so a single
        // quaternion serves the whole circle.
        zvVector4f next;
        next.setRotatedDirQuaternion(step, radial);
        radial = next;
    }
    // Index of the lowest vertex in column k. The modulo sends column s back to column 0, which
    // closes the side and both caps.
    auto base = [&](int k) { return first + 2 + (k % s) * (h + 1); };
    zvGeometry::Triangle tri;
    for (int k = 0; k < s; ++k)
        for (int i = 0; i < h; ++i)
        {
            tri.set(base(k) + i, base(k + 1) + i, base(k) + i + 1);
            geom.m_triangles.pushBack(tri);
            tri.set(base(k) + i + 1, base(k + 1) + i, base(k + 1) + i + 1);
            geom.m_triangles.pushBack(tri);
        }
    for (int k = 0; k < s; ++k)
    {
        // This cap lies at start and looks away from end, so its rim runs backwards compared with
        // the cap at end below.
        tri.set(first, base(k + 1), base(k));
        geom.m_triangles.pushBack(tri);
    }
    for (int k = 0; k < s; ++k)
    {
        tri.set(first + 1, base(k) + h, base(k + 1) + h);
        geom.m_triangles.pushBack(tri);
    }
    return s * (h + 1) + 2;
}

// Lays the capsule along local z around the midpoint of its ends, from the cap at end down to the
// cap at start, then applies transform to every point. Coincident ends give a sphere-like body in
// the identity frame.
void zvGeometryUtils::createCapsuleGeometry(const zvVector4f& start, const zvVector4f& end, zvReal radius,
                                            int numHeightSegments, int numSides, const zvTransformf& transform,
                                            zvGeometry& geom)
{
    const int s = numSides, m = numHeightSegments;
    if (!checkTessellation(s, m))
        return;
    const V3 a = v3(start), b = v3(end);
    const float len = length(sub(b, a));
    V3 frame[3];
    localFrame(len > 0.0f ? mul(sub(b, a), 1.0f / len) : V3{0, 0, 1}, len > 0.0f, false, frame);
    // Rings per cap. The tessellation check guarantees at least two sides, so there is at least
    // one.
    const int k = s / 2;
    const float dTheta = k > 0 ? 1.5707964f / float(k) : 0.0f;
    RingBuilder rb(s, frame, mul(add(a, b), 0.5f), transform);
    rb.m_vertices.reserve(capsuleVertexCount(s, m));
    const float half = len * 0.5f;
    rb.point({0, 0, half + radius});
    // Angles are measured from the equator. The loop counts down because rings must go from the
    // pole outwards, ending with n = 0, the full-radius ring at height half.
    for (int n = k - 1; n >= 0; --n)
        rb.ring(radius * std::cos(float(n) * dTheta), radius * std::sin(float(n) * dTheta) + half);
    // Body rings strictly between the caps; n = m and n = 0 are left out because the caps already
    // supply those two rings. One height segment therefore adds none.
    for (int n = m - 1; n >= 1; --n)
        rb.ring(radius, (float(n) / float(m)) * len - half);
    for (int n = 0; n < k; ++n)
        rb.ring(radius * std::cos(float(n) * dTheta), -radius * std::sin(float(n) * dTheta) - half);
    rb.point({0, 0, -half - radius});
    // k rings per cap plus m - 1 on the body, which must match the calls above.
    rb.finish(geom, 2 * k + m - 1);
}

// Like the plain capsule, but the body is the cone tangent to both end spheres. The larger end is
// put at local +z whatever the argument order, so the tilt angle is never negative.
void zvGeometryUtils::createTaperedCapsuleGeometry(const zvVector4f& start, const zvVector4f& end, zvReal startRadius,
                                                   zvReal endRadius, int numHeightSegments, int numSides,
                                                   const zvTransformf& transform, zvGeometry& geom)
{
    const int s = numSides, m = numHeightSegments;
    if (!checkTessellation(s, m))
        return;
    const bool startIsFar = startRadius > endRadius;
    const V3 farEnd = v3(startIsFar ? start : end), nearEnd = v3(startIsFar ? end : start);
    const float rb = startIsFar ? startRadius : endRadius, ra = startIsFar ? endRadius : startRadius;
    const float dist = length(sub(farEnd, nearEnd));
    // The tiny addition keeps the division by l defined when the ends coincide.
    const float l = dist + FLT_EPSILON;
    const V3 z = dist > 0.0f ? mul(sub(farEnd, nearEnd), 1.0f / dist) : V3{0, 0, 1};
    V3 frame[3];
    localFrame(z, l > 2.0f * FLT_EPSILON, true, frame);
    float sinA = (rb - ra) / l;
    // When the radii differ by more than the ends are apart, one sphere holds the other and the
    // ratio passes 1, for which asin has no result. The clamp limits the tilt to a quarter turn.
    sinA = sinA < -1.0f ? -1.0f : (sinA > 1.0f ? 1.0f : sinA);
    // Angle by which the tangent circles move from the equators. Radii 2 and 1 at distance 2 give
    // sine 0.5, so 30 degrees: the large joint ring has radius 2 * 0.87 = 1.73 and lies 1 below
    // that sphere's centre.
    const float alpha = std::asin(sinA);
    const float cosA = std::sqrt(1.0f - sinA * sinA);
    const int k = s / 2;
    RingBuilder builder(s, frame, mul(add(farEnd, nearEnd), 0.5f), transform);
    builder.m_vertices.reserve(capsuleVertexCount(s, m));
    const float half = l * 0.5f;
    builder.point({0, 0, half + rb});
    for (int n = k - 1; n >= 0; --n)
    {
        const float u = float(n) / float(k);
        // The large cap reaches past its equator to -alpha, where its sphere meets the cone.
        const float theta = (1.0f - u) * -alpha + u * 1.5707964f;
        builder.ring(rb * std::cos(theta), rb * std::sin(theta) + half);
    }
    for (int n = m - 1; n >= 1; --n)
    {
        const float u = float(n) / float(m);
        // Interpolates radius and height between the two joint rings, so the body is straight. At
        // u = 0 and u = 1 the formulas equal the last ring of each cap, and those two are skipped
        // here.
        builder.ring((1.0f - u) * ra * cosA + u * rb * cosA, (1.0f - u) * (-ra * sinA) + u * (l - rb * sinA) - half);
    }
    for (int n = 0; n < k; ++n)
    {
        const float u = float(n) / float(k);
        // The small cap starts short of its equator, at alpha, since the cone already covers the
        // rest.
        const float theta = (1.0f - u) * alpha + u * 1.5707964f;
        builder.ring(ra * std::cos(theta), -ra * std::sin(theta) - half);
    }
    builder.point({0, 0, -half - ra});
    builder.finish(geom, 2 * k + m - 1);
}

// ---- welding and clean-up ----

namespace
{
    // Three compare-and-swap steps: the first two move the largest value to c, the last one orders
    // a and b.
    template <typename T> void sort3(T& a, T& b, T& c)
    {
        if (a > b)
            std::swap(a, b);
        if (b > c)
            std::swap(b, c);
        if (a > b)
            std::swap(a, b);
    }
} // namespace

// Maps each vertex to a representative within tolerance and returns how many representatives there
// are. Map entries are original vertex indices, not compacted ones. Welding doesn't chain: with x
// at 0, 0.9 and 1.8 and tolerance 1, the second joins the first but the third stays on its own,
// giving 2.
int zvGeometryUtils::weldVerticesFromInterface(const IVertices& vertices, zvArray<int>& vertexRemapOut,
                                               zvReal tolerance)
{
    struct Entry
    {
        float m_x;
        int m_index;
    };
    const int n = zvMax2(vertices.getNumVertices(), 0);
    zvArray<Entry> entries;
    entries.setSize(n);
    vertexRemapOut.setSize(n);
    // A resize that came up short ends the weld with 0 before either array is indexed.
    if (entries.getSize() != n || vertexRemapOut.getSize() != n)
        return 0;
    for (int i = 0; i < n; ++i)
    {
        zvVector4f v;
        vertices.getVertex(i, v);
        entries[i] = {v.getComponent<0>(), i};
    }
    // Ties broken by index so the representatives do not depend on the sort.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b)
              { return a.m_x < b.m_x || (a.m_x == b.m_x && a.m_index < b.m_index); });

    // The sweep compares each vertex with every later one in its x window, hundreds on a grid's
    // column: the positions are read once in sorted order, so the window is a run of memory instead
    // of a call per candidate. Without room for them the sweep reads through the interface.
    zvArray<zvVector4f> sorted;
    const bool haveSorted = sorted.reserveExactly(n).isSuccess();
    if (haveSorted)
    {
        sorted.setSizeUnchecked(n);
        for (int i = 0; i < n; ++i)
            vertices.getVertex(entries[i].m_index, sorted[i]);
    }
    // Takes both the sorted slot and the vertex index, because the cached array is addressed by
    // the former and the interface by the latter.
    auto position = [&](int i, int index, zvVector4f& v)
    {
        if (haveSorted)
            v = sorted[i];
        else
            vertices.getVertex(index, v);
    };

    const float tol2 = tolerance * tolerance;
    int numUnique = 0;
    for (int i = 0; i < n; ++i)
    {
        // An index of -1 marks a vertex that an earlier representative has absorbed. Skipping it
        // is what prevents chains.
        const int p = entries[i].m_index;
        if (p < 0)
            continue;
        vertexRemapOut[p] = p;
        zvVector4f vp;
        position(i, p, vp);
        const float xp = entries[i].m_x;
        // Entries are sorted by x, so once the x gap alone exceeds the tolerance no later vertex
        // can be close enough and the scan can stop.
        for (int j = i + 1; j < n && entries[j].m_x - xp <= tolerance; ++j)
        {
            const int k = entries[j].m_index;
            if (k < 0)
                continue;
            zvVector4f vk;
            position(j, k, vk);
            // Distances are compared squared to avoid a root. A pair the interface refuses stays
            // apart, and k may still join another vertex or become a representative itself.
            if (vk.distanceToSquared(vp).getReal() <= tol2 && vertices.isWeldingAllowed(k, p))
            {
                vertexRemapOut[k] = p;
                entries[j].m_index = -1;
            }
        }
        entries[i].m_index = -1;
        ++numUnique;
    }
    return numUnique;
}

// Removes triangles that name the same three vertices in the same cyclic order, keeping the first
// of each and the original order. (0, 1, 2) and (1, 2, 0) are equal, (0, 2, 1) is not. Materials
// aren't compared, so the survivor's is kept. If the work array can't be reserved, the mesh is
// unchanged.
zvResult zvGeometryUtils::removeDuplicateTriangles(zvGeometry& geom, zvArray<zvGeometry::Triangle>& scratch)
{
    const int numTris = geom.m_triangles.getSize();
    if (numTris == 0)
        return ZV_SUCCESS;
    struct Entry
    {
        zvUint64 m_key;
        int m_index;
        int m_pad;
    };
    static_assert(sizeof(Entry) == 16, "one key and an index per triangle");
    zvArray<Entry> entries;
    if (entries.reserveExactly(numTris).isFailure())
        return ZV_FAILURE;
    for (int i = 0; i < numTris; ++i)
    {
        const zvGeometry::Triangle& t = geom.m_triangles[i];
        zvUint32 a = zvUint32(t.m_a), b = zvUint32(t.m_b), c = zvUint32(t.m_c);
        sort3(a, b, c);
        const zvUint64 mask = (zvUint64(1) << 21) - 1;
        // Sorted indices give every rotation and winding of a triangle one key. Each index
        // contributes its low 21 bits; larger ones may share a key with unrelated triangles, which
        // costs extra comparisons but no wrong removal, since the full indices are compared
        // afterwards.
        const zvUint64 key = ((zvUint64(a) & mask) << 42) | ((zvUint64(b) & mask) << 21) | (zvUint64(c) & mask);
        entries.pushBack({key, i, 0});
    }
    // Equal keys are ordered by triangle index, so the earliest triangle of a run is met first and
    // survives.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& x, const Entry& y)
              { return x.m_key < y.m_key || (x.m_key == y.m_key && x.m_index < y.m_index); });

    // Tests the three rotations of one winding; a mirrored triangle has the same key but fails
    // here.
    auto same = [](const zvGeometry::Triangle& x, const zvGeometry::Triangle& y)
    {
        return (x.m_a == y.m_a && x.m_b == y.m_b && x.m_c == y.m_c) ||
               (x.m_a == y.m_b && x.m_b == y.m_c && x.m_c == y.m_a) ||
               (x.m_a == y.m_c && x.m_b == y.m_a && x.m_c == y.m_b);
    };
    // Within a run of equal keys compare only against the survivors: sameness is an
    // equivalence, so a triangle equal to a dropped one equals the survivor that dropped it.
    int numKept = 0;
    for (int start = 0; start < numTris;)
    {
        int end = start;
        while (end < numTris && entries[end].m_key == entries[start].m_key)
            ++end;
        // Survivors are compacted to the front of entries while it is being read. numKept never
        // passes i, so no unread entry is overwritten, and groupStart limits the comparison to the
        // current key.
        const int groupStart = numKept;
        for (int i = start; i < end; ++i)
        {
            const zvGeometry::Triangle& t = geom.m_triangles[entries[i].m_index];
            bool duplicate = false;
            for (int j = groupStart; j < numKept && !duplicate; ++j)
                duplicate = same(geom.m_triangles[entries[j].m_index], t);
            if (!duplicate)
                entries[numKept++] = entries[i];
        }
        start = end;
    }
    entries.setSize(numKept);
    // The sort by key scattered the triangles; sorting the survivors by index brings back their
    // mesh order.
    std::sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) { return x.m_index < y.m_index; });

    // scratch belongs to the caller and still holds the surviving triangles on return.
    scratch.setSize(numKept);
    for (int i = 0; i < numKept; ++i)
        scratch[i] = geom.m_triangles[entries[i].m_index];
    geom.m_triangles.setSize(numKept);
    for (int i = 0; i < numKept; ++i)
        geom.m_triangles[i] = scratch[i];
    return ZV_SUCCESS;
}

// Stores the indices as given, then sorts the by-value parameters for the second copy, so
// m_indices keeps the winding while m_sorted forgets it.
void zvGeometryUtils::Node::Triangle::set(int a, int b, int c)
{
    m_indices[0] = a;
    m_indices[1] = b;
    m_indices[2] = c;
    sort3(a, b, c);
    m_sorted[0] = a;
    m_sorted[1] = b;
    m_sorted[2] = c;
}

bool zvGeometryUtils::Node::Triangle::equals(const Triangle& other, bool ignoreWinding) const
{
    const int* x = ignoreWinding ? m_sorted : m_indices;
    const int* y = ignoreWinding ? other.m_sorted : other.m_indices;
    return x[0] == y[0] && x[1] == y[1] && x[2] == y[2];
}

zvGeometryUtils::Node::Edge::Edge(const Edge& other)
{
    *this = other;
}

// Copies the two arrays by clearing and appending. The self-assignment test is needed because
// clearing would otherwise empty the source first.
zvGeometryUtils::Node::Edge& zvGeometryUtils::Node::Edge::operator=(const Edge& other)
{
    if (this == &other)
        return *this;
    m_vertex = other.m_vertex;
    m_triangles.clear();
    m_triangles.append(other.m_triangles.begin(), other.m_triangles.getSize());
    m_triangleIndices.clear();
    m_triangleIndices.append(other.m_triangleIndices.begin(), other.m_triangleIndices.getSize());
    m_numForward = other.m_numForward;
    m_numBackward = other.m_numBackward;
    m_nonManifold = other.m_nonManifold;
    m_inconsistentWinding = other.m_inconsistentWinding;
    m_flag = other.m_flag;
    return *this;
}

zvGeometryUtils::Node::Node(const Node& other)
{
    *this = other;
}

zvGeometryUtils::Node& zvGeometryUtils::Node::operator=(const Node& other)
{
    if (this == &other)
        return *this;
    m_vertex = other.m_vertex;
    m_edges.setSize(other.m_edges.getSize());
    for (int i = 0; i < other.m_edges.getSize(); ++i)
        m_edges[i] = other.m_edges[i];
    return *this;
}

// True while no edge at this node is used by three or more triangles. Open borders, with one
// triangle, also pass.
bool zvGeometryUtils::Node::isManifold() const
{
    for (int i = 0; i < m_edges.getSize(); ++i)
        if (m_edges[i].m_nonManifold)
            return false;
    return true;
}

// Reports the first edge that two triangles traverse in the same direction. Neighbours with
// matching winding cross a shared edge in opposite directions, once forward and once backward.
bool zvGeometryUtils::Node::checkWinding() const
{
    for (int i = 0; i < m_edges.getSize(); ++i)
    {
        const Edge& e = m_edges[i];
        if (e.m_inconsistentWinding && e.m_triangleIndices.getSize() > 1)
        {
            ZV_WARN(0xABBA1DAF, "Edge (" << e.m_vertex << "," << m_vertex << ") has inconsistent winding in triangles "
                                         << int(e.m_triangleIndices[0]) << "and" << int(e.m_triangleIndices[1]) << ".");
            return false;
        }
    }
    return true;
}

// Linear search over this node's edges. The returned pointer is valid until m_edges next grows, so
// addEdge must not hold it across a push.
const zvGeometryUtils::Node::Edge* zvGeometryUtils::Node::findEdge(int otherVertex) const
{
    for (int i = 0; i < m_edges.getSize(); ++i)
        if (m_edges[i].m_vertex == otherVertex)
            return &m_edges[i];
    return ZV_NULL;
}

// Records triangle triIndex on the edge to otherVertex, creating the edge at first use. forward
// tells whether the triangle runs from this node to the other; the caller enters each triangle
// edge at both end nodes with opposite values.
void zvGeometryUtils::Node::addEdge(int otherVertex, const Triangle& t, int triIndex, bool forward)
{
    Edge* e = const_cast<Edge*>(findEdge(otherVertex));
    if (!e)
    {
        m_edges.pushBack(Edge());
        e = &m_edges.back();
        e->m_vertex = otherVertex;
    }
    e->m_triangles.pushBack(t);
    e->m_triangleIndices.pushBack(zvUint32(triIndex));
    (forward ? e->m_numForward : e->m_numBackward)++;
    // Two uses in one direction mean that two triangles disagree on winding, even if the edge has
    // no third triangle.
    if (e->m_numForward >= 2 || e->m_numBackward >= 2)
        e->m_inconsistentWinding = true;
    if (e->m_triangleIndices.getSize() >= 3)
        e->m_nonManifold = true;
}

// Removes repeated triangles and fills triangleMapOut with one output index per input triangle.
// With ignoreWinding, (0, 1, 2) followed by (0, 2, 1) leaves one triangle and the map 0, 0. The
// first occurrence is kept, and the others stay in order.
void zvGeometryUtils::removeDuplicateTrianglesWithMap(zvGeometry& geom, zvArray<int>& triangleMapOut,
                                                      bool ignoreWinding)
{
    const int numVerts = geom.m_vertices.getSize();
    const int numTris = geom.m_triangles.getSize();
    zvArray<Node> nodes;
    nodes.setSize(numVerts);
    for (int i = 0; i < numVerts; ++i)
        nodes[i].m_vertex = i;
    triangleMapOut.clear();
    triangleMapOut.reserve(numTris);
    zvArray<zvGeometry::Triangle> output;
    output.reserve(numTris);
    int numDuplicates = 0;

    for (int i = 0; i < numTris; ++i)
    {
        const zvGeometry::Triangle& tri = geom.m_triangles[i];
        const int v[3] = {tri.m_a, tri.m_b, tri.m_c};
        // The unsigned comparison rejects negative indices as well as those past the end.
        if (zvUint32(v[0]) >= zvUint32(numVerts) || zvUint32(v[1]) >= zvUint32(numVerts) ||
            zvUint32(v[2]) >= zvUint32(numVerts))
        {
            // Out-of-range indices have no node; the triangle passes through untouched.
            triangleMapOut.pushBack(output.getSize());
            output.pushBack(tri);
            continue;
        }
        Node::Triangle t;
        t.set(v[0], v[1], v[2]);
        int found = -1;
        for (int j = 0; j < 3 && found < 0; ++j)
        {
            // A duplicate shares an edge with its original, so only triangles on this one's edges
            // are compared and not the whole mesh. Edges are stored at both ends, so an oppositely
            // wound original is found too.
            const Node::Edge* e = nodes[v[j]].findEdge(v[(j + 1) % 3]);
            if (!e)
                continue;
            for (int k = 0; k < e->m_triangles.getSize(); ++k)
                if (e->m_triangles[k].equals(t, ignoreWinding))
                {
                    found = int(e->m_triangleIndices[k]);
                    break;
                }
        }
        if (found >= 0)
        {
            ZV_ASSERT(ignoreWinding ? 0x5C6B5BE9 : 0x3AAF0B78, found >= 0, "triIndex>=0");
            triangleMapOut.pushBack(found);
            ++numDuplicates;
            continue;
        }
        // Nodes store the output index, not the input one, so a later match can go straight into
        // the map.
        const int o = output.getSize();
        for (int j = 0; j < 3; ++j)
        {
            const int a = v[j], b = v[(j + 1) % 3];
            nodes[a].addEdge(b, t, o, true);
            nodes[b].addEdge(a, t, o, false);
        }
        output.pushBack(tri);
        triangleMapOut.pushBack(o);
    }
    if (numDuplicates > 0)
        ZV_REPORT(0xFFFFFFFF,
                  "Removed " << numDuplicates << " duplicate triangles out of a total of " << numTris << " triangles.");
    geom.m_triangles.swap(output);
}

// Selects triangles whose own bounding box touches aabb. The test is conservative: a slanted
// triangle may pass without entering the box, and contact at a face counts. vertexMapOut is filled
// in either mode, with -1 for vertices that no selected triangle uses.
zvResult zvGeometryUtils::getGeometryInsideAabb(const zvGeometry& geomIn, zvGeometry& geomOut, const zvAabb& aabb,
                                                zvArray<int>& vertexMapOut, GetGeometryInsideAabbMode mode)
{
    const int numVerts = geomIn.m_vertices.getSize();
    vertexMapOut.setSize(numVerts);
    if (vertexMapOut.getSize() != numVerts)
        return ZV_FAILURE;
    for (int i = 0; i < numVerts; ++i)
        vertexMapOut[i] = -1;
    int numInside = 0;
    int numMapped = 0;
    for (int i = 0; i < geomIn.m_triangles.getSize(); ++i)
    {
        const zvGeometry::Triangle& t = geomIn.m_triangles[i];
        const int v[3] = {t.m_a, t.m_b, t.m_c};
        if (zvUint32(v[0]) >= zvUint32(numVerts) || zvUint32(v[1]) >= zvUint32(numVerts) ||
            zvUint32(v[2]) >= zvUint32(numVerts))
            continue;
        zvVector4f mn = geomIn.m_vertices[v[0]], mx = mn;
        for (int j = 1; j < 3; ++j)
        {
            mn.setMin(mn, geomIn.m_vertices[v[j]]);
            mx.setMax(mx, geomIn.m_vertices[v[j]]);
        }
        bool overlaps = true;
        // The boxes overlap when their intervals meet on all three axes.
        for (int a = 0; a < 3; ++a)
            overlaps = overlaps && mn.getComponent(a) <= aabb.m_max.getComponent(a) &&
                       aabb.m_min.getComponent(a) <= mx.getComponent(a);
        if (!overlaps)
            continue;
        ++numInside;
        for (int j = 0; j < 3; ++j)
            if (vertexMapOut[v[j]] < 0)
            {
                // New indices are given in order of first use, starting at zero. They match the
                // pushed vertices only if geomOut has none at the start of a copy.
                vertexMapOut[v[j]] = numMapped++;
                if (mode == MODE_COPY_DATA)
                    geomOut.m_vertices.pushBack(geomIn.m_vertices[v[j]]);
            }
        if (mode == MODE_COPY_DATA)
        {
            zvGeometry::Triangle o;
            o.set(vertexMapOut[v[0]], vertexMapOut[v[1]], vertexMapOut[v[2]], t.m_material);
            geomOut.m_triangles.pushBack(o);
        }
    }
    if (mode == MODE_PRESIZE_ARRAYS)
    {
        // In this mode the pass is a count: it reserves room for the selected triangles and
        // vertices but copies nothing.
        if (geomOut.m_triangles.reserve(numInside).isFailure() || geomOut.m_vertices.reserve(numMapped).isFailure())
            return ZV_FAILURE;
    }
    return ZV_SUCCESS;
}

// For callers that don't need the vertex map, which is built locally and dropped.
void zvGeometryUtils::getGeometryInsideAabbNoMap(const zvGeometry& geomIn, zvGeometry& geomOut, const zvAabb& aabb,
                                                 GetGeometryInsideAabbMode mode)
{
    zvArray<int> vertexMap;
    getGeometryInsideAabb(geomIn, geomOut, aabb, vertexMap, mode);
}

void zvGeometryUtils::transformVertices(const zvTransformf& transform, zvGeometry& geom)
{
    const zvRotationf& r = transform.getRotation();
    for (int i = 0; i < geom.m_vertices.getSize(); ++i)
    {
        const zvVector4f v = geom.m_vertices[i];
        // Starts from the translation and adds each rotation column scaled by the matching
        // coordinate, which is the matrix product written by columns.
        zvVector4f out = transform.getTranslation();
        out.addMul(r.getColumn<0>(), v.broadcast<0>());
        out.addMul(r.getColumn<1>(), v.broadcast<1>());
        out.addMul(r.getColumn<2>(), v.broadcast<2>());
        geom.m_vertices[i] = out;
    }
}

void zvGeometryUtils::appendGeometry(const zvGeometry& source, zvGeometry& target)
{
    target.appendGeometry(source);
}

// Bounds every vertex, used by a triangle or not. An empty geometry leaves the box inverted, with
// min at FLT_MAX and max at -FLT_MAX, so callers can recognise it by min > max.
void zvGeometryUtils::getVerticesAabb(const zvGeometry& geom, zvAabb& aabbOut)
{
    aabbOut.m_min.setAll(FLT_MAX);
    aabbOut.m_max.setAll(-FLT_MAX);
    for (int i = 0; i < geom.m_vertices.getSize(); ++i)
    {
        aabbOut.m_min.setMin(aabbOut.m_min, geom.m_vertices[i]);
        aabbOut.m_max.setMax(aabbOut.m_max, geom.m_vertices[i]);
    }
}

// Bounds just the vertices that triangles refer to, so stray vertices don't enlarge the box.
// Out-of-range indices are passed over one by one, and without a usable index the box stays
// inverted.
void zvGeometryUtils::getTrianglesAabb(const zvGeometry& geom, zvAabb& aabbOut)
{
    aabbOut.m_min.setAll(FLT_MAX);
    aabbOut.m_max.setAll(-FLT_MAX);
    const int numVerts = geom.m_vertices.getSize();
    for (int i = 0; i < geom.m_triangles.getSize(); ++i)
    {
        const zvGeometry::Triangle& t = geom.m_triangles[i];
        for (int idx : {t.m_a, t.m_b, t.m_c})
            if (zvUint32(idx) < zvUint32(numVerts))
            {
                aabbOut.m_min.setMin(aabbOut.m_min, geom.m_vertices[idx]);
                aabbOut.m_max.setMax(aabbOut.m_max, geom.m_vertices[idx]);
            }
    }
}

// Adds the signed volumes of the tetrahedra from the origin to each triangle, a . (b x c) / 6.
// Parts outside the body cancel only if the mesh is closed and evenly wound; reversing the winding
// flips the sign. The sum goes into all components of volumeOut.
void zvGeometryUtils::computeGeometryVolume(const zvGeometry& geom, zvVector4f& volumeOut)
{
    const int numVerts = geom.m_vertices.getSize();
    float sum = 0.0f;
    for (int i = 0; i < geom.m_triangles.getSize(); ++i)
    {
        const zvGeometry::Triangle& t = geom.m_triangles[i];
        if (zvUint32(t.m_a) >= zvUint32(numVerts) || zvUint32(t.m_b) >= zvUint32(numVerts) ||
            zvUint32(t.m_c) >= zvUint32(numVerts))
            continue;
        zvVector4f bc;
        bc.setCross(geom.m_vertices[t.m_b], geom.m_vertices[t.m_c]);
        sum += geom.m_vertices[t.m_a].dot<3>(bc).getReal() / 6.0f;
    }
    volumeOut.setAll(sum);
}

// Snaps each coordinate down to one of resolution evenly spaced levels per axis, spanning the
// slightly enlarged bounds. For x from 0 to 1 and resolution 3, the levels are -0.01, 0.5 and
// 1.01; x = 0.8 scales to 0.81 * 2 / 1.02 = 1.59, truncates to 1 and becomes 0.5.
void zvGeometryUtils::quantizeVertices(zvArray<zvVector4f>& vertices, int resolution)
{
    if (resolution < 2 || vertices.getSize() == 0)
        return;
    float mn[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, mx[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (int i = 0; i < vertices.getSize(); ++i)
        for (int a = 0; a < 3; ++a)
        {
            mn[a] = zvMin2(mn[a], vertices[i].getComponent(a));
            mx[a] = zvMax2(mx[a], vertices[i].getComponent(a));
        }
    float size[3];
    for (int a = 0; a < 3; ++a)
    {
        // The margin gives a flat axis a width of about 0.02, so the division by size below isn't
        // by zero. mn must be lowered first, because size is measured from the lowered value.
        mn[a] -= 0.01f;
        size[a] = mx[a] + 0.01f - mn[a];
    }
    const float steps = float(resolution - 1);
    for (int i = 0; i < vertices.getSize(); ++i)
        for (int a = 0; a < 3; ++a)
        {
            const float f = (vertices[i].getComponent(a) - mn[a]) * steps / size[a];
            // Clamp as float first: out-of-range floats converted to unsigned are undefined.
            const float c = f > 0.0f ? (f < steps ? f : steps) : 0.0f;
            // The conversion truncates, and the integer minimum keeps the level within range even
            // if steps was rounded up as a float.
            const zvUint32 q = zvMin2(zvUint32(c), zvUint32(resolution - 1));
            vertices[i].setComponent(a, mn[a] + float(q) * size[a] / steps);
        }
}
