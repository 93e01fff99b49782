/*
 * Checks convex geometry, plane regions, eigenvectors, bounding spheres and oriented boxes on
 * shapes with known answers or by properties that must hold for random input. Points collects
 * packed coordinates and hands them to the utilities as strided vertices, while boxCorners and
 * toLocal move between box and world space in opposite directions. Planes hold a normal in xyz and
 * an offset in w, with the inside at n.p + w <= 0. Sphere radii are also compared with a
 * brute-force search in double precision, and region building is repeated with one block after
 * another refused.
 */
#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Common/Base/Types/Geometry/StridedVertices/zvStridedVertices.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvGeometryUtility.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    /// Points as x, y, z triples, read through a stride of 12.
    struct Points
    {
        void add(float x, float y, float z) { m_xyz.insert(m_xyz.end(), {x, y, z}); }
        void add(const zvVector4f& p) { add(p.getComponent<0>(), p.getComponent<1>(), p.getComponent<2>()); }
        int size() const { return int(m_xyz.size() / 3); }
        zvVector4f at(int i) const { return zvVector4f(m_xyz[3 * i], m_xyz[3 * i + 1], m_xyz[3 * i + 2], 0); }
        // Hands out the vector's raw pointer, so take it after the last add, which may move the
        // storage, and keep this object alive while it is used.
        zvStridedVertices strided() const { return zvStridedVertices(m_xyz.data(), size(), 12); }
        std::vector<float> m_xyz;
    };

    // Bits 0, 1 and 2 of the index choose the sign along x, y and z: corner 5 (binary 101) is (+x,
    // -y, +z). Each corner is rotated about the origin first and moved afterwards, so centre is in
    // world space and is not rotated.
    Points boxCorners(const zvVector4f& half, const zvRotationf& r, const zvVector4f& centre)
    {
        Points p;
        for (int i = 0; i < 8; i++)
        {
            const zvVector4f local((i & 1 ? 1.0f : -1.0f) * half.getComponent<0>(),
                                   (i & 2 ? 1.0f : -1.0f) * half.getComponent<1>(),
                                   (i & 4 ? 1.0f : -1.0f) * half.getComponent<2>(), 0);
            zvVector4f w;
            w.setRotatedDir(r, local);
            w.add(centre);
            p.add(w);
        }
        return p;
    }

    // The axis may have any length but zero, since it is normalised here. An angle of 0 gives the
    // identity, which the axis-aligned cases use.
    zvRotationf rotationOf(float ax, float ay, float az, float angle)
    {
        zvVector4f axis(ax, ay, az, 0);
        axis.normalize<3>();
        zvQuaternionf q;
        q.setAxisAngle(axis, angle);
        zvRotationf r;
        r.setFromQuaternion(q);
        return r;
    }

    /// The point in box coordinates.
    zvVector4f toLocal(const zvTransformf& t, const zvVector4f& p)
    {
        zvVector4f d, l;
        // Subtracts the translation before undoing the rotation, the reverse of the order in
        // boxCorners.
        d.setSub(p, t.getTranslation());
        l.setRotatedInverseDir(t.getRotation(), d);
        return l;
    }

} // namespace

TEST(zvGeometryUtility, ConvexGeometryOfCubeAndSquare)
{
    Points cube = boxCorners(zvVector4f(1, 1, 1, 0), rotationOf(0, 0, 1, 0), zvVector4f(0, 0, 0, 0));
    zvGeometry g;
    zvArray<zvVector4f> planes;
    zvGeometryUtility::createConvexGeometry(cube.strided(), g, planes);
    EXPECT_EQ(g.m_vertices.getSize(), 8);
    // Two triangles for each of the six faces. The plane count of 6 shows that the two triangles
    // of a face share one plane.
    EXPECT_EQ(g.m_triangles.getSize(), 12);
    EXPECT_EQ(planes.getSize(), 6);

    Points square;
    square.add(0, 0, 0);
    square.add(1, 0, 0);
    square.add(1, 1, 0);
    square.add(0, 1, 0);
    zvGeometry flat;
    zvArray<zvVector4f> sides;
    // A plane put in beforehand shows that the call appends; the checks below therefore start at
    // index 1.
    sides.pushBack(zvVector4f(9, 9, 9, 9));
    zvTest::MessageCapture capture;
    zvGeometryUtility::createConvexGeometry(square.strided(), flat, sides);
    EXPECT_TRUE(capture.hasId(0x6BE5C50E));
    EXPECT_EQ(flat.m_vertices.getSize(), 4);
    // Two triangles cover the square, so four mean that both of its sides are present.
    EXPECT_EQ(flat.m_triangles.getSize(), 4);
    ASSERT_GE(sides.getSize(), 1 + 4);
    EXPECT_EQ(sides[0].getComponent<0>(), 9.0f);
    for (int k = 1; k < sides.getSize(); k++)
    {
        for (int i = 0; i < square.size(); i++)
        {
            // No point of the square may lie in front of a returned plane by more than rounding.
            EXPECT_LE(sides[k].dot<3>(square.at(i)).getReal() + sides[k].getComponent<3>(), 1e-5f);
        }
    }

    // Inflating by zero changes nothing, and the return value is the number of planes.
    EXPECT_EQ(zvGeometryUtility::inflatePlaneEquations(planes, 0.0f), 6);
    const float w0 = planes[0].getComponent<3>();
    zvGeometryUtility::inflatePlaneEquations(planes, 0.5f);
    // Moving a plane outwards by d lowers its offset by d: x - 1 <= 0 becomes x - 1.5 <= 0. That
    // is why the region built next has its corners at 1.5.
    EXPECT_EQ(planes[0].getComponent<3>(), w0 - 0.5f);

    zvGeometry region;
    zvGeometryUtility::buildPlaneRegionGeometry(planes, region);
    EXPECT_EQ(region.m_vertices.getSize(), 8);
    EXPECT_NEAR(std::fabs(region.m_vertices[0].getComponent<0>()), 1.5f, 1e-4f);
}

// A region's geometry is appended after what the geometry holds; planes that bound no region, and each block
// of the build refused in turn, give ZV_FAILURE and an empty geometry, never a part of the region.
TEST(zvGeometryUtility, PlaneRegionGeometryIsWholeOrAFailure)
{
    // The order is -x, +x, -y, +y, -z, +z, so index 1, which the shift changes, is the +x face. A
    // shift of 0 keeps the offset at -1, and a shift of 1 makes it 2, that is x <= -2.
    auto boxPlanes = [](float shift)
    {
        zvArray<zvVector4f> planes;
        for (int a = 0; a < 3; a++)
            for (float s : {-1.0f, 1.0f})
            {
                zvVector4f n(0.0f, 0.0f, 0.0f, -1.0f);
                n.setComponent(a, s);
                planes.pushBack(n);
            }
        // x <= 1 becomes x <= 1 - 3 shift, which leaves nothing behind x >= -1 once shift > 2/3.
        planes[1].setComponent<3>(3.0f * shift - 1.0f);
        return planes;
    };
    // One vertex and one triangle that were there before the call. They account for the 1 in the
    // expected counts, and they tell appending from replacing.
    auto withOldContent = []
    {
        zvGeometry g;
        g.m_vertices.pushBack(zvVector4f(9.0f, 9.0f, 9.0f, 0.0f));
        g.m_triangles.expandBy(1)->set(0, 0, 0, 0);
        return g;
    };
    struct Case
    {
        const char* name;
        const zvArray<zvVector4f>* planes;
        int numPlanes;
        zvResult result;
    };
    const zvArray<zvVector4f> box = boxPlanes(0.0f), none = boxPlanes(1.0f);
    // The first three box planes are -x, +x and -y, which leave the region open; the shifted set
    // has no inside at all. Both must fail.
    for (const auto& [name, planes, numPlanes, result] :
         {Case{"box", &box, 6, ZV_SUCCESS}, Case{"empty region", &none, 6, ZV_FAILURE},
          Case{"three planes", &box, 3, ZV_FAILURE}})
    {
        zvArray<zvVector4f> used;
        used.append(planes->begin(), numPlanes);
        zvGeometry g = withOldContent();
        EXPECT_EQ(result, zvGeometryUtility::buildPlaneRegionGeometry(used, g)) << name;
        // A failure also removes the old vertex, so the count is 0 and not 1.
        EXPECT_EQ(result == ZV_SUCCESS ? 1 + 8 : 0, g.m_vertices.getSize()) << name;
        EXPECT_EQ(result == ZV_SUCCESS ? 1 + 12 : 0, g.m_triangles.getSize()) << name;
    }

    // The reference is built on the normal heap, before the refusing one is put in place.
    zvGeometry want = withOldContent();
    ASSERT_EQ(ZV_SUCCESS, zvGeometryUtility::buildPlaneRegionGeometry(box, want));
    // Declared outside the block so that its byte count can be read once everything allocated in
    // the block is gone.
    zvTest::FailingAllocator base;
    {
        zvTest::RefuseOneAllocator refusing(base);
        zvTest::ScopedHeap scope(refusing);
        int failures = 0;
        for (int refuse = 0;; refuse++)
        {
            zvGeometry g = withOldContent();
            // Picks a single request, counted from here: with 10 requests made so far, refuse = 2
            // sets 12, so the third request from now is turned down and later ones are served
            // again. The old content is made before this line and so is not affected.
            refusing.m_refuse = refusing.m_count + refuse;
            zvResult r;
            {
                zvTest::MessageCapture capture;
                r = zvGeometryUtility::buildPlaneRegionGeometry(box, g);
            }
            // The count has passed the chosen number only if the build got as far as that request.
            const bool refused = refusing.m_count > refusing.m_refuse;
            // Switches the refusal off, so that the next round can set up its old content
            // undisturbed.
            refusing.m_refuse = -1;
            if (r == ZV_SUCCESS)
            {
                ASSERT_EQ(want.m_vertices.getSize(), g.m_vertices.getSize()) << refuse;
                ASSERT_EQ(want.m_triangles.getSize(), g.m_triangles.getSize()) << refuse;
                for (int i = 0; i < g.m_vertices.getSize(); i++)
                    EXPECT_TRUE(g.m_vertices[i].allExactlyEqual<3>(want.m_vertices[i])) << refuse;
                // Compares whole triangles byte by byte, so the value after the three indices has
                // to match too.
                for (int i = 0; i < g.m_triangles.getSize(); i++)
                    EXPECT_EQ(0, std::memcmp(&g.m_triangles[i], &want.m_triangles[i], sizeof(zvGeometry::Triangle)))
                        << refuse;
            }
            else
            {
                failures++;
                EXPECT_TRUE(refused) << refuse;
                EXPECT_TRUE(g.m_vertices.isEmpty() && g.m_triangles.isEmpty()) << refuse;
            }
            // The build made fewer requests than the refused number, so every one of its blocks
            // has had its turn.
            if (!refused)
                break;
        }
        EXPECT_GT(failures, 0);
    }
    EXPECT_EQ(0, base.getBytesInUse());
}

TEST(zvGeometryUtility, EigenvectorsAndPrincipalFrames)
{
    zvVector4f diagonal[3] = {zvVector4f(3, 0, 0, 0), zvVector4f(0, 2, 0, 0), zvVector4f(0, 0, 1, 0)};
    bool ok = false;
    // Works in place: the rows go in as the matrix and come out as its eigenvectors. A diagonal
    // matrix already has the coordinate axes as eigenvectors, so the result is exactly the
    // identity.
    zvGeometryUtility::makeEigenvectors(diagonal, ok, 30);
    EXPECT_TRUE(ok);
    for (int r = 0; r < 3; r++)
    {
        for (int c = 0; c < 3; c++)
        {
            EXPECT_EQ(diagonal[r].getComponent(c), r == c ? 1.0f : 0.0f);
        }
    }

    zvPseudoRandomGenerator random(17);
    for (int trial = 0; trial < 50; trial++)
    {
        float a[3][3];
        for (int i = 0; i < 3; i++)
        {
            for (int j = 0; j <= i; j++)
            {
                // Mirrors the lower triangle into the upper one. A symmetric matrix has real
                // eigenvalues and can be given three perpendicular eigenvectors, which the frame
                // needs.
                a[i][j] = a[j][i] = random.nextReal11();
            }
        }
        const zvVector4f m[3] = {zvVector4f(a[0][0], a[0][1], a[0][2], 0), zvVector4f(a[1][0], a[1][1], a[1][2], 0),
                                 zvVector4f(a[2][0], a[2][1], a[2][2], 0)};
        zvVector4f axes[3];
        ASSERT_TRUE(zvGeometryUtility::makePrincipalFrame(m, axes[0], axes[1], axes[2]));
        zvVector4f c;
        c.setCross(axes[0], axes[1]);
        // For unit axes at right angles this product is +1 in a right-handed frame and -1 in a
        // left-handed one, so it checks both the angles and the handedness.
        EXPECT_GT(c.dot<3>(axes[2]).getReal(), 0.99f);
        for (const zvVector4f& v : axes)
        {
            // Each axis is an eigenvector: M v is parallel to v.
            const zvVector4f mv(m[0].dot<3>(v).getReal(), m[1].dot<3>(v).getReal(), m[2].dot<3>(v).getReal(), 0);
            zvVector4f rest = mv;
            // Takes away the part of M v along v. For an eigenvector nothing remains, whatever the
            // sign or size of its eigenvalue. This relies on v having unit length, which is
            // checked below.
            rest.subMul(v, mv.dot<3>(v));
            EXPECT_LT(rest.length<3>().getReal(), 1e-4f);
            EXPECT_NEAR(v.length<3>().getReal(), 1.0f, 1e-5f);
        }
    }

    zvVector4f zero[3] = {zvVector4f(0, 0, 0, 0), zvVector4f(0, 0, 0, 0), zvVector4f(0, 0, 0, 0)};
    zvTest::MessageCapture capture;
    zvGeometryUtility::makeEigenvectors(zero, ok, 30);
    EXPECT_TRUE(capture.hasId(0x66CCBD37));
    EXPECT_TRUE(capture.contains("Zero matrix passed to makeEigenvectors."));
    // The zero matrix is reported, and its middle row still comes back with a 1 on the diagonal.
    EXPECT_EQ(zero[1].getComponent<1>(), 1.0f);
}

TEST(zvGeometryUtility, BoundingSphereCases)
{
    Points none;
    const zvVector4f empty = zvGeometryUtility::fitBoundingSphere(none.strided());
    // A set without points gives a sphere at the origin with a negative radius, which tells it
    // from the tiny positive radius of a single point.
    EXPECT_FLOAT_EQ(empty.getComponent<3>(), -1e-5f);
    EXPECT_EQ(empty.getComponent<0>(), 0.0f);

    Points one;
    one.add(3, -2, 7);
    const zvVector4f s1 = zvGeometryUtility::fitBoundingSphere(one.strided());
    EXPECT_FLOAT_EQ(s1.getComponent<3>(), 1e-10f);
    EXPECT_FLOAT_EQ(s1.getComponent<0>(), 3.0f);

    Points cube = boxCorners(zvVector4f(1, 1, 1, 0), rotationOf(0, 0, 1, 0), zvVector4f(5, 0, 0, 0));
    const zvVector4f sc = zvGeometryUtility::fitBoundingSphere(cube.strided());
    // The corners are sqrt(3) from the centre, and the fitted radius comes out larger by a margin
    // of 2e-5.
    EXPECT_NEAR(sc.getComponent<3>(), std::sqrt(3.0f) + 2e-5f, 1e-6f);
    EXPECT_NEAR(sc.getComponent<0>(), 5.0f, 1e-6f);

    // A regular heptagon of radius 2 in any order.
    std::vector<int> order = {0, 1, 2, 3, 4, 5, 6};
    for (int shuffle = 0; shuffle < 5; shuffle++)
    {
        Points polygon;
        for (int k : order)
        {
            const float a = 2.0f * 3.14159265f * float(k) / 7.0f;
            polygon.add(1.0f + 2.0f * std::cos(a), 2.0f * std::sin(a), 4.0f);
        }
        const zvVector4f sp = zvGeometryUtility::fitBoundingSphere(polygon.strided());
        EXPECT_NEAR(sp.getComponent<3>(), 2.0f, 1e-4f);
        EXPECT_NEAR(sp.getComponent<0>(), 1.0f, 1e-4f);
        EXPECT_NEAR(sp.getComponent<2>(), 4.0f, 1e-4f);
        // Gives each pass another order of the same seven points: 0 1 2 3 4 5 6 becomes 3 1 5 6 0
        // 4 2 after the first. All of them lie on the sphere, so the result must not depend on
        // which ones the fit meets first.
        std::rotate(order.begin(), order.begin() + 3, order.end());
        std::swap(order[1], order[5]);
    }
}

namespace
{
    // The points that define a candidate sphere lie on its surface, where rounding can put them
    // just outside. The relative slack covers large radii and the absolute one radii near zero.
    bool containsAll(const std::vector<std::array<double, 3>>& p, const double c[3], double r2)
    {
        for (const auto& q : p)
        {
            const double d =
                (q[0] - c[0]) * (q[0] - c[0]) + (q[1] - c[1]) * (q[1] - c[1]) + (q[2] - c[2]) * (q[2] - c[2]);
            if (d > r2 * (1 + 1e-9) + 1e-12)
            {
                return false;
            }
        }
        return true;
    }

    /// Smallest enclosing radius over every sphere with a 2-, 3- or 4-point support.
    double brute(const std::vector<std::array<double, 3>>& p)
    {
        // The smallest enclosing sphere is fixed by at most four of its points, so trying each
        // pair, triple and quadruple must meet it. The cost grows with about the fifth power of n,
        // so this suits small sets only.
        const int n = int(p.size());
        double best = 1e30;
        // Takes a centre and one point on the sphere. The radius is compared first, so the pass
        // over the points runs only for a candidate that would improve the result.
        auto consider = [&](const double c[3], const std::array<double, 3>& on)
        {
            const double r2 =
                (on[0] - c[0]) * (on[0] - c[0]) + (on[1] - c[1]) * (on[1] - c[1]) + (on[2] - c[2]) * (on[2] - c[2]);
            if (r2 < best * best && containsAll(p, c, r2))
            {
                best = std::sqrt(r2);
            }
        };
        auto sub = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
            return std::array<double, 3>{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
        };
        auto dot = [](const std::array<double, 3>& a, const std::array<double, 3>& b)
        { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
        auto cross = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
            return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                                         a[0] * b[1] - a[1] * b[0]};
        };
        for (int i = 0; i < n; i++)
        {
            for (int j = i + 1; j < n; j++)
            {
                const double c[3] = {(p[i][0] + p[j][0]) / 2, (p[i][1] + p[j][1]) / 2, (p[i][2] + p[j][2]) / 2};
                consider(c, p[i]);
                for (int k = j + 1; k < n; k++)
                {
                    const auto a = sub(p[j], p[i]), b = sub(p[k], p[i]);
                    const auto axb = cross(a, b);
                    const double den = 2 * dot(axb, axb);
                    // The cross product vanishes for points on a line, which have no circle
                    // through all three; their pairs have been or will be tried on their own.
                    if (den > 1e-18)
                    {
                        const auto t1 = cross(axb, a), t2 = cross(b, axb);
                        double c3[3];
                        for (int d = 0; d < 3; d++)
                        {
                            // The circle's centre relative to p[i]. With a = (2, 0, 0) and b = (0,
                            // 2, 0), axb is (0, 0, 4) and den is 32; the sum is (32, 32, 0), which
                            // gives the offset (1, 1, 0).
                            c3[d] = p[i][d] + (dot(a, a) * t2[d] + dot(b, b) * t1[d]) / den;
                        }
                        consider(c3, p[i]);
                    }
                    for (int l = k + 1; l < n; l++)
                    {
                        const auto e = sub(p[l], p[i]);
                        const double det = dot(a, cross(b, e));
                        // The determinant is six times the signed volume of the tetrahedron. Near
                        // zero the four points lie in a plane and fix no single sphere, so
                        // dividing by it has to be avoided.
                        if (std::fabs(det) < 1e-12)
                        {
                            continue;
                        }
                        const auto bxe = cross(b, e), exa = cross(e, a);
                        double c4[3];
                        for (int d = 0; d < 3; d++)
                        {
                            // The point at equal distance from all four corners, relative to p[i].
                            // With edges of length 2 along x, y and z, det is 8 and each component
                            // is 4 * 4 / 16 = 1, so the offset is (1, 1, 1).
                            c4[d] =
                                p[i][d] + (dot(a, a) * bxe[d] + dot(b, b) * exa[d] + dot(e, e) * axb[d]) / (2 * det);
                        }
                        consider(c4, p[i]);
                    }
                }
            }
        }
        return best;
    }
} // namespace

TEST(zvGeometryUtility, BoundingSphereMatchesTheBruteForceMinimum)
{
    zvPseudoRandomGenerator random(99);
    for (int trial = 0; trial < 12; trial++)
    {
        // Integer division spreads the sizes from 2 to 30: trial 0 gives 2, trial 1 gives 4 and
        // trial 11 gives 30.
        const int n = 2 + trial * 28 / 11;
        Points pts;
        std::vector<std::array<double, 3>> exact;
        for (int i = 0; i < n; i++)
        {
            const zvVector4f p = random.nextVector11();
            pts.add(p.getComponent<0>() * 3.0f, p.getComponent<1>(), p.getComponent<2>() * 2.0f + 10.0f);
            // Read back from the stored floats, so that the brute force works on the same
            // coordinates as the fit.
            const zvVector4f q = pts.at(i);
            exact.push_back({q.getComponent<0>(), q.getComponent<1>(), q.getComponent<2>()});
        }
        const zvVector4f s = zvGeometryUtility::fitBoundingSphere(pts.strided());
        for (int i = 0; i < n; i++)
        {
            zvVector4f d;
            d.setSub(pts.at(i), s);
            // No tolerance here: the radius must be large enough to absorb the rounding of the fit
            // itself.
            EXPECT_LE(d.length<3>().getReal(), s.getComponent<3>()) << n;
        }
        const double r = brute(exact);
        EXPECT_NEAR(s.getComponent<3>(), r, 1e-4 * r) << n;
    }
}

TEST(zvGeometryUtility, ExactBoxesAreFoundInEveryMode)
{
    // The half extents multiply to 1, so the product check below holds in whatever order a mode
    // returns the axes.
    const zvVector4f half(0.5f, 1.0f, 2.0f, 0);
    const zvRotationf r = rotationOf(1, 2, 3, 0.7f);
    const zvVector4f centre(3, -1, 2, 0);
    const Points rotated = boxCorners(half, r, centre);
    for (zvGeomObbMode mode : {ZV_GEOM_OBB_MODE_DEFAULT, ZV_GEOM_OBB_MODE_FAST, ZV_GEOM_OBB_MODE_OPTIMIZED})
    {
        zvVector4f extents;
        zvTransformf t;
        zvGeometryUtility::fitOrientedBox(rotated.strided(), extents, t, mode);
        EXPECT_NEAR(extents.getComponent<0>() * extents.getComponent<1>() * extents.getComponent<2>(), 1.0f, 1e-3f);
        std::vector<float> e = {extents.getComponent<0>(), extents.getComponent<1>(), extents.getComponent<2>()};
        // Sorted because the order of the axes is left open here. The middle value needs no check
        // of its own: a product of 1 with 0.5 and 2 at the ends leaves 1.
        std::sort(e.begin(), e.end());
        EXPECT_NEAR(e[0], 0.5f, 1e-3f);
        EXPECT_NEAR(e[2], 2.0f, 1e-3f);
        EXPECT_NEAR(t.getTranslation().getComponent<0>(), 3.0f, 1e-3f);
        // Every corner is a corner of the fitted box.
        for (int i = 0; i < 8; i++)
        {
            const zvVector4f l = toLocal(t, rotated.at(i));
            for (int k = 0; k < 3; k++)
            {
                // A corner reaches the full extent along each axis at once, so this checks the
                // rotation as well as the size.
                EXPECT_NEAR(std::fabs(l.getComponent(k)), extents.getComponent(k), 2e-3f);
            }
        }
    }

    const Points aligned = boxCorners(zvVector4f(1, 2, 3, 0), rotationOf(0, 0, 1, 0), zvVector4f(0, 0, 0, 0));
    zvVector4f extents;
    zvTransformf t;
    zvGeometryUtility::fitOrientedBox(aligned.strided(), extents, t, ZV_GEOM_OBB_MODE_DEFAULT);
    for (int k = 0; k < 3; k++)
    {
        // For a box already in line with the axes the order is fixed as well: extents 1, 2, 3
        // along x, y, z, with a rotation that is exactly the identity.
        EXPECT_NEAR(extents.getComponent(k), float(k + 1), 1e-4f);
        for (int c = 0; c < 3; c++)
        {
            EXPECT_EQ(t.getRotation().getElement(k, c), k == c ? 1.0f : 0.0f);
        }
    }

    // One corner more outside the box: not exact.
    zvArray<zvVector4f> extra;
    for (int i = 0; i < 8; i++)
    {
        extra.pushBack(aligned.at(i));
    }
    // Lies 0.5 beyond the face at z = 3, far more than the tolerance of 0.01, so the nine points
    // no longer match a box.
    extra.pushBack(zvVector4f(0, 0, 3.5f, 0));
    EXPECT_FALSE(zvGeometryUtility::matchExactBox(t, extra, extents, 0.01f));
}

TEST(zvGeometryUtility, FittedBoxesHoldEveryPoint)
{
    zvPseudoRandomGenerator random(5);
    const zvRotationf r = rotationOf(-1, 0.5f, 2, 1.1f);
    for (int trial = 0; trial < 8; trial++)
    {
        Points pts;
        // True for trials 3 and 7, whose points lie in one plane. The rotation then tilts that
        // plane away from the coordinate axes.
        const bool flat = trial % 4 == 3;
        for (int i = 0; i < 40; i++)
        {
            zvVector4f p = random.nextVector11();
            p.mul(zvVector4f(3.0f, 1.0f, flat ? 0.0f : 0.5f, 0));
            zvVector4f w;
            w.setRotatedDir(r, p);
            pts.add(w);
        }
        float volumes[3];
        for (zvGeomObbMode mode : {ZV_GEOM_OBB_MODE_DEFAULT, ZV_GEOM_OBB_MODE_OPTIMIZED})
        {
            zvVector4f extents;
            zvTransformf t;
            zvGeometryUtility::fitOrientedBox(pts.strided(), extents, t, mode);
            // Indexed by the value of the mode; the comparison after the loop takes the default
            // mode from slot 0 and the optimised one from slot 2. The product of half extents is
            // an eighth of the volume, which does not matter for a comparison.
            volumes[mode] = extents.getComponent<0>() * extents.getComponent<1>() * extents.getComponent<2>();
            // The box is fitted to the hull's quantised corners: inside to their precision.
            for (int i = 0; i < pts.size(); i++)
            {
                const zvVector4f l = toLocal(t, pts.at(i));
                for (int k = 0; k < 3; k++)
                {
                    EXPECT_LE(std::fabs(l.getComponent(k)), extents.getComponent(k) + 1e-3f);
                }
            }
            if (flat)
            {
                const float smallest =
                    std::min({extents.getComponent<0>(), extents.getComponent<1>(), extents.getComponent<2>()});
                // Takes the smallest of the three because the thin direction may end up on any
                // axis of the box.
                EXPECT_LT(smallest, 1e-3f);
            }
        }
        // The optimised mode may not give a larger box than the default. The absolute term is for
        // the flat sets, whose volume is so near zero that the relative slack is worth nothing.
        EXPECT_LE(volumes[2], volumes[0] * (1.0f + 1e-5f) + 1e-7f);
    }

    // A segment has no hull surface: its points' box, never negative.
    Points segment;
    segment.add(0, 0, 0);
    segment.add(2, 4, 0);
    zvVector4f extents;
    zvTransformf t;
    zvGeometryUtility::fitOrientedBox(segment.strided(), extents, t, ZV_GEOM_OBB_MODE_DEFAULT);
    // The box follows the coordinate axes and not the segment: from (0, 0, 0) to (2, 4, 0) the
    // half extents are 1, 2, 0 and the centre is (1, 2, 0).
    EXPECT_NEAR(extents.getComponent<0>(), 1.0f, 1e-6f);
    EXPECT_NEAR(extents.getComponent<1>(), 2.0f, 1e-6f);
    EXPECT_EQ(extents.getComponent<2>(), 0.0f);
    EXPECT_NEAR(t.getTranslation().getComponent<1>(), 2.0f, 1e-6f);
}

TEST(zvGeometryUtility, OddStridesAreReadWithoutAlignment)
{
    // Two floats of padding plus a byte: a stride of 13 bytes.
    std::vector<unsigned char> bytes(13 * 8 + 16);
    const Points cube = boxCorners(zvVector4f(1, 1, 1, 0), rotationOf(0, 0, 1, 0), zvVector4f(0, 0, 0, 0));
    for (int i = 0; i < 8; i++)
    {
        // Point i starts at byte 13 * i, with 12 bytes of coordinates and one unused byte, so most
        // points do not start on a float boundary. Copying bytes avoids writing floats through
        // such an address.
        std::memcpy(bytes.data() + 13 * i, &cube.m_xyz[size_t(3 * i)], 12);
    }
    zvTest::MessageCapture capture;
    const zvStridedVertices odd(reinterpret_cast<const float*>(bytes.data()), 8, 13);
    const zvVector4f s = zvGeometryUtility::fitBoundingSphere(odd);
    // The odd stride is reported, but the fit still goes through and gives the same radius as for
    // the packed cube.
    EXPECT_TRUE(capture.hasId(0x76A6940D));
    EXPECT_NEAR(s.getComponent<3>(), std::sqrt(3.0f) + 2e-5f, 1e-6f);
}
